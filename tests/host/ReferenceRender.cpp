// The in-process reference for the hosted renders: the plug-in's own processor,
// driven in the order a host drives it, writing its output as raw floats
// (channel after channel) and its fresh state block.
//
//   host_reference_render <inputs> <outputs> <before|after> <audio.raw> <state.bin>
//
// "before": the knobs are set before prepareToPlay (JUCE's VST3 host passes
// values on at once); "after": prepareToPlay, then the knobs (JUCE's LV2 host
// writes them to its control ports, read by the plug-in at the first block).

#include "HostRenderSettings.h"
#include "core/Processor.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace ht = tidewell::hosttest;

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s <inputs> <outputs> <before|after> <audio.raw> <state.bin>\n", argv[0]);
        return 2;
    }

    const int ins = std::atoi (argv[1]), outs = std::atoi (argv[2]);
    const bool setBefore = std::strcmp (argv[3], "before") == 0;

    juce::ScopedJuceInitialiser_GUI gui;
    tidewell::Processor processor;

    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        std::ofstream (argv[5], std::ios::binary).write (static_cast<const char*> (state.getData()), (std::streamsize) state.getSize());
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    if (! processor.setBusesLayout (layout))
        return 3;

    auto setKnobs = [&] {
        for (auto [id, value] : { std::pair { "chorus_depth", ht::depth }, std::pair { "chorus_speed", ht::speed },
                                  std::pair { "chorus_mix", ht::mix } })
            processor.getParameterState().getParameter (id)->setValueNotifyingHost (value);
    };

    if (setBefore)
        setKnobs();
    processor.setRateAndBufferSizeDetails (ht::sampleRate, ht::blockLength);
    processor.prepareToPlay (ht::sampleRate, ht::blockLength);
    if (! setBefore)
        setKnobs();

    const auto out = ht::renderBlocks (processor, ins, outs);

    std::ofstream file (argv[4], std::ios::binary);
    for (const auto& ch : out)
        file.write (reinterpret_cast<const char*> (ch.data()), (std::streamsize) (ch.size() * sizeof (float)));
    return file ? 0 : 4;
}
