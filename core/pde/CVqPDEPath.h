#pragma once
// A path element: segment data in the path's own space (a sequence of 32-bit
// words, each segment an operator code and its ASFixed operands), the
// painting operator and the clipping operator.

#include <vector>

#include "core/pde/CVqPDEElement.h"

class CVqPDEPath : public CVqPDEElement {
public:
    // Segment operator codes.
    enum : ASInt32 { kMoveTo, kLineTo, kCurveTo, kCurveToV, kCurveToY, kRect, kClosePath };

    CVqPDEPath() : CVqPDEElement(kPath) {}

    ASBool Init() { return true; }
    ASBool FreeData();
    // Appends the code and as many of the operands as it takes (none for a
    // code above kRect).
    ASBool AddSegment(ASInt32 code, ASFixed a1, ASFixed a2, ASFixed a3, ASFixed a4, ASFixed a5, ASFixed a6);
    // Replaces the data by `size` bytes (whole words) of `words`.
    ASBool SetData(const ASInt32* words, ASUns32 size);
    // The same from a content stream: `exact` holds each word's operand as
    // written (codes 0), kept beside the fixed words when their rounding
    // would lose what a reader sees (0.000008, 50000).
    ASBool SetExactData(const std::vector<ASInt32>& words, const std::vector<double>& exact);
    // The operands kept, word for word with the data; empty when the fixed
    // words say all.
    const std::vector<double>& ExactData() const { return exact_; }
    // With a null buffer the data's size in bytes; otherwise copies what fits
    // and answers the bytes copied.
    ASInt32 GetData(void* buffer, ASUns32 bufferSize) const;
    ASBool SetPaintOp(ASInt32 flags);
    ASInt32 GetPaintOp() const { return paintOp_; }
    ASBool SetModifyOp(ASInt32 op);
    ASInt32 GetModifyOp() const { return modifyOp_; }
    // The box of the segments' points under the element matrix; a rectangle
    // counts with all four corners.
    ASBool GetBBox(ASFixedRect* rect) override;

private:
    std::vector<ASInt32> data_;
    std::vector<double> exact_;
    ASInt32 paintOp_ = 0;
    ASInt32 modifyOp_ = 0;
};
