# Compiler warnings for the project's own code. JUCE's module sources are
# compiled inside several of our targets (the shared-code target, the format
# wrappers, the console apps), so the flags go on our own source files, never
# on a whole target. JUCE and the other libraries' headers are system headers
# (cmake/Dependencies.cmake), so their warnings do not show.
#
# TIDEWELL_WERROR=ON (tools/test turns it on) makes any warning in our code
# fail the build.

option(TIDEWELL_WERROR "Treat warnings in the project's own code as errors" OFF)

# Every implicit narrowing and every change of signedness is written out:
# the signal path is compared sample for sample with a model of its
# arithmetic, and sizes, indices and sample counts cross between signed JUCE
# and unsigned standard-library types all over the code.
set(TIDEWELL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(TIDEWELL_WERROR)
    list(APPEND TIDEWELL_WARNING_FLAGS -Werror)
endif()

# tidewell_warnings(<target> [FLAGS <extra flags...>] [SOURCES <files...>])
# Puts the warning flags on the given sources of <target>, by default on all
# of its sources that lie in this source tree (not generated, not JUCE's).
function(tidewell_warnings target)
    cmake_parse_arguments(ARG "" "" "FLAGS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        get_target_property(ARG_SOURCES ${target} SOURCES)
    endif()
    get_target_property(target_dir ${target} SOURCE_DIR)

    set(own "")
    foreach(file IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        if(in_tree AND NOT generated AND path MATCHES "\\.(c|cc|cpp)$")
            list(APPEND own "${path}")
        endif()
    endforeach()

    if(own)
        set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY
            COMPILE_OPTIONS ${TIDEWELL_WARNING_FLAGS} ${ARG_FLAGS})
    endif()
endfunction()
