// The description and the entry points of our AAX host layer. All declared
// values come from the JucePlugin_* build settings.

#include "host/aax/AaxHostLayer.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#ifndef JucePlugin_PreferredChannelConfigurations
#error "The AAX host layer needs JucePlugin_PreferredChannelConfigurations from the build settings"
#endif

namespace tidewell::aaxhost
{
namespace detail
{
// Raised and lowered by EffectInstance's constructor and destructor; canUnloadNow reads it.
std::atomic<int> liveObjects { 0 };
std::atomic<void*> services { nullptr };

std::unique_ptr<juce::AudioProcessor> createPlugin()
{
    return juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);
}

bool isDeclared (const juce::AudioProcessor::BusesLayout& layout)
{
    // The build setting expands to a list of {inputs, outputs} channel counts, so it can
    // initialise this array directly.
    static constexpr short configurations[][2] { JucePlugin_PreferredChannelConfigurations };
    return juce::AudioProcessor::containsLayout (layout, configurations);
}

// Gives the layout as many buses as the processor has, with only the first of each direction
// enabled. With a second input bus, mono to stereo becomes inputs {mono, disabled} and outputs
// {stereo}. Leaving the extra buses out would make a layout that no longer matches the processor's
// bus count.
juce::AudioProcessor::BusesLayout mainLayout (const juce::AudioProcessor& p, const juce::AudioChannelSet& in,
                                              const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    for (int i = 0; i < p.getBusCount (true); ++i)
        layout.inputBuses.add (i == 0 ? in : juce::AudioChannelSet::disabled());
    for (int i = 0; i < p.getBusCount (false); ++i)
        layout.outputBuses.add (i == 0 ? out : juce::AudioChannelSet::disabled());
    return layout;
}
} // namespace detail

std::string fourCCText (uint32_t code)
{
    std::string s (4, ' ');
    // The highest byte comes first, with shifts of 24, 16, 8 and 0: 0x41424344 gives "ABCD".
    for (int i = 0; i < 4; ++i)
        s[(size_t) i] = (char) ((code >> (24 - 8 * i)) & 0xff);
    return s;
}

const std::vector<StemFormat>& knownStemFormats()
{
    static const std::vector<StemFormat> formats { StemFormat::mono, StemFormat::stereo };
    return formats;
}

juce::AudioChannelSet channelSetFor (StemFormat format)
{
    switch (format)
    {
        case StemFormat::mono: return juce::AudioChannelSet::mono();
        case StemFormat::stereo: return juce::AudioChannelSet::stereo();
    }
    // Reached only by a value outside the two enumerators. EffectInstance::preparePlugin takes a
    // disabled set as an unsupported format.
    return juce::AudioChannelSet::disabled();
}

std::optional<int64_t> ComponentDescription::property (uint32_t id) const
{
    for (const auto& p : properties)
        if (p.id == id)
            return p.value;
    return std::nullopt;
}

namespace
{
ComponentDescription describeComponent (juce::AudioProcessor& plugin, StemFormat in, StemFormat out)
{
    const auto inSet = channelSetFor (in), outSet = channelSetFor (out);

    ComponentDescription c { in, out, {} };
    c.properties.push_back ({ PropertyId::manufacturerId, (int64_t) (uint32_t) JucePlugin_AAXManufacturerCode });
    c.properties.push_back ({ PropertyId::productId, (int64_t) (uint32_t) JucePlugin_AAXProductId });
    // The build setting says "disable" and the property says "can", hence the inverted values here
    // and for multi-mono.
    c.properties.push_back ({ PropertyId::canBypass, JucePlugin_AAXDisableBypass ? 0 : 1 });
    c.properties.push_back ({ PropertyId::inputStemFormat, (int64_t) in });
    c.properties.push_back ({ PropertyId::outputStemFormat, (int64_t) out });
    // Going through uint32_t stops sign extension: an ID with its top bit set stays a positive
    // 32-bit number in the 64-bit property instead of turning negative.
    c.properties.push_back ({ PropertyId::plugInIdNative, (int64_t) (uint32_t) plugin.getAAXPluginIDForMainBusConfig (inSet, outSet, false) });
#if ! JucePlugin_AAXDisableAudioSuite
    c.properties.push_back ({ PropertyId::plugInIdAudioSuite, (int64_t) (uint32_t) plugin.getAAXPluginIDForMainBusConfig (inSet, outSet, true) });
#endif
    c.properties.push_back ({ PropertyId::multiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0 : 1 });

    c.midiInputNodes = (JucePlugin_WantsMidiInput || JucePlugin_IsMidiEffect) ? 1 : 0;
    c.midiOutputNodes = (JucePlugin_ProducesMidiOutput || JucePlugin_IsSynth || JucePlugin_IsMidiEffect) ? 1 : 0;

    // A category's upper 16 bits are its group; group 2 holds the meters.
    for (auto* p : plugin.getParameters())
        if ((static_cast<uint32_t> (p->getCategory()) >> 16) == 2)
            ++c.meters;

    // Any input bus beyond the main one counts as a side chain.
    c.sideChainInput = plugin.getBusCount (true) > 1;
    return c;
}
} // namespace

Collection describe (const StemFormatSupport& hostSupports)
{
    // Declared before the processor so that JUCE is initialised when it is built and is shut down
    // only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = detail::createPlugin();

    Collection collection;
    auto& effect = collection.effect;

    // The build's own name goes in front, and removing duplicates keeps first occurrences, so it
    // stays first. The comparison is case-sensitive: names that differ only in case both remain.
    auto names = plugin->getAlternateDisplayNames();
    names.insert (0, JucePlugin_Name);
    names.removeDuplicates (false);
    for (const auto& n : names)
        effect.names.push_back (n.toStdString());

    effect.categories.push_back ((uint32_t) JucePlugin_AAXCategory);

    // Every pair of formats the host supports, offered to the describe-time
    // processor; the declared configurations decide which become components.
    const bool hasInput = plugin->getBusCount (true) > 0, hasOutput = plugin->getBusCount (false) > 0;
    // Without a main bus in both directions there are no pairs to offer, and the component list
    // stays empty.
    if (hasInput && hasOutput)
    {
        for (auto in : knownStemFormats())
        {
            for (auto out : knownStemFormats())
            {
                // An empty host callback supports nothing, so it yields no components rather than
                // a call through an empty function.
                if (! (hostSupports && hostSupports (in) && hostSupports (out)))
                    continue;

                const auto layout = detail::mainLayout (*plugin, channelSetFor (in), channelSetFor (out));
                // Both tests are needed: the first asks the build's declared list, the second asks
                // the processor itself. preparePlugin applies the same two, so a described pair is
                // judged by the same rules when an instance starts.
                if (detail::isDeclared (layout) && plugin->checkBusesLayoutSupported (layout))
                    effect.components.push_back (describeComponent (*plugin, in, out));
            }
        }
    }

    collection.effectIdentifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    collection.manufacturerName = JucePlugin_Manufacturer;
    collection.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    collection.packageVersion = (uint32_t) JucePlugin_VersionCode;
    return collection;
}

namespace entry
{
int32_t startup (void* host)
{
    // Only the pointer is kept, for hostServices to hand out until shutdown clears it.
    detail::services = host;
    return 0;
}

int32_t registerPlugin (const StemFormatSupport& hostSupports, Collection& out)
{
    // Each call builds a temporary processor, reads it and destroys it again.
    out = describe (hostSupports);
    return 0;
}

int32_t registerComponent() { return 0; }
void* getClassFactory() { return nullptr; }
// 0 means the module may be unloaded; 1 is returned while at least one EffectInstance exists.
int32_t canUnloadNow() { return detail::liveObjects.load() == 0 ? 0 : 1; }

int32_t shutdown()
{
    detail::services = nullptr;
    return 0;
}

int32_t getSdkVersion (uint64_t* version)
{
    // A null pointer is accepted, and the call still returns 0.
    if (version != nullptr)
        *version = sdkVersion;
    return 0;
}

void* hostServices() { return detail::services.load(); }
} // namespace entry

} // namespace tidewell::aaxhost
