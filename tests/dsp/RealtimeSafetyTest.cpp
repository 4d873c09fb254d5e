// The channel routines and refresh() must not allocate, lock or enter the
// kernel. The shared audio-thread guard counts those calls inside a region;
// the routines also run once more in a child process that the kernel kills on
// any system call but read, write and exit.

#include "AudioThreadGuard.h"
#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <pthread.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace guard = audiothreadguard;

namespace
{

using tidewell::ChannelRoutine;
using tidewell::ChorusEngine;

const ChannelRoutine routines[] = { &ChorusEngine::copyFirstChannel, &ChorusEngine::processMono,
                                    &ChorusEngine::processMonoToStereo, &ChorusEngine::processStereo };

struct Workload
{
    std::unique_ptr<ChorusEngine> engine = std::make_unique<ChorusEngine> (48000.0);
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;

    Workload()
    {
        engine->depthControl = 100.0f;
        engine->rateControl = 5.0f;
        engine->refresh();
        for (int channels : { 1, 2, 3 })
            for (int samples : { 0, 1, 7, 32, 256, 4096 })
            {
                auto b = std::make_unique<juce::AudioBuffer<float>> (channels, samples);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < samples; ++i)
                        b->setSample (c, i, (float) ((i * 7 + c * 3) % 11) * 0.1f - 0.5f);
                buffers.push_back (std::move (b));
            }
    }

    // Everything the audio thread and the parameter thread do while running.
    void run()
    {
        for (int pass = 0; pass < 3; ++pass)
            for (auto& b : buffers)
                for (auto routine : routines)
                {
                    (engine.get()->*routine) (*b);
                    engine->wetGain = 0.75f - 0.1f * (float) pass;
                    engine->depthControl = 40.0f + (float) pass;
                    engine->refresh();
                }
        engine->prepare (engine->sampleRate); // unchanged rate: a refresh only
    }
};

TEST (RealtimeSafety, RoutinesAndRefreshNeitherAllocateNorLock)
{
    Workload work;
    guard::reset();
    {
        guard::Region region;
        work.run();
    }
    const auto r = guard::report();
    EXPECT_EQ (r.violations, 0) << "first forbidden call: " << r.first;
}

// Keeps the optimiser from removing an allocation whose result is unused.
void keep (void* p) { asm volatile(""
                                   :
                                   : "r"(p)
                                   : "memory"); }

TEST (RealtimeSafety, TheGuardSeesAnAllocationAReleaseAndALock)
{
    // Guards the test above against counting nothing at all: each call is the
    // only one made inside the region.
    struct Case
    {
        const char* expected;
        bool needsCLibrary;
        void (*call)();
    };
    const Case cases[] = {
        { "operator new", false, [] {
             guard::enter();
             auto* p = new int (3);
             guard::leave();
             keep (p);
             delete p;
         } },
        { "operator delete", false, [] {
             auto* p = new int (3);
             keep (p);
             guard::enter();
             delete p;
             guard::leave();
         } },
        { "pthread_mutex_lock", true, [] {
             pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
             guard::enter();
             pthread_mutex_lock (&m);
             guard::leave();
             pthread_mutex_unlock (&m);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        if (c.needsCLibrary && ! guard::coversCLibrary())
            continue;
        guard::reset();
        c.call();
        const auto r = guard::report();
        EXPECT_EQ (r.violations, 1);
        EXPECT_STREQ (r.first, c.expected);
    }
}

// Runs `body` in a child under strict seccomp. Returns the child's wait status,
// or -1 when strict mode is not available here.
template <typename Body>
int runWithoutSystemCalls (Body&& body)
{
    int pipeFds[2];
    if (pipe (pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close (pipeFds[0]);
        const char ready = prctl (PR_SET_SECCOMP, SECCOMP_MODE_STRICT) == 0 ? 'y' : 'n';
        if (ready == 'y')
            body();
        // Only read, write, exit and sigreturn are allowed from here on.
        (void) ! write (pipeFds[1], &ready, 1);
        syscall (SYS_exit, 0);
    }
    close (pipeFds[1]);
    char answer = 0;
    const auto got = read (pipeFds[0], &answer, 1);
    close (pipeFds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    if (got == 1 && answer == 'n')
        return -1;
    return status;
}

TEST (RealtimeSafety, RoutinesMakeNoSystemCall)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer runtimes make their own system calls";
#else
    Workload work;
    work.run(); // touch every page once before the child starts
    const int status = runWithoutSystemCalls ([&work] { work.run(); });
    if (status == -1)
        GTEST_SKIP() << "strict seccomp is not available";
    EXPECT_TRUE (WIFEXITED (status)) << "child killed by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);

    // And the probe does catch a system call.
    const int probe = runWithoutSystemCalls ([] { (void) getppid(); });
    EXPECT_TRUE (WIFSIGNALED (probe) && WTERMSIG (probe) == SIGKILL);
#endif
}

} // namespace
