#pragma once
// Pages rendered by poppler's pdftoppm into RGB images, and a comparison
// that forgives only anti-aliasing: a pixel may differ where the other
// image holds a close colour within one pixel of it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vqtest {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // r, g, b per pixel, rows top down

    const unsigned char* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline bool HavePdftoppm() { return std::system("pdftoppm -v >/dev/null 2>&1") == 0; }

// Page `page` (from 1) of a file at `dpi`, with pdftoppm's further options
// (such as "-hide-annotations"); false when pdftoppm fails or its output
// cannot be read.
inline bool RenderPage(const std::string& pdf, int page, int dpi, const std::string& prefix, RgbImage* image,
                       const std::string& options = "")
{
    const std::string n = std::to_string(page);
    const std::string command = "pdftoppm -q -f " + n + " -l " + n + " -r " + std::to_string(dpi) + " " + options +
                                " -singlefile '" + pdf + "' '" + prefix + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image->width >> image->height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255 || image->width <= 0 || image->height <= 0)
        return false;
    image->pixels.assign(static_cast<std::size_t>(image->width) * image->height * 3, 0);
    in.read(reinterpret_cast<char*>(image->pixels.data()), static_cast<std::streamsize>(image->pixels.size()));
    std::remove((prefix + ".ppm").c_str());
    return static_cast<bool>(in);
}

// Pixels within `tolerance` of the colour on every channel.
inline int PixelsOfColour(const RgbImage& image, int r, int g, int b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.At(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
                ++count;
        }
    return count;
}

// Pixels of `a` that no pixel of `b` within one pixel matches to within
// `tolerance` per channel, and the same the other way round.
inline int DifferingPixels(const RgbImage& a, const RgbImage& b, int tolerance = 40)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    const auto unmatched = [&](const RgbImage& x, const RgbImage& y) {
        int count = 0;
        for (int j = 0; j < x.height; ++j) {
            for (int i = 0; i < x.width; ++i) {
                const unsigned char* p = x.At(i, j);
                bool found = false;
                for (int dj = -1; dj <= 1 && !found; ++dj) {
                    for (int di = -1; di <= 1 && !found; ++di) {
                        const int u = i + di, v = j + dj;
                        if (u < 0 || v < 0 || u >= y.width || v >= y.height)
                            continue;
                        const unsigned char* q = y.At(u, v);
                        found = std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
                                std::abs(p[2] - q[2]) <= tolerance;
                    }
                }
                count += found ? 0 : 1;
            }
        }
        return count;
    };
    return unmatched(a, b) + unmatched(b, a);
}

// Makes the pixels where either image is partly covered (a channel between
// dark and light, as anti-aliasing leaves an edge) equal in both, so that a
// comparison counts only where one image is fully one colour and the other
// fully another.
inline void EqualPartlyCovered(RgbImage* a, RgbImage* b)
{
    const auto part = [](const unsigned char* p) {
        for (int k = 0; k < 3; ++k)
            if (p[k] > 25 && p[k] < 230)
                return true;
        return false;
    };
    if (a->width != b->width || a->height != b->height)
        return;
    for (std::size_t i = 0; i + 2 < a->pixels.size(); i += 3) {
        if (part(&a->pixels[i]) || part(&b->pixels[i]))
            for (int k = 0; k < 3; ++k)
                b->pixels[i + k] = a->pixels[i + k];
    }
}

// A box of pixels, left and top included, right and bottom not.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

// The box of the pixels of `a` inside `area` where a channel differs from
// `base` by more than tolerance: where something was drawn over the page.
inline PixelBox ChangedBox(const RgbImage& a, const RgbImage& base, const PixelBox& area, int tolerance = 60)
{
    PixelBox box{area.right, area.bottom, area.left, area.top};
    if (a.width != base.width || a.height != base.height)
        return {};
    for (int y = std::max(0, area.top); y < std::min(a.height, area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(a.width, area.right); ++x) {
            const unsigned char* p = a.At(x, y);
            const unsigned char* q = base.At(x, y);
            if (std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance ||
                std::abs(p[2] - q[2]) > tolerance) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
            }
        }
    return box.Empty() ? PixelBox{} : box;
}

}  // namespace vqtest
