# The machine's own apt sources, read at run time so that no mirror is named
# in the repository. Sourced by the tools that make a Debian root.
# Prints "URI SUITE COMPONENTS..." for every enabled binary source, from the
# one-line format (*.list) and the deb822 format (*.sources).
apt_sources() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        awk '$1 == "deb" {
                 i = 2
                 if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 line = $i " " $(i + 1)
                 for (j = i + 2; j <= NF && $j !~ /^#/; j++) line = line " " $j
                 print line
             }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        awk 'function flush(   u, s, nu, ns, us, ss) {
                 if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" && suites != "") {
                     nu = split(uris, us, " "); ns = split(suites, ss, " ")
                     for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print us[u] " " ss[s] " " comps
                 }
                 types = uris = suites = comps = enabled = ""
             }
             /^[ \t]*#/ { next }
             /^[ \t]*$/ { flush(); next }
             {
                 key = tolower($1); sub(/:$/, "", key)
                 value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                 if (key == "types") types = value
                 else if (key == "uris") uris = value
                 else if (key == "suites") suites = value
                 else if (key == "components") comps = value
                 else if (key == "enabled") enabled = tolower(value)
             }
             END { flush() }' "$file"
    done
}

# Prints the URI of the first source that names the bookworm suite itself.
bookworm_mirror() {
    apt_sources | awk '$2 == "bookworm" { print $1; exit }'
}
