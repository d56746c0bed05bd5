/*
 * Checks the knob-to-part-value laws against measured rows typed out again in this file. Each
 * taper table must store those rows. lookup must interpolate straight between neighbouring rows,
 * hold the end values outside their range, and send NaN to the first row. The helpers for gain and
 * body resistance, the push law, the tone pot's two legs and the volume divider must combine
 * lookups with the fixed part values as the hand formulas here spell out. A changed constant or
 * formula then shows up as a mismatch.
 */
#include "Tapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace T = KorvaneOD::Tapers;

// The measured rows, written out independently of the tables in the code so that a mistyped
// constant shows up here.
struct Row
{
    // A knob position in 0..1 and the part value measured there. Positions rise down each list,
    // while values may rise (Gain) or fall (Fat).
    double position, value;
};

const std::vector<Row> kGainRows {
    { 0.002319473684210526, 64.35807513200545 },
    { 0.249626, 3501.5684860783867 },
    { 0.49920705882352945, 7827.273395107133 },
    { 0.7488599999999999, 32003.667106679884 },
    { 0.995652, 50561.001422056856 },
};

const std::vector<Row> kFatRows {
    { 0.0023400000000000005, 22015.779375723603 },
    { 0.24962299999999998, 12629.43927850782 },
    { 0.4994316000000001, 3262.694088725948 },
    { 0.7494489999999999, 1427.2076663847413 },
    { 0.99737, 0.9466174166135102 },
};

const std::vector<Row> kToneRows {
    { 0.0029, 0.2649530238420084 },
    { 0.12453, 0.30761397229985754 },
    { 0.24964, 0.4201319630594751 },
    { 0.37446, 0.5238670557267702 },
    { 0.49956, 0.6280998424256087 },
    { 0.62467, 0.7299826838454406 },
    { 0.7492, 0.84254821328503 },
    { 0.87431, 0.9565749922930733 },
    { 0.9972879629629633, 0.999945804148854 },
};

// The first Volume row sits at position 0 with value 0, so the lookup reaches exactly zero there.
const std::vector<Row> kVolumeRows {
    { 0.0, 0.0 },
    { 0.24904, 0.21282877610003909 },
    { 0.49956, 0.5081261826992249 },
    { 0.74948, 0.7999812982279824 },
    { 0.9974973015873012, 0.9999339286181215 },
};

// NaN and the infinities probe how lookup treats positions that are not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The gap from |x| to the next double above it, used as the tolerance for one rounding in the last
// place.
double ulpOf (double x)
{
    const double a = std::abs (x);
    return std::nextafter (a, kInf) - a;
}

template <std::size_t N>
void expectTableMatches (const T::Table<N>& table, const std::vector<Row>& rows, const std::string& name)
{
    // ASSERT stops the check when the row count differs from N, so the loop below never indexes
    // past the end of rows.
    ASSERT_EQ (N, rows.size()) << name;

    for (std::size_t k = 0; k < N; ++k)
    {
        SCOPED_TRACE (name + " row " + std::to_string (k));
        EXPECT_EQ (table.positions[k], rows[k].position);
        EXPECT_EQ (table.values[k], rows[k].value);

        const double got = T::lookup (table, rows[k].position);

        // The end rows are returned as stored; an inner row goes through the interpolation
        // formula at fraction 1, which may round by one unit in the last place.
        if (k == 0 || k == N - 1)
            EXPECT_EQ (got, rows[k].value);
        else
            EXPECT_LE (std::abs (got - rows[k].value), ulpOf (rows[k].value));
    }
}

// Positions below the first row give the first value. That includes half of that row's position,
// which is still positive, as well as NaN and -inf. Positions of 1.0 and above give the last
// value, even though every last row sits below 1.
template <std::size_t N>
void expectHeldEnds (const T::Table<N>& table, const std::string& name)
{
    SCOPED_TRACE (name);
    const double first = table.values[0];
    const double last = table.values[N - 1];

    EXPECT_EQ (T::lookup (table, kNaN), first);
    EXPECT_EQ (T::lookup (table, -kInf), first);
    EXPECT_EQ (T::lookup (table, -0.5), first);
    EXPECT_EQ (T::lookup (table, table.positions[0] * 0.5), first);
    EXPECT_EQ (T::lookup (table, 1.0), last);
    EXPECT_EQ (T::lookup (table, 2.0), last);
    EXPECT_EQ (T::lookup (table, kInf), last);
}

// Rebuilds the line through each pair of neighbouring rows and samples lookup a quarter, half and
// 0.9 of the way along. The tolerance scales with the larger end value, because Gain values reach
// tens of thousands.
template <std::size_t N>
void expectStraightBetweenRows (const T::Table<N>& table, const std::string& name)
{
    for (std::size_t k = 1; k < N; ++k)
    {
        SCOPED_TRACE (name + " segment " + std::to_string (k));
        const double x0 = table.positions[k - 1], x1 = table.positions[k];
        const double y0 = table.values[k - 1], y1 = table.values[k];

        for (const double frac : { 0.25, 0.5, 0.9 })
        {
            const double p = x0 + (x1 - x0) * frac;
            const double expected = y0 + (y1 - y0) * ((p - x0) / (x1 - x0));
            EXPECT_NEAR (T::lookup (table, p), expected, 1e-12 * std::max (std::abs (y0), std::abs (y1)));
        }
    }
}
} // namespace

TEST (Tapers, TablesHoldTheMeasuredRowsAndReturnThemAtTheirPositions)
{
    expectTableMatches (T::kGain, kGainRows, "kGain");
    expectTableMatches (T::kFat, kFatRows, "kFat");
    expectTableMatches (T::kTone, kToneRows, "kTone");
    expectTableMatches (T::kVolume, kVolumeRows, "kVolume");
}

TEST (Tapers, LookupRunsStraightBetweenRows)
{
    expectStraightBetweenRows (T::kGain, "kGain");
    expectStraightBetweenRows (T::kFat, "kFat");
    expectStraightBetweenRows (T::kTone, "kTone");
    expectStraightBetweenRows (T::kVolume, "kVolume");

    // Midpoint of the first Gain segment, by hand.
    const double p = (0.002319473684210526 + 0.249626) / 2.0;
    EXPECT_NEAR (T::lookup (T::kGain, p), (64.35807513200545 + 3501.5684860783867) / 2.0, 1e-9);
}

TEST (Tapers, LookupHoldsTheEndsAndMapsNaNToTheFirstRow)
{
    expectHeldEnds (T::kGain, "kGain");
    expectHeldEnds (T::kFat, "kFat");
    expectHeldEnds (T::kTone, "kTone");
    expectHeldEnds (T::kVolume, "kVolume");

    // Volume: 0 and below give exactly 0, 1 gives the last row rather than 1.
    EXPECT_EQ (T::lookup (T::kVolume, 0.0), 0.0);
    EXPECT_EQ (T::lookup (T::kVolume, -1.0), 0.0);
    EXPECT_EQ (T::lookup (T::kVolume, 1.0), 0.9999339286181215);
}

TEST (Tapers, GainAndBodyResistanceAtTheEnds)
{
    // gainResistance adds kGainFixed (4804.89 ohm) to the Gain lookup. Its ends are therefore the
    // end rows plus that part, and NaN falls back to the first row.
    EXPECT_EQ (T::gainResistance (0.0), 64.35807513200545 + 4804.892398622793);
    EXPECT_EQ (T::gainResistance (1.0), 50561.001422056856 + 4804.892398622793);
    EXPECT_EQ (T::gainResistance (kNaN), 64.35807513200545 + 4804.892398622793);

    // bodyResistance is the Fat lookup alone: about 22 kilohm at 0, falling below one ohm at full.
    EXPECT_EQ (T::bodyResistance (0.0), 22015.779375723603);
    EXPECT_EQ (T::bodyResistance (1.0), 0.9466174166135102);
    EXPECT_EQ (T::bodyResistance (kNaN), 22015.779375723603);

    EXPECT_EQ (KorvaneOD::Parts::kGainFixed, 4804.892398622793);
}

TEST (Tapers, PushLawEndsAndIntermediatePoints)
{
    // pushResistance is clamped outside 0..1. At 0 and below it is 22 megohm; at 1 and above it is
    // zero.
    EXPECT_EQ (T::pushResistance (0.0), 2.2e7);
    EXPECT_EQ (T::pushResistance (-0.25), 2.2e7);
    EXPECT_EQ (T::pushResistance (1.0), 0.0);
    EXPECT_EQ (T::pushResistance (1.5), 0.0);

    EXPECT_NEAR (T::pushResistance (0.5), 568.555, 1e-3);
    EXPECT_NEAR (T::pushResistance (0.75), 189.52, 1e-2);

    // Conductance through the fixed 568.58 ohm series part rises linearly with the knob.
    for (const double hot : { 0.01, 0.1, 0.3, 0.5, 0.75, 0.9, 0.99 })
    {
        SCOPED_TRACE (hot);
        // Conductance through the series part is linear in hot: 1/(R + 568.58) = hot * 0.0017587 +
        // 4.5e-8. At hot 0.5 that gives about 1137.1 ohm in total, so R is near 568.555, matching
        // the check above.
        const double conductance = 1.0 / (T::pushResistance (hot) + 568.5845239758524);
        const double expected = hot * 0.0017587080086606658 + 4.5453370723492916e-8;
        EXPECT_NEAR (conductance, expected, 1e-12 * expected);
    }

    // Monotonic: more Push, less resistance.
    double previous = T::pushResistance (0.0);
    // Steps of 0.01 across the whole range. EXPECT_LE lets equal neighbours pass.
    for (int i = 1; i <= 100; ++i)
    {
        const double r = T::pushResistance (i / 100.0);
        EXPECT_LE (r, previous) << i;
        previous = r;
    }
}

TEST (Tapers, ToneLegs)
{
    constexpr double track = 11816.202418223651;
    EXPECT_EQ (KorvaneOD::Parts::kToneTrack, track);

    {
        SCOPED_TRACE ("tone 0.5");
        // f interpolates the Tone rows at 0.49956 and 0.62467. legA takes the fraction f of the
        // track, and legB takes the rest.
        const double f = 0.6280998424256087
                       + (0.7299826838454406 - 0.6280998424256087) * ((0.5 - 0.49956) / (0.62467 - 0.49956));
        const auto legs = T::toneLegs (0.5);
        EXPECT_NEAR (legs.legA, f * track, 1e-9);
        EXPECT_NEAR (legs.legB, (1.0 - f) * track, 1e-9);
    }
    {
        SCOPED_TRACE ("tone 1: the series leg would be about 0.64 ohm and is held at 1");
        // At tone 1, f is the last row, so (1 - f) * track is about 0.64 ohm. legB is raised to 1
        // while legA keeps its exact product, so the two legs then add up to slightly more than
        // the track.
        const auto legs = T::toneLegs (1.0);
        EXPECT_LT ((1.0 - 0.999945804148854) * track, 1.0);
        EXPECT_EQ (legs.legB, 1.0);
        EXPECT_EQ (legs.legA, 0.999945804148854 * track);
    }
    {
        SCOPED_TRACE ("tone 0 and NaN take the first row");
        for (const double tone : { 0.0, kNaN })
        {
            const auto legs = T::toneLegs (tone);
            EXPECT_EQ (legs.legA, 0.2649530238420084 * track);
            EXPECT_EQ (legs.legB, (1.0 - 0.2649530238420084) * track);
        }
    }
}

TEST (Tapers, VolumeFactor)
{
    // Pins pot and the reciprocal scale to the Parts and Tapers constants, so the expected values
    // below use the same numbers.
    constexpr double pot = 119999.9999635328;
    constexpr double reciprocalScale = 0.13951701156055957;
    EXPECT_EQ (KorvaneOD::Parts::kVolumePot, pot);
    EXPECT_EQ (T::kInputScaleReciprocal, reciprocalScale);

    // Not silence at 0: the wiper leg is held at 1 ohm.
    EXPECT_DOUBLE_EQ (T::volumeFactor (0.0), reciprocalScale / 120000.9999635328);
    EXPECT_GT (T::volumeFactor (0.0), 0.0);
    EXPECT_NEAR (20.0 * std::log10 (T::volumeFactor (0.0)), -118.7, 0.05);

    // l is the Volume lookup at 0.298, between the rows at 0.24904 and 0.49956. Both legs exceed
    // one ohm there, so no floor applies and the factor is about 0.0377, near -28.5 dB.
    const double l = 0.21282877610003909
                   + (0.5081261826992249 - 0.21282877610003909) * ((0.298 - 0.24904) / (0.49956 - 0.24904));
    EXPECT_DOUBLE_EQ (T::volumeFactor (0.298), (l * pot) / ((1.0 - l) * pot + l * pot) * reciprocalScale);
    EXPECT_NEAR (T::volumeFactor (0.298), 0.0377, 1e-4);
    EXPECT_NEAR (20.0 * std::log10 (T::volumeFactor (0.298)), -28.5, 0.05);

    // At 1 the lower leg is about 7.9 ohm, above the 1 ohm floor. The factor is then nearly the
    // full scale of 0.1395, about -17.1 dB.
    const double top = 0.9999339286181215 * pot;
    const double bottom = std::max (1.0, (1.0 - 0.9999339286181215) * pot);
    EXPECT_DOUBLE_EQ (T::volumeFactor (1.0), top / (bottom + top) * reciprocalScale);
    EXPECT_NEAR (20.0 * std::log10 (T::volumeFactor (1.0)), -17.1, 0.05);

    // NaN takes the first Volume row, just like position 0.
    EXPECT_EQ (T::volumeFactor (kNaN), T::volumeFactor (0.0));
}
