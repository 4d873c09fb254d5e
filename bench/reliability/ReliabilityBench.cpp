// Costs that matter for reliability in a session:
//  - denormal input must not slow the chorus down (compare ns/sample of
//    BM_Input/denormal with BM_Input/normal);
//  - CPU and heap memory per instance when many instances run.

#include "core/ParameterIds.h"
#include "core/Processor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Times the processor's processBlock called directly, with no host in between, and measures the
// heap each prepared instance takes. Both benchmarks first make sure the JUCE runtime exists, then
// take their processors from one helper, which sets the stereo layout, prepares, and switches the
// chorus on through the parameter state. One benchmark varies the kind of input for a single
// instance, the other the number of instances on the same kind of noise. Set-up stays outside the
// timed loops.
juce::AudioProcessor::BusesLayout stereoLayout()
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::stereo());
    l.outputBuses.add (juce::AudioChannelSet::stereo());
    return l;
}

// Takes the value in the parameter's own range and converts it, because setValueNotifyingHost
// expects 0 to 1. The id must belong to an existing parameter: the pointer is used unchecked.
void setPlain (tidewell::Processor& p, const char* id, float value)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The layout is set before prepareToPlay, so that preparation already sees two channels in and
// out.
std::unique_ptr<tidewell::Processor> busyStereo (double rate, int block)
{
    auto p = std::make_unique<tidewell::Processor>();
    p->setBusesLayout (stereoLayout());
    p->prepareToPlay (rate, block);
    setPlain (*p, tidewell::ParameterIds::chorusOn, 1.0f);
    setPlain (*p, tidewell::ParameterIds::chorusDepth, 10.0f);
    setPlain (*p, tidewell::ParameterIds::chorusSpeed, 5.0f);
    setPlain (*p, tidewell::ParameterIds::chorusMix, 10.0f);
    setPlain (*p, tidewell::ParameterIds::stereoProc, 1.0f);
    return p;
}

// The static is built on the first call and lives until the program exits, so every benchmark
// shares one JUCE runtime.
juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    static juce::ScopedJuceInitialiser_GUI gui;
    return gui;
}

// Input kinds: 0 normal noise, 1 denormal noise, 2 silence.
void BM_Input (benchmark::State& state)
{
    juceRuntime();
    constexpr int block = 512;
    auto p = busyStereo (48000.0, block);
    juce::MidiBuffer midi;

    // Both channels lie back to back: channel 0 starts at index 0, channel 1 at 512.
    std::vector<float> source (2 * block);
    std::minstd_rand rng (1);
    for (auto& s : source)
    {
        const float v = (float) rng() / (float) std::minstd_rand::max() - 0.5f;
        s = state.range (0) == 0 ? v : state.range (0) == 1 ? v * std::numeric_limits<float>::denorm_min() * 1000.0f
                                                            : 0.0f;
    }

    // Fill the lines with the same kind of signal first.
    juce::AudioBuffer<float> buffer (2, block);
    // 200 blocks of 512 are 102400 samples per channel, a little over two seconds at 48 kHz.
    for (int warm = 0; warm < 200; ++warm)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (source.data() + c * block, block, buffer.getWritePointer (c));
        p->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        // processBlock overwrites the buffer, so without this copy each pass would process the
        // previous output. The copy is part of the measured time.
        for (int c = 0; c < 2; ++c)
            std::copy_n (source.data() + c * block, block, buffer.getWritePointer (c));
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // A left and right pair counts as one sample: 1000 iterations give 512000. The inverted rate
    // turns samples per time into time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (state.range (0) == 0 ? "normal" : state.range (0) == 1 ? "denormal"
                                                                           : "silence");
}
BENCHMARK (BM_Input)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// One block for each of N instances per iteration; reports CPU time per
// instance-block and heap bytes per prepared instance (48 kHz).
void BM_Instances (benchmark::State& state)
{
    juceRuntime();
    constexpr int block = 256;
    const auto count = (int) state.range (0);

    // Read after the JUCE runtime is up and again before the audio buffer exists, so neither
    // counts towards the instances. The vector's own pointer storage does.
    const auto before = mallinfo2().uordblks;
    std::vector<std::unique_ptr<tidewell::Processor>> processors;
    for (int i = 0; i < count; ++i)
        processors.push_back (busyStereo (48000.0, block));
    const auto after = mallinfo2().uordblks;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::minstd_rand rng (2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, (float) rng() / (float) std::minstd_rand::max() - 0.5f);

    for (auto _ : state)
        for (auto& p : processors)
        {
            p->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

    state.counters["bytes_per_instance"] = (double) (after - before) / count;
    // With 64 instances, one iteration counts as 64 instance-blocks, or 64 * 256 / 48000 = about
    // 0.34 seconds of audio for the counter below.
    state.counters["instance_blocks"] = benchmark::Counter ((double) state.iterations() * count, benchmark::Counter::kIsRate);
    // CPU seconds one instance needs per second of 48 kHz audio.
    state.counters["cpu_seconds_per_audio_second"] = benchmark::Counter ((double) state.iterations() * count * block / 48000.0,
                                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Instances)->Arg (1)->Arg (64)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
