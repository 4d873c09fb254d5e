#!/usr/bin/env bash
# Instructions per frame (callgrind's Ir) of each routine of the kernel table in
# each column at blocks 32, 256 and 4096, at 48 kHz with depth 5, speed 5 and
# mix 10; stereo_after_switch is stereo with the voices out of lock-step.
# Valgrind keeps no FTZ or DAZ flag (MXCSR reads back without them), so an
# FTZ-on run cannot be counted here; the kernel takes the same path under
# every FTZ/DAZ setting (host_vst3_bench times both).
#   bench/dsp/instructions.sh [build-dir]      (default build/release)
#   ROUTINES="stereo mono" COLUMNS="avx2 sse2" bench/dsp/instructions.sh   (a subset)
set -euo pipefail
build=${1:-build/release}
exe="$build/bench/dsp/dsp_instructions"
[[ -x $exe ]] || { echo "$0: $exe: not built (target dsp_instructions)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind: not installed" >&2; exit 1; }

frames=$((48000 * 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-22s %-10s %8s %8s %8s\n' routine column 32 256 4096
for routine in ${ROUTINES:-stereo stereo_after_switch mono_to_stereo mono}; do
    for column in ${COLUMNS:-avx2 sse2 reference}; do
        row=$(printf '%-22s %-10s' "$routine" "$column")
        for block in 32 256 4096; do
            out="$work/$routine.$column.$block"
            valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
                "$exe" "$routine" "$column" "$block" "$frames" >/dev/null 2>"$work/log" \
                || { cat "$work/log" >&2; exit 1; }
            ir=$(awk '/^totals:/ { print $2 }' "$out")
            total=$(( (frames + block - 1) / block * block ))
            row+=$(awk -v ir="$ir" -v n="$total" 'BEGIN { printf " %8.1f", ir / n }')
        done
        echo "$row"
    done
done
