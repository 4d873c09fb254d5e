#include "UiaName.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace tidewell_check
{
// JUCE's provider is a COM object whose first interface is
// IRawElementProviderSimple, so the handle's address is its IUnknown: asked
// through QueryInterface as any UI Automation client's proxy would.
std::string uiaName (juce::AccessibilityNativeHandle* provider)
{
    if (provider == nullptr)
        return {};
    auto* unknown = reinterpret_cast<IUnknown*> (provider);
    IRawElementProviderSimple* simple = nullptr;
    if (FAILED (unknown->QueryInterface (__uuidof(IRawElementProviderSimple), reinterpret_cast<void**> (&simple))))
        return {};
    VARIANT value;
    VariantInit (&value);
    std::string name;
    if (SUCCEEDED (simple->GetPropertyValue (UIA_NamePropertyId, &value)) && value.vt == VT_BSTR)
    {
        const auto length = WideCharToMultiByte (CP_UTF8, 0, value.bstrVal, -1, nullptr, 0, nullptr, nullptr);
        if (length > 1)
        {
            name.resize ((size_t) length - 1);
            WideCharToMultiByte (CP_UTF8, 0, value.bstrVal, -1, name.data(), length, nullptr, nullptr);
        }
    }
    VariantClear (&value);
    simple->Release();
    return name;
}
} // namespace tidewell_check

#else

namespace tidewell_check
{
std::string uiaName (juce::AccessibilityNativeHandle*)
{
    return {};
}
} // namespace tidewell_check

#endif
