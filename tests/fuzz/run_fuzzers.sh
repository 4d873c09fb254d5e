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
#   FUZZ_WORK (work directory, default $BUILD_ROOT/fuzz-work).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/fuzz/targets.sh

seconds=${1:-60}
build_root=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
fuzz_jobs=${FUZZ_JOBS:-1}
dir=${FUZZ_BUILD_DIR:-$build_root/fuzz}
work=${FUZZ_WORK:-$build_root/fuzz-work}
# Absolute: each target runs inside its own work folder.
work=$(realpath -m "$work")

fuzz_build "$dir" "$jobs"

root=$PWD
parallel=()
if (( fuzz_jobs > 1 )); then
    parallel=(-jobs="$fuzz_jobs" -workers="$fuzz_jobs")
fi

status=0
for target in "${fuzz_targets[@]}"; do
    echo "== $target: ${seconds}s"
    # New inputs go to a scratch corpus; the committed seeds are only read.
    mkdir -p "$work/$target/corpus"
    exe=$(fuzz_executable "$dir" "$target")
    mapfile -t options < <(fuzz_options "$target")
    mapfile -t seeds < <(fuzz_seed_folders "$dir" "$target")
    if ! (cd "$work/$target" && ASAN_OPTIONS=$(fuzz_asan_options "$target") "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
              -print_final_stats=1 "${options[@]}" "${parallel[@]}" \
              corpus "${seeds[@]}" > "$work/$target/log.txt" 2>&1); then
        echo "!! $target failed; see $work/$target/log.txt"
        grep -E "ERROR|SUMMARY|fuzz check failed|queue check failed|runtime error" "$work/$target/log.txt" | head -n 20 || true
        status=1
    else
        grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done" "$work/$target/log.txt" | tail -n 3 || true
    fi
done
exit $status
