#!/usr/bin/env bash
# Instructions per frame (callgrind's Ir, the whole process) of tidewell1-render
# on 20 s of stereo 48 kHz WAV at depth 5, speed 5 and mix 10, written as
# 32-bit float WAV, from 32-bit float, 16-bit and 24-bit input.
#   bench/render/instructions.sh [build-dir]      (default build/release)
# Needs valgrind and sox.
set -euo pipefail
build=${1:-build/release}
exe="$build/tools/render/tidewell1-render"
[[ -x $exe ]] || { echo "$0: $exe: not built (target tidewell1-render)" >&2; exit 1; }
for tool in valgrind sox; do
    command -v $tool >/dev/null || { echo "$0: $tool: not installed" >&2; exit 1; }
done

frames=$((48000 * 20))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %8s\n' input Ir/frame
for bits in 32 16 24; do
    encoding=signed-integer
    [[ $bits == 32 ]] && encoding=floating-point
    sox -n -r 48000 -c 2 -b $bits -e $encoding "$work/in$bits.wav" synth 20 sine 440 sine 660 gain -6
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" \
        "$exe" "$work/in$bits.wav" "$work/out.wav" --force --quiet --depth 5 --speed 5 --mix 10 \
        >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
    ir=$(awk '/^totals:/ { print $2 }' "$work/cg")
    awk -v b="$bits" -v ir="$ir" -v n="$frames" 'BEGIN { printf "%-8s %8.1f\n", b "-bit", ir / n }'
done
