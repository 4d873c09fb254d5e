// Cost of the chorus: ns per stereo frame of each channel routine, set against a
// "floor kernel" (the least a per-sample chorus can do) measured in the same
// benchmark, so every line carries the engine/floor ratio. Also: the cost of a
// rate change, and the memory one engine holds per sample rate.
//
//   dsp_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "FloorKernel.h"
#include "RuleVariants.h"
#include "dsp/ChorusEngine.h"
#include "dsp/KernelTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using tidewell::ChannelRoutine;
using tidewell::ChorusEngine;
namespace kernels = tidewell::kernels;
using Clock = std::chrono::steady_clock;
using tidewell::bench::FloorKernel;
using tidewell::bench::makeInput;

constexpr uint32_t benchRate = FloorKernel::rate;

// Runs `block` (a callable taking left, right, n) over fresh input per block.
struct Signal
{
    explicit Signal (int length) : n (length), sourceL (makeInput (length, 1)), sourceR (makeInput (length, 2)), buffer (2, length) {}

    void refill()
    {
        std::memcpy (buffer.getWritePointer (0), sourceL.data(), sizeof (float) * (size_t) n);
        std::memcpy (buffer.getWritePointer (1), sourceR.data(), sizeof (float) * (size_t) n);
    }

    int n;
    std::vector<float> sourceL, sourceR;
    juce::AudioBuffer<float> buffer;
};

// Times `processBlock` (ns per stereo frame) in the library's loop. Then, for
// the ratio, times it again in chunks that alternate with chunks of the floor
// kernel on the same block size, so both see the same machine load; the ratio
// reported is the median over the chunk pairs.
template <typename ProcessBlock>
void timeAgainstFloor (benchmark::State& state, int n, ProcessBlock&& processBlock)
{
    Signal s (n);
    auto floorKernel = std::make_unique<FloorKernel>();
    auto runFloor = [&] { floorKernel->process (s.buffer.getWritePointer (0), s.buffer.getWritePointer (1), n); };
    for (int warm = 0; warm < 64; ++warm)
    {
        s.refill();
        processBlock (s.buffer);
        s.refill();
        runFloor();
    }

    int64_t iterations = 0;
    for (auto _ : state)
    {
        s.refill();
        processBlock (s.buffer);
        benchmark::DoNotOptimize (s.buffer.getReadPointer (0)[n - 1]);
        ++iterations;
    }

    const int blocksPerChunk = std::max (1, 4096 / n);
    auto timeChunk = [&] (auto&& body) {
        const auto start = Clock::now();
        for (int b = 0; b < blocksPerChunk; ++b)
        {
            s.refill();
            body();
            benchmark::DoNotOptimize (s.buffer.getReadPointer (0)[n - 1]);
        }
        const std::chrono::duration<double, std::nano> took = Clock::now() - start;
        return took.count() / ((double) blocksPerChunk * n);
    };
    std::vector<double> engineNs, floorNs, ratios;
    for (int round = 0; round < 101; ++round)
    {
        engineNs.push_back (timeChunk ([&] { processBlock (s.buffer); }));
        floorNs.push_back (timeChunk (runFloor));
        ratios.push_back (engineNs.back() / floorNs.back());
    }
    auto median = [] (std::vector<double> v) {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    };

    state.SetItemsProcessed (iterations * n);
    state.counters["s/frame"] = benchmark::Counter ((double) (iterations * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["paired_ns/frame"] = median (engineNs);
    state.counters["floor_ns/frame"] = median (floorNs);
    state.counters["engine/floor"] = median (ratios);
}

void setUp (ChorusEngine& e)
{
    e.prepare (benchRate);
    e.depthControl = 70.0f;
    e.rateControl = 2.5f;
    e.refresh();
}

void routine (benchmark::State& state, ChannelRoutine r)
{
    auto engine = std::make_unique<ChorusEngine>();
    setUp (*engine);
    const int n = (int) state.range (0);
    timeAgainstFloor (state, n, [&] (juce::AudioBuffer<float>& b) { ((*engine).*r) (b); });
}

void copyFirstChannel (benchmark::State& s) { routine (s, &ChorusEngine::copyFirstChannel); }
BENCHMARK (copyFirstChannel)->Arg (32)->Arg (256)->Arg (4096);

// Every routine of the kernel table in every column the machine supports:
// routine/<row>/<column>, the reference column giving the speed-up in the same run.
void tableRoutine (benchmark::State& state, kernels::RowIndex row, kernels::Column column)
{
    auto engine = std::make_unique<ChorusEngine>();
    engine->column = column;
    setUp (*engine);
    const int n = (int) state.range (0);
    timeAgainstFloor (state, n, [&] (juce::AudioBuffer<float>& b) { engine->process (row, b); });
}

const bool tableRegistered = [] {
    for (int r = 0; r < kernels::rowCount; ++r)
        for (int c = 0; c < kernels::columnCount; ++c)
            if (kernels::supported ((kernels::Column) c))
                benchmark::RegisterBenchmark ((std::string ("routine/") + kernels::table[r].name + "/"
                                               + kernels::nameOf ((kernels::Column) c))
                                                  .c_str(),
                                              tableRoutine, (kernels::RowIndex) r, (kernels::Column) c)
                    ->Arg (32)
                    ->Arg (256)
                    ->Arg (4096);
    return true;
}();

// processStereo rebuilt in the bench with one rule at a time relaxed; the output
// is checked bit for bit against the product before timing.
template <typename Variant>
void stereoVariant (benchmark::State& state)
{
    constexpr bool productArithmetic = Variant::Voice::doubleSteps;
    const int n = (int) state.range (0);
    auto engine = std::make_unique<ChorusEngine>();
    setUp (*engine);
    auto variant = std::make_unique<Variant>();
    variant->configure (benchRate, 70.0f, 2.5f, 0.75f);

    {
        Signal a (4096), b (4096);
        for (int pass = 0; pass < 30; ++pass)
        {
            a.refill();
            b.refill();
            engine->processStereo (a.buffer);
            variant->processStereo (b.buffer.getWritePointer (0), b.buffer.getWritePointer (1), 4096);
            for (int c = 0; c < 2; ++c)
                if (productArithmetic && std::memcmp (a.buffer.getReadPointer (c), b.buffer.getReadPointer (c), sizeof (float) * 4096) != 0)
                {
                    state.SkipWithError ("variant output differs from the product");
                    return;
                }
        }
    }

    timeAgainstFloor (state, n, [&] (juce::AudioBuffer<float>& b) {
        variant->processStereo (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples());
    });
}

// Rules: atomic voice settings, per-sample wet gain, remainder wrap, gains per tick, guards, double steps.
using AllRules = rule_variants::Stereo<true, true, true, true>;
using PlainVoiceSettings = rule_variants::Stereo<false, true, true, true>;
using WetGainOncePerBlock = rule_variants::Stereo<true, false, true, true>;
using CompareWrapPreDelay = rule_variants::Stereo<true, true, false, true>;
using GainsAsPrepared = rule_variants::Stereo<true, true, true, false>;
using NoGuards = rule_variants::Stereo<true, true, true, true, false>;
using AllFourRulesRelaxed = rule_variants::Stereo<false, false, false, false>;
using SinglePrecisionOnly = rule_variants::Stereo<true, true, true, true, true, false>;
using EverythingRelaxed = rule_variants::Stereo<false, false, false, false, false, false>;

BENCHMARK_TEMPLATE (stereoVariant, AllRules)->Name ("variant/all_rules")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, PlainVoiceSettings)->Name ("variant/plain_voice_settings")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, WetGainOncePerBlock)->Name ("variant/wet_gain_once_per_block")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, CompareWrapPreDelay)->Name ("variant/compare_wrap_pre_delay")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, GainsAsPrepared)->Name ("variant/gains_as_prepared")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, NoGuards)->Name ("variant/no_index_guards")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, AllFourRulesRelaxed)->Name ("variant/four_rules_relaxed")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, SinglePrecisionOnly)->Name ("variant/single_precision_UNCHECKED")->Arg (256);
BENCHMARK_TEMPLATE (stereoVariant, EverythingRelaxed)->Name ("variant/all_relaxed_single_UNCHECKED")->Arg (256);

// A rate change: both voice lines and both pre-delay rings obtained and cleared.
void prepareCost (benchmark::State& state)
{
    const auto rate = (uint32_t) state.range (0);
    auto engine = std::make_unique<ChorusEngine>();
    for (auto _ : state)
    {
        state.PauseTiming();
        engine->prepare (8000);
        state.ResumeTiming();
        engine->prepare (rate);
        benchmark::DoNotOptimize (engine->voiceLeft.line.get());
    }
    state.counters["rate_Hz"] = (double) rate;
}
BENCHMARK (prepareCost)->Arg (44100)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// Memory held by one engine after prepare(rate).
void memoryPerEngine (benchmark::State& state)
{
    const auto rate = (uint32_t) state.range (0);
    auto engine = std::make_unique<ChorusEngine>();
    engine->prepare (rate);
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.get());

    const double lines = (double) (engine->voiceLeft.lineCapacity + engine->voiceRight.lineCapacity) * sizeof (float);
    const double rings = (double) (engine->preDelayLeft.length + engine->preDelayRight.length) * sizeof (float);
    const double tables = 2.0 * sizeof (tidewell::LfoWavetable);
    state.counters["rate_Hz"] = (double) rate;
    state.counters["line_bytes"] = lines;
    state.counters["predelay_bytes"] = rings;
    state.counters["table_bytes"] = tables;
    state.counters["engine_object_bytes"] = (double) sizeof (ChorusEngine);
    state.counters["total_bytes"] = lines + rings + (double) sizeof (ChorusEngine);
}
BENCHMARK (memoryPerEngine)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Iterations (1);

} // namespace

BENCHMARK_MAIN();
