#pragma once

#include "core/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <sys/types.h>
#include <string>
#include <vector>

namespace rendertest
{

// A fresh directory, removed with everything in it at the end of the test.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const juce::File& get() const noexcept { return dir; }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }

private:
    juce::File dir;
};

struct ToolResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions
{
    long fileSizeLimit = -1; // RLIMIT_FSIZE for the child (writes beyond it fail), -1: none
    bool stderrOnTerminal = false;
    int terminalColumns = 80; // the pseudo-terminal's width when stderrOnTerminal
    juce::File standardInput; // fed to the tool's stdin (default: /dev/null)
};

// Runs the built tidewell1-render in `cwd` with `args`; waits for it.
ToolResult runTool (const std::vector<std::string>& args, const juce::File& cwd, RunOptions options = {});

// Runs a shell command (bash, with pipefail) in `dir`, its output discarded;
// its exit status.
int runShell (const juce::File& dir, const std::string& command);

// Starts the tool in `cwd` with stdout and stderr discarded; returns its pid.
pid_t startTool (const std::vector<std::string>& args, const juce::File& cwd);

// A deterministic test signal: tones, a click and noise, different per channel.
juce::AudioBuffer<float> testSignal (int channels, int samples, uint32_t seed = 1);

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32);

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool usesFloatingPointData = false;
};
Audio readAudio (const juce::File& file);

using Values = std::vector<std::pair<const char*, float>>;

// The processor driven directly, as a host drives it, without the tool's code.
juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                          const Values& values, int blockSize = 512, bool bypass = false,
                                          const juce::MemoryBlock* state = nullptr);

// A parameter change a host makes before the block that starts at `sample`,
// splitting its block there.
struct Change
{
    int sample;
    const char* id;
    float value;
};
juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate, int outputs,
                                          const Values& values, const std::vector<Change>& changes, int blockSize = 512);

// The state block a processor saves after `values` were set through the host path.
juce::MemoryBlock hostState (const Values& values);

// The five values a state block holds, by parameter ID.
std::map<std::string, float> stateValues (const juce::MemoryBlock& block);

// Name -> size and hash of every file in `dir` (not recursive, hidden files included).
std::map<std::string, std::string> snapshot (const juce::File& dir);

// Largest absolute difference; channel and length mismatches give infinity.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace rendertest
