#include "core/Processor.h"

#include "bridge/ParameterListenerEngine.h"
#include "bridge/RoutineSelection.h"
#include "core/ParameterIds.h"
#include "core/ParameterSet.h"
#include "core/StateBlock.h"
#include "dsp/ChorusEngine.h"
#include "editor/Editor.h"

#include <algorithm>
#include <utility>

namespace tidewell
{

namespace
{
// The parameters as the saved state knows them: IDs and defaults, in
// creation order.
const SavedState::ParameterList& stateParameters()
{
    static const SavedState::ParameterList list = [] {
        SavedState::ParameterList l;
        for (const auto& definition : parameterTable::table)
            l.push_back ({ definition.id, definition.defaultValue });
        return l;
    }();
    return list;
}
}

// Both buses exist from the start but stay disabled until the host wrapper
// applies a layout.
Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      engine (std::make_unique<ChorusEngine> (getSampleRate())),
      currentRoutine (&ChorusEngine::copyFirstChannel),
      parameters (*this, nullptr)
{
    createParameters (parameters);

    stateMachine = std::make_unique<ParameterListenerEngine> (PreparedSettings { &sampleRate, &numChannels },
                                                              parameters, *this, *engine,
                                                              RoutineSelection { currentRoutine, currentMode },
                                                              ready);

    for (auto* id : ParameterIds::all)
        parameters.addParameterListener (id, stateMachine.get());

    // The children are laid out in creation order here: the parameter state
    // would otherwise append them in ID order, and the saved block lists them
    // in creation order.
    parameters.state = SavedState::initialTree (stateTreeType, stateParameters());
}

Processor::~Processor()
{
    for (auto* id : ParameterIds::all)
        parameters.removeParameterListener (id, stateMachine.get());

    // Before the parameters it refers to.
    stateMachine.reset();
}

const juce::String Processor::getName() const { return JucePlugin_Name; }

void Processor::prepareToPlay (double newSampleRate, int)
{
    // A rate the engine cannot run at (not a number, below 50 Hz, or so high
    // that the 20 ms pre-delay length, rate * 20 in 32 bits, would overflow) is
    // ignored: the last valid preparation stays in use and audio goes on.
    constexpr double lowestRate = 50.0;
    constexpr double highestRate = 4294967295.0 / 20.0;
    if (! (newSampleRate >= lowestRate && newSampleRate <= highestRate))
        return;

    // Once the gate is closed no notification is still writing the engine,
    // so nothing overlaps its preparation.
    closeNotificationGate();
    suspendProcessing (true);

    // Written inside the suspension: the audio thread reads numChannels when
    // it selects a routine.
    const auto previousRate = sampleRate;
    const auto previousChannels = numChannels;
    const auto previousRoutine = currentRoutine;
    const auto previousMode = currentMode;

    sampleRate = newSampleRate;
    auto* output = getBus (false, 0);
    numChannels = output != nullptr ? output->getNumberOfChannels() : 0;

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
    // Open the gate before the full refresh, not after it: a change that
    // arrives meanwhile is then either read by the refresh or acted on by
    // the bridge, never lost.
    ready = sampleRate > 0.0;
    setCurrentProgram (0);
    suspendProcessing (false);
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    stateMachine->onAudioBlock();
    ((*engine).*currentRoutine) (buffer);
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Only channels the buffer really has: a host may pass fewer than the layout.
    const auto last = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = getTotalNumInputChannels(); ch < last; ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

float Processor::getLeftVoiceDelayMs() const noexcept { return engine->voiceLeft.delayMs; }

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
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

// Host thread. copyState flushes the changed values into the tree first.
void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (savedState.getLock());
    savedState.save (parameters.copyState(), destData);
}

// Host thread. Bad data restores nothing; the refresh runs in every case.
void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const juce::ScopedLock lock (savedState.getLock());
        auto restored = StateBlock::read (data, sizeInBytes);

        if (restored.isValid()
            && restored.getType().toString().equalsIgnoreCase (parameters.state.getType().toString()))
        {
            closeNotificationGate();
            parameters.replaceState (savedState.prepareRestore (std::move (restored), stateParameters()));
            ready = true;
        }
    }

    setCurrentProgram (1);
}

void Processor::closeNotificationGate()
{
    stateMachine->closeGate();
}

} // namespace tidewell
