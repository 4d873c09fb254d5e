#pragma once

#include "dsp/ChannelRoutine.h"

#include <cstdint>

namespace tidewell
{

// The processor's current channel routine and its mode number, as the bridge
// writes them: only ever as a pair, the routine always the one of the mode.
// Views the processor's own two fields; it owns nothing.
class RoutineSelection
{
public:
    RoutineSelection (ChannelRoutine& routineField, int32_t& modeField) noexcept
        : routine (routineField), mode (modeField)
    {
    }

    // Mode 0..3 (anything else is taken as 0) and the routine of that mode.
    void publish (int32_t newMode) noexcept;

private:
    ChannelRoutine& routine;
    int32_t& mode;
};

} // namespace tidewell
