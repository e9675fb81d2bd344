/*
 * Reduces a rendered ARGB32 group to a new A8 mask of the same size. LuminosityMask and AlphaMask
 * only supply the rule that turns a pixel into 0..255; MaskFrom allocates the mask and looks each
 * result up in a 256-entry table, so the transfer function runs per table entry and not per pixel.
 * The caller owns the returned surface and keeps the group.
 */
#include "render/paint/VqPaintMask.h"

#include <cstdint>

namespace vr {

namespace {

// 256 mask values through the transfer function (identity without one).
void TransferTable(const Function* transfer, std::uint8_t* table)
{
    for (int i = 0; i < 256; ++i) {
        double in = i / 255.0, out = in;
        // A function with several inputs cannot map a single mask value, so it is passed over and
        // the table stays the identity.
        if (transfer && transfer->Inputs() == 1 && transfer->Outputs() >= 1) {
            double buf[32] = {};
            transfer->Eval(&in, buf);
            out = buf[0];
        }
        table[i] = ToByte(out);
    }
}

template <class PixelToValue>
cairo_surface_t* MaskFrom(cairo_surface_t* group, const Function* transfer, PixelToValue value)
{
    if (!group || cairo_surface_status(group) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(group) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    cairo_surface_flush(group);
    const int w = cairo_image_surface_get_width(group), h = cairo_image_surface_get_height(group);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // cairo reports failure through an error surface rather than null, so the status has to be
    // asked.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    std::uint8_t table[256];
    TransferTable(transfer, table);
    const unsigned char* src = cairo_image_surface_get_data(group);
    const int srcStride = cairo_image_surface_get_stride(group);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    const int dstStride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * srcStride);
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < w; ++x)
            out[x] = table[value(row[x])];
    }
    cairo_surface_mark_dirty(mask);
    return mask;
}

}  // namespace

cairo_surface_t* LuminosityMask(cairo_surface_t* group, const Rgb& backdrop, const Function* transfer)
{
    const int br = ToByte(backdrop.r), bg = ToByte(backdrop.g), bb = ToByte(backdrop.b);
    return MaskFrom(group, transfer, [&](std::uint32_t p) -> int {
        // Premultiplied colour over the backdrop: c + (1 - a) * backdrop.
        const int a = static_cast<int>(p >> 24);
        const int r = static_cast<int>((p >> 16) & 0xFF) + (255 - a) * br / 255;
        const int g = static_cast<int>((p >> 8) & 0xFF) + (255 - a) * bg / 255;
        const int b = static_cast<int>(p & 0xFF) + (255 - a) * bb / 255;
        // The weights add up to 256, so the shift divides them out and the 128 rounds. Black at
        // alpha 128 over white gives 127 per channel, then (127 * 256 + 128) >> 8 = 127.
        const int y = (r * 77 + g * 151 + b * 28 + 128) >> 8;
        // Keeps the table index in range when a pixel's colour exceeds its alpha.
        return y > 255 ? 255 : y;
    });
}

cairo_surface_t* AlphaMask(cairo_surface_t* group, const Function* transfer)
{
    return MaskFrom(group, transfer, [](std::uint32_t p) { return static_cast<int>(p >> 24); });
}

}  // namespace vr
