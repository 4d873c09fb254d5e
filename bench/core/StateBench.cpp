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
using statecases::Case;

void restore (benchmark::State& state)
{
    const auto c = (Case) state.range (0);
    state.SetLabel (statecases::caseNames[state.range (0)]);
    tidewell::Processor p;
    statecases::prepare (p);
    const auto block = statecases::block (c);
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (restore)->DenseRange (0, 2);

void save (benchmark::State& state)
{
    const auto c = (Case) state.range (0);
    state.SetLabel (statecases::caseNames[state.range (0)]);
    tidewell::Processor p;
    statecases::prepare (p);
    const auto block = statecases::block (c);
    p.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        p.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
}
BENCHMARK (save)->DenseRange (0, 2);
} // namespace

BENCHMARK_MAIN();
