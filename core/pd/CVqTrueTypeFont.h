#pragma once
// A TrueType system font: the first face of a ".ttf" file, or of an OpenType
// file with TrueType outlines, with a Unicode or, failing
// that, a Microsoft Symbol character map selected. Each value is read from the
// face on first request and kept.

#include <string>

#include "core/pd/CVqPDSysFont.h"

class CVqTrueTypeFont : public CVqPDSysFont {
public:
    CVqTrueTypeFont() = default;
    // Closes the face when it is still open.
    ~CVqTrueTypeFont() override;

    ASBool Create(const char* path) override;
    ASBool Destroy() override;

    ASAtom GetNameAtom() override;
    ASBool GetTypeAtom(ASAtom* atom) override;
    ASBool GetEncodingAtom(ASAtom* atom) override;
    ASBool GetFlags(ASInt32* flags) override;
    ASBool GetBBox(ASFixedRect* box) override;
    ASBool GetCharBBox(ASUns8 code, ASInt32 box[4]) override;
    ASInt32 IsBold() override;
    ASInt32 IsItalic() override;
    ASUns8 GetKindFlag() override { return 0; }
    const std::string& GetFamilyName() override;
    const ASInt16* GetWidths() override;
    // A system font has no object of its own: the null object.
    virtual CosObj GetCosObj();

    // True when the open face has TrueType outlines (a glyf table), which
    // tells an OpenType file's TrueType flavour from its CFF one.
    bool HasTrueTypeOutlines() const;

private:
    bool HasUnicodeMap() const;
    // A value in font units scaled to 1000 units per em, toward zero.
    ASInt32 PerThousand(FT_Long value) const;
    void ClearCache();

    ASAtom mNameAtom = ASAtomNull;
    ASAtom mEncodingAtom = ASAtomNull;
    ASInt32 mFlags = 0;
    ASFixedRect mBBox{};
    // Whole, however long: the name atom and the platform description take
    // what they need of it.
    std::string mFamilyName;
    ASInt16 mWidths[256] = {};
};
