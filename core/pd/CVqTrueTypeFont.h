#pragma once
// A TrueType system font: the first face of a ".ttf" file, or of an OpenType
// file with TrueType outlines, with a Unicode or, failing
// that, a Microsoft Symbol character map selected. Each value is read from the
// face on first request and kept; a listed font answers its name, family,
// style and path from the listing and opens its face on first need.

#include <string>

#include "core/pd/CVqPDSysFont.h"
#include "platform/sys/VqSysFonts.h"

class CVqTrueTypeFont : public CVqPDSysFont {
public:
    CVqTrueTypeFont() = default;
    // Closes the face when it is still open.
    ~CVqTrueTypeFont() override;

    ASBool Create(const char* path) override;
    // Takes the font as the font configuration lists it, its file unopened:
    // the listing's PostScript name, family and style stand for the face's
    // until it opens, and the face that opens must bear that name. `openType`
    // asks the face for TrueType outlines too. False, reported, when created
    // already or the listing names no path or no PostScript name.
    ASBool CreateListed(const vq::sys::InstalledFace& face, bool openType);
    ASBool Destroy() override;
    ASBool EnsureOpen() override;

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
    // A listed font answers for its own family, weight and slant from the
    // listing, without another look at the font folders.
    bool DescribeFace(const std::string& family, std::int32_t weight, bool italic,
                      vq::sys::InstalledFaceDescription& out) override;
    // A system font has no object of its own: the null object.
    virtual CosObj GetCosObj();

    // True when the open face has TrueType outlines (a glyf table), which
    // tells an OpenType file's TrueType flavour from its CFF one.
    bool HasTrueTypeOutlines() const;

private:
    // The face of `path` with a Unicode or symbol map selected, or null,
    // reported with `code`.
    static FT_Face OpenFace(const char* path, ASErrorCode code);
    // The name a face gives: its PostScript name, else its family without
    // spaces.
    static std::string FaceName(FT_Face face);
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
    // What the listing said, for a font created from it.
    std::string mListedName;
    bool mListedBold = false;
    bool mListedItalic = false;
    bool mListedDescribed = false;
    vq::sys::InstalledFaceDescription mListedDescription;
    bool mListedOpenType = false;
    bool mRefused = false;
};
