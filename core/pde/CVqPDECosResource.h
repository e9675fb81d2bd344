#pragma once
// A page content object that stands for one resource Cos object (a pattern,
// an extended graphics state), so that graphics state records can hold it as
// a counted reference. The Cos object is kept as handed in, never read; it
// belongs to its document.

#include "core/pde/CVqPDEObject.h"

template <ASInt32 kKind>
class CVqPDECosResource : public CVqPDEObject {
public:
    CVqPDECosResource() : CVqPDEObject(kKind) {}
    ~CVqPDECosResource() override { cosObj_ = CosObj{}; }

    ASBool Create(const CosObj* obj)
    {
        cosObj_ = *obj;
        return true;
    }
    ASBool GetCosObj(CosObj* obj) const
    {
        *obj = cosObj_;
        return true;
    }

private:
    CosObj cosObj_{};
};

// The bodies of the two slots of such a kind: creation from a Cos object and
// reading it back, with the table's checks.
template <class Kind>
Kind* VqPDECosResourceCreate(const char* badParam, const CosObj* obj)
{
    if (!obj) {
        CVqLibError::Report(badParam, kVqErrBadParameter, 0, __FILE__, __LINE__);
        VqRaise(kVqErrBadParameter);
    }
    return VqPDENewObject<Kind>([&](Kind* k) { return k->Create(obj); });
}

template <class Kind>
void VqPDECosResourceGetCosObj(const char* badParam, ASInt32 type, Kind* object, CosObj* obj)
{
    if (!obj) {
        CVqLibError::Report(badParam, kVqErrBadParameter, 0, __FILE__, __LINE__);
        VqRaise(kVqErrBadParameter);
    }
    VqPDECheckType(object, type);
    object->GetCosObj(obj);
}
