# The Debian package: `cmake --build <build> --target package` writes
# <build>/package/tidewell1_<version>_<arch>.deb with
#   /usr/lib/vst3/<product>.vst3          the VST3 bundle
#   /usr/lib/lv2/<variant>.lv2            every LV2 bundle, with its presets
#   /usr/share/vst3/presets/<maker>/<product>  the VST3 factory presets
#   /usr/bin/tidewell1-render             the renderer, and its man page
#   /usr/share/doc/tidewell1/copyright, changelog.gz
# The package's files are the install component "deb", left out of a plain
# `cmake --install`, so it takes the system folders whatever
# TIDEWELL_INSTALL_SYSTEM says. Depends comes from dpkg-shlibdeps.
#
# <build>/package-contents.txt lists the paths the package must hold; the
# package check compares the built .deb against it.

if(NOT TARGET tidewell1-render)
    return()
endif()

string(TOLOWER "${TIDEWELL_PRODUCT_NAME}" TIDEWELL_DEB_NAME)
set(tidewell_doc_dir "share/doc/${TIDEWELL_DEB_NAME}")

install(TARGETS tidewell1-render RUNTIME DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)

# tidewell_install_gzipped(<file> <name when installed> <destination>)
# Documentation is installed compressed, without a time stamp in the gzip
# header so the package is reproducible.
set(tidewell_gzip_targets "")
function(tidewell_install_gzipped source name destination)
    set(gzipped "${CMAKE_BINARY_DIR}/package-docs/${name}.gz")
    add_custom_command(OUTPUT "${gzipped}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/package-docs"
        COMMAND gzip -9 -n -c "${source}" > "${gzipped}"
        DEPENDS "${source}"
        VERBATIM)
    install(FILES "${gzipped}" DESTINATION "${destination}" COMPONENT deb EXCLUDE_FROM_ALL)
    set(tidewell_gzip_targets ${tidewell_gzip_targets} "${gzipped}" PARENT_SCOPE)
endfunction()

tidewell_install_gzipped("${CMAKE_SOURCE_DIR}/docs/tidewell1-render.1" tidewell1-render.1 share/man/man1)
tidewell_install_gzipped("${CMAKE_SOURCE_DIR}/config/changelog" changelog "${tidewell_doc_dir}")
add_custom_target(tidewell-package-docs ALL DEPENDS ${tidewell_gzip_targets})
install(FILES "${CMAKE_SOURCE_DIR}/config/copyright" DESTINATION "${tidewell_doc_dir}"
    COMPONENT deb EXCLUDE_FROM_ALL)

# The changelog's newest entry is the version being packaged.
file(STRINGS "${CMAKE_SOURCE_DIR}/config/changelog" tidewell_changelog_top LIMIT_COUNT 1)
if(NOT tidewell_changelog_top MATCHES "^${TIDEWELL_DEB_NAME} \\(${TIDEWELL_VERSION}\\) ")
    message(FATAL_ERROR "config/changelog starts with '${tidewell_changelog_top}': "
        "add an entry for ${TIDEWELL_DEB_NAME} ${TIDEWELL_VERSION} at its top")
endif()

# Binaries are stripped as Debian does (debug sections, .comment and .note
# gone), with the target's strip (a cross build's own); CPack's own stripping
# only reaches install(TARGETS) files.
install(CODE "set(tidewell_strip \"${CMAKE_STRIP}\")" COMPONENT deb EXCLUDE_FROM_ALL)
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE libraries "${root}/lib/vst3/*.so" "${root}/lib/lv2/*.so")
    foreach(binary IN LISTS libraries ITEMS "${root}/bin/tidewell1-render")
        execute_process(COMMAND "${tidewell_strip}" --remove-section=.comment --remove-section=.note
                                      --strip-unneeded "${binary}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]] COMPONENT deb EXCLUDE_FROM_ALL)

# Every path below /usr that the package must hold (bundles by their binary).
set(tidewell_expected
    "bin/tidewell1-render"
    "share/man/man1/tidewell1-render.1.gz"
    "${tidewell_doc_dir}/changelog.gz"
    "${tidewell_doc_dir}/copyright")
if(TARGET Tidewell1_VST3)
    list(APPEND tidewell_expected
        "lib/vst3/${TIDEWELL_PRODUCT_NAME}.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/$<TARGET_FILE_NAME:Tidewell1_VST3>")
endif()
foreach(lv2_target lv2_variant IN ZIP_LISTS TIDEWELL_LV2_TARGETS TIDEWELL_LV2_VARIANTS)
    list(GET TIDEWELL_LV2_${lv2_variant} 0 lv2_bundle_name)
    foreach(lv2_file manifest.ttl dsp.ttl presets.ttl $<TARGET_FILE_NAME:${lv2_target}>)
        list(APPEND tidewell_expected "lib/lv2/${lv2_bundle_name}.lv2/${lv2_file}")
    endforeach()
endforeach()
if(TARGET tidewell_vst3_presets)
    list(APPEND tidewell_expected "share/vst3/presets/${TIDEWELL_VST3_PRESETS_SUBDIR}")
endif()
list(TRANSFORM tidewell_expected PREPEND "/usr/")
list(JOIN tidewell_expected "\n" tidewell_expected)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/package-contents.txt" CONTENT "${tidewell_expected}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${TIDEWELL_DEB_NAME}")
set(CPACK_PACKAGE_VERSION "${TIDEWELL_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TIDEWELL_MANUFACTURER}")
set(CPACK_PACKAGE_CONTACT "${TIDEWELL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo chorus plug-in (VST3, LV2) and audio file renderer")
# The long description, in lines short enough for dpkg's display.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "${TIDEWELL_PRODUCT_NAME} by ${TIDEWELL_MANUFACTURER} is a stereo chorus: a short delay swept by"
    "a triangle LFO, added to the dry signal on the left and subtracted from it"
    "on the right."
    "This package holds the VST3 plug-in, the LV2 plug-ins (stereo, mono, mono"
    "to stereo), their factory presets, and tidewell1-render, which runs audio"
    "files through the plug-in on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME "${TIDEWELL_DEB_NAME}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIDEWELL_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(CMAKE_CROSSCOMPILING AND TIDEWELL_ARM64_ROOT)
    include(cmake/Arm64Package.cmake)
endif()
include(CPack)
