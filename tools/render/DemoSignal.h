#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tidewell::render
{

inline constexpr double demoSampleRate = 48000.0;

// The built-in demo: a short fingerpicked phrase on a synthesised plucked
// string (Karplus-Strong), mono at demoSampleRate, peaking at -6 dBFS.
// Generated in code and identical on every run and machine.
juce::AudioBuffer<float> makeDemoSignal();

} // namespace tidewell::render
