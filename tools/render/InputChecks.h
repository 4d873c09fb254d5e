#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tidewell::render
{

// Checks on an input file that JUCE's readers do not make, from the file's
// own container structure (RIFF/RF64 WAV, AIFF and AIFF-C).

// How many whole frames of `bytesPerFrame` bytes the file's sound data chunk
// really holds, whatever its header declares. Empty for other containers.
std::optional<juce::int64> framesPresent (juce::InputStream& in, int bytesPerFrame);

// Names what a file holds that the tool cannot read ("unsupported encoding:
// mu-law WAV"), or empty when it does not recognise it as such.
juce::String unsupportedEncoding (juce::InputStream& in);

// A WAV read from a pipe: its writer could not seek back to fill in the
// sizes, so the data chunk's declared size (a placeholder) is set to what
// the stream holds. `data` is the whole stream.
void fixStreamedWavSizes (juce::MemoryBlock& data);

} // namespace tidewell::render
