// The interposed functions. Each one reports the call when its thread is in a
// monitored region, then forwards to the C library's own implementation
// (__libc_* for the allocator, dlsym(RTLD_NEXT) for the rest).

#include "AudioThreadGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// The C library exports these entry points without declaring them in a public header. Calling them
// directly spares the allocator functions below a dlsym lookup, which may itself allocate and
// would then come back into malloc.
extern "C"
{
void* __libc_malloc (size_t);
void __libc_free (void*);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
}

namespace audiothreadguard
{
namespace
{
// A flag per thread, so work on other threads is not counted while one thread is monitored. It is
// not a depth count: a single leave() ends the region however many enter() calls came before.
thread_local bool monitored = false;
std::atomic<long> violationCount { 0 };
std::atomic<bool> haveFirst { false };
char firstName[64] {};

// Runs inside malloc and the lock functions, so it must not allocate or lock by itself. It gets by
// with a thread-local flag, two atomics and a fixed buffer.
void violation (const char* name) noexcept
{
    if (! monitored)
        return;
    violationCount.fetch_add (1);
    bool expected = false;
    // Only the thread that turns the flag from false to true copies its name, so later violations
    // raise the count but leave the first name alone. At most 63 characters are copied, which
    // keeps the last byte as terminator.
    if (haveFirst.compare_exchange_strong (expected, true))
        std::strncpy (firstName, name, sizeof (firstName) - 1);
}

// RTLD_NEXT starts the search after the object that holds this code. A default lookup could find
// the interposed function again, and the forward would then call itself without end.
template <typename Fn>
Fn next (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

void enter() noexcept { monitored = true; }
void leave() noexcept { monitored = false; }
bool inside() noexcept { return monitored; }

Report report() noexcept
{
    Report r;
    r.violations = violationCount.load();
    if (haveFirst.load())
        std::memcpy (r.first, firstName, sizeof (r.first));
    return r;
}

// The flag is cleared last: as long as it is still true no violation can claim the name buffer, so
// the wipe cannot erase a newly recorded name.
void reset() noexcept
{
    violationCount.store (0);
    std::memset (firstName, 0, sizeof (firstName));
    haveFirst.store (false);
}
} // namespace audiothreadguard

using audiothreadguard::violation;

// ---- allocator -------------------------------------------------------------

extern "C" void* malloc (size_t n)               { violation ("malloc"); return __libc_malloc (n); }
// Freeing null does nothing, so it is not reported.
extern "C" void free (void* p)                   { if (p != nullptr) violation ("free"); __libc_free (p); }
extern "C" void* calloc (size_t n, size_t s)     { violation ("calloc"); return __libc_calloc (n, s); }
extern "C" void* realloc (void* p, size_t n)     { violation ("realloc"); return __libc_realloc (p, n); }
extern "C" void* memalign (size_t a, size_t n)   { violation ("memalign"); return __libc_memalign (a, n); }
extern "C" void* aligned_alloc (size_t a, size_t n) { violation ("aligned_alloc"); return __libc_memalign (a, n); }

// Reports errors through its return value, as POSIX asks, and leaves *out untouched when it fails.
extern "C" int posix_memalign (void** out, size_t alignment, size_t n)
{
    violation ("posix_memalign");
    // The alignment must be a power of two and at least pointer size. Clearing the lowest set bit
    // leaves zero only for powers of two: 32 & 31 is 0, while 24 & 23 is 16 and is refused.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, n);
    // A null result for zero bytes is a legal answer, not a failure; it is stored and 0 is
    // returned.
    if (p == nullptr && n != 0)
        return ENOMEM;
    *out = p;
    return 0;
}

namespace
{
// Goes straight to __libc_malloc, past the interposed malloc, so one new expression counts as one
// violation under its own name. Zero bytes become one because operator new must not return null.
void* allocateOrThrow (size_t n, const char* name)
{
    violation (name);
    if (auto* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t n, std::align_val_t a, const char* name)
{
    violation (name);
    if (auto* p = __libc_memalign ((size_t) a, n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// Serves plain, sized and aligned deletes alike: __libc_free takes blocks from both __libc_malloc
// and __libc_memalign, so size and alignment can be dropped.
void release (void* p, const char* name) noexcept
{
    if (p != nullptr)
        violation (name);
    __libc_free (p);
}
} // namespace

void* operator new (size_t n)                                    { return allocateOrThrow (n, "operator new"); }
void* operator new[] (size_t n)                                  { return allocateOrThrow (n, "operator new[]"); }
// The nothrow forms hand a failed allocation back as null instead of throwing.
void* operator new (size_t n, const std::nothrow_t&) noexcept    { violation ("operator new"); return __libc_malloc (n == 0 ? 1 : n); }
void* operator new[] (size_t n, const std::nothrow_t&) noexcept  { violation ("operator new[]"); return __libc_malloc (n == 0 ? 1 : n); }
void* operator new (size_t n, std::align_val_t a)                { return allocateAlignedOrThrow (n, a, "operator new"); }
void* operator new[] (size_t n, std::align_val_t a)              { return allocateAlignedOrThrow (n, a, "operator new[]"); }
void operator delete (void* p) noexcept                          { release (p, "operator delete"); }
void operator delete[] (void* p) noexcept                        { release (p, "operator delete[]"); }
void operator delete (void* p, size_t) noexcept                  { release (p, "operator delete"); }
void operator delete[] (void* p, size_t) noexcept                { release (p, "operator delete[]"); }
void operator delete (void* p, std::align_val_t) noexcept        { release (p, "operator delete"); }
void operator delete[] (void* p, std::align_val_t) noexcept      { release (p, "operator delete[]"); }
void operator delete (void* p, size_t, std::align_val_t) noexcept   { release (p, "operator delete"); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p, "operator delete[]"); }

// ---- locks, waits, sleeps, blocking I/O -------------------------------------

#define FORWARD(ret, name, params, args)                                               \
    extern "C" ret name params                                                         \
    {                                                                                  \
        violation (#name);                                                             \
        /* A plain pointer, no guarded static: the guard itself may lock. */           \
        static ret (*real) params = nullptr;                                           \
        if (real == nullptr)                                                           \
            real = audiothreadguard::next<ret (*) params> (#name);                     \
        return real args;                                                              \
    }

// Each line's name serves twice, as the label in the report and as the symbol to look up. The
// violation is recorded before the real call, so a thread that then blocks has already been
// counted, and a try-lock counts whether or not it gets the lock.
FORWARD (int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t* m), (m))
FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t))
FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l))
FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l))
FORWARD (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t* l), (l))
FORWARD (int, pthread_rwlock_trywrlock, (pthread_rwlock_t* l), (l))
FORWARD (int, pthread_spin_lock, (pthread_spinlock_t* l), (l))
FORWARD (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
FORWARD (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
FORWARD (int, pthread_join, (pthread_t t, void** r), (t, r))
FORWARD (int, sem_wait, (sem_t* s), (s))
FORWARD (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t))
FORWARD (int, nanosleep, (const struct timespec* a, struct timespec* b), (a, b))
FORWARD (int, clock_nanosleep, (clockid_t c, int f, const struct timespec* a, struct timespec* b), (c, f, a, b))
FORWARD (int, usleep, (useconds_t u), (u))
FORWARD (unsigned int, sleep, (unsigned int s), (s))
FORWARD (int, sched_yield, (), ())
FORWARD (ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
FORWARD (ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
