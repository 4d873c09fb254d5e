#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tidewell::render
{

// Standard input kept where it can be read again and sought in: a render
// checks the whole input (its length, a compressed stream's decode) before
// the first sample, and audio readers seek, which a pipe cannot.
class StandardInput
{
public:
    // Reads all of standard input: up to `inMemory` bytes stay in memory,
    // a longer stream goes to an unnamed temporary file, in blocks, so
    // memory stays bounded however long it is. Throws an I/O Failure when
    // stdin is a terminal, cannot be read, or the temporary file cannot be
    // written (with the system's reason).
    static std::shared_ptr<StandardInput> read (size_t inMemory = (size_t) 1 << 20);
    ~StandardInput();

    bool inMemory() const noexcept { return spill < 0; }
    juce::int64 size() const noexcept { return length; }
    // A stream over the bytes, of its own position; it keeps them alive.
    std::unique_ptr<juce::InputStream> open();

private:
    StandardInput() = default;
    juce::MemoryBlock memory;
    int spill = -1; // the temporary file, already removed from its folder
    juce::int64 length = 0;
    std::weak_ptr<StandardInput> self;
};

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
