#!/usr/bin/env bash
# The project's own C++ against .clang-format and .clang-tidy.
#
#   tools/ci/format-and-tidy.sh files             the files the format covers
#   tools/ci/format-and-tidy.sh format            clang-format's check on them
#   tools/ci/format-and-tidy.sh apply             reformats them in place
#   tools/ci/format-and-tidy.sh tidy [BUILD_DIR]  clang-tidy on our sources
#   tools/ci/format-and-tidy.sh                   both checks
#
# The format covers every C++ file of ours under source/, tests/, bench/ and
# tools/. clang-tidy runs on the translation units of source/ and tools/ (the
# product's code) as the build compiles them: BUILD_DIR (default
# build/release) must hold a configured build's compile_commands.json. Files
# run in parallel, JOBS (default nproc) at a time. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

what=${1:-all}
build_dir=${2:-build/release}
jobs=${JOBS:-$(nproc)}

files() {
    find source tests bench tools -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort
}

check_format() {
    echo "== clang-format: $(files | wc -l) files"
    files | xargs -P "$jobs" -n 16 clang-format-14 --dry-run -Werror
}

# Two passes: clang-format 14 moves a nested conditional after a case label
# in two steps; the second pass changes nothing else.
apply_format() {
    local pass
    for pass in 1 2; do
        files | xargs -P "$jobs" -n 16 clang-format-14 -i
    done
}

check_tidy() {
    local database="$build_dir/compile_commands.json"
    if [[ ! -f $database ]]; then
        echo "format-and-tidy.sh: no $database; configure the build first" >&2
        return 1
    fi
    # Our product's translation units, as listed in the build's database.
    local root units
    root=$(pwd -P)
    mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
                         grep -E "^$root/(source|tools)/" | LC_ALL=C sort -u)
    echo "== clang-tidy: ${#units[@]} translation units, $jobs at a time"
    # clang-tidy counts the warnings it hid in JUCE's headers on stderr;
    # only its findings are worth reading.
    printf '%s\n' "${units[@]}" |
        xargs -P "$jobs" -n 1 clang-tidy-14 --quiet -p "$build_dir" 2>&1 |
        { grep -v '^[0-9]* warnings\( and [0-9]* errors\{0,1\}\)\{0,1\} generated\.$' || true; }
}

case $what in
    files)  files ;;
    format) check_format ;;
    apply)  apply_format ;;
    tidy)   check_tidy ;;
    all)    status=0
            check_format || status=1
            check_tidy || status=1
            exit $status ;;
    *)      sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
