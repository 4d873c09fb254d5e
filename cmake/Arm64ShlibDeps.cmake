# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for the arm64 .deb, before
# dpkg-shlibdeps runs: a dpkg database in which the arm64 root's packages own
# their files under the root's path, so that the host's dpkg-query maps the
# libraries found in the root to their packages, whose symbols and shlibs
# files then give the versions. dpkg-shlibdeps treats the build as a cross
# build for arm64 (aarch64-linux-gnu-objdump reads the binaries).

set(root "${CPACK_TIDEWELL_ARM64_ROOT}")
set(admin "${CPACK_TIDEWELL_DPKG_ADMIN}")
file(REMOVE_RECURSE "${admin}")
file(MAKE_DIRECTORY "${admin}/info" "${admin}/updates")
file(COPY_FILE "${root}/var/lib/dpkg/status" "${admin}/status")
file(WRITE "${admin}/arch" "amd64\narm64\n")

# The host's dpkg names the files of a foreign package without its
# architecture. The root merges /lib into /usr/lib, so a file listed under
# /lib is also listed under /usr/lib, where the search finds it.
file(GLOB files RELATIVE "${root}/var/lib/dpkg/info"
    "${root}/var/lib/dpkg/info/*.list" "${root}/var/lib/dpkg/info/*.symbols" "${root}/var/lib/dpkg/info/*.shlibs")
foreach(file IN LISTS files)
    string(REPLACE ":arm64." "." name "${file}")
    if(file MATCHES "\\.list$")
        file(STRINGS "${root}/var/lib/dpkg/info/${file}" paths)
        set(text "")
        foreach(path IN LISTS paths)
            string(APPEND text "${root}${path}\n")
            if(path MATCHES "^/lib/")
                string(APPEND text "${root}/usr${path}\n")
            endif()
        endforeach()
        file(WRITE "${admin}/info/${name}" "${text}")
    else()
        file(COPY_FILE "${root}/var/lib/dpkg/info/${file}" "${admin}/info/${name}")
    endif()
endforeach()

set(ENV{DPKG_ADMINDIR} "${admin}")
set(ENV{DEB_HOST_ARCH} arm64)
