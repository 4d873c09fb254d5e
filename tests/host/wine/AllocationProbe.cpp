// Linked into the allocation test build of the Windows VST3 with
// -Wl,--wrap=<function> for every allocator entry point below: every call
// the module's code makes (JUCE, the plug-in, the static C++ runtime and
// libgcc's emulated TLS alike) comes here first. While a thread is watched,
// its calls are counted. The host tells the probe which thread to watch
// through the exported functions.
//
// Only reading the thread ID and atomic counters: the probe itself neither
// allocates nor locks.

#include <windows.h>

#include <atomic>
#include <cstddef>

namespace
{
std::atomic<unsigned long> watched { 0 };
std::atomic<long> allocations { 0 };
std::atomic<long> frees { 0 };

bool onWatchedThread()
{
    const auto w = watched.load (std::memory_order_relaxed);
    return w != 0 && w == GetCurrentThreadId();
}

void countAllocation()
{
    if (onWatchedThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    __declspec(dllexport) void tidewell_alloc_probe_watch (unsigned long threadId) { watched.store (threadId); }
    __declspec(dllexport) long tidewell_alloc_probe_allocations() { return allocations.load(); }
    __declspec(dllexport) long tidewell_alloc_probe_frees() { return frees.load(); }

    void* __real_malloc (size_t);
    void* __real_calloc (size_t, size_t);
    void* __real_realloc (void*, size_t);
    void __real_free (void*);
    void* __real__aligned_malloc (size_t, size_t);
    void* __real__aligned_realloc (void*, size_t, size_t);
    void __real__aligned_free (void*);
    char* __real__strdup (const char*);
    char* __real_strdup (const char*);
    wchar_t* __real__wcsdup (const wchar_t*);

    void* __wrap_malloc (size_t n)
    {
        countAllocation();
        return __real_malloc (n);
    }
    void* __wrap_calloc (size_t n, size_t size)
    {
        countAllocation();
        return __real_calloc (n, size);
    }
    void* __wrap_realloc (void* p, size_t n)
    {
        countAllocation();
        return __real_realloc (p, n);
    }
    void* __wrap__aligned_malloc (size_t n, size_t alignment)
    {
        countAllocation();
        return __real__aligned_malloc (n, alignment);
    }
    void* __wrap__aligned_realloc (void* p, size_t n, size_t alignment)
    {
        countAllocation();
        return __real__aligned_realloc (p, n, alignment);
    }
    char* __wrap__strdup (const char* s)
    {
        countAllocation();
        return __real__strdup (s);
    }
    char* __wrap_strdup (const char* s)
    {
        countAllocation();
        return __real_strdup (s);
    }
    wchar_t* __wrap__wcsdup (const wchar_t* s)
    {
        countAllocation();
        return __real__wcsdup (s);
    }

    void __wrap_free (void* p)
    {
        if (p != nullptr && onWatchedThread())
            frees.fetch_add (1, std::memory_order_relaxed);
        __real_free (p);
    }

    void __wrap__aligned_free (void* p)
    {
        if (p != nullptr && onWatchedThread())
            frees.fetch_add (1, std::memory_order_relaxed);
        __real__aligned_free (p);
    }
}
