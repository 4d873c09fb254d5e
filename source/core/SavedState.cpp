#include "core/SavedState.h"

#include "core/ParameterSet.h"
#include "core/StateBlock.h"

#include <cmath>
#include <string>
#include <vector>

namespace tidewell
{

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// True when the number at the start of `text` has an exponent of more than
// nine significant digits.
bool hasOversizedExponent (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const auto e = utf8.find_first_of ("eE");
    if (e == std::string::npos)
        return false;

    auto i = e + 1;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        ++i;
    while (i < utf8.size() && utf8[i] == '0')
        ++i;

    std::size_t digits = 0;
    while (i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9')
        ++i, ++digits;
    return digits > 9;
}

// One look at a value's text for what needs a closer one: an exponent
// (see below), or an n, without which JUCE cannot read it as NaN (it
// does so only for a text that starts, after white space and a sign,
// with "nan" in any case). Reading a text as a number costs more than the
// rest of a restore's work on the child, and most texts need neither.
struct TextMarks
{
    bool exponent = false, letterN = false;
};

TextMarks marksOf (const juce::String& text) noexcept
{
    TextMarks marks;
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        marks.exponent = marks.exponent || *c == 'e' || *c == 'E';
        marks.letterN = marks.letterN || *c == 'n' || *c == 'N';
    }
    return marks;
}

// A PARAM child as the parameter state writes it: the ID, then the value
// as a double holding the float.
juce::ValueTree paramChild (const SavedState::Parameter& parameter)
{
    juce::ValueTree param (paramType);
    param.setProperty (idProperty, juce::String (parameter.id), nullptr);
    param.setProperty (valueProperty, (double) parameter.defaultValue, nullptr);
    return param;
}
}

juce::ValueTree SavedState::initialTree (const juce::Identifier& type, const ParameterList& parameters)
{
    juce::ValueTree tree (type);
    for (const auto& parameter : parameters)
        tree.appendChild (paramChild (parameter), nullptr);
    return tree;
}

juce::ValueTree SavedState::prepareRestore (juce::ValueTree restored, const ParameterList& parameters)
{
    keptAside.clear();

    // The block's own tree becomes the live one: its children are moved, not
    // copied (copying and then destroying a deeply nested child costs far
    // more than reading it).
    std::vector<bool> attached (parameters.size(), false);
    const auto parameterIndex = [&parameters] (const juce::String& id) {
        for (size_t p = 0; p < parameters.size(); ++p)
            if (id == parameters[p].id)
                return (int) p;
        return -1;
    };

    const auto childrenInBlock = restored.getNumChildren();
    for (int i = 0, position = 0; i < childrenInBlock; ++i)
    {
        auto child = restored.getChild (position);

        // The parameter state attaches a parameter to any child whose id
        // matches it, and the last such child wins. Only the first PARAM
        // child of each ID may be seen by it.
        const auto p = parameterIndex (child.getProperty (idProperty).toString());
        if (p >= 0)
        {
            if (! child.hasType (paramType) || attached[(size_t) p])
            {
                restored.removeChild (position, nullptr);
                keptAside.emplace_back (i, child);
                continue;
            }

            attached[(size_t) p] = true;

            if (auto* value = child.getPropertyPointer (valueProperty))
            {
                // JUCE's number reader overflows a signed int on exponents of
                // ten or more digits; such a text is handed on as the number
                // it stands for, read as typed knob text is.
                const auto text = value->isString() ? value->toString() : juce::String();
                const auto marks = value->isString() ? marksOf (text) : TextMarks { false, true };
                if (marks.exponent && hasOversizedExponent (text))
                    child.setProperty (valueProperty, (double) knobValue (text), nullptr);
                else if (marks.letterN && std::isnan ((double) *value))
                    child.setProperty (valueProperty, 0.0, nullptr);
            }
        }

        ++position;
    }

    // Parameters the block lacks: a child for each, in creation order, so the
    // parameter state appends none of its own (it would use ID order, and
    // would write no value for a parameter already at its default).
    for (size_t p = 0; p < parameters.size(); ++p)
        if (! attached[p])
            restored.appendChild (paramChild (parameters[p]), nullptr);

    return restored;
}

void SavedState::save (juce::ValueTree stateCopy, juce::MemoryBlock& dest) const
{
    // The copy is the caller's own: the kept children go straight into it.
    for (const auto& [index, child] : keptAside)
        stateCopy.addChild (child.createCopy(), index, nullptr);

    StateBlock::write (stateCopy, dest);
}

} // namespace tidewell
