// The built VST3 loaded in process through JUCE's own VST3 hosting, as a host
// runs it: processBlock on stereo blocks, timed in chunks that alternate with
// chunks of the floor kernel (the plain per-sample chorus of dsp_bench) on
// the same block size, so both see the same machine load. The counter
// hosted/floor is the median over the chunk pairs.
//
// A second instance of the plug-in, bypassed through the host, runs in a
// third chunk of each round: the plug-in then does nothing for stereo in and
// out, so its time is what the host's and the plug-in's halves of the VST3
// glue cost around the chorus (glue/floor). A fourth chunk only refills the
// block, as every chunk does first; glue_ns/block is the bypassed chunk less
// that one, per block.
//
// Each block size runs twice: with the FTZ and DAZ flags as a new thread has
// them (both off), and with both on, as many hosts set them on their audio
// threads (ftz_daz:1). The floor meets no denormal either way, and the
// chorus takes the same path under both.
//
//   host_vst3_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "../dsp/FloorKernel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <xmmintrin.h>

namespace
{
using tidewell::bench::FloorKernel;
using tidewell::bench::makeInput;
using Clock = std::chrono::steady_clock;

// The plug-in loaded once for the whole run, twice: one instance runs the
// chorus, the other is bypassed. Each benchmark prepares both for its block size.
struct Hosted
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager manager;
    std::unique_ptr<juce::AudioPluginInstance> instance, bypassed;
    juce::String error;

    Hosted()
    {
        manager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, TIDEWELL_VST3_PATH);
        if (found.size() != 1)
        {
            error = "no single plug-in in " TIDEWELL_VST3_PATH;
            return;
        }
        instance = load (*found[0]);
        if (instance != nullptr && error.isEmpty())
            bypassed = load (*found[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& description)
    {
        auto loaded = manager.createPluginInstance (description, FloorKernel::rate, 256, error);
        if (loaded == nullptr)
            return nullptr;

        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! loaded->setBusesLayout (stereo))
            error = "the plug-in refused stereo in, stereo out";
        return loaded;
    }

    // Depth 5, speed 5, mix 10 (normalised 0.5, 0.5, 1), stereo processing: the
    // settings of the engine's instruction counts. JUCE's VST3 wrapper names
    // each parameter by the hash of its ID.
    static void setKnobs (juce::AudioPluginInstance& plugin)
    {
        for (auto [id, value] : { std::pair { "chorus_on", 1.0f }, std::pair { "chorus_depth", 0.5f },
                                  std::pair { "chorus_speed", 0.5f }, std::pair { "chorus_mix", 1.0f },
                                  std::pair { "stereo_proc", 1.0f } })
            for (auto* p : plugin.getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    if (hosted->getParameterID() == juce::String (juce::String (id).hashCode() & 0x7fffffff))
                        p->setValue (value);
    }

    static void prepare (juce::AudioPluginInstance& plugin, int n)
    {
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails (FloorKernel::rate, n);
        plugin.prepareToPlay (FloorKernel::rate, n);
        setKnobs (plugin);
    }
};

Hosted& hosted()
{
    static Hosted h;
    return h;
}

void hostedProcessBlock (benchmark::State& state)
{
    auto& h = hosted();
    if (h.instance == nullptr || h.bypassed == nullptr || h.error.isNotEmpty())
    {
        state.SkipWithError (h.error.toRawUTF8());
        return;
    }
    const int n = (int) state.range (0);

    // The flags for this run, and back as they were after it.
    struct ScopedFlags
    {
        explicit ScopedFlags (bool on) : saved (_mm_getcsr())
        {
            constexpr unsigned int ftzDaz = 0x8040;
            _mm_setcsr (on ? saved | ftzDaz : saved & ~ftzDaz);
        }
        ~ScopedFlags() { _mm_setcsr (saved); }
        const unsigned int saved;
    } flags { state.range (1) != 0 };

    auto& plugin = *h.instance;
    auto& bypassed = *h.bypassed;
    Hosted::prepare (plugin, n);
    Hosted::prepare (bypassed, n);

    const auto sourceL = makeInput (n, 1), sourceR = makeInput (n, 2);
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    auto refill = [&] {
        std::memcpy (buffer.getWritePointer (0), sourceL.data(), sizeof (float) * (size_t) n);
        std::memcpy (buffer.getWritePointer (1), sourceR.data(), sizeof (float) * (size_t) n);
    };
    auto floorKernel = std::make_unique<FloorKernel>();
    auto runHosted = [&] { plugin.processBlock (buffer, midi); };
    auto runFloor = [&] { floorKernel->process (buffer.getWritePointer (0), buffer.getWritePointer (1), n); };
    auto runBypassed = [&] { bypassed.processBlockBypassed (buffer, midi); };

    // The parameter changes reach the processor with the first blocks.
    for (int warm = 0; warm < 64; ++warm)
    {
        refill();
        runHosted();
        refill();
        runFloor();
        refill();
        runBypassed();
    }

    // Bypassed with stereo in and out, the plug-in leaves the block as it came.
    if (std::memcmp (buffer.getReadPointer (0), sourceL.data(), sizeof (float) * (size_t) n) != 0
        || std::memcmp (buffer.getReadPointer (1), sourceR.data(), sizeof (float) * (size_t) n) != 0)
    {
        state.SkipWithError ("the bypassed plug-in changed its input");
        return;
    }

    // With the chorus on and mix 10, channel 1 leaves as its input minus the wet signal.
    refill();
    runHosted();
    if (std::memcmp (buffer.getReadPointer (1), sourceR.data(), sizeof (float) * (size_t) n) == 0)
    {
        state.SkipWithError ("the hosted chorus left its input unchanged");
        return;
    }

    int64_t iterations = 0;
    for (auto _ : state)
    {
        refill();
        runHosted();
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[n - 1]);
        ++iterations;
    }

    const int blocksPerChunk = std::max (1, 4096 / n);
    auto timeChunk = [&] (auto&& body) {
        const auto start = Clock::now();
        for (int b = 0; b < blocksPerChunk; ++b)
        {
            refill();
            body();
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[n - 1]);
        }
        const std::chrono::duration<double, std::nano> took = Clock::now() - start;
        return took.count() / ((double) blocksPerChunk * n);
    };
    std::vector<double> hostedNs, floorNs, glueNs, ratios, glueRatios;
    for (int round = 0; round < 101; ++round)
    {
        hostedNs.push_back (timeChunk (runHosted));
        floorNs.push_back (timeChunk (runFloor));
        const auto bypassedNs = timeChunk (runBypassed);
        const auto refillNs = timeChunk ([] {});
        glueNs.push_back (bypassedNs - refillNs);
        ratios.push_back (hostedNs.back() / floorNs.back());
        glueRatios.push_back (bypassedNs / floorNs.back());
    }
    auto median = [] (std::vector<double> v) {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };

    state.SetItemsProcessed (iterations * n);
    state.counters["s/frame"] = benchmark::Counter ((double) (iterations * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["paired_ns/frame"] = median (hostedNs);
    state.counters["floor_ns/frame"] = median (floorNs);
    state.counters["hosted/floor"] = median (ratios);
    state.counters["glue_ns/block"] = median (glueNs) * n;
    state.counters["glue/floor"] = median (glueRatios);
}

BENCHMARK (hostedProcessBlock)->ArgNames ({ "block", "ftz_daz" })->ArgsProduct ({ { 32, 256, 4096 }, { 0, 1 } });

} // namespace

BENCHMARK_MAIN();
