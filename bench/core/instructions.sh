#!/usr/bin/env bash
# Instructions per call (callgrind's Ir) of a restore and a save of each
# state block in StateCases.h, into a prepared instance.
#   bench/core/instructions.sh [build-dir]      (default build/release)
set -euo pipefail
build=${1:-build/release}
exe="$build/bench/core/core_instructions"
[[ -x $exe ]] || { echo "$0: $exe: not built (target core_instructions)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind: not installed" >&2; exit 1; }

calls=200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %10s %10s\n' block restore save
for block in fresh edited deep; do
    row=$(printf '%-8s' "$block")
    for operation in restore save; do
        out="$work/$operation.$block"
        valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
            "$exe" "$operation" "$block" "$calls" >/dev/null 2>"$work/log" \
            || { cat "$work/log" >&2; exit 1; }
        ir=$(awk '/^totals:/ { print $2 }' "$out")
        row+=$(awk -v ir="$ir" -v n="$calls" 'BEGIN { printf " %10.0f", ir / n }')
    done
    echo "$row"
done
