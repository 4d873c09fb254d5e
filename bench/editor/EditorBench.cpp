// Editor costs on the message thread: building the window with the image
// cache cold (every strip decoded) and warm (every strip shared), the share of
// that which is the readout's compiled-in face, and one full repaint of the
// window into an image at scales 1, 1.5 and 2 (between 1 and 2 also the first
// one, which shrinks every shown picture from its 2x image).

#include "core/Processor.h"
#include "editor/Editor.h"

#include <BinaryData.h>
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
void ReadoutFaceCreation (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto face = juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSansBold_ttf,
                                                             (size_t) BinaryData::DejaVuSansBold_ttfSize);
        benchmark::DoNotOptimize (face.get());
    }
}
BENCHMARK (ReadoutFaceCreation)->Unit (benchmark::kMicrosecond);

juce::Image targetFor (const juce::Component& c, double scale)
{
    return { juce::Image::ARGB, juce::roundToInt (c.getWidth() * scale), juce::roundToInt (c.getHeight() * scale),
             true, juce::SoftwareImageType() };
}

// Arg: the scale in hundredths.
void EditorFullRepaintAtScale (benchmark::State& state)
{
    const auto scale = (double) state.range (0) / 100.0;
    tidewell::Editor editor (sharedProcessor());
    auto target = targetFor (editor, scale);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (EditorFullRepaintAtScale)->Arg (100)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);

// The first repaint of a new editor at a scale between 1 and 2: every shown
// picture shrunk from its 2x image once.
void EditorFirstRepaintAtScale (benchmark::State& state)
{
    const auto scale = (double) state.range (0) / 100.0;
    auto& processor = sharedProcessor();
    tidewell::Editor keeper (processor);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = std::make_unique<tidewell::Editor> (processor);
        auto target = targetFor (*editor, scale);
        state.ResumeTiming();

        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (EditorFirstRepaintAtScale)->Arg (125)->Arg (150)->Unit (benchmark::kMillisecond);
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
