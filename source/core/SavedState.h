#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tidewell
{

// Holds what the parameter state cannot: the children of a restored block
// that would re-attach a parameter if the state saw them (a second PARAM
// child for an ID, or a child of another type carrying a parameter's ID).
// They have no effect and are written back in place on every save.
// Host threads (save and restore); guarded by its own lock.
class SavedState
{
public:
    struct Parameter
    {
        const char* id;
        float defaultValue; // in the parameter's own units
    };
    using ParameterList = std::vector<Parameter>; // in creation order

    // The state tree of a fresh instance: the root, then one PARAM child per
    // parameter, in creation order, holding its default value.
    static juce::ValueTree initialTree (const juce::Identifier& type, const ParameterList& parameters);

    // The tree to hand to replaceState for a restored block, made from the
    // block's own tree (which it changes; pass one nobody else holds): the
    // root and its children as written, minus the ones kept aside, with a PARAM child
    // appended for every parameter the block lacks (creation order, holding
    // the default, so the next save writes its value). Each parameter takes
    // its value from the first PARAM child with its ID. A value that reads as
    // not-a-number is replaced by 0. Call with getLock() held, together with
    // the replaceState.
    juce::ValueTree prepareRestore (juce::ValueTree restored, const ParameterList& parameters);

    // Writes the block for a copy of the parameter state (copyState), which it
    // changes: the children kept aside go back in their places. Call with
    // getLock() held.
    void save (juce::ValueTree stateCopy, juce::MemoryBlock& dest) const;

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::CriticalSection lock;
    std::vector<std::pair<int, juce::ValueTree>> keptAside; // (index in the block, child)
};

} // namespace tidewell
