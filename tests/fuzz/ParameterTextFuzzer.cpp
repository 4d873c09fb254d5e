// The parameters' text conversions with arbitrary text and arbitrary values:
// a host may type anything into a parameter field and ask for the text of any
// value. Results are always finite and in range; switch texts round-trip.

#include "FuzzSupport.h"

#include "core/ParameterSet.h"

#include <cstring>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* processor = new tidewell::Processor();

    // The bytes as text, both read as UTF-8 and as raw 8-bit characters. A
    // juce::String holds valid UTF-8 (hosts hand text over through JUCE's
    // converters); invalid bytes are only taken as 8-bit characters.
    const auto* chars = reinterpret_cast<const char*> (data);
    const auto utf8 = juce::CharPointer_UTF8::isValidString (chars, (int) size)
                          ? juce::String::fromUTF8 (chars, (int) size)
                          : juce::String();
    juce::String latin1;
    latin1.preallocateBytes (size + 1);
    for (size_t i = 0; i < size; ++i)
        latin1 += (juce::juce_wchar) data[i];

    // The first four bytes also as a float, any bit pattern (NaN, infinities, denormals).
    float raw = 0.0f;
    if (size >= sizeof (float))
        std::memcpy (&raw, data, sizeof (float));

    for (const auto& text : { utf8, latin1 })
    {
        const float on = tidewell::onOffValue (text);
        FUZZ_CHECK (on == 0.0f || on == 1.0f, "onOffValue out of range");
        const float mode = tidewell::monoStereoValue (text);
        FUZZ_CHECK (mode == 0.0f || mode == 1.0f, "monoStereoValue out of range");

        // The knob reads a plain number; the parameter clamps it. Only a NaN
        // would survive the clamp, so the free function must never give one.
        const float knob = tidewell::knobValue (text);
        FUZZ_CHECK (! std::isnan (knob), "knobValue gave NaN");

        for (auto* id : tidewell::ParameterIds::all)
        {
            auto* parameter = processor->getParameterState().getParameter (id);
            const float normalised = parameter->getValueForText (text);
            FUZZ_CHECK (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                        "getValueForText out of range");

            // Text of the parsed value, and of the value as a float of any bits.
            for (float v : { normalised, raw })
                for (int maxLength : { 0, 1, 4, 1024 })
                {
                    const auto shown = parameter->getText (v, maxLength);
                    const float back = parameter->getValueForText (shown);
                    FUZZ_CHECK (std::isfinite (back) && back >= 0.0f && back <= 1.0f, "text of a value reads back out of range");
                }

            // The switches show the value they hold; their text reads back to it.
            if (parameter->getNumSteps() == 2 || std::strcmp (id, tidewell::ParameterIds::chorusOn) == 0
                || std::strcmp (id, tidewell::ParameterIds::stereoProc) == 0)
            {
                const auto shown = parameter->getText (normalised, 1024);
                FUZZ_CHECK (parameter->getValueForText (shown) == normalised, "switch text does not round-trip");
            }
        }
    }
    return 0;
}
