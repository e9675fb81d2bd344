// Tiling patterns from a cell drawn by a callback: repetition at the steps,
// cells wider than a step, uncoloured patterns in the given colour, and
// bounds on the cell surface.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/paint/VqPaintTiling.h"
#include "tests/render/PaintTestSupport.h"
#include "tests/support/Bounded.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// Fills one rectangle of pattern space in red.
struct Cell {
    double x, y, w, h;
    int calls = 0;
    bool ok = true;
};

bool DrawCell(cairo_t* cr, void* client)
{
    auto* c = static_cast<Cell*>(client);
    ++c->calls;
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, c->x, c->y, c->w, c->h);
    cairo_fill(cr);
    return c->ok;
}

class PaintTiling : public PaintTest {
protected:
    cairo_pattern_t* Make(int number, double scale, Cell* cell, vr::Rgb colour = {})
    {
        vr::TilingInput in;
        in.pattern = Obj(number);
        cairo_matrix_init_scale(&in.patternToDevice, scale, scale);
        in.colour = colour;
        error.clear();
        return vr::MakeTilingPattern(in, DrawCell, cell, &error);
    }
    static std::uint32_t At(cairo_pattern_t* p, int x, int y) { return PaintedPixel(p, x, y); }
    std::string error;
};

TEST_F(PaintTiling, RepeatsTheCellEveryStep)
{
    PdfBuilder b = Builder();
    b.Stream(3, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "");
    b.Stream(4, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 10] /XStep 10 /YStep 10", "");
    b.Stream(5, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "");
    b.Stream(6, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 20 /YStep 10", "");
    Open(b);
    struct {
        int pattern;
        Cell cell;
        vr::Rgb colour;
        std::vector<std::pair<std::pair<int, int>, std::uint32_t>> probes;
    } cases[] = {
        // Scale 2: a step is 20 pixels; the red square covers its first quarter.
        {3, {0, 0, 5, 5}, {}, {{{5, 5}, 0xFFFF0000u}, {{15, 5}, 0u}, {{25, 5}, 0xFFFF0000u}, {{65, 45}, 0xFFFF0000u}}},
        // The square lies in the part of the BBox past the step: it shows in every tile.
        {4, {12, 0, 5, 5}, {}, {{{5, 5}, 0xFFFF0000u}, {{25, 5}, 0xFFFF0000u}, {{17, 5}, 0u}}},
        // Uncoloured: the pattern's coverage in the given colour.
        {5, {0, 0, 5, 5}, {0, 0, 1}, {{{5, 5}, 0xFF0000FFu}, {{15, 5}, 0u}}},
        // A step wider than the BBox leaves gaps.
        {6, {0, 0, 10, 10}, {}, {{{5, 5}, 0xFFFF0000u}, {{25, 5}, 0u}, {{45, 5}, 0xFFFF0000u}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        cairo_pattern_t* p = Make(c.pattern, 2, &c.cell, c.colour);
        ASSERT_NE(p, nullptr) << error;
        for (const auto& [xy, want] : c.probes)
            EXPECT_EQ(At(p, xy.first, xy.second), want) << xy.first << "," << xy.second;
        cairo_pattern_destroy(p);
    }
}

TEST_F(PaintTiling, HostileCellsAreRefusedOrBounded)
{
    PdfBuilder b = Builder();
    b.Stream(3, "/PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10", "");
    b.Stream(4, "/PatternType 1 /PaintType 1 /XStep 10 /YStep 10", "");
    b.Stream(5, "/PatternType 1 /PaintType 1 /BBox [0 0 1000000 1000000] /XStep 1000000 /YStep 1000000", "");
    b.Stream(6, "/PatternType 1 /PaintType 1 /BBox [0 0 1000 1000] /XStep 0.001 /YStep 0.001", "");
    b.Stream(7, "/PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "");
    b.Stream(8, "/PatternType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 0.00002 /YStep 30000", "");
    b.Stream(9, "/PatternType 1 /PaintType 1 /BBox [0 0 300 300] /XStep 300 /YStep 300", "");
    Open(b);
    Cell cell{0, 0, 1, 1};
    EXPECT_EQ(Make(3, 1, &cell), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Make(4, 1, &cell), nullptr);
    // Cells of a million and of 30,000 pixels a side (3.6 GB), and a cell
    // a million steps wide; each made in a child under a bound on its
    // processor time and memory.
    for (int n : {5, 9, 6}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(vqtest::RunBounded([&]() -> std::string {
                      cell.calls = 0;
                      cairo_pattern_t* p = Make(n, 100, &cell);
                      if (!p)
                          return "no pattern: " + error;
                      cairo_surface_t* s = nullptr;
                      cairo_pattern_get_surface(p, &s);
                      const int side = cairo_image_surface_get_width(s);
                      cairo_pattern_destroy(p);
                      if (side > vr::kMaxTileSide)
                          return "a cell of " + std::to_string(side) + " pixels";
                      if (cell.calls > vr::kMaxTileCopies)
                          return std::to_string(cell.calls) + " copies drawn";
                      return "";
                  }),
                  "");
    }
    // Steps that cannot make a usable matrix are refused rather than
    // handed on as a pattern in error.
    if (cairo_pattern_t* p = Make(8, 1e-9, &cell)) {
        EXPECT_EQ(cairo_pattern_status(p), CAIRO_STATUS_SUCCESS);
        cairo_pattern_destroy(p);
    }
    // A cell the callback could not draw makes no pattern.
    cell.ok = false;
    EXPECT_EQ(Make(7, 1, &cell), nullptr);
}

}  // namespace
