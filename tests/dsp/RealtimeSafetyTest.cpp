// The channel routines and refresh() must not allocate, lock or enter the
// kernel. This executable replaces the global allocation functions to count
// calls, interposes the mutex lock, and runs the routines once more in a child
// process that the kernel kills on any system call but read, write and exit.

#include "DspTestSupport.h"
#include "dsp/ChorusEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/seccomp.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::atomic<bool> watching { false };
std::atomic<long> allocations { 0 };
std::atomic<long> deallocations { 0 };
std::atomic<long> locks { 0 };

void* countedAllocate (std::size_t size)
{
    if (watching.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void countedRelease (void* p) noexcept
{
    if (p != nullptr && watching.load (std::memory_order_relaxed))
        deallocations.fetch_add (1, std::memory_order_relaxed);
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { countedRelease (p); }
void operator delete[] (void* p) noexcept { countedRelease (p); }
void operator delete (void* p, std::size_t) noexcept { countedRelease (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedRelease (p); }

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (watching.load (std::memory_order_relaxed))
        locks.fetch_add (1, std::memory_order_relaxed);
    return real (mutex);
}
#define TIDEWELL_COUNTS_LOCKS 1
#endif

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
    allocations = 0;
    deallocations = 0;
    locks = 0;
    watching = true;
    work.run();
    watching = false;
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (deallocations.load(), 0);
#if TIDEWELL_COUNTS_LOCKS
    EXPECT_EQ (locks.load(), 0);
#endif
}

TEST (RealtimeSafety, TheCountersSeeAnAllocationAndALock)
{
    // Guards the test above against counting nothing at all.
    allocations = 0;
    locks = 0;
    watching = true;
    auto* p = new int (3);
    delete p;
#if TIDEWELL_COUNTS_LOCKS
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock (&m);
    pthread_mutex_unlock (&m);
#endif
    watching = false;
    EXPECT_EQ (allocations.load(), 1);
#if TIDEWELL_COUNTS_LOCKS
    EXPECT_EQ (locks.load(), 1);
#endif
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
