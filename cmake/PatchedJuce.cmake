# JUCE sources that the plug-in binaries are compiled from a patched copy of.
# The patches are a small fork kept in cmake/juce-patches/ (its README says
# why each exists and how to refresh them for another JUCE). The system's
# JUCE is never touched: each original is checked against the SHA-256 listed
# in cmake/juce-patches/SHA256SUMS, copied into the build folder with LF line
# ends, and patched there with `patch`. A JUCE that no longer matches stops
# the configure step instead of silently building the unpatched code.
#
#   tidewell_patch_juce(<name> PATCH <patch file>... FILES <module path>...)
#
# Several patch files are applied in the order of cmake/juce-patches/series,
# the one place that order is written (refresh.sh reads it too); a patch
# that series does not name stops the configure step.
# Each <module path> is relative to JUCE's modules folder; the patch names the
# same paths under a/ and b/. The copies land under
# ${CMAKE_BINARY_DIR}/juce-patched/<name>/, returned in TIDEWELL_PATCHED_<name>.

set(TIDEWELL_JUCE_PATCHES_DIR "${CMAKE_SOURCE_DIR}/cmake/juce-patches")
set(TIDEWELL_JUCE_PATCHES_README "${TIDEWELL_JUCE_PATCHES_DIR}/README.md")

find_program(TIDEWELL_PATCH_EXECUTABLE patch REQUIRED)

# The patch order: one file name a line, # comments and blank lines skipped.
file(STRINGS "${TIDEWELL_JUCE_PATCHES_DIR}/series" tidewell_juce_series REGEX "^[ \t]*[^# \t]")
list(TRANSFORM tidewell_juce_series STRIP)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${TIDEWELL_JUCE_PATCHES_DIR}/series")

# The checksums, one "<sha256>  <module path>" a line (sha256sum's format).
file(STRINGS "${TIDEWELL_JUCE_PATCHES_DIR}/SHA256SUMS" tidewell_juce_checksums)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${TIDEWELL_JUCE_PATCHES_DIR}/SHA256SUMS")

function(tidewell_patch_juce name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PATCH;FILES")
    foreach(patch_name IN LISTS arg_PATCH)
        if(NOT patch_name IN_LIST tidewell_juce_series)
            message(FATAL_ERROR "JUCE patch '${name}': ${patch_name} is not named in "
                                "${TIDEWELL_JUCE_PATCHES_DIR}/series")
        endif()
    endforeach()
    set(ordered "")
    foreach(patch_name IN LISTS tidewell_juce_series)
        if(patch_name IN_LIST arg_PATCH)
            list(APPEND ordered "${patch_name}")
        endif()
    endforeach()
    list(TRANSFORM ordered PREPEND "${TIDEWELL_JUCE_PATCHES_DIR}/" OUTPUT_VARIABLE arg_PATCH)
    set(root "${CMAKE_BINARY_DIR}/juce-patched/${name}")
    # Patched in a scratch folder first; the copies that the build compiles are
    # replaced only when their text changed, so a reconfigure rebuilds nothing.
    set(scratch "${CMAKE_BINARY_DIR}/juce-patched/${name}.work")
    file(REMOVE_RECURSE "${scratch}")
    set(relatives "")

    foreach(relative IN LISTS arg_FILES)
        set(original "${JUCE_MODULES_DIR}/${relative}")
        set(expected "")
        foreach(line IN LISTS tidewell_juce_checksums)
            if(line MATCHES "^([0-9a-f]+)  (.+)$" AND CMAKE_MATCH_2 STREQUAL relative)
                set(expected "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(NOT expected)
            message(FATAL_ERROR "JUCE patch '${name}': ${relative} has no checksum in "
                                "${TIDEWELL_JUCE_PATCHES_DIR}/SHA256SUMS")
        endif()

        if(NOT EXISTS "${original}")
            message(FATAL_ERROR "JUCE patch '${name}': ${original} does not exist. This JUCE is not "
                                "the one the patches were written for; see ${TIDEWELL_JUCE_PATCHES_README} "
                                "for how to refresh them.")
        endif()
        file(SHA256 "${original}" actual)
        if(NOT actual STREQUAL expected)
            message(FATAL_ERROR "JUCE patch '${name}': ${original} is not the file the patch was written "
                                "for (SHA-256 ${actual}, expected ${expected}). Check the patch against "
                                "this JUCE, then update it and the checksum as "
                                "${TIDEWELL_JUCE_PATCHES_README} describes.")
        endif()

        file(READ "${original}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${scratch}/${relative}" "${text}")
        list(APPEND relatives "${relative}")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    endforeach()

    foreach(patch_file IN LISTS arg_PATCH)
        execute_process(
            COMMAND "${TIDEWELL_PATCH_EXECUTABLE}" --batch --forward --no-backup-if-mismatch
                    --reject-file=- -p1 -d "${scratch}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE patch '${name}': ${patch_file} does not apply:\n${output}\n"
                                "See ${TIDEWELL_JUCE_PATCHES_README} for how to refresh the patches.")
        endif()
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    foreach(relative IN LISTS relatives)
        cmake_path(GET relative PARENT_PATH folder)
        file(MAKE_DIRECTORY "${root}/${folder}")
        file(COPY_FILE "${scratch}/${relative}" "${root}/${relative}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${scratch}")

    set(TIDEWELL_PATCHED_${name} "${root}" PARENT_SCOPE)
endfunction()

# LV2 client: the parameters as input control ports, read in run(); the
# editor's changes to the host through the UI's write function; a Turtle that
# lv2_validate accepts; no preset for an unnamed program. Its one-line entry
# file comes along unchanged, so that its relative include finds the patched
# client next to it.
tidewell_patch_juce(lv2_client
    PATCH lv2-client-control-ports.patch
    FILES
        juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
        juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)

# VST3 client: the channel mapping of each bus is read in place, not copied
# (the copy holds a std::vector: one allocation and one free per block on the
# audio thread), and where the layout allows, the processor works in the
# host's output buffers instead of a scratch copy of them.
tidewell_patch_juce(vst3_common
    PATCH vst3-client-no-copy-per-block.patch
    FILES
        juce_audio_processors/format_types/juce_VST3Common.h)

# tidewell_link_unpatched(<patched root> <module folder>)
# Next to the patched files under <patched root>/<module folder>, links to
# every other file and folder of JUCE's, so that a patched module unit's
# relative includes find the rest of the module. Folders that hold patched
# files are real folders, filled the same way.
function(tidewell_link_unpatched root folder)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE "${JUCE_MODULES_DIR}/${folder}"
        "${JUCE_MODULES_DIR}/${folder}/*")
    foreach(entry IN LISTS entries)
        set(place "${root}/${folder}/${entry}")
        if(IS_SYMLINK "${place}")
            continue()
        elseif(IS_DIRECTORY "${place}")
            tidewell_link_unpatched("${root}" "${folder}/${entry}")
        elseif(NOT EXISTS "${place}")
            file(CREATE_LINK "${JUCE_MODULES_DIR}/${folder}/${entry}" "${place}" SYMBOLIC)
        endif()
    endforeach()
endfunction()

# The Windows build's two patches. Each module unit is compiled from a copy
# that comes along unchanged, so that its relative include reaches the
# patched file next to it; the rest of the module is linked.
if(WIN32)
    # VST3 client under MinGW: the wrapper's thread_local flag, which MinGW's
    # GCC emulates with an allocation on each thread's first use, is a system
    # TLS slot instead (the Linux build gets the same from the initial-exec
    # model, below).
    tidewell_patch_juce(vst3_client
        PATCH vst3-client-mingw-thread-flag.patch
        FILES
            juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
            juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
    tidewell_link_unpatched("${TIDEWELL_PATCHED_vst3_client}" juce_audio_plugin_client)

    # Windows peers: a failed CreateDXGIFactory leaves no adapters instead
    # of a null pointer that crashes the first window (seen under Wine).
    # For the plug-in's editor and for the hosts the tests build alike.
    tidewell_patch_juce(gui_basics_windows
        PATCH windows-dxgi-factory-checked.patch
        FILES
            juce_gui_basics/juce_gui_basics.cpp
            juce_gui_basics/native/juce_win32_Windowing.cpp)
    tidewell_link_unpatched("${TIDEWELL_PATCHED_gui_basics_windows}" juce_gui_basics)
    set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES
        "${TIDEWELL_PATCHED_gui_basics_windows}/juce_gui_basics/juce_gui_basics.cpp")
endif()

# Makes the plug-in targets compile the patched copies; call once the format
# targets exist.
function(tidewell_compile_with_patched_juce)
    # Every LV2 target links JUCE's LV2 client library, whose interface source
    # is the wrapper.
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES
        "${TIDEWELL_PATCHED_lv2_client}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")

    # The VST3 wrapper includes the header by its module path, so the patched
    # folder goes in front of JUCE's on that target's include path.
    if(TARGET Tidewell1_VST3)
        target_include_directories(Tidewell1_VST3 BEFORE PRIVATE "${TIDEWELL_PATCHED_vst3_common}")
    endif()
    if(WIN32)
        set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
            "${TIDEWELL_PATCHED_vst3_client}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    endif()
endfunction()

# Parameter listeners called without a lock: a host's parameter change that
# arrives inside its process call reaches them on the audio thread. The
# patched header changes AudioProcessorParameter's members, so every
# translation unit of a binary must see the same one, and the code target's
# module code is linked into the tests and tools as well. So every target of
# this project takes JUCE's modules from a folder that holds a copy of the
# audio-processors module with the patched files in it (its relative
# includes then find them) and links to JUCE's other modules, and compiles
# the module's units from that copy.
tidewell_patch_juce(realtime_listeners
    PATCH parameter-listeners-without-lock.patch
    FILES
        juce_audio_processors/processors/juce_AudioProcessorParameter.h
        juce_audio_processors/processors/juce_AudioProcessor.cpp
        juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp)

function(tidewell_use_patched_juce_module module patched_root modules_root)
    # The module copied, not linked: GCC names a system header by its real
    # path, so a linked header's relative includes would find JUCE's files.
    set(original_module "${JUCE_MODULES_DIR}/${module}")
    # An earlier call for another module linked this one to JUCE's: the link
    # goes first, so that nothing is ever written through it into JUCE.
    if(IS_SYMLINK "${modules_root}/${module}")
        file(REMOVE "${modules_root}/${module}")
    endif()
    file(GLOB_RECURSE patched RELATIVE "${patched_root}" "${patched_root}/${module}/*")
    file(GLOB_RECURSE originals RELATIVE "${JUCE_MODULES_DIR}" "${original_module}/*")
    foreach(relative IN LISTS originals)
        if(relative IN_LIST patched)
            set(source "${patched_root}/${relative}")
        else()
            set(source "${JUCE_MODULES_DIR}/${relative}")
        endif()
        cmake_path(GET relative PARENT_PATH folder)
        file(MAKE_DIRECTORY "${modules_root}/${folder}")
        file(COPY_FILE "${source}" "${modules_root}/${relative}" ONLY_IF_DIFFERENT)
    endforeach()

    file(GLOB others LIST_DIRECTORIES true RELATIVE "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/*")
    foreach(other IN LISTS others)
        if(IS_DIRECTORY "${JUCE_MODULES_DIR}/${other}" AND NOT other STREQUAL module
           AND NOT EXISTS "${modules_root}/${other}")
            file(CREATE_LINK "${JUCE_MODULES_DIR}/${other}" "${modules_root}/${other}" SYMBOLIC)
        endif()
    endforeach()

    # Every JUCE module target names the modules folder as its include path.
    get_property(targets DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        if(target MATCHES "^juce_")
            get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
            if(folders)
                list(TRANSFORM folders REPLACE "^${JUCE_MODULES_DIR}$" "${modules_root}")
                set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${folders})
            endif()
        endif()
    endforeach()

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${original_module}/" "${modules_root}/${module}/")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()

tidewell_use_patched_juce_module(juce_audio_processors
    "${TIDEWELL_PATCHED_realtime_listeners}" "${CMAKE_BINARY_DIR}/juce-patched/modules")

# X11 windows keep their size limits when they are moved or sized: without it
# a window manager lets the user resize the Standalone app's fixed window.
# And a standalone app's display scale also follows GDK_SCALE and Xft.dpi.
# The file is part of the GUI module's one unit, so that module is copied as well.
# (The Windows build compiles no X11 code.)
if(NOT WIN32)
    tidewell_patch_juce(x11_window
        PATCH x11-window-keeps-size-limits.patch x11-display-scale-from-gdk-and-xft.patch
        FILES
            juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp)
    tidewell_use_patched_juce_module(juce_gui_basics
        "${TIDEWELL_PATCHED_x11_window}" "${CMAKE_BINARY_DIR}/juce-patched/modules")
endif()

# The VST3 wrapper keeps one thread_local flag, which it sets whenever a
# host's parameter change arrives inside a process call. In a plug-in that
# the host loads with dlopen, the general TLS model gives each thread its copy
# on first use, from malloc: one allocation on the audio thread at its first
# such change. With the initial-exec model the flag lives in the static TLS
# block that glibc keeps for loaded libraries (the plug-in's whole TLS is that
# one byte), so no thread allocates for it.
if(NOT WIN32)
    target_compile_options(juce_audio_plugin_client_VST3 INTERFACE -ftls-model=initial-exec)
endif()
