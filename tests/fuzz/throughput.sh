#!/usr/bin/env bash
# Executions per second of every fuzz target per worker (ASan + UBSan), from
# its committed corpus for a fixed time, against the floor each target must
# reach. A target's rate depends on the inputs its run happens to make (a
# nesting at the depth limit costs many shallow ones), so each target runs
# REPEATS times at once, each its own single worker with its own seed, and
# the median counts; the range is printed beside it. Targets run one after
# another. Exits 1 when a median stays below its floor.
#
# Usage: tests/fuzz/throughput.sh [seconds-per-target]        (default 30)
# Environment: BUILD_ROOT (default build), FUZZ_BUILD_DIR (default $BUILD_ROOT/fuzz),
#   JOBS (build jobs, default nproc), FUZZ_WORK (default $BUILD_ROOT/fuzz-throughput),
#   REPEATS (runs per target, default 3; give each a free core).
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

repeats=${REPEATS:-3}
if ! [[ $repeats =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: REPEATS must be a positive whole number" >&2
    exit 2
fi

root=$PWD
status=0
printf "%-22s %12s %18s %10s\n" target "exec/s" "range" floor
for target in "${fuzz_targets[@]}"; do
    exe=$(fuzz_executable "$dir" "$target")
    mapfile -t options < <(fuzz_options "$target")
    for run in $(seq "$repeats"); do
        here=$work/$target/$run
        rm -rf "${here:?}"
        mkdir -p "$here/corpus"
        (cd "$here" && ASAN_OPTIONS=$(fuzz_asan_options "$target") "$exe" -seed="$run" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
            -print_final_stats=1 "${options[@]}" corpus "$root/tests/fuzz/corpus/$target" \
            > log.txt 2>&1) &
    done
    wait || true
    mapfile -t rates < <(for run in $(seq "$repeats"); do
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target/$run/log.txt" | tail -n 1)
        echo "${rate:-0}"
    done | sort -n)
    rate=${rates[$(( repeats / 2 ))]}
    min=$(floor "$target")
    verdict=""
    if (( min > 0 )); then
        if (( rate >= min )); then verdict="ok"; else verdict="BELOW"; status=1; fi
    fi
    printf "%-22s %12s %18s %10s %s\n" "$target" "$rate" "${rates[0]}-${rates[-1]}" \
        "$( (( min > 0 )) && echo "$min" || echo -)" "$verdict"
done
exit $status
