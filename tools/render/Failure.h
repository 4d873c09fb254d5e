#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace tidewell::render
{

// Exit codes of the tool. Anything decided from the command line alone is a
// usage error; anything that needs the file system or a file's contents is an
// I/O or format error.
inline constexpr int exitOk = 0;
inline constexpr int exitIo = 1;
inline constexpr int exitUsage = 2;

// A failure the tool reports in one line and turns into its exit code.
class Failure : public std::runtime_error
{
public:
    Failure (int code, const juce::String& message)
        : std::runtime_error (message.toStdString()), exitCode (code) {}

    int exitCode;
};

[[noreturn]] void usageError (const juce::String& message);
[[noreturn]] void ioError (const juce::String& message);

} // namespace tidewell::render
