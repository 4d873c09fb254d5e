#include "core/Processor.h"

#include "bridge/ParameterListenerEngine.h"
#include "core/ParameterIds.h"
#include "core/ParameterSet.h"

namespace tidewell
{

// Both buses exist from the start but stay disabled until the host wrapper
// applies a layout.
Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      engine (getSampleRate()),
      parameters (*this, nullptr)
{
    createParameters (parameters);

    stateMachine = std::make_unique<ParameterListenerEngine> (PreparedSettings { &sampleRate, &numChannels },
                                                              parameters, *this);

    for (auto* id : ParameterIds::all)
        parameters.addParameterListener (id, stateMachine.get());

    parameters.state = juce::ValueTree (stateTreeType);
}

Processor::~Processor()
{
    for (auto* id : ParameterIds::all)
        parameters.removeParameterListener (id, stateMachine.get());

    // The bridge is always a ParameterListenerEngine; delete it as one.
    delete dynamic_cast<ParameterListenerEngine*> (stateMachine.release());
}

const juce::String Processor::getName() const { return "Tidewell1"; }

void Processor::prepareToPlay (double newSampleRate, int)
{
    // A rate the engine cannot run at (not a number, below 50 Hz, or so high
    // that the 20 ms pre-delay length, rate * 20 in 32 bits, would overflow) is
    // ignored: the last valid preparation stays in use and audio goes on.
    constexpr double lowestRate = 50.0;
    constexpr double highestRate = 4294967295.0 / 20.0;
    if (! (newSampleRate >= lowestRate && newSampleRate <= highestRate))
        return;

    const auto previousRate = sampleRate;
    const auto previousChannels = numChannels;
    const auto previousRoutine = currentRoutine;
    const auto previousMode = currentMode;

    sampleRate = newSampleRate;
    auto* output = getBus (false, 0);
    numChannels = output != nullptr ? output->getNumberOfChannels() : 0;

    ready = false;
    suspendProcessing (true);
    try
    {
        stateMachine->onPrepare();
    }
    catch (const std::bad_alloc&)
    {
        // Never let the failure reach the host. The engine keeps its previous
        // buffers and rate; the processor goes back to the matching settings.
        sampleRate = previousRate;
        numChannels = previousChannels;
        currentRoutine = previousRoutine;
        currentMode = previousMode;
    }
    setCurrentProgram (0);
    suspendProcessing (false);
    ready = sampleRate > 0.0;
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    stateMachine->onAudioBlock();
    (engine.*currentRoutine) (buffer);
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    if (n <= 0)
        return;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }

void Processor::setCurrentProgram (int)
{
    if (! (sampleRate > 0.0))
        return;

    suspendProcessing (true);
    stateMachine->onRefreshAll();
    suspendProcessing (false);
}

const juce::String Processor::getProgramName (int) { return {}; }
void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (parameters.state.getType()))
        {
            ready = false;
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
            ready = true;
        }
    }
    setCurrentProgram (1);
}

} // namespace tidewell
