# Cross-compiling for Windows x64 with Debian's MinGW-w64 GCC.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/MingwToolchain.cmake \
#         -DTIDEWELL_WINDOWS_LIBRARIES=<prefix of tools/windows/build-libraries> ...
#
# The -posix compilers: the -win32 ones have no std::thread.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tidewell_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tidewell_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tidewell_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tidewell_mingw}-windres)

# The libraries cross-built from Debian's sources live outside the MinGW
# sysroot; both are searched, the host system never.
set(TIDEWELL_WINDOWS_LIBRARIES "" CACHE PATH "Prefix of the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${tidewell_mingw} ${TIDEWELL_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross-built libraries' files.
if(TIDEWELL_WINDOWS_LIBRARIES)
    set(ENV{PKG_CONFIG_LIBDIR} "${TIDEWELL_WINDOWS_LIBRARIES}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# Debian's JUCE package is a host package outside the find root; its config
# imports juceaide as a Linux program, which is what a cross build runs.
file(GLOB tidewell_juce_dirs /usr/lib/*-linux-gnu/cmake/JUCE-7.0.5)
if(tidewell_juce_dirs)
    list(GET tidewell_juce_dirs 0 tidewell_juce_dir)
    set(JUCE_DIR "${tidewell_juce_dir}" CACHE PATH "Debian's JUCE CMake package")
endif()

# Programs built for Windows run here under Wine.
find_program(TIDEWELL_WINE NAMES wine wine64)
if(TIDEWELL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TIDEWELL_WINE}")
endif()
