// JUCE's own changed-parameter cache, as the hosting library has it.
#include "Vst3ParamCaches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

// Hands out JUCE's class behind the ParamCache interface, so that the comparing test can drive it
// and the client's copy side by side without including both headers.
std::unique_ptr<tidewell::hosttest::ParamCache> tidewell::hosttest::makeJuceParamCache (std::vector<uint32_t> ids)
{
    return std::make_unique<ParamCacheOf<juce::CachedParamValues>> (std::move (ids));
}
