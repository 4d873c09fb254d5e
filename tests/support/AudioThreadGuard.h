#pragma once

#include <atomic>
#include <cstddef>

// Records every heap allocation or release, every lock or wait, every sleep and
// every blocking read or write made on a thread while it is inside a monitored
// region. The functions are replaced for the whole test executable (global
// operator new/delete; malloc, free, calloc, realloc, posix_memalign,
// aligned_alloc, memalign; pthread mutex, rwlock, condition-variable and
// semaphore waits; nanosleep, clock_nanosleep, usleep, sleep, sched_yield;
// read, write), but only the monitored thread is watched.
//
// The sanitizer runtimes replace the C library's allocator and lock functions
// themselves; built for them (AUDIOTHREADGUARD_C_LIBRARY=0) the guard watches
// only the global operator new and delete, and coversCLibrary() is false.
namespace audiothreadguard
{
struct Report
{
    long violations = 0;
    char first[64] {}; // name of the first function called inside a region
};

// Marks the calling thread as inside (or outside) the monitored region.
void enter() noexcept;
void leave() noexcept;
bool inside() noexcept;

// Whether the C library's allocator, locks, sleeps and I/O are watched too.
bool coversCLibrary() noexcept;

// Violations counted since the last reset, over all threads.
Report report() noexcept;
void reset() noexcept;

// One violation as recorded: the function, the address it was called from
// (so a test can tell whose code made the call) and, for the lock functions,
// the lock.
struct Call
{
    const char* name = nullptr;
    const void* caller = nullptr;
    const void* object = nullptr;
};

constexpr std::size_t maxRecordedCalls = 1024;

// Copies the first violations since the last reset (at most maxRecordedCalls,
// in the order made) into `out`; returns how many were copied.
std::size_t recordedCalls (Call* out, std::size_t capacity) noexcept;

// RAII region on the calling thread.
struct Region
{
    Region() noexcept { enter(); }
    ~Region() { leave(); }
    Region (const Region&) = delete;
    Region& operator= (const Region&) = delete;
};
} // namespace audiothreadguard
