# fish completion for torvex-drop: the paths that torvex takes.
complete -c torvex-drop -w torvex
