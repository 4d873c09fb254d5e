/*
 * Gives the render tests their means of running the tool, making and reading audio, and computing
 * what the tool ought to produce. The tool runs as a forked child whose output is collected from
 * temporary files or a pseudo-terminal, so tests see its exit code and text as a shell would. The
 * expected audio and state come from a Processor driven in-process, the way a host drives it.
 * Comparison helpers then reduce audio, state blocks and directories to values that a test can
 * compare directly.
 */
#include "RenderTestSupport.h"

#include "core/StateBlock.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest
{

TempDir::TempDir()
{
    // mkdtemp: unique even when several test processes start at once.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tidewell-render-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the X characters inside the string itself, so the pattern holds the real
    // path afterwards. On failure dir stays an empty File, which the destructor checks for.
    if (::mkdtemp (pattern.data()) != nullptr)
        dir = juce::File (pattern);
}

TempDir::~TempDir()
{
    // Without a directory of its own there is nothing to delete; the recursive delete must only
    // ever run on the path mkdtemp made.
    if (dir != juce::File())
        dir.deleteRecursively();
}

namespace
{
// Takes the length from the block instead of looking for a terminating zero, since the captured
// stdout can be binary audio. A file that cannot be loaded gives an empty string.
std::string readFileText (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// Reads until end of file or an error, and treats both as the end; only an interrupted read is
// tried again.
std::string drain (int fd)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return text;
}
// The tool's argument vector for execv: owns the strings it points into.
class ToolArguments
{
public:
    explicit ToolArguments (const std::vector<std::string>& args) : strings { TIDEWELL_RENDER_EXE }
    {
        strings.insert (strings.end(), args.begin(), args.end());
        // The pointers are taken only after the last insertion, because growing the vector could
        // move the strings. The closing null pointer is what execv needs to find the end of the
        // list.
        for (auto& text : strings)
            pointers.push_back (text.data());
        pointers.push_back (nullptr);
    }

    // A copy would hold pointers into the strings of the object it was copied from.
    ToolArguments (const ToolArguments&) = delete;
    ToolArguments& operator= (const ToolArguments&) = delete;

    char* const* argv() const noexcept { return pointers.data(); }

private:
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};
} // namespace

// Debug builds of JUCE announce their version on stderr, and JUCE's own
// assertions log a line there (its writers assert on a failed write).
// Release builds print neither; our own assertions are kept.
static std::string withoutJuceLines (const std::string& err)
{
    std::string kept;
    for (size_t start = 0; start < err.size();)
    {
        // The end lies one past the newline, so kept lines retain theirs. Without a newline find
        // gives npos, and the minimum picks the last character: for "a\nbc" the ends are 2 and
        // then 4, the full length.
        const auto end = std::min (err.find ('\n', start), err.size() - 1) + 1;
        const auto line = err.substr (start, end - start);
        // rfind from position 0 matches only at the start of the line. An assertion is dropped
        // only if its file name begins with juce_, which is how those of the project itself stay
        // visible.
        if (line.rfind ("JUCE v", 0) != 0 && line.rfind ("JUCE Assertion failure in juce_", 0) != 0)
            kept += line;
        start = end;
    }
    return kept;
}

// Runs the tool to its end and returns its exit code and both output streams. Relative paths in
// the arguments resolve against cwd, as the child changes directory before execv. If no
// pseudo-terminal can be opened, the result is a default ToolResult and nothing has been run.
ToolResult runTool (const std::vector<std::string>& args, const juce::File& cwd, RunOptions options)
{
    const auto outFile = juce::File::createTempFile ("stdout");
    const auto errFile = juce::File::createTempFile ("stderr");

    const ToolArguments toolArguments (args);
    char* const* cargv = toolArguments.argv();

    int master = -1, slave = -1;
    winsize size {};
    size.ws_row = 24;
    size.ws_col = (unsigned short) options.terminalColumns;
    if (options.stderrOnTerminal && ::openpty (&master, &slave, nullptr, nullptr, &size) != 0)
        return {};
    // By default the tool reads an immediate end of file, so it can never wait on the terminal or
    // pipe that the test program itself was started with.
    const auto input = options.standardInput != juce::File() ? options.standardInput.getFullPathName() : juce::String ("/dev/null");

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child leaves through _exit on failure, so it neither runs the test program's exit
        // handlers nor flushes its copied stdio buffers. The test sees exit code 127.
        if (::chdir (cwd.getFullPathName().toRawUTF8()) != 0)
            ::_exit (127);
        const int out = ::open (outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = options.stderrOnTerminal ? slave : ::open (errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open (input.toRawUTF8(), O_RDONLY);
        ::dup2 (in, 0);
        ::dup2 (out, 1);
        ::dup2 (err, 2);
        // Zero is a real limit; only a negative value means none. The ignored signal and the limit
        // both survive execv, so they hold for the tool, and they also cover its redirected stdout
        // and stderr files.
        if (options.fileSizeLimit >= 0)
        {
            ::signal (SIGXFSZ, SIG_IGN); // a write beyond the limit then fails with EFBIG
            const rlimit limit { (rlim_t) options.fileSizeLimit, (rlim_t) options.fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        ::execv (cargv[0], cargv);
        ::_exit (127);
    }

    ToolResult result;
    // The parent must close its own slave end first, or the read would not end when the child
    // exits. Draining comes before waitpid because a child that fills the terminal's buffer blocks
    // until someone reads, and both sides would then wait for each other.
    if (options.stderrOnTerminal)
    {
        ::close (slave);
        result.err = drain (master); // ends with EIO once the child has exited
        ::close (master);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    // Death by a signal is reported as shells do it: signal 11 gives 139.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = readFileText (outFile);
    if (! options.stderrOnTerminal)
        result.err = readFileText (errFile);
    result.err = withoutJuceLines (result.err);
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

// Returns at once with the child's process id, or -1 if fork fails. The caller has to wait for the
// child. Its output is discarded, and it inherits the test's standard input.
pid_t startTool (const std::vector<std::string>& args, const juce::File& cwd)
{
    const ToolArguments toolArguments (args);
    char* const* cargv = toolArguments.argv();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int null = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null, 1);
        ::dup2 (null, 2);
        if (::chdir (cwd.getFullPathName().toRawUTF8()) == 0)
            ::execv (cargv[0], cargv);
        ::_exit (127);
    }
    return pid;
}

// Runs a bash command in dir and returns its exit status, or -1 if it did not exit normally. With
// pipefail a failure anywhere in a pipeline counts, not just in its last command. The text sits in
// double quotes for the outer shell, so a dollar sign or double quote meant for bash must arrive
// escaped.
int runShell (const juce::File& dir, const std::string& command)
{
    const auto line = "cd '" + dir.getFullPathName().toStdString() + "' && set -o pipefail && " + command;
    const auto status = std::system (("bash -c \"" + line + "\" >/dev/null 2>&1").c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// The same arguments give the same samples on each run. Each channel has its own noise, tone and
// click position, so swapped or merged channels show up as differences.
juce::AudioBuffer<float> testSignal (int channels, int samples, uint32_t seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
    {
        uint32_t state = seed * 2654435761u + (uint32_t) ch * 40503u + 1u;
        for (int i = 0; i < samples; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2 to the 24th give 0 up to just under 1, so the noise
            // lies between -0.5 and 0.5. Scaled by 0.1 and added to tones of at most 0.45 and a
            // click of 0.5, it keeps the sum within full scale.
            const float noise = (float) ((double) (state >> 8) / 16777216.0 - 0.5);
            const float tone = 0.3f * (float) std::sin (0.031 * (ch + 1) * i) + 0.15f * (float) std::sin (0.0047 * i);
            // One sample per channel: 100 in the first, 137 in the second.
            const float click = (i == 100 + 37 * ch) ? 0.5f : 0.0f;
            buffer.setSample (ch, i, tone + 0.1f * noise + click);
        }
    }
    return buffer;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // A FileOutputStream opened on an existing file continues at its end, so an old file has to go
    // first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go.
        // If creation failed, the stream still belongs here and is freed on return.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
}

Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    // An unreadable or missing file gives a default Audio instead of an error.
    if (reader == nullptr)
        return audio;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.usesFloatingPointData = reader->usesFloatingPointData;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// Both of the above: a host's render with changes, from a state.
static juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                                 const Values& values, const std::vector<Change>& changes, int blockSize,
                                                 bool bypass, const juce::MemoryBlock* state);

juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                          const Values& values, int blockSize, bool bypass,
                                          const juce::MemoryBlock* state)
{
    return referenceRender (input, sampleRate, outputs, values, {}, blockSize, bypass, state);
}

juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                          const Values& values, const std::vector<Change>& changes, int blockSize)
{
    return referenceRender (input, sampleRate, outputs, values, changes, blockSize, false, nullptr);
}

// The common path behind both public overloads. Changes must be sorted by sample position, because
// the loop only ever looks at the next one.
static juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                                 const Values& values, const std::vector<Change>& changes, int blockSize,
                                                 bool bypass, const juce::MemoryBlock* state)
{
    const int inputs = input.getNumChannels();
    tidewell::Processor processor;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    processor.setBusesLayout (layout);

    // The state goes in before the single values, so a value given for the same parameter wins.
    // Both are set before prepareToPlay.
    if (state != nullptr)
        processor.setStateInformation (state->getData(), (int) state->getSize());
    for (auto& [id, value] : values)
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        // The parameter takes a normalised value from 0 to 1, while callers give it in the
        // parameter's own units.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.prepareToPlay (sampleRate, blockSize);

    const int total = input.getNumSamples();
    // The processor works in place, so a block needs room for whichever side has more channels;
    // mono to stereo uses two.
    const int channels = std::max (inputs, outputs);
    juce::AudioBuffer<float> result (outputs, total);
    juce::MidiBuffer midi;

    size_t next = 0;
    for (int start = 0, n = 0; start < total; start += n)
    {
        for (; next < changes.size() && changes[next].sample <= start; ++next)
        {
            auto* parameter = processor.getParameterState().getParameter (changes[next].id);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (changes[next].value));
            parameter->endChangeGesture();
        }
        // A block ends early where the next change falls, so the change takes effect exactly on
        // its sample. With blocks of 512 and a change at 700, the blocks start at 0, 512 and 700,
        // the second being 188 long. Changes due by start are already applied, so n is at least 1.
        // A change at or beyond the end is never applied.
        n = std::min (blockSize, total - start);
        if (next < changes.size())
            n = std::min (n, changes[next].sample - start);
        juce::AudioBuffer<float> block (channels, n);
        block.clear();
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* dest = block.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                dest[i] = ch < inputs ? input.getSample (ch, start + i) : 0.0f;
        }
        if (bypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        for (int ch = 0; ch < outputs; ++ch)
            result.copyFrom (ch, start, block, ch, 0, n);
    }
    return result;
}

// The state block a host would save after setting these values on a new processor; parameters not
// named keep their defaults.
juce::MemoryBlock hostState (const Values& values)
{
    tidewell::Processor processor;
    for (auto& [id, value] : values)
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::map<std::string, float> stateValues (const juce::MemoryBlock& block)
{
    std::map<std::string, float> values;
    const auto tree = tidewell::StateBlock::read (block.getData(), (int) block.getSize());
    // The values are stored as properties and read back through their text form, then narrowed to
    // float.
    for (const auto& child : tree)
        values[child.getProperty ("id").toString().toStdString()] = (float) child.getProperty ("value").toString().getDoubleValue();
    return values;
}

// Maps each name directly inside dir to its size and content hash. Subdirectories are not entered
// and all look alike, so only their appearing or vanishing shows. Rewriting a file with the same
// bytes does not count as a change.
std::map<std::string, std::string> snapshot (const juce::File& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
    {
        // Size and hash keep a failure message readable.
        const auto content = entry.isDirectory() ? std::string ("<dir>") : readFileText (entry.getFile());
        files[entry.getFile().getFileName().toStdString()] =
            std::to_string (content.size()) + " bytes, hash " + std::to_string (std::hash<std::string>() (content));
    }
    return files;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shape give infinity, which fails any finite tolerance and spares
    // callers a separate check.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

} // namespace rendertest
