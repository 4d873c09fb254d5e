// Realtime factor of tidewell1-render on a 60-second stereo 48 kHz file
// (decode + process + encode), beside the engine alone (Processor::processBlock
// on the same audio in memory), so the cost of the file I/O shows.
// The counter x_realtime is seconds of audio per second of wall time.
//
//   render_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "core/ParameterIds.h"
#include "render/Renderer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
namespace ids = tidewell::ParameterIds;
using namespace tidewell::render;

constexpr double rate = 48000.0;
constexpr double seconds = 60.0;
constexpr int blockSize = 512;

// Mode 3 (stereo, both voices running) with a moving LFO: the heaviest path.
ParameterChoice benchSettings()
{
    ParameterChoice values;
    values[tidewell::ParameterIds::chorusDepth] = 5.0f;
    values[tidewell::ParameterIds::chorusSpeed] = 5.0f;
    values[tidewell::ParameterIds::chorusMix] = 5.0f;
    values[tidewell::ParameterIds::stereoProc] = 1.0f;
    return values;
}

juce::AudioBuffer<float> benchAudio()
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, n);
    uint32_t state = 12345;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = (float) ((double) (state >> 8) / 16777216.0 - 0.5);
            audio.setSample (ch, i, 0.4f * (float) std::sin (0.013 * (ch + 1) * i) + 0.05f * noise);
        }
    return audio;
}

// The input files, written once: 24-bit WAV (a typical studio file) and FLAC.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File dir;
    juce::AudioBuffer<float> audio = benchAudio();

    Fixture()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tidewell-render-bench", "", false);
        dir.createDirectory();
        write (dir.getChildFile ("in.wav"), std::make_unique<juce::WavAudioFormat>(), 24);
        write (dir.getChildFile ("in.flac"), std::make_unique<juce::FlacAudioFormat>(), 24);
    }

    ~Fixture() { dir.deleteRecursively(); }

    void write (const juce::File& file, std::unique_ptr<juce::AudioFormat> format, int bits)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.release(), rate, 2, bits, {}, 5));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void setRealtimeCounter (benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole tool in-process: open, decode, process, encode, rename.
void renderFile (benchmark::State& state, const char* input, const char* output)
{
    auto& f = fixture();
    RenderJob job;
    job.input = f.dir.getChildFile (input);
    job.output = f.dir.getChildFile (output);
    job.values = benchSettings();
    job.force = true;
    for (auto _ : state)
        benchmark::DoNotOptimize (run (job).peak);
    setRealtimeCounter (state);
}

void BM_ToolInProcess_Wav24ToFloatWav (benchmark::State& state) { renderFile (state, "in.wav", "out.wav"); }
void BM_ToolInProcess_FlacToFlac (benchmark::State& state) { renderFile (state, "in.flac", "out.flac"); }

// The executable itself, start-up and exit included.
void BM_ToolExecutable_Wav24ToFloatWav (benchmark::State& state)
{
    auto& f = fixture();
    const auto command = juce::String ("'") + TIDEWELL_RENDER_EXE + "' '" + f.dir.getChildFile ("in.wav").getFullPathName()
                         + "' '" + f.dir.getChildFile ("exe.wav").getFullPathName()
                         + "' --force --quiet --depth 5 --speed 5 --mix 5 --stereo";
    for (auto _ : state)
        if (std::system (command.toRawUTF8()) != 0)
            state.SkipWithError ("tidewell1-render failed");
    setRealtimeCounter (state);
}

// Processor::processBlock alone on the same audio, already in memory, in
// blocks of 512 as the tool feeds it (the copy into the block included).
void BM_EngineOnly_ProcessBlock (benchmark::State& state)
{
    auto& f = fixture();
    auto processor = createConfiguredProcessor ({ 2, 2 }, nullptr, benchSettings());
    processor->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const int total = f.audio.getNumSamples();

    for (auto _ : state)
    {
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, f.audio, ch, start, n);
            processor->processBlock (block, midi);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }
    setRealtimeCounter (state);
}
} // namespace

BENCHMARK (BM_EngineOnly_ProcessBlock)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ToolInProcess_Wav24ToFloatWav)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ToolInProcess_FlacToFlac)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ToolExecutable_Wav24ToFloatWav)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
