// Whether 512-bit arithmetic lowers this core's clock: a chain of dependent
// integer adds (one per cycle on any x86 core, so its time per add is the
// clock period) timed straight after a burst of 512-bit float products and
// sums, after the same burst 256 bits wide, and after nothing. Where 512-bit
// operations cost frequency (some Intel server cores drop a licence level
// for them), the first row is slower. The kernel table's choice of the
// AVX-512 column rests on this (docs/performance.md).
//
//   dsp_bench --benchmark_filter=clock/

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <chrono>
#include <cstdint>

namespace
{
using Clock = std::chrono::steady_clock;

[[gnu::noinline]] uint64_t dependentAdds (uint64_t n)
{
    uint64_t x = 0;
    for (uint64_t i = 0; i < n; ++i)
        __asm__ volatile("add $1, %0"
                         : "+r"(x));
    return x;
}

[[gnu::noinline, gnu::target ("avx512f")]] float burst512 (int n)
{
    const __m512 a = _mm512_set1_ps (1.0001f), b = _mm512_set1_ps (0.9999f);
    __m512 c0 = a, c1 = b, c2 = a, c3 = b;
    for (int i = 0; i < n; ++i)
    {
        c0 = _mm512_mul_ps (c0, a);
        c1 = _mm512_mul_ps (c1, b);
        c2 = _mm512_add_ps (c2, a);
        c3 = _mm512_add_ps (c3, b);
    }
    float lanes[16];
    _mm512_storeu_ps (lanes, _mm512_add_ps (_mm512_add_ps (c0, c1), _mm512_add_ps (c2, c3)));
    return lanes[0] + lanes[15];
}

[[gnu::noinline, gnu::target ("avx2")]] float burst256 (int n)
{
    const __m256 a = _mm256_set1_ps (1.0001f), b = _mm256_set1_ps (0.9999f);
    __m256 c0 = a, c1 = b, c2 = a, c3 = b;
    for (int i = 0; i < n; ++i)
    {
        c0 = _mm256_mul_ps (c0, a);
        c1 = _mm256_mul_ps (c1, b);
        c2 = _mm256_add_ps (c2, a);
        c3 = _mm256_add_ps (c3, b);
    }
    return _mm256_cvtss_f32 (_mm256_add_ps (_mm256_add_ps (c0, c1), _mm256_add_ps (c2, c3)));
}

enum class Burst
{
    none,
    ymm,
    zmm
};

void addAfterBurst (benchmark::State& state, Burst burst)
{
    constexpr uint64_t adds = 1000000;
    constexpr int burstLength = 1000000;
    double fastest = 1e30;
    float sink = 0.0f;
    for (auto _ : state)
    {
        if (burst == Burst::zmm)
            sink += burst512 (burstLength);
        else if (burst == Burst::ymm)
            sink += burst256 (burstLength);
        const auto start = Clock::now();
        benchmark::DoNotOptimize (dependentAdds (adds));
        const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count() / (double) adds;
        fastest = ns < fastest ? ns : fastest;
    }
    benchmark::DoNotOptimize (sink);
    state.counters["ns_per_add"] = fastest;
    state.counters["GHz"] = 1.0 / fastest;
}

const bool clockRegistered = [] {
    __builtin_cpu_init();
    benchmark::RegisterBenchmark ("clock/add_after_nothing", addAfterBurst, Burst::none);
    if (__builtin_cpu_supports ("avx2"))
        benchmark::RegisterBenchmark ("clock/add_after_256bit_burst", addAfterBurst, Burst::ymm);
    if (__builtin_cpu_supports ("avx512f"))
        benchmark::RegisterBenchmark ("clock/add_after_512bit_burst", addAfterBurst, Burst::zmm);
    return true;
}();
} // namespace
