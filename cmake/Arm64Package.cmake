# The arm64 .deb of the cross build (cmake/Aarch64Toolchain.cmake): its
# architecture, and Depends from dpkg-shlibdeps run here on the aarch64
# binaries against the arm64 root's libraries and package database.

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${TIDEWELL_ARM64_ROOT}/usr/lib/aarch64-linux-gnu" "${TIDEWELL_ARM64_ROOT}/lib/aarch64-linux-gnu")
set(CPACK_TIDEWELL_ARM64_ROOT "${TIDEWELL_ARM64_ROOT}")
set(CPACK_TIDEWELL_DPKG_ADMIN "${CMAKE_BINARY_DIR}/arm64-dpkg-admin")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/Arm64ShlibDeps.cmake")
