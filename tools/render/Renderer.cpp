/*
 * Runs one render job from opening the input to moving the finished files into place. run() checks
 * the targets, loads the state, opens a Source and configures a processor; renderAudio() then
 * pulls blocks through processAll(), whose callback measures, plots, quantises and writes them. A
 * Source hides whether samples come from a file, standard input or memory, and tells how many can
 * be read. Files are written as pending outputs and committed together near the end, so an
 * ioError() on the way leaves that step undone. The order of set-up matters: bus layout, state,
 * parameter values, then preparation.
 */
#include "render/Renderer.h"

#include "core/ParameterIds.h"
#include "core/StateBlock.h"
#include "render/DemoSignal.h"
#include "render/InputChecks.h"
#include "render/OutputFiles.h"
#include "render/Plot.h"
#include "render/StandardStreams.h"
#include "render/StreamDecodeCheck.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tidewell::render
{

ParameterChoice demoSettings()
{
    ParameterChoice demo;
    demo.chorusOn = 1.0f;
    demo.depth = 4.0f;
    demo.speed = 1.2f;
    demo.mix = 6.0f;
    demo.stereoProc = 1.0f;
    return demo;
}

namespace
{
// Lowest and highest rate the processor prepares for; outside them it keeps
// its last preparation, which a render must not silently run with.
constexpr double lowestSampleRate = 50.0;
constexpr double highestSampleRate = 4294967295.0 / 20.0;

juce::String channelsName (int n) { return n == 1 ? "mono" : n == 2 ? "stereo" : juce::String (n) + " channels"; }

// A source that decodes on demand. frames is the length openSource() found to be readable and can
// be smaller than the reader's own lengthInSamples, so callers must go by getLengthInSamples() or
// they would get the silent padding after a cut.
class FileSource final : public Source
{
public:
    FileSource (std::shared_ptr<juce::MemoryBlock> memory, juce::String shown, std::unique_ptr<juce::AudioFormatReader> r,
                juce::int64 length, juce::String missing)
        : backing (std::move (memory)), shownName (std::move (shown)), reader (std::move (r)), frames (length),
          truncationNote (std::move (missing)) {}

    int getNumChannels() const override { return (int) reader->numChannels; }
    double getSampleRate() const override { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const override { return frames; }
    juce::String truncation() const override { return truncationNote; }

    void read (juce::AudioBuffer<float>& dest, juce::int64 position, int numSamples) override
    {
        // Fills as many channels as the file has and leaves further channels of dest alone;
        // processAll() clears those. A failed read ends the render with the sample position of the
        // block's start.
        if (! reader->read (dest.getArrayOfWritePointers(), getNumChannels(), position, numSamples))
            ioError ("cannot read '" + shownName + "': read error at sample " + juce::String (position));
    }

    juce::String describe() const override
    {
        return shownName + " (" + channelsName (getNumChannels()) + ", "
               + juce::String (juce::roundToInt (getSampleRate())) + " Hz)";
    }

private:
    // Declared before reader, so it is destroyed after it: members go in reverse order. Null for a
    // file on disk, where the reader has its own stream.
    std::shared_ptr<juce::MemoryBlock> backing;   // the stream a memory reader reads; outlives it
    juce::String shownName;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 frames;
    juce::String truncationNote;
};

// Holds the whole signal in memory. The length comes from an AudioBuffer and so fits an int, which
// is why read() can narrow position; the range asked for has to lie inside the buffer.
class BufferSource final : public Source
{
public:
    BufferSource (juce::AudioBuffer<float> a, double rate, juce::String d)
        : audio (std::move (a)), sampleRate (rate), description (std::move (d)) {}

    int getNumChannels() const override { return audio.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLengthInSamples() const override { return audio.getNumSamples(); }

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

juce::AudioChannelSet channelSet (int n)
{
    return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n);
}

// What a host does between creating the processor and the first block.
void prepareForPlayback (Processor& processor, double sampleRate, int blockSize)
{
    // The mode, rate and block size are set before prepareToPlay(), so a processor that looks them
    // up while preparing finds the values it is about to run with. setRateAndBufferSizeDetails()
    // just stores the two numbers and does not prepare anything.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Feeds the whole source through the processor in blocks, as a host's audio
// callback does: input channels filled, output-only channels zeroed, the
// callback lock held around each call, silence while suspended.
// onBlock (buffer, position, numSamples, isInput) sees each block before and after.
template <typename OnBlock>
void processAll (Processor& processor, Source& source, int blockSize, bool bypass, OnBlock&& onBlock)
{
    const int inputs = processor.getTotalNumInputChannels();
    const int outputs = processor.getTotalNumOutputChannels();
    // The processor works in place, so the buffer needs room for the larger side: mono in and
    // stereo out takes two channels, of which the source fills the first.
    const int channels = std::max (inputs, outputs);
    const auto total = source.getLengthInSamples();

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total;)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        // The last block is shortened to what is left: 1000 samples in blocks of 512 run as 512
        // and 488. The final true reuses the allocation made above. blockSize must be positive, or
        // position would not advance.
        buffer.setSize (channels, n, false, false, true);

        source.read (buffer, position, n);
        // These channels may still hold the previous block's output, which would otherwise be
        // handed to the processor again as input.
        for (int ch = inputs; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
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
        // position has already moved on, so n is taken off again: both callbacks for a block get
        // the same start.
        onBlock (buffer, position - n, n, false);
    }
}

// The indexes are those of ParameterIds::all, by which run() fills report.values: switch, depth,
// speed, mix, stereo. The two switches count as on from 0.5, since parameters are held as floats.
juce::String settingsText (const float values[5])
{
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    return juce::String ("Chorus ") + (values[0] >= 0.5f ? "on" : "off")
           + dot + "Depth " + juce::String (values[1], 1)
           + dot + "Speed " + juce::String (values[2], 1)
           + dot + "Mix " + juce::String (values[3], 1)
           + dot + (values[4] >= 0.5f ? "Stereo" : "Mono") + " processing";
}
} // namespace

namespace
{
// Opens a reader on `stream`; `reopen` gives a second stream on the same
// bytes for the checks JUCE's readers do not make.
std::unique_ptr<Source> openSource (std::unique_ptr<juce::InputStream> stream,
                                    const std::function<std::unique_ptr<juce::InputStream>()>& reopen,
                                    std::shared_ptr<juce::MemoryBlock> backing, const juce::String& name, bool allowTruncated)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // createReaderFor() takes the stream over whether or not it finds a reader, so from here on
    // each check calls reopen() for a fresh stream that starts at the beginning.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        const auto unsupported = unsupportedEncoding (*reopen());
        ioError ("cannot read '" + name + "': "
                 + (unsupported.isNotEmpty() ? unsupported : "not a WAV, AIFF, FLAC or Ogg Vorbis file, or damaged"));
    }

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        ioError ("'" + name + "' has " + juce::String (channels)
                 + " channels; the chorus takes mono or stereo input");
    // Written as a negated range test so that a rate that is not a number is refused too; it would
    // slip through a pair of < and > tests.
    if (! (reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
        ioError ("'" + name + "' has a sample rate of " + juce::String (reader->sampleRate)
                 + " Hz, which the chorus cannot run at");
    if (reader->lengthInSamples < 0)
        ioError ("cannot read '" + name + "': damaged header");

    // JUCE's readers pad a cut-short or damaged file with silence and say nothing.
    auto frames = reader->lengthInSamples;
    // Holds the note about lost or damaged audio that the source will report. The later checks act
    // only while it is empty, so the first finding is the one that is kept.
    juce::String missing;
    const auto decoded = decodeCompressed (*reopen());
    if (decoded.has_value() && decoded->error.isNotEmpty())
    {
        const auto what = decoded->error + " after " + juce::String (decoded->frames) + " of " + juce::String (frames) + " frames";
        if (! allowTruncated)
            ioError ("'" + name + "' is damaged: " + what + " (--allow-truncated renders what is there)");
        missing = "'" + name + "' is damaged: " + what + "; rendered the frames before the error";
        // If 48000 frames are declared and decoding fails after 30000, the render stops at 30000;
        // min() keeps a decoder count above the declared length from extending it.
        frames = std::min (frames, decoded->frames);
    }
    // Without a decoded count, framesPresent() is given the size of one frame in bytes to work
    // from: stereo at 24 bits is 2 * 24 / 8 = 6.
    const auto present = decoded.has_value() ? std::optional<juce::int64> (decoded->frames)
                                             : framesPresent (*reopen(), channels * (int) reader->bitsPerSample / 8);
    if (missing.isEmpty() && present.has_value() && *present < frames)
    {
        const auto counts = "its header declares " + juce::String (frames) + " frames, the file holds "
                            + juce::String (*present);
        if (! allowTruncated)
            ioError ("'" + name + "' is cut short or damaged: " + counts + " (--allow-truncated renders what is there)");
        missing = "'" + name + "' is cut short: " + counts + "; rendered what is there";
        frames = *present;
    }
    if (missing.isEmpty() && decoded.has_value() && decoded->checksumMismatch)
    {
        if (! allowTruncated)
            ioError ("'" + name + "' is damaged: its audio does not match the stream's MD5 signature"
                     " (--allow-truncated renders it anyway)");
        missing = "'" + name + "' is damaged: its audio does not match the stream's MD5 signature; rendered anyway";
    }

    return std::make_unique<FileSource> (std::move (backing), name, std::move (reader), frames, missing);
}
} // namespace

std::unique_ptr<Source> openFileSource (const juce::File& file, const juce::String& givenName, bool allowTruncated)
{
    const auto name = givenName.isNotEmpty() ? givenName : file.getFileName();
    if (file.isDirectory())
        ioError ("cannot read '" + name + "': it is a directory");
    if (! file.existsAsFile())
        ioError ("cannot read '" + name + "': no such file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        ioError ("cannot read '" + name + "': " + stream->getStatus().getErrorMessage());

    // openSource() calls the lambda only before it returns, so holding file by reference is
    // enough. The backing is null, as these streams read from disk.
    return openSource (std::move (stream), [&file] { return std::make_unique<juce::FileInputStream> (file); }, nullptr,
                       name, allowTruncated);
}

std::unique_ptr<Source> openMemorySource (juce::MemoryBlock data, const juce::String& shownName, bool allowTruncated)
{
    // Runs before the bytes are moved into the shared block, so the reader and the reopened
    // streams see the same data.
    fixStreamedWavSizes (data);
    auto backing = std::make_shared<juce::MemoryBlock> (std::move (data));
    // false makes the stream refer to the block instead of copying it, so the block has to live as
    // long as the reader; the source returned keeps a share of it for that.
    auto reopen = [backing] { return std::make_unique<juce::MemoryInputStream> (*backing, false); };
    return openSource (reopen(), reopen, backing, shownName, allowTruncated);
}

std::unique_ptr<Source> makeBufferSource (juce::AudioBuffer<float> audio, double sampleRate, juce::String description)
{
    return std::make_unique<BufferSource> (std::move (audio), sampleRate, std::move (description));
}

// Mono input may be widened to two outputs, while stereo input gives two outputs even without
// stereoOut. ioError() does not come back, which is why no layout follows it.
Layout chooseLayout (int sourceChannels, bool stereoOut)
{
    if (sourceChannels == 1)
        return { 1, stereoOut ? 2 : 1 };
    if (sourceChannels == 2)
        return { 2, 2 };
    ioError ("the input has " + juce::String (sourceChannels) + " channels; the chorus takes mono or stereo input");
}

juce::MemoryBlock loadStateFile (const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        ioError ("cannot read '" + name + "': it is a directory");
    if (! file.existsAsFile())
        ioError ("cannot read '" + name + "': no such file");

    // A state block is a few hundred bytes; anything this large is not one.
    constexpr juce::int64 largestState = 1 << 20;
    if (file.getSize() > largestState)
        ioError ("'" + name + "' is not a Tidewell1 state file (too large)");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        ioError ("cannot read '" + name + "'");

    // The same check the processor makes before it restores a block: a block
    // it would ignore is an error here, not a silent no-op.
    const auto tree = StateBlock::read (data.getData(), (int) data.getSize());
    if (! tree.isValid() || ! tree.getType().toString().equalsIgnoreCase (stateTreeType))
        ioError ("'" + name + "' is not a Tidewell1 state file");
    return data;
}

// Moves a parameter the way a host does: the value is converted to the 0 to 1 scale that
// setValueNotifyingHost() expects, inside a begin and end gesture. id must name a parameter the
// processor has.
void setParameterFromHost (Processor& processor, const char* id, float valueInOwnUnits)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    jassert (parameter != nullptr);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getNormalisableRange().convertTo0to1 (valueInOwnUnits));
    parameter->endChangeGesture();
}

// The raw value is in the parameter's own units, not 0 to 1, so it is on the same scale as the
// values given to setParameterFromHost().
float parameterValue (Processor& processor, const char* id)
{
    return processor.getParameterState().getRawParameterValue (id)->load();
}

// The bus layout comes first because it fixes the channel counts that rendering asks for. Chosen
// values come after the state, so they replace what it restored; an empty value leaves the state's
// setting or the processor's default.
std::unique_ptr<Processor> createConfiguredProcessor (const Layout& layout, const juce::MemoryBlock* state,
                                                      const ParameterChoice& values)
{
    auto processor = std::make_unique<Processor>();

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet (layout.inputs));
    buses.outputBuses.add (channelSet (layout.outputs));
    if (! processor->setBusesLayout (buses))
        ioError ("the plug-in refused " + juce::String (layout.inputs) + " in, " + juce::String (layout.outputs) + " out");

    if (state != nullptr)
        processor->setStateInformation (state->getData(), (int) state->getSize());

    const std::pair<const char*, const std::optional<float>&> chosen[] {
        { ParameterIds::chorusOn, values.chorusOn },
        { ParameterIds::chorusDepth, values.depth },
        { ParameterIds::chorusSpeed, values.speed },
        { ParameterIds::chorusMix, values.mix },
        { ParameterIds::stereoProc, values.stereoProc },
    };
    for (const auto& [id, value] : chosen)
        if (value.has_value())
            setParameterFromHost (*processor, id, *value);

    return processor;
}

// Renders into memory instead of a file. The source's length must fit an int, as an AudioBuffer
// counts samples in one, and the processor must already have the layout for this source. The
// callback ignores the input side and copies the outputs to the block's position.
juce::AudioBuffer<float> renderToBuffer (Processor& processor, Source& source, int blockSize, bool bypass)
{
    prepareForPlayback (processor, source.getSampleRate(), blockSize);
    const int outputs = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> result (outputs, (int) source.getLengthInSamples());

    processAll (processor, source, blockSize, bypass,
                [&] (const juce::AudioBuffer<float>& block, juce::int64 position, int n, bool isInput)
                {
                    if (! isInput)
                        for (int ch = 0; ch < outputs; ++ch)
                            result.copyFrom (ch, (int) position, block, ch, 0, n);
                });
    processor.releaseResources();
    return result;
}

namespace
{
// A rendered demo plays its own settings unless a state block replaces them;
// the command line's values go on top either way. Without a render (only
// --save-state) the plug-in's defaults are the base.
ParameterChoice effectiveValues (const RenderJob& job, bool hasState)
{
    ParameterChoice values = job.values;
    if (job.usesDemo() && job.renders() && ! hasState)
    {
        const auto demo = demoSettings();
        // Pairs each value with its demo counterpart and fills those left open. A job that sets
        // just mix to 3 ends with mix 3, depth 4, speed 1.2, and chorus and stereo processing on.
        for (auto [mine, fallback] : { std::pair { &values.chorusOn, &demo.chorusOn }, { &values.depth, &demo.depth },
                                       { &values.speed, &demo.speed }, { &values.mix, &demo.mix },
                                       { &values.stereoProc, &demo.stereoProc } })
            if (! mine->has_value())
                *mine = *fallback;
    }
    return values;
}

// The files a run writes, committed together at the end.
struct PendingOutputs
{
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

// The audio writer on `stream`, which it then owns.
std::unique_ptr<juce::AudioFormatWriter> openWriter (const RenderJob& job, const OutputFormat& format,
                                                     std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                     int channels)
{
    auto audioFormat = createAudioFormat (format);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, format.bits, {}, format.qualityIndex));
    if (writer == nullptr)
        ioError ("cannot write '" + audioName (job) + "': " + format.describe() + " cannot hold "
                 + channelsName (channels) + " audio at " + juce::String (sampleRate) + " Hz");
    // A created writer owns the stream, so the unique_ptr gives it up here. Not sooner: on failure
    // createWriterFor() leaves the stream to the caller, and the unique_ptr still has to free it.
    stream.release();
    return writer;
}

PlotInfo plotInfo (const RenderJob& job, const Source& source, const RenderReport& report)
{
    PlotInfo info;
    info.title = source.describe() + juce::String::fromUTF8 ("  \xe2\x86\x92  ")
                 + (job.writesAudio() ? audioName (job) : juce::String ("(no audio written)"));
    info.settings = settingsText (report.values);
    info.depth = report.values[1];
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    info.details = juce::String (juce::roundToInt (report.sampleRate)) + " Hz" + dot + channelsName (report.layout.inputs)
                   + " in, " + channelsName (report.layout.outputs) + " out" + dot + "block " + juce::String (job.blockSize)
                   + (job.bypass ? dot + "bypassed" : juce::String());
    // Bypass is tested first because it keeps the voices from running whatever the mode is. A note
    // set here replaces both the curve and its label.
    if (job.bypass)
        info.voiceNote = "Bypassed: the chorus voices do not run";
    else if (report.mode == 0)
        info.voiceNote = "Chorus off: the voices do not run";
    return info;
}

// Seconds spent in a scope, added to a total.
struct Stopwatch
{
    // The destructor does the adding, so time is counted on each way out of the scope, early
    // returns included. total is a reference and must outlive the object.
    explicit Stopwatch (double& t) : total (t), start (juce::Time::getMillisecondCounterHiRes()) {}
    ~Stopwatch() { total += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; }
    double& total;
    double start;
};

// The writer for the audio: on stdout (its header sent at once, with the
// sizes the known length gives) or on a pending file.
std::unique_ptr<juce::AudioFormatWriter> openAudioOutput (const RenderJob& job, const OutputFormat& format,
                                                          PendingOutputs& outputs, std::shared_ptr<juce::String> stdoutError,
                                                          double sampleRate, juce::int64 total, int channels)
{
    if (! job.outputToStdout)
    {
        outputs.audio = std::make_unique<PendingFile> (job.output, job.force);
        return openWriter (job, format, outputs.audio->openStream(), sampleRate, channels);
    }
    auto stream = std::make_unique<StandardOutputStream> (std::move (stdoutError));
    // Kept because the stream itself is moved into the writer; the pointer stays usable while the
    // writer lives. sendHeader() is called only after the writer exists, so a refused format does
    // not get that far.
    auto* header = stream.get();
    auto writer = openWriter (job, format, std::move (stream), sampleRate, channels);
    // The audio size in bytes: 48000 stereo frames at 24 bits are 48000 * 2 * 24 / 8 = 288000.
    // Widening before multiplying keeps long renders from overflowing.
    header->sendHeader ((juce::uint64) total * (juce::uint64) channels * (juce::uint64) format.bits / 8,
                        format.kind == OutputFormat::Kind::wav && ! format.isInteger());
    return writer;
}

// The output's peak, and the samples an integer format will clip.
void measureOutput (const juce::AudioBuffer<float>& block, int channels, int n, bool integerFormat, RenderReport& report)
{
    // Samples over full scale are counted for both kinds of format but reported for integer ones
    // alone, since a float file can hold them unclipped.
    juce::int64 beyondFullScale = 0;
    for (int ch = 0; ch < channels; ++ch)
        measurePeak (block.getReadPointer (ch), n, report.peak, beyondFullScale);
    if (integerFormat)
        report.clippedSamples += beyondFullScale;
}

// Renders `source` through `processor` into the audio file (if any) and the
// plot (if any), filling in the report's audio figures.
void renderAudio (const RenderJob& job, Source& source, Processor& processor, const std::optional<OutputFormat>& format,
                  PendingOutputs& outputs, RenderReport& report, ProgressListener* progress, double& plotSeconds)
{
    const auto layout = report.layout;
    const double sampleRate = source.getSampleRate();
    const auto total = source.getLengthInSamples();
    report.inputDescription = source.describe();
    report.sampleRate = sampleRate;
    report.numSamples = total;

    const bool writerFloatWav = format.has_value() && format->kind == OutputFormat::Kind::wav && ! format->isInteger();
    // Shared with the stdout stream, which is destroyed together with the writer; the text must
    // still be readable after that for the final check.
    auto stdoutError = std::make_shared<juce::String>();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (format.has_value())
    {
        writer = openAudioOutput (job, *format, outputs, stdoutError, sampleRate, total, layout.outputs);
        report.outputDescription = audioName (job) + " (" + channelsName (layout.outputs) + ", " + format->describe() + ")";
    }
    const bool integerFormat = format.has_value() && format->isInteger();
    std::optional<Quantiser> quantiser;
    if (integerFormat)
        quantiser.emplace (format->bits, layout.outputs, format->dither);

    std::unique_ptr<PlotRecorder> plot;
    if (job.plot != juce::File())
        plot = std::make_unique<PlotRecorder> (layout.inputs, layout.outputs, total, sampleRate);

    prepareForPlayback (processor, sampleRate, job.blockSize);
    report.mode = processor.getProcessingMode();

    auto writeError = [&] { return outputs.audio != nullptr ? outputs.audio->writeError() : *stdoutError; };
    auto writeFailure = [&]
    {
        const auto reason = writeError();
        ioError ("cannot write '" + audioName (job) + "': "
                 + (reason.isNotEmpty() ? reason : juce::String ("the encoder failed")));
    };

    processAll (processor, source, job.blockSize, job.bypass,
                [&] (juce::AudioBuffer<float>& block, juce::int64 position, int n, bool isInput)
                {
                    if (isInput)
                    {
                        if (plot != nullptr)
                        {
                            Stopwatch timing (plotSeconds);
                            plot->addInput (block, layout.inputs, position, n);
                        }
                        return;
                    }

                    // Measuring and plotting come before the quantiser, which works on the block
                    // in place: the peak, the clip count and the plot describe the processor's own
                    // output, not the rounded samples.
                    measureOutput (block, layout.outputs, n, integerFormat, report);

                    if (plot != nullptr)
                    {
                        Stopwatch timing (plotSeconds);
                        plot->addOutput (block, layout.outputs, position, n);
                        plot->addDelay (position + n, processor.getLeftVoiceDelayMs());
                    }

                    if (writer != nullptr)
                    {
                        if (quantiser.has_value())
                            quantiser->apply (block, layout.outputs, n);
                        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                            writeFailure();
                    }
                    if (progress != nullptr)
                        progress->renderProgress (position + n, total, sampleRate);
                });
    processor.releaseResources();
    writer.reset();   // writes the header and closes the stream
    // The header can be edited only once the writer has closed the file. Audio already sent to
    // stdout cannot be changed, so openAudioOutput() tells sendHeader() about float WAV up front
    // instead.
    if (writerFloatWav && outputs.audio != nullptr)
        outputs.audio->editHeader (wavHeaderSize, [&] (char* header, size_t size)
                                   { completeFloatWavHeader (header, size); });
    // Closing can fail as well, for instance when buffered data meets a full disk, so errors are
    // checked once more after it.
    if (writeError().isNotEmpty())
        writeFailure();

    if (plot != nullptr)
    {
        Stopwatch timing (plotSeconds);
        const auto png = plot->drawPng (plotInfo (job, source, report));
        outputs.plot = std::make_unique<PendingFile> (job.plot, job.force);
        outputs.plot->writeAll (png.getData(), png.getSize());
    }
}
} // namespace

RenderReport run (const RenderJob& job, ProgressListener* progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    RenderReport report;

    // Everything that can be refused is refused before any work is done.
    std::optional<OutputFormat> format;
    if (job.writesAudio())
        format = chooseOutputFormat (job.outputToStdout ? standardOutputName() : job.output, job.bits, job.dither);
    // A default File means the output was not asked for. Leftover temporaries are removed from a
    // folder before its target is checked.
    for (const auto* target : { &job.output, &job.stateOut, &job.plot })
        if (*target != juce::File())
        {
            removeAbandonedTemporaries (target->getParentDirectory());
            checkTarget (*target, job.force);
        }

    std::optional<juce::MemoryBlock> state;
    if (job.stateIn != juce::File())
        state = loadStateFile (job.stateIn);

    std::unique_ptr<Source> source;
    if (job.renders())
        source = job.usesDemo()         ? makeBufferSource (makeDemoSignal(), demoSampleRate, "built-in demo (mono, 48000 Hz)")
                 : job.inputFromStdin ? openMemorySource (readStandardInput(), "stdin", job.allowTruncated)
                                      : openFileSource (job.input, job.inputName, job.allowTruncated);
    if (source != nullptr)
        report.truncation = source->truncation();

    // The demo is mono but is rendered to two outputs, so it gets 1 in and 2 out. Without a source
    // the processor still needs a layout to produce its state, and 2 in, 2 out is used.
    const auto layout = source != nullptr ? chooseLayout (source->getNumChannels(), job.stereoOut || job.usesDemo())
                                          : Layout { 2, 2 };
    auto processor = createConfiguredProcessor (layout, state ? &*state : nullptr, effectiveValues (job, state.has_value()));
    report.layout = layout;
    // Read back from the processor, so the report shows what is in effect after defaults, state
    // and chosen values.
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        report.values[i] = parameterValue (*processor, ParameterIds::all[i]);

    PendingOutputs outputs;
    if (job.stateOut != juce::File())
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        outputs.state = std::make_unique<PendingFile> (job.stateOut, job.force);
        outputs.state->writeAll (block.getData(), block.getSize());
    }

    double plotSeconds = 0.0;
    if (source != nullptr)
        renderAudio (job, *source, *processor, format, outputs, report, progress, plotSeconds);

    outputs.commitTogether();
    // Plot time is left out, so 5.0 s in total with 0.8 s of plotting reports 4.2 s; loading and
    // committing are included.
    report.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 - plotSeconds;
    return report;
}

} // namespace tidewell::render
