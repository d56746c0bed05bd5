#pragma once

#include <cstdint>

namespace KorvaneOD::test
{

/** True when this test binary counts heap allocations. Sanitizer builds bring their own
    allocator and leave the hooks out; tests that need them skip there. */
bool allocationHooksInstalled() noexcept;

/** Counts the heap allocations (operator new of every form, malloc, calloc, realloc,
    aligned allocations) made on the calling thread while it is alive. Guards nest. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    std::int64_t count() const noexcept;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

private:
    std::int64_t startCount;
};

} // namespace KorvaneOD::test

/** Runs the statement and fails the test when it allocated on this thread. */
#define EXPECT_NO_ALLOCATION(statement)                                                            \
    do {                                                                                           \
        if (! ::KorvaneOD::test::allocationHooksInstalled())                                       \
            GTEST_SKIP() << "allocation hooks are not installed in this build";                    \
        ::KorvaneOD::test::AllocationGuard korvaneAllocationGuard_;                               \
        statement;                                                                                 \
        EXPECT_EQ (korvaneAllocationGuard_.count(), 0) << "allocated inside: " #statement;        \
    } while (false)
