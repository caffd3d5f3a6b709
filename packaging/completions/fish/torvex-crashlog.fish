# fish completion for torvex-crashlog: its options, then a crash log file.
complete -c torvex-crashlog -l help -d 'Show the usage'
complete -c torvex-crashlog -l version -d 'Show the version'
