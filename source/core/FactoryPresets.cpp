#include "core/FactoryPresets.h"

#include "core/ParameterIds.h"
#include "core/SavedState.h"
#include "core/StateBlock.h"

#include <cstring>

namespace tidewell
{

namespace
{
using C = FactoryPreset::Configuration;
namespace Id = ParameterIds;

// Knob values are chosen by what they do (core/ControlLaws.h): depth d sweeps
// the voice from 5 ms up to 5 + 2.5 d ms (behind the fixed 20 ms pre-delay),
// speed s runs the triangle LFO at 0.498 s + 0.02 Hz, mix m gives the wet
// signal a gain of 0.075 m (added on the left, subtracted on the right).
// The pitch wobble of a triangle sweep is about 2 x range x rate.
FactoryPreset make (const char* name, const char* slug, const char* description, float depth, float speed,
                    float mix, bool stereoProcessing, unsigned configurations)
{
    return { name,
             slug,
             description,
             { { { Id::chorusOn, 1.0f },
                 { Id::chorusDepth, depth },
                 { Id::chorusSpeed, speed },
                 { Id::chorusMix, mix },
                 { Id::stereoProc, stereoProcessing ? 1.0f : 0.0f } } },
             configurations };
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        // 5-8 ms sweep at 0.32 Hz: about 3 cents, a second player a step behind.
        make ("Subtle Double", "subtle-double", "A quiet second take, a step behind and barely moving", 1.2f,
              0.6f, 3.5f, true, C::anyConfiguration),
        // 5-15 ms at 0.62 Hz, about 20 cents (the demo's setting).
        make ("Classic Chorus", "classic-chorus", "The familiar gentle sway, clear and even", 4.0f, 1.2f, 6.0f,
              true, C::anyConfiguration),
        // 5-20 ms at 0.52 Hz, about 27 cents, strong wet: many voices, spread wide.
        make ("Wide Ensemble", "wide-ensemble", "A broad, thick section spread across the speakers", 6.0f, 1.0f,
              7.0f, true, C::monoToStereo | C::stereoToStereo),
        // 5-25 ms at 0.12 Hz: a slow glide of about 8 cents.
        make ("Slow Shimmer", "slow-shimmer", "A slow, glassy glide that opens and closes over seconds", 8.0f,
              0.2f, 5.0f, true, C::anyConfiguration),
        // 5-8 ms at 3.5 Hz: a quick wobble of about 35 cents.
        make ("Fast Warble", "fast-warble", "A quick, nervous wobble, like worn tape", 1.2f, 7.0f, 6.0f, true,
              C::anyConfiguration),
        // 5-7 ms at 5 Hz: a shallow, fast whirl of about 35 cents.
        make ("Rotary Spin", "rotary-spin", "A shallow, fast whirl, like a spinning speaker", 0.8f, 10.0f, 7.5f,
              true, C::anyConfiguration),
        // 5-30 ms at 0.82 Hz, about 70 cents, heavy wet: seasick on purpose.
        make ("Deep Tide", "deep-tide", "Deep, seasick swells that bend the pitch", 10.0f, 1.6f, 8.0f, true,
              C::anyConfiguration),
        // One voice, added left and subtracted right: a near-static comb that
        // makes a mono source wide while its mono sum stays the dry signal.
        make ("Mono Widener", "mono-widener", "Spreads a mono source wide; folds back to mono unchanged", 1.5f,
              0.3f, 6.0f, false, C::monoToStereo),
    };
    return presets;
}

const FactoryPreset* findFactoryPreset (const juce::String& nameOrSlug)
{
    for (const auto& preset : factoryPresets())
        if (nameOrSlug.equalsIgnoreCase (preset.name) || nameOrSlug.equalsIgnoreCase (preset.slug))
            return &preset;
    return nullptr;
}

float FactoryPreset::valueOf (const char* id) const
{
    // Entries a preset leaves out (a parameter newer than it) are empty.
    for (const auto& v : values)
        if (v.id != nullptr && std::strcmp (v.id, id) == 0)
            return v.value;
    const auto index = parameterTable::indexOf (id);
    return index < parameterTable::count ? parameterTable::table[index].defaultValue : 0.0f;
}

bool FactoryPreset::suits (int inputChannels, int outputChannels) const
{
    const auto configuration = [&]() -> unsigned {
        if (inputChannels == 1 && outputChannels == 1)
            return C::monoToMono;
        if (inputChannels == 1 && outputChannels == 2)
            return C::monoToStereo;
        if (inputChannels == 2 && outputChannels == 2)
            return C::stereoToStereo;
        return 0;
    }();
    return (configurations & configuration) != 0;
}

juce::MemoryBlock FactoryPreset::stateBlock() const
{
    // The tree a fresh instance holds, with the preset's values in place of
    // the defaults: every parameter, in creation order.
    SavedState::ParameterList list;
    for (const auto& parameter : parameterTable::table)
        list.push_back ({ parameter.id, valueOf (parameter.id) });

    juce::MemoryBlock block;
    StateBlock::write (SavedState::initialTree (stateTreeType, list), block);
    return block;
}

} // namespace tidewell
