# JUCE sources that the plug-in binaries are compiled from a patched copy of.
# The system's JUCE is never touched: each original is checked against the
# SHA-256 it had when its patch was written, copied into the build folder with
# LF line ends, and patched there with `patch`. A JUCE that no longer matches
# stops the configure step instead of silently building the unpatched code.
#
#   tidewell_patch_juce(<name> PATCH <patch file> FILES <module path> <sha256> ...)
#
# Each <module path> is relative to JUCE's modules folder; the patch names the
# same paths under a/ and b/. The copies land under
# ${CMAKE_BINARY_DIR}/juce-patched/<name>/, returned in TIDEWELL_PATCHED_<name>.

find_program(TIDEWELL_PATCH_EXECUTABLE patch REQUIRED)

function(tidewell_patch_juce name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PATCH" "FILES")
    set(root "${CMAKE_BINARY_DIR}/juce-patched/${name}")
    # Patched in a scratch folder first; the copies that the build compiles are
    # replaced only when their text changed, so a reconfigure rebuilds nothing.
    set(scratch "${CMAKE_BINARY_DIR}/juce-patched/${name}.work")
    file(REMOVE_RECURSE "${scratch}")
    set(relatives "")

    list(LENGTH arg_FILES count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
        math(EXPR hash_index "${index} + 1")
        list(GET arg_FILES ${index} relative)
        list(GET arg_FILES ${hash_index} expected)
        set(original "${JUCE_MODULES_DIR}/${relative}")

        if(NOT EXISTS "${original}")
            message(FATAL_ERROR "JUCE patch '${name}': ${original} does not exist")
        endif()
        file(SHA256 "${original}" actual)
        if(NOT actual STREQUAL expected)
            message(FATAL_ERROR "JUCE patch '${name}': ${original} is not the file the patch was written "
                                "for (SHA-256 ${actual}, expected ${expected}). Check the patch against "
                                "this JUCE and update it and the checksum.")
        endif()

        file(READ "${original}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${scratch}/${relative}" "${text}")
        list(APPEND relatives "${relative}")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    endforeach()

    execute_process(
        COMMAND "${TIDEWELL_PATCH_EXECUTABLE}" --batch --forward --no-backup-if-mismatch
                --reject-file=- -p1 -d "${scratch}" -i "${arg_PATCH}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "JUCE patch '${name}': ${arg_PATCH} does not apply:\n${output}")
    endif()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_PATCH}")

    foreach(relative IN LISTS relatives)
        cmake_path(GET relative PARENT_PATH folder)
        file(MAKE_DIRECTORY "${root}/${folder}")
        file(COPY_FILE "${scratch}/${relative}" "${root}/${relative}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${scratch}")

    set(TIDEWELL_PATCHED_${name} "${root}" PARENT_SCOPE)
endfunction()

# LV2 client: answers the host's patch:Get, reports every value after
# instantiation, after each activation and after a state restore, and writes
# no preset for an unnamed program. Its one-line entry file comes along unchanged, so that its relative
# include finds the patched client next to it.
tidewell_patch_juce(lv2_client
    PATCH "${CMAKE_SOURCE_DIR}/source/host/juce-patches/lv2-client-reports-values.patch"
    FILES
        juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
        deee89a7c5eb8f604769373325dd9303b8e19f9bd1368dd420014a5697c41e4f
        juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
        7cbca4accdbd9401b686ef063ce8cf7ef3315d8de2d948a4071ad03ef85e64d0)

# VST3 client: the channel mapping of each bus is read in place, not copied
# (the copy holds a std::vector: one allocation and one free per block on the
# audio thread).
tidewell_patch_juce(vst3_common
    PATCH "${CMAKE_SOURCE_DIR}/source/host/juce-patches/vst3-client-no-copy-per-block.patch"
    FILES
        juce_audio_processors/format_types/juce_VST3Common.h
        bd22209c331dda6a1bc7eab610a440a581bf24058db16fab9312563893bb80ac)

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
    PATCH "${CMAKE_SOURCE_DIR}/source/host/juce-patches/parameter-listeners-without-lock.patch"
    FILES
        juce_audio_processors/processors/juce_AudioProcessorParameter.h
        98e3d1733e77781725546c663a78ddae6d4c9ab3e0946fddc2c30ad88c575ad6
        juce_audio_processors/processors/juce_AudioProcessor.cpp
        521c4a51fdb53ffee36982195b214a46e7ce99a9f801ce1816f22652ca301cea
        juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp
        29586f1c661e5acb0acf2365f188d8f06927923a0ccf1421e67a54e3861514b2)

function(tidewell_use_patched_juce_module module patched_root modules_root)
    # The module copied, not linked: GCC names a system header by its real
    # path, so a linked header's relative includes would find JUCE's files.
    set(original_module "${JUCE_MODULES_DIR}/${module}")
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

# The VST3 wrapper keeps one thread_local flag, which it sets whenever a
# host's parameter change arrives inside a process call. In a plug-in that
# the host loads with dlopen, the general TLS model gives each thread its copy
# on first use, from malloc: one allocation on the audio thread at its first
# such change. With the initial-exec model the flag lives in the static TLS
# block that glibc keeps for loaded libraries (the plug-in's whole TLS is that
# one byte), so no thread allocates for it.
target_compile_options(juce_audio_plugin_client_VST3 INTERFACE -ftls-model=initial-exec)
