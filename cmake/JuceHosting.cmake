# JUCE's plug-in hosting modules, compiled once for the executables that host
# the built plug-ins (the hosting tests, the validator, the hosted-VST3
# benchmark) instead of once in each of them.
#
# One configuration for all of them: the union of what each needs. LV2
# hosting costs the VST3-only benchmark nothing but link size (it never
# creates the format), and modal loops change only how a hosted VST3's
# context menu would be shown, which no headless run asks for.
#
# The module targets are linked PRIVATE, so their sources are compiled here
# and nowhere else; the include folders and definitions they bring (the
# patched audio-processors copy among them) are exported to the executables,
# so that every translation unit of a binary sees the same JUCE. Excluded
# from `all`: builds that leave the hosting executables out (sanitizers,
# fuzzing) do not compile it.
add_library(tidewell_juce_hosting STATIC EXCLUDE_FROM_ALL)
target_link_libraries(tidewell_juce_hosting
    PRIVATE
        juce::juce_audio_processors
        # What juce_add_console_app would link: the system's image libraries,
        # which Debian's JUCE graphics module uses in place of its own copies.
        $<IF:$<BOOL:${WIN32}>,tidewell_windows_image_libraries,juce::pkgconfig_JUCE_IMG_LINUX_DEPS>
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(tidewell_juce_hosting
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        # The Windows build hosts only its VST3.
        JUCE_PLUGINHOST_LV2=$<NOT:$<BOOL:${WIN32}>>
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
    INTERFACE
        $<TARGET_PROPERTY:tidewell_juce_hosting,COMPILE_DEFINITIONS>)
# System folders, as the module targets' own are: JUCE's headers stay out of
# the project's warnings.
target_include_directories(tidewell_juce_hosting SYSTEM INTERFACE
    $<TARGET_PROPERTY:tidewell_juce_hosting,INCLUDE_DIRECTORIES>)
