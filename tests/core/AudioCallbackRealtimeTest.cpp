// The audio callback neither allocates, frees, locks, waits, sleeps nor does
// blocking I/O on the audio thread.
//
// Measured: everything that runs on the audio thread inside
// Processor::processBlock and Processor::processBlockBypassed, that is the
// bridge's control-queue drain and routine selection and the selected channel
// routine with its voices and pre-delay lines, while another thread changes
// all five parameters with setValueNotifyingHost (posting routine changes into
// the queue and refreshing the engine). Not measured: the host wrapper around
// the callback (it holds the processor's callback lock), and prepareToPlay,
// which JUCE's wrappers may call on the audio thread before an unexpectedly
// long block and which suspends processing through that lock.

#include "AudioThreadGuard.h"

#include "core/ParameterIds.h"
#include "ProcessorProbe.h"
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using tidewell::Processor;
using tidewell::ProcessorProbe;
namespace ids = tidewell::ParameterIds;
namespace guard = audiothreadguard;

namespace
{
juce::AudioProcessor::BusesLayout layout (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    return l;
}

void setPlain (Processor& p, const char* id, float value)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Keeps the optimiser from removing an allocation whose result is unused.
void keep (void* p) { asm volatile(""
                                   :
                                   : "r"(p)
                                   : "memory"); }

struct Guarded : ::testing::Test
{
    void SetUp() override { guard::reset(); }
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// The guard itself: it must see each kind of call inside a region, and
// nothing outside one or on another thread.
TEST_F (Guarded, SeesForbiddenCallsOnlyInsideTheRegionOfItsThread)
{
    std::mutex m;
    {
        auto* outside = new int (1);
        delete outside;
        std::lock_guard<std::mutex> lock (m);
    }
    EXPECT_EQ (guard::report().violations, 0);

    struct Case
    {
        const char* expected;
        void (*call) (std::mutex&);
    };
    const Case cases[] = {
        { "operator new", [] (std::mutex&) { auto* p = new int (2); keep (p); guard::leave(); delete p; } },
        { "malloc", [] (std::mutex&) { void* p = std::malloc (16); keep (p); guard::leave(); std::free (p); } },
        { "pthread_mutex_lock", [] (std::mutex& mu) { mu.lock(); guard::leave(); mu.unlock(); } },
        { "sched_yield", [] (std::mutex&) { std::this_thread::yield(); } },
    };
    for (const auto& c : cases)
    {
        guard::reset();
        guard::enter();
        c.call (m);
        guard::leave();
        const auto r = guard::report();
        EXPECT_GE (r.violations, 1) << c.expected;
        EXPECT_STREQ (r.first, c.expected);
    }

    // Another thread allocating and locking while this one is in a region.
    std::atomic<int> stage { 0 };
    std::thread other ([&] {
        while (stage.load() != 1) {}
        void* p = std::malloc (64);
        keep (p);
        std::free (p);
        {
            std::lock_guard<std::mutex> lock (m);
        }
        stage = 2;
    });
    guard::reset();
    guard::enter();
    stage = 1;
    while (stage.load() != 2) {}
    guard::leave();
    other.join();
    EXPECT_EQ (guard::report().violations, 0);
}

// Each call is recorded with its lock and the code it came from, so a test
// can tell a plug-in's calls from its host's.
TEST_F (Guarded, RecordsEachCallWithItsCallerAndLock)
{
    std::mutex m;
    guard::enter();
    m.lock();
    auto* p = new int (3);
    keep (p);
    guard::leave();
    m.unlock();
    delete p;

    guard::Call calls[4];
    ASSERT_EQ (guard::recordedCalls (calls, std::size (calls)), 2u);
    EXPECT_STREQ (calls[0].name, "pthread_mutex_lock");
    EXPECT_EQ (calls[0].object, m.native_handle());
    EXPECT_STREQ (calls[1].name, "operator new");
    EXPECT_EQ (calls[1].object, nullptr);

    // Both made from this executable's own code.
    Dl_info self {}, caller {};
    ASSERT_NE (dladdr (reinterpret_cast<void*> (&guard::enter), &self), 0);
    for (const auto& c : { calls[0], calls[1] })
    {
        ASSERT_NE (dladdr (c.caller, &caller), 0) << c.name;
        EXPECT_EQ (caller.dli_fbase, self.dli_fbase) << c.name;
    }

    guard::reset();
    EXPECT_EQ (guard::recordedCalls (calls, std::size (calls)), 0u);
}

namespace
{
struct LayoutCase
{
    const char* name;
    int inputs, outputs;
    std::vector<int> modesExpected; // modes the toggling must reach
};
} // namespace

TEST_F (Guarded, AudioCallbackIsRealTimeSafeWhileParametersChange)
{
    const LayoutCase cases[] = {
        { "mono", 1, 1, { 0, 1 } },
        { "mono to stereo", 1, 2, { 0, 2 } },
        { "stereo", 2, 2, { 0, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p;
        ASSERT_TRUE (p.setBusesLayout (layout (c.inputs, c.outputs)));
        p.prepareToPlay (48000.0, 512);
        setPlain (p, ids::chorusOn, 1.0f);

        const int channels = juce::jmax (c.inputs, c.outputs);
        constexpr int blocks = 600;
        constexpr int maxBlocks = 2000000;
        std::atomic<bool> audioStarted { false }, audioDone { false };
        std::atomic<int> modesSeen[4] {};
        std::atomic<long> parameterChanges { 0 };
        guard::reset();

        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer midi;
            std::minstd_rand rng (1);
            audioStarted = true;
            // At least `blocks` blocks, and on until every expected mode has
            // run: how fast the parameter thread gets through its changes
            // depends on the machine's load.
            const auto allModesSeen = [&] {
                for (int mode : c.modesExpected)
                    if (modesSeen[mode].load() == 0)
                        return false;
                return true;
            };
            for (int b = 0; b < maxBlocks && ! (b >= blocks && allModesSeen()); ++b)
            {
                // Block sizes vary, all within the prepared size; every tenth
                // block is bypassed, as a host's bypass switch would do.
                const int n = 1 + (int) (rng() % 512);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, (float) ((b * 31 + i * 17 + ch) % 200) / 100.0f - 1.0f);

                {
                    guard::Region region;
                    if (b % 10 == 9)
                        p.processBlockBypassed (block, midi);
                    else
                        p.processBlock (block, midi);
                }
                modesSeen[juce::jlimit (0, 3, (int) p.getProcessingMode())] = 1;

                // Give the parameter thread time to post between blocks.
                if (b % 4 == 0)
                    std::this_thread::yield();
            }
            audioDone = true;
        });

        std::thread control ([&] {
            while (! audioStarted)
                std::this_thread::yield();
            std::minstd_rand rng (2);
            int step = 0;
            while (! audioDone)
            {
                switch (step++ % 6)
                {
                    case 0: setPlain (p, ids::chorusDepth, (float) (rng() % 101) / 10.0f); break;
                    case 1: setPlain (p, ids::chorusSpeed, (float) (rng() % 101) / 10.0f); break;
                    case 2: setPlain (p, ids::chorusMix, (float) (rng() % 101) / 10.0f); break;
                    case 3: setPlain (p, ids::stereoProc, (float) (rng() % 2)); break;
                    case 4: setPlain (p, ids::chorusOn, (step / 6) % 3 == 0 ? 0.0f : 1.0f); break;
                    default: std::this_thread::sleep_for (std::chrono::microseconds (200)); break;
                }
                ++parameterChanges;
            }
        });

        audio.join();
        control.join();

        const auto r = guard::report();
        EXPECT_EQ (r.violations, 0) << "first forbidden call on the audio thread: " << r.first;
        EXPECT_GT (parameterChanges.load(), 0);
        for (int mode : c.modesExpected)
            EXPECT_EQ (modesSeen[mode].load(), 1) << "mode " << mode << " never ran";
    }
}

// Every routine once more, with no parameter thread at all, from the very first
// block after preparation (lazily initialised state would show up here).
TEST_F (Guarded, FirstBlocksAfterPreparationAreRealTimeSafe)
{
    struct Case
    {
        int inputs, outputs;
        float stereo;
        float on;
        int mode;
    };
    for (auto c : { Case { 1, 1, 1, 1, 1 }, Case { 1, 2, 1, 1, 2 }, Case { 2, 2, 0, 1, 2 }, Case { 2, 2, 1, 1, 3 }, Case { 2, 2, 1, 0, 0 } })
    {
        Processor p;
        ASSERT_TRUE (p.setBusesLayout (layout (c.inputs, c.outputs)));
        setPlain (p, ids::chorusOn, c.on);
        setPlain (p, ids::stereoProc, c.stereo);
        p.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (juce::jmax (c.inputs, c.outputs), 256);
        buffer.clear();
        juce::MidiBuffer midi;

        guard::reset();
        {
            guard::Region region;
            for (int b = 0; b < 4; ++b)
                p.processBlock (buffer, midi);
            p.processBlockBypassed (buffer, midi);
        }
        const auto r = guard::report();
        EXPECT_EQ (r.violations, 0) << "mode " << c.mode << ": " << r.first;
        EXPECT_EQ (p.getProcessingMode(), c.mode);
    }
}
