# Sourced by the fuzz scripts (run from the top of the tree): the targets,
# their dictionaries, the sanitizer options, and the build.

# Slowest first: the campaign gives spare workers to the front of the list.
fuzz_targets=(fuzz_render_input fuzz_state fuzz_host_calls fuzz_state_text fuzz_state_block fuzz_parameter_text fuzz_control_queue)

# One frame of allocation and free stacks: unwinding and storing even eight
# was a quarter of what a state input cost. A report still names the
# function that allocated or freed; for whole stacks, run the reproducer again
# with ASAN_OPTIONS=malloc_context_size=30.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:malloc_context_size=1"

# fuzz_asan_options TARGET: ASAN_OPTIONS for a target: the above, and a
# quarantine (freed memory held back, so that a use after free is caught)
# sized to what its inputs free. The default 256 MB is thousands of inputs; a
# block only comes back cold from it, and reading its shadow and header again
# was the largest single cost of a state input. The state targets free about
# 33 KB an input (fuzz_state; the readers alone less): 1 MB holds the frees
# of the last 30 inputs or more. fuzz_host_calls frees delay lines of up to
# 3 MB, so the others keep 32 MB.
fuzz_asan_options() {
    case "$1" in
        fuzz_state|fuzz_state_text|fuzz_state_block)
            echo "$ASAN_OPTIONS:quarantine_size_mb=1:thread_local_quarantine_size_kb=64" ;;
        *)
            echo "$ASAN_OPTIONS:quarantine_size_mb=32" ;;
    esac
}
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The options of a target beyond the common ones, one a line: its dictionary,
# and for the state targets a length cap (longer seeds are cut to it when
# fuzzing; the seed tests, which set no cap, run every seed whole). The
# readers alone take texts up to 4096 bytes. The processor
# target's inputs are a fresh state's 310 bytes changed by its mutator, and
# 1024 holds a state with a nesting at the depth limit: longer texts cost it
# more than they find, and are the reader targets' part.
fuzz_options() {
    case "$1" in
        fuzz_state)
            echo "-dict=$PWD/tests/fuzz/dict/state.dict"
            echo "-max_len=1024" ;;
        fuzz_state_text|fuzz_state_block)
            echo "-dict=$PWD/tests/fuzz/dict/state.dict"
            echo "-max_len=4096" ;;
        fuzz_parameter_text)
            echo "-dict=$PWD/tests/fuzz/dict/parameter_text.dict" ;;
        fuzz_render_input)
            echo "-max_len=8192" ;;
    esac
}

# fuzz_build DIR JOBS: the targets with clang-14, ASan + UBSan + libFuzzer.
# Line tables only: a report still names file and line, and the build is
# shorter than with full debug information.
fuzz_build() {
    local flags="-O2 -gline-tables-only -DNDEBUG"
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DTIDEWELL_FUZZ=ON -DTIDEWELL_BUILD_BENCHMARKS=OFF -DTIDEWELL_BUILD_TOOLS=ON
    cmake --build "$1" -j"$2" --target "${fuzz_targets[@]}"
}

# fuzz_seed_folders DIR TARGET: the seed folders of a target, one a line: the
# committed one, and the one the build writes (fuzz_render_input's formats).
fuzz_seed_folders() {
    echo "$PWD/tests/fuzz/corpus/$2"
    if [[ -d $1/tests/fuzz/seeds/$2 ]]; then
        realpath "$1/tests/fuzz/seeds/$2"
    fi
}

# fuzz_executable DIR TARGET: the absolute path of a built target.
fuzz_executable() {
    realpath "$(find "$1" -name "$2" -type f -perm -u+x | head -n1)"
}
