/*
 * Counts heap allocations per thread for tests: when KORVANE_ALLOCATION_HOOKS is on, the C
 * allocation functions are replaced by wrappers that call noteAllocation and then forward to
 * glibc's internal __libc_* entry points, and every operator new and delete form is routed through
 * malloc and free. An AllocationGuard raises the thread's guard depth while it lives and records
 * the thread's running total at its start. Only allocations made while some guard is alive on that
 * thread are counted, and count() gives the number since this guard began.
 */
#include "AllocationCounter.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // Plain-old-data thread locals: safe to touch from inside the allocator itself.
    thread_local int guardDepth = 0;
    // Running total for this thread, never reset: guards take differences from it rather than
    // clearing it.
    thread_local std::int64_t allocations = 0;

    // With KORVANE_TRAP_ON_ALLOCATION set, a guarded allocation stops the program under a
    // debugger right where it happens, so the offending call shows in the backtrace.
    bool trapOnAllocation = false;

    [[maybe_unused]] inline void noteAllocation() noexcept
    {
        if (guardDepth > 0)
        {
            ++allocations;

            if (trapOnAllocation)
                std::raise (SIGTRAP);
        }
    }
}

#if KORVANE_ALLOCATION_HOOKS

extern "C"
{
    // Forwarding to these instead of malloc matters, since malloc here names the wrapper itself
    // and would recurse into it.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    // Every call counts, whether it grows, shrinks or is given a null pointer.
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        noteAllocation();
        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return 12; // ENOMEM

        *out = p;
        return 0;
    }
}

namespace
{
    // Size 0 becomes 1 so that a successful call cannot return null and be taken for failure.
    void* allocateOrThrow (std::size_t size)
    {
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        void* p = nullptr;

        if (posix_memalign (&p, (std::size_t) alignment, size == 0 ? 1 : size) == 0)
            return p;

        throw std::bad_alloc();
    }
}

// Counted once, by the malloc wrapper it goes through, not a second time here.
void* operator new (std::size_t size)                                   { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                 { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)               { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return allocateAlignedOrThrow (size, a); }
// free is not wrapped, so releasing memory never adds to the count.
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#endif

namespace KorvaneOD::test
{

bool allocationHooksInstalled() noexcept
{
    return KORVANE_ALLOCATION_HOOKS != 0;
}

AllocationGuard::AllocationGuard() noexcept
    : startCount (allocations)
{
    // Read again by every guard into one flag shared by all threads.
    trapOnAllocation = std::getenv ("KORVANE_TRAP_ON_ALLOCATION") != nullptr;
    ++guardDepth;
}

AllocationGuard::~AllocationGuard()
{
    --guardDepth;
}

std::int64_t AllocationGuard::count() const noexcept
{
    // Nested guards overlap: an outer guard starting at 10, an inner one starting at 12, and 3
    // allocations in the inner give 3 and 5.
    return allocations - startCount;
}

} // namespace KorvaneOD::test
