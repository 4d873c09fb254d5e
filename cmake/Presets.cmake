# The factory presets' files, written by tidewell-write-presets
# (source/host/presets/) from the one preset table in source/core.
# LV2: each bundle's presets.ttl and manifest entries, written after the
# bundle's Turtle (cmake/Lv2Variants.cmake calls tidewell_lv2_preset_command).
# VST3: one .vstpreset per preset in TIDEWELL_VST3_PRESETS_DIR, installed
# with the VST3 (cmake/Install.cmake, cmake/WindowsPackage.cmake).

set(TIDEWELL_VST3_PRESETS_DIR "${PROJECT_BINARY_DIR}/vst3-presets")
# Where VST3 hosts look for a plug-in's presets, below their preset folder.
set(TIDEWELL_VST3_PRESETS_SUBDIR "${TIDEWELL_MANUFACTURER}/${TIDEWELL_PRODUCT_NAME}")

# The writer runs on the building machine; a cross build's through its
# emulator (a target name would get it prepended by CMake, a file path not).
set(tidewell_preset_writer ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tidewell-write-presets>)

# tidewell_lv2_preset_command(<out-var> <bundle dir> <uri> <inputs,outputs>):
# the COMMAND arguments that write one bundle's presets.
function(tidewell_lv2_preset_command out_var bundle_dir uri channels)
    string(REPLACE "," ";" channels "${channels}")
    list(GET channels 0 inputs)
    list(GET channels 1 outputs)
    set(${out_var} COMMAND ${tidewell_preset_writer} lv2 "${bundle_dir}" "${uri}" ${inputs} ${outputs} PARENT_SCOPE)
endfunction()

# tidewell_add_vst3_presets(): run once the VST3 target exists.
function(tidewell_add_vst3_presets)
    if(NOT TARGET Tidewell1_VST3)
        return()
    endif()
    set(stamp "${PROJECT_BINARY_DIR}/vst3-presets.written")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${TIDEWELL_VST3_PRESETS_DIR}"
        COMMAND ${tidewell_preset_writer} vst3 "${TIDEWELL_VST3_PRESETS_DIR}"
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS tidewell-write-presets
        COMMENT "Writing the VST3 factory presets"
        VERBATIM)
    add_custom_target(tidewell_vst3_presets ALL DEPENDS "${stamp}")
    add_dependencies(Tidewell1_All tidewell_vst3_presets)
endfunction()
