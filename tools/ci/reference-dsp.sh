#!/usr/bin/env bash
# The DSP tests once per column of the kernel table, each forced through
# TIDEWELL_DSP_KERNEL, so the model tests and the real-time checks hold on
# every column and not only on the widest one this machine has (the
# block-kernel tests compare every column with the reference in any case).
# The columns are read from the test binary, so a new column needs nothing
# here; one this machine cannot run is skipped with the reason.
#   tools/ci/reference-dsp.sh [build-dir]      (default build/release, built if needed)
# Environment: JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=${1:-build/release}
jobs=${JOBS:-$(nproc)}
if [[ ! -f $dir/CMakeCache.txt ]]; then
    tools/ci/configure-release.sh "$dir" --tests
fi
cmake --build "$dir" -j"$jobs" --target dsp_tests dsp_realtime_tests
tests=$dir/tests/dsp/dsp_tests
mapfile -t columns < <("$tests" --gtest_list_tests --gtest_filter='Columns/KernelColumn.*' \
    | sed -n 's/^  [A-Za-z]*\/\([a-z0-9_]*\).*/\1/p')
(( ${#columns[@]} > 0 )) || { echo "$0: no kernel columns listed by $tests" >&2; exit 1; }
for column in "${columns[@]}"; do
    echo "-- kernel column: $column"
    probe=$(TIDEWELL_DSP_KERNEL=$column "$tests" --gtest_filter=KernelTable.EngineRunsTheColumnTheEnvironmentNames)
    if grep -q '^\[  SKIPPED \]' <<<"$probe"; then
        grep -m1 'cannot run here' <<<"$probe" || true
        echo "-- kernel column $column skipped"
        continue
    fi
    TIDEWELL_DSP_KERNEL=$column "$tests"
    TIDEWELL_DSP_KERNEL=$column "$dir/tests/dsp/dsp_realtime_tests"
done
