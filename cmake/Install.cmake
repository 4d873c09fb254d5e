# Install rules: `cmake --install <build>` puts the VST3 and the LV2 bundles,
# and the VST3 factory presets, where hosts look for them.
#
#   TIDEWELL_INSTALL_SYSTEM=OFF (default): the user's folders, ~/.vst3 and
#       ~/.lv2, of the user who runs the install (HOME when the install runs;
#       the install prefix is not used for the plug-ins).
#   TIDEWELL_INSTALL_SYSTEM=ON: <prefix>/lib/vst3 and <prefix>/lib/lv2, the
#       system folders hosts search (/usr/local/... by default; --prefix /usr
#       for /usr/lib/...).
#
# DESTDIR is honoured in both cases. docs/formats.md says how to uninstall.

option(TIDEWELL_INSTALL_SYSTEM "Install the plug-ins into <prefix>/lib/vst3 and <prefix>/lib/lv2 instead of ~/.vst3 and ~/.lv2" OFF)

# tidewell_install_folder(<directory> <system destination> <destination below HOME>)
function(tidewell_install_folder source system_destination user_destination)
    # The Debian package (cmake/Packaging.cmake) always takes the system folders.
    install(DIRECTORY "${source}/" DESTINATION "${system_destination}"
        COMPONENT deb EXCLUDE_FROM_ALL USE_SOURCE_PERMISSIONS)
    if(TIDEWELL_INSTALL_SYSTEM)
        install(DIRECTORY "${source}/" DESTINATION "${system_destination}"
            COMPONENT plugins USE_SOURCE_PERMISSIONS)
    else()
        # The user's folder is only known when the install runs.
        install(CODE "
            if(NOT DEFINED ENV{HOME} OR \"\$ENV{HOME}\" STREQUAL \"\")
                message(FATAL_ERROR \"HOME is not set: cannot install into ~/${user_destination}\")
            endif()
            file(INSTALL DESTINATION \"\$ENV{DESTDIR}\$ENV{HOME}/${user_destination}\"
                TYPE DIRECTORY FILES \"${source}/\" USE_SOURCE_PERMISSIONS)"
            COMPONENT plugins)
    endif()
endfunction()

# tidewell_install_bundle(<bundle directory> <folder kind: vst3|lv2> <bundle name>)
function(tidewell_install_bundle source kind name)
    tidewell_install_folder("${source}" "lib/${kind}/${name}" ".${kind}/${name}")
endfunction()

if(TARGET Tidewell1_VST3)
    # The bundle: <name>.vst3/Contents/<arch>-linux/<name>.so
    tidewell_install_bundle("$<TARGET_FILE_DIR:Tidewell1_VST3>/../.." vst3 "${TIDEWELL_PRODUCT_NAME}.vst3")
endif()

# The VST3 factory presets (cmake/Presets.cmake), in the preset folder VST3
# hosts search: ~/.vst3/presets/<maker>/<product>, or
# <prefix>/share/vst3/presets/<maker>/<product> (/usr/share/... for the
# Debian package).
if(TARGET tidewell_vst3_presets)
    set(presets_subdir "vst3/presets/${TIDEWELL_VST3_PRESETS_SUBDIR}")
    tidewell_install_folder("${TIDEWELL_VST3_PRESETS_DIR}" "share/${presets_subdir}" ".${presets_subdir}")
endif()

# Every LV2 plug-in is its own bundle: the binary and its Turtle files.
# TIDEWELL_LV2_TARGETS follows the order of TIDEWELL_LV2_VARIANTS.
foreach(lv2_target lv2_variant IN ZIP_LISTS TIDEWELL_LV2_TARGETS TIDEWELL_LV2_VARIANTS)
    list(GET TIDEWELL_LV2_${lv2_variant} 0 lv2_bundle_name)
    tidewell_install_bundle("$<TARGET_FILE_DIR:${lv2_target}>" lv2 "${lv2_bundle_name}.lv2")
endforeach()
