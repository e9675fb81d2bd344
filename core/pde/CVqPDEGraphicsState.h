#pragma once
// The complete state the content parser and writer keep while they walk a
// content stream: the current matrix, a graphics state record, the current
// font and clip, the text state and the text matrices. Every object it names
// is a counted reference of its own.

#include "core/pde/CVqPDEObject.h"

class CVqPDEGraphicsState {
public:
    // Starts from the library default with a new empty clip; raises when
    // the clip cannot be made.
    CVqPDEGraphicsState();
    // A copy of source (see CopyFrom); a failed copy is reported and leaves
    // the default state.
    CVqPDEGraphicsState(const CVqPDEGraphicsState& source);
    CVqPDEGraphicsState& operator=(const CVqPDEGraphicsState&) = delete;
    ~CVqPDEGraphicsState();

    // Identity matrices, the library default record, cleared text state
    // (horizontal scaling 100), leading 0.
    ASBool Reset();
    // Takes source's record, font, matrices, text state and leading, and a
    // copy of its clip sharing its members.
    ASBool CopyFrom(const CVqPDEGraphicsState& source);
    // Identity text matrices and a CTM that turns a page of rectangle `rect`
    // ({left, top, right, bottom}) by `degrees` (any whole number), moved
    // back onto the page for multiples of 90.
    ASBool SetRotation(ASInt32 degrees, const ASFixedRect& rect);

    // Each releases the field's old object, keeps the new one (null allowed)
    // and acquires it, and marks the record's set flags; a failure leaves the
    // field and flags as they were.
    ASBool SetExtGState(PDEExtGState gs);
    ASBool SetFillColorSpace(PDEColorSpace space);
    ASBool SetStrokeColorSpace(PDEColorSpace space);
    ASBool SetFillPattern(PDEPattern pattern);
    ASBool SetFillDeviceNColors(PDEDeviceNColors colors);
    ASBool SetStrokePattern(PDEPattern pattern);
    ASBool SetStrokeDeviceNColors(PDEDeviceNColors colors);
    // The value's pattern and DeviceN values, then its seven components.
    ASBool SetFillColor(const PDEColorValue& value);
    ASBool SetStrokeColor(const PDEColorValue& value);
    // Replaces the whole record (see PDEGStateSet).
    ASBool SetRecord(const PDEGState& record);
    // No set flag for these.
    ASBool SetFont(PDEObject font);
    ASBool SetClip(PDEClip clip);

    // The current matrix rounded to fixed point, as elements hold it; the
    // exact one is what products are taken on, so that content scaling down
    // and up again (0.1 then 10) comes back to 1 rather than 1.00006.
    const ASFixedMatrix& CTM() const { return ctm_; }
    const ASDoubleMatrix& ExactCTM() const { return exactCtm_; }
    void SetCTM(const ASFixedMatrix& ctm);
    void SetCTM(const ASDoubleMatrix& ctm);
    // Both, where the rounded one is known apart (a writer keeps the matrix
    // it was asked for and the one its decimals give).
    void SetCTM(const ASFixedMatrix& ctm, const ASDoubleMatrix& exact)
    {
        ctm_ = ctm;
        exactCtm_ = exact;
    }
    // The record as held; its objects are borrowed.
    const PDEGState& GState() const { return gstate_; }
    // The record for its numeric fields and set flags; its objects change
    // only through the setters above.
    PDEGState& EditGState() { return gstate_; }
    PDEObject Font() const { return font_; }
    PDEClip Clip() const { return clip_; }
    PDETextStateRecord& TextState() { return textState_; }
    ASFixed& Leading() { return leading_; }
    // Text space to page space, exact (see ExactCTM).
    ASDoubleMatrix& TextMatrix() { return textMatrix_; }
    ASDoubleMatrix& TextLineMatrix() { return textLineMatrix_; }

private:
    ASBool SetColor(const PDEColorValue& value, PDEColorSpec& spec, ASUns32 flag, bool fill);

    ASFixedMatrix ctm_;
    ASDoubleMatrix exactCtm_;
    PDEGState gstate_{};
    PDEObject font_ = nullptr;
    PDEClip clip_ = nullptr;
    PDETextStateRecord textState_{};
    ASFixed leading_ = 0;
    ASDoubleMatrix textMatrix_;
    ASDoubleMatrix textLineMatrix_;
};
