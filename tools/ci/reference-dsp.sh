#!/usr/bin/env bash
# The DSP tests once per column of the kernel table the engine can run by
# itself: the per-sample reference and SSE2 forced through TIDEWELL_DSP_KERNEL
# (the release tests already ran the widest column this machine has). The
# block-kernel tests compare every column with the reference in any case;
# here the model tests hold the reference, and SSE2 on an AVX2 machine, too.
#   tools/ci/reference-dsp.sh [build-dir]      (default build/release, built if needed)
# Environment: JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=${1:-build/release}
jobs=${JOBS:-$(nproc)}
if [[ ! -f $dir/CMakeCache.txt ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTIDEWELL_BUILD_TESTS=ON -DTIDEWELL_BUILD_BENCHMARKS=ON -DTIDEWELL_WERROR=ON
fi
cmake --build "$dir" -j"$jobs" --target dsp_tests dsp_realtime_tests
for column in reference sse2; do
    echo "-- kernel column: $column"
    TIDEWELL_DSP_KERNEL=$column "$dir/tests/dsp/dsp_tests"
    TIDEWELL_DSP_KERNEL=$column "$dir/tests/dsp/dsp_realtime_tests"
done
