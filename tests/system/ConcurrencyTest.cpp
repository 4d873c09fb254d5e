// Concurrency of the bridge, the processor and the saved state, meant to run
// under ThreadSanitizer as well as in the plain build.

#include "BridgeHarness.h"

#include "core/ControlLaws.h"
#include "bridge/ControlQueue.h"
#include "bridge/ParameterListenerEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace bridgetest;

namespace
{
#if defined(__SANITIZE_THREAD__)
#define TIDEWELL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TIDEWELL_UNDER_TSAN 1
#endif
#endif

// How much work each thread does. ThreadSanitizer finds a race from one
// overlap; the episode count mainly serves the plain build, where a lost
// change shows only when it lands in a short window.
constexpr int rounds = 3;
constexpr int changesPerThread = 20000;
#ifdef TIDEWELL_UNDER_TSAN
constexpr int episodes = 1000;
#else
constexpr int episodes = 3000;
#endif

// The host's audio thread as JUCE's wrappers run it: under the callback
// lock, and silence instead of a call while processing is suspended.
void hostBlock (Processor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock lock (p.getCallbackLock());
    if (p.isSuspended())
        buffer.clear();
    else
        p.processBlock (buffer, midi);
}

float randomKnob (std::mt19937& rng) { return (float) std::uniform_int_distribution<int> (0, 100) (rng) / 10.0f; }
float randomSwitch (std::mt19937& rng) { return (float) std::uniform_int_distribution<int> (0, 1) (rng); }

// The four parties of the test below, each run on a thread of its own.

// The host's audio thread: blocks of noise until told to stop.
void playAudio (Processor& p, const std::atomic<bool>& stop)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    std::mt19937 rng (7);
    while (! stop.load())
    {
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, (float) (rng() % 1000) / 1000.0f - 0.5f);
        hostBlock (p, buffer, midi);
        std::this_thread::yield();
    }
}

// Host automation: chorus_on and two knobs.
void automate (Processor& p, int round)
{
    std::mt19937 rng (11 + (unsigned) round);
    for (int i = 0; i < changesPerThread; ++i)
    {
        switch (rng() % 3)
        {
            case 0: setPlain (p, Ids::chorusOn, randomSwitch (rng)); break;
            case 1: setPlain (p, Ids::chorusDepth, randomKnob (rng)); break;
            default: setPlain (p, Ids::chorusSpeed, randomKnob (rng)); break;
        }
    }
}

// The editor on the message thread: the processing switch and the mix.
void editLikeTheEditor (Processor& p, int round)
{
    std::mt19937 rng (23 + (unsigned) round);
    for (int i = 0; i < changesPerThread; ++i)
    {
        if (rng() % 2 == 0)
            setPlain (p, Ids::stereoProc, randomSwitch (rng));
        else
            setPlain (p, Ids::chorusMix, randomKnob (rng));
    }
}

// The host's own thread: saves, restores of earlier saves, program
// refreshes and re-preparations at two rates, until both changers are done
// and for at least 20 calls.
void saveRestoreAndPrepare (Processor& p, const std::atomic<int>& changersRunning)
{
    std::vector<juce::MemoryBlock> saved;
    for (int i = 0; changersRunning.load() > 0 || i < 20; ++i)
    {
        switch (i % 4)
        {
            case 0:
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                saved.push_back (std::move (block));
                break;
            }
            case 1:
            {
                const auto& block = saved[(size_t) i % saved.size()];
                p.setStateInformation (block.getData(), (int) block.getSize());
                break;
            }
            case 2: p.prepareToPlay (i % 8 < 4 ? 44100.0 : 48000.0, 128); break;
            default: p.setCurrentProgram (0); break;
        }
    }
}

// One more block, after which the routine and every engine control must
// match the parameters' final values.
void expectOneBlockSettlesOnTheFinalValues (Processor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    hostBlock (p, buffer, midi);

    const auto on = plain (p, Ids::chorusOn) != 0.0f;
    const auto stereo = plain (p, Ids::stereoProc) != 0.0f;
    const auto mode = expectedMode (2, 2, on, stereo);
    EXPECT_EQ (p.getProcessingMode(), mode);
    EXPECT_TRUE (ProcessorProbe::routine (p) == routineOfMode (mode));
    EXPECT_EQ (queuedMessages (p), 0);

    EXPECT_EQ (ProcessorProbe::engine (p).depthControl, plain (p, Ids::chorusDepth) * 10.0f);
    EXPECT_EQ (ProcessorProbe::engine (p).rateControl, (float) ((double) plain (p, Ids::chorusSpeed) * tidewell::controlLaws::lfoRateHzPerStep + tidewell::controlLaws::lfoRateHzAtZero));
    EXPECT_EQ (ProcessorProbe::engine (p).wetGain, (float) ((double) plain (p, Ids::chorusMix) * tidewell::controlLaws::wetGainPerStep));
    EXPECT_TRUE (ProcessorProbe::ready (p));
}
} // namespace

// Automation on one thread, editor-like changes on another, save, restore and
// prepareToPlay on a third, audio blocks on a fourth. Afterwards one more
// block must leave the routine and every engine control matching the final
// parameter values: no routine change lost or applied out of order, no
// numeric value overwritten by an older one.
TEST (Concurrency, ParameterChangesSaveRestoreAndPrepareAgainstAudio)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        Processor p;
        ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
        p.prepareToPlay (48000.0, 128);

        std::atomic<bool> audioStop { false };
        std::atomic<int> changersRunning { 2 };

        std::thread audio ([&] { playAudio (p, audioStop); });
        std::thread automation ([&] { automate (p, round); --changersRunning; });
        std::thread editor ([&] { editLikeTheEditor (p, round); --changersRunning; });
        std::thread host ([&] { saveRestoreAndPrepare (p, changersRunning); });

        automation.join();
        editor.join();
        host.join();
        audioStop = true;
        audio.join();

        expectOneBlockSettlesOnTheFinalValues (p);
    }
}

namespace
{
// All parties wait until every one has arrived; reusable.
class SpinBarrier
{
public:
    explicit SpinBarrier (int parties) : count (parties) {}

    void arriveAndWait()
    {
        const auto generation = phase.load();
        if (waiting.fetch_add (1) + 1 == count)
        {
            waiting.store (0);
            phase.fetch_add (1);
            return;
        }
        while (phase.load() == generation)
            std::this_thread::yield();
    }

private:
    const int count;
    std::atomic<int> waiting { 0 };
    std::atomic<int> phase { 0 };
};

// The audio thread of the episode tests: silent blocks until told to stop.
void playSilence (Processor& p, const std::atomic<bool>& stop)
{
    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    while (! stop.load())
    {
        buffer.clear();
        hostBlock (p, buffer, midi);
        std::this_thread::yield();
    }
}

// One changer per episode: after a random wait, a switch and a knob.
void changeEachEpisode (Processor& p, SpinBarrier& start, SpinBarrier& done, const char* switchId, const char* knobId,
                        unsigned seed)
{
    std::mt19937 rng (seed);
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        for (int spin = (int) (rng() % 64); spin > 0; --spin)
            std::this_thread::yield();
        setPlain (p, switchId, randomSwitch (rng));
        setPlain (p, knobId, randomKnob (rng));
        done.arriveAndWait();
    }
}

// The host's thread, one call per episode: prepare, restore, refresh, save.
void prepareRestoreRefreshOrSaveEachEpisode (Processor& p, SpinBarrier& start, SpinBarrier& done)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        switch (e % 4)
        {
            case 0: p.prepareToPlay (e % 8 == 0 ? 44100.0 : 48000.0, 128); break;
            case 1: p.setStateInformation (block.getData(), (int) block.getSize()); break;
            case 2: p.setCurrentProgram (0); break;
            default: p.getStateInformation (block); break;
        }
        done.arriveAndWait();
    }
}
} // namespace

// The same parties in short episodes: a few changes on two threads while the
// host thread restores, refreshes or prepares, then a check once all three
// are quiet. A change that lands while the processor is being prepared or
// refreshed must still be in effect after the next block.
TEST (Concurrency, NoChangeIsLostAroundPrepareRestoreOrRefresh)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
    p.prepareToPlay (48000.0, 128);

    SpinBarrier start (4), done (4);
    std::atomic<bool> audioStop { false };

    std::thread audio ([&] { playSilence (p, audioStop); });
    std::thread automation ([&] { changeEachEpisode (p, start, done, Ids::chorusOn, Ids::chorusDepth, 31); });
    std::thread editor ([&] { changeEachEpisode (p, start, done, Ids::stereoProc, Ids::chorusMix, 37); });
    std::thread host ([&] { prepareRestoreRefreshOrSaveEachEpisode (p, start, done); });

    int wrongModes = 0, wrongControls = 0;
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        done.arriveAndWait();

        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        juce::MidiBuffer midi;
        hostBlock (p, buffer, midi);

        const juce::ScopedLock lock (p.getCallbackLock());
        const auto mode = expectedMode (2, 2, plain (p, Ids::chorusOn) != 0.0f, plain (p, Ids::stereoProc) != 0.0f);
        wrongModes += p.getProcessingMode() != mode;
        wrongControls += ProcessorProbe::engine (p).depthControl != plain (p, Ids::chorusDepth) * 10.0f
                         || ProcessorProbe::engine (p).wetGain != (float) ((double) plain (p, Ids::chorusMix) * tidewell::controlLaws::wetGainPerStep);
    }

    automation.join();
    editor.join();
    host.join();
    audioStop = true;
    audio.join();

    EXPECT_EQ (wrongModes, 0);
    EXPECT_EQ (wrongControls, 0);
}

// Both switches toggled from two threads at once: the posts are serialised,
// every one arrives, and the audio thread ends on the final setting.
TEST (Concurrency, TwoNotifyingThreadsPostIntoOneQueue)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
    p.prepareToPlay (48000.0, 128);

    std::atomic<bool> audioStop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        while (! audioStop.load())
        {
            buffer.clear();
            hostBlock (p, buffer, midi);
        }
    });

    auto toggler = [&] (const char* id, unsigned seed) {
        return std::thread ([&p, id, seed] {
            std::mt19937 rng (seed);
            for (int i = 0; i < 4 * changesPerThread; ++i)
                setPlain (p, id, randomSwitch (rng));
        });
    };
    auto a = toggler (Ids::chorusOn, 3);
    auto b = toggler (Ids::stereoProc, 5);
    a.join();
    b.join();
    audioStop = true;
    audio.join();

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    hostBlock (p, buffer, midi);
    const auto mode = expectedMode (2, 2, plain (p, Ids::chorusOn) != 0.0f, plain (p, Ids::stereoProc) != 0.0f);
    EXPECT_EQ (p.getProcessingMode(), mode);
    EXPECT_EQ (queuedMessages (p), 0);
}

namespace
{
constexpr int togglesPerEpisode = 3;

// A switch toggled, every write a change, and a knob moved, a few times an
// episode.
void toggleEachEpisode (Processor& p, SpinBarrier& start, SpinBarrier& done, const char* switchId, const char* knobId,
                        unsigned seed)
{
    std::mt19937 rng (seed);
    auto value = plain (p, switchId) == 0.0f ? 1.0f : 0.0f;
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        for (int i = 0; i < togglesPerEpisode; ++i, value = 1.0f - value)
        {
            setPlain (p, knobId, randomKnob (rng));
            setPlain (p, switchId, value);
        }
        done.arriveAndWait();
    }
}

// The host's thread: one program refresh an episode, after a random wait.
void refreshEachEpisode (Processor& p, SpinBarrier& start, SpinBarrier& done)
{
    std::mt19937 rng (45);
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        for (int spin = (int) (rng() % 16); spin > 0; --spin)
            std::this_thread::yield();
        p.setCurrentProgram (0);
        done.arriveAndWait();
    }
}
} // namespace

// Two threads toggle one switch each (every write a change, so every one a
// notification) and move a knob, at the same moment, while a third refreshes
// the program; nothing drains the queue. After each episode every
// notification must have posted exactly one message and the controls must
// hold the final values: no post or value lost, doubled or left for a later
// notification where the notifications and the refreshes meet.
TEST (Concurrency, EverySwitchNotificationPostsOnceBesideRefreshes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
    p.prepareToPlay (48000.0, 128);
    ASSERT_EQ (queuedMessages (p), 0);

    SpinBarrier start (4), done (4);
    std::thread automation ([&] { toggleEachEpisode (p, start, done, Ids::chorusOn, Ids::chorusDepth, 41); });
    std::thread editor ([&] { toggleEachEpisode (p, start, done, Ids::stereoProc, Ids::chorusSpeed, 43); });
    std::thread host ([&] { refreshEachEpisode (p, start, done); });

    int wrongCounts = 0, wrongControls = 0;
    for (int e = 0; e < episodes; ++e)
    {
        start.arriveAndWait();
        done.arriveAndWait();

        wrongCounts += queuedMessages (p) != 2 * togglesPerEpisode;
        wrongControls += ProcessorProbe::engine (p).depthControl != plain (p, Ids::chorusDepth) * 10.0f
                         || ProcessorProbe::engine (p).rateControl
                                != (float) ((double) plain (p, Ids::chorusSpeed) * tidewell::controlLaws::lfoRateHzPerStep + tidewell::controlLaws::lfoRateHzAtZero);

        const juce::ScopedLock lock (p.getCallbackLock());
        runBlock (p);
        wrongCounts += queuedMessages (p) != 0;
        wrongControls += p.getProcessingMode()
                         != expectedMode (2, 2, plain (p, Ids::chorusOn) != 0.0f, plain (p, Ids::stereoProc) != 0.0f);
    }

    automation.join();
    editor.join();
    host.join();

    EXPECT_EQ (wrongCounts, 0);
    EXPECT_EQ (wrongControls, 0);
}

namespace
{
// The parameters one changer of the gate test moves.
struct SwitchAndKnobs
{
    const char* switchId;
    const char* knobA;
    const char* knobB;
};

// Changes the switch and both knobs over and over until told to stop, and
// counts the rounds.
void changeUntilStopped (Processor& p, const std::atomic<bool>& stop, std::atomic<long>& changes, SwitchAndKnobs ids,
                         unsigned seed)
{
    std::mt19937 rng (seed);
    while (! stop.load())
    {
        setPlain (p, ids.switchId, randomSwitch (rng));
        setPlain (p, ids.knobA, randomKnob (rng));
        setPlain (p, ids.knobB, randomKnob (rng));
        ++changes;
    }
}
} // namespace

// The bridge's gate closed while two threads keep changing every parameter:
// once closeGate has returned, nothing more reaches the queue or the engine,
// however many changes follow. Reopened by a prepareToPlay each time.
TEST (Concurrency, NothingActsOnceTheGateHasClosed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
    p.prepareToPlay (48000.0, 128);
    auto& bridge = static_cast<tidewell::ParameterListenerEngine&> (ProcessorProbe::bridge (p));

    std::atomic<bool> stop { false };
    std::atomic<long> changes[2] { { 0 }, { 0 } };
    std::thread a ([&] {
        changeUntilStopped (p, stop, changes[0], { Ids::chorusOn, Ids::chorusDepth, Ids::chorusMix }, 47);
    });
    std::thread b ([&] {
        changeUntilStopped (p, stop, changes[1], { Ids::stereoProc, Ids::chorusSpeed, Ids::chorusDepth }, 53);
    });

    std::mt19937 rng (59);
    int actedAfterClose = 0;
    constexpr int closings = episodes / 10;
    for (int e = 0; e < closings; ++e)
    {
        for (int spin = (int) (rng() % 256); spin > 0; --spin)
            std::this_thread::yield();

        bridge.closeGate();
        const auto queued = queuedMessages (p);
        const auto engine = ProcessorProbe::engine (p);

        // Enough further changes on both threads to have hit any window.
        const long seen[2] { changes[0].load(), changes[1].load() };
        while (changes[0].load() < seen[0] + 8 || changes[1].load() < seen[1] + 8)
            std::this_thread::yield();

        const auto later = ProcessorProbe::engine (p);
        actedAfterClose += queuedMessages (p) != queued
                           || later.depthControl != engine.depthControl
                           || later.rateControl != engine.rateControl
                           || later.wetGain != engine.wetGain;

        // Reopened, with the messages of this episode drained.
        p.prepareToPlay (48000.0, 128);
        {
            const juce::ScopedLock lock (p.getCallbackLock());
            runBlock (p);
        }
    }

    stop = true;
    a.join();
    b.join();
    EXPECT_EQ (actedAfterClose, 0);
}

namespace
{
// Counts its calls, and those that came after its removal had returned.
struct ListenerProbe : juce::AudioProcessorParameter::Listener,
                       juce::AudioProcessorValueTreeState::Listener
{
    juce::AudioProcessorParameter* removeItselfFrom = nullptr;
    std::atomic<int> calls { 0 }, callsAfterRemoval { 0 };
    std::atomic<bool> removed { false };

    void parameterValueChanged (int, float) override
    {
        called();
        if (removeItselfFrom != nullptr && ! removed.load())
        {
            removeItselfFrom->removeListener (this);
            removed = true;
        }
    }

    void parameterGestureChanged (int, bool) override {}
    void parameterChanged (const juce::String&, float) override { called(); }

    void called()
    {
        callsAfterRemoval += removed.load() ? 1 : 0;
        ++calls;
    }
};
} // namespace

// A parameter changed over and over on one thread, while listeners are added
// to it and removed again on another (the message thread's part, as editor
// attachments do), to its own list and to the value-tree state's, and while
// some remove themselves from inside their callback on the notifying thread.
// Once a removal has returned, the listener is never called again and may be
// destroyed at once: no call still uses it (the sanitizer builds see a use
// after destruction or a race), and nothing waits for ever.
TEST (Concurrency, ParameterListenersComeAndGoWhileTheParameterChanges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (2, 2)));
    p.prepareToPlay (48000.0, 128);
    auto& state = p.getParameterState();
    auto* depth = state.getParameter (Ids::chorusDepth);
    ASSERT_NE (depth, nullptr);

    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        std::mt19937 rng (61);
        while (! stop.load())
            setPlain (p, Ids::chorusDepth, randomKnob (rng));
    });

    int neverCalled = 0, calledAfterRemoval = 0;
    for (int round = 0; round < episodes / 2; ++round)
    {
        auto probe = std::make_unique<ListenerProbe>();
        const auto kind = round % 3;
        if (kind == 2)
            probe->removeItselfFrom = depth;

        if (kind == 1)
            state.addParameterListener (Ids::chorusDepth, probe.get());
        else
            depth->addListener (probe.get());

        // Called at least once (a change can repeat the value and notify nobody).
        for (int spin = 0; probe->calls.load() == 0 && spin < 1'000'000; ++spin)
            std::this_thread::yield();
        neverCalled += probe->calls.load() == 0 ? 1 : 0;

        if (kind == 1)
            state.removeParameterListener (Ids::chorusDepth, probe.get());
        else if (kind == 0)
            depth->removeListener (probe.get());
        else
            while (! probe->removed.load())
                std::this_thread::yield();
        probe->removed = true;

        for (int spin = 0; spin < 16; ++spin)
            std::this_thread::yield();
        calledAfterRemoval += probe->callsAfterRemoval.load();
    }

    stop = true;
    automation.join();
    EXPECT_EQ (neverCalled, 0);
    EXPECT_EQ (calledAfterRemoval, 0);
}

// The queue alone, one producer and one consumer thread.
TEST (Concurrency, ControlQueueSingleProducerSingleConsumer)
{
    constexpr int32_t count = 400'000;
    tidewell::ControlQueue<int32_t> q (15);
    std::atomic<bool> failed { false };

    std::thread producer ([&] {
        for (int32_t i = 0; i < count; ++i)
        {
            if (! q.enqueue (i))
                failed = true;
            if (i % 5000 == 0)
                std::this_thread::yield();
        }
    });

    int32_t expected = 0;
    bool inOrder = true;
    while (expected < count)
    {
        int32_t m = -1;
        if (q.tryDequeue (m))
        {
            inOrder = inOrder && m == expected;
            ++expected;
            if (expected % 20000 == 0)
                for (int i = 0; i < 50; ++i)
                    std::this_thread::yield();
        }
        else
        {
            std::this_thread::yield();
        }
    }
    producer.join();

    EXPECT_FALSE (failed.load());
    EXPECT_TRUE (inOrder);
    int32_t m = -1;
    EXPECT_FALSE (q.tryDequeue (m));
}
