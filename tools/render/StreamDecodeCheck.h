#pragma once

#include "render/SoundFile.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tidewell::render
{

// What a full decode of a compressed stream found. Readers of compressed
// streams hide or skip decode errors, so a damaged
// stream would otherwise render as if whole.
struct DecodeCheck
{
    juce::int64 frames = 0;        // decoded without error, from the start
    juce::String error;            // the first decode error, or empty
    bool checksumMismatch = false; // decoded cleanly, but not to the FLAC stream's MD5 signature
    // The stream declares no length of its own (an MP3 without a Xing, Info
    // or VBRI header: the library estimates one from the byte size), so the
    // frames decoded are its length.
    bool lengthOpen = false;
};

// Decodes all of `in` if `info` says it is compressed: FLAC through libFLAC
// (its MD5 and every frame's format checked against the stream header), Ogg
// Vorbis and Opus through the audio library with their pages walked and
// checked by libogg, MP3 through the audio library. Empty for anything else.
std::optional<DecodeCheck> decodeCompressed (juce::InputStream& in, const SoundInfo& info);

} // namespace tidewell::render
