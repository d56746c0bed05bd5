/*
 * Checks LinearRamp through its public calls. reset sets the length and snaps to the target.
 * setTargetValue starts a full-length ramp from the current value, unless the new target is
 * approximately the present one. getNextValue advances one step and lands exactly on the target,
 * and valueAhead looks forward without moving the ramp. Each test builds its own ramp and reads
 * its state back through the getters.
 */
#include "CaseNames.h"
#include "LinearRamp.h"

#include <gtest/gtest.h>

#include <limits>

using KorvaneOD::LinearRamp;

namespace
{
    // One retarget scenario. The first target starts a 10-step ramp, the second target arrives
    // after four steps, and restarts says whether it must begin a new ramp.
    struct RetargetCase
    {
        const char* what;
        double firstTarget;
        double secondTarget;
        bool restarts;
    };

    class RampRetarget : public ::testing::TestWithParam<RetargetCase> {};
}

// A target that is approximately the present one must leave a running ramp alone; anything else
// restarts a full-length ramp from wherever the value is.
TEST_P (RampRetarget, RestartsOnlyForADifferentTarget)
{
    const auto& c = GetParam();
    LinearRamp<double> ramp;
    ramp.reset (10);
    ramp.setTargetValue (c.firstTarget);

    // Four of ten steps leave six. So 6 remaining below means the second target was ignored, and
    // 10 means the ramp restarted.
    for (int i = 0; i < 4; ++i)
        ramp.getNextValue();

    const double valueBefore = ramp.getCurrentValue();
    ramp.setTargetValue (c.secondTarget);

    if (c.restarts)
    {
        EXPECT_EQ (ramp.getRemainingSteps(), 10) << c.what;
        EXPECT_EQ (ramp.getTargetValue(), c.secondTarget) << c.what;
        // A restart keeps the value already reached, so the new ramp begins where the old one
        // stopped instead of jumping.
        EXPECT_EQ (ramp.getCurrentValue(), valueBefore) << c.what;
    }
    else
    {
        EXPECT_EQ (ramp.getRemainingSteps(), 6) << c.what;
        EXPECT_EQ (ramp.getTargetValue(), c.firstTarget) << c.what;
    }
}

// These cases sit on both sides of the approximate-equality test. One ulp and a 1e-16 relative
// difference count as the same target. Four epsilons above 1.0 counts as a new one.
INSTANTIATE_TEST_SUITE_P (Cases, RampRetarget, ::testing::Values (
    RetargetCase { "same value", 0.5, 0.5, false },
    RetargetCase { "one ulp above", 0.5, std::nextafter (0.5, 1.0), false },
    RetargetCase { "within relative epsilon", 1000.0, 1000.0 * (1.0 + 1.0e-16), false },
    RetargetCase { "a clearly different value", 0.5, 0.75, true },
    RetargetCase { "two epsilons away", 1.0, 1.0 + 4.0 * std::numeric_limits<double>::epsilon(), true },
    RetargetCase { "back to the start", 1.0, 0.0, true }),
    KorvaneOD::test::NamedByWhat {});

TEST (LinearRamp, DifferencesBelowTheSmallestNormalAreNoChange)
{
    LinearRamp<double> ramp;
    ramp.reset (10);
    // 1e-310 is subnormal. Its difference from the current 0.0 counts as no change, so the stored
    // target stays 0.0.
    ramp.setTargetValue (1.0e-310);
    EXPECT_FALSE (ramp.isMoving());
    EXPECT_EQ (ramp.getTargetValue(), 0.0);

    ramp.setTargetValue (std::numeric_limits<double>::infinity());
    EXPECT_TRUE (ramp.isMoving()) << "a non-finite target is compared exactly";
}

TEST (LinearRamp, LandsExactlyOnTheTarget)
{
    LinearRamp<double> ramp;
    ramp.reset (3);
    // Each step covers a third of the distance: 0.1/3, then 0.2/3. The last step returns the
    // target itself rather than a sum that could round away from it.
    ramp.setTargetValue (0.1);

    const double a = ramp.getNextValue();
    const double b = ramp.getNextValue();
    const double c = ramp.getNextValue();

    EXPECT_NEAR (a, 0.1 / 3.0, 1e-17);
    EXPECT_NEAR (b, 0.2 / 3.0, 1e-17);
    EXPECT_EQ (c, 0.1);
    EXPECT_FALSE (ramp.isMoving());
    EXPECT_EQ (ramp.getNextValue(), 0.1) << "with no steps left it returns the target";
}

TEST (LinearRamp, ZeroLengthJumpsAndResetSnaps)
{
    LinearRamp<double> ramp;
    // Without a reset the length is zero, so a new target is taken at once.
    ramp.setTargetValue (0.7);
    EXPECT_EQ (ramp.getCurrentValue(), 0.7);
    EXPECT_FALSE (ramp.isMoving());

    ramp.reset (100);
    ramp.setTargetValue (0.2);
    ramp.getNextValue();
    ASSERT_TRUE (ramp.isMoving());

    ramp.reset (50);
    EXPECT_EQ (ramp.getCurrentValue(), 0.2) << "a new length snaps to the target";
    EXPECT_EQ (ramp.getLength(), 50);
    EXPECT_FALSE (ramp.isMoving());
}

TEST (LinearRamp, LooksAheadAlongTheRunningRamp)
{
    LinearRamp<double> ramp;
    ramp.reset (8);
    ramp.setTargetValue (1.0);
    // valueAhead(k) interpolates over the 7 remaining steps. At k = 3 it is 0.125 + 0.875 * 3/7,
    // and any k at or beyond 7 gives the target exactly.
    ramp.getNextValue(); // value 1/8, 7 steps left

    EXPECT_DOUBLE_EQ (ramp.valueAhead (0), 0.125);
    EXPECT_DOUBLE_EQ (ramp.valueAhead (3), 0.125 + 0.875 * 3.0 / 7.0);
    EXPECT_EQ (ramp.valueAhead (7), 1.0);
    EXPECT_EQ (ramp.valueAhead (100), 1.0);
    EXPECT_EQ (ramp.getRemainingSteps(), 7) << "looking ahead does not move the ramp";
}
