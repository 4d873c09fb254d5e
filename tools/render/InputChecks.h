#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace tidewell::render
{

// Checks on WAV, RF64, Wave64, AIFF/AIFF-C, CAF and AU input that the audio library does not
// make, from the file's own container structure: the library trims a
// declared length to the bytes present, reads a 12-bit header as 16-bit
// words, and takes a frame size the channels and bit depth disagree with.
struct ContainerCheck
{
    juce::String damage;                       // what cannot be right, or empty
    std::optional<juce::int64> declaredFrames; // what the header says the file holds
    std::optional<juce::int64> presentFrames;  // whole frames its sound data really holds
    std::optional<int> formatTag;              // a WAV's, RF64's or Wave64's encoding (1 PCM, 0x11 IMA ADPCM, ...)
    // For a codec whose blocks hold many frames (ADPCM, GSM, G.72x, ALAC),
    // where only a decode counts the frames: the sound data's size as
    // declared and the bytes of it present.
    std::optional<juce::int64> declaredBytes, presentBytes;
};

// Whether the audio library has a decoder for a WAV format tag.
bool isDecodedFormatTag (int tag);

// Empty facts (and no damage) for other containers: their readers are
// checked by a full decode instead.
ContainerCheck checkContainer (juce::InputStream& in);

// A WAV, RF64, Wave64, AIFF or CAF written to a pipe: its writer could not
// seek back to fill in the sizes, so it left a placeholder (0, 2 GiB and
// more, INT64_MAX, or CAF's -1), as sox and ffmpeg do. Such sizes are set,
// in `head` (the stream's first bytes), to what the `total` bytes of the
// stream hold: the stream's end decides. Any other size is left for
// checkContainer() to judge.
void fixStreamedSizes (juce::MemoryBlock& head, juce::int64 total);

// An AIFF whose common chunk counts fewer frames than its sound data chunk
// holds (a recorder that stopped before it completed the header): the count
// is set, in `head`, to the whole frames the chunk holds, so all of it is
// read, as sox does. The declared and the present count, or nothing.
std::optional<std::pair<juce::int64, juce::int64>> fixUndercountedFrames (juce::MemoryBlock& head, juce::int64 total);

} // namespace tidewell::render
