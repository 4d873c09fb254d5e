# LV2: one plug-in per channel configuration (config/PluginIdentity.cmake).
# JUCE's own Tidewell1_LV2 target is the stereo one; the others are built the
# same way from the same code target, each into its own bundle next to it.
# Every bundle then gets its class and display name (source/host/lv2/
# DeclareBundle.cmake), and every binary our port guard in front of JUCE's
# entry points (source/host/lv2/Lv2PortGuard.cpp).

set(TIDEWELL_LV2_DIR ${PROJECT_SOURCE_DIR}/source/host/lv2)

# What juce_add_plugin does for its LV2 target, for a variant's binary.
function(tidewell_add_lv2_binary target bundle lv2_root)
    add_library(${target} MODULE)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Tidewell1,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE Tidewell1 juce::juce_audio_plugin_client_LV2)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${bundle}
        LIBRARY_OUTPUT_DIRECTORY "${lv2_root}/${bundle}.lv2"
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    add_dependencies(Tidewell1_All ${target})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND juce_lv2_helper "$<TARGET_FILE:${target}>"
        VERBATIM)
endfunction()

# After juce_lv2_helper has rewritten a bundle's dsp.ttl and manifest.ttl (a
# POST_BUILD command of its binary, so whenever the binary was relinked),
# declare its class and name, and add the factory presets that suit its
# channel configuration (cmake/Presets.cmake).
function(tidewell_declare_lv2_bundle target bundle uri display_name channels)
    set(stamp ${PROJECT_BINARY_DIR}/lv2/${bundle}.declared)
    tidewell_lv2_preset_command(write_presets $<TARGET_FILE_DIR:${target}> "${uri}" "${channels}")
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND}
            -DBUNDLE_DIR=$<TARGET_FILE_DIR:${target}>
            -DPLUGIN_URI=${uri}
            -DPLUGIN_CLASS=${TIDEWELL_LV2_CLASS}
            -DPLUGIN_NAME=${display_name}
            -P ${TIDEWELL_LV2_DIR}/DeclareBundle.cmake
        ${write_presets}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${target} ${TIDEWELL_LV2_DIR}/DeclareBundle.cmake tidewell-write-presets
        COMMENT "Declaring the LV2 class, name and presets of ${bundle}.lv2"
        VERBATIM)
    add_custom_target(${target}_declare ALL DEPENDS ${stamp})
    add_dependencies(Tidewell1_All ${target}_declare)
endfunction()

# tidewell_add_lv2_variants(<out-var>): every LV2 plug-in target, in the order
# of TIDEWELL_LV2_VARIANTS, into <out-var>.
function(tidewell_add_lv2_variants out_var)
    set(targets "")
    if(TARGET Tidewell1_LV2)
        get_target_property(lv2_main_dir Tidewell1_LV2 LIBRARY_OUTPUT_DIRECTORY)
        cmake_path(GET lv2_main_dir PARENT_PATH lv2_root)

        foreach(variant IN LISTS TIDEWELL_LV2_VARIANTS)
            list(GET TIDEWELL_LV2_${variant} 0 bundle)
            list(GET TIDEWELL_LV2_${variant} 1 uri)
            list(GET TIDEWELL_LV2_${variant} 2 display_name)
            list(GET TIDEWELL_LV2_${variant} 3 channels)
            if(NOT channels IN_LIST TIDEWELL_CHANNEL_CONFIGURATIONS)
                message(FATAL_ERROR "LV2 variant ${variant}: (${channels}) is not a declared channel configuration")
            endif()

            if(bundle STREQUAL TIDEWELL_PRODUCT_NAME)
                set(target Tidewell1_LV2)
            else()
                set(target Tidewell1_LV2_${variant})
                tidewell_add_lv2_binary(${target} ${bundle} ${lv2_root})
            endif()

            tidewell_wrapper_identity(${target} "${uri}" "${channels}")
            target_compile_definitions(${target} PRIVATE
                lv2_descriptor=tidewell_juce_lv2_descriptor
                lv2ui_descriptor=tidewell_juce_lv2ui_descriptor)
            target_sources(${target} PRIVATE ${TIDEWELL_LV2_DIR}/Lv2PortGuard.cpp)
            tidewell_warnings(${target} SOURCES ${TIDEWELL_LV2_DIR}/Lv2PortGuard.cpp)
            tidewell_declare_lv2_bundle(${target} ${bundle} "${uri}" "${display_name}" "${channels}")

            list(APPEND targets ${target})
        endforeach()
    endif()
    set(${out_var} "${targets}" PARENT_SCOPE)
endfunction()
