# Sanitizer builds: every target, JUCE's sources included, is instrumented.
#   -DTIDEWELL_SANITIZE="address;undefined" or -DTIDEWELL_SANITIZE=thread
# tools/ci/sanitizers.sh runs the suite in both.

set(TIDEWELL_SANITIZE "" CACHE STRING "Sanitizers for every target: '', 'address;undefined' or 'thread'")

if(TIDEWELL_SANITIZE)
    foreach(sanitizer IN LISTS TIDEWELL_SANITIZE)
        add_compile_options(-fsanitize=${sanitizer})
        add_link_options(-fsanitize=${sanitizer})
    endforeach()
    add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()
