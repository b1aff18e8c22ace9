# Prints the paragraphs of a Debian machine-readable copyright file (paragraphs apart by empty
# lines) whose Files field matches the regular expression `files` and not `except`, then the
# stand-alone paragraphs of the licences that those name without giving their texts. The file is
# read twice:
#     awk -v files=REGEX -v except=REGEX -f copyright-paragraphs.awk COPYRIGHT COPYRIGHT
BEGIN {
    RS = ""
    ORS = "\n\n"
}

NR == FNR {
    field = $0
    sub(/\n[^ \t].*/, "", field) # the Files field, with its continuation lines
    if (field ~ /^Files:/ && field ~ files && (except == "" || field !~ except)) {
        print
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++)
            if (lines[i] ~ /^License:/ && (i == n || lines[i + 1] !~ /^[ \t]/)) {
                name = lines[i]
                sub(/^License:[ \t]*/, "", name)
                wanted[name] = 1
            }
    }
    next
}

/^License:/ {
    name = $0
    sub(/\n.*/, "", name)
    sub(/^License:[ \t]*/, "", name)
    if (name in wanted)
        print
}
