// One plug-in instance behind our AAX host layer: how the host's calls land on
// the processor.

#include "host/aax/AaxHostLayer.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tidewell::aaxhost
{
namespace detail
{
// These repeat the definitions in AaxDescription.cpp and must keep the same signatures, or linking
// fails.
extern std::atomic<int> liveObjects;
std::unique_ptr<juce::AudioProcessor> createPlugin();
bool isDeclared (const juce::AudioProcessor::BusesLayout&);
juce::AudioProcessor::BusesLayout mainLayout (const juce::AudioProcessor&, const juce::AudioChannelSet&,
                                              const juce::AudioChannelSet&);
} // namespace detail

namespace
{
// Control surfaces cope with at most this many steps.
int32_t safeNumberOfSteps (const juce::AudioProcessorParameter& p) { return juce::jmin (p.getNumSteps(), 2048); }

// Uses the processor's own parameter ID where there is one, else the position in the list. An
// index-based ID changes meaning if parameters are reordered.
std::string parameterIdOf (juce::AudioProcessorParameter& p, int index)
{
#if JUCE_FORCE_USE_LEGACY_PARAM_IDS
    juce::ignoreUnused (p);
    return std::to_string (index);
#else
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
        return hosted->getParameterID().toStdString();
    return std::to_string (index);
#endif
}

const char* controlsChunkName = "Complete Controls State";

// Lowest byte first whatever the machine's byte order: 0x00000102 is written as 02 01 00 00.
void appendU32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
}

// Each byte is widened before shifting, so the top byte cannot overflow a signed int. Reading
// bytewise also lets p be unaligned. The caller must have checked that four bytes are there.
uint32_t readU32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
} // namespace

// Per-instance host plumbing: the processor listener that reports editor
// changes to the host, and the chunk block handed from "size" to "data" on
// the same thread.
class EffectInstance::Impl : private juce::AudioProcessorListener
{
public:
    // The owner's plugin must already exist. Its parameter list is still empty at this point, so
    // changes find no ID and go unreported until the list is built.
    Impl (EffectInstance& o, HostNotifications n) : owner (o), notifications (std::move (n))
    {
        owner.plugin->addListener (this);
    }

    // Needs the processor alive, which is why the instance destroys this object before its plugin.
    ~Impl() override { owner.plugin->removeListener (this); }

    // Host thread: a value set by the host reaches the processor's listeners
    // (the bridge) but is not reported back to the host.
    void setFromHost (juce::AudioProcessorParameter& p, float value)
    {
        // An unchanged value stops here, without a call to any listener.
        if (value == p.getValue())
            return;

        // setValue alone tells no listener, so the message is sent separately. The flag is up
        // during that send, and audioProcessorParameterChanged returns early when it sees it;
        // otherwise the host would hear its own change back.
        p.setValue (value);
        const juce::ScopedValueSetter<bool> fromHost (settingFromHost, true);
        p.sendValueChangedMessageToListeners (value);
    }

    void report (const std::string& id, double value)
    {
        if (notifications.parameterReported)
            notifications.parameterReported (id, value);
    }

    // A state block captured by getChunkSize, with isValid telling whether it still waits to be
    // collected by getChunk.
    struct ChunkBlock
    {
        juce::MemoryBlock data;
        bool isValid = false;
    };

    mutable juce::ThreadLocalValue<ChunkBlock> chunkBlocks;
    juce::HeapBlock<float*> channelPointers;
    int channelCapacity = 0;

private:
    // Goes from the processor's index to the object, then to the ID at the same position in the
    // instance's lists. An index out of range, or a list not yet built, gives an empty string,
    // which the callbacks take as nothing to report.
    std::string idForIndex (int index) const
    {
        auto* p = index >= 0 && index < owner.plugin->getParameters().size() ? owner.plugin->getParameters()[index] : nullptr;
        for (size_t i = 0; i < owner.parameterObjects.size(); ++i)
            if (owner.parameterObjects[i] == p)
                return owner.parameterList[i].id;
        return {};
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (settingFromHost)
            return;

        if (const auto id = idForIndex (index); ! id.empty())
            report (id, value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (const auto id = idForIndex (index); ! id.empty() && notifications.gesture)
            notifications.gesture (id, true);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (const auto id = idForIndex (index); ! id.empty() && notifications.gesture)
            notifications.gesture (id, false);
    }

    // The interface requires it; changes other than parameter values and gestures are not passed
    // on.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    EffectInstance& owner;
    // Either callback may be empty, so each is tested before it is called.
    HostNotifications notifications;
    // Set only around a host-originated change, on that host thread.
    static thread_local bool settingFromHost;
};

// One flag per thread: a host change in progress on one thread does not silence an editor change
// reported from another.
thread_local bool EffectInstance::Impl::settingFromHost = false;

EffectInstance::EffectInstance (const Factory& factory, HostNotifications notifications)
    : plugin (factory ? factory() : detail::createPlugin())
{
    jassert (plugin != nullptr);
    // Comes after the plugin is in place, because Impl registers itself with it at once.
    impl = std::make_unique<Impl> (*this, std::move (notifications));
    ++detail::liveObjects;
}

EffectInstance::~EffectInstance()
{
    // The order matters: resources are released while the processor exists, the listener is
    // removed next, and only then is the processor destroyed. The count drops last, so
    // canUnloadNow does not allow unloading while the processor is still being torn down.
    uninitialise();
    impl.reset();
    plugin.reset();
    --detail::liveObjects;
}

Result EffectInstance::initialise (double newSampleRate, StemFormat input, StemFormat output)
{
    sampleRate = newSampleRate;
    inputFormat = input;
    outputFormat = output;
    // Set before the formats are tried, so after a refusal reset tries the same formats instead of
    // answering notInitialised.
    hasFormats = true;

    const auto result = preparePlugin();
    // Built once, on the first success. Later calls keep the same IDs and parameter objects, even
    // with other formats.
    if (result == Result::success && parameterList.empty())
        buildParameterList();
    return result;
}

Result EffectInstance::reset()
{
    return hasFormats ? preparePlugin() : Result::notInitialised;
}

Result EffectInstance::uninitialise()
{
    // The flag makes repeated calls harmless: releaseResources runs once for each time the
    // processor was prepared.
    if (prepared)
    {
        prepared = false;
        plugin->releaseResources();
    }
    return Result::success;
}

// Checks the formats, applies the layout if it differs, then prepares. Each refusal also releases
// the processor, so process gives silence afterwards rather than running with the earlier layout.
Result EffectInstance::preparePlugin()
{
    const auto inSet = channelSetFor (inputFormat), outSet = channelSetFor (outputFormat);
    const auto layout = detail::mainLayout (*plugin, inSet, outSet);

    // channelSetFor returns a disabled set for a format it does not know.
    const bool known = ! inSet.isDisabled() && ! outSet.isDisabled();
    if (! known || ! detail::isDeclared (layout) || ! plugin->checkBusesLayoutSupported (layout))
    {
        uninitialise();
        return Result::unsupportedFormat;
    }

    const bool layoutChanged = plugin->getBusesLayout() != layout;
    if (layoutChanged && ! plugin->setBusesLayout (layout))
    {
        uninitialise();
        return Result::unsupportedFormat;
    }

    if (layoutChanged || ! prepared)
    {
        uninitialise();
        // The prepared size never shrinks: after preparing for 512, a last block of 256 still
        // gives 512.
        maxBufferSize = juce::jmax (maxBufferSize, lastBufferSize);
        plugin->setRateAndBufferSizeDetails (sampleRate, maxBufferSize);
        plugin->prepareToPlay (sampleRate, maxBufferSize);
    }

    prepared = true;
    return Result::success;
}

namespace
{
void clearOutputs (float* const* outputs, int numOuts, int numSamples)
{
    for (int ch = 0; ch < numOuts; ++ch)
        juce::FloatVectorOperations::clear (outputs[ch], numSamples);
}
} // namespace

void EffectInstance::process (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (numSamples <= 0)
        return;

    const auto numIns = plugin->getTotalNumInputChannels();
    const auto numOuts = plugin->getTotalNumOutputChannels();

    // Held for the whole block, so the prepared and suspended tests below stay valid against
    // anything that changes the processor under this same lock.
    const juce::ScopedLock lock (plugin->getCallbackLock());

    // Silence while the plug-in cannot run, and for more inputs than outputs,
    // which no declared configuration has.
    if (! prepared || plugin->isSuspended() || numIns > numOuts)
    {
        clearOutputs (outputs, numOuts, numSamples);
        return;
    }
    if (numOuts == 0)
        return;

    auto** channels = routeInputsToOutputs (inputs, outputs, numIns, numOuts, numSamples);
    followBlockLength (numSamples);

    juce::AudioBuffer<float> buffer (channels, numOuts, numSamples);
    juce::MidiBuffer midi;

    // A processor with its own bypass parameter handles bypass inside processBlock. Only the
    // substitute parameter made in buildParameterList leads to processBlockBypassed.
    if (isBypassed() && plugin->getBypassParameter() == nullptr)
        plugin->processBlockBypassed (buffer, midi);
    else
        plugin->processBlock (buffer, midi);
}

// The processor works in place on the host's outputs: each input is copied
// onto its output (unless the host passed the same buffer), the outputs
// without an input start silent.
float** EffectInstance::routeInputsToOutputs (const float* const* inputs, float* const* outputs,
                                              int numIns, int numOuts, int numSamples)
{
    // The pointer array only grows, so blocks with the same or fewer channels allocate nothing
    // here.
    if (impl->channelCapacity < numOuts)
    {
        impl->channelPointers.allocate ((size_t) numOuts, true);
        impl->channelCapacity = numOuts;
    }

    auto** channels = impl->channelPointers.get();
    for (int ch = 0; ch < numOuts; ++ch)
    {
        channels[ch] = outputs[ch];
        if (ch < numIns)
        {
            // memmove rather than memcpy, as the two buffers of a channel may overlap without
            // being the same.
            if (inputs[ch] != outputs[ch])
                std::memmove (outputs[ch], inputs[ch], (size_t) numSamples * sizeof (float));
        }
        else
        {
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);
        }
    }
    return channels;
}

// Tells the processor each new block length; only a block longer than any
// prepared for needs a new preparation.
void EffectInstance::followBlockLength (int numSamples)
{
    // With 512 prepared, a block of 256 only updates the processor's details. A block of 1024
    // raises the maximum and prepares again, inside the callback lock that process holds.
    if (lastBufferSize == numSamples)
        return;

    lastBufferSize = numSamples;
    plugin->setRateAndBufferSizeDetails (sampleRate, lastBufferSize);

    if (numSamples > maxBufferSize)
    {
        maxBufferSize = numSamples;
        plugin->setRateAndBufferSizeDetails (sampleRate, maxBufferSize);
        plugin->prepareToPlay (sampleRate, maxBufferSize);
    }
}

// Fills two parallel lists: parameterObjects[i] is the object described by parameterList[i].
// Lookups by ID rely on that, so both must change together.
void EffectInstance::buildParameterList()
{
    auto& params = plugin->getParameters();

    juce::AudioProcessorParameter* bypass = plugin->getBypassParameter();
    if (bypass == nullptr)
    {
        // The host is always given a bypass. This substitute is not added to the processor, which
        // never sees it; isBypassed reads it instead.
        ownedBypass = std::make_unique<juce::AudioParameterBool> (masterBypassId, "Master Bypass", false);
        bypass = ownedBypass.get();
    }

    parameterObjects.clear();
    for (auto* p : params)
        parameterObjects.push_back (p);
    // A processor's own bypass is usually in its list already and must not appear twice. One that
    // is not there goes last, leaving the other positions as they are.
    if (! params.contains (bypass))
        parameterObjects.push_back (bypass);

    parameterList.clear();
    for (size_t i = 0; i < parameterObjects.size(); ++i)
    {
        auto* p = parameterObjects[i];
        ParameterInfo info;
        info.isBypass = p == bypass;
        // The bypass goes by one fixed ID whichever object plays the part, even if the processor
        // names it otherwise.
        info.id = info.isBypass ? std::string (masterBypassId) : parameterIdOf (*p, (int) i);
        info.name = p->getName (31).toStdString();
        info.shortName = p->getName (4).toStdString();
        info.defaultValue = (double) p->getDefaultValue();
        info.numSteps = safeNumberOfSteps (*p);
        info.automatable = p->isAutomatable();
        info.discrete = p->isDiscrete();
        info.orientationInverted = p->isOrientationInverted();
        parameterList.push_back (std::move (info));
    }
}

juce::AudioProcessorParameter* EffectInstance::findParameter (const std::string& id) const
{
    // A linear search in which the first match wins. Before the first successful initialise the
    // list is empty and every ID is unknown.
    for (size_t i = 0; i < parameterList.size(); ++i)
        if (parameterList[i].id == id)
            return parameterObjects[i];
    return nullptr;
}

bool EffectInstance::isBypassed() const
{
    // The processor's own bypass takes precedence, and exactly 0.5 counts as bypassed.
    if (auto* p = plugin->getBypassParameter())
        return p->getValue() >= 0.5f;
    return ownedBypass != nullptr && ownedBypass->get();
}

std::optional<double> EffectInstance::getNormalisedValue (const std::string& id) const
{
    if (auto* p = findParameter (id))
        return (double) p->getValue();
    return std::nullopt;
}

Result EffectInstance::setNormalisedValue (const std::string& id, double value)
{
    auto* p = findParameter (id);
    if (p == nullptr)
        return Result::unknownParameter;
    // NaN and infinities are dropped but still answered with success; clamping could not make a
    // usable value of NaN.
    if (! std::isfinite (value))
        return Result::success;

    // Clamped before it is narrowed to float, so 1.7 arrives as 1.0.
    impl->setFromHost (*p, (float) juce::jlimit (0.0, 1.0, value));
    return Result::success;
}

std::optional<std::string> EffectInstance::toText (const std::string& id, double normalised, int maxLength) const
{
    if (auto* p = findParameter (id))
        return p->getText ((float) normalised, maxLength).toStdString();
    return std::nullopt;
}

std::optional<double> EffectInstance::fromText (const std::string& id, const std::string& text) const
{
    if (auto* p = findParameter (id))
        return (double) p->getValueForText (juce::String (text));
    return std::nullopt;
}

std::optional<std::string> EffectInstance::nameOfLength (const std::string& id, int maxLength) const
{
    if (auto* p = findParameter (id))
        return p->getName (maxLength).toStdString();
    return std::nullopt;
}

std::optional<uint32_t> EffectInstance::chunkIdFromIndex (int32_t index) const
{
    // Two chunks exist; any other index, negative ones included, gives nothing.
    if (index == 0)
        return controlsChunkId;
    if (index == 1)
        return juceChunkId;
    return std::nullopt;
}

// 'elck': for every parameter but the bypass, in host order, the ID's length
// (32-bit little-endian), the ID and the normalised value (32-bit float bits,
// little-endian).
std::vector<uint8_t> EffectInstance::controlsChunk() const
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        if (parameterList[i].isBypass)
            continue;

        // A parameter "mix" at 1.0 takes 4 + 3 + 4 = 11 bytes: 03 00 00 00, the three letters,
        // then 00 00 80 3f.
        const auto& id = parameterList[i].id;
        appendU32 (out, (uint32_t) id.size());
        out.insert (out.end(), id.begin(), id.end());

        const float value = parameterObjects[i]->getValue();
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        appendU32 (out, bits);
    }
    return out;
}

Result EffectInstance::getChunkSize (uint32_t id, uint32_t& size) const
{
    if (id == controlsChunkId)
    {
        // Builds the whole chunk just to measure it. Its length depends only on the IDs, so values
        // that change before getChunk do not alter it.
        size = (uint32_t) controlsChunk().size();
        return Result::success;
    }

    if (id != juceChunkId)
        return Result::unknownChunk;

    // The state is captured now and kept for this thread, so getChunk returns exactly the bytes
    // whose size was announced, even if the processor changes in between.
    auto& block = impl->chunkBlocks.get();
    block.data.reset();
    plugin->getStateInformation (block.data);
    block.isValid = true;
    size = (uint32_t) block.data.getSize();
    return Result::success;
}

Result EffectInstance::getChunk (uint32_t id, Chunk& out) const
{
    if (id == controlsChunkId)
    {
        out = { id, controlsChunkName, controlsChunk() };
        return Result::success;
    }

    if (id != juceChunkId)
        return Result::unknownChunk;

    auto& block = impl->chunkBlocks.get();
    // Fails when this thread has not asked for the size first, or has already collected the block:
    // each capture can be fetched once.
    if (! block.isValid)
        return Result::chunkNotRequested;

    const auto* bytes = static_cast<const uint8_t*> (block.data.getData());
    out = { id, {}, std::vector<uint8_t> (bytes, bytes + block.data.getSize()) };
    block.isValid = false;
    return Result::success;
}

Result EffectInstance::setChunk (uint32_t id, const void* data, size_t size)
{
    if (id == juceChunkId)
    {
        // Success whether or not the block was accepted; then the host is told
        // every parameter's value, as the block may have changed any of them.
        plugin->setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

        for (size_t i = 0; i < parameterList.size(); ++i)
            if (! parameterList[i].isBypass)
                impl->report (parameterList[i].id, (double) parameterObjects[i]->getValue());

        return Result::success;
    }

    if (id != controlsChunkId)
        return Result::unknownChunk;

    // Parse completely before applying anything: a malformed chunk changes nothing.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> values;
    const auto* p = static_cast<const uint8_t*> (data);
    size_t pos = 0;
    while (pos < size)
    {
        // The checks subtract from size instead of adding to pos, so a huge length cannot wrap
        // round. Length is tested first, which keeps the second subtraction from going below zero.
        // For the 11-byte example, 7 bytes remain after the length, and 7 - 3 leaves the 4 needed.
        if (size - pos < 4)
            return Result::invalidChunk;
        const auto length = (size_t) readU32 (p + pos);
        pos += 4;
        if (size - pos < length || size - pos - length < 4)
            return Result::invalidChunk;
        const std::string paramId (reinterpret_cast<const char*> (p + pos), length);
        pos += length;
        const auto bits = readU32 (p + pos);
        pos += 4;

        float value;
        std::memcpy (&value, &bits, sizeof value);
        // Unknown IDs, the substitute bypass and non-finite values are skipped without failing the
        // chunk, so the remaining entries still apply.
        auto* param = findParameter (paramId);
        if (param != nullptr && param != ownedBypass.get() && std::isfinite (value))
            values.emplace_back (param, juce::jlimit (0.0f, 1.0f, value));
    }

    // Applied in chunk order, so the last entry wins if an ID is repeated. setFromHost keeps these
    // changes from being reported back.
    for (auto& [param, value] : values)
        impl->setFromHost (*param, value);

    return Result::success;
}

Result EffectInstance::compareActiveChunk (uint32_t id, const void* data, size_t size, bool& isEqual) const
{
    if (id == juceChunkId)
    {
        // The processor's own state is reported as equal without looking at the data.
        isEqual = true;
        return Result::success;
    }

    if (id != controlsChunkId)
        return Result::unknownChunk;

    const auto current = controlsChunk();
    // A byte-for-byte comparison, so the order of the parameters counts as well as their values.
    // The size test for zero keeps memcmp from being given null pointers.
    isEqual = size == current.size() && (size == 0 || std::memcmp (data, current.data(), size) == 0);
    return Result::success;
}

} // namespace tidewell::aaxhost
