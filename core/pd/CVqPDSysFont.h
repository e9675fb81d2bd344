#pragma once
// A system font: one installed font file. The manager lists it from the
// font configuration's index, and the file is opened only when something
// needs what only it gives (metrics, widths, the character map), then kept
// open until shutdown. A PDSysFont handle is the address of one. The system
// font manager owns every instance.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysFonts.h"

class CVqPDSysFont {
public:
    CVqPDSysFont() = default;
    virtual ~CVqPDSysFont();
    CVqPDSysFont(const CVqPDSysFont&) = delete;
    CVqPDSysFont& operator=(const CVqPDSysFont&) = delete;

    // Opens the font file (UTF-8 path); false, reported, when it is open
    // already or cannot be used.
    virtual ASBool Create(const char* path) = 0;
    // Closes it; false, reported, when it is not open.
    virtual ASBool Destroy() = 0;
    // Opens a listed font's file when it is not open yet; false, reported,
    // when the file cannot be used (unreadable, changed since it was
    // listed, or without a usable character map). A font refused once
    // stays refused.
    virtual ASBool EnsureOpen() = 0;

    // The font's name (PostScript name, else the family name without
    // spaces) as an atom; ASAtomNull, reported, when it cannot be had.
    virtual ASAtom GetNameAtom() = 0;
    virtual ASBool GetTypeAtom(ASAtom* atom) = 0;
    // The encoding, flags, boxes and widths need the open file: false (null
    // for the widths), reported, when it cannot be used.
    // ASAtomNull when the font has no one-byte encoding (symbol fonts).
    virtual ASBool GetEncodingAtom(ASAtom* atom) = 0;
    // The font descriptor flags of the PDF standard.
    virtual ASBool GetFlags(ASInt32* flags) = 0;
    // The face's box in 1000 units per em, whole numbers.
    virtual ASBool GetBBox(ASFixedRect* box) = 0;
    // {xMin, yMax, xMax, yMin} of the face, once the code's character loads.
    virtual ASBool GetCharBBox(ASUns8 code, ASInt32 box[4]) = 0;
    virtual ASInt32 IsBold() = 0;
    virtual ASInt32 IsItalic() = 0;
    virtual ASUns8 GetKindFlag() = 0;
    // The face's family name (UTF-8), whole; empty when it has none.
    virtual const std::string& GetFamilyName() = 0;
    // The advance of each one-byte code in 1000 units per em; 256 values
    // owned by the font.
    virtual const ASInt16* GetWidths() = 0;

    // What the system says of the face of `family` at that weight and slant
    // as a logical font (vq::sys::DescribeInstalledFace); false when
    // nothing.
    virtual bool DescribeFace(const std::string& family, std::int32_t weight, bool italic,
                              vq::sys::InstalledFaceDescription& out);

    // Created: opened, or listed with its file still unopened.
    bool IsCreated() const { return mFace != nullptr || mListed; }
    bool IsOpen() const { return mFace != nullptr; }
    // The font file's path; false, reported, while the font is not created.
    ASBool GetPath(std::u16string& path) const;

protected:
    FT_Face mFace = nullptr;
    bool mListed = false;
    CBPFileSpec mPath;
};
