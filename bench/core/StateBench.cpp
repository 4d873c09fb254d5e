// Cost of saving and restoring the state, as a host does on every project
// save and preset recall, for the blocks of StateCases.h. Each restore is of
// the same block into a prepared instance; each save follows a restore of it.
//
//   core_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Instruction counts: bench/core/instructions.sh.

#include "StateCases.h"

#include <benchmark/benchmark.h>

namespace
{
// A prepared instance and the block of the benchmark's case, named in its label.
struct Prepared
{
    tidewell::Processor processor;
    juce::MemoryBlock block;

    explicit Prepared (benchmark::State& state) : block (statecases::block ((statecases::Case) state.range (0)))
    {
        state.SetLabel (statecases::caseNames[state.range (0)]);
        statecases::prepare (processor);
    }

    void restore() { processor.setStateInformation (block.getData(), (int) block.getSize()); }
};

void restore (benchmark::State& state)
{
    Prepared prepared (state);
    for (auto _ : state)
        prepared.restore();
}
BENCHMARK (restore)->DenseRange (0, 2);

void save (benchmark::State& state)
{
    Prepared prepared (state);
    prepared.restore();
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        prepared.processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
}
BENCHMARK (save)->DenseRange (0, 2);
} // namespace

BENCHMARK_MAIN();
