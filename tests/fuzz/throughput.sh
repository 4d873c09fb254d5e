#!/usr/bin/env bash
# Executions per second of every fuzz target, one worker each (ASan + UBSan),
# each run alone for a fixed time from its committed corpus, against the
# floor each target must reach. Exits 1 when a target stays below its floor.
#
# Usage: tests/fuzz/throughput.sh [seconds-per-target]        (default 30)
# Environment: BUILD_ROOT (default build), FUZZ_BUILD_DIR (default $BUILD_ROOT/fuzz),
#   JOBS (build jobs, default nproc), FUZZ_WORK (default $BUILD_ROOT/fuzz-throughput).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/fuzz/targets.sh

seconds=${1:-30}
build_root=${BUILD_ROOT:-build}
dir=${FUZZ_BUILD_DIR:-$build_root/fuzz}
work=$(realpath -m "${FUZZ_WORK:-$build_root/fuzz-throughput}")

fuzz_build "$dir" "${JOBS:-$(nproc)}" > /dev/null

floor() {
    case "$1" in
        fuzz_state_text|fuzz_state_block) echo 20000 ;;
        fuzz_state) echo 3000 ;;
        fuzz_host_calls) echo 1000 ;;
        *) echo 0 ;;
    esac
}

root=$PWD
status=0
printf "%-22s %12s %10s\n" target "exec/s" floor
for target in "${fuzz_targets[@]}"; do
    rm -rf "${work:?}/$target"
    mkdir -p "$work/$target/corpus"
    exe=$(fuzz_executable "$dir" "$target")
    mapfile -t options < <(fuzz_options "$target")
    (cd "$work/$target" && "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 "${options[@]}" corpus "$root/tests/fuzz/corpus/$target" \
        > log.txt 2>&1) || true
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target/log.txt" | tail -n 1)
    rate=${rate:-0}
    min=$(floor "$target")
    verdict=""
    if (( min > 0 )); then
        if (( rate >= min )); then verdict="ok"; else verdict="BELOW"; status=1; fi
    fi
    printf "%-22s %12s %10s %s\n" "$target" "$rate" "$( (( min > 0 )) && echo "$min" || echo -)" "$verdict"
done
exit $status
