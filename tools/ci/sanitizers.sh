#!/usr/bin/env bash
# Sanitizer builds for CI.
#   1. AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite,
#      except the tests labelled "realhost" (they load the built VST3/LV2 into a
#      host process that is not instrumented). The editor's window tests run
#      the sanitized Standalone under Xvfb.
#   2. ThreadSanitizer: the plug-in's thread tests (system_thread_tests).
# Any sanitizer report fails the run. Benchmarks and tools are not built.
#
# Usage: tools/ci/sanitizers.sh [asan|tsan|all]     (default all)
# Environment: BUILD_ROOT (default build), JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

what=${1:-all}
build_root=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
supp="$PWD/tools/ci/suppressions"

# -O1 and line tables only: the sanitizers find the same faults (-O1 is what
# their manuals advise), reports still name file and line, and JUCE's module
# units compile in half the time of -O2 -g (juce_gui_basics: 81 s against
# 166 s), which is most of the stage on a small machine.
flags="-O1 -g1 -DNDEBUG"
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
        -DTIDEWELL_BUILD_BENCHMARKS=OFF -DTIDEWELL_BUILD_TOOLS=OFF)
# The renderer reads untrusted files: its tests run under ASan and UBSan too.
asan_tools=(-DTIDEWELL_BUILD_TOOLS=ON)

if [[ $what == asan || $what == all ]]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: test suite"
    dir="$build_root/asan"
    cmake -S . -B "$dir" "${common[@]}" "${asan_tools[@]}" -DTIDEWELL_SANITIZE="address;undefined"
    cmake --build "$dir" -j"$jobs"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp" \
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900 -LE realhost
fi

if [[ $what == tsan || $what == all ]]; then
    echo "== ThreadSanitizer: concurrency"
    dir="$build_root/tsan"
    cmake -S . -B "$dir" "${common[@]}" -DTIDEWELL_SANITIZE=thread
    cmake --build "$dir" -j"$jobs" --target system_thread_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    "$dir/tests/system/system_thread_tests"
fi
