#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

// Compares a tree read by the state's own XML reader with the element JUCE's
// reader made of the same text: tag names, attributes in order with their
// values, and child elements (JUCE's text elements are skipped: trees hold no
// text). Used by the unit tests and the differential fuzz check.
namespace readeragreement
{

// Empty when both say the same; otherwise where they part.
inline std::string difference (const juce::ValueTree& ours, const juce::XmlElement& theirs,
                               const std::string& where = "/")
{
    const auto here = where + ours.getType().toString().toStdString();
    if (ours.getType().toString() != theirs.getTagName())
        return here + ": tag " + theirs.getTagName().toStdString() + " in JUCE's";

    if (ours.getNumProperties() != theirs.getNumAttributes())
        return here + ": " + std::to_string (ours.getNumProperties()) + " attributes, "
               + std::to_string (theirs.getNumAttributes()) + " in JUCE's";

    for (int i = 0; i < ours.getNumProperties(); ++i)
    {
        const auto name = ours.getPropertyName (i).toString();
        if (name != theirs.getAttributeName (i))
            return here + ": attribute " + name.toStdString() + " is " + theirs.getAttributeName (i).toStdString()
                   + " in JUCE's";
        if (ours.getProperty (ours.getPropertyName (i)).toString() != theirs.getAttributeValue (i))
            return here + ": attribute " + name.toStdString() + " has another value in JUCE's";
    }

    int child = 0;
    for (auto* element : theirs.getChildIterator())
    {
        if (element->isTextElement())
            continue;
        if (child >= ours.getNumChildren())
            return here + ": JUCE's has more children";
        const auto inner = difference (ours.getChild (child), *element, here + "/");
        if (! inner.empty())
            return inner;
        ++child;
    }

    if (child != ours.getNumChildren())
        return here + ": JUCE's has fewer children";
    return {};
}

} // namespace readeragreement
