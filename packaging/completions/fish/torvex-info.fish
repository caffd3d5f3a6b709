# fish completion for torvex-info: its options, then the paths that torvex takes.
complete -c torvex-info -f
complete -c torvex-info -l json -d 'One JSON document for the whole call'
complete -c torvex-info -l scale -x -d 'Multiply every position by this factor'
complete -c torvex-info -l help -d 'Show the usage'
complete -c torvex-info -l version -d 'Show the version'
complete -c torvex-info -a '(__torvex_source_paths)'
