#!/usr/bin/env bash
# Instructions per frame of the kernel table's routines on aarch64, counted
# under qemu-user, where valgrind does not run: dsp_instructions, built for
# aarch64 (tools/build-arm64 with the benchmarks), runs with one instruction
# per translation block and every executed block logged, once for F frames
# and once for 2F; the difference over F is the count per frame. It holds
# the routine and the harness's refill of the block (two memcpy, about 0.3
# instructions per frame), not the start-up, which both runs share. These
# are emulated instructions, not cycles: no figure of time on a real ARM CPU.
#
#   bench/dsp/arm64-instructions.sh [build folder]      (default build/arm64)
# Environment: JOBS (default nproc), FRAMES (F, default 24576).
set -euo pipefail
cd "$(dirname "$0")/../.."

out=${1:-build/arm64}
frames=${FRAMES:-24576}
TIDEWELL_ARM64_TESTS=ON TIDEWELL_ARM64_BENCHMARKS=ON tools/build-arm64 "$out" dsp_instructions >/dev/null
program="$out/cmake/bench/dsp/dsp_instructions"
export QEMU_LD_PREFIX
QEMU_LD_PREFIX=$(cd "$out/root" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkfifo "$scratch/log"

# count <routine> <column> <block> <frames>: instructions the whole run executes.
count() {
    grep -c '^Trace' <"$scratch/log" >"$scratch/count" &
    local counter=$!
    qemu-aarch64-static -singlestep -d exec,nochain -D "$scratch/log" "$program" "$@" >/dev/null
    wait "$counter"
    cat "$scratch/count"
}

printf '%-22s %-10s %6s %12s\n' routine column block 'per frame'
for routine in stereo stereo_after_switch mono_to_stereo mono; do
    for column in neon reference; do
        for block in 32 256; do
            once=$(count "$routine" "$column" "$block" "$frames")
            twice=$(count "$routine" "$column" "$block" $((2 * frames)))
            awk -v r="$routine" -v c="$column" -v b="$block" -v d=$((twice - once)) -v f="$frames" \
                'BEGIN { printf "%-22s %-10s %6d %12.1f\n", r, c, b, d / f }'
        done
    done
done
