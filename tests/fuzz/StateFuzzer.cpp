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
#include <cstring>
#include <memory>
#include <vector>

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

// The parameter values of an instance, in the order of getParameters().
std::vector<float> valuesOf (Processor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

bool hasValues (Processor& p, const std::vector<float>& values)
{
    const auto& parameters = p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getValue() != values[(size_t) i])
            return false;
    return true;
}

// The instance a host restores into, and a second one that checks what it saves.
struct Instances
{
    std::unique_ptr<Processor> host = preparedInstance();
    std::unique_ptr<Processor> mirror = preparedInstance();
    const juce::MemoryBlock defaults = saveOf (*host);
    const std::vector<float> defaultValues = valuesOf (*host);

    // Back to the state of a fresh instance, so each input is checked on its
    // own: a restored text is saved again only while the value it gives equals
    // the one before the restore, so what a save writes depends on the values
    // the instance held before. Restoring the fresh block replaces the whole
    // tree and what the state kept aside; after it, only the values could
    // still differ from a fresh instance (a restore leaves a value alone when
    // the text reads as the value it has). With the fresh values back, the
    // instance saves the fresh block, so no save is needed to prove it. An
    // instance whose values do not come back is one a host could not go on
    // with: rebuilt.
    void reset (std::unique_ptr<Processor>& instance)
    {
        instance->setStateInformation (defaults.getData(), (int) defaults.getSize());
        if (! hasValues (*instance, defaultValues))
            instance = preparedInstance();
    }
};

Instances& instances()
{
    static auto* shared = new Instances();
    return *shared;
}

// The saved block restores into a second instance, in the fresh state, to the
// same values. The first round trip may still change the text (a kept text or
// an appended default may be written afresh); the second must not. When the
// first gives back the bytes it was given, the second (the same block into
// the same state) would too, and is not run.
void checkRoundTrips (Instances& in, const juce::MemoryBlock& saved)
{
    auto& host = *in.host;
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

    const auto firstTrip = saveOf (mirror);
    in.reset (in.mirror);
    if (firstTrip != saved)
    {
        in.mirror->setStateInformation (firstTrip.getData(), (int) firstTrip.getSize());
        const auto secondTrip = saveOf (*in.mirror);
        if (secondTrip != firstTrip)
            std::fprintf (stderr, "first:  %s\nsecond: %s\n", textOf (firstTrip).toRawUTF8(), textOf (secondTrip).toRawUTF8());
        FUZZ_CHECK (secondTrip == firstTrip, "the second round trip saves other bytes than the first");
        in.reset (in.mirror);
    }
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

    const PooledNamesCollector collector;
    auto& in = instances();
    auto& host = *in.host;
    host.setStateInformation (data, (int) size);
    checkParameters (host);
    FUZZ_CHECK (ProcessorProbe::ready (host), "restore left the bridge gate closed");
    processOneBlock (host);

    // Both readers take the save and read it to the same tree (so the root
    // JUCE's reader sees is the one checked here).
    const auto saved = saveOf (host);
    const auto tree = checkSameTree (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (tree.isValid(), "saved block does not read back");
    // In any letter case, as a restore takes it.
    FUZZ_CHECK (tree.getType().toString().equalsIgnoreCase (tidewell::stateTreeType),
                "saved block has a foreign root");

    // A restore into an instance in the fresh state, and the save after it,
    // depend on nothing but the block. A save that gives back the input has
    // had its round trip already: the input's own restore, into the same
    // state. A save of the fresh block is the round trip every reset runs
    // and checks. Only other saves need the mirror.
    // An instance that saves the fresh block with the fresh values (a refused
    // input leaves it so) is where a reset would bring it: the next restore
    // replaces its tree, and only its values carry over.
    if (saved == in.defaults)
    {
        FUZZ_CHECK (hasValues (host, in.defaultValues), "the fresh block saved for other values");
        return 0;
    }

    const bool givenBack = saved.getSize() == size && std::memcmp (saved.getData(), data, size) == 0;
    if (! givenBack)
        checkRoundTrips (in, saved);

    in.reset (in.host);
    return 0;
}
