#pragma once
// A style: the text and graphics state in force when text was shown. The
// finders keep their current state in one and hand out copies of it inside
// words and text runs. A style holds one reference on its font.

#include "core/hft/VqTypes.h"

class CVqPDStyle {
public:
    CVqPDStyle();
    ~CVqPDStyle();
    CVqPDStyle(const CVqPDStyle&) = delete;
    CVqPDStyle& operator=(const CVqPDStyle&) = delete;

    // Everything but the font box, which SetFont recomputes from the font.
    ASBool CopyFrom(const CVqPDStyle& other);
    // Takes a reference on `font` (null allowed) and reads its box; a box
    // that cannot be read is reported and left zero. Always true.
    ASBool SetFont(PDEFont font);
    void ReleaseFont();
    // Matrices to identity; the rotation brought into 0..359.
    void Reset(ASInt32 rotation);
    // The font's PDFont of the document's registry; raises on failure.
    PDFont GetPDFont() const;
    // fontSize times textMatrix.a.
    ASFixed GetFontSize() const;

    ASFixedMatrix ctm;
    ASUns16 colorSpace = 0;
    ASFixed color[4] = {0, 0, 0, 0};
    ASFixedRect fontBBox{};
    ASFixed charSpacing = 0;
    ASFixed wordSpacing = 0;
    ASFixed horizScaling = 100 * ASFixedOne;
    ASFixed leading = 0;
    ASFixed rise = 0;
    ASFixed fontSize = 0;
    ASFixed renderMode = 0;
    ASFixedMatrix textMatrix;
    ASFixedMatrix lineMatrix;
    double rotation = 0;
    ASBool ctmApplied = 0;
    PDEFont font = nullptr;
};

// The identity matrix.
inline constexpr ASFixedMatrix kVqIdentityMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
