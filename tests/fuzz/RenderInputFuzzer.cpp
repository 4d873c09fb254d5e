// The renderer's input path, from the bytes of a file (or of standard input)
// to the checked sample stream: either the stream is refused with a Failure,
// or every one of the frames it promises reads back, with the channel count
// and rate the chorus runs at. No crash, hang or leak (ASan, UBSan); a
// source that delivers fewer frames than it promised throws rather than
// leave its buffer unfilled.

#include "render/Failure.h"
#include "render/Renderer.h"

#include <cstdio>
#include <cstdlib>

#define RENDER_INPUT_CHECK(condition)                                                          \
    do {                                                                                       \
        if (! (condition))                                                                     \
        {                                                                                      \
            std::fprintf (stderr, "fuzz check failed: %s at line %d\n", #condition, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    }                                                                                          \
    while (false)

namespace
{
using namespace tidewell::render;

// Reads every frame the source promises, in blocks of varying size.
void readAll (Source& source)
{
    const int channels = source.getNumChannels();
    const auto total = source.getLengthInSamples();
    juce::AudioBuffer<float> block (channels, 4096);
    int size = 1;
    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) std::min<juce::int64> (size, total - position);
        source.read (block, position, n);
        position += n;
        size = size * 3 % 4093 + 1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first byte picks --allow-truncated, so both ways through the
    // length checks are taken; the rest is the file.
    if (size < 1)
        return 0;
    const bool allowTruncated = (data[0] & 1) != 0;
    try
    {
        auto source = openMemorySource (juce::MemoryBlock (data + 1, size - 1), "stdin", allowTruncated);
        RENDER_INPUT_CHECK (source->getNumChannels() == 1 || source->getNumChannels() == 2);
        RENDER_INPUT_CHECK (source->getSampleRate() >= 50.0);
        RENDER_INPUT_CHECK (source->getLengthInSamples() >= 0);
        readAll (*source);
    }
    catch (const Failure& failure)
    {
        RENDER_INPUT_CHECK (failure.exitCode == exitIo);
        RENDER_INPUT_CHECK (*failure.what() != '\0');
    }
    return 0;
}
