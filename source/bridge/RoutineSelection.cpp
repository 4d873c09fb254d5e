/*
 * Looks a mode number up in a fixed table of ChorusEngine routines and stores both through the
 * references.
 */
#include "bridge/RoutineSelection.h"

#include "dsp/ChorusEngine.h"

#include <array>

namespace tidewell
{

namespace
{
// Indexed by mode, so the order must match modeFor: (1, 2) gives mode 2, processMonoToStereo.
constexpr std::array<ChannelRoutine, 4> routines { &ChorusEngine::copyFirstChannel,
                                                   &ChorusEngine::processMono,
                                                   &ChorusEngine::processMonoToStereo,
                                                   &ChorusEngine::processStereo };
}

void RoutineSelection::publish (int32_t newMode) noexcept
{
    // Checked while signed: -1 cast to size_t would index far past the table.
    const auto m = newMode >= 0 && newMode < (int32_t) routines.size() ? newMode : 0;
    mode = m;
    routine = routines[(size_t) m];
}

} // namespace tidewell
