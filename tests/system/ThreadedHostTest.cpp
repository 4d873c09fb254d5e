// Host calls on other threads while audio runs, with the audio thread behaving
// like a plug-in wrapper: it holds the processor's callback lock around each
// block and outputs silence while processing is suspended.

#include "ReliabilitySupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace reliability;

namespace
{
// Runs blocks on its own thread until stopped; counts blocks and non-finite output.
class AudioThread
{
public:
    AudioThread (tidewell::Processor& processorToUse, int channelsToUse, int blockSizeToUse)
        : processor (processorToUse), channels (channelsToUse), blockSize (blockSizeToUse),
          thread ([this] { run(); }) {}

    // Covers a test that leaves early through a failed ASSERT: destroying a std::thread that is
    // still joinable would terminate the program.
    ~AudioThread() { stop(); }

    // Can be called again after it has finished: the tests call it before reading the counts and
    // the destructor repeats it, when the thread is no longer joinable.
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Waits for blocks finished after the call, so with 10 done and a count of 2 it returns at 12.
    // The block in progress counts as the first. It also returns once the thread is told to stop,
    // as the target might then never be reached.
    void waitForBlocks (long count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target && running)
            std::this_thread::yield();
    }

    long blocks_() const { return blocks.load(); }
    long nonFiniteBlocks() const { return nonFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        uint32_t seed = 1;
        while (running)
        {
            fillNoise (buffer, seed++);
            {
                // Held for the suspension check and the block together, so a thread that suspends
                // the processor under this lock cannot do so between the two. It is released
                // before the output is checked, which gives waiting threads a chance to take it.
                const juce::ScopedLock lock (processor.getCallbackLock());
                if (processor.isSuspended())
                    buffer.clear();
                else
                    processor.processBlock (buffer, midi);
            }
            if (! allFinite (buffer))
                ++nonFinite;
            // Raised after the check, so a block that has been counted has also been tested for
            // non-finite samples.
            ++blocks;
        }
    }

    // Not owned: the processor must outlive this object, so the tests declare it first.
    tidewell::Processor& processor;
    const int channels, blockSize;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, nonFinite { 0 };
    // Must stay the last member. Members are initialised in order of declaration, and run() starts
    // using the others as soon as the thread is constructed.
    std::thread thread;
};

struct ThreadedHost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// Takes the bytes from a temporary processor, so the one under test is not involved. Parameters
// not set here keep a new processor's defaults.
juce::MemoryBlock stateWith (float depth, float speed, float mix, float stereo)
{
    tidewell::Processor p;
    setPlain (p, tidewell::ParameterIds::chorusDepth, depth);
    setPlain (p, tidewell::ParameterIds::chorusSpeed, speed);
    setPlain (p, tidewell::ParameterIds::chorusMix, mix);
    setPlain (p, tidewell::ParameterIds::stereoProc, stereo);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

// The two states differ in all four values, so each restore changes parameters under the running
// audio. Saving straight afterwards must give back the same bytes.
TEST_F (ThreadedHost, StateSavedAndRestoredWhileAudioRuns)
{
    auto p = makePrepared (2, 2, 48000.0, 256);
    setBusySettings (*p);
    const juce::MemoryBlock states[] = { stateWith (3.0f, 7.0f, 5.0f, 0.0f), stateWith (10.0f, 1.0f, 10.0f, 1.0f) };

    AudioThread audio (*p, 2, 256);
    for (int round = 0; round < 60; ++round)
    {
        const auto& state = states[round % 2];
        p->setStateInformation (state.getData(), (int) state.getSize());
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        EXPECT_EQ (saved, state) << "round " << round;
        audio.waitForBlocks (2);
    }
    audio.stop();

    // 60 rounds that each wait for 2 blocks guarantee at least 120.
    EXPECT_GT (audio.blocks_(), 100);
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_TRUE (ProcessorProbe::ready (*p));
    // The last round is 59, which is odd, so states[1] was restored last; its stereo value of 1
    // with two inputs and two outputs gives mode 3.
    EXPECT_EQ (p->getProcessingMode(), 3);
}

TEST_F (ThreadedHost, PreparedAgainAndAutomatedWhileAudioRuns)
{
    auto p = makePrepared (2, 2, 44100.0, 256);
    setBusySettings (*p);
    AudioThread audio (*p, 2, 256);

    std::atomic<bool> automating { true };
    std::thread automation ([&] {
        uint32_t step = 0;
        while (automating)
        {
            const auto* id = tidewell::ParameterIds::all[step % tidewell::ParameterIds::all.size()];
            auto* parameter = p->getParameterState().getParameter (id);
            // 37 leaves 4 when divided by 11, so the values run 0.0, 0.4, 0.8, 0.1, 0.5 and reach
            // all eleven tenths from 0 to 1 in eleven steps.
            parameter->setValueNotifyingHost ((float) ((step * 37) % 11) / 10.0f);
            ++step;
            std::this_thread::yield();
        }
    });

    const double rates[] = { 48000.0, 96000.0, 8000.0, 384000.0, 44100.0, 0.0, 22050.0 };
    // 21 rounds go through the seven rates three times. Round 20 picks index 6, the 22050 Hz
    // expected at the end, so the zero rate is always followed by a usable one.
    for (int round = 0; round < 21; ++round)
    {
        p->prepareToPlay (rates[round % 7], 256);
        audio.waitForBlocks (3);
    }
    // The automation lambda refers to locals of this test, so its thread has to be joined before
    // they go out of scope.
    automating = false;
    automation.join();
    audio.stop();

    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_EQ (ProcessorProbe::sampleRate (*p), 22050.0);
    EXPECT_FALSE (p->isSuspended());
}

// The editor lives on the message thread (here the test's thread) while the
// audio thread keeps processing.
TEST_F (ThreadedHost, EditorOpenedAndClosedWhileProcessing)
{
    auto p = makePrepared (1, 2, 48000.0, 128);
    setBusySettings (*p);
    AudioThread audio (*p, 2, 128);

    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 370);
        EXPECT_EQ (editor->getHeight(), 476);
        // Automation arriving through the parameters while the editor shows them.
        setPlain (*p, tidewell::ParameterIds::chorusDepth, (float) round);
        // Lets the message thread deliver what the parameter change and the open editor have
        // queued; without it nothing would run those messages in this test.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        audio.waitForBlocks (2);
        // JUCE expects this call before the editor is destroyed. It makes the processor forget its
        // active editor, so the next round creates a new one instead of getting a dangling
        // pointer.
        p->editorBeingDeleted (editor.get());
        editor.reset();
    }
    audio.stop();
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_EQ (p->getActiveEditor(), nullptr);
}
