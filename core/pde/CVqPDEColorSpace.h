#pragma once
// A colour space: its Cos form (a name, or an array such as [/DeviceRGB]).
// The Cos object belongs to its Cos document; the colour space only refers
// to it.

#include "core/pde/CVqPDEObject.h"

class CVqPDEColorSpace : public CVqPDEObject {
public:
    CVqPDEColorSpace() : CVqPDEObject(kColorSpace) {}
    ~CVqPDEColorSpace() override;

    // Makes the one-element array [/family] in the scratch Cos document and
    // keeps it. False, reported, when the Cos objects cannot be made.
    ASBool CreateFromName(ASAtom family);
    ASBool GetCosObj(CosObj* obj) const;

private:
    CosObj cosObj_{};
};
