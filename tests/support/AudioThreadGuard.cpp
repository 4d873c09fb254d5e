// The interposed functions. Each one reports the call when its thread is in a
// monitored region, then forwards to the C library's own implementation
// (__libc_* for the allocator, dlsym(RTLD_NEXT) for the rest).

#ifndef AUDIOTHREADGUARD_C_LIBRARY
#define AUDIOTHREADGUARD_C_LIBRARY 1
#endif

#include "AudioThreadGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

#if AUDIOTHREADGUARD_C_LIBRARY
// Counts and records calls to allocation, lock, wait, sleep and I/O functions made on a thread
// whose monitored flag is set, then lets each call do its normal work. The flag is per thread,
// while the counter, the first name and the call table are shared by all threads. The replaced C
// functions and the global operator new and delete pass their name and return address to
// violation(), and report() and recordedCalls() read the results back until reset() starts a new
// count. Since allocation itself is replaced, the recording path uses fixed storage and atomics
// and must neither allocate nor lock.
extern "C"
{
    void* __libc_malloc (size_t);
    void __libc_free (void*);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}
#endif

namespace audiothreadguard
{
namespace
{
// A flag, not a depth count: after two enter() calls a single leave() ends the region, so an inner
// Region also ends the outer one.
thread_local bool monitored = false;
// Keeps counting after the call table is full, so it can exceed maxRecordedCalls. Its constant
// initialiser matters because malloc can run before dynamic initialisation.
std::atomic<long> violationCount { 0 };
std::atomic<bool> haveFirst { false };
char firstName[64] {};
Call calls[maxRecordedCalls];

// Stores the name pointer without copying the text, so callers must pass strings that live as long
// as the program; here they are all literals.
void violation (const char* name, const void* caller, const void* object = nullptr) noexcept
{
    if (! monitored)
        return;
    // fetch_add gives each violation its own slot, even when several threads record at once. The
    // 1024th gets index 1023 and is stored; the next gets 1024 and is only counted.
    const auto index = violationCount.fetch_add (1);
    if (index >= 0 && (std::size_t) index < maxRecordedCalls)
        calls[index] = { name, caller, object };
    // Only the thread that turns haveFirst from false to true writes the name. At most 63
    // characters are copied, so the last byte stays zero and ends the string.
    bool expected = false;
    if (haveFirst.compare_exchange_strong (expected, true))
        std::strncpy (firstName, name, sizeof (firstName) - 1);
}

template <typename Fn>
Fn next (const char* name) noexcept
{
    // RTLD_NEXT searches after this object in the lookup order. A default lookup could find the
    // wrapper defined here, which would then call itself forever.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

void enter() noexcept { monitored = true; }
void leave() noexcept { monitored = false; }
bool inside() noexcept { return monitored; }
bool coversCLibrary() noexcept { return AUDIOTHREADGUARD_C_LIBRARY != 0; }

Report report() noexcept
{
    // With no violation since the last reset, first stays an empty string.
    Report r;
    r.violations = violationCount.load();
    if (haveFirst.load())
        std::memcpy (r.first, firstName, sizeof (r.first));
    return r;
}

std::size_t recordedCalls (Call* out, std::size_t capacity) noexcept
{
    // The smallest of three limits: 1500 violations with room for 2000 give 1024 entries, and 3
    // violations with room for 10 give 3.
    const auto count = std::min ({ (std::size_t) violationCount.load(), maxRecordedCalls, capacity });
    std::copy (calls, calls + count, out);
    return count;
}

void reset() noexcept
{
    // The call table needs no clearing, because recordedCalls() reads no further than the count.
    // haveFirst is released last, so the name of a new first violation is not wiped by the memset.
    violationCount.store (0);
    std::memset (firstName, 0, sizeof (firstName));
    haveFirst.store (false);
}
} // namespace audiothreadguard

using audiothreadguard::violation;

// ---- allocator -------------------------------------------------------------

#define CALLER __builtin_return_address (0)

namespace
{
#if AUDIOTHREADGUARD_C_LIBRARY
// Bypasses the malloc wrapper, so one operator new is recorded once under its own name and not
// again as malloc.
void* rawAllocate (size_t n) noexcept
{
    return __libc_malloc (n);
}
void* rawAllocateAligned (size_t a, size_t n) noexcept { return __libc_memalign (a, n); }
void rawRelease (void* p) noexcept { __libc_free (p); }
#else
void* rawAllocate (size_t n) noexcept
{
    return std::malloc (n);
}
void* rawAllocateAligned (size_t a, size_t n) noexcept
{
    void* p = nullptr;
    return posix_memalign (&p, a, n) == 0 ? p : nullptr;
}
void rawRelease (void* p) noexcept { std::free (p); }
#endif
} // namespace

#if AUDIOTHREADGUARD_C_LIBRARY
extern "C" void* malloc (size_t n)
{
    violation ("malloc", CALLER);
    return __libc_malloc (n);
}
extern "C" void free (void* p)
{
    // Freeing null does nothing, so it is not a violation.
    if (p != nullptr) violation ("free", CALLER);
    __libc_free (p);
}
extern "C" void* calloc (size_t n, size_t s)
{
    violation ("calloc", CALLER);
    return __libc_calloc (n, s);
}
extern "C" void* realloc (void* p, size_t n)
{
    violation ("realloc", CALLER);
    return __libc_realloc (p, n);
}
extern "C" void* memalign (size_t a, size_t n)
{
    violation ("memalign", CALLER);
    return __libc_memalign (a, n);
}
extern "C" void* aligned_alloc (size_t a, size_t n)
{
    violation ("aligned_alloc", CALLER);
    return __libc_memalign (a, n);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t n)
{
    violation ("posix_memalign", CALLER);
    // The alignment must be a power of two no smaller than a pointer. For example, 24 & 23 is 16,
    // so 24 is rejected, while 32 & 31 is 0. The call has been recorded by then, even if it is
    // refused.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, n);
    // Null is an error only for a nonzero size. On either error return, *out is left untouched.
    if (p == nullptr && n != 0)
        return ENOMEM;
    *out = p;
    return 0;
}
#endif

namespace
{
// The caller's address is passed in because CALLER must be expanded in the operator itself; taken
// here, it could point into the operator instead of the code that used it.
void* allocateOrThrow (size_t n, const char* name, const void* caller)
{
    violation (name, caller);
    // A zero-size request still has to yield a non-null pointer, so it asks for one byte. Null
    // then always means failure.
    if (auto* p = rawAllocate (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// Takes the size first and the alignment second, the reverse of rawAllocateAligned.
void* allocateAlignedOrThrow (size_t n, std::align_val_t a, const char* name, const void* caller)
{
    violation (name, caller);
    if (auto* p = rawAllocateAligned ((size_t) a, n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// Serves plain, array, sized and aligned deletes alike, since memory from both raw allocators is
// given back through the same call.
void release (void* p, const char* name, const void* caller) noexcept
{
    if (p != nullptr)
        violation (name, caller);
    rawRelease (p);
}
} // namespace

void* operator new (size_t n) { return allocateOrThrow (n, "operator new", CALLER); }
void* operator new[] (size_t n) { return allocateOrThrow (n, "operator new[]", CALLER); }
// Reports failure by returning null, so it calls rawAllocate directly rather than the throwing
// helper.
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    violation ("operator new", CALLER);
    return rawAllocate (n == 0 ? 1 : n);
}
void* operator new[] (size_t n, const std::nothrow_t&) noexcept
{
    violation ("operator new[]", CALLER);
    return rawAllocate (n == 0 ? 1 : n);
}
void* operator new (size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a, "operator new", CALLER); }
void* operator new[] (size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a, "operator new[]", CALLER); }
void operator delete (void* p) noexcept { release (p, "operator delete", CALLER); }
void operator delete[] (void* p) noexcept { release (p, "operator delete[]", CALLER); }
// The size is ignored, as the allocator needs only the pointer.
void operator delete (void* p, size_t) noexcept { release (p, "operator delete", CALLER); }
void operator delete[] (void* p, size_t) noexcept { release (p, "operator delete[]", CALLER); }
void operator delete (void* p, std::align_val_t) noexcept { release (p, "operator delete", CALLER); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p, "operator delete[]", CALLER); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p, "operator delete", CALLER); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p, "operator delete[]", CALLER); }

// ---- locks, waits, sleeps, blocking I/O -------------------------------------

#if AUDIOTHREADGUARD_C_LIBRARY
// The real function is looked up once when the executable starts (or at the
// first call, if that comes earlier), so that a forwarded call never needs the
// dynamic linker later: not under a lock, not in a seccomp sandbox. A plain
// pointer, no guarded static: the guard itself may lock.
#define FORWARD(ret, name, params, args, object)                          \
    namespace                                                             \
    {                                                                     \
    ret (*real_##name) params = nullptr;                                  \
    ret (*resolve_##name()) params                                        \
    {                                                                     \
        if (real_##name == nullptr)                                       \
            real_##name = audiothreadguard::next<ret (*) params> (#name); \
        return real_##name;                                               \
    }                                                                     \
    [[maybe_unused]] const auto resolved_##name = resolve_##name();       \
    }                                                                     \
    extern "C" ret name params                                            \
    {                                                                     \
        violation (#name, CALLER, object);                                \
        return resolve_##name() args;                                     \
    }

// Each line gives the return type, name, parameters, forwarded arguments and the object to record.
// The inner parentheses keep their commas from splitting the macro's arguments. Recording comes
// before forwarding, so a try-lock counts even if it fails, and a wait is counted before it
// blocks. The condition waits record the mutex, not the condition variable. The spin lock needs
// the cast because its type is volatile, which does not convert to const void* implicitly.
FORWARD (int, pthread_mutex_lock, (pthread_mutex_t * m), (m), m)
FORWARD (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), m)
FORWARD (int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t), m)
FORWARD (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), l)
FORWARD (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), l)
FORWARD (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l), l)
FORWARD (int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l), l)
FORWARD (int, pthread_spin_lock, (pthread_spinlock_t * l), (l), const_cast<const int*> (l))
FORWARD (int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), m)
FORWARD (int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t), m)
FORWARD (int, pthread_join, (pthread_t t, void** r), (t, r), nullptr)
FORWARD (int, sem_wait, (sem_t * s), (s), s)
FORWARD (int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t), s)
FORWARD (int, nanosleep, (const struct timespec* a, struct timespec* b), (a, b), nullptr)
FORWARD (int, clock_nanosleep, (clockid_t c, int f, const struct timespec* a, struct timespec* b), (c, f, a, b), nullptr)
FORWARD (int, usleep, (useconds_t u), (u), nullptr)
FORWARD (unsigned int, sleep, (unsigned int s), (s), nullptr)
FORWARD (int, sched_yield, (), (), nullptr)
FORWARD (ssize_t, read, (int fd, void* b, size_t n), (fd, b, n), nullptr)
FORWARD (ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n), nullptr)
#endif
