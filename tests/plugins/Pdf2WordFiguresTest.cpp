// Which marks of a page make its figures: drawings with their shadows,
// rules and grounds, given as the page's walk hands them over.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/V5PDF2Word/PageFigures.h"

namespace plugintest {
namespace {

using v5pdf2word::DrawnMark;
using v5pdf2word::GroupFigures;
using v5pdf2word::PageFigure;
using Kind = DrawnMark::Kind;

// Takes points with y growing upwards and gives 16.16 fixed values. The arguments run left,
// bottom, right, top, but the braces fill the struct as left, top, right, bottom, so the two
// orders must not be mixed up.
ASFixedRect FigureRect(double left, double bottom, double right, double top)
{
    // Rounds to the nearest unit, where a bare cast would cut towards zero. Half points come out
    // exact: 95.5 becomes 6258688.
    const auto f = [](double p) { return static_cast<ASFixed>(std::lround(p * 65536)); };
    return {f(left), f(top), f(right), f(bottom)};
}

// Leaves parts empty, as only FigureRule fills them. The cases give a scale to pictures alone;
// shapes and grounds keep 0.
DrawnMark FigureMark(Kind kind, double left, double bottom, double right, double top, double scale = 0)
{
    DrawnMark m;
    m.kind = kind;
    m.box = FigureRect(left, bottom, right, top);
    m.scale = scale;
    return m;
}

// A fill of the page's white.
DrawnMark Paper(double left, double bottom, double right, double top)
{
    // Still a kGround mark, so the white and the dark ground cases, which share one rectangle,
    // differ in this flag alone.
    DrawnMark m = FigureMark(Kind::kGround, left, bottom, right, top);
    m.paper = true;
    return m;
}

// Straight lines, each {x0, y0, x1, y1}, one point wide.
DrawnMark FigureRule(std::initializer_list<std::array<double, 4>> lines)
{
    DrawnMark m;
    m.kind = Kind::kRule;
    bool first = true;
    for (const auto& l : lines) {
        // The min and max let a line run either way, as the top and left sides of FigureFrame do.
        // The half point is added at the ends too, not just across the line: a rule from 72 to 540
        // at height 350 covers 71.5 to 540.5 and 349.5 to 350.5.
        const ASFixedRect part = FigureRect(std::min(l[0], l[2]) - 0.5, std::min(l[1], l[3]) - 0.5,
                                            std::max(l[0], l[2]) + 0.5, std::max(l[1], l[3]) + 0.5);
        m.parts.push_back(part);
        // The first line sets the box outright, so the default box never enters the union. As y
        // grows upwards, the union takes the greater top and the smaller bottom.
        m.box = first ? part
                      : ASFixedRect{std::min(m.box.left, part.left), std::max(m.box.top, part.top),
                                    std::max(m.box.right, part.right), std::min(m.box.bottom, part.bottom)};
        first = false;
    }
    return m;
}

// A stroked rectangle, as its four lines.
DrawnMark FigureFrame(double left, double bottom, double right, double top)
{
    // The box spans the whole rectangle, but the parts are four thin strips that leave the inside
    // bare. The case of a drawing inside a frame, clear of it, rests on that difference.
    return FigureRule({{left, bottom, right, bottom},
                       {right, bottom, right, top},
                       {right, top, left, top},
                       {left, top, left, bottom}});
}

// Writes each box as [left bottom right top] in the order given, so the expected strings check the
// order of the figures as well. No figures give an empty string.
std::string Boxes(const std::vector<PageFigure>& figures)
{
    std::string out;
    for (const PageFigure& f : figures) {
        char text[96];
        // Dividing by 32768 counts half points, which are rounded and then halved: 6258688 gives
        // 191, then 95.5. Differences too small to change the nearest half point don't fail a
        // test.
        const auto pt = [](ASFixed v) { return std::round(v / 32768.0) / 2; };
        std::snprintf(text, sizeof text, "%s[%g %g %g %g]", out.empty() ? "" : " ", pt(f.box.left), pt(f.box.bottom),
                      pt(f.box.right), pt(f.box.top));
        out += text;
    }
    return out;
}

// Figures, and the backdrop: the rules, frames and grounds that touch no
// figure, drawn behind the text where the page has them (the lines of a
// table, a form's frames, a dark band under a heading), the page's white
// left out.
TEST(Pdf2WordFigures, DrawingsTheirShadowsAndTheLinesTheyTouchAreOneFigureTheRestIsTheBackdrop)
{
    const ASFixedRect page = FigureRect(0, 0, 612, 792);
    struct Case {
        const char* name;
        std::vector<DrawnMark> marks;
        // Both expectations are in the form Boxes writes; an empty one means that nothing of that
        // sort may be found.
        std::string figures;
        std::string backdrops;
    };
    // Expected edges come from the marks' own. In the first case the arrow, 199 to 251, bridges
    // the gap from 200 to 250, and the shadows pull the bottom down from 500 to 494. In the chart
    // the tick starting at 96 gives 95.5 and the axis ending at 500 gives 500.5. Where two
    // drawings stay apart, the upper one is expected first although its mark is given last.
    const Case cases[] = {
        {"boxes and an arrow over their shadows: one figure, no shadow alone",
         {FigureMark(Kind::kPicture, 104, 494, 204, 534, 0.3), FigureMark(Kind::kPicture, 254, 494, 354, 534, 0.3),
          FigureMark(Kind::kShape, 100, 500, 200, 540), FigureMark(Kind::kShape, 250, 500, 350, 540),
          FigureMark(Kind::kShape, 199, 516, 251, 524)},
         "[100 494 354 540]", ""},
        {"a chart: bars on an axis with its ticks, the axis drawn past the bars",
         {FigureRule({{100, 400, 100, 600}, {100, 400, 500, 400}, {96, 500, 100, 500}}),
          FigureMark(Kind::kShape, 120, 400, 130, 550), FigureMark(Kind::kShape, 140, 400, 150, 480)},
         "[95.5 399.5 500.5 600.5]", ""},
        {"the lines of a table make no figure: they are the backdrop",
         {FigureFrame(72, 300, 540, 400), FigureRule({{72, 350, 540, 350}})}, "", "[71.5 299.5 540.5 400.5]"},
        {"a frame around a drawing, clear of it, stays out of it",
         {FigureFrame(72, 300, 540, 700), FigureMark(Kind::kShape, 200, 400, 300, 500)},
         "[200 400 300 500]", "[71.5 299.5 540.5 700.5]"},
        {"a dark ground under text makes no figure", {FigureMark(Kind::kGround, 72, 300, 540, 400)}, "",
         "[72 300 540 400]"},
        {"a white ground under text is not drawn", {Paper(72, 300, 540, 400)}, "", ""},
        {"underlines a line apart are one backdrop, a paragraph away another",
         {FigureRule({{72, 700, 200, 700}}), FigureRule({{72, 688, 150, 688}}), FigureRule({{72, 600, 150, 600}})},
         "", "[71.5 687.5 200.5 700.5] [71.5 599.5 150.5 600.5]"},
        {"the page's white joins nothing: two drawings stay two",
         {Paper(0, 0, 612, 792), FigureMark(Kind::kShape, 100, 100, 200, 200),
          FigureMark(Kind::kShape, 100, 500, 200, 600)},
         "[100 500 200 600] [100 100 200 200]", ""},
        {"a dark page joins nothing either: it is a backdrop of its own",
         {FigureMark(Kind::kGround, 0, 0, 612, 792), FigureMark(Kind::kShape, 100, 100, 200, 200),
          FigureMark(Kind::kShape, 100, 500, 200, 600)},
         "[100 500 200 600] [100 100 200 200]", "[0 0 612 792]"},
        {"a ground inside a drawing is part of it",
         {FigureMark(Kind::kGround, 100, 100, 200, 140), FigureMark(Kind::kShape, 199, 110, 260, 130)},
         "[100 100 260 140]", ""},
        {"a legend a few points beside its chart goes with it",
         {FigureMark(Kind::kShape, 100, 100, 300, 300), FigureMark(Kind::kShape, 304, 280, 312, 288)},
         "[100 100 312 300]", ""},
        {"a bullet among the words is no figure; a small picture is one",
         {FigureMark(Kind::kShape, 72, 700, 76, 704), FigureMark(Kind::kPicture, 72, 600, 80, 608, 2)},
         "[72 600 80 608]", ""},
        {"what lies outside the crop box is cut off",
         {FigureMark(Kind::kPicture, -50, 700, 100, 900, 1)},
         "[0 700 100 792]", ""},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same two checks.
        SCOPED_TRACE(c.name);
        const v5pdf2word::PageDrawing drawing = GroupFigures(c.marks, page);
        EXPECT_EQ(Boxes(drawing.figures), c.figures);
        EXPECT_EQ(Boxes(drawing.backdrops), c.backdrops);
    }
    // Past the bound on marks (a page of many thousands of strokes) all that
    // is drawn is one figure, found without comparing the marks pairwise.
    std::vector<DrawnMark> many;
    // The <= makes one mark more than kMaxMarks. They are one point square, 150 to a row, four
    // points from one to the next.
    for (std::size_t i = 0; i <= v5pdf2word::kMaxMarks; ++i)
        many.push_back(FigureMark(Kind::kShape, 10 + (i % 150) * 4, 10 + (i / 150) * 4, 11 + (i % 150) * 4,
                                  11 + (i / 150) * 4));
    // The right edge is 11 + 149 * 4 = 607 and the top 11 + 133 * 4 = 543. The top holds only
    // while the last mark falls in row 133, that is for a kMaxMarks from 19950 to 20099; a bound
    // outside that range needs a new number here.
    EXPECT_EQ(Boxes(GroupFigures(many, page).figures), "[10 10 607 543]");
}

// Drawings are drawn finer than the screen; pictures alone keep their own
// samples' resolution.
TEST(Pdf2WordFigures, DrawingsAreDrawnSharpAndPicturesAtTheirOwnResolution)
{
    const ASFixedRect page = FigureRect(0, 0, 612, 792);
    const std::vector<PageFigure> picture =
        GroupFigures({FigureMark(Kind::kPicture, 100, 100, 200, 200, 1.5)}, page).figures;
    // Stops the test here unless there is exactly one figure, since the next line reads element 0.
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_DOUBLE_EQ(picture[0].scale, 1.5);
    // The same picture, now overlapped by a shape from 150 to 200 both ways, so the two make one
    // figure. Its scale is then expected to be kDrawingScale, not the picture's 1.5.
    const std::vector<PageFigure> drawn = GroupFigures(
        {FigureMark(Kind::kPicture, 100, 100, 200, 200, 1.5), FigureMark(Kind::kShape, 150, 150, 250, 250)}, page)
                                             .figures;
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn[0].scale, v5pdf2word::kDrawingScale);
}

}  // namespace
}  // namespace plugintest
