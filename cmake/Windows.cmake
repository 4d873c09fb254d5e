# The Windows x64 build, cross-compiled with MinGW-w64 (cmake/MingwToolchain.cmake,
# driven by tools/build-windows). It makes the VST3 only: the LV2 and the
# Standalone stay Linux formats.

if(NOT WIN32)
    return()
endif()

# Everything linked in: the plug-in and the programs import only system DLLs,
# so there is no libstdc++ or winpthread DLL to ship next to them. No time
# stamp in the PE header, so that the same sources give the same files.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp
                 $<$<CONFIG:Release>:-s>)

# JUCE links the image libraries only on Linux; its graphics module on
# Debian uses the system's libpng and libjpeg in place of its own copies, so
# the Windows build links the cross-built ones itself.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_library(tidewell_windows_image_libraries INTERFACE)
target_link_libraries(tidewell_windows_image_libraries INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# The static FLAC library, not its DLL import declarations.
add_compile_definitions(FLAC__NO_DLL)
