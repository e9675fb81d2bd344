// Soft masks from rendered groups: luminosity over the backdrop colour and
// alpha, each through an optional transfer function.

#include <gtest/gtest.h>

#include <cstring>

#include "render/paint/VqPaintMask.h"
#include "tests/render/PaintTestSupport.h"

namespace {

using vqtest::PaintTest;
using vqtest::PdfBuilder;

// Writes a three-pixel group by hand, turns it into masks and compares their bytes with values
// worked out beforehand. One group serves all the cases, which differ only in backdrop, transfer
// function and kind of mask.
class PaintMask : public PaintTest {};

TEST_F(PaintMask, LuminosityAndAlphaThroughTheTransferFunction)
{
    PdfBuilder b = Builder();
    // With C0 1, C1 0 and N 1 this gives 1 - x, so a mask value v becomes 255 - v.
    b.Object(3, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>");
    Open(b);
    std::string error;
    vr::FunctionPtr invert = vr::LoadFunction(Obj(3), &error);
    ASSERT_TRUE(invert) << error;

    // Opaque white, transparent, half-covered pure green (premultiplied).
    cairo_surface_t* group = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 1);
    const std::uint32_t px[3] = {0xFFFFFFFFu, 0u, 0x80008000u};
    cairo_surface_flush(group);
    std::memcpy(cairo_image_surface_get_data(group), px, sizeof px);
    // The pixels were written directly, so cairo has to be told before it reads the surface again.
    cairo_surface_mark_dirty(group);

    // The third pixel has green and alpha 128. Over black its luminosity is 0.59 * 128, about 75;
    // over white the uncovered 127 is added, giving 202; inverted, 75 becomes 180.
    struct {
        vr::Rgb backdrop;
        const vr::Function* transfer;
        bool luminosity;
        int want[3];
    } cases[] = {
        {{0, 0, 0}, nullptr, true, {255, 0, 75}},
        {{1, 1, 1}, nullptr, true, {255, 255, 202}},
        {{0, 0, 0}, invert.get(), true, {0, 255, 180}},
        {{0, 0, 0}, nullptr, false, {255, 0, 128}},
        {{0, 0, 0}, invert.get(), false, {0, 255, 127}},
    };
    for (const auto& c : cases) {
        cairo_surface_t* mask = c.luminosity ? vr::LuminosityMask(group, c.backdrop, c.transfer)
                                             : vr::AlphaMask(group, c.transfer);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(cairo_image_surface_get_format(mask), CAIRO_FORMAT_A8);
        cairo_surface_flush(mask);
        const unsigned char* d = cairo_image_surface_get_data(mask);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.want[i], 2) << i;
        cairo_surface_destroy(mask);
    }
    cairo_surface_destroy(group);
}

}  // namespace
