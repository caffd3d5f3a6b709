# fish completion for nexa-dump: its options, then files (Nexa files first of all).
complete -c nexa-dump -l all -d 'Show every value'
complete -c nexa-dump -l json -d 'The node tree as JSON'
complete -c nexa-dump -l check -d 'Validate the files, silent when all are valid'
complete -c nexa-dump -l help -d 'Show the usage'
