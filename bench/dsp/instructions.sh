#!/usr/bin/env bash
# Instructions per frame (callgrind's Ir) of each channel routine at blocks 32,
# 256 and 4096, at 48 kHz with depth 5, speed 5 and mix 10, beside the same
# routines sample by sample.
#   bench/dsp/instructions.sh [build-dir]      (default build/release)
#   ROUTINES="stereo mono" bench/dsp/instructions.sh   (a subset)
set -euo pipefail
build=${1:-build/release}
exe="$build/bench/dsp/dsp_instructions"
[[ -x $exe ]] || { echo "$0: $exe: not built (target dsp_instructions)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind: not installed" >&2; exit 1; }

frames=$((48000 * 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-26s %8s %8s %8s\n' routine 32 256 4096
for routine in ${ROUTINES:-stereo mono_to_stereo mono stereo_per_sample mono_to_stereo_per_sample mono_per_sample}; do
    row=$(printf '%-26s' "$routine")
    for block in 32 256 4096; do
        out="$work/$routine.$block"
        valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
            "$exe" "$routine" "$block" "$frames" >/dev/null 2>"$work/log" \
            || { cat "$work/log" >&2; exit 1; }
        ir=$(awk '/^totals:/ { print $2 }' "$out")
        total=$(( (frames + block - 1) / block * block ))
        row+=$(awk -v ir="$ir" -v n="$total" 'BEGIN { printf " %8.1f", ir / n }')
    done
    echo "$row"
done
