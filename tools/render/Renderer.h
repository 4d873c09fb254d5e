#pragma once

#include "core/FactoryPresets.h"
#include "core/ParameterTable.h"
#include "core/Processor.h"
#include "render/Automation.h"
#include "render/Failure.h"
#include "render/LossyEncoding.h"
#include "render/SampleConversion.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewell::render
{

// Parameter values chosen on the command line, in the parameters' own units
// (switches 0 or 1, knobs 0..10). Unset values keep what the state (or the
// plug-in's default) holds.
struct ParameterChoice
{
    std::array<std::optional<float>, parameterTable::count> values; // in table order

    std::optional<float>& operator[] (const char* id) noexcept { return values[parameterTable::indexOf (id)]; }
    const std::optional<float>& operator[] (const char* id) const noexcept { return values[parameterTable::indexOf (id)]; }
};

// Everything one run of the tool does.
struct RenderJob
{
    juce::File input;      // none (File{}): standard input or the demo, as below
    juce::File output;     // none: no audio written
    juce::File stateIn;    // --state
    juce::File stateOut;   // --save-state
    juce::File plot;       // --plot
    juce::File automation; // --automation
    ParameterChoice values;
    // --preset: its state block is loaded as --state loads a file's.
    const FactoryPreset* preset = nullptr;
    int blockSize = 512;
    bool bypass = false;
    bool stereoOut = false;
    bool force = false;
    std::optional<int> bits;      // default: the output format's own default
    std::optional<Dither> dither; // default: TPDF at 16 bits, none at 24
    LossyChoice lossy;            // --quality, --bitrate; default: the format's own (LossyEncoding.h)
    bool allowTruncated = false;  // render what a cut-short input holds, with a warning
    bool inputFromStdin = false;  // "-": any input format on standard input
    bool outputToStdout = false;  // "-": a WAV stream on standard output (output stays File{})

    // The names as the user gave them, for messages and the summary
    // ("out/demo.wav", not the full path or only "demo.wav").
    juce::String inputName, outputName, plotName, stateOutName, automationName;

    bool demo = false; // --demo: the built-in demo signal instead of an input

    bool usesDemo() const { return demo; }
    bool writesAudio() const { return output != juce::File() || outputToStdout; }

    // The name to show for `file`: as given, or its file name when the job
    // was built in code.
    static juce::String shownName (const juce::String& given, const juce::File& file)
    {
        return given.isNotEmpty() ? given : file.getFileName();
    }
    bool renders() const { return writesAudio() || plot != juce::File(); }
};

// Settings the built-in demo is rendered with unless the state or the command
// line says otherwise.
ParameterChoice demoSettings();

// The audio a render reads: a file or the built-in demo.
class Source
{
public:
    virtual ~Source() = default;
    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual juce::int64 getLengthInSamples() const = 0;
    // Fills channels 0 .. getNumChannels()-1 of `dest` from sample 0 with
    // `numSamples` samples starting at `position`. Throws Failure on a read error.
    virtual void read (juce::AudioBuffer<float>& dest, juce::int64 position, int numSamples) = 0;
    virtual juce::String describe() const = 0;
    // What is missing from a cut-short input that is rendered anyway, or empty.
    virtual juce::String truncation() const { return {}; }
};

// Opens an audio file through the audio library. Throws Failure (exitIo)
// when it is missing, unreadable, of an unknown format or encoding, damaged
// (a header that cannot be right, no audio data, a decode error), has no or
// more than two channels, a sample rate the plug-in cannot run at, or holds
// fewer frames than its header declares (unless `allowTruncated`: then it
// ends where the data ends). `shownName` names it in messages and its
// description (default: the file name).
std::unique_ptr<Source> openFileSource (const juce::File& file, const juce::String& shownName = {},
                                        bool allowTruncated = false);

// The same for a whole stream held in memory. A file's or a stream's
// placeholder sizes (which a pipe's writer leaves) are taken as "to the end
// of the stream"; other sizes are checked.
std::unique_ptr<Source> openMemorySource (juce::MemoryBlock data, const juce::String& shownName, bool allowTruncated);
// Standard input, checked and read as a file is; a long stream is kept in a
// temporary file, not in memory.
std::unique_ptr<Source> openStandardInputSource (const juce::String& shownName, bool allowTruncated);
std::unique_ptr<Source> makeBufferSource (juce::AudioBuffer<float> audio, double sampleRate, juce::String description);

// Input and output channel counts of the processor's main buses.
struct Layout
{
    int inputs = 0;
    int outputs = 0;
};

// Mono in gives mono out unless stereoOut; stereo gives stereo. Throws
// Failure for 0 or more than two channels.
Layout chooseLayout (int sourceChannels, bool stereoOut);

// Reads a state block file and checks it is one of this plug-in's. Throws
// Failure (exitIo) when it cannot be read or is not a valid state block.
juce::MemoryBlock loadStateFile (const juce::File& file);

// Sets one parameter as a host does: the normalised value, inside a gesture.
// The parameter snaps it to its interval.
void setParameterFromHost (Processor& processor, const char* id, float valueInOwnUnits);

// A processor set up as a host sets one up before playback: the layout
// applied, the state block (if any) restored, the chosen values set through
// the host path, in table order.
// Not prepared yet.
std::unique_ptr<Processor> createConfiguredProcessor (const Layout& layout,
                                                      const juce::MemoryBlock* state,
                                                      const ParameterChoice& values);

// The current value of a parameter in its own units.
float parameterValue (Processor& processor, const char* id);

// Notified on the rendering thread after every block.
class ProgressListener
{
public:
    virtual ~ProgressListener() = default;
    virtual void renderProgress (juce::int64 samplesDone, juce::int64 totalSamples, double sampleRate) = 0;
};

// What a finished run reports.
struct RenderReport
{
    juce::String inputDescription;
    juce::String outputDescription; // empty when no audio was written
    double sampleRate = 0.0;
    juce::int64 numSamples = 0;
    Layout layout;
    float peak = 0.0f;                                  // largest absolute sample in the output as written
    float peakBeforeClipping = 0.0f;                    // largest absolute sample the processor gave
    juce::int64 samplesBeyondFullScale = 0;             // of the processor's output
    bool clipsBeyondFullScale = true;                   // false for float WAV, which keeps such samples
    juce::String truncation;                            // a cut-short input rendered anyway: what was missing
    juce::String lateAutomation;                        // automation changes past the end, never heard
    juce::String outputName;                            // the audio output as given, for warnings
    double wallSeconds = 0.0;                           // decode, process and encode; drawing the plot not counted
    std::array<float, parameterTable::count> values {}; // parameters in effect, table order
    int mode = 0;                                       // the processor's routine while rendering

    double durationSeconds() const { return sampleRate > 0.0 ? (double) numSamples / sampleRate : 0.0; }
    double realtimeFactor() const { return wallSeconds > 0.0 ? durationSeconds() / wallSeconds : 0.0; }
};

// "-3.2 dBFS", "+4.8 dBFS", "-inf dBFS".
juce::String decibelsText (float peak);

// The warning for output samples beyond full scale, or empty: how many and
// what share, the peak before and after, and how far to lower the input.
juce::String clippingWarning (const RenderReport& report);

// Runs the whole job: checks every output can be written, opens the input
// (or builds the demo), renders through a configured processor and writes the
// audio, the state block and the plot, each to a temporary file beside its
// target that is renamed over it only once complete. Nothing is replaced
// without job.force; on any failure every target is left as it was.
// Throws Failure.
RenderReport run (const RenderJob& job, ProgressListener* progress = nullptr);

// The processor's output for `source`, fed as a host feeds it: prepared at the
// source's rate, `blockSize` samples per call (the last block shorter), under
// the callback lock. Each of `changes` is set through the host path before
// the block that starts at its sample, a block being split there as hosts
// split theirs. Mainly for tests and benchmarks.
juce::AudioBuffer<float> renderToBuffer (Processor& processor, Source& source, int blockSize, bool bypass,
                                         const std::vector<ParameterChange>& changes = {});

} // namespace tidewell::render
