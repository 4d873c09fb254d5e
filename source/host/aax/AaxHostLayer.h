#pragma once

// Our own AAX host-boundary layer. The AAX SDK and JUCE's AAX wrapper are not
// part of this build; this layer does what the plug-in relies on them for, in
// plain C++ that a test can drive the way an AAX host would: the description
// of the plug-in, the parameter list as the host sees it, the per-instance
// calls (initialise, process, parameters, chunks, uninitialise) and the
// observable answers of the exported entry points.
//
// Everything it declares comes from the same JucePlugin_* build settings that
// configure the real formats (config/PluginIdentity.cmake, through JUCE's
// CMake), so an AAX build and this layer cannot disagree.
//
// Result codes, property numbers and chunk formats that the plug-in's own
// declaration does not fix are this layer's choice.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewell::aaxhost
{

// Four ASCII characters, the first in the most significant byte.
constexpr uint32_t fourCC (const char (&code)[5])
{
    return ((uint32_t) (uint8_t) code[0] << 24) | ((uint32_t) (uint8_t) code[1] << 16)
           | ((uint32_t) (uint8_t) code[2] << 8) | (uint32_t) (uint8_t) code[3];
}

std::string fourCCText (uint32_t code);

// A host channel format. Only the two the plug-in can declare are named;
// any other value is a format the plug-in does not know.
enum class StemFormat : uint32_t
{
    mono = 0x00000001,
    stereo = 0x00010002,
};

// The stem formats the layer knows, in the order descriptions are built.
const std::vector<StemFormat>& knownStemFormats();

// Result of a host call. 0 is success.
enum class Result : int32_t
{
    success = 0,
    unsupportedFormat = -20001, // initialisation for an undeclared configuration
    unknownParameter = -20002,
    unknownChunk = -20003,
    invalidChunk = -20004,      // malformed data for a chunk this layer owns
    chunkNotRequested = -20005, // chunk data asked for without its size, on this thread
    notInitialised = -20006,
};

// Component property numbers, in the order every component lists them.
namespace PropertyId
{
constexpr uint32_t manufacturerId = 11;
constexpr uint32_t productId = 12;
constexpr uint32_t plugInIdNative = 13;
constexpr uint32_t plugInIdAudioSuite = 14;
constexpr uint32_t inputStemFormat = 51;
constexpr uint32_t outputStemFormat = 52;
constexpr uint32_t canBypass = 60;
constexpr uint32_t multiMonoSupport = 304;
}

struct Property
{
    uint32_t id;
    int64_t value;

    bool operator== (const Property& o) const { return id == o.id && value == o.value; }
};

struct ComponentDescription
{
    StemFormat input, output;
    std::vector<Property> properties; // in declaration order
    int midiInputNodes = 0, midiOutputNodes = 0, meters = 0;
    bool sideChainInput = false;

    std::optional<int64_t> property (uint32_t id) const;
};

struct EffectDescription
{
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<ComponentDescription> components;
};

// What the host registers for the plug-in file.
struct Collection
{
    std::string effectIdentifier;
    EffectDescription effect;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
};

// The host's answer to "which stem formats do you support".
using StemFormatSupport = std::function<bool (StemFormat)>;

// Runs the description (host thread): creates a describe-time processor
// through the plug-in factory, queries it and destroys it.
Collection describe (const StemFormatSupport& hostSupports);

// The channel set a stem format stands for; disabled() for a format the layer
// does not know.
juce::AudioChannelSet channelSetFor (StemFormat);

// The exported entry points, as the host observes them.
namespace entry
{
int32_t startup (void* hostServices);                               // keeps the host's service interface; 0
int32_t registerPlugin (const StemFormatSupport&, Collection& out); // the description; 0
int32_t registerComponent();                                        // no further components; 0
void* getClassFactory();                                            // none: nullptr
int32_t canUnloadNow();                                             // 0 once no plug-in object is alive, else 1
int32_t shutdown();                                                 // releases the host's service interface; 0
int32_t getSdkVersion (uint64_t* version);                          // 0x0000020300BF7318; 0
void* hostServices();                                               // what startup kept, nullptr after shutdown
constexpr uint64_t sdkVersion = 0x0000020300BF7318ull;
}

// The host-facing view of one parameter.
struct ParameterInfo
{
    std::string id;          // the parameter's own ID ("MasterBypassID" for the bypass)
    std::string name;        // cut to 31 characters
    std::string shortName;   // cut to 4 characters
    double defaultValue = 0; // normalised
    int32_t numSteps = 0;
    bool automatable = true;
    bool discrete = false;
    bool orientationInverted = false;
    bool isBypass = false;
};

// Identifier of the master bypass parameter that the layer adds.
inline constexpr const char* masterBypassId = "MasterBypassID";

inline constexpr uint32_t juceChunkId = fourCC ("juce");
inline constexpr uint32_t controlsChunkId = fourCC ("elck");

struct Chunk
{
    uint32_t id = 0;
    std::string name;
    std::vector<uint8_t> data;
};

// What the layer reports back to the host: parameter values it must show
// again (after a state restore, or a change made in the editor), with the
// gesture that brackets an editor change.
struct HostNotifications
{
    std::function<void (const std::string& id, double normalised)> parameterReported;
    std::function<void (const std::string& id, bool starting)> gesture;
};

// One plug-in instance, as the host's effect-parameters object and algorithm
// see it. Host calls other than process() come from the host's non-audio
// threads; process() from its audio thread.
class EffectInstance
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // The default factory is the plug-in's own (createPluginFilter).
    explicit EffectInstance (const Factory& factory = {}, HostNotifications notifications = {});
    ~EffectInstance();

    // Initialisation and reset of the algorithm data: the stem formats become
    // the bus layout, then prepareToPlay with the host's rate and the longest
    // block length so far (1024 until the host has delivered a block).
    // An undeclared configuration fails and leaves the processor unprepared.
    Result initialise (double sampleRate, StemFormat input, StemFormat output);
    Result reset();
    Result uninitialise();
    bool isPrepared() const noexcept { return prepared; }

    // Audio thread. inputs/outputs hold the host's channels for the current
    // configuration; they may be the same buffers.
    void process (const float* const* inputs, float* const* outputs, int numSamples);

    // Parameters, in host order, the master bypass last.
    const std::vector<ParameterInfo>& parameters() const noexcept { return parameterList; }
    std::optional<double> getNormalisedValue (const std::string& id) const;
    Result setNormalisedValue (const std::string& id, double value);
    std::optional<std::string> toText (const std::string& id, double normalised, int maxLength) const;
    std::optional<double> fromText (const std::string& id, const std::string& text) const;
    std::optional<std::string> nameOfLength (const std::string& id, int maxLength) const;
    bool isBypassed() const;

    // Chunks: index 0 'elck' (every parameter's normalised value except the
    // bypass), index 1 'juce' (the processor's state block).
    int32_t numberOfChunks() const noexcept { return 2; }
    std::optional<uint32_t> chunkIdFromIndex (int32_t index) const;
    Result getChunkSize (uint32_t id, uint32_t& size) const;
    Result getChunk (uint32_t id, Chunk& out) const; // after getChunkSize on the same thread
    Result setChunk (uint32_t id, const void* data, size_t size);
    Result compareActiveChunk (uint32_t id, const void* data, size_t size, bool& isEqual) const;

    juce::AudioProcessor& processor() noexcept { return *plugin; }

private:
    class Impl;
    Result preparePlugin();
    float** routeInputsToOutputs (const float* const* inputs, float* const* outputs,
                                  int numIns, int numOuts, int numSamples);
    void followBlockLength (int numSamples);
    void buildParameterList();
    juce::AudioProcessorParameter* findParameter (const std::string& id) const;
    std::vector<uint8_t> controlsChunk() const;

    std::unique_ptr<juce::AudioProcessor> plugin;
    std::unique_ptr<juce::AudioParameterBool> ownedBypass;
    std::unique_ptr<Impl> impl;
    std::vector<ParameterInfo> parameterList;
    std::vector<juce::AudioProcessorParameter*> parameterObjects; // same order as parameterList

    double sampleRate = 0.0;
    StemFormat inputFormat = StemFormat::mono, outputFormat = StemFormat::mono;
    bool hasFormats = false;
    bool prepared = false;
    int lastBufferSize = 1024, maxBufferSize = 1024;
};

} // namespace tidewell::aaxhost
