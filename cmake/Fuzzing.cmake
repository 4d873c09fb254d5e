# Fuzz builds (clang): every target gets coverage and ASan/UBSan; only the
# fuzz executables under tests/fuzz link libFuzzer itself.
# tests/fuzz/run_fuzzers.sh configures and runs them. JUCE's modules run with
# the sanitizers but without coverage (tests/fuzz/coverage-ignore.txt): their
# counters would cost every input far more than they guide.

option(TIDEWELL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TIDEWELL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
                        -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tests/fuzz/coverage-ignore.txt)
    add_link_options(-fsanitize=address,undefined)
endif()
