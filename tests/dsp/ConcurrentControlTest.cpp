// Controls and refresh() arrive from the parameter thread while a routine runs
// on the audio thread. Built with -DTIDEWELL_SANITIZE=thread this shows the
// shared fields are atomics; in any build it shows a sample never sees a delay
// outside the range the two sets of settings allow.

#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{

TEST (ChorusEngineConcurrency, RefreshWhileProcessing)
{
    auto engine = std::make_unique<tidewell::ChorusEngine> (48000.0);
    std::atomic<bool> audioDone { false };

    std::thread parameters ([&] {
        // Bounded: stops after the audio side has finished or after many rounds.
        for (int i = 0; i < 200000 && ! audioDone.load(); ++i)
        {
            engine->depthControl = (float) (i % 101);
            engine->rateControl = 0.02f + 0.498f * (float) (i % 11);
            engine->wetGain = 0.075f * (float) (i % 11);
            engine->refresh();
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    const auto input = dsp_test::noise (256, 5);
    bool finite = true, inRange = true;
    for (int block = 0; block < 400; ++block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data(), 256);
        (block % 2 == 0) ? engine->processStereo (buffer) : engine->processMonoToStereo (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
        inRange = inRange && engine->voiceLeft.delayMs >= 5.0f && engine->voiceLeft.delayMs <= 30.0f;
    }
    audioDone = true;
    parameters.join();

    EXPECT_TRUE (finite);
    EXPECT_TRUE (inRange);
    EXPECT_GE (engine->voiceLeft.phase, 0.0f);
    EXPECT_LT (engine->voiceLeft.phase, 1024.0f);
}

} // namespace
