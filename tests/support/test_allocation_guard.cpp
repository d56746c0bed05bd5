#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    // Keeps the optimiser from eliding an allocation whose memory is never used.
    void escape (void* p)
    {
        asm volatile ("" : : "g"(p) : "memory");
    }
}

// The render-thread tests rely on the guard; make sure it really sees every kind of allocation.
TEST (AllocationGuard, SeesEveryKindOfHeapAllocation)
{
    if (! KorvaneOD::test::allocationHooksInstalled())
        GTEST_SKIP() << "allocation hooks are not installed in this build";

    KorvaneOD::test::AllocationGuard guard;
    auto owned = std::make_unique<int> (3);
    std::vector<double> grown (100);
    void* raw = std::malloc (64);
    void* aligned = std::aligned_alloc (64, 128);
    escape (owned.get());
    escape (grown.data());
    escape (raw);
    escape (aligned);
    std::free (raw);
    std::free (aligned);

    EXPECT_EQ (guard.count(), 4);
}

TEST (AllocationGuard, CountsOnlyTheGuardedThread)
{
    if (! KorvaneOD::test::allocationHooksInstalled())
        GTEST_SKIP() << "allocation hooks are not installed in this build";

    auto before = std::make_unique<int> (1);
    KorvaneOD::test::AllocationGuard guard;
    int sum = 0;

    for (int i = 0; i < 100; ++i)
        sum += i;

    EXPECT_EQ (sum, 4950);
    EXPECT_EQ (guard.count(), 0);
}
