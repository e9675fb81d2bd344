#pragma once
// A picture of a region of a page as the page shows it, for the Word
// document: the host draws what the page's content draws there (images
// through their colour spaces, Decode arrays, filters and masks; paths and
// shadings; the clips, opacity and soft masks of their graphics states)
// through the program's renderer, with the text left out, which the
// document keeps as text, on a transparent ground, and the drawing is
// written as PNG. Every picture and figure takes this one road, so what the
// renderer can draw, the document shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Forms and containers nest at most this deep when content is walked.
inline constexpr int kMaxContentDepth = 32;

// Content element types (VqPDEGetType) the walks tell apart.
inline constexpr ASInt32 kPDEText = 1;
inline constexpr ASInt32 kPDEPath = 2;
inline constexpr ASInt32 kPDEImage = 3;
inline constexpr ASInt32 kPDEForm = 4;
inline constexpr ASInt32 kPDEContainer = 12;
inline constexpr ASInt32 kPDEShading = 16;
inline constexpr ASInt32 kPDEGroup = 17;

// Hands visit each element of content with its type, in order, the members
// of its containers and groups in their place (depth counting the levels,
// kMaxContentDepth at most); forms are handed over whole. Stops when visit
// answers false, and answers whether it went to the end.
bool ForEachElement(PDEContent content, int depth, const std::function<bool(PDEElement, ASInt32)>& visit);

// A form XObject's Matrix; the identity when it has none or it cannot be
// read.
PageMatrix FormMatrix(PDEForm form);

// A picture's pixels per point: the image's own resolution as placed, but
// no coarser than the screen's 72 per inch and no finer than print's 300,
// and never more than kMaxPicturePixels in all.
inline constexpr double kMinPictureScale = 1.0;
inline constexpr double kMaxPictureScale = 300.0 / 72.0;
inline constexpr double kMaxPicturePixels = 16.0 * 1024 * 1024;

// The pixels per point an image element's samples (or its mask's, when
// finer) ask for where toPage places it.
double ImageScale(PDEElement image, const PageMatrix& toPage);

// The pixel size of a picture of a box (points) at scale pixels per point,
// within the bounds above.
void PictureSize(double boxWidth, double boxHeight, double scale, int& width, int& height);
// The same for an image of samplesWide x samplesHigh samples whose unit
// square maps to sides of sideU and sideV points.
void PictureSize(double boxWidth, double boxHeight, int samplesWide, int samplesHigh, double sideU, double sideV,
                 int& width, int& height);

struct PagePicture {
    int width = 0;   // pixels
    int height = 0;
    std::string png;  // the file's bytes; empty when nothing shows
};

// Which elements a picture draws, by type and box (page space; a shading's
// is the region): null draws everything but text.
using KeepElement = std::function<bool(ASInt32 type, const ASFixedRect& box)>;

// What the page content draws in region (page space, y up) at scale pixels
// per point, its text left out, kept as pixels; false when the region is
// empty. The document of the content is not changed. Raises what the core's
// services raise.
// The same drawing as pixels (cairo's premultiplied ARGB, top row first),
// transparent where nothing is drawn: drawn once for a page, it serves every
// picture cut from it and tells what lies behind the text.
struct RegionPixels {
    ASFixedRect region{};
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // The mean colour (0..1 each) over the page's white of the pixels under
    // box (page space); false when box lies outside.
    bool MeanOverWhite(const ASFixedRect& box, double rgb[3]) const;
    // The picture of what the drawing shows in box (page space), its pixels
    // as drawn; empty when nothing shows there.
    PagePicture Cut(const ASFixedRect& box) const;
};
bool DrawPixels(PDEContent content, const ASFixedRect& region, double scale, const KeepElement& keep,
                RegionPixels& out);

// The colour (0..1 each, over white) the renderer paints for a fill colour
// of page content, whatever its space (a separation through its tint
// transform, ICC-based, indexed, Lab); false when it paints nothing.
bool DrawnColour(const PDEColorSpec& fill, double rgb[3]);

}  // namespace v5pdf2word
