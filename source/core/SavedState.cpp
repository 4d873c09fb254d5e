#include "core/SavedState.h"

#include "core/StateBlock.h"

#include <cmath>
#include <set>

namespace tidewell
{

namespace
{
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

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
                if (std::isnan ((double) *value))
                    child.setProperty (valueProperty, 0.0, nullptr);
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
