# The Windows installer and zip (target tidewell_windows_package):
#   <build>/package/Tidewell1-<version>-windows-x64-setup.exe   NSIS installer
#   <build>/package/Tidewell1-<version>-windows-x64.zip         the same files
# Both hold the VST3 bundle, its factory presets (in "VST3 Presets/<maker>/
# <product>", cmake/Presets.cmake), tidewell1-render.exe when the renderer is
# built, and the copyright file. The installer's script: tools/windows/Tidewell1.nsi.

if(NOT WIN32)
    return()
endif()

find_program(TIDEWELL_MAKENSIS makensis REQUIRED)
find_program(TIDEWELL_ZIP zip REQUIRED)

set(tidewell_package_dir "${CMAKE_BINARY_DIR}/package")
set(tidewell_package_files "${CMAKE_BINARY_DIR}/package-files")
set(tidewell_package_base "${TIDEWELL_PRODUCT_NAME}-${TIDEWELL_VERSION}-windows-x64")
set(TIDEWELL_WINDOWS_INSTALLER "${tidewell_package_dir}/${tidewell_package_base}-setup.exe")
set(TIDEWELL_WINDOWS_ZIP "${tidewell_package_dir}/${tidewell_package_base}.zip")

set(tidewell_package_depends Tidewell1_VST3 tidewell_vst3_presets)
set(tidewell_copy_renderer "")
if(TARGET tidewell1-render)
    list(APPEND tidewell_package_depends tidewell1-render)
    set(tidewell_copy_renderer COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:tidewell1-render>" "${tidewell_package_files}/")
endif()

# Files get one fixed time (the zip format starts in 1980), so the zip is the
# same for the same build.
add_custom_target(tidewell_windows_package
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${tidewell_package_files}" "${TIDEWELL_WINDOWS_INSTALLER}" "${TIDEWELL_WINDOWS_ZIP}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${tidewell_package_files}" "${tidewell_package_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "$<TARGET_FILE_DIR:Tidewell1_VST3>/../.."
            "${tidewell_package_files}/${TIDEWELL_PRODUCT_NAME}.vst3"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${TIDEWELL_VST3_PRESETS_DIR}"
            "${tidewell_package_files}/VST3 Presets/${TIDEWELL_VST3_PRESETS_SUBDIR}"
    ${tidewell_copy_renderer}
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/config/copyright" "${tidewell_package_files}/copyright.txt"
    COMMAND "${TIDEWELL_MAKENSIS}" -V2 -NOCD "-DPRODUCT=${TIDEWELL_PRODUCT_NAME}" "-DMAKER=${TIDEWELL_MANUFACTURER}" "-DVERSION=${TIDEWELL_VERSION}" "-DFILES=${tidewell_package_files}"
            "-DOUTFILE=${TIDEWELL_WINDOWS_INSTALLER}" "${CMAKE_SOURCE_DIR}/tools/windows/Tidewell1.nsi"
    COMMAND find "${tidewell_package_files}" -exec touch -h -d @315619200 {} +
    COMMAND ${CMAKE_COMMAND} -E chdir "${tidewell_package_files}"
            "${TIDEWELL_ZIP}" -q -X -r "${TIDEWELL_WINDOWS_ZIP}" .
    DEPENDS ${tidewell_package_depends}
    BYPRODUCTS "${TIDEWELL_WINDOWS_INSTALLER}" "${TIDEWELL_WINDOWS_ZIP}"
    VERBATIM)
