// Cost of the control queue: one post plus one take on a single thread (the
// steady state: the block is reused, nothing allocates), a burst that spans
// several blocks, the same pattern through a mutex-guarded std::deque for
// comparison, and the audio thread's look at an empty queue.
//
//   bridge_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "bridge/ControlQueue.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

namespace
{

using Queue = tidewell::ControlQueue<int32_t>;

void postAndTake (benchmark::State& state)
{
    Queue q (15);
    int32_t m = 0;
    for (auto _ : state)
    {
        q.enqueue (100);
        q.tryDequeue (m);
        benchmark::DoNotOptimize (m);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (postAndTake);

void postAndTakeLockedDeque (benchmark::State& state)
{
    std::deque<int32_t> q;
    std::mutex lock;
    int32_t m = 0;
    for (auto _ : state)
    {
        {
            const std::lock_guard<std::mutex> g (lock);
            q.push_back (100);
        }
        {
            const std::lock_guard<std::mutex> g (lock);
            m = q.front();
            q.pop_front();
        }
        benchmark::DoNotOptimize (m);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (postAndTakeLockedDeque);

// A burst of n posts, then the audio thread drains them (blocks reused after
// the first round).
void burst (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Queue q (15);
    int32_t m = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            q.enqueue (100);
        while (q.tryDequeue (m))
            benchmark::DoNotOptimize (m);
    }
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (burst)->Arg (15)->Arg (100)->Arg (1000);

void takeFromEmpty (benchmark::State& state)
{
    Queue q (15);
    int32_t m = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (q.tryDequeue (m));
}
BENCHMARK (takeFromEmpty);

} // namespace

BENCHMARK_MAIN();
