// Restores or saves one block of StateCases.h n times into a prepared
// instance, counting only those calls under callgrind (collection is
// switched on around them, so construction and preparation stay out).
//
//   core_instructions <restore|save> <fresh|edited|deep> <n>
//
// instructions.sh runs every pair and prints Ir per call.

#include "StateCases.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    int c = -1;
    for (int i = 0; argc == 4 && i < 3; ++i)
        if (std::strcmp (argv[2], statecases::caseNames[i]) == 0)
            c = i;
    const bool restore = argc == 4 && std::strcmp (argv[1], "restore") == 0;
    const bool save = argc == 4 && std::strcmp (argv[1], "save") == 0;
    const int n = argc == 4 ? std::atoi (argv[3]) : 0;
    if (c < 0 || ! (restore || save) || n <= 0)
    {
        std::fprintf (stderr, "usage: %s <restore|save> <fresh|edited|deep> <n>\n", argv[0]);
        return 2;
    }

    tidewell::Processor p;
    statecases::prepare (p);
    const auto block = statecases::block ((statecases::Case) c);
    p.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;

    for (int i = 0; i < n; ++i)
    {
        CALLGRIND_TOGGLE_COLLECT;
        if (restore)
            p.setStateInformation (block.getData(), (int) block.getSize());
        else
            p.getStateInformation (saved);
        CALLGRIND_TOGGLE_COLLECT;
    }
    return 0;
}
