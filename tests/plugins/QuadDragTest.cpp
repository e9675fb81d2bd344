// The outlines a handle drag gives: corners that keep the proportions,
// edges that move across themselves, moves, half turns, and no undefined
// arithmetic for a still mouse or a collapsed outline.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugins/V5ObjectTool/QuadDrag.h"

using namespace v5objtool;

namespace {

// An upright 200 by 100 outline in window pixels: corner 0 bottom left.
const DragQuad kUpright = {QuadPoint{100, 300}, QuadPoint{300, 300}, QuadPoint{300, 200}, QuadPoint{100, 200}};

// Corners a pixel apart count as equal: the arithmetic truncates doubles,
// so 12 / 100 * 100 may come out 11.
bool Near(const DragQuad& a, const DragQuad& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i].x - b[i].x) > 1 || std::abs(a[i].y - b[i].y) > 1)
            return false;
    return true;
}

std::string Text(const DragQuad& q)
{
    std::string s;
    for (const QuadPoint& p : q)
        s += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
    return s;
}

TEST(QuadDrag, EachHandleMovesItsCornersAndKeepsTheRestAsTheyWere)
{
    // dx 30: a corner follows the mouse, or with the ratio kept its
    // diagonal (slope -1/2 or 1/2); an edge handle only the part of (30, 12)
    // across its edge.
    const struct {
        const char* name;
        ASInt32 h, dx, dy;
        bool keepRatio;
        DragQuad wanted;
    } cases[] = {
        {"move", kMoveHandle, 30, 12, false, {QuadPoint{130, 312}, {330, 312}, {330, 212}, {130, 212}}},
        {"corner 0 along its diagonal", 0, 30, 12, true, {QuadPoint{130, 285}, {300, 285}, {300, 200}, {130, 200}}},
        {"corner 0 where the mouse goes", 0, 30, 12, false, {QuadPoint{130, 312}, {300, 312}, {300, 200}, {130, 200}}},
        {"edge 0-1 moves down only", 1, 30, 12, false, {QuadPoint{100, 312}, {300, 312}, {300, 200}, {100, 200}}},
        {"corner 1 along its diagonal", 2, 30, 12, true, {QuadPoint{100, 315}, {330, 315}, {330, 200}, {100, 200}}},
        {"corner 1 where the mouse goes", 2, 30, 12, false, {QuadPoint{100, 312}, {330, 312}, {330, 200}, {100, 200}}},
        {"edge 1-2 moves right only", 3, 30, 12, true, {QuadPoint{100, 300}, {330, 300}, {330, 200}, {100, 200}}},
        {"corner 2 grows up and right", 4, 30, 12, true, {QuadPoint{100, 300}, {330, 300}, {330, 185}, {100, 185}}},
        {"corner 2 grows right and shrinks down", 4, 30, 12, false,
         {QuadPoint{100, 300}, {330, 300}, {330, 212}, {100, 212}}},
        {"edge 2-3 moves down only", 5, 30, 12, false, {QuadPoint{100, 300}, {300, 300}, {300, 212}, {100, 212}}},
        {"corner 3 along its diagonal", 6, 30, 12, true, {QuadPoint{130, 300}, {300, 300}, {300, 215}, {130, 215}}},
        {"corner 3 where the mouse goes", 6, 30, 12, false, {QuadPoint{130, 300}, {300, 300}, {300, 212}, {130, 212}}},
        {"edge 3-0 moves right only", 7, 30, 12, false, {QuadPoint{130, 300}, {300, 300}, {300, 200}, {130, 200}}},
        {"corner 2 dragged past corner 0 mirrors", 4, -300, 0, true,
         {QuadPoint{100, 300}, {0, 300}, {0, 350}, {100, 350}}},
        {"no movement", 4, 0, 0, false, kUpright},
        {"a corner moved straight up has no movement along its diagonal", 4, 0, -40, true, kUpright},
        {"a corner moved straight up without the ratio raises the top", 4, 0, -40, false,
         {QuadPoint{100, 300}, {300, 300}, {300, 160}, {100, 160}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragQuad work = kUpright;
        ResizeQuad(kUpright, work, c.h, c.dx, c.dy, c.keepRatio);
        EXPECT_TRUE(Near(work, c.wanted)) << Text(work) << "against " << Text(c.wanted);
    }
}

TEST(QuadDrag, ATurnedOutlinesCornerKeepsItsProportions)
{
    // Turned by 45 degrees: the diagonal 0-2 is vertical, so the corner
    // goes where the mouse goes.
    const DragQuad diamond = {QuadPoint{100, 200}, QuadPoint{150, 150}, QuadPoint{100, 100}, QuadPoint{50, 150}};
    DragQuad work = diamond;
    ResizeQuad(diamond, work, 4, 0, -20, true);
    EXPECT_EQ(work[2], (QuadPoint{100, 80}));
    EXPECT_EQ(work[0], diamond[0]);
}

TEST(QuadDrag, CollapsedOutlinesGiveNumbersNeverNaN)
{
    const struct {
        const char* name;
        DragQuad quad;
    } quads[] = {
        {"a point", {QuadPoint{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
        {"no width", {QuadPoint{10, 50}, {10, 50}, {10, 10}, {10, 10}}},
        {"no height", {QuadPoint{10, 50}, {90, 50}, {90, 50}, {10, 50}}},
        {"corners far apart", {QuadPoint{-2000000000, 2000000000}, {2000000000, 2000000000},
                               {2000000000, -2000000000}, {-2000000000, -2000000000}}},
    };
    for (const auto& q : quads) {
        for (ASInt32 h = -1; h <= 7; ++h) {
            SCOPED_TRACE(std::string(q.name) + ", handle " + std::to_string(h));
            DragQuad work = q.quad;
            ResizeQuad(q.quad, work, h, 2000000000, -7, h % 2 == 0);
            // A collapsed edge has no direction: the outline stays, though
            // a move still moves it.
            if (std::string(q.name) != "corners far apart" && h != kMoveHandle) {
                EXPECT_EQ(Text(work), Text(q.quad));
            }
            DragQuad turned = q.quad;
            const double angle = RotateQuad(q.quad, turned, QuadPoint{0, 0}, QuadPoint{10, 0}, QuadPoint{0, 10});
            EXPECT_TRUE(std::isfinite(angle));
        }
    }
}

TEST(QuadDrag, AHalfTurnMirrorsEveryCornerThroughTheCentre)
{
    DragQuad work{};
    const QuadPoint centre{200, 250};
    const double angle = RotateQuad(kUpright, work, centre, QuadPoint{300, 250}, QuadPoint{100, 250});
    EXPECT_NEAR(std::fabs(angle), M_PI, 1e-9);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(work[i].x, 2 * centre.x - kUpright[i].x, 1);
        EXPECT_NEAR(work[i].y, 2 * centre.y - kUpright[i].y, 1);
    }
    // A quarter turn clockwise on the screen is a positive angle.
    EXPECT_NEAR(RotateQuad(kUpright, work, centre, QuadPoint{300, 250}, QuadPoint{200, 350}), M_PI / 2, 1e-9);
    EXPECT_NEAR(work[0].x, 150, 1);
    EXPECT_NEAR(work[0].y, 150, 1);
    // A press on the centre has no angle: the outline stays.
    EXPECT_EQ(RotateQuad(kUpright, work, centre, centre, QuadPoint{1, 1}), 0.0);
    EXPECT_EQ(Text(work), Text(kUpright));
}

}  // namespace
