#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, ASan + UBSan + libFuzzer) and runs each for
# a bounded time, starting from its committed seed corpus. Any crash, leak,
# timeout (10 s per input) or memory blow-up (2 GB) fails the run; the input
# that caused it is left in the work directory as crash-*/leak-*/timeout-*/oom-*.
#
# Usage: tests/fuzz/run_fuzzers.sh [seconds-per-target]       (default 60)
# Longer runs, e.g. an hour per target with 4 jobs each:
#   FUZZ_JOBS=4 tests/fuzz/run_fuzzers.sh 3600
# (tests/fuzz/campaign.sh runs all targets at once and merges the corpora.)
# Environment: BUILD_ROOT (default build), FUZZ_BUILD_DIR (default $BUILD_ROOT/fuzz),
#   JOBS (build jobs, default nproc),
#   FUZZ_JOBS (parallel fuzzing processes per target, default 1),
#   FUZZ_AT_ONCE (targets run side by side, default cores / FUZZ_JOBS),
#   FUZZ_WORK (work directory, default $BUILD_ROOT/fuzz-work).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/fuzz/targets.sh

seconds=${1:-60}
build_root=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
cores=$(nproc)
fuzz_jobs=${FUZZ_JOBS:-1}
dir=${FUZZ_BUILD_DIR:-$build_root/fuzz}
work=${FUZZ_WORK:-$build_root/fuzz-work}
# Absolute: each target runs inside its own work folder.
work=$(realpath -m "$work")

fuzz_build "$dir" "$jobs"

parallel=()
if (( fuzz_jobs > 1 )); then
    parallel=(-jobs="$fuzz_jobs" -workers="$fuzz_jobs")
fi
# Targets run side by side, as many at once as there are cores for their
# processes: each still gets its full time on a core of its own, and a
# 2-core machine waits four rounds instead of seven.
at_once=${FUZZ_AT_ONCE:-$(( cores / fuzz_jobs > 0 ? cores / fuzz_jobs : 1 ))}

# fuzz_one TARGET: runs it; its log ends up in its work folder.
fuzz_one() {
    local target=$1 exe
    # New inputs go to a scratch corpus; the committed seeds are only read.
    mkdir -p "$work/$target/corpus"
    exe=$(fuzz_executable "$dir" "$target")
    mapfile -t options < <(fuzz_options "$target")
    mapfile -t seeds < <(fuzz_seed_folders "$dir" "$target")
    cd "$work/$target" &&
        ASAN_OPTIONS=$(fuzz_asan_options "$target") "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
            -print_final_stats=1 "${options[@]}" "${parallel[@]}" \
            corpus "${seeds[@]}" > "$work/$target/log.txt" 2>&1
}

# report TARGET STATUS: a failed target's findings, a passed one's figures.
report() {
    if (( $2 != 0 )); then
        echo "!! $1 failed; see $work/$1/log.txt"
        grep -E "ERROR|SUMMARY|fuzz check failed|queue check failed|runtime error" "$work/$1/log.txt" | head -n 20 || true
    else
        echo "== $1: passed, ${seconds}s"
        grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done" "$work/$1/log.txt" | tail -n 3 || true
    fi
}

echo "== ${#fuzz_targets[@]} targets, ${seconds}s each, $at_once at a time"
status=0
declare -A running=()
for target in "${fuzz_targets[@]}" ""; do
    # Wait for a free slot; after the last target, for all of them.
    slots=$at_once
    [[ -n $target ]] || slots=1
    while (( ${#running[@]} >= slots )); do
        wait -n -p done_pid && result=0 || result=$?
        report "${running[$done_pid]}" "$result"
        (( result == 0 )) || status=1
        unset "running[$done_pid]"
    done
    [[ -n $target ]] || break
    fuzz_one "$target" &
    running[$!]=$target
done
exit $status
