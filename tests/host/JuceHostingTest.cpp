// Loads the built VST3 and LV2 plug-ins through JUCE's own hosting, headless,
// as a host sees them: description, buses, parameters, bypass, state and a
// render compared sample for sample with the in-process reference.
//
// This executable takes JUCE from the hosting library that the other hosts
// share and does not link the plug-in's code: everything it knows about the
// plug-in comes through the format. The reference comes from host_reference_render.

#include "JuceHostingFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace ht = tidewell::hosttest;
using ht::JuceHostingTest;
using ht::Kind;
using ht::layout;

namespace
{
std::vector<uint8_t> readFile (const juce::File& f)
{
    std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

// The plug-in's own render and fresh state, from the reference program.
struct Reference
{
    std::vector<std::vector<float>> channels;
    juce::MemoryBlock state;
};

Reference runReference (int ins, int outs, bool setBefore)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tidewell-host-" + juce::String (juce::Time::getHighResolutionTicks()));
    dir.createDirectory();
    const auto audio = dir.getChildFile ("audio.raw"), state = dir.getChildFile ("state.bin");

    juce::ChildProcess child;
    const juce::StringArray args { TIDEWELL_REFERENCE_RENDER, juce::String (ins), juce::String (outs),
                                   setBefore ? "before" : "after", audio.getFullPathName(), state.getFullPathName() };
    Reference r;
    if (! child.start (args) || ! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
    {
        ADD_FAILURE() << "reference render failed: " << child.readAllProcessOutput();
        dir.deleteRecursively();
        return r;
    }

    const auto bytes = readFile (audio);
    const auto perChannel = (size_t) ht::numSamples;
    EXPECT_EQ (bytes.size(), perChannel * sizeof (float) * (size_t) outs);
    for (int c = 0; c < outs && bytes.size() >= perChannel * sizeof (float) * (size_t) outs; ++c)
    {
        r.channels.emplace_back (perChannel);
        std::memcpy (r.channels.back().data(), bytes.data() + (size_t) c * perChannel * sizeof (float), perChannel * sizeof (float));
    }
    const auto stateBytes = readFile (state);
    r.state.append (stateBytes.data(), stateBytes.size());
    dir.deleteRecursively();
    return r;
}

TEST_P (JuceHostingTest, DescribesItself)
{
    const auto& f = GetParam();
    EXPECT_EQ (description.name, f.name);
    EXPECT_EQ (description.manufacturerName, "Vantorelle");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    if (f.kind == Kind::vst3)
    {
        EXPECT_EQ (description.pluginFormatName, "VST3");
        EXPECT_EQ (description.version, "1.0.2"); // the LV2 host reads no version (lv2info checks it)
        EXPECT_EQ (description.category, "Fx|Modulation");
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
        // Stereo by default, whatever configuration the wrapper declares first:
        // a host that never asks for another arrangement still runs it stereo.
        EXPECT_EQ (description.numInputChannels, 2);
        EXPECT_EQ (description.numOutputChannels, 2);
    }
    else
    {
        EXPECT_EQ (description.pluginFormatName, "LV2");
        EXPECT_EQ (description.category, "Chorus Plugin");
        EXPECT_EQ (description.numInputChannels, f.inputs);
        EXPECT_EQ (description.numOutputChannels, f.outputs);
    }
}

TEST_P (JuceHostingTest, OffersExactlyTheDeclaredConfigurations)
{
    const auto& f = GetParam();
    // Both buses active. (The buses are optional, so a host may also
    // deactivate one; that is bus activation, not a channel configuration.)
    struct Candidate
    {
        int ins, outs;
    };
    const Candidate candidates[] { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 }, { 2, 4 }, { 4, 4 }, { 6, 6 } };

    for (auto c : candidates)
    {
        const bool declared = (c.ins == 1 && c.outs == 1) || (c.ins == 1 && c.outs == 2) || (c.ins == 2 && c.outs == 2);
        // The VST3 offers all three; each LV2 plug-in offers only its own.
        const bool expected = f.kind == Kind::vst3 ? declared : (c.ins == f.inputs && c.outs == f.outputs);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout (c.ins, c.outs)), expected) << c.ins << " in, " << c.outs << " out";
    }

    applyLayout();
    EXPECT_EQ (instance->getTotalNumInputChannels(), f.inputs);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), f.outputs);
}

TEST_P (JuceHostingTest, Vst3StartsStereoAndTakesEachConfigurationInTurn)
{
    if (GetParam().kind != Kind::vst3)
        GTEST_SKIP() << "each LV2 plug-in has one configuration, and JUCE's LV2 host starts its buses disabled";

    // Before any layout is applied: stereo in, stereo out.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->getBusesLayout() == layout (2, 2));

    // One instance through every configuration and back to where it started:
    // each one is taken, not only reported as supported.
    struct Step
    {
        int ins, outs;
    };
    for (auto step : { Step { 1, 1 }, Step { 1, 2 }, Step { 2, 2 }, Step { 1, 2 }, Step { 1, 1 }, Step { 2, 2 } })
    {
        SCOPED_TRACE (std::to_string (step.ins) + " in, " + std::to_string (step.outs) + " out");
        ASSERT_TRUE (instance->setBusesLayout (layout (step.ins, step.outs)));
        EXPECT_EQ (instance->getTotalNumInputChannels(), step.ins);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), step.outs);
    }
}

TEST_P (JuceHostingTest, ParametersAsTheHostSeesThem)
{
    const auto& f = GetParam();

    // Texts: the VST3 shows the plug-in's own. The LV2 host makes its own
    // from the control port: "Off"/"On" for a toggle, the scale points' labels
    // for an enumeration, and the value in the port's range for the knobs.
    // Steps: non-discrete parameters have the host's default step count; the
    // LV2's toggle and enumeration are two-valued.
    const int continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    struct Expected
    {
        const char* id;
        const char* name;
        float def;
        const char* textAtZero;
        const char* textAtOne;
        const char* lv2TextAtZero;
        const char* lv2TextAtOne;
        int lv2Steps;
    };
    const Expected order[] {
        { "chorus_on", "Chorus", 1.0f, "Off", "On", "Off", "On", 2 },
        { "chorus_depth", "Chorus Depth", 0.0f, "0.00", "1.00", "0", "10", continuous },
        { "chorus_speed", "Chorus Speed", 0.0f, "0.00", "1.00", "0", "10", continuous },
        { "chorus_mix", "Chorus Mix", 1.0f, "0.00", "1.00", "0", "10", continuous },
        { "stereo_proc", "Processing Mode", 1.0f, "Mono", "Stereo", "Mono", "Stereo", 2 },
    };

    // Creation order in both (the LV2's ports are in that order). VST3: then
    // the wrapper's "Bypass"; LV2: "Bypass" (the lv2:enabled port) first.
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 6);

    const bool vst3 = f.kind == Kind::vst3;
    const int bypassIndex = vst3 ? 5 : 0;
    const int first = vst3 ? 0 : 1;
    EXPECT_EQ (instance->getBypassParameter(), params[bypassIndex]);
    EXPECT_EQ (params[bypassIndex]->getName (64), "Bypass");

    for (size_t i = 0; i < std::size (order); ++i)
    {
        const auto& e = order[i];
        SCOPED_TRACE (e.id);
        auto* p = params[first + (int) i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostId (e.id));
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), e.def);
        EXPECT_FLOAT_EQ (p->getValue(), e.def);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getNumSteps(), vst3 ? continuous : e.lv2Steps);
        EXPECT_EQ (p->getText (0.0f, 64), vst3 ? e.textAtZero : e.lv2TextAtZero);
        EXPECT_EQ (p->getText (1.0f, 64), vst3 ? e.textAtOne : e.lv2TextAtOne);
    }
}

TEST_P (JuceHostingTest, BypassLeavesTheSignalAsItCameIn)
{
    const auto& f = GetParam();
    applyLayout();
    instance->prepareToPlay (ht::sampleRate, ht::blockLength);
    setKnobs();

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValue (1.0f);

    const auto out = render();
    // Skip the first block: the LV2 host hands values over with a block.
    for (int c = 0; c < f.outputs; ++c)
        for (int i = ht::blockLength; i < ht::numSamples; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], ht::input (std::min (c, f.inputs - 1), i)) << "channel " << c << " sample " << i;

    bypass->setValue (0.0f);
    const auto processed = render();
    bool differs = false;
    for (int i = 0; i < ht::numSamples && ! differs; ++i)
        differs = processed[0][(size_t) i] != ht::input (0, i);
    EXPECT_TRUE (differs) << "with the bypass off the chorus processes the signal";
    instance->releaseResources();
}

TEST_P (JuceHostingTest, StateHoldsThePluginsStateBlock)
{
    const auto reference = runReference (GetParam().inputs, GetParam().outputs, true);
    ASSERT_EQ (reference.state.getSize(), 310u);

    if (GetParam().kind == Kind::lv2)
    {
        // The LV2 host needs a processed block before the state is current.
        applyLayout();
        instance->prepareToPlay (ht::sampleRate, ht::blockLength);
        render();
        instance->releaseResources();
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    if (GetParam().kind == Kind::vst3)
    {
        // The host's XML; its IComponent data is the plug-in's block followed
        // by the wrapper's own data.
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (xml->hasTagName ("VST3PluginState"));
        auto* component = xml->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr);
        juce::MemoryBlock data;
        ASSERT_TRUE (data.fromBase64Encoding (component->getAllSubText()));
        ASSERT_GE (data.getSize(), reference.state.getSize());
        EXPECT_EQ (std::memcmp (data.getData(), reference.state.getData(), reference.state.getSize()), 0);
    }
    else
    {
        // A Turtle state whose string is the block in JUCE's base64 form.
        const auto text = state.toString();
        EXPECT_TRUE (text.contains (reference.state.toBase64Encoding())) << text;
    }
}

TEST_P (JuceHostingTest, StateRoundTripsThroughTheHost)
{
    applyLayout();
    instance->prepareToPlay (ht::sampleRate, ht::blockLength);
    setKnobs();
    render();

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->releaseResources();

    juce::String error;
    auto second = manager.createPluginInstance (description, ht::sampleRate, ht::blockLength, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());
    // The LV2 host's values are its ports', which it restores with the state.
    second.swap (instance);
    applyLayout();
    instance->prepareToPlay (ht::sampleRate, ht::blockLength);
    render();
    instance->releaseResources();
    second.swap (instance);

    for (auto [id, value] : { std::pair { "chorus_depth", ht::depth }, std::pair { "chorus_speed", ht::speed },
                              std::pair { "chorus_mix", ht::mix } })
    {
        juce::AudioProcessorParameter* p = nullptr;
        for (auto* candidate : second->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate))
                if (hosted->getParameterID() == hostId (id))
                    p = candidate;
        ASSERT_NE (p, nullptr);
        EXPECT_FLOAT_EQ (p->getValue(), value) << id;
    }
}

TEST_P (JuceHostingTest, RenderMatchesTheInProcessReference)
{
    const auto& f = GetParam();
    // The VST3 host passes values on at once, so they are set before
    // prepareToPlay; the LV2 host re-creates the plug-in inside prepareToPlay
    // and the plug-in reads its ports with the first block, so they are set after it.
    const bool setBefore = f.kind == Kind::vst3;
    const auto reference = runReference (f.inputs, f.outputs, setBefore);
    ASSERT_EQ (reference.channels.size(), (size_t) f.outputs);

    applyLayout();
    if (setBefore)
        setKnobs();
    instance->prepareToPlay (ht::sampleRate, ht::blockLength);
    if (! setBefore)
        setKnobs();

    const auto out = render();
    instance->releaseResources();

    for (int c = 0; c < f.outputs; ++c)
    {
        for (int i = 0; i < ht::numSamples; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], reference.channels[(size_t) c][(size_t) i])
                << "channel " << c << " sample " << i;
    }

    // A render that equals its input would prove nothing about the knobs.
    bool processed = false;
    for (int i = 0; i < ht::numSamples && ! processed; ++i)
        processed = out[0][(size_t) i] != ht::input (0, i);
    EXPECT_TRUE (processed);
}

// How a host lays out its buffers for a process call.
enum class Buffers
{
    distinct, // inputs and outputs apart: the client copies each input into its output
    inPlace,  // each input is its output
    crossed   // input 0 is output 1 and input 1 output 0: the client's general path
};

// The input through the plug-in's own IAudioProcessor, block by block, with
// the host's buffers laid out as given; outputs start as NaN, so a channel the
// client fails to write shows.
std::vector<std::vector<float>> renderThroughProcess (juce::AudioPluginInstance& instance, int ins, int outs, Buffers layoutOfBuffers)
{
    namespace vst = Steinberg::Vst;
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = static_cast<vst::IComponent*> (client.getIComponentPtr()); }
        vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    auto* const component = visitor.component;
    vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr || component->queryInterface (vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk)
    {
        ADD_FAILURE() << "no IAudioProcessor";
        return {};
    }

    const auto n = (size_t) ht::blockLength;
    std::vector<std::vector<float>> inputs ((size_t) ins, std::vector<float> (n)), outputs ((size_t) outs, std::vector<float> (n));
    float* inPointers[2] {};
    float* outPointers[2] {};
    for (int c = 0; c < outs; ++c)
        outPointers[c] = outputs[(size_t) c].data();
    for (int c = 0; c < ins; ++c)
        inPointers[c] = layoutOfBuffers == Buffers::distinct  ? inputs[(size_t) c].data()
                        : layoutOfBuffers == Buffers::inPlace ? outPointers[c]
                                                              : outPointers[1 - c];

    vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = ins;
    inBus.channelBuffers32 = inPointers;
    outBus.numChannels = outs;
    outBus.channelBuffers32 = outPointers;
    vst::ProcessData data {};
    data.processMode = vst::kRealtime;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = ht::blockLength;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    std::vector<std::vector<float>> out ((size_t) outs, std::vector<float> ((size_t) ht::numSamples));
    for (int b = 0; b < ht::numBlocks; ++b)
    {
        for (auto& channel : outputs)
            std::fill (channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());
        for (int c = 0; c < ins; ++c)
            for (int i = 0; i < ht::blockLength; ++i)
                inPointers[c][i] = ht::input (c, b * ht::blockLength + i);

        EXPECT_EQ (processor->process (data), Steinberg::kResultOk);

        for (int c = 0; c < outs; ++c)
            std::memcpy (out[(size_t) c].data() + (size_t) b * n, outPointers[c], sizeof (float) * n);
    }
    processor->release();
    return out;
}

// The VST3 client processes in the host's buffers where it can: outputs apart
// from the inputs, or the same memory; crossed buffers take the general path.
// Each way gives the in-process reference sample for sample.
TEST_P (JuceHostingTest, Vst3ClientGivesTheSameAudioHoweverTheHostLaysOutItsBuffers)
{
    const auto& f = GetParam();
    if (f.kind != Kind::vst3)
        GTEST_SKIP() << "the VST3 client's buffers";
    const auto reference = runReference (f.inputs, f.outputs, true);
    ASSERT_EQ (reference.channels.size(), (size_t) f.outputs);

    for (const auto buffers : { Buffers::distinct, Buffers::inPlace, Buffers::crossed })
    {
        if (buffers == Buffers::crossed && f.inputs != 2)
            continue;
        SCOPED_TRACE ("buffers " + std::to_string ((int) buffers));
        juce::String error;
        instance = manager.createPluginInstance (description, ht::sampleRate, ht::blockLength, error);
        ASSERT_NE (instance, nullptr) << error;
        applyLayout();
        setKnobs();
        instance->prepareToPlay (ht::sampleRate, ht::blockLength);
        const auto out = renderThroughProcess (*instance, f.inputs, f.outputs, buffers);
        instance->releaseResources();
        ASSERT_EQ (out.size(), (size_t) f.outputs);
        for (int c = 0; c < f.outputs; ++c)
            for (int i = 0; i < ht::numSamples; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], reference.channels[(size_t) c][(size_t) i])
                    << "channel " << c << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, JuceHostingTest, ::testing::ValuesIn (ht::formats),
                          [] (const auto& test) { return std::string (test.param.label); });
} // namespace
