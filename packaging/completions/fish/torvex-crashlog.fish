# fish completion for torvex-crashlog: its one option, then a crash log file.
complete -c torvex-crashlog -l help -d 'Show the usage'
