#pragma once
// Where and how large a mark is drawn on a page: the 16.16 fixed matrix that
// maps the mark's own coordinates (points, origin at its lower left corner,
// unrotated) into the page's. The mark is aligned to an edge or the centre of
// the page's crop box in the page's displayed orientation (its Rotate),
// moved inwards by the offsets, rotated counter-clockwise and scaled by the
// sizes (font size for text, scale for a placed page).

#include "core/hft/VqTypes.h"

namespace marks {

class CTextState {
public:
    // The stored alignment codes.
    enum Horizontal { kLeft = 0, kRight = 1, kHCentre = 2 };
    enum Vertical { kBottom = 0, kTop = 1, kVCentre = 2 };

    CTextState() = default;

    void SetFontSize(double horizontal, double vertical)
    {
        hSize = horizontal;
        vSize = vertical;
    }
    // The caller's codes: horizontal 0 left, 1 right, other centre; vertical
    // 0 top, 1 bottom, other centre (stored swapped: 0 bottom, 1 top).
    void SetAlignment(ASInt32 horizontal, ASInt32 vertical);
    void SetOffset(double horizontal, double vertical)
    {
        hOffset = horizontal;
        vOffset = vertical;
    }
    // Degrees counter-clockwise, brought into [0, 360).
    void SetRotation(double degrees);
    void SetUseExtent(bool on) { useExtent = on; }
    void ResetMatrix();
    bool GetSizeMatrix(ASFixedMatrix* out) const;
    // Reads the page's crop box and computes the matrix; false when a
    // service raised.
    bool ComputeMatrix();
    // Overflows of the mark box (in page coordinates) beyond the crop box of
    // the last ComputeMatrix, each 0 or positive; true when all are 0.
    bool CheckInsideCropBox(ASFixedRect* overflow) const { return CheckInsideCropBox(markBox, overflow); }
    // The same for a box the caller holds.
    bool CheckInsideCropBox(const ASFixedRect& box, ASFixedRect* overflow) const;

    bool useExtent = true;
    ASFixedRect viewCropBox{};
    ASFixedRect pageCropBox{};
    ASInt32 hAlign = kLeft;
    ASInt32 vAlign = kBottom;
    double hSize = 1.0;
    double vSize = 1.0;
    double hOffset = 0;
    double vOffset = 0;
    double rotation = 0;
    bool usePageRotation = true;
    // The mark's own box; writers also keep the placed mark's box here.
    ASFixedRect markBox{};
    PDPage page = nullptr;  // borrowed
    ASFixedMatrix matrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
};

}  // namespace marks
