/*
 * Pins the outline tables the control tests rely on, and checks that set 0 lines up with the tall
 * layout. Each hull is checked for its vertex count, first vertex and extents against fixed
 * figures. The hulls must also be convex, clockwise on screen, and made of distinct whole-pixel
 * vertices. The per-hull figures come from kHullCases, and one parameterized case runs for each
 * control.
 */
#include "ui/skin/ArtworkTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace KorvaneOD::ui::art;

// size is the table's real length, taken with std::size, while count is the figure it must equal.
struct HullCase
{
    const char* name;
    const HullPoint* points;
    std::size_t size;
    std::size_t count;
    HullPoint first;
    float minX, maxX, minY, maxY;
};

// For example, Volume must have 78 vertices, start at (191, 302) and span x 191 to 453 and y 193
// to 504.
const HullCase kHullCases[] = {
    { "Volume", kHullVolume, std::size (kHullVolume), 78, { 191, 302 }, 191, 453, 193, 504 },
    { "Tone", kHullTone, std::size (kHullTone), 80, { 548, 325 }, 548, 802, 193, 504 },
    { "Gain", kHullGain, std::size (kHullGain), 73, { 896, 326 }, 896, 1159, 193, 504 },
    { "Body", kHullBody, std::size (kHullBody), 57, { 391, 781 }, 391, 602, 691, 930 },
    { "Push", kHullPush, std::size (kHullPush), 65, { 747, 780 }, 747, 959, 691, 930 },
    { "Footswitch", kHullFootswitch, std::size (kHullFootswitch), 80, { 517, 1860 }, 517, 834, 1728, 2036 },
};

void PrintTo (const HullCase& c, std::ostream* os) { *os << c.name; }

class HullTable : public ::testing::TestWithParam<HullCase>
{
};

TEST_P (HullTable, HasItsCountFirstVertexAndExtents)
{
    const auto& c = GetParam();
    // ASSERT, so that a table of the wrong length stops before any vertex is read.
    ASSERT_EQ (c.size, c.count);
    EXPECT_EQ (c.points[0].x, c.first.x);
    EXPECT_EQ (c.points[0].y, c.first.y);

    const auto* end = c.points + c.size;
    const auto [left, right] = std::minmax_element (c.points, end, [] (auto a, auto b) { return a.x < b.x; });
    const auto [top, bottom] = std::minmax_element (c.points, end, [] (auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ (left->x, c.minX);
    EXPECT_EQ (right->x, c.maxX);
    EXPECT_EQ (top->y, c.minY);
    EXPECT_EQ (bottom->y, c.maxY);

    // The first vertex lies in the leftmost column.
    EXPECT_EQ (c.points[0].x, left->x);
}

TEST_P (HullTable, IsAConvexClockwiseOutlineOfDistinctWholePixels)
{
    const auto& c = GetParam();
    std::set<std::pair<float, float>> seen;
    double twiceArea = 0.0;
    for (std::size_t i = 0; i < c.size; ++i)
    {
        // The previous vertex wraps around, so vertex 0 is checked against the last one.
        const auto a = c.points[(i + c.size - 1) % c.size];
        const auto b = c.points[i];
        const auto n = c.points[(i + 1) % c.size];
        EXPECT_EQ (b.x, std::round (b.x)) << "vertex " << i;
        EXPECT_EQ (b.y, std::round (b.y)) << "vertex " << i;
        EXPECT_TRUE (seen.insert ({ b.x, b.y }).second) << "vertex " << i << " repeats";

        // With y growing downwards, a clockwise outline turns right (or goes straight) at
        // every vertex.
        const double turn = (double) (b.x - a.x) * (n.y - b.y) - (double) (b.y - a.y) * (n.x - b.x);
        // The cross product allows 0, so collinear vertices pass. For a (0,0), b (1,0), n (1,1): 1
        // × 1 − 0 × 0 = 1, a right turn with y pointing down.
        EXPECT_GE (turn, 0.0) << "vertex " << i;
        // Accumulates the shoelace sum. The square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 =
        // 2, which is positive for clockwise on screen.
        twiceArea += (double) b.x * n.y - (double) n.x * b.y;
    }
    EXPECT_GT (twiceArea, 0.0) << "clockwise on screen";
}

INSTANTIATE_TEST_SUITE_P (Controls, HullTable, ::testing::ValuesIn (kHullCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Set 0 is drawn for the tall layout at 100 % on a density-1 screen: its pixels are the layout's
// units, so the skin draws it without any scaling.
TEST (ArtworkTables, TheTallLayoutShowsSetZeroPixelForPixel)
{
    // Exact float equality: the set's scale and origin must be the very values of the tall
    // placement.
    EXPECT_EQ (kSets[0].scale, kTallPlacement.scale);
    EXPECT_EQ (kSets[0].originX, kTallPlacement.x);
    EXPECT_EQ (kSets[0].originY, kTallPlacement.y);
}

} // namespace
