/*
 * Both helpers throw a Failure with the matching exit code, so neither returns.
 */
#include "render/Failure.h"

namespace tidewell::render
{

void usageError (const juce::String& message) { throw Failure (exitUsage, message); }
void ioError (const juce::String& message) { throw Failure (exitIo, message); }

} // namespace tidewell::render
