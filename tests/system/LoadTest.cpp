// Many instances at once: 64 processors shared out over 4 audio threads, with
// a fifth thread automating random parameters of random instances. Run for a
// fixed number of blocks (about two seconds of audio per instance).

#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace reliability;

// Thread t takes instances t, t + 4, t + 8 and so on, so no two audio threads touch the same
// processor; only the automation thread reaches across all of them. The audio threads do a fixed
// amount of work and count themselves out, which ends the automation loop, and the totals are read
// after every thread has been joined.
TEST (Load, SixtyFourInstancesOnFourThreadsWithAutomation)
{
    // Declared first so that it is destroyed last, after the processors.
    juce::ScopedJuceInitialiser_GUI gui;
    // 375 blocks of 256 make 96000 samples: two seconds at 48 kHz, one second for the instances
    // prepared at 96 kHz.
    constexpr int instances = 64, threads = 4, blockSize = 256, blocksPerInstance = 375;
    const std::pair<int, int> layouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 2 } };

    std::vector<std::unique_ptr<tidewell::Processor>> processors;
    for (int i = 0; i < instances; ++i)
    {
        const auto l = layouts[i % 4];
        processors.push_back (makePrepared (l.first, l.second, i % 3 == 0 ? 96000.0 : 48000.0, blockSize));
        setBusySettings (*processors.back(), (float) (i % 2));
    }

    // Starts at the full count before any thread exists, so the automation loop cannot see zero
    // early.
    std::atomic<int> audioThreadsRunning { threads };
    std::atomic<long> nonFinite { 0 }, blocksDone { 0 };
    std::vector<std::thread> audio;
    for (int t = 0; t < threads; ++t)
        audio.emplace_back ([&, t] {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocksPerInstance; ++b)
                for (int i = t; i < instances; i += threads)
                {
                    // The seed differs for every block and instance, since i stays below 64. The
                    // refill is needed because processBlock overwrites the buffer.
                    fillNoise (buffer, (uint32_t) (b * instances + i), 1.0f);
                    processors[(size_t) i]->processBlock (buffer, midi);
                    if (! allFinite (buffer))
                        ++nonFinite;
                    ++blocksDone;
                }
            --audioThreadsRunning;
        });

    long changes = 0;
    std::thread automation ([&] {
        uint32_t x = 12345;
        while (audioThreadsRunning.load() > 0)
        {
            // Unsigned overflow wraps, which this generator relies on. The picks below use shifted
            // bits because the lowest bits of such a sequence repeat after few steps.
            x = x * 1664525u + 1013904223u;
            auto& p = *processors[(x >> 8) % instances];
            auto* parameter = p.getParameterState().getParameter (tidewell::ParameterIds::all[(x >> 16) % tidewell::ParameterIds::all.size()]);
            parameter->setValueNotifyingHost ((float) ((x >> 20) % 101) / 100.0f);
            ++changes;
            if (changes % 16 == 0)
                std::this_thread::yield();
        }
    });

    for (auto& t : audio)
        t.join();
    automation.join();

    EXPECT_EQ (blocksDone.load(), (long) instances * blocksPerInstance);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (changes, 0);
}
