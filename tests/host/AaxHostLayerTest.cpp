// Drives our AAX host layer the way an AAX host does: description, entry
// points, parameters, initialisation, processing and chunks.

#include "ProcessorProbe.h"
#include "core/ParameterTable.h"
#include "core/Processor.h"
#include "host/aax/AaxHostLayer.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace tidewell::aaxhost;
using tidewell::ProcessorProbe;

namespace
{
// Adds the input index to the third character and the output index to the fourth: ruleId ("jcaa",
// 1, 2) adds 0x0102, which turns 'a' into 'b' and 'a' into 'c' and gives "jcbc". This holds while
// the indices are small enough not to carry into the next character.
constexpr uint32_t ruleId (const char (&base)[5], int inIndex, int outIndex)
{
    return fourCC (base) + (uint32_t) (inIndex * 256 + outIndex);
}

// The processor, with every host-facing call counted.
struct CountingProcessor : tidewell::Processor
{
    // The arguments of one prepareToPlay call.
    struct Prepare
    {
        double rate;
        int block;
    };
    // One entry per call, in call order, so the size is the number of preparations and the tests
    // can tell a second prepare from the first by its block length.
    std::vector<Prepare> prepares;
    // Normal and bypassed blocks are counted apart, so that a test can see which of the two entry
    // points a block took.
    int releases = 0, blocks = 0, bypassedBlocks = 0;

    // Records the call and then forwards it. The overrides here all end in the base class, so the
    // real processor's sample rate, parameters and audio stay testable.
    void prepareToPlay (double rate, int block) override
    {
        prepares.push_back ({ rate, block });
        Processor::prepareToPlay (rate, block);
    }
    void releaseResources() override
    {
        ++releases;
        Processor::releaseResources();
    }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
    {
        ++blocks;
        Processor::processBlock (b, m);
    }
    void processBlockBypassed (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) override
    {
        ++bypassedBlocks;
        Processor::processBlockBypassed (b, m);
    }
};

// Builds the host's answer to "do you support this format?". The set is captured by value because
// the parameter is gone once the function returns. An empty set refuses each format asked for.
StemFormatSupport supporting (std::set<StemFormat> formats)
{
    return [formats] (StemFormat f) { return formats.count (f) > 0; };
}

// Host-side channel buffers for one block.
struct HostBlock
{
    // One inner vector per channel. These own the samples that the pointers below address, so a
    // copied HostBlock would still point into the original; a moved one, as returned by run(),
    // keeps its buffers and stays valid.
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;

    // Fills the inputs with a quiet sine whose step per sample grows with the channel, 0.01 for
    // the first and 0.02 for the second, so swapped or duplicated channels do not compare equal.
    HostBlock (int ins, int outs, int n)
    {
        for (int c = 0; c < ins; ++c)
        {
            in.emplace_back ((size_t) n);
            for (int i = 0; i < n; ++i)
                in.back()[(size_t) i] = 0.25f * (float) std::sin (0.01 * i * (c + 1));
        }
        // 7.0 lies far outside the input's range of -0.25 to 0.25, so an output the layer never
        // wrote can be mistaken neither for silence nor for a copy of the input.
        for (int c = 0; c < outs; ++c)
            out.emplace_back ((size_t) n, 7.0f); // stale host data
        for (auto& v : in) inPtrs.push_back (v.data());
        for (auto& v : out) outPtrs.push_back (v.data());
    }
};

// Any format other than stereo counts as one channel, so this fits only the mono and stereo
// layouts the tests run blocks with.
int channelsOf (StemFormat f) { return f == StemFormat::stereo ? 2 : 1; }

// A fresh instance per test, with a counting processor inside and the reports to the host
// collected. Members are destroyed in reverse order, so the instance goes first, while the report
// list its callback writes to and the JUCE initialiser still exist.
struct AaxInstanceTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Not owned: it points at the processor handed to the instance and must not be used after the
    // instance is gone.
    CountingProcessor* counting = nullptr;
    // Parameter ID and normalised value of each report to the host, in the order they arrived.
    std::vector<std::pair<std::string, double>> reported;
    std::unique_ptr<EffectInstance> instance;

    void SetUp() override
    {
        HostNotifications n;
        n.parameterReported = [this] (const std::string& id, double v) { reported.emplace_back (id, v); };
        instance = std::make_unique<EffectInstance> ([this] {
            auto p = std::make_unique<CountingProcessor>();
            // The address has to be taken before the unique_ptr is returned, as ownership leaves
            // this lambda with it.
            counting = p.get();
            return p;
        },
                                                     n);
    }

    // Processes one block and returns it with inputs and outputs for comparison. process() is
    // given no channel counts, so the formats must be those the instance was initialised with, or
    // the layer and the buffers disagree on how many pointers there are.
    HostBlock run (StemFormat in, StemFormat out, int n)
    {
        HostBlock block (channelsOf (in), channelsOf (out), n);
        instance->process (block.inPtrs.data(), block.outPtrs.data(), n);
        return block;
    }
};
} // namespace

// ---------------------------------------------------------------------------
// Description

TEST (AaxDescription, ComponentsFollowTheHostsStemFormats)
{
    // The plain TESTs have no fixture to set JUCE up, so each holds its own initialiser for its
    // whole run.
    juce::ScopedJuceInitialiser_GUI gui;

    struct Expected
    {
        StemFormat in, out;
        uint32_t native, audioSuite;
    };
    // In the IDs 'c' or 'y' in second place tells native from AudioSuite; the third character
    // stands for the input and the fourth for the output, 'b' being mono and 'c' stereo.
    const Expected monoMono { StemFormat::mono, StemFormat::mono, fourCC ("jcbb"), fourCC ("jybb") };
    const Expected monoStereo { StemFormat::mono, StemFormat::stereo, fourCC ("jcbc"), fourCC ("jybc") };
    const Expected stereoStereo { StemFormat::stereo, StemFormat::stereo, fourCC ("jccc"), fourCC ("jycc") };

    struct Case
    {
        const char* host;
        std::set<StemFormat> supported;
        std::vector<Expected> components;
    };
    // A layout is described only if the host supports both of its formats: without stereo, mono to
    // stereo goes as well as stereo to stereo. Stereo to mono appears in no case, since it is not
    // a declared layout.
    const Case cases[] {
        { "mono and stereo", { StemFormat::mono, StemFormat::stereo }, { monoMono, monoStereo, stereoStereo } },
        { "stereo unsupported", { StemFormat::mono }, { monoMono } },
        { "mono unsupported", { StemFormat::stereo }, { stereoStereo } },
        { "neither", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        const auto collection = describe (supporting (c.supported));
        const auto& components = collection.effect.components;
        // Fatal on purpose, because the loop below indexes the expected list with the component's
        // index.
        ASSERT_EQ (components.size(), c.components.size());

        for (size_t i = 0; i < components.size(); ++i)
        {
            const auto& e = c.components[i];
            // Compared as a whole vector, so the order of the properties counts as well as their
            // values, and an additional property fails the test too.
            const std::vector<Property> expected {
                { PropertyId::manufacturerId, fourCC ("Vrlt") },
                { PropertyId::productId, fourCC ("Vtd1") },
                { PropertyId::canBypass, 1 },
                { PropertyId::inputStemFormat, (int64_t) e.in },
                { PropertyId::outputStemFormat, (int64_t) e.out },
                { PropertyId::plugInIdNative, e.native },
                { PropertyId::plugInIdAudioSuite, e.audioSuite },
                { PropertyId::multiMonoSupport, 1 },
            };
            EXPECT_EQ (components[i].input, e.in);
            EXPECT_EQ (components[i].output, e.out);
            EXPECT_EQ (components[i].properties, expected) << "component " << i;
            EXPECT_EQ (components[i].midiInputNodes + components[i].midiOutputNodes, 0);
            EXPECT_EQ (components[i].meters, 0);
            EXPECT_FALSE (components[i].sideChainInput);
        }
    }
}

TEST (AaxDescription, PlugInIdsFollowTheLayoutIndexRuleAndAreDistinct)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto components = describe (supporting ({ StemFormat::mono, StemFormat::stereo })).effect.components;
    ASSERT_EQ (components.size(), 3u);

    // Input and output index of each component in the order they are described, with 1 for mono
    // and 2 for stereo.
    const int indices[][2] { { 1, 1 }, { 1, 2 }, { 2, 2 } };
    std::set<int64_t> ids;
    for (size_t i = 0; i < 3; ++i)
    {
        const auto native = *components[i].property (PropertyId::plugInIdNative);
        const auto suite = *components[i].property (PropertyId::plugInIdAudioSuite);
        EXPECT_EQ (native, ruleId ("jcaa", indices[i][0], indices[i][1]));
        EXPECT_EQ (suite, ruleId ("jyaa", indices[i][0], indices[i][1]));
        // Native and AudioSuite IDs differ only in their second character.
        EXPECT_EQ (native ^ suite, (int64_t) (('c' ^ 'y') << 16));
        ids.insert (native);
        ids.insert (suite);
    }
    // Three components with two IDs each. The set drops duplicates, so a single clash between any
    // two IDs would leave fewer than six.
    EXPECT_EQ (ids.size(), 6u);
    // The second component is mono in, stereo out, so its number must turn back into the text with
    // 'b' and 'c' at the end.
    EXPECT_EQ (fourCCText ((uint32_t) *components[1].property (PropertyId::plugInIdNative)), "jcbc");
}

TEST (AaxDescription, IdentityOfTheEffectAndPackage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto c = describe (supporting ({ StemFormat::mono, StemFormat::stereo }));

    EXPECT_EQ (c.effect.names, std::vector<std::string> { "Tidewell1" });
    EXPECT_EQ (c.effect.categories, std::vector<uint32_t> { 0x20 });
    EXPECT_EQ (c.effectIdentifier, "com.vantorelle.TWL2");
    EXPECT_EQ (c.manufacturerName, "Vantorelle");
    EXPECT_EQ (c.packageNames, (std::vector<std::string> { "Tidewell1", "Tidewell1" }));
    EXPECT_EQ (c.packageVersion, 0x10002u);
}

// The calls are made in a host's order, since they share state: startup stores the services
// pointer, hostServices() hands it back, and shutdown clears it.
TEST (AaxEntryPoints, ObservableAnswers)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Only the address of this variable matters; it serves as a recognisable pointer.
    int services = 0;

    EXPECT_EQ (entry::startup (&services), 0);
    EXPECT_EQ (entry::hostServices(), &services);
    EXPECT_EQ (entry::registerComponent(), 0);
    EXPECT_EQ (entry::getClassFactory(), nullptr);

    uint64_t version = 0;
    EXPECT_EQ (entry::getSdkVersion (&version), 0);
    EXPECT_EQ (version, 0x0000020300BF7318ull);

    Collection registered;
    EXPECT_EQ (entry::registerPlugin (supporting ({ StemFormat::mono, StemFormat::stereo }), registered), 0);
    EXPECT_EQ (registered.effect.components.size(), 3u);

    // Zero means that the library may be unloaded. The check relies on no effect instance being
    // alive at this point, so a test that leaked one in the same process could upset it.
    EXPECT_EQ (entry::canUnloadNow(), 0);
    {
        // The inner scope ends this instance's life before the next check, which shows that the
        // answer returns to zero after destruction.
        EffectInstance alive;
        EXPECT_NE (entry::canUnloadNow(), 0);
    }
    EXPECT_EQ (entry::canUnloadNow(), 0);

    EXPECT_EQ (entry::shutdown(), 0);
    EXPECT_EQ (entry::hostServices(), nullptr);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F (AaxInstanceTest, ParameterListAsTheHostSeesIt)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* shortName;
        double def;
        int32_t steps;
        bool bypass;
    };
    // Switches have 2 steps. The chorus controls run from 0 to 10 in steps of 0.1, which makes 101
    // positions. The short names are the first four letters of the name, so several are alike. The
    // bypass comes last, which the chunk tests rely on.
    const Expected expected[] {
        { "chorus_on", "Chorus", "Chor", 1.0, 2, false },
        { "chorus_depth", "Chorus Depth", "Chor", 0.0, 101, false },
        { "chorus_speed", "Chorus Speed", "Chor", 0.0, 101, false },
        { "chorus_mix", "Chorus Mix", "Chor", 1.0, 101, false },
        { "stereo_proc", "Processing Mode", "Proc", 1.0, 2, false },
        { "MasterBypassID", "Master Bypass", "Mast", 0.0, 2, true },
    };

    const auto& list = instance->parameters();
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (list[i].id, expected[i].id);
        EXPECT_EQ (list[i].name, expected[i].name);
        EXPECT_EQ (list[i].shortName, expected[i].shortName);
        EXPECT_DOUBLE_EQ (list[i].defaultValue, expected[i].def);
        // Also checks that a new instance starts at its defaults, by reading the live value and
        // not just the listed one.
        EXPECT_EQ (*instance->getNormalisedValue (expected[i].id), expected[i].def);
        EXPECT_EQ (list[i].numSteps, expected[i].steps);
        EXPECT_EQ (list[i].isBypass, expected[i].bypass);
        EXPECT_TRUE (list[i].automatable);
        EXPECT_FALSE (list[i].orientationInverted);
    }
    // Names are requested with a maximum length, and the answer must not exceed it.
    EXPECT_LE (instance->nameOfLength ("chorus_depth", 31)->size(), 31u);
    // An unknown ID gives an empty optional when read and an error result when written.
    EXPECT_FALSE (instance->getNormalisedValue ("no_such_parameter").has_value());
    EXPECT_EQ (instance->setNormalisedValue ("no_such_parameter", 0.5), Result::unknownParameter);
}

TEST_F (AaxInstanceTest, ValueTextsBothWays)
{
    ASSERT_EQ (instance->initialise (44100.0, StemFormat::mono, StemFormat::stereo), Result::success);

    struct ToText
    {
        const char* id;
        double value;
        const char* text;
    };
    // The continuous parameters show the normalised value with two decimals, so 0.5 reads "0.50".
    // The last argument of toText, 32 here, is the length limit.
    for (auto c : { ToText { "chorus_on", 1.0, "On" }, ToText { "chorus_on", 0.0, "Off" },
                    ToText { "stereo_proc", 0.0, "Mono" }, ToText { "stereo_proc", 1.0, "Stereo" },
                    ToText { "chorus_depth", 0.5, "0.50" }, ToText { "chorus_mix", 1.0, "1.00" },
                    ToText { "MasterBypassID", 1.0, "On" }, ToText { "MasterBypassID", 0.0, "Off" } })
        EXPECT_EQ (*instance->toText (c.id, c.value, 32), c.text) << c.id << " at " << c.value;

    struct FromText
    {
        const char* id;
        const char* text;
        double value;
    };
    // Text for a continuous parameter is read on its 0 to 10 scale: "5" gives 0.5, and "15" is
    // held at the top, 1.0. For the switch the letter case counts, so "off" is not taken for "Off"
    // and gives 1.0.
    for (auto c : { FromText { "chorus_on", "Off", 0.0 }, FromText { "chorus_on", "off", 1.0 },
                    FromText { "stereo_proc", "Mono", 0.0 }, FromText { "chorus_depth", "5", 0.5 },
                    FromText { "chorus_depth", "15", 1.0 } })
        EXPECT_DOUBLE_EQ (*instance->fromText (c.id, c.text), c.value) << c.id << " from " << c.text;
}

TEST_F (AaxInstanceTest, HostChangesReachTheProcessorButAreNotReportedBack)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);

    ASSERT_EQ (instance->setNormalisedValue ("chorus_depth", 0.123), Result::success);
    // 0.123 of the range 0 to 10 is 1.23, which the 0.1 step brings to 1.2.
    EXPECT_FLOAT_EQ (counting->getParameterState().getRawParameterValue ("chorus_depth")->load(), 1.2f);
    // Echoing a host's own change back to it could start a loop or disturb its automation, so
    // nothing may be reported here.
    EXPECT_TRUE (reported.empty());

    // A change made in the editor is reported to the host.
    counting->getParameterState().getParameter ("chorus_mix")->setValueNotifyingHost (0.5f);
    // Checked straight after the change with no message loop run in between, so the report has to
    // come before setValueNotifyingHost returns.
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].first, "chorus_mix");
    EXPECT_DOUBLE_EQ (reported[0].second, 0.5);
}

// ---------------------------------------------------------------------------
// Initialisation and processing

TEST_F (AaxInstanceTest, InitialiseAppliesTheLayoutAndPreparesWith1024)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::mono, StemFormat::stereo), Result::success);
    EXPECT_TRUE (instance->isPrepared());
    EXPECT_EQ (counting->getTotalNumInputChannels(), 1);
    EXPECT_EQ (counting->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (counting->prepares.size(), 1u);
    EXPECT_EQ (counting->prepares[0].rate, 48000.0);
    // No block has been passed in yet, so 1024 is the length prepared for before the host's real
    // block length is known.
    EXPECT_EQ (counting->prepares[0].block, 1024);
    EXPECT_EQ (ProcessorProbe::sampleRate (*counting), 48000.0);

    EXPECT_EQ (instance->uninitialise(), Result::success);
    EXPECT_EQ (counting->releases, 1);
    EXPECT_FALSE (instance->isPrepared());
}

TEST_F (AaxInstanceTest, UndeclaredConfigurationFailsAndLeavesTheProcessorUnprepared)
{
    struct Case
    {
        const char* what;
        StemFormat in, out;
    };
    // In the first case both formats are known and only the pair is undeclared; in the other two
    // one format is unknown in itself. All three run on the same instance, so a failed attempt
    // must leave nothing behind for the next.
    for (auto c : { Case { "stereo in, mono out", StemFormat::stereo, StemFormat::mono },
                    Case { "unknown input format", (StemFormat) 0x00020003, StemFormat::stereo },
                    Case { "unknown output format", StemFormat::mono, (StemFormat) 0x00040004 } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (instance->initialise (48000.0, c.in, c.out), Result::unsupportedFormat);
        EXPECT_FALSE (instance->isPrepared());
        EXPECT_TRUE (counting->prepares.empty());
        // The rate passed to initialise must not reach the processor when the formats are refused.
        EXPECT_EQ (ProcessorProbe::sampleRate (*counting), 0.0);
        EXPECT_EQ (counting->getTotalNumInputChannels() + counting->getTotalNumOutputChannels(), 0);
    }

    // An instance that was running and is re-initialised for an undeclared
    // configuration releases its resources and stays unprepared.
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    EXPECT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::mono), Result::unsupportedFormat);
    EXPECT_FALSE (instance->isPrepared());
    // Released once although the call failed: the old configuration is given up before the new one
    // is accepted.
    EXPECT_EQ (counting->releases, 1);

    // Blocks are then answered with silence, without reaching the processor.
    const auto blocksBefore = counting->blocks;
    auto block = run (StemFormat::stereo, StemFormat::stereo, 64);
    // An unchanged count shows that the layer wrote the zeros itself, over the 7.0 the outputs
    // were filled with.
    EXPECT_EQ (counting->blocks, blocksBefore);
    for (auto& ch : block.out)
        for (float v : ch)
            EXPECT_EQ (v, 0.0f);
}

TEST_F (AaxInstanceTest, OnlyABlockLongerThanAnyPreparedForPreparesAgain)
{
    ASSERT_EQ (instance->initialise (44100.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    ASSERT_EQ (counting->prepares.size(), 1u);

    struct Step
    {
        int length;
        size_t preparesAfter;
    };
    // The length is compared with the longest one prepared for, starting at 1024, and not with the
    // previous block. So 2048 prepares once, and going down to 256 and back up to 2048 does not
    // prepare again.
    const Step steps[] { { 512, 1 }, { 1024, 1 }, { 2048, 2 }, { 2048, 2 }, { 1500, 2 }, { 256, 2 }, { 2048, 2 } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.length);
        run (StemFormat::stereo, StemFormat::stereo, s.length);
        EXPECT_EQ (counting->prepares.size(), s.preparesAfter);
    }
    EXPECT_EQ (counting->prepares[1].rate, 44100.0);
    EXPECT_EQ (counting->prepares[1].block, 2048);
    // The block that caused the second preparation must be processed too, not dropped, so the
    // count equals the number of steps.
    EXPECT_EQ (counting->blocks, (int) std::size (steps));

    // A new configuration prepares with the longest length so far.
    ASSERT_EQ (instance->initialise (44100.0, StemFormat::mono, StemFormat::mono), Result::success);
    ASSERT_EQ (counting->prepares.size(), 3u);
    // The longest length survives a change of layout; falling back to 1024 would force another
    // preparation at the next long block.
    EXPECT_EQ (counting->prepares[2].block, 2048);
}

TEST_F (AaxInstanceTest, MasterBypassRoutesBlocksToProcessBlockBypassed)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::mono, StemFormat::stereo), Result::success);

    // Bypass is an ordinary parameter to the host, and its value decides for each block which
    // processor call is made.
    ASSERT_EQ (instance->setNormalisedValue (masterBypassId, 1.0), Result::success);
    EXPECT_TRUE (instance->isBypassed());
    auto bypassed = run (StemFormat::mono, StemFormat::stereo, 256);
    EXPECT_EQ (counting->bypassedBlocks, 1);
    EXPECT_EQ (counting->blocks, 0);
    // Mono in, stereo out, bypassed: the input on both sides.
    EXPECT_EQ (bypassed.out[0], bypassed.in[0]);
    EXPECT_EQ (bypassed.out[1], bypassed.in[0]);

    ASSERT_EQ (instance->setNormalisedValue (masterBypassId, 0.0), Result::success);
    run (StemFormat::mono, StemFormat::stereo, 256);
    // The bypass count stays at 1 while the normal count moves, so each block takes exactly one of
    // the two paths.
    EXPECT_EQ (counting->bypassedBlocks, 1);
    EXPECT_EQ (counting->blocks, 1);
}

TEST_F (AaxInstanceTest, SuspendedProcessorGivesSilence)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    counting->suspendProcessing (true);

    auto block = run (StemFormat::stereo, StemFormat::stereo, 128);
    // A suspended processor must not be called at all, so the layer has to check for this and
    // clear the outputs on its own.
    EXPECT_EQ (counting->blocks, 0);
    for (auto& ch : block.out)
        for (float v : ch)
            ASSERT_EQ (v, 0.0f);

    counting->suspendProcessing (false);
    run (StemFormat::stereo, StemFormat::stereo, 128);
    EXPECT_EQ (counting->blocks, 1);
}

TEST_F (AaxInstanceTest, InPlaceHostBuffersAreProcessed)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    // Bypassed stereo should return its input unchanged, which makes any damage from the shared
    // buffers visible.
    instance->setNormalisedValue (masterBypassId, 1.0);

    HostBlock block (2, 2, 64);
    // The outputs are the input buffers themselves. If the layer cleared or wrote an output before
    // it had read the inputs, the signal would be lost.
    std::vector<float*> same { block.in[0].data(), block.in[1].data() };
    // A copy taken beforehand, because process() writes into block.in.
    const auto original = block.in;
    instance->process (block.inPtrs.data(), same.data(), 64);
    EXPECT_EQ (block.in, original); // bypassed stereo leaves the signal as it is
}

// ---------------------------------------------------------------------------
// Chunks

TEST_F (AaxInstanceTest, JuceChunkIsTheStateBlockAndNeverComparesDifferent)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    ASSERT_EQ (instance->numberOfChunks(), 2);
    EXPECT_EQ (instance->chunkIdFromIndex (0), controlsChunkId);
    EXPECT_EQ (instance->chunkIdFromIndex (1), juceChunkId);
    EXPECT_FALSE (instance->chunkIdFromIndex (2).has_value());

    Chunk chunk;
    // The data is prepared by getChunkSize, so asking for it without that call first is refused.
    EXPECT_EQ (instance->getChunk (juceChunkId, chunk), Result::chunkNotRequested);

    uint32_t size = 0;
    ASSERT_EQ (instance->getChunkSize (juceChunkId, size), Result::success);
    ASSERT_EQ (instance->getChunk (juceChunkId, chunk), Result::success);
    EXPECT_EQ (chunk.data.size(), size);

    juce::MemoryBlock state;
    counting->getStateInformation (state);
    const auto* bytes = static_cast<const uint8_t*> (state.getData());
    // Compared byte for byte with the processor's own state, so the layer may add no wrapping and
    // saving twice must give the same bytes.
    EXPECT_EQ (chunk.data, std::vector<uint8_t> (bytes, bytes + state.getSize()));
    EXPECT_EQ (chunk.data.size(), 310u) << "a fresh instance saves the 310-byte state block";

    // The data goes to the thread that asked for the size, once.
    EXPECT_EQ (instance->getChunk (juceChunkId, chunk), Result::chunkNotRequested);
    // Asks for the size on this thread again, so that data is waiting here while the other thread
    // tries to fetch it.
    ASSERT_EQ (instance->getChunkSize (juceChunkId, size), Result::success);
    // Starts as success so that the check below fails if the thread never stores its result.
    Result otherThread = Result::success;
    // Joined at once, so the result is complete before it is read and the two threads never use
    // the instance at the same time.
    std::thread ([&] { Chunk c; otherThread = instance->getChunk (juceChunkId, c); }).join();
    EXPECT_EQ (otherThread, Result::chunkNotRequested);

    for (const std::vector<uint8_t>& other : { std::vector<uint8_t> {}, std::vector<uint8_t> { 1, 2, 3 }, chunk.data })
    {
        // Starts as false, so the call has to set it: even empty or foreign data must come out as
        // equal.
        bool equal = false;
        ASSERT_EQ (instance->compareActiveChunk (juceChunkId, other.data(), other.size(), equal), Result::success);
        EXPECT_TRUE (equal);
    }
}

TEST_F (AaxInstanceTest, SettingTheJuceChunkRestoresAndReportsEveryParameter)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);

    uint32_t size = 0;
    // Saved while every parameter is still at its default; this is the state the last case goes
    // back to.
    Chunk saved;
    instance->getChunkSize (juceChunkId, size);
    instance->getChunk (juceChunkId, saved);

    // Moves two parameters off their defaults of 0.0 and 1.0. These are the two changes the saved
    // block undoes below.
    instance->setNormalisedValue ("chorus_depth", 0.7);
    instance->setNormalisedValue ("stereo_proc", 0.0);
    reported.clear();

    // A restore that changes values is heard by the host for each change (the
    // processor notifies it), then the chunk call reports all five values.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        double depthAfter;
        size_t changes;
    };
    // The order matters, since each case starts from what the one before left. Bad data keeps the
    // depth at 0.7, so the saved block, which resets it, has to come last.
    const Case cases[] {
        { "garbage", { 'n', 'o', 'p', 'e' }, 0.7, 0 },
        { "empty", {}, 0.7, 0 },
        { "the saved block", saved.data, 0.0, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reported.clear();
        // Data that cannot be read is still answered with success and leaves the values alone; the
        // five reports follow in that case as well.
        EXPECT_EQ (instance->setChunk (juceChunkId, c.data.data(), c.data.size()), Result::success);
        EXPECT_NEAR (*instance->getNormalisedValue ("chorus_depth"), c.depthAfter, 1e-6);

        // With the saved block this is 2 + 5 = 7 reports, otherwise 0 + 5. Fatal because the loop
        // indexes into the list.
        ASSERT_EQ (reported.size(), c.changes + tidewell::parameterTable::count);
        for (size_t i = 0; i < tidewell::parameterTable::count; ++i)
        {
            // Skips the reports caused by the changes. The rest follow the parameter list from its
            // start, and as the bypass stands last there, it is not among them.
            const auto& [id, value] = reported[c.changes + i];
            EXPECT_EQ (id, instance->parameters()[i].id);
            EXPECT_EQ (value, *instance->getNormalisedValue (id));
        }
    }
    EXPECT_EQ (*instance->getNormalisedValue ("stereo_proc"), 1.0);
}

TEST_F (AaxInstanceTest, ControlsChunkCarriesNormalisedValuesWithoutTheBypass)
{
    ASSERT_EQ (instance->initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    instance->setNormalisedValue ("chorus_speed", 0.3);
    // Switched on so that its absence from the chunk shows: the second instance must still have it
    // off after taking the chunk over.
    instance->setNormalisedValue (masterBypassId, 1.0);

    uint32_t size = 0;
    Chunk chunk;
    ASSERT_EQ (instance->getChunkSize (controlsChunkId, size), Result::success);
    ASSERT_EQ (instance->getChunk (controlsChunkId, chunk), Result::success);
    EXPECT_EQ (chunk.name, "Complete Controls State");
    EXPECT_EQ (chunk.data.size(), size);

    bool equal = false;
    instance->compareActiveChunk (controlsChunkId, chunk.data.data(), chunk.data.size(), equal);
    EXPECT_TRUE (equal);

    // A second instance takes the values over; the bypass is not part of it.
    juce::ScopedJuceInitialiser_GUI gui2;
    EffectInstance other;
    ASSERT_EQ (other.initialise (48000.0, StemFormat::stereo, StemFormat::stereo), Result::success);
    ASSERT_EQ (other.setChunk (controlsChunkId, chunk.data.data(), chunk.data.size()), Result::success);
    for (const auto& p : instance->parameters())
        if (! p.isBypass)
        {
            // Compared exactly, so the chunk must carry the values without rounding.
            EXPECT_EQ (*other.getNormalisedValue (p.id), *instance->getNormalisedValue (p.id)) << p.id;
        }
    EXPECT_EQ (*other.getNormalisedValue (masterBypassId), 0.0);

    // Now the live values differ from the chunk saved earlier, so the comparison must notice it,
    // unlike that of the JUCE chunk.
    instance->setNormalisedValue ("chorus_mix", 0.2);
    instance->compareActiveChunk (controlsChunkId, chunk.data.data(), chunk.data.size(), equal);
    EXPECT_FALSE (equal);

    // Truncated data changes nothing.
    const auto before = *instance->getNormalisedValue ("chorus_speed");
    // Cuts the chunk very early, a little later, and one byte before its end. Each must be refused
    // before any value is applied, even when nearly all of them could be read.
    for (size_t cut : { (size_t) 3, (size_t) 10, chunk.data.size() - 1 })
        EXPECT_EQ (instance->setChunk (controlsChunkId, chunk.data.data(), cut), Result::invalidChunk) << cut;
    EXPECT_EQ (*instance->getNormalisedValue ("chorus_speed"), before);
    // The telling check: the chunk holds 1.0 for this parameter, so applying part of it could show
    // here, while the speed in it equals the current one. The comparison is with 0.2f because the
    // value has been through a float, which 0.2 as a double does not equal.
    EXPECT_EQ (*instance->getNormalisedValue ("chorus_mix"), 0.2f);

    EXPECT_EQ (instance->getChunkSize (fourCC ("abcd"), size), Result::unknownChunk);
}
