#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tidewell::render
{

// All of standard input, for an input given as "-". Audio readers need to
// seek, which a pipe cannot. Throws an I/O Failure when stdin is a terminal
// or cannot be read.
juce::MemoryBlock readStandardInput();

// Standard output as a stream: it cannot seek, so what goes to it is written
// once, in order. The first failed write is kept in `firstError` (with the
// system's reason), and every write after it fails.
class StandardOutputStream final : public juce::OutputStream
{
public:
    explicit StandardOutputStream (std::shared_ptr<juce::String> firstError);

    void flush() override;
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    std::shared_ptr<juce::String> error;
    juce::int64 position = 0;
};

// The header of a WAV stream whose length is known before it is written:
// PCM (a 16-byte format chunk), or float (an 18-byte format chunk and the
// "fact" chunk that non-PCM data must have). Beyond 4 GiB the sizes read
// 0xffffffff, the usual "unknown".
juce::MemoryBlock wavStreamHeader (juce::int64 frames, int channels, int sampleRate, int bits, bool floatingPoint);

} // namespace tidewell::render
