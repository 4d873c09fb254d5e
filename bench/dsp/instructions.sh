#!/usr/bin/env bash
# Instructions per frame (callgrind's Ir) of each routine of the kernel table in
# each column at blocks 32, 256 and 4096, at 48 kHz with depth 5, speed 5 and
# mix 10; stereo_after_switch is stereo with the voices out of lock-step.
# Valgrind keeps no FTZ or DAZ flag (MXCSR reads back without them), so an
# FTZ-on run cannot be counted here; the kernel takes the same path under
# every FTZ/DAZ setting (host_vst3_bench times both).
# Valgrind has no AVX-512 either: a column it cannot run (the program says so)
# is counted by single-stepping it under ptrace (dsp_step_count), marked with
# a * ; on the AVX2 column the two counts agree within about 1 %, the stepped
# one the lower.
#   bench/dsp/instructions.sh [build-dir]      (default build/release)
#   ROUTINES="stereo mono" COLUMNS="avx2 sse2" bench/dsp/instructions.sh   (a subset)
set -euo pipefail
build=${1:-build/release}
exe="$build/bench/dsp/dsp_instructions"
stepper="$build/bench/dsp/dsp_step_count"
[[ -x $exe ]] || { echo "$0: $exe: not built (target dsp_instructions)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "$0: valgrind: not installed" >&2; exit 1; }

frames=$((48000 * 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-22s %-10s %8s %8s %8s\n' routine column 32 256 4096
[[ -x $stepper ]] || { echo "$0: $stepper: not built (target dsp_step_count)" >&2; exit 1; }
for routine in ${ROUTINES:-stereo stereo_after_switch mono_to_stereo mono}; do
    for column in ${COLUMNS:-avx512 avx2 sse2 reference}; do
        row=$(printf '%-22s %-10s' "$routine" "$column")
        for block in 32 256 4096; do
            out="$work/$routine.$column.$block"
            mark=" "
            if valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
                "$exe" "$routine" "$column" "$block" "$frames" >/dev/null 2>"$work/log"; then
                ir=$(awk '/^totals:/ { print $2 }' "$out")
            elif grep -q 'not supported on this machine' "$work/log" && "$exe" "$routine" "$column" 1 1 >/dev/null 2>&1; then
                "$stepper" "$exe" "$routine" "$column" "$block" "$frames" >/dev/null 2>"$work/log" \
                    || { cat "$work/log" >&2; exit 1; }
                ir=$(awk '/^steps/ { print $2 }' "$work/log")
                mark="*"
            else
                cat "$work/log" >&2
                exit 1
            fi
            total=$(( (frames + block - 1) / block * block ))
            row+=$(awk -v ir="$ir" -v n="$total" -v m="$mark" 'BEGIN { printf " %7.1f%s", ir / n, m }')
        done
        echo "$row"
    done
done
