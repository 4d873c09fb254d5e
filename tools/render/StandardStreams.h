#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tidewell::render
{

// All of standard input, for an input given as "-". Audio readers need to
// seek, which a pipe cannot. Throws an I/O Failure when stdin is a terminal
// or cannot be read.
juce::MemoryBlock readStandardInput();

// A WAV written to standard output, which cannot seek back to fill in the
// header's sizes afterwards. The stream holds the header that the writer
// writes first; sendHeader() completes it for the data that will follow and
// sends it, then every write goes straight through.
class StandardOutputStream final : public juce::OutputStream
{
public:
    explicit StandardOutputStream (std::shared_ptr<juce::String> firstError);
    ~StandardOutputStream() override;

    // `dataBytes`: the size of the sample data to come.
    void sendHeader (juce::uint64 dataBytes, bool floatingPoint);

    void flush() override;
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool send (const void* data, size_t numBytes);

    std::shared_ptr<juce::String> error;
    juce::MemoryBlock held;
    bool headerSent = false;
    juce::int64 position = 0;
};

} // namespace tidewell::render
