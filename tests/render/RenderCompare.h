#pragma once
// Our rendering of a page next to poppler's (pdftoppm), for the fidelity
// tests and the side-by-side tool: images as RGB bytes, the share of pixels
// that differ beyond anti-aliasing, and a picture of both with their
// difference.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/hft/VqPageDrawnBox.h"
#include "render/VqRenderApi.h"
#include "tests/render/RenderLibrary.h"

namespace vqtest {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

// A binary PPM (P6, maxval 255) as pdftoppm writes it.
inline bool ReadPpm(const std::string& path, RgbImage& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> out.width >> out.height >> maxval) || magic != "P6" || maxval != 255)
        return false;
    in.get();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == out.rgb.size();
}

// pdftoppm -r dpi -hide-annotations of one page (1-based), or an empty image;
// the crop box, as the page view shows it.
inline RgbImage RenderPoppler(const std::string& file, int page, int dpi, const std::string& workDir)
{
    const std::string prefix = workDir + "/poppler";
    const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -cropbox -hide-annotations -f " + std::to_string(page) +
                            " -l " + std::to_string(page) + " -singlefile '" + file + "' '" + prefix + "' 2>/dev/null";
    RgbImage img;
    if (std::system(cmd.c_str()) == 0)
        ReadPpm(prefix + ".ppm", img);
    return img;
}

// Our rendering of a page (0-based) at dpi, turned by quarterTurns on top of
// the page's Rotate, on white, as the page view draws it.
inline RgbImage RenderOurs(PDDoc doc, int page, int dpi, int quarterTurns = 0)
{
    using namespace vq::hft;
    auto& r = RenderLibrary::Get();
    RgbImage img;
    PDPage p = VqPDDocAcquirePage(doc, page);
    ASFixedRect box{};
    vq::PageDrawnBox(p, &box);
    const int turns = ((VqPDPageGetRotate(p) / 90 + quarterTurns) % 4 + 4) % 4;
    const double w = std::abs(box.right - box.left) / 65536.0 * dpi / 72;
    const double h = std::abs(box.top - box.bottom) / 65536.0 * dpi / 72;
    img.width = static_cast<int>(std::ceil((turns % 2 ? h : w) - 1e-3));
    img.height = static_cast<int>(std::ceil((turns % 2 ? w : h) - 1e-3));
    VFRDocument rd = r.loadDocument(VqPDDocGetCosDoc(doc));
    VFRPage rp = r.loadPageEx(rd, p);
    VqPDPageRelease(p);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A page whose size in pixels is fractional fills exactly that much of
    // the image, as in poppler's, not the whole last pixel.
    cairo_scale(cr, (turns % 2 ? h : w) / img.width, (turns % 2 ? w : h) / img.height);
    try {
        r.renderPage(cr, rp, 0, 0, img.width, img.height, quarterTurns, 0);
    } catch (...) {
        r.closePage(rp);
        r.closeDocument(rd);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        throw;
    }
    r.closePage(rp);
    r.closeDocument(rd);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            std::uint8_t* o = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
            o[0] = static_cast<std::uint8_t>(px >> 16);
            o[1] = static_cast<std::uint8_t>(px >> 8);
            o[2] = static_cast<std::uint8_t>(px);
        }
    cairo_surface_destroy(s);
    return img;
}

// The share of pixels whose largest channel difference exceeds 64; 1 when
// the sizes differ.
inline double MismatchShare(const RgbImage& a, const RgbImage& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return 1.0;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
        bad += d > 64;
    }
    return static_cast<double>(bad) / (a.rgb.size() / 3);
}

// Ours, poppler's and their difference (red where the largest channel
// differs beyond 64, grey scaled by the difference elsewhere) side by side.
inline bool WriteSideBySide(const RgbImage& ours, const RgbImage& theirs, const std::string& png)
{
    const int w = std::max(ours.width, theirs.width), h = std::max(ours.height, theirs.height);
    if (w <= 0 || h <= 0)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * 3, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto put = [&](int x, int y, int r, int g, int b) {
        reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
            (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    };
    auto at = [](const RgbImage& i, int x, int y, int c) -> int {
        if (x >= i.width || y >= i.height)
            return 255;
        return i.rgb[(static_cast<std::size_t>(y) * i.width + x) * 3 + c];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            put(x, y, at(ours, x, y, 0), at(ours, x, y, 1), at(ours, x, y, 2));
            put(w + x, y, at(theirs, x, y, 0), at(theirs, x, y, 1), at(theirs, x, y, 2));
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(at(ours, x, y, c) - at(theirs, x, y, c)));
            if (d > 64)
                put(2 * w + x, y, 255, 0, 0);
            else
                put(2 * w + x, y, 255 - d * 3, 255 - d * 3, 255 - d * 3);
        }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace vqtest
