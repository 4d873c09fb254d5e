// The shipped binaries on the audio thread: the built VST3 and LV2 plug-ins in
// each of their configurations, loaded through JUCE's hosting in this process,
// with the audio-thread guard active around every process call while all five
// parameters move through every processing mode.
//
// The guarded region holds the host's side of the call too (JUCE's hosting
// code, compiled into this executable). Every recorded call is therefore
// attributed by the code it came from: this executable is the host; the
// plug-in's binary and every library it may have called into count as the
// plug-in's. So a call can only be wrongly blamed on the plug-in, never
// wrongly excused.

#include "AudioThreadGuard.h"
#include "JuceHostingFixture.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace ht = tidewell::hosttest;
namespace guard = audiothreadguard;

using ht::JuceHostingTest;

namespace
{
// Where a recorded call came from.
bool madeByThisExecutable (const void* caller)
{
    static const void* ownBase = [] {
        Dl_info info {};
        dladdr (reinterpret_cast<void*> (&madeByThisExecutable), &info);
        return info.dli_fbase;
    }();

    Dl_info info {};
    return dladdr (caller, &info) != 0 && info.dli_fbase == ownBase;
}

std::string objectOf (const void* caller)
{
    Dl_info info {};
    return dladdr (caller, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "(unknown)";
}

bool isLock (const std::string& name) { return name.rfind ("pthread_mutex_", 0) == 0; }

// What the guard saw in the process calls, the plug-in's and the host's.
struct Tally
{
    long pluginCalls = 0;                     // anything but a mutex lock
    std::map<std::string, long> pluginByName; // name @ object, for the message
    std::set<const void*> pluginLocks;        // the mutexes the plug-in locked
    long maxPluginLocksPerCall = 0;
    long hostCalls = 0;
    long unrecorded = 0; // beyond the guard's record: blamed on the plug-in

    void addCall()
    {
        guard::Call calls[guard::maxRecordedCalls];
        const auto n = guard::recordedCalls (calls, std::size (calls));
        const auto total = guard::report().violations;
        unrecorded += total - (long) n;

        long locksThisCall = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const auto& c = calls[i];
            if (madeByThisExecutable (c.caller))
            {
                ++hostCalls;
                continue;
            }

            if (isLock (c.name))
            {
                ++locksThisCall;
                pluginLocks.insert (c.object);
            }
            else
            {
                ++pluginCalls;
                ++pluginByName[std::string (c.name) + " @ " + objectOf (c.caller)];
            }
        }
        maxPluginLocksPerCall = std::max (maxPluginLocksPerCall, locksThisCall);
    }

    std::string describe() const
    {
        std::ostringstream os;
        for (const auto& [what, count] : pluginByName)
            os << "\n  " << count << " x " << what;
        return os.str();
    }
};

// Blocks alternate between one that carries parameter changes and one that
// carries none; four changing blocks per combination of the two switches, so
// every processing mode of the layout runs, the knobs moving every time.
constexpr int numBlocks = 64;

// Whether every channel of the block holds the first input channel as it
// went in: what the plug-in puts out with the chorus off.
bool holdsFirstInputChannel (const juce::AudioBuffer<float>& buffer, int block)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (ch, i) != ht::input (0, block * ht::blockLength + i))
                return false;
    return true;
}

TEST_P (JuceHostingTest, ProcessCallsNeitherAllocateNorLockBeyondTheCallbackLock)
{
    const auto& c = GetParam();
    applyLayout();
    instance->prepareToPlay (ht::sampleRate, ht::blockLength);

    auto* on = parameter (hostId ("chorus_on"));
    auto* mode = parameter (hostId ("stereo_proc"));
    juce::AudioProcessorParameter* knobs[] { parameter (hostId ("chorus_depth")), parameter (hostId ("chorus_speed")),
                                             parameter (hostId ("chorus_mix")) };
    ASSERT_NE (on, nullptr);
    ASSERT_NE (mode, nullptr);
    for (auto* k : knobs)
        ASSERT_NE (k, nullptr);

    Tally moving, quiet;
    std::set<int> combinationsSeen;
    int chorusOffBlocksChanged = 0, chorusOnBlocksUnchanged = 0;

    // The host's audio thread, which also writes the parameters, as a host's
    // automation does. Off the message thread JUCE's VST3 host passes a
    // change to the plug-in only inside the next process call (its edit
    // controller hears of it later, from the message thread), and JUCE's LV2
    // host writes it to the parameter's control port, which the plug-in reads
    // in its run(); so in both formats the plug-in applies every change
    // within the guarded call.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (std::max (c.inputs, c.outputs), ht::blockLength);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            const bool changing = b % 2 == 0;
            const int combination = (b / 8) % 4;
            const bool chorusOn = (combination & 1) == 0;
            if (changing)
            {
                combinationsSeen.insert (combination);
                on->setValue (chorusOn ? 1.0f : 0.0f);
                mode->setValue (combination & 2 ? 0.0f : 1.0f);
                for (size_t k = 0; k < std::size (knobs); ++k)
                    knobs[k]->setValue ((float) ((b * (int) (k + 3)) % 11) / 10.0f);
            }

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < ht::blockLength; ++i)
                    buffer.setSample (ch, i, ch < c.inputs ? ht::input (ch, b * ht::blockLength + i) : 0.0f);

            guard::reset();
            {
                guard::Region region;
                instance->processBlock (buffer, midi);
            }
            (changing ? moving : quiet).addCall();

            // The switch took effect in the very call that carried it.
            if (changing && ! chorusOn)
                chorusOffBlocksChanged += ! holdsFirstInputChannel (buffer, b);
            if (changing && chorusOn && b > 0)
                chorusOnBlocksUnchanged += holdsFirstInputChannel (buffer, b);
        }
    });
    audio.join();
    instance->releaseResources();

    EXPECT_EQ (chorusOffBlocksChanged, 0) << "blocks that ran the chorus after it was switched off in the same call";
    EXPECT_LT (chorusOnBlocksUnchanged, numBlocks / 4) << "the chorus never ran";
    EXPECT_EQ (combinationsSeen.size(), 4u);
    for (const auto* t : { &moving, &quiet })
    {
        SCOPED_TRACE (t == &moving ? "blocks with parameter changes" : "blocks without");
        EXPECT_EQ (t->unrecorded, 0) << "more calls than the guard records";
        EXPECT_EQ (t->pluginCalls, 0) << "calls made by the plug-in on the audio thread:" << t->describe();
    }

    // JUCE's wrappers take the processor's callback lock around each block
    // (suspendProcessing takes it too): one mutex, once per call, always the
    // same, in blocks with parameter changes as in those without. A change
    // that arrives inside the call passes through the parameter's and the
    // value-tree state's listener lists and the bridge without a lock.
    std::set<const void*> locks;
    for (const auto* t : { &moving, &quiet })
    {
        SCOPED_TRACE (t == &moving ? "blocks with parameter changes" : "blocks without");
        EXPECT_LE (t->maxPluginLocksPerCall, 1) << "locks taken by the plug-in in one process call";
        locks.insert (t->pluginLocks.begin(), t->pluginLocks.end());
    }
    EXPECT_LE (locks.size(), 1u) << "different locks taken by the plug-in in its process calls";

    RecordProperty ("host_side_calls", (int) (moving.hostCalls + quiet.hostCalls));
    RecordProperty ("most_plugin_locks_in_a_call_with_changes", (int) moving.maxPluginLocksPerCall);
    RecordProperty ("most_plugin_locks_in_a_call_without", (int) quiet.maxPluginLocksPerCall);
}

} // namespace
