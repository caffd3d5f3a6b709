# Folders, and files whose extension is exactly movala or formeld: the paths that torvex
# and torvex-info take. Used by their completions; fish loads it on first use.
function __torvex_source_paths -d 'Folders, and Movala and Formeld files'
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
        else if string match -q -r '\.(movala|formeld)$' -- $path
            echo $path
        end
    end
end
