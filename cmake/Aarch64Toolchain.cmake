# Cross-compiling for 64-bit ARM Linux with Debian's aarch64 GCC, against an
# arm64 Debian root used as the sysroot (tools/arm64/make-root):
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/Aarch64Toolchain.cmake \
#         -DTIDEWELL_ARM64_ROOT=<arm64 root> ...
#
# Headers and libraries come from the root alone, never from the host.
# Programs the build runs (JUCE's LV2 manifest helper, which loads the
# plug-in) and the tests run under qemu-user with the root as their prefix.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tidewell_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${tidewell_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${tidewell_triplet}-g++)
set(CMAKE_STRIP ${tidewell_triplet}-strip CACHE FILEPATH "The strip tool for aarch64 binaries")

set(TIDEWELL_ARM64_ROOT "" CACHE PATH "The arm64 Debian root used as the sysroot")
# CMake's compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIDEWELL_ARM64_ROOT)
if(NOT TIDEWELL_ARM64_ROOT OR NOT EXISTS "${TIDEWELL_ARM64_ROOT}/usr/lib/${tidewell_triplet}")
    message(FATAL_ERROR "TIDEWELL_ARM64_ROOT ('${TIDEWELL_ARM64_ROOT}') is not an arm64 root; "
                        "tools/arm64/make-root makes one")
endif()
set(CMAKE_SYSROOT "${TIDEWELL_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH "${TIDEWELL_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the root's files, and prefixes their paths with it.
set(ENV{PKG_CONFIG_LIBDIR}
    "${TIDEWELL_ARM64_ROOT}/usr/lib/${tidewell_triplet}/pkgconfig:${TIDEWELL_ARM64_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TIDEWELL_ARM64_ROOT}")

# Debian's JUCE package is a host package outside the find root: its sources
# are the same for every architecture, and its config imports juceaide as an
# x86-64 program, which is what the build runs.
file(GLOB tidewell_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
if(tidewell_juce_dirs)
    list(GET tidewell_juce_dirs 0 tidewell_juce_dir)
    set(JUCE_DIR "${tidewell_juce_dir}" CACHE PATH "Debian's JUCE CMake package")
endif()

# aarch64 programs run here under qemu-user, their libraries from the root.
find_program(TIDEWELL_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TIDEWELL_QEMU_AARCH64};-L;${TIDEWELL_ARM64_ROOT}")
