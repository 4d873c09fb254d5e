// setStateInformation with arbitrary bytes, into instances that live for the
// whole run, as a host restores presets into the instance it has. Whatever
// the block holds, the processor must survive it with every parameter finite
// and in range and keep producing finite audio. Its next save must be a block
// both readers take, that restores into a second instance to the same values;
// a second round trip saves the bytes of the first.
//
// Inputs come mostly from the structure-aware mutator (StateMutator.cpp), so
// they reach the restore instead of stopping at the magic number.

#include "FuzzSupport.h"
#include "StateMutator.h"
#include "StateReaderCheck.h"

#include <climits>
#include <memory>

using namespace fuzzsupport;
using tidewell::Processor;

namespace
{
void checkBlockFormat (const juce::MemoryBlock& block)
{
    FUZZ_CHECK (block.getSize() >= 9, "saved block too short");
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto magic = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
    const auto length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    FUZZ_CHECK (magic == tidewell::StateBlock::magicNumber, "saved block has no magic number");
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

juce::MemoryBlock saveOf (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    checkBlockFormat (block);
    return block;
}

// Prepared, and saved once: until its first save, a parameter state writes
// every value afresh instead of keeping a restored text for an unchanged
// value, so two instances only save alike once both have saved.
std::unique_ptr<Processor> preparedInstance()
{
    auto p = std::make_unique<Processor>();
    p->setBusesLayout (layout (2, 2));
    p->prepareToPlay (48000.0, 64);
    saveOf (*p);
    return p;
}

// The XML text of a saved block (whose format has been checked).
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// The instance a host restores into, and a second one that checks what it saves.
struct Instances
{
    std::unique_ptr<Processor> host = preparedInstance();
    std::unique_ptr<Processor> mirror = preparedInstance();
    const juce::MemoryBlock defaults = saveOf (*host);

    // Back to the state of a fresh instance before the next input, so each
    // input is checked on its own. Both must start alike: a restored text is
    // saved again only while the value it gives equals the one before the
    // restore. An instance that does not save the fresh block after restoring
    // it is one a host could not go on with: rebuilt.
    void reset()
    {
        for (auto* instance : { &host, &mirror })
        {
            (*instance)->setStateInformation (defaults.getData(), (int) defaults.getSize());
            if (saveOf (**instance) != defaults)
                *instance = preparedInstance();
        }
    }
};

Instances& instances()
{
    static auto* shared = new Instances();
    return *shared;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    instances();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return statemutator::mutate (data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;

    auto& in = instances();
    auto& host = *in.host;
    host.setStateInformation (data, (int) size);
    checkParameters (host);
    FUZZ_CHECK (ProcessorProbe::ready (host), "restore left the bridge gate closed");
    processOneBlock (host);

    const auto saved = saveOf (host);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (xml != nullptr, "saved block does not parse");
    FUZZ_CHECK (xml->hasTagName (tidewell::stateTreeType), "saved block has a foreign root");
    FUZZ_CHECK (checkSameTree (saved.getData(), (int) saved.getSize()).isValid(), "saved block does not read back");

    auto& mirror = *in.mirror;
    mirror.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (mirror);
    const auto& before = host.getParameters();
    const auto& after = mirror.getParameters();
    for (int i = 0; i < before.size(); ++i)
    {
        const auto was = before[i]->getValue(), is = after[i]->getValue();
        if (was != is)
            std::fprintf (stderr, "%s: %.9g before, %.9g after the round trip\n%s\n",
                          before[i]->getName (64).toRawUTF8(), (double) was, (double) is, textOf (saved).toRawUTF8());
        FUZZ_CHECK (was == is, "a parameter differs after the round trip");
    }

    // The first round trip may still change the text (a kept text or an
    // appended default may be written afresh); the second must not.
    const auto firstTrip = saveOf (mirror);
    in.reset();
    host.setStateInformation (firstTrip.getData(), (int) firstTrip.getSize());
    const auto secondTrip = saveOf (host);
    if (secondTrip != firstTrip)
        std::fprintf (stderr, "first:  %s\nsecond: %s\n", textOf (firstTrip).toRawUTF8(), textOf (secondTrip).toRawUTF8());
    FUZZ_CHECK (secondTrip == firstTrip, "the second round trip saves other bytes than the first");

    in.reset();
    return 0;
}
