# Fuzz builds (clang): every target gets coverage and ASan/UBSan; only the
# fuzz executables under tests/fuzz link libFuzzer itself.
# tests/fuzz/run_fuzzers.sh configures and runs them. JUCE's modules run
# without coverage (tests/fuzz/coverage-ignore.txt): their counters would cost
# every input far more than they guide. They also run without ASan's checks
# (tidewell_fuzz_juce_without_asan below) or UBSan's vptr check.

option(TIDEWELL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TIDEWELL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
                        -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/tests/fuzz/coverage-ignore.txt)
    add_link_options(-fsanitize=address,undefined)
endif()

# JUCE's module translation units (juce_<module>*.cpp) in `target` are compiled
# without ASan's instrumentation and without UBSan's vptr check; UBSan's
# other checks stay. Most of what a state input costs
# is JUCE's own code (value trees, strings, XML writing), and ASan's checks on
# every load and store there made the state targets several times slower
# while looking for faults in a library the fuzzers do not aim at. Our own
# code stays instrumented, and every allocation, JUCE's included, still goes
# through ASan's allocator: our reads and writes into JUCE's buffers are
# checked, and leaks are found. libstdc++'s container annotations, which
# would misreport across instrumented and uninstrumented code, are off
# (_GLIBCXX_SANITIZE_VECTOR is not defined). The vptr check looks up the
# dynamic type of every object a member call or cast reaches; JUCE's value
# trees and strings are reference-counted polymorphic objects, its type cache
# missed on nearly every one, and that was a twentieth of a state input.
function(tidewell_fuzz_juce_without_asan target)
    if(NOT TIDEWELL_FUZZ)
        return()
    endif()
    # JUCE's own modules, and the copies of patched modules that the build
    # compiles instead (cmake/PatchedJuce.cmake).
    file(GLOB units "${JUCE_MODULES_DIR}/*/juce_*.cpp" "${CMAKE_BINARY_DIR}/juce-patched/modules/*/juce_*.cpp")
    if(NOT units)
        message(FATAL_ERROR "no JUCE module sources under ${JUCE_MODULES_DIR}")
    endif()
    set_source_files_properties(${units} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=address;-fno-sanitize=vptr")
endfunction()
