# Who may include whom, kept by the build. Every header of ours is included
# by its path under source/ ("dsp/ChorusEngine.h"). A library of ours does not
# get source/ itself on its include path but a view of it: a folder in the
# build tree holding links to just the folders (or single headers) of source/
# that the library may use. An include of anything else fails to compile
# ("fatal error: core/Processor.h: No such file or directory").
#
#   tidewell_include_view(<target> <PUBLIC|PRIVATE|INTERFACE> <entry>...)
#
# Each <entry> is a folder of source/ ("dsp") or a header in one
# ("dsp/ChannelRoutine.h"). Each target and scope has a view of its own.

function(tidewell_include_view target scope)
    string(TOLOWER "${scope}" scope_name)
    set(view "${PROJECT_BINARY_DIR}/include-views/${target}-${scope_name}")
    file(REMOVE_RECURSE "${view}")
    foreach(entry IN LISTS ARGN)
        set(original "${PROJECT_SOURCE_DIR}/source/${entry}")
        if(NOT EXISTS "${original}")
            message(FATAL_ERROR "tidewell_include_view(${target}): source/${entry} does not exist")
        endif()
        cmake_path(GET entry PARENT_PATH folder)
        file(MAKE_DIRECTORY "${view}/${folder}")
        file(CREATE_LINK "${original}" "${view}/${entry}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} "${view}")
endfunction()

# tidewell_juce_module_view(<target> <module>...)
# The same for JUCE: <target> compiles against the named modules of JUCE
# only (as system headers, with the definitions the plug-in's JUCE is built
# with), and so do the targets that link it.
function(tidewell_juce_module_view target)
    set(view "${PROJECT_BINARY_DIR}/include-views/${target}-juce")
    file(REMOVE_RECURSE "${view}")
    file(MAKE_DIRECTORY "${view}")
    foreach(module IN LISTS ARGN)
        file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${view}/${module}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC "${view}")
    target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:Tidewell1,COMPILE_DEFINITIONS>)
endfunction()
