#pragma once
// A shading painted with "sh": an element with a graphics state and a matrix
// that keeps the shading's Cos object, unchecked.

#include "core/pde/CVqPDEElement.h"

class CVqPDEShading : public CVqPDEElement {
public:
    CVqPDEShading() : CVqPDEElement(kShading) {}
    ~CVqPDEShading() override { shading_ = CosObj{}; }

    // Keeps the object; a given matrix becomes the element matrix.
    ASBool Init(CosObj shading, const ASFixedMatrix* matrix);
    ASBool GetCosObj(CosObj* obj) const
    {
        *obj = shading_;
        return true;
    }

private:
    CosObj shading_{};
};
