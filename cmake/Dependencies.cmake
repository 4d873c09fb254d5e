# The libraries the build needs from the system (Debian packages listed in
# tools/packages.txt).

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIDEWELL_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
# The renderer's audio file input and output.
pkg_check_modules(TIDEWELL_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(TIDEWELL_RESAMPLER REQUIRED IMPORTED_TARGET samplerate)
if(WIN32)
    # The cross-built libsndfile is static: its codecs are linked after it,
    # and GCC's stack-protector library for the checked memcpy that its
    # fortified build calls.
    pkg_check_modules(TIDEWELL_SNDFILE_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbis opus ogg)
    target_link_libraries(PkgConfig::TIDEWELL_SNDFILE INTERFACE PkgConfig::TIDEWELL_SNDFILE_CODECS ssp)
endif()

# JUCE's module targets are ordinary interface libraries of this project;
# marked as system targets, their headers are included as system headers, so
# the project's warnings stop at its own code.
get_property(tidewell_root_targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(juce_target IN LISTS tidewell_root_targets)
    if(juce_target MATCHES "^juce_")
        set_target_properties(${juce_target} PROPERTIES SYSTEM TRUE)
    endif()
endforeach()
