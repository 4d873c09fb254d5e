// Sequences of host calls on one Processor, no editor: layouts, sample rates
// (including ones the engine cannot run at), blocks of any size and channel
// count (also none, and more than prepared), parameter changes with any
// normalised value, bypass, programs, save and restore. Finite input must give
// finite output, and nothing may crash, leak or hang.
//
// The instance lives across inputs, as in a host; a reset sequence between
// inputs (stereo layout, prepare, the fresh state, reset) gives each input the
// same start. An input whose first byte is 0 starts on a fresh, unprepared
// instance instead, so calls before the first prepare are still tried.

#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace fuzzsupport;
using tidewell::Processor;

namespace
{
const double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 22050.0, 88200.0, 176400.0, 192000.0, 384000.0,
                         50.0, 51.0, 1000.0, 0.0, -44100.0, 49.0, 1.0e12, 4294967296.0,
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity() };

const int blockSizes[] = { 0, 1, 2, 3, 7, 31, 32, 64, 127, 128, 256, 441, 512, 1024, 2048, 4096, 8192 };

const std::pair<int, int> layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 }, { 0, 2 }, { 2, 0 }, { 0, 0 }, { 6, 6 } };

float parameterValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int> (0, 4))
    {
        case 0: return in.ConsumeProbability<float>();
        case 1: return in.ConsumeBool() ? 0.0f : 1.0f;
        case 2: return in.ConsumeFloatingPointInRange<float> (-2.0f, 3.0f); // outside 0..1
        case 3: return in.ConsumeFloatingPoint<float>();                    // any finite float
        default:                                                            // what a broken host may send
            return in.PickValueInArray ({ std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::denorm_min() });
    }
}

// Without coverage, as allFinite: a per-sample loop of the harness's own.
__attribute__ ((no_sanitize ("coverage"))) void fill (juce::AudioBuffer<float>& buffer, uint32_t seed, float amplitude)
{
    uint32_t x = seed | 1u;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            samples[i] = amplitude * ((float) (x >> 8) / 8388608.0f - 1.0f);
        }
    }
}

// checkParameters after every step, with the lookups by ID (a string map
// each, fifteen a step) done once an input: the same checks on the same
// objects, as the parameters of an instance never change.
class ParameterCheck
{
public:
    explicit ParameterCheck (Processor& p) : processor (p)
    {
        for (auto* id : tidewell::ParameterIds::all)
        {
            auto& state = p.getParameterState();
            entries.push_back ({ id, state.getParameter (id), state.getRawParameterValue (id), state.getParameterRange (id) });
            FUZZ_CHECK (entries.back().parameter != nullptr && entries.back().plain != nullptr, id);
        }
    }

    // As checkParameters (p, true): a host may send NaN.
    void operator()() const
    {
        for (const auto& e : entries)
        {
            const float normalised = e.parameter->getValue();
            FUZZ_CHECK (std::isnan (normalised) || (normalised >= 0.0f && normalised <= 1.0f), e.id);
            const float plain = e.plain->load();
            FUZZ_CHECK (std::isnan (plain) || (plain >= e.range.start && plain <= e.range.end), e.id);
        }

        const auto engine = ProcessorProbe::engine (processor);
        FUZZ_CHECK (std::isfinite (engine.wetGain), "wet gain not finite");
        FUZZ_CHECK (std::isfinite (engine.depthControl), "depth not finite");
        FUZZ_CHECK (std::isfinite (engine.rateControl), "rate not finite");
    }

private:
    struct Entry
    {
        const char* id;
        juce::RangedAudioParameter* parameter;
        const std::atomic<float>* plain;
        juce::NormalisableRange<float> range;
    };

    Processor& processor;
    std::vector<Entry> entries;
};

// The long-lived instance and the block a fresh one saves.
struct Host
{
    // Set when an input changed the layout or the preparation; only then does
    // the reset prepare again (the longest part of it).
    bool preparationChanged = true;

    std::unique_ptr<Processor> instance = std::make_unique<Processor>();
    juce::MemoryBlock defaults = [this] {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    }();

    Host() { reset(); }

    // Brings the instance back to one start for the next input. It runs at
    // the end of each input, inside the same run: what the input made the
    // instance allocate (lines for another rate) is then given back in that
    // run, so libFuzzer sees as many frees as allocations and does not go
    // looking for a leak after every input that prepares. When the instance
    // no longer saves the fresh block after that, a host could not go on
    // with it: a new one replaces it.
    void reset()
    {
        if (restart (*instance))
            return;
        instance = std::make_unique<Processor>();
        preparationChanged = true;
        FUZZ_CHECK (restart (*instance), "a fresh instance does not save its own state after a restart");
    }

    bool restart (Processor& p)
    {
        if (std::exchange (preparationChanged, false))
        {
            p.setBusesLayout (layout (2, 2));
            p.prepareToPlay (48000.0, 512);
        }
        p.setNonRealtime (false);
        p.setStateInformation (defaults.getData(), (int) defaults.getSize());
        p.reset();

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        return saved == defaults;
    }
};

Host& host()
{
    static auto* shared = new Host();
    return *shared;
}

void run (FuzzedDataProvider& in, Processor& p, bool& preparationChanged);
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    collectPooledNames();
    FuzzedDataProvider in (data, size);
    auto& h = host();

    if (size > 0 && data[0] == 0)
    {
        // A fresh, unprepared instance of this input's own, gone with it.
        const auto fresh = std::make_unique<Processor>();
        bool unused = true;
        run (in, *fresh, unused);
        return 0;
    }

    run (in, *h.instance, h.preparationChanged);
    h.reset();
    return 0;
}

namespace
{
void run (FuzzedDataProvider& in, Processor& p, bool& preparationChanged)
{
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    const ParameterCheck checkParameters (p);
    int steps = 0;

    while (in.remaining_bytes() > 0 && ++steps < 200)
    {
        switch (in.ConsumeIntegralInRange<int> (0, 9))
        {
            case 0:
            {
                preparationChanged = true;
                const auto l = in.PickValueInArray (layouts);
                p.setBusesLayout (layout (l.first, l.second));
                break;
            }
            case 1:
                preparationChanged = true;
                p.prepareToPlay (in.PickValueInArray (rates), in.PickValueInArray (blockSizes));
                break;
            case 2:
            case 3:
            {
                const int channels = in.ConsumeIntegralInRange<int> (0, 8);
                juce::AudioBuffer<float> buffer (channels, in.PickValueInArray (blockSizes));
                const float amplitude = in.PickValueInArray ({ 0.0f, 1.0e-38f, 0.5f, 1.0f, 1000.0f });
                fill (buffer, in.ConsumeIntegral<uint32_t>(), amplitude);
                if (in.ConsumeBool())
                    buffer.clear(); // flagged silent, as hosts hand over cleared buffers
                p.processBlock (buffer, midi);
                FUZZ_CHECK (allFinite (buffer), "finite input gave non-finite output");
                break;
            }
            case 4:
            {
                juce::AudioBuffer<float> buffer (in.ConsumeIntegralInRange<int> (0, 8), in.PickValueInArray (blockSizes));
                fill (buffer, in.ConsumeIntegral<uint32_t>(), 1.0f);
                p.processBlockBypassed (buffer, midi);
                FUZZ_CHECK (allFinite (buffer), "bypass gave non-finite output");
                break;
            }
            case 5:
            case 6:
            {
                auto* parameter = p.getParameters()[in.ConsumeIntegralInRange<int> (0, p.getParameters().size() - 1)];
                const float value = parameterValue (in);
                if (in.ConsumeBool())
                    parameter->setValueNotifyingHost (value);
                else
                    parameter->setValue (value); // the way a VST3/LV2 wrapper writes automation
                break;
            }
            case 7:
                p.getStateInformation (saved);
                break;
            case 8:
                if (saved.getSize() > 0)
                {
                    // Restore what was saved, possibly with one byte altered.
                    juce::MemoryBlock copy (saved);
                    if (in.ConsumeBool())
                        static_cast<uint8_t*> (copy.getData())[in.ConsumeIntegralInRange<size_t> (0, copy.getSize() - 1)] = in.ConsumeIntegral<uint8_t>();
                    p.setStateInformation (copy.getData(), (int) copy.getSize());
                }
                break;
            default:
                switch (in.ConsumeIntegralInRange<int> (0, 3))
                {
                    case 0: p.setCurrentProgram (in.ConsumeIntegral<int>()); break;
                    case 1:
                        preparationChanged = true;
                        p.releaseResources();
                        break;
                    case 2: p.reset(); break;
                    default: p.setNonRealtime (in.ConsumeBool()); break;
                }
                break;
        }
        checkParameters();
    }
}
} // namespace
