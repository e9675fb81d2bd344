#pragma once
// A picture of one image of a page as the page shows it, for the Word
// document: the host draws the image element alone through the program's
// renderer (its samples through its colour space, Decode array, filters and
// masks; an image mask in its fill colour; the clip and transparency of its
// graphics state), turned and sized as placed, on a transparent ground, and
// the drawing is written as PNG. Every kind of image takes this one road,
// so what the renderer can draw, the document shows.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5pdf2word {

// From the space of the content being walked to the page's.
struct PageMatrix {
    double a = 1, b = 0, c = 0, d = 1, h = 0, v = 0;
    static PageMatrix From(const ASFixedMatrix& f);
    // This matrix followed by next.
    PageMatrix Then(const PageMatrix& next) const;
    // The box around the mapped corners of box.
    ASFixedRect Bounds(const ASFixedRect& box) const;
};

// A picture's pixels per point: the image's own resolution as placed, but
// no coarser than the screen's 72 per inch and no finer than print's 300,
// and never more than kMaxPicturePixels in all.
inline constexpr double kMinPictureScale = 1.0;
inline constexpr double kMaxPictureScale = 300.0 / 72.0;
inline constexpr double kMaxPicturePixels = 16.0 * 1024 * 1024;

// The pixel size of a picture of a box (points) for an image of
// samplesWide x samplesHigh samples whose unit square maps to sides of
// sideU and sideV points.
void PictureSize(double boxWidth, double boxHeight, int samplesWide, int samplesHigh, double sideU, double sideV,
                 int& width, int& height);

struct PagePicture {
    int width = 0;   // pixels
    int height = 0;
    std::string png;  // the file's bytes; empty when nothing shows
};

// The image element (in content that toPage maps onto the page) drawn into
// its box on the page. An image the page does not show (wholly transparent,
// or not drawn) gives an empty picture. Raises what the core's services
// raise.
PagePicture DrawPagePicture(PDEElement image, const PageMatrix& toPage);

}  // namespace v5pdf2word
