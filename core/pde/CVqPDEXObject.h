#pragma once
// An external object painted with "Do": the base of image, form and
// PostScript elements, and itself the element of XObjects of other subtypes.
// Its Cos object is set at creation and never changed.

#include "core/pde/CVqPDEElement.h"

class CVqPDEXObject : public CVqPDEElement {
public:
    explicit CVqPDEXObject(ASInt32 type = kXObject) : CVqPDEElement(type) {}
    ~CVqPDEXObject() override { cosObj_ = CosObj{}; }

    virtual ASBool Create(CosObj obj)
    {
        cosObj_ = obj;
        return true;
    }
    virtual ASBool GetCosObj(CosObj* obj) const
    {
        *obj = cosObj_;
        return true;
    }
    const CosObj& CosObject() const { return cosObj_; }

private:
    CosObj cosObj_{};
};
