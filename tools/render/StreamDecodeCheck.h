#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tidewell::render
{

// What a full decode of a compressed stream found. JUCE's FLAC and Ogg
// Vorbis readers hide decode errors (they pad with silence), so a damaged
// stream would otherwise render as if whole.
struct DecodeCheck
{
    juce::int64 frames = 0;   // decoded without error, from the start
    juce::String error;       // the first decode error, or empty
    bool checksumMismatch = false;   // decoded cleanly, but not to the FLAC stream's MD5 signature
};

// Decodes all of `in` if it is a FLAC (with its MD5 checked) or an Ogg
// Vorbis stream; empty for anything else.
std::optional<DecodeCheck> decodeCompressed (juce::InputStream& in);

} // namespace tidewell::render
