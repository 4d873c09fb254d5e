// Every column of the kernel table against its reference column, in the manner
// of a codec's assembly checker: two engines driven by the same random script
// (rates, block sizes, modes and mode switches, prepares, control and
// voice-setting changes, hostile inputs, every FTZ/DAZ combination, switched
// mid-script), every output bit and every piece of voice state compared after
// every block; some scripts also run the independent model alongside. Each
// test runs once per vector column the machine supports.

#include "ChorusModel.h"
#include "DenormalMode.h"
#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"
#include "dsp/KernelTable.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using tidewell::ChorusEngine;
using tidewell::ModulatedDelayVoice;
using tidewell::PreDelayLine;
namespace kernels = tidewell::kernels;
using tidewell::testing::ScopedDenormalMode;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int episodes = 12;
#else
constexpr int episodes = 120;
#endif

// Comparing bits tells -0 from +0 and lets equal NaNs match, neither of which float comparison
// does.
uint32_t bitsOf (float v)
{
    uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

float fromBits (uint32_t b)
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

enum class Input
{
    noise,
    fullScale,
    signedZeros,
    denormals,
    zerosAndDenormals,
    isolatedNonFinite,
    silence,
    count
};

std::vector<float> makeInput (Input kind, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
    {
        switch (kind)
        {
            case Input::noise: x = 0.5f * unit (rng); break;
            case Input::fullScale: x = unit (rng) < 0.0f ? -1.0f : 1.0f; break;
            case Input::signedZeros:
                x = (rng() & 1) ? -0.0f : (rng() & 2) ? 0.0f
                                                      : 1e-3f * unit (rng);
                break;
            case Input::denormals: x = fromBits ((rng() & 0x807fffffu) | ((rng() & 3) == 0 ? 0x00800000u : 0u)); break;
            case Input::zerosAndDenormals:
            {
                // Signed zeros among denormals: the sign of a zero wet value
                // shows only where it is added to a -0 input.
                const uint32_t patterns[] = { 0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u,
                                              0x007fffffu, 0x807fffffu, 0x00800000u, 0x80800000u };
                x = fromBits ((rng() & 3) == 0 ? rng() & 0x807fffffu : patterns[rng() % 8]);
                break;
            }
            case Input::isolatedNonFinite:
            case Input::silence:
            case Input::count: x = kind == Input::silence ? 0.0f : 0.25f * unit (rng); break;
        }
    }
    if (kind == Input::isolatedNonFinite && n > 0)
    {
        // One non-finite sample, so no two NaNs ever meet and payloads must match too.
        const float specials[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                   fromBits (0x7fc01234u), fromBits (0xffa00001u) };
        v[rng() % (unsigned) n] = specials[rng() % 4];
    }
    return v;
}

void runMode (ChorusEngine& e, int mode, juce::AudioBuffer<float>& b)
{
    switch (mode)
    {
        case 1: e.processMono (b); break;
        case 2: e.processMonoToStereo (b); break;
        case 3: e.processStereo (b); break;
        default: e.copyFirstChannel (b); break;
    }
}

// Names the first field that differs and gives both values as raw bits, or returns an empty string
// when all agree. The strings let a failed assertion say what went wrong.
std::string voiceDifference (const ModulatedDelayVoice& a, const ModulatedDelayVoice& b)
{
    struct Field
    {
        const char* name;
        uint32_t x, y;
    };
    const Field fields[] = {
        { "phase", bitsOf (a.phase), bitsOf (b.phase) },
        { "delayMs", bitsOf (a.delayMs), bitsOf (b.delayMs) },
        { "delaySamples", bitsOf (a.delaySamples), bitsOf (b.delaySamples) },
        { "feedbackGain", bitsOf (a.feedbackGain.load()), bitsOf (b.feedbackGain.load()) },
        { "mixGain", bitsOf (a.mixGain.load()), bitsOf (b.mixGain.load()) },
        { "readIndex", (uint32_t) a.readIndex, (uint32_t) b.readIndex },
        { "writeIndex", (uint32_t) a.writeIndex, (uint32_t) b.writeIndex },
    };
    for (const auto& f : fields)
        if (f.x != f.y)
            return std::string (f.name) + " " + std::to_string (f.x) + " vs " + std::to_string (f.y);
    return {};
}

// Finds the first sample whose bits differ; it serves for delay lines and output channels alike.
std::string lineDifference (const float* a, const float* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (bitsOf (a[i]) != bitsOf (b[i]))
            return "slot " + std::to_string (i);
    return {};
}

// Everything the kernel may touch, compared bit for bit.
void expectSameState (const ChorusEngine& kernel, const ChorusEngine& reference, bool withLines)
{
    const std::pair<const ModulatedDelayVoice*, const ModulatedDelayVoice*> voices[] = {
        { &kernel.voiceLeft, &reference.voiceLeft }, { &kernel.voiceRight, &reference.voiceRight }
    };
    for (const auto& [k, r] : voices)
    {
        ASSERT_EQ (voiceDifference (*k, *r), "");
        if (withLines)
        {
            ASSERT_EQ (lineDifference (k->line.get(), r->line.get(), r->lineLength), "");
        }
    }
    const std::pair<const PreDelayLine*, const PreDelayLine*> rings[] = {
        { &kernel.preDelayLeft, &reference.preDelayLeft }, { &kernel.preDelayRight, &reference.preDelayRight }
    };
    for (const auto& [k, r] : rings)
    {
        ASSERT_EQ (k->readIndex, r->readIndex);
        ASSERT_EQ (k->writeIndex, r->writeIndex);
        if (withLines)
        {
            ASSERT_EQ (lineDifference (k->buffer.get(), r->buffer.get(), r->length), "");
        }
    }
}

// An engine running the column under test beside one running the reference.
struct Pair
{
    std::unique_ptr<ChorusEngine> kernel, reference;

    Pair (double rate, kernels::Column column)
        : kernel (std::make_unique<ChorusEngine> (rate)), reference (std::make_unique<ChorusEngine> (rate))
    {
        kernel->column = column;
        reference->column = kernels::reference;
    }

    // Calls the change twice, once for each engine, so random values must be drawn before the call
    // and captured; drawing them inside would give the engines different settings.
    template <typename Change>
    void both (Change&& change)
    {
        change (*kernel);
        change (*reference);
    }
};

// Mixes common rates with odd and very low ones. At 50 the two-second line has only about 100
// slots, so a block of thousands of samples goes round it many times.
uint32_t randomRate (std::mt19937& rng)
{
    const uint32_t rates[] = { 44100, 48000, 96000, 88200, 192000, 22050, 8000, 44101, 47999, 37117, 6399, 1000, 50 };
    return rates[rng() % (sizeof rates / sizeof rates[0])];
}

// Favours sizes where chunking can go wrong: tiny blocks, powers of two up to 4096, one more than
// a power of two, and 31 to 33. The remaining third are spread evenly from 1 to 4096.
int randomBlockSize (std::mt19937& rng)
{
    switch (rng() % 6)
    {
        case 0: return 1 + (int) (rng() % 7);
        case 1: return 1 << (rng() % 13);
        case 2: return (1 << (rng() % 12)) + 1;
        case 3: return 31 + (int) (rng() % 3);
        default: return 1 + (int) (rng() % 4096);
    }
}

// Settings a host cannot reach but the voice accepts: other rows, invert,
// other types, feedback, a partly wet mix, out-of-range depth and rate.
void unusualVoiceSettings (ModulatedDelayVoice& v, uint32_t choice)
{
    // One number picks both the setting and its value: 4 sets the depth to 150 and 11 sets it to
    // -20, as both leave 4 when divided by 7 but differ in parity.
    switch (choice % 7)
    {
        case 0: v.waveformSetting.store ((int32_t) (choice / 7 % 5)); break;
        case 1: v.invert.store (! v.invert.load()); break;
        case 2: v.feedbackSetting.store ((float) (choice % 90)); break;
        case 3: v.mixSetting.store ((float) (choice % 100)); break;
        case 4: v.depthPercent.store (choice % 2 ? -20.0f : 150.0f); break;
        case 5: v.rateSetting.store (choice % 2 ? 2000.0f : -3.0f); break;
        default: v.minDelayOffsetMs.store ((float) (choice % 3)); break;
    }
    // The stores above only change the settings; this call has the voice take them up.
    v.applySettings();
}

class BlockKernel : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (! kernels::supported (column()))
            GTEST_SKIP() << "the " << kernels::nameOf (column()) << " column cannot run here: this CPU or its OS does not support "
                         << kernels::nameOf (column());
    }

    kernels::Column column() const { return (kernels::Column) GetParam(); }
};

TEST_P (BlockKernel, MatchesTheReferenceBitForBit)
{
    std::mt19937 rng (20261218);
    int64_t samplesCompared = 0;
    for (int episode = 0; episode < episodes; ++episode)
    {
        bool flushToZero = episode % 4 == 1 || episode % 4 == 3, denormalsAreZero = episode % 4 >= 2;
        ScopedDenormalMode denormalMode (flushToZero, denormalsAreZero);
        const uint32_t firstRate = episode % 3 == 0 ? 48000 : randomRate (rng);
        Pair p ((double) firstRate, column());
        int mode = 3;
        const int steps = 12 + (int) (rng() % 12);
        for (int step = 0; step < steps; ++step)
        {
            SCOPED_TRACE ("episode " + std::to_string (episode) + " step " + std::to_string (step) + " rate "
                          + std::to_string (p.reference->sampleRate) + " ftz " + std::to_string (flushToZero)
                          + " daz " + std::to_string (denormalsAreZero));
            const auto action = rng() % 16;
            if (action == 0)
            {
                const auto rate = rng() % 2 ? p.reference->sampleRate : randomRate (rng);
                p.both ([&] (ChorusEngine& e) { e.prepare (rate); });
            }
            else if (action == 1)
                mode = (int) (rng() % 4);
            else if (action <= 4)
            {
                const float depth = (float) (rng() % 101), rate = 0.02f + 0.498f * (float) (rng() % 101) / 10.0f;
                const float wet = 0.075f * (float) (rng() % 101) / 10.0f;
                p.both ([&] (ChorusEngine& e) {
                    e.depthControl = depth;
                    e.rateControl = rate;
                    e.wetGain = wet;
                    e.refresh();
                });
            }
            else if (action == 5 && episode % 5 == 4)
            {
                const auto choice = static_cast<uint32_t> (rng()); // mt19937 gives 32 bits in a wider type
                p.both ([&] (ChorusEngine& e) { unusualVoiceSettings (choice % 2 ? e.voiceLeft : e.voiceRight, choice / 2); });
            }
            else if (action == 6 && episode % 3 == 1)
            {
                // The host changes the denormal mode between blocks: kept plans must still hold.
                const auto flags = rng();
                flushToZero = (flags & 1) != 0;
                denormalsAreZero = (flags & 2) != 0;
                denormalMode.set (flushToZero, denormalsAreZero);
            }

            const int n = randomBlockSize (rng);
            const int channels = 1 + (int) (rng() % 8 != 0);
            const auto kind = (Input) (rng() % (unsigned) Input::count);
            juce::AudioBuffer<float> a (channels, n), b (channels, n);
            for (int c = 0; c < channels; ++c)
            {
                const auto in = makeInput (kind, n, rng);
                a.copyFrom (c, 0, in.data(), n);
                b.copyFrom (c, 0, in.data(), n);
            }
            runMode (*p.kernel, mode, a);
            runMode (*p.reference, mode, b);

            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (lineDifference (a.getReadPointer (c), b.getReadPointer (c), n), "")
                    << "mode " << mode << " block " << n << " channel " << c << " input " << (int) kind;
            expectSameState (*p.kernel, *p.reference, false);
            samplesCompared += n;
        }
        expectSameState (*p.kernel, *p.reference, true);
    }
    EXPECT_GT (samplesCompared, 100000);
}

// Every block size from 1 to 130 and a few long ones, in each mode from the
// same state, so every chunk split and every padding of a last group shows.
TEST_P (BlockKernel, EveryBlockSizeInEveryMode)
{
    for (int mode = 1; mode <= 3; ++mode)
    {
        Pair p (48000.0, column());
        p.both ([] (ChorusEngine& e) {
            e.depthControl = 100.0f;
            e.rateControl = 5.0f;
            e.refresh();
        });
        uint32_t seed = 1;
        std::vector<int> sizes;
        for (int n = 1; n <= 260; ++n)
            sizes.push_back (n);
        for (int n : { 1023, 4095, 4096, 4097 })
            sizes.push_back (n);
        for (int n : sizes)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " block " + std::to_string (n));
            auto in = dsp_test::noiseBlock (2, n, seed++);
            auto a = dsp_test::toBuffer (in), b = dsp_test::toBuffer (in);
            runMode (*p.kernel, mode, a);
            runMode (*p.reference, mode, b);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (lineDifference (a.getReadPointer (c), b.getReadPointer (c), n), "") << "channel " << c;
            expectSameState (*p.kernel, *p.reference, false);
        }
        expectSameState (*p.kernel, *p.reference, true);
    }
}

// Across the end of the two-second line: reads that wrap while writes do not,
// and the chunk that stops exactly at the last slot.
TEST_P (BlockKernel, RunsAcrossTheEndOfTheLine)
{
    for (const uint32_t rate : { 44100u, 48000u, 37117u })
    {
        SCOPED_TRACE (rate);
        Pair p ((double) rate, column());
        p.both ([] (ChorusEngine& e) {
            e.depthControl = 73.0f;
            e.rateControl = 4.5f;
            e.refresh();
        });
        const int n = 509;
        const int blocks = (int) (2 * rate) / n + 200;
        for (int block = 0; block < blocks; ++block)
        {
            auto in = dsp_test::noiseBlock (2, n, (uint32_t) block);
            auto a = dsp_test::toBuffer (in), b = dsp_test::toBuffer (in);
            p.kernel->processStereo (a);
            p.reference->processStereo (b);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (lineDifference (a.getReadPointer (c), b.getReadPointer (c), n), "") << "block " << block;
        }
        expectSameState (*p.kernel, *p.reference, true);
    }
}

// At rates where the shortest delay (5 ms) is under the longest chunk, chunks
// are cut to it, and at the lowest rates the voices run sample by sample.
TEST_P (BlockKernel, ChunksStopAtTheShortestDelay)
{
    for (const uint32_t rate : { 22050u, 11025u, 8000u, 6399u, 1000u })
        for (int mode = 1; mode <= 3; ++mode)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + " mode " + std::to_string (mode));
            Pair p ((double) rate, column());
            p.both ([] (ChorusEngine& e) {
                e.depthControl = 100.0f;
                e.rateControl = 4.0f;
                e.feedbackControl = 50.0f;
                e.refresh();
            });
            for (int block = 0; block < 12; ++block)
            {
                auto in = dsp_test::noiseBlock (2, 1000 + 37 * block, (uint32_t) block);
                auto a = dsp_test::toBuffer (in), b = dsp_test::toBuffer (in);
                runMode (*p.kernel, mode, a);
                runMode (*p.reference, mode, b);
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (lineDifference (a.getReadPointer (c), b.getReadPointer (c), a.getNumSamples()), "")
                        << "block " << block << " channel " << c;
            }
            expectSameState (*p.kernel, *p.reference, true);
        }
}

// Kernel and model side by side on voices out of lock-step (left ran alone in
// modes 1 and 2 before stereo), with every finite kind of input. (The model
// has no guard against a non-finite feedback term; the per-sample routines
// stand for it on non-finite input above.)
TEST_P (BlockKernel, MatchesTheModelOutOfLockStep)
{
    auto engine = std::make_unique<ChorusEngine> (44100.0);
    engine->column = column();
    chorus_model::Engine model (44100);
    std::mt19937 rng (7);
    const int modes[] = { 1, 2, 3, 3, 2, 3 };
    for (int round = 0; round < 6; ++round)
    {
        engine->depthControl = model.depth = (float) (15 * round + 10);
        engine->rateControl = model.rate = 0.7f * (float) round + 0.3f;
        engine->wetGain = model.wet = 0.75f;
        engine->refresh();
        model.refresh();
        for (int kind = 0; kind < (int) Input::count; ++kind)
        {
            if ((Input) kind == Input::isolatedNonFinite)
                continue;
            const int n = 257 + 64 * kind;
            chorus_model::Block block (2);
            for (auto& ch : block)
                ch = makeInput ((Input) kind, n, rng);
            auto buffer = dsp_test::toBuffer (block);
            runMode (*engine, modes[round], buffer);
            model.mode (modes[round], block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (buffer.getSample (c, i)), bitsOf (block[(size_t) c][(size_t) i]))
                        << "round " << round << " input " << kind << " channel " << c << " sample " << i;
        }
    }
    EXPECT_NE (engine->voiceLeft.phase, engine->voiceRight.phase);
}

// A fully wet voice (the engine's mix) over signed zeros and denormals in
// every FTZ/DAZ setting, on the vector path: at depth 0 every delay is whole
// (f = 0), so y is y0 * 1 + 0 * y1, which FTZ flushes where y0 is a denormal.
TEST_P (BlockKernel, FullyWetOverDenormalsInEveryDenormalMode)
{
    struct Mode
    {
        bool flushToZero, denormalsAreZero;
    };
    struct Motion
    {
        float depth, rate;
    };
    const Mode modes[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    const Motion motions[] = { { 0.0f, 0.0f }, { 0.0f, 3.0f }, { 100.0f, 5.0f } };
    for (const auto& dm : modes)
        for (const auto& motion : motions)
            for (int routine = 1; routine <= 3; ++routine)
            {
                SCOPED_TRACE ("ftz " + std::to_string (dm.flushToZero) + " daz " + std::to_string (dm.denormalsAreZero)
                              + " depth " + std::to_string (motion.depth) + " mode " + std::to_string (routine));
                ScopedDenormalMode denormalMode (dm.flushToZero, dm.denormalsAreZero);
                Pair p (48000.0, column());
                p.both ([&] (ChorusEngine& e) {
                    e.depthControl = motion.depth;
                    e.rateControl = motion.rate;
                    e.refresh();
                });
                std::mt19937 rng (3);
                for (int block = 0; block < 16; ++block)
                {
                    const int n = 256;
                    juce::AudioBuffer<float> a (2, n), b (2, n);
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto in = makeInput (Input::zerosAndDenormals, n, rng);
                        a.copyFrom (c, 0, in.data(), n);
                        b.copyFrom (c, 0, in.data(), n);
                    }
                    runMode (*p.kernel, routine, a);
                    runMode (*p.reference, routine, b);
                    for (int c = 0; c < 2; ++c)
                        ASSERT_EQ (lineDifference (a.getReadPointer (c), b.getReadPointer (c), n), "")
                            << "block " << block << " channel " << c;
                }
                expectSameState (*p.kernel, *p.reference, true);
                EXPECT_TRUE (p.kernel->plans.left.vectorPath && p.kernel->plans.left.fullyWet);
            }
}

// Where NaNs meet (several in a block, so the line holds one where another
// comes in), the payload of a result may be either operand's: every sample the
// reference leaves a number has the same bits, every NaN stays a NaN. One
// NaN alone keeps its payload (the scripts above).
TEST_P (BlockKernel, KeepsEveryBitButThePayloadWhereNaNsMeet)
{
    Pair p (48000.0, column());
    p.both ([] (ChorusEngine& e) {
        e.depthControl = 40.0f;
        e.rateControl = 2.0f;
        e.feedbackControl = 30.0f;
        e.refresh();
    });
    std::mt19937 rng (99);
    const float nans[] = { fromBits (0x7fc01234u), fromBits (0xffc00001u), fromBits (0x7fa00077u), fromBits (0xff800100u) };
    int nanOutputs = 0;
    for (int block = 0; block < 400; ++block)
    {
        const int n = 256, mode = block % 50 < 10 ? 1 : 3;
        juce::AudioBuffer<float> a (2, n), b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = (rng() % 13 == 0) ? nans[rng() % 4] : 0.5f * std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
                a.setSample (c, i, x);
                b.setSample (c, i, x);
            }
        runMode (*p.kernel, mode, a);
        runMode (*p.reference, mode, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float k = a.getSample (c, i), r = b.getSample (c, i);
                if (std::isnan (r))
                {
                    ++nanOutputs;
                    ASSERT_TRUE (std::isnan (k)) << "block " << block << " channel " << c << " sample " << i;
                }
                else
                    ASSERT_EQ (bitsOf (k), bitsOf (r)) << "block " << block << " channel " << c << " sample " << i;
            }
    }
    EXPECT_GT (nanOutputs, 1000);
}

// Every vector column of the kernel table, named as TIDEWELL_DSP_KERNEL names it.
std::string columnName (const ::testing::TestParamInfo<int>& column)
{
    return kernels::nameOf ((kernels::Column) column.param);
}

INSTANTIATE_TEST_SUITE_P (Columns, BlockKernel, ::testing::Range<int> (kernels::reference + 1, kernels::columnCount), columnName);

// Each column of the kernel table by the name TIDEWELL_DSP_KERNEL gives it
// (tools/ci/reference-dsp.sh lists the columns from this suite's names).
class KernelColumn : public ::testing::TestWithParam<int>
{
protected:
    kernels::Column column() const { return (kernels::Column) GetParam(); }
};

TEST_P (KernelColumn, IsChosenByItsNameWhereSupported)
{
    const kernels::Column widest = kernels::choose (nullptr);
    const kernels::Column named = kernels::choose (kernels::nameOf (column()));
    if (kernels::supported (column()))
    {
        EXPECT_EQ (named, column());
    }
    else
    {
        EXPECT_EQ (named, widest) << "an unsupported column falls back to the widest one";
    }
    EXPECT_TRUE (kernels::supported (widest));
    EXPECT_TRUE (column() <= widest || ! kernels::supported (column())) << "the widest supported column is taken";
    EXPECT_EQ (kernels::columns[column()].vector == nullptr, column() == kernels::reference);
}

INSTANTIATE_TEST_SUITE_P (Columns, KernelColumn, ::testing::Range<int> (kernels::reference, kernels::columnCount), columnName);

// Under TIDEWELL_DSP_KERNEL (tools/ci/reference-dsp.sh) the engine runs the
// column it names, or this is skipped, saying why, where the column cannot run.
TEST (KernelTable, EngineRunsTheColumnTheEnvironmentNames)
{
    const char* const wanted = std::getenv ("TIDEWELL_DSP_KERNEL");
    if (wanted == nullptr)
        GTEST_SKIP() << "TIDEWELL_DSP_KERNEL is not set";
    int named = kernels::columnCount;
    for (int c = 0; c < kernels::columnCount; ++c)
        if (std::strcmp (wanted, kernels::nameOf ((kernels::Column) c)) == 0)
            named = c;
    ASSERT_NE (named, kernels::columnCount) << "'" << wanted << "' names no column of the kernel table";
    if (! kernels::supported ((kernels::Column) named))
        GTEST_SKIP() << "the " << wanted << " column cannot run here: this CPU or its OS does not support " << wanted;
    EXPECT_EQ (kernels::chosen(), named);
    EXPECT_EQ (ChorusEngine (48000.0).column, named);
}

// The column the engine runs by itself: one that this machine supports.
TEST (KernelTable, EngineRunsASupportedColumn)
{
    ChorusEngine e (48000.0);
    EXPECT_EQ (e.column, kernels::chosen());
    EXPECT_TRUE (kernels::supported (e.column));
    for (const auto& row : kernels::table)
        for (auto* routine : row.columns)
            EXPECT_NE (routine, nullptr) << row.name;
    EXPECT_STREQ (kernels::nameOf (kernels::columnCount), "?");
}

} // namespace
