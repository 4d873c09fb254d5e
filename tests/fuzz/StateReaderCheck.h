#pragma once

#include "FuzzSupport.h"
#include "ReaderAgreement.h"

#include "core/StateBlock.h"

#include <cstdio>
#include <string>

namespace fuzzsupport
{

// The differential check of the two readers on one block: whatever the
// state's reader takes, JUCE's reader (which defines the block format) must
// take too and read to the same tree. Returns the state reader's tree.
inline juce::ValueTree checkSameTree (const void* block, int size)
{
    auto ours = tidewell::StateBlock::read (block, size);
    if (! ours.isValid())
        return ours;

    const auto theirs = juce::AudioProcessor::getXmlFromBinary (block, size);
    FUZZ_CHECK (theirs != nullptr, "the state reader took a block JUCE's reader refuses");
    const auto difference = readeragreement::difference (ours, *theirs);
    if (! difference.empty())
        std::fprintf (stderr, "%s\n", difference.c_str());
    FUZZ_CHECK (difference.empty(), "the two readers read the block differently");
    return ours;
}

// The check above, and then the tree written back as a block must read again,
// through both readers, to the same tree.
inline void checkReadersAgree (const void* block, int size)
{
    const PooledNamesCollector collector;
    const auto ours = checkSameTree (block, size);
    if (! ours.isValid())
        return;

    juce::MemoryBlock written;
    tidewell::StateBlock::write (ours, written);
    const auto again = checkSameTree (written.getData(), (int) written.getSize());
    FUZZ_CHECK (again.isValid(), "a written tree does not read back");
    FUZZ_CHECK (again.isEquivalentTo (ours), "a written tree reads back as another tree");
}

} // namespace fuzzsupport
