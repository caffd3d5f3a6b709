# fish completion for torvex: its two options, then folders and files whose extension is
# exactly movala or formeld.
complete -c torvex -f
complete -c torvex -l scale -x -d 'Multiply every position by this factor'
complete -c torvex -l skip-pause -d 'Accepted and ignored'
complete -c torvex -a '(__torvex_source_paths)'

