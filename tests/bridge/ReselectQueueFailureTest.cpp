// A routine selection that cannot be queued: the control queue is full and
// the block it would grow by cannot be allocated. The message is dropped,
// nothing is thrown or half-written, the routine still follows the values
// at the next block, and the queue takes messages again once drained.
//
// malloc is replaced for this executable (not under the sanitizers, which
// replace it themselves): it fails, on the test's thread only, while
// `failing` is set.

#include "BridgeHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc (size_t size);

namespace
{
thread_local bool failing = false;
std::atomic<int> failedAllocations { 0 };
} // namespace

extern "C" void* malloc (size_t size)
{
    if (failing)
    {
        failedAllocations.fetch_add (1);
        return nullptr;
    }
    return __libc_malloc (size);
}

using namespace bridgetest;

TEST (ReselectQueueFailure, ADroppedSelectionLeavesTheBridgeWorking)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Processor processor;
    ASSERT_TRUE (processor.setBusesLayout (layout (2, 2)));
    processor.prepareToPlay (48000.0, 256);
    runBlock (processor);
    ASSERT_EQ (processor.getProcessingMode(), 3);

    auto& bridge = ProcessorProbe::bridge (processor);
    const juce::String stereoProc (Ids::stereoProc);
    const auto capacity = (int) bridge.getControlQueue().getLargestBlockSize();

    // Fill the queue's block: each notification for the switch posts one selection.
    while (queuedMessages (processor) < capacity - 1)
        bridge.parameterChanged (stereoProc, 1.0f);
    ASSERT_EQ (queuedMessages (processor), capacity - 1);

    // Mono now, and the selection that would say so finds no room and no memory.
    processor.getParameterState().getRawParameterValue (Ids::stereoProc)->store (0.0f);
    failedAllocations = 0;
    failing = true;
    bridge.parameterChanged (stereoProc, 0.0f);
    failing = false;

    EXPECT_GE (failedAllocations.load(), 1) << "the queue did try to grow";
    EXPECT_EQ (queuedMessages (processor), capacity - 1) << "the message was dropped, nothing else";
    EXPECT_EQ ((int) bridge.getControlQueue().getLargestBlockSize(), capacity);
    EXPECT_EQ (processor.getProcessingMode(), 3) << "nothing changes before the next block";

    // The queued selections read the values when the block starts.
    runBlock (processor);
    EXPECT_EQ (queuedMessages (processor), 0);
    EXPECT_EQ (processor.getProcessingMode(), 2);
    EXPECT_EQ (ProcessorProbe::routine (processor), routineOfMode (2));

    // Drained, the queue takes the next selection without growing.
    setPlain (processor, Ids::stereoProc, 1.0f);
    EXPECT_EQ (queuedMessages (processor), 1);
    runBlock (processor);
    EXPECT_EQ (processor.getProcessingMode(), 3);
    EXPECT_EQ ((int) bridge.getControlQueue().getLargestBlockSize(), capacity);
}
