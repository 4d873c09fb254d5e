#pragma once

#include "render/Renderer.h"

#include <vector>

namespace tidewell::render
{

struct Command
{
    enum class Action
    {
        render,
        help,
        version,
        listPresets
    } action = Action::render;
    RenderJob job;                // a single render
    std::vector<RenderJob> batch; // with --output-dir: one job per input (then `job` is unused)
    std::optional<int> jobs;      // --jobs: renders at once in a batch
    juce::File outputDirectory;   // --output-dir, and its name as given
    juce::String outputDirectoryName;
    bool quiet = false;
};

inline constexpr int maxJobs = 256;

// Reads the arguments (without the program name). Relative paths are taken
// from `workingDirectory`. Throws a usage Failure for an unknown option, a
// missing or malformed value, a value out of range, conflicting options or an
// output format that cannot hold what was asked for.
Command parseCommandLine (const juce::StringArray& args, const juce::File& workingDirectory);

// Reads a decimal number ("5", "-0.5", "3.70"): no exponent, no hex, no
// infinity or NaN, nothing after it. Empty when the text is not one.
std::optional<double> parseDecimal (const juce::String& text);

extern const char* const usageText;

// What --list-presets prints: one line per factory preset, its name, its
// values and its sound.
juce::String presetListText();

} // namespace tidewell::render
