#pragma once

#include <string>

namespace juce
{
class AccessibilityNativeHandle;
}

namespace tidewell_check
{
// On Windows, the UI Automation name (UIA_NamePropertyId) of the element that
// JUCE's provider presents for a handler; empty elsewhere or for null.
std::string uiaName (juce::AccessibilityNativeHandle* provider);
} // namespace tidewell_check
