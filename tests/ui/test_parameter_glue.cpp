// The float comparison the controls use, and the two ways they hand values to a parameter.

#include "ControlHarness.h"

#include "ui/controls/HeldGesture.h"
#include "ui/controls/ParameterGlue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;
namespace ids = KorvaneOD::ids;

using limits = std::numeric_limits<float>;
// NaN and infinity, shared by the comparison table and the clamp test below.
const float nan = limits::quiet_NaN(), inf = limits::infinity();

// One row of the approxEqual table: name labels the case, a and b are the operands, and equal is
// the expected result.
struct Comparison
{
    const char* name;
    float a, b;
    bool equal;
};

class ApproxEqual : public ::testing::TestWithParam<Comparison>
{
};

// Each pair is checked in both argument orders, so approxEqual must give the same answer either
// way for every row, the NaN and infinity rows included.
TEST_P (ApproxEqual, BothWays)
{
    const auto& c = GetParam();
    EXPECT_EQ (approxEqual (c.a, c.b), c.equal);
    EXPECT_EQ (approxEqual (c.b, c.a), c.equal);
}

// One float step apart counts as equal, but two steps up from 1.0 do not. Anything within
// limits::min() of zero counts as equal, while 2.5 times that does not. Two NaNs equal each other
// but never a number. Infinities match only when they have the same sign, and never match the
// largest finite float.
INSTANTIATE_TEST_SUITE_P (
    ParameterGlue, ApproxEqual,
    ::testing::Values (Comparison { "Same", 0.5f, 0.5f, true },
                       Comparison { "OneStepApart", 0.5f, std::nextafter (0.5f, 1.0f), true },
                       Comparison { "TwoStepsApartAtTheTopOfABinade", 1.0f, std::nextafter (std::nextafter (1.0f, 2.0f), 2.0f), false },
                       Comparison { "NegativeOneStepApart", -3.25f, std::nextafter (-3.25f, 0.0f), true },
                       Comparison { "NegativeFarApart", -24.0f, -23.0f, false },
                       Comparison { "OppositeSigns", -1.0e-3f, 1.0e-3f, false },
                       Comparison { "WithinTheSmallestNormal", 0.0f, limits::min(), true },
                       Comparison { "BeyondTheSmallestNormal", 0.0f, 2.5f * limits::min(), false },
                       Comparison { "SignedZeros", 0.0f, -0.0f, true },
                       Comparison { "NaNs", nan, nan, true },
                       Comparison { "NaNAndANumber", nan, 0.0f, false },
                       Comparison { "Infinities", inf, inf, true },
                       Comparison { "OppositeInfinities", inf, -inf, false },
                       Comparison { "InfinityAndTheLargestFloat", inf, limits::max(), false },
                       Comparison { "LargestFloats", limits::max(), -limits::max(), false }),
    CaseName());

// clampUnit keeps results in 0..1: values below zero go to 0 and +infinity goes to 1. NaN also
// goes to 0 instead of passing through.
TEST (ParameterGlue, ClampUnitSendsNaNToZero)
{
    EXPECT_EQ (clampUnit (0.25f), 0.25f);
    EXPECT_EQ (clampUnit (-1.0f), 0.0f);
    EXPECT_EQ (clampUnit (inf), 1.0f);
    EXPECT_EQ (clampUnit (nan), 0.0f);
}

// The fixture starts the input parameter at -6 and then clears the log, so each test sees only the
// gesture events it causes itself.
class Glue : public ::testing::Test, protected ProcessorFixture
{
protected:
    Glue()
    {
        hostSets (ids::kInput, -6.0f);
        log.clear();
    }

    /** A plain value one float step (normalised) above the parameter's. */
    float oneStepAbove() { return input.convertFrom0to1 (std::nextafter (input.getValue(), 1.0f)); }

    // Members are built in declaration order, so input is bound before attachment and log, which
    // both take it.
    juce::RangedAudioParameter& input = param (ids::kInput);
    // The attachment ignores values coming back from the parameter; the tests only use it to
    // begin, set and end gestures.
    juce::ParameterAttachment attachment { input, [] (float) {} };
    GestureLog log { input };
};

// Inside an open gesture, setWithinGesture skips any value within approxEqual of the parameter's,
// so only 3 adds a V. setAsCompleteGesture wraps a differing value in its own B, V and E, and
// sends nothing at all when the value already matches.
TEST_F (Glue, SetsOnlyWhatDiffersFromTheParameter)
{
    // The attachment would set a value one float step away; the glue does not.
    const float nearlyTheSame = oneStepAbove();
    // If the step were lost converting to the plain range, the first set would be skipped
    // trivially and prove nothing.
    ASSERT_NE (nearlyTheSame, -6.0f);

    attachment.beginGesture();
    setWithinGesture (attachment, input, nearlyTheSame);
    setWithinGesture (attachment, input, -6.0f);
    setWithinGesture (attachment, input, 3.0f);
    attachment.endGesture();
    EXPECT_EQ (log.pattern(), "BVE");
    EXPECT_FLOAT_EQ (plain (ids::kInput), 3.0f);

    log.clear();
    setAsCompleteGesture (attachment, input, oneStepAbove());
    setAsCompleteGesture (attachment, input, 3.0f);
    EXPECT_TRUE (log.events.empty());
    setAsCompleteGesture (attachment, input, -3.0f);
    EXPECT_EQ (log.pattern(), "BVE");
}

TEST_F (Glue, HeldGestureStepsAndEnds)
{
    // A step does nothing until both attachment and parameter are set. A step to the current value
    // neither opens a gesture nor starts holding. The two later steps together log B V E B V,
    // which leaves one gesture open and holding until end() closes it. A second end() adds
    // nothing.
    HeldGesture gesture;
    gesture.step (6.0f); // unbound: nothing
    EXPECT_TRUE (log.events.empty());

    gesture.attachment = &attachment;
    gesture.parameter = &input;
    gesture.step (-6.0f); // already there: nothing, no hold
    EXPECT_FALSE (gesture.isHolding());
    EXPECT_TRUE (log.events.empty());

    gesture.step (6.0f);
    gesture.step (12.0f);
    EXPECT_EQ (log.pattern(), "BVEBV");
    EXPECT_TRUE (gesture.isHolding());
    EXPECT_EQ (gesture.holdInterval(), HeldGesture::kHoldMilliseconds);

    gesture.end();
    EXPECT_FALSE (gesture.open);
    EXPECT_FALSE (gesture.isHolding());
    EXPECT_EQ (log.pattern(), "BVEBVE");
    gesture.end(); // nothing left to end
    EXPECT_TRUE (log.wellFormed());
}

} // namespace
