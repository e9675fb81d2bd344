#pragma once
// A colour space: its Cos form (a name, or an array such as [/DeviceRGB] or
// [/Indexed /DeviceRGB 255 <...>]) and the answers read from it. The Cos
// objects belong to their Cos document (the scratch document for spaces
// built here); the colour space only refers to them and never changes them.

#include "core/pde/CVqPDEObject.h"

class CVqPDEColorSpace : public CVqPDEObject {
public:
    // DeviceN spaces with more colorants are refused.
    static constexpr ASInt32 kMaxDeviceNColorants = 32;

    CVqPDEColorSpace() : CVqPDEObject(kColorSpace) {}
    ~CVqPDEColorSpace() override;

    // Builds the Cos form of `family` from the record *record points to (see
    // the PDE...Params records; for Pattern a colour space whose Cos form is
    // taken over). A family without a Cos form of its own leaves the null
    // object. The record's required pointers are checked by the caller.
    ASBool Create(ASAtom family, const void* const* record);
    ASBool SetCosObj(CosObj obj);
    // Makes the one-element array [/family] in the scratch Cos document and
    // keeps it. False, reported, when the Cos objects cannot be made.
    ASBool CreateFromName(ASAtom family);
    ASBool GetCosObj(CosObj* obj) const;

    // Each false, reported, when the Cos form does not answer it.
    ASBool GetName(ASAtom* name) const;
    ASBool GetNumComps(ASInt32* count) const;
    // Indexed and Pattern: the base space's family.
    ASBool GetBase(ASAtom* name) const;
    // Indexed: the base space's component count; Pattern: 0.
    ASBool GetBaseNumComps(ASInt32* count) const;
    // Pattern over a base ([/Pattern base]): the base's component count,
    // the colour an uncoloured pattern is painted in. 0 for any other space
    // or a base that cannot be read.
    ASInt32 PatternColourComps() const;
    // Indexed: the highest index.
    ASBool GetHiVal(ASInt32* hiVal) const;
    // Indexed: the lookup table, at most (hival + 1) times the base space's
    // component count bytes, however long the stored table is. `copied`, when
    // given, receives the bytes written.
    ASBool GetCTable(ASUns8* buffer, ASInt32* copied = nullptr) const;

private:
    // The family of the Cos form; raises when it has none.
    ASAtom Family() const;
    ASInt32 NumComps() const;
    ASInt32 BaseNumComps() const;
    // The component count of the space `base` names or is.
    static ASInt32 NumCompsOf(CosObj base);
    // Element `index` of an array form; raises for another form or family.
    CosObj IndexedElement(ASInt32 index) const;

    CosObj cosObj_{};
};
