#pragma once

#include "core/ControlLaws.h"
#include "dsp/EngineControl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tidewell
{

// The host parameters' IDs. Everything downstream keys on them: they never change.
namespace ParameterIds
{
inline constexpr const char* chorusOn = "chorus_on";
inline constexpr const char* chorusDepth = "chorus_depth";
inline constexpr const char* chorusSpeed = "chorus_speed";
inline constexpr const char* chorusMix = "chorus_mix";
inline constexpr const char* stereoProc = "stereo_proc";
} // namespace ParameterIds

// What a parameter is, once for every layer: the parameter set, the bridge,
// the editor, the renderer, the LV2 ports and the docs read this table, and
// the tests loop over it.
namespace parameterTable
{

// How a value reads as text. A switch shows its two texts (below 0.5 the
// first); a knob shows its normalised value with two decimals.
enum class Texts
{
    twoStates,
    knob
};

// What the editor shows for a parameter.
enum class ControlKind
{
    knob,            // a film-strip knob
    toggle,          // a two-frame switch the player clicks
    ledAndPushSwitch // an indicator LED and a momentary push switch that flips it
};

// The units a knob's readout shows its value in (editor/KnobUnits.h).
enum class Readout
{
    none,
    percentOfSweep, // "43 % of sweep"
    hertz,          // "2.16 Hz"
    wetGainDb       // "wet 0.75, -2.5 dB"
};

// How the LV2 control port declares the parameter.
enum class Lv2Port
{
    toggled,     // lv2:toggled (Off / On)
    enumeration, // lv2:integer, lv2:enumeration of its texts
    rangeSteps   // pprops:rangeSteps, the number of steps
};

struct Bounds
{
    int x, y, width, height;
};

// Where a control's readout plate goes: its height is the readout's own (two
// rows for a knob, one for a switch).
struct Plate
{
    int x, y, width;
};

struct EditorControl
{
    ControlKind kind;
    const char* componentName; // the knob's, the toggle's or the LED's
    Bounds bounds;
    int strip;                            // knobs: the strip index (KnobFrames)
    const char* title;                    // for screen readers
    const char* label;                    // knobs: the name printed under it, as the readout shows it
    Readout readout;                      // knobs
    int focusOrder;                       // place in the Tab order (the push switch's, for the LED)
    const char* pushSwitchName = nullptr; // ledAndPushSwitch: the push switch
    Bounds pushSwitchBounds {};
    Plate readoutPlate {};        // knobs: name and value; switches: what the state does
    const char* stateTexts[2] {}; // switches: what off and on do
};

struct RendererOption
{
    const char* option;    // knobs: the option taking the value; switches: the one for 0
    const char* onOption;  // switches: the option for the value 1
    const char* help;      // its --help text
    const char* helpMore;  // further --help lines, or null
    const char* summary;   // a render's summary: knobs the name before the value, switches the text for 0
    const char* onSummary; // switches: the text for 1
};

struct Parameter
{
    const char* id;
    const char* name; // display name
    float minimum;
    float maximum;
    float interval;
    float defaultValue;
    Texts texts;
    const char* stateTexts[2];     // twoStates: the texts for 0 and 1
    int32_t code;                  // the bridge's action code
    EngineControl drives;          // none: the value chooses the channel routine
    float (*law) (float) noexcept; // the value in the engine's units
    EditorControl editor;
    RendererOption renderer;
    Lv2Port lv2;
};

namespace ids = ParameterIds;

// In creation order, which is also the host index. The codes are the
// bridge's: 0 and 300 post a routine selection, 301 to 303 set a control.
// clang-format off
inline constexpr Parameter table[] {
    { ids::chorusOn, "Chorus", 0.0f, 1.0f, 1.0f, 1.0f, Texts::twoStates, { "Off", "On" }, 300,
      EngineControl::none, controlLaws::none,
      { ControlKind::ledAndPushSwitch, "chorus_led", { 167, 296, 39, 41 }, 0, "Chorus indicator", nullptr, Readout::none, 5,
        "chorus_on", { 160, 349, 51, 50 }, { 218, 365, 64 }, { "Chorus off", "Chorus on" } },
      { "--off", "--on", "chorus switch (default on); off copies the left",
        "input channel to both outputs (--bypass passes\nboth channels through)", "Chorus off", "Chorus on" },
      Lv2Port::toggled },
    { ids::chorusDepth, "Chorus Depth", 0.0f, 10.0f, 0.1f, 0.0f, Texts::knob, {}, 301,
      EngineControl::depth, controlLaws::depthPercent,
      { ControlKind::knob, "depth", { 91, 71, 76, 73 }, 0, "Depth", "DEPTH", Readout::percentOfSweep, 2,
        nullptr, {}, { 44, 174, 100 } },
      { "--depth", nullptr, "chorus depth", nullptr, "Depth", nullptr },
      Lv2Port::rangeSteps },
    { ids::chorusSpeed, "Chorus Speed", 0.0f, 10.0f, 0.1f, 0.0f, Texts::knob, {}, 302,
      EngineControl::rate, controlLaws::lfoRateHz,
      { ControlKind::knob, "speed", { 149, 168, 73, 73 }, 1, "Speed", "SPEED", Readout::hertz, 4,
        nullptr, {}, { 135, 256, 100 } },
      { "--speed", nullptr, "chorus speed", nullptr, "Speed", nullptr },
      Lv2Port::rangeSteps },
    { ids::chorusMix, "Chorus Mix", 0.0f, 10.0f, 0.1f, 10.0f, Texts::knob, {}, 303,
      EngineControl::wetGain, controlLaws::wetGain,
      { ControlKind::knob, "mix", { 206, 71, 73, 73 }, 2, "Mix", "MIX", Readout::wetGainDb, 3,
        nullptr, {}, { 227, 174, 100 } },
      { "--mix", nullptr, "chorus mix", nullptr, "Mix", nullptr },
      Lv2Port::rangeSteps },
    { ids::stereoProc, "Processing Mode", 0.0f, 1.0f, 1.0f, 1.0f, Texts::twoStates, { "Mono", "Stereo" }, 0,
      EngineControl::none, controlLaws::none,
      { ControlKind::toggle, "toggle_stereo", { 32, 14, 31, 20 }, 0, "Input mode", nullptr, Readout::none, 1,
        nullptr, {}, { 100, 8, 214 }, { "Mono: left channel only", "Stereo: both channels through the chorus" } },
      { "--mono", "--stereo", "processing mode (default stereo); mono processing",
        "runs only the left input channel, so the right\nchannel of a stereo file is not heard", "Mono processing", "Stereo processing" },
      Lv2Port::enumeration },
};
// clang-format on

// The number of parameters: the table's size, and nowhere else.
inline constexpr size_t count = std::size (table);

// The row of an ID; `count` when there is none.
constexpr size_t indexOf (const char* id) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        const char* a = table[i].id;
        const char* b = id;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return i;
    }
    return count;
}

constexpr const Parameter& row (const char* id) noexcept { return table[indexOf (id)]; }

// The number of steps a host is told: (maximum - minimum) / interval + 1, in
// single precision, truncated.
constexpr int stepCount (const Parameter& p) noexcept
{
    return (int) ((p.maximum - p.minimum) / p.interval + 1.0f);
}

// The value normalised to 0..1, as a host sees it.
constexpr float normalised (const Parameter& p, float value) noexcept
{
    return (value - p.minimum) / (p.maximum - p.minimum);
}

} // namespace parameterTable

namespace ParameterIds
{
// Every ID, in creation order.
inline constexpr auto all = [] {
    std::array<const char*, parameterTable::count> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterTable::table[i].id;
    return ids;
}();
} // namespace ParameterIds

} // namespace tidewell
