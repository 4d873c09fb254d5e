#pragma once

// The parameter IDs (ParameterIds::chorusOn, ..., ParameterIds::all) live
// with the rest of what a parameter is, in its table.
#include "core/ParameterTable.h"

namespace tidewell
{

// Type of the parameter state tree.
inline constexpr const char* stateTreeType = "ChorusID";

} // namespace tidewell
