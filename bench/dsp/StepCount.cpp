// Counts the instructions a program runs inside its marked regions by
// single-stepping it under ptrace: for the AVX-512 column, which callgrind
// cannot run (valgrind has no AVX-512; under it the column reports itself
// unsupported). The program runs with TIDEWELL_STEP_MARKS=1 and marks each
// region with an int3 at its start and another at its end
// (ChorusInstructions.cpp); every instruction in between counts once, as
// callgrind's Ir counts it, the end's int3 included.
//
//   dsp_step_count <program> [arguments...]
//
// Prints "steps <count> regions <count>" on stderr; the program's own output
// passes through. Exits with the program's status, or 1 when it did not run
// to its end.

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
int fail (const char* what)
{
    std::perror (what);
    return 1;
}

// The stop a step or a marker gives: an int3 reports SI_KERNEL, a step TRAP_TRACE.
bool atMarker (pid_t child)
{
    siginfo_t info {};
    return ptrace (PTRACE_GETSIGINFO, child, nullptr, &info) == 0 && info.si_code == SI_KERNEL;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return fail ("fork");
    if (child == 0)
    {
        ptrace (PTRACE_TRACEME, 0, nullptr, nullptr);
        setenv ("TIDEWELL_STEP_MARKS", "1", 1);
        execvp (argv[1], argv + 1);
        std::perror (argv[1]);
        _exit (127);
    }

    int status = 0;
    if (waitpid (child, &status, 0) < 0 || ! WIFSTOPPED (status)) // stopped at its exec
        return fail ("waitpid");
    long long steps = 0, regions = 0;
    bool stepping = false;
    int deliver = 0;
    for (;;)
    {
        if (ptrace (stepping ? PTRACE_SINGLESTEP : PTRACE_CONT, child, nullptr, (void*) (long) deliver) != 0)
            return fail ("ptrace");
        deliver = 0;
        if (waitpid (child, &status, 0) < 0)
            return fail ("waitpid");
        if (WIFEXITED (status) || WIFSIGNALED (status))
            break;
        const int signal = WSTOPSIG (status);
        if (signal != SIGTRAP)
        {
            deliver = signal;
            continue;
        }
        if (! stepping)
        {
            stepping = atMarker (child);
            regions += stepping ? 1 : 0;
            continue;
        }
        ++steps;
        if (atMarker (child))
            stepping = false;
    }
    std::fprintf (stderr, "steps %lld regions %lld\n", steps, regions);
    if (stepping || ! WIFEXITED (status))
    {
        std::fprintf (stderr, "%s: %s did not run to its end\n", argv[0], argv[1]);
        return 1;
    }
    return WEXITSTATUS (status);
}
