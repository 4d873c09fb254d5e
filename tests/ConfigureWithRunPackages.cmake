# The project configures with the run packages alone: with GoogleTest and
# Google Benchmark hidden from find_package, the tests and the benchmarks
# are off by default and the configure succeeds; asked for the tests, it
# stops and names the package and the list to install.
#   cmake -D SOURCE=<project> -D WORK=<scratch> -D GENERATOR=<generator> -P ConfigureWithRunPackages.cmake
file(REMOVE_RECURSE "${WORK}")
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE)

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/plain" -G "${GENERATOR}" ${hidden}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the plain configure failed without the test packages:\n${errors}")
endif()
file(STRINGS "${WORK}/plain/CMakeCache.txt" options REGEX "^TIDEWELL_BUILD_(TESTS|BENCHMARKS):BOOL=")
list(SORT options)
if(NOT options STREQUAL "TIDEWELL_BUILD_BENCHMARKS:BOOL=OFF;TIDEWELL_BUILD_TESTS:BOOL=OFF")
    message(FATAL_ERROR "without the test packages the tests and benchmarks are not off: ${options}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/asked" -G "${GENERATOR}" ${hidden}
                        -DTIDEWELL_BUILD_TESTS=ON
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
if(result EQUAL 0 OR NOT errors MATCHES "libgtest-dev.*tools/packages-test.txt")
    message(FATAL_ERROR "asked for the tests without GoogleTest, the configure did not stop naming it: ${errors}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the run packages alone configure; the tests asked for without GoogleTest name it")
