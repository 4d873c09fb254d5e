#include "core/Processor.h"

// Called by every format wrapper, once per instance and once for the
// short-lived instance it describes the plug-in with.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tidewell::Processor();
}
