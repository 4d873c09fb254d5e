// setStateInformation with arbitrary bytes. Whatever the block holds, the
// processor must survive it with every parameter finite and in range, keep
// producing finite audio, and then save a block that a fresh instance accepts
// and restores to the same values (the round-trip invariant).

#include "FuzzSupport.h"

#include <climits>
#include <cstring>

using namespace fuzzsupport;
using tidewell::Processor;

namespace
{
constexpr uint32_t stateMagic = 0x21324356;

void checkBlockFormat (const juce::MemoryBlock& block)
{
    FUZZ_CHECK (block.getSize() >= 9, "saved block too short");
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto magic = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
    const auto length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    FUZZ_CHECK (magic == stateMagic, "saved block has no magic number");
    FUZZ_CHECK ((uint64_t) length + 9 == block.getSize(), "saved length field does not match the block");
    FUZZ_CHECK (bytes[block.getSize() - 1] == 0, "saved block not zero-terminated");
}

void processOneBlock (Processor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, (float) ((i * 7 + c * 3) % 17) / 17.0f - 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    FUZZ_CHECK (allFinite (buffer), "non-finite audio after a restore");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;

    Processor first;
    first.setBusesLayout (layout (2, 2));
    first.prepareToPlay (48000.0, 64);
    first.setStateInformation (data, (int) size);
    checkParameters (first);
    FUZZ_CHECK (first.ready.load(), "restore left the bridge gate closed");
    processOneBlock (first);

    juce::MemoryBlock saved;
    first.getStateInformation (saved);
    checkBlockFormat (saved);

    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (xml != nullptr, "saved block does not parse");
    FUZZ_CHECK (xml->hasTagName (tidewell::stateTreeType), "saved block has a foreign root");

    Processor second;
    second.setBusesLayout (layout (2, 2));
    second.prepareToPlay (48000.0, 64);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (second);
    for (auto* id : tidewell::ParameterIds::all)
    {
        const auto before = first.parameters.getParameter (id)->getValue();
        const auto after = second.parameters.getParameter (id)->getValue();
        if (before != after)
            std::fprintf (stderr, "%s: %.9g before, %.9g after the round trip\n%s\n", id, (double) before, (double) after,
                          juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9).toRawUTF8());
        FUZZ_CHECK (before == after, "a parameter differs after the round trip");
    }

    juce::MemoryBlock savedAgain;
    second.getStateInformation (savedAgain);
    checkBlockFormat (savedAgain);
    return 0;
}
