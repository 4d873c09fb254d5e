/*
 * Carries out one render job, from checking its options to committing the files it writes. run
 * settles format, targets, state, automation and source first, then builds a processor with the
 * chosen layout and values. renderAudio streams the source through processAll block by block, and
 * BlockSinks hands the blocks to the plot, the peak measurement, the audio output and the progress
 * listener. The RenderReport is filled in along the way, and later steps such as the plot's texts
 * read what earlier ones stored in it. renderToBuffer uses the same block loop but returns the
 * audio in memory.
 */
#include "render/Renderer.h"

#include "core/ParameterIds.h"
#include "core/StateBlock.h"
#include "render/AudioOutput.h"
#include "render/DemoSignal.h"
#include "render/OutputFiles.h"
#include "render/Plot.h"
#include "render/StandardStreams.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tidewell::render
{

// Values are in the parameters' own units, as setParameterFromHost expects. A parameter left
// without a value here is not touched when the processor is configured.
ParameterChoice demoSettings()
{
    ParameterChoice demo;
    demo[ParameterIds::chorusOn] = 1.0f;
    demo[ParameterIds::chorusDepth] = 4.0f;
    demo[ParameterIds::chorusSpeed] = 1.2f;
    demo[ParameterIds::chorusMix] = 6.0f;
    demo[ParameterIds::stereoProc] = 1.0f;
    return demo;
}

namespace
{
juce::String channelsName (int n) { return n == 1 ? "mono" : n == 2 ? "stereo"
                                                                    : juce::String (n) + " channels"; }

class BufferSource final : public Source
{
public:
    BufferSource (juce::AudioBuffer<float> a, double rate, juce::String d)
        : audio (std::move (a)), sampleRate (rate), description (std::move (d)) {}

    int getNumChannels() const override { return audio.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInSamples() const override { return audio.getNumSamples(); }

    // Nothing is checked here: dest needs at least as many channels as the audio, and position +
    // numSamples must stay within its length. processAll keeps to this by never reading past the
    // total.
    void read (juce::AudioBuffer<float>& dest, juce::int64 position, int numSamples) override
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (dest.getWritePointer (ch), audio.getReadPointer (ch, (int) position), numSamples);
    }

    juce::String describe() const override { return description; }

private:
    juce::AudioBuffer<float> audio;
    double sampleRate;
    juce::String description;
};

// A bus without channels has to be given as disabled; 1 and 2 become JUCE's mono and stereo sets.
juce::AudioChannelSet channelSet (int n)
{
    return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n);
}

// What a host does between creating the processor and the first block.
void prepareForPlayback (Processor& processor, double sampleRate, int blockSize)
{
    // The offline flag, rate and block size are set before prepareToPlay, so the processor can
    // already query them while it allocates and initialises.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Sets every change due at `position` (they are in time order); returns
// where the next one is due, or `total`.
juce::int64 applyChanges (Processor& processor, const std::vector<ParameterChange>& changes, size_t& next,
                          juce::int64 position, juce::int64 total, double sampleRate)
{
    // `next` belongs to the caller and only moves forward, so a change is applied once. Several
    // changes due at the same sample are all set in one call, in list order, and the last one for
    // a parameter wins.
    for (; next < changes.size(); ++next)
    {
        const auto due = changeSample (changes[next].seconds, sampleRate);
        // The result is greater than `position` as long as `position` is below `total`, so the
        // caller's block holds at least one sample and its loop advances. A change due at or after
        // the end only yields `total` and is never set.
        if (due > position)
            return std::min (due, total);
        setParameterFromHost (processor, changes[next].id, changes[next].value);
    }
    return total;
}

// Feeds the whole source through the processor in blocks, as a host's audio
// callback does: input channels filled, output-only channels zeroed, the
// callback lock held around each call, silence while suspended, and a block
// split where a parameter change is due, the change set before it.
// onBlock (buffer, position, numSamples, isInput) sees each block before and after.
template <typename OnBlock>
void processAll (Processor& processor, Source& source, int blockSize, bool bypass,
                 const std::vector<ParameterChange>& changes, OnBlock&& onBlock)
{
    const int inputs = processor.getTotalNumInputChannels();
    const int outputs = processor.getTotalNumOutputChannels();
    // The processor works in place, so one buffer must hold the larger of the input and output
    // channel counts: mono in and stereo out needs two.
    const int channels = std::max (inputs, outputs);
    const auto total = source.getLengthInSamples();

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    size_t nextChange = 0;

    for (juce::int64 position = 0; position < total;)
    {
        const auto due = applyChanges (processor, changes, nextChange, position, total, source.getSampleRate());
        // With blocks of 512, position 1024 and a change due at 1200, this block is 176 samples
        // long; the next round sets the change and goes on from 1200.
        const int n = (int) std::min<juce::int64> (blockSize, due - position);
        // The last argument keeps the existing allocation, which suffices because n is at most
        // blockSize. Old samples are not cleared, so the read and the clearing below must between
        // them fill all the channels.
        buffer.setSize (channels, n, false, false, true);

        source.read (buffer, position, n);
        for (int ch = inputs; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
        // The input must be shown before the processor runs, since its output replaces the input
        // in the same buffer.
        onBlock (buffer, position, n, true);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (processor.isSuspended())
                for (int ch = 0; ch < channels; ++ch)
                    juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
            else if (bypass)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }

        position += n;
        onBlock (buffer, position - n, n, false);
    }
}

// "Chorus on  ·  Depth 4.0  ·  ...", each parameter as its row says.
juce::String settingsText (const std::array<float, parameterTable::count>& values)
{
    // fromUTF8 is needed because juce::String's plain char constructor expects ASCII, and the dot
    // takes two bytes.
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    juce::String text;
    for (size_t i = 0; i < parameterTable::count; ++i)
    {
        const auto& r = parameterTable::table[i].renderer;
        if (i > 0)
            text << dot;
        // A row with an onOption is a switch: from 0.5 up it shows its "on" text, below that the
        // other one. The remaining rows show their value with one decimal.
        if (r.onOption != nullptr)
            text << (values[i] >= 0.5f ? r.onSummary : r.summary);
        else
            text << r.summary << " " << juce::String (values[i], 1);
    }
    return text;
}
} // namespace

std::unique_ptr<Source> makeBufferSource (juce::AudioBuffer<float> audio, double sampleRate, juce::String description)
{
    return std::make_unique<BufferSource> (std::move (audio), sampleRate, std::move (description));
}

Layout chooseLayout (int sourceChannels, bool stereoOut)
{
    // Only mono input leaves a choice of output; for stereo input stereoOut makes no difference.
    if (sourceChannels == 1)
        return { 1, stereoOut ? 2 : 1 };
    if (sourceChannels == 2)
        return { 2, 2 };
    // ioError does not return, so a source with no channels or more than two ends the job here.
    ioError ("the input has " + juce::String (sourceChannels) + " channels; the chorus takes mono or stereo input");
}

juce::MemoryBlock loadStateFile (const juce::File& file)
{
    const auto& name = file.getFullPathName();
    if (file.isDirectory())
        ioError ("cannot read '" + name + "': it is a directory");
    if (! file.existsAsFile())
        ioError ("cannot read '" + name + "': no such file");

    // A state block is a few hundred bytes; anything this large is not one.
    constexpr juce::int64 largestState = 1 << 20;
    // Checked before loading, so a huge file is never read into memory, and the size passed to
    // StateBlock::read as an int stays in range.
    if (file.getSize() > largestState)
        ioError ("'" + name + "' is not a Tidewell1 state file (too large)");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        ioError ("cannot read '" + name + "'");

    // The same check the processor makes before it restores a block: a block
    // it would ignore is an error here, not a silent no-op. What is wrong is
    // said as plainly as the bytes tell it.
    const auto tree = StateBlock::read (data.getData(), (int) data.getSize());
    // From here on the block is known to be unusable; the rest only finds the most fitting
    // message, and each path ends in ioError.
    if (tree.isValid() && tree.getType().toString().equalsIgnoreCase (stateTreeType))
        return data;
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    // Reads a little-endian 32-bit value whatever the machine's byte order: bytes 01 02 00 00 give
    // 513. It does not check the length, so the size test below must come first in its condition.
    const auto field = [&] (size_t at) {
        return (juce::uint32) bytes[at] | (juce::uint32) bytes[at + 1] << 8 | (juce::uint32) bytes[at + 2] << 16
               | (juce::uint32) bytes[at + 3] << 24;
    };
    if (data.getSize() < (size_t) StateBlock::headerSize || field (0) != StateBlock::magicNumber)
        ioError ("'" + name + "' is not a Tidewell1 state file (it does not begin as a saved state does)");
    // Going through int32 makes a length with its top bit set negative, and the `declared > 0`
    // test then rejects it.
    const auto declared = (juce::int64) (juce::int32) field (4);
    // Must be above zero before the first byte after the header may be looked at, as looksSaved
    // does in that order.
    const auto present = (juce::int64) data.getSize() - StateBlock::headerSize;
    // A saved state's text is XML a few hundred bytes long: only that, cut,
    // is a cut state; junk that happens to begin alike is not one at all.
    const bool looksSaved = declared > 0 && declared <= largestState && present > 0 && bytes[StateBlock::headerSize] == '<';
    if (! looksSaved)
        ioError ("'" + name + "' is not a Tidewell1 state file (it does not begin as a saved state does)");
    // Counted as the whole block (header, text and its zero byte), as the
    // file's size is.
    const auto blockSize = declared + StateBlock::headerSize + 1;
    // A block declaring 300 bytes of text needs headerSize + 301 bytes in all; a smaller file has
    // lost its end.
    if (blockSize > (juce::int64) data.getSize())
        ioError ("'" + name + "' is a Tidewell1 state file cut short: its block declares " + juce::String (blockSize)
                 + " bytes, the file holds " + juce::String ((juce::int64) data.getSize()));
    // The block is complete and its XML was readable, so only the tree's type can have failed the
    // test above.
    if (tree.isValid())
        ioError ("'" + name + "' holds the state of another plug-in ('" + tree.getType().toString() + "', not "
                 + stateTreeType + ")");
    ioError ("'" + name + "' is a damaged Tidewell1 state file: its settings are not well-formed XML");
}

// setValueNotifyingHost takes a normalised value, hence the conversion: in a linear range of 0 to
// 10, 4 becomes 0.4. The gesture calls bracket the change as a host expects. `id` must name an
// existing parameter.
void setParameterFromHost (Processor& processor, const char* id, float valueInOwnUnits)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    jassert (parameter != nullptr);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (valueInOwnUnits));
    parameter->endChangeGesture();
}

// The raw value is already in the parameter's own units, not 0 to 1, so it compares directly with
// what setParameterFromHost was given.
float parameterValue (Processor& processor, const char* id)
{
    return processor.getParameterState().getRawParameterValue (id)->load();
}

std::unique_ptr<Processor> createConfiguredProcessor (const Layout& layout, const juce::MemoryBlock* state,
                                                      const ParameterChoice& values)
{
    auto processor = std::make_unique<Processor>();

    // The layout is settled first, then the state, then the single values. Restoring the state
    // later would overwrite values that were asked for explicitly.
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet (layout.inputs));
    buses.outputBuses.add (channelSet (layout.outputs));
    if (! processor->setBusesLayout (buses))
        ioError ("the plug-in refused " + juce::String (layout.inputs) + " in, " + juce::String (layout.outputs) + " out");

    if (state != nullptr)
        processor->setStateInformation (state->getData(), (int) state->getSize());

    // Parameters without a value keep what the state block or the plug-in's defaults gave them.
    for (size_t i = 0; i < parameterTable::count; ++i)
        if (values.values[i].has_value())
            setParameterFromHost (*processor, parameterTable::table[i].id, *values.values[i]);

    return processor;
}

juce::AudioBuffer<float> renderToBuffer (Processor& processor, Source& source, int blockSize, bool bypass,
                                         const std::vector<ParameterChange>& changes)
{
    prepareForPlayback (processor, source.getSampleRate(), blockSize);
    const int outputs = processor.getTotalNumOutputChannels();
    // The whole result is held in memory, and AudioBuffer counts samples in int, so the source's
    // length must fit one.
    juce::AudioBuffer<float> result (outputs, (int) source.getLengthInSamples());

    processAll (processor, source, blockSize, bypass, changes,
                [&] (const juce::AudioBuffer<float>& block, juce::int64 position, int n, bool isInput) {
                    // The input call is skipped; only processed blocks are copied, each to its own
                    // position in the result.
                    if (! isInput)
                        for (int ch = 0; ch < outputs; ++ch)
                            result.copyFrom (ch, (int) position, block, ch, 0, n);
                });
    processor.releaseResources();
    return result;
}

namespace
{
// A rendered demo plays its own settings unless a state block (a file's or a
// preset's) replaces them; the command line's values go on top either way.
// Without a render (only --save-state) the plug-in's defaults are the base.
ParameterChoice effectiveValues (const RenderJob& job, bool hasState)
{
    ParameterChoice values = job.values;
    if (job.usesDemo() && job.renders() && ! hasState)
    {
        const auto demo = demoSettings();
        // Only gaps are filled: with a depth of 2 on the command line, 2 stays and the demo
        // supplies the others.
        for (size_t i = 0; i < parameterTable::count; ++i)
            if (! values.values[i].has_value())
                values.values[i] = demo.values[i];
    }
    return values;
}

// The files a run writes, committed together at the end.
struct PendingOutputs
{
    // A pointer stays null when the job does not write that output.
    std::unique_ptr<PendingFile> audio, state, plot;

    void commitTogether()
    {
        commitAll ({ audio.get(), state.get(), plot.get() });
    }
};

juce::String audioName (const RenderJob& job)
{
    return job.outputToStdout ? juce::String ("stdout") : RenderJob::shownName (job.outputName, job.output);
}

// Reads the values, rate, layout and mode from the report, so it must be called after these have
// been filled in.
PlotInfo plotInfo (const RenderJob& job, const Source& source, const RenderReport& report)
{
    PlotInfo info;
    info.title = source.describe() + juce::String::fromUTF8 ("  \xe2\x86\x92  ")
                 + (job.writesAudio() ? audioName (job) : juce::String ("(no audio written)"));
    info.settings = settingsText (report.values);
    info.depth = report.values[parameterTable::indexOf (ParameterIds::chorusDepth)];
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    info.details = juce::String (juce::roundToInt (report.sampleRate)) + " Hz" + dot + channelsName (report.layout.inputs)
                   + " in, " + channelsName (report.layout.outputs) + " out" + dot + "block " + juce::String (job.blockSize)
                   + (job.bypass ? dot + "bypassed" : juce::String());
    // Bypass is tested first because it keeps the voices from running whatever the mode is. With
    // neither case the note stays empty, as the voices did run.
    if (job.bypass)
        info.voiceNote = "Bypassed: the chorus voices do not run";
    else if (report.mode == 0)
        info.voiceNote = "Chorus off: the voices do not run";
    return info;
}

// Seconds spent in a scope, added to a total.
struct Stopwatch
{
    explicit Stopwatch (double& t) : total (t), start (juce::Time::getMillisecondCounterHiRes()) {}
    // Adding the time in the destructor counts the scope however it is left. The total is held by
    // reference and must outlive the stopwatch.
    ~Stopwatch() { total += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; }
    double& total;
    double start;
};

// What happens to each block around the processor: the plot sees input and
// output, the output is measured, written and counted for the progress bar.
struct BlockSinks
{
    // The references point to objects of the caller, which must outlive this struct. renderAudio
    // fills the fields by position, so their order matters.
    Processor& processor;
    RenderReport& report;
    double& plotSeconds;
    ProgressListener* progress = nullptr;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<PlotRecorder> plot;

    // The time spent on the plot is collected apart, so that run can take it out of the reported
    // render time.
    void input (const juce::AudioBuffer<float>& block, juce::int64 position, int n)
    {
        if (plot == nullptr)
            return;
        Stopwatch timing (plotSeconds);
        plot->addInput (block, report.layout.inputs, position, n);
    }

    void output (juce::AudioBuffer<float>& block, juce::int64 position, int n)
    {
        const int channels = report.layout.outputs;
        // Measured before the block is handed to the audio output, so the figures describe what
        // the processor produced, not what a fixed-point file can hold.
        for (int ch = 0; ch < channels; ++ch)
            measurePeak (block.getReadPointer (ch), n, report.peakBeforeClipping, report.samplesBeyondFullScale);
        if (plot != nullptr)
        {
            Stopwatch timing (plotSeconds);
            plot->addOutput (block, channels, position, n);
            // The processor has just finished this block, so its current delay belongs to the
            // block's end, not its start.
            plot->addDelay (position + n, processor.getLeftVoiceDelayMs());
        }
        if (audio != nullptr)
            audio->write (block, n);
        // Reports the samples finished including this block, so the last call passes done equal to
        // total.
        if (progress != nullptr)
            progress->renderProgress (position + n, report.numSamples, report.sampleRate);
    }
};

// The audio output (and its pending file) for the job's format.
std::unique_ptr<AudioOutput> openAudioOutput (const RenderJob& job, const OutputFormat& format, PendingOutputs& outputs,
                                              const RenderReport& report)
{
    // The pending file is owned by `outputs`, not by the AudioOutput, because it has to live on
    // until run commits it. For standard output there is none, and a null pointer is passed.
    if (! job.outputToStdout)
        outputs.audio = std::make_unique<PendingFile> (job.output, job.force);
    return std::make_unique<AudioOutput> (outputs.audio.get(), format, audioName (job), juce::roundToInt (report.sampleRate),
                                          report.layout.outputs, report.numSamples);
}

// Renders `source` through `processor` into the audio file (if any) and the
// plot (if any), filling in the report's audio figures.
void renderAudio (const RenderJob& job, Source& source, Processor& processor, const std::optional<OutputFormat>& format,
                  const std::vector<ParameterChange>& changes, PendingOutputs& outputs, RenderReport& report,
                  ProgressListener* progress, double& plotSeconds)
{
    // These come first: opening the output, creating the plot and reporting progress all read the
    // rate and length from the report.
    report.inputDescription = source.describe();
    report.sampleRate = source.getSampleRate();
    report.numSamples = source.getLengthInSamples();

    BlockSinks sinks { processor, report, plotSeconds, progress, nullptr, nullptr };
    if (format.has_value())
    {
        sinks.audio = openAudioOutput (job, *format, outputs, report);
        report.outputName = audioName (job);
        report.outputDescription = audioName (job) + " (" + channelsName (report.layout.outputs) + ", " + sinks.audio->description() + ")";
        report.clipsBeyondFullScale = format->clips();
    }
    // A default-constructed File means that no plot was asked for.
    if (job.plot != juce::File())
        sinks.plot = std::make_unique<PlotRecorder> (report.layout.inputs, report.layout.outputs, report.numSamples,
                                                     report.sampleRate);

    prepareForPlayback (processor, report.sampleRate, job.blockSize);
    report.mode = processor.getProcessingMode();
    processAll (processor, source, job.blockSize, job.bypass, changes,
                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int n, bool isInput) {
                    if (isInput)
                        sinks.input (block, position, n);
                    else
                        sinks.output (block, position, n);
                });
    processor.releaseResources();
    // The audio output is finished after the last block and before run commits the files.
    if (sinks.audio != nullptr)
        sinks.audio->finish();
    // A peak of 1.4 is reported as 1.0 for a format that clips and stays 1.4 for one that does
    // not.
    report.peak = report.clipsBeyondFullScale ? std::min (report.peakBeforeClipping, 1.0f) : report.peakBeforeClipping;

    if (sinks.plot != nullptr)
    {
        // Drawing has to wait for the last block, since the recorder gathers its columns over the
        // whole render. Its time also goes to plotSeconds.
        Stopwatch timing (plotSeconds);
        const auto png = sinks.plot->drawPng (plotInfo (job, source, report));
        outputs.plot = std::make_unique<PendingFile> (job.plot, job.force);
        outputs.plot->writeAll (png.getData(), png.getSize());
    }
}
} // namespace

juce::String decibelsText (float peak)
{
    // Written as a negation so that NaN ends up here too, along with zero, whose logarithm would
    // be minus infinity.
    if (! (peak > 0.0f))
        return "-inf dBFS";
    const auto db = 20.0 * std::log10 ((double) peak);
    // The sign appears only from 0.05 up, where one decimal shows at least 0.1; a peak of exactly
    // 1 reads "0.0 dBFS". A peak of 0.5 gives "-6.0 dBFS".
    return (db >= 0.05 ? "+" : "") + juce::String (db, 1) + " dBFS";
}

juce::String clippingWarning (const RenderReport& report)
{
    const auto beyond = report.samplesBeyondFullScale;
    // numSamples counts per channel, while the measured samples are summed over the channels:
    // 48000 in stereo make 96000.
    const auto total = report.numSamples * report.layout.outputs;
    // The description is empty when no audio was written, so there is no file to warn about.
    // Testing the total also keeps the division below from dividing by zero.
    if (beyond == 0 || total == 0 || report.outputDescription.isEmpty())
        return {};
    // Small shares get three decimals: 24 of 96000 is 0.025 %, which one decimal would show as
    // 0.0.
    const double share = 100.0 * (double) beyond / (double) total;
    juce::String text;
    text << "'" << report.outputName << "': " << beyond << " of " << total << " output samples (" << juce::String (share, share < 0.1 ? 3 : 1)
         << " %) are beyond full scale";
    if (report.clipsBeyondFullScale)
        text << " and were clipped: peak " << decibelsText (report.peakBeforeClipping) << " before, "
             << decibelsText (report.peak) << " in the file";
    else
        text << ": peak " << decibelsText (report.peakBeforeClipping)
             << ", kept in the float file, but clipped by whatever plays it or converts it to fixed point";
    // The chorus is linear in its input: the input lowered by the overshoot
    // brings the peak down to full scale.
    const double over = 20.0 * std::log10 ((double) report.peakBeforeClipping);
    // Rounded up to a tenth so that the advice is enough: a peak of 1.2 is 1.58 dB over and gives
    // 1.6 dB. An infinite peak has no usable figure, so the advice is left out.
    if (std::isfinite (over))
        text << "; lower the input level by " << juce::String (std::ceil (over * 10.0) / 10.0, 1) << " dB to avoid it";
    return text;
}

RenderReport run (const RenderJob& job, ProgressListener* progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    RenderReport report;

    // Everything that can be refused is refused before any work is done.
    std::optional<OutputFormat> format;
    // Without audio to write the format stays empty, and renderAudio then opens no output.
    if (job.writesAudio())
        format = chooseOutputFormat (job.outputToStdout ? standardOutputName() : job.output, job.bits, job.dither, job.lossy);
    for (const auto* target : { &job.output, &job.stateOut, &job.plot })
        if (*target != juce::File())
        {
            // Leftovers in the target's folder are cleared before the target itself is checked.
            // This covers all requested targets before any of them is written.
            removeAbandonedTemporaries (target->getParentDirectory());
            checkTarget (*target, job.force);
        }

    std::optional<juce::MemoryBlock> state;
    // A state file takes precedence over a preset; with neither, `state` stays empty.
    if (job.stateIn != juce::File())
        state = loadStateFile (job.stateIn);
    else if (job.preset != nullptr)
        state = job.preset->stateBlock();
    std::vector<ParameterChange> changes;
    if (job.automation != juce::File())
        changes = loadAutomation (job.automation, RenderJob::shownName (job.automationName, job.automation));

    // A job that only saves a state needs no input, so a missing one is an error only when
    // something is to be rendered.
    if (job.renders() && ! job.usesDemo() && ! job.inputFromStdin && job.input == juce::File())
        usageError ("no input given (a file, '-' for standard input, or --demo)");
    std::unique_ptr<Source> source;
    // The source stays null when nothing is rendered, and the steps below use that as their test.
    if (job.renders())
        source = job.usesDemo()       ? makeBufferSource (makeDemoSignal(), demoSampleRate, "built-in demo (mono, 48000 Hz)")
                 : job.inputFromStdin ? openStandardInputSource ("stdin", job.allowTruncated)
                                      : openFileSource (job.input, job.inputName, job.allowTruncated);
    if (source != nullptr)
    {
        // Both warnings depend only on the source and the automation list, so they are known
        // before rendering starts.
        report.truncation = source->truncation();
        report.lateAutomation = lateChangesWarning (changes, source->getLengthInSamples(), source->getSampleRate(),
                                                    RenderJob::shownName (job.automationName, job.automation));
    }

    // The mono demo is always rendered to stereo. Without a source the processor still needs a
    // layout to hold its parameters, and stereo in and out is used.
    const auto layout = source != nullptr ? chooseLayout (source->getNumChannels(), job.stereoOut || job.usesDemo())
                                          : Layout { 2, 2 };
    auto processor = createConfiguredProcessor (layout, state ? &*state : nullptr, effectiveValues (job, state.has_value()));
    report.layout = layout;
    // Read back from the processor rather than from the job, so the report also covers values that
    // came from the state block or the defaults.
    for (size_t i = 0; i < parameterTable::count; ++i)
        report.values[i] = parameterValue (*processor, parameterTable::table[i].id);

    PendingOutputs outputs;
    if (job.stateOut != juce::File())
    {
        // Taken before rendering, because automation changes the parameters during the render and
        // would otherwise end up in the saved state.
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        outputs.state = std::make_unique<PendingFile> (job.stateOut, job.force);
        outputs.state->writeAll (block.getData(), block.getSize());
    }

    double plotSeconds = 0.0;
    if (source != nullptr)
        renderAudio (job, *source, *processor, format, changes, outputs, report, progress, plotSeconds);

    // Reached only when the state, audio and plot have all been written; an error thrown earlier
    // skips the commit for all of them.
    outputs.commitTogether();
    // If the run took 12 s and 2 s of it went into the plot, 10 s are reported.
    report.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 - plotSeconds;
    return report;
}

} // namespace tidewell::render
