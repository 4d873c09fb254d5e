#include "core/SavedState.h"

#include "core/ParameterSet.h"
#include "core/StateBlock.h"

#include <cmath>
#include <set>
#include <string>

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

juce::ValueTree SavedState::prepareRestore (const juce::ValueTree& restored, const ParameterList& parameters)
{
    keptAside.clear();

    std::set<juce::String> parameterIds;
    for (const auto& parameter : parameters)
        parameterIds.insert (parameter.id);
    std::set<juce::String> attached;

    juce::ValueTree live (restored.getType());
    live.copyPropertiesFrom (restored, nullptr);

    for (int i = 0; i < restored.getNumChildren(); ++i)
    {
        auto child = restored.getChild (i).createCopy();

        // The parameter state attaches a parameter to any child whose id
        // matches it, and the last such child wins. Only the first PARAM
        // child of each ID may be seen by it.
        const auto id = child.getProperty (idProperty).toString();
        if (parameterIds.count (id) != 0)
        {
            if (! child.hasType (paramType) || attached.count (id) != 0)
            {
                keptAside.emplace_back (i, child);
                continue;
            }

            attached.insert (id);

            if (auto* value = child.getPropertyPointer (valueProperty))
            {
                // JUCE's number reader overflows a signed int on exponents of
                // ten or more digits; such a text is handed on as the number
                // it stands for, read as typed knob text is.
                if (value->isString() && hasOversizedExponent (value->toString()))
                    child.setProperty (valueProperty, (double) knobValue (value->toString()), nullptr);
                else if (std::isnan ((double) *value))
                    child.setProperty (valueProperty, 0.0, nullptr);
            }
        }

        live.appendChild (child, nullptr);
    }

    // Parameters the block lacks: a child for each, in creation order, so the
    // parameter state appends none of its own (it would use ID order, and
    // would write no value for a parameter already at its default).
    for (const auto& parameter : parameters)
        if (attached.count (parameter.id) == 0)
            live.appendChild (paramChild (parameter), nullptr);

    return live;
}

void SavedState::save (const juce::ValueTree& stateCopy, juce::MemoryBlock& dest) const
{
    if (keptAside.empty())
        return StateBlock::write (stateCopy, dest);

    auto full = stateCopy.createCopy();
    for (const auto& [index, child] : keptAside)
        full.addChild (child.createCopy(), index, nullptr);

    StateBlock::write (full, dest);
}

} // namespace tidewell
