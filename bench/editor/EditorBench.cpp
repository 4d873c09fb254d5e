// Editor costs on the message thread: building the window with the image
// cache cold (every strip decoded) and warm (every strip shared), and one full
// repaint of the window into an image.

#include "core/Processor.h"
#include "editor/Editor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
tidewell::Processor& sharedProcessor()
{
    static tidewell::Processor processor;
    return processor;
}

void EditorConstructionColdCache (benchmark::State& state)
{
    auto& processor = sharedProcessor();
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        auto editor = std::make_unique<tidewell::Editor> (processor);
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (EditorConstructionColdCache)->Unit (benchmark::kMillisecond);

void EditorConstructionWarmCache (benchmark::State& state)
{
    auto& processor = sharedProcessor();
    // A living editor keeps every decoded image in the cache.
    tidewell::Editor keeper (processor);
    for (auto _ : state)
    {
        auto editor = std::make_unique<tidewell::Editor> (processor);
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (EditorConstructionWarmCache)->Unit (benchmark::kMicrosecond);

void EditorFullRepaint (benchmark::State& state)
{
    tidewell::Editor editor (sharedProcessor());
    juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (target);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (EditorFullRepaint)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
