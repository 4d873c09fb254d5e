#!/usr/bin/env bash
# The Release configure line, written once: tools/run, tools/test and the CI
# stages configure their Release build through it.
#   tools/ci/configure-release.sh DIR [--tests] [CMAKE_OPTION...]
# --tests: with the tests, the benchmarks and warnings as errors (the build
# that tools/test checks). Other options go to cmake as given.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

dir=${1:?usage: $0 DIR [--tests] [CMAKE_OPTION...]}
shift
options=()
for option in "$@"; do
    if [[ $option == --tests ]]; then
        options+=(-DTIDEWELL_BUILD_TESTS=ON -DTIDEWELL_BUILD_BENCHMARKS=ON -DTIDEWELL_WERROR=ON)
    else
        options+=("$option")
    fi
done
exec cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
