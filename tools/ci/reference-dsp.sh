#!/usr/bin/env bash
# The chorus built with its per-sample routines only (no block kernel), and the
# DSP tests run against that build: the reference itself must stay green.
# Only the DSP test executables are built.
#
# Environment: BUILD_ROOT (default build), JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

dir="${BUILD_ROOT:-build}/reference-dsp"
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_REFERENCE_DSP=ON \
    -DTIDEWELL_BUILD_TESTS=ON -DTIDEWELL_BUILD_BENCHMARKS=OFF -DTIDEWELL_BUILD_TOOLS=OFF
cmake --build "$dir" -j"$jobs" --target dsp_tests dsp_realtime_tests
"$dir/tests/dsp/dsp_tests"
"$dir/tests/dsp/dsp_realtime_tests"
