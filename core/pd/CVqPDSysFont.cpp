/*
 * Answers the table services on installed fonts and holds the CVqPDSysFont methods that do not
 * depend on an open face. A service given a font handle first looks it up in the manager's list,
 * then asks the font, whose methods report a failure and return false or null. The attribute,
 * width and platform data services turn that into a raise of the last error, while the name
 * service passes a null atom on. Platform data is allocated piece by piece and belongs to the
 * caller until the release service takes it back.
 */
#include "core/pd/CVqPDSysFont.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDSysFontManagement.h"
#include "platform/sys/VqSysFonts.h"
#include "platform/sys/VqSysText.h"

// Derived fonts close their face in their own destructor, while their
// Destroy can still run.
CVqPDSysFont::~CVqPDSysFont() = default;

bool CVqPDSysFont::DescribeFace(const std::string& family, std::int32_t weight, bool italic,
                                vq::sys::InstalledFaceDescription& out)
{
    return vq::sys::DescribeInstalledFace(family.c_str(), weight, italic, out);
}

// Works for a listed font whose file is still unopened, since IsCreated accepts either state. On
// failure `path` keeps its old value.
ASBool CVqPDSysFont::GetPath(std::u16string& path) const
{
    if (!IsCreated()) {
        VQ_REPORT("PDSysFont was not been created before.", kVqErrInternalError, 0);
        return false;
    }
    path = mPath.Path();
    return true;
}

namespace {

// Logical-font values as the system describes an installed outline face.
constexpr ASUns8 kAnsiCharset = 0;
constexpr ASUns8 kDefaultCharset = 1;
constexpr ASUns8 kSymbolCharset = 2;
constexpr ASUns8 kOutStrokePrecision = 3;
constexpr ASUns8 kClipStrokePrecision = 2;
constexpr ASUns8 kDraftQuality = 1;
constexpr ASUns8 kFixedPitch = 1;
constexpr ASUns8 kVariablePitch = 2;

// Copies `text` into a face-name field, cut on a character boundary so that
// the field always ends in a zero and holds whole UTF-8 characters.
void CopyFaceName(const std::string& text, char (&field)[32])
{
    std::size_t length = std::min(text.size(), sizeof field - 1);
    // text[length] is the first byte left out; a continuation byte there means the cut splits a
    // character, so the cut moves back. With 30 ASCII bytes and a two-byte character, size is 32
    // and length starts at 31; text[31] is a continuation byte, so length becomes 30 and the whole
    // character is dropped. A text that fits has length equal to its size and skips the loop.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// A font of the manager's list; anything else, null included, is a bad
// parameter with the service's own text.
CVqPDSysFont* RequireSysFont(PDSysFont font, const char* badParameter)
{
    // Contains compares addresses without reading through the handle, so a handle of a deleted
    // font can be tested too. The first call may load the font list.
    if (!CVqPDSysFontManagement::Instance().Contains(font)) {
        VQ_REPORT(badParameter, kVqErrBadParameter, 0);
        VqRaise(kVqErrBadParameter);
    }
    return font;
}

// Frees a platform data record and what it holds; errors are ignored, since
// nothing is left for the caller to do about them.
void FreePlatformData(PDSysFontPlatData* data)
{
    // Also takes a half-filled record: the acquire service clears the record before filling it, so
    // a piece not made yet is null and is skipped here. The paths go back to the default file
    // system, the one that made them.
    const VqASFileSys fileSys = CVqASFileSysManagement::Default();
    for (VqASPathName path : {data->fontPath, data->fontPath2}) {
        if (!path)
            continue;
        // Caught for each path, so that one failed release still lets the other path, the logical
        // font and the record be freed.
        try {
            VqASFileSysReleasePath(fileSys, path);
        } catch (const CVqException&) {
        }
    }
    if (data->lf)
        VqASMemFree(data->lf);
    VqASMemFree(data);
}

}  // namespace

// The record is built in a local copy and assigned at the end, so a failure leaves the caller's
// record as it was. The size must match exactly.
void VqPDSysFontGetAttrs(PDSysFont font, PDEFontAttributes* attrs, ASUns32 attrsSize)
{
    VQ_SERVICE("VqPDSysFontGetAttrs", [&]() {
        static const char* const kBad = "Bad parameter in function VqPDSysFontGetAttrs.";
        if (!attrs || attrsSize != sizeof(PDEFontAttributes)) {
            VQ_REPORT(kBad, kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        CVqPDSysFont* sysFont = RequireSysFont(font, kBad);
        PDEFontAttributes filled{};
        filled.name = sysFont->GetNameAtom();
        if (filled.name == ASAtomNull) {
            VQ_REPORT("Cannot get name of PDSysFont.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        filled.reserved = 0xFFFF;
        // The first failure ends the chain, so its report is the one raised. The results are
        // tested and not the atoms, because a symbol font succeeds with a null encoding atom.
        if (!sysFont->GetTypeAtom(&filled.subtype) || !sysFont->GetEncodingAtom(&filled.encoding) ||
            !sysFont->GetFlags(&filled.flags) || !sysFont->GetBBox(&filled.bbox))
            CVqLibError::RaiseLast();
        filled.programKind = 0xFFFF;
        // Agrees with the manager's Find, which under the kind flag passes over fonts of kind 1
        // for a record with 0 here, and fonts of kind 0 for a record with 1.
        filled.noVerticalMetrics = sysFont->GetKindFlag() == 1 ? 1 : 0;
        filled.psName = sysFont->GetNameAtom();
        // The further fields: 0 but for the words at record offsets 58, 60,
        // 62 and 72.
        for (std::size_t offset : {58, 60, 62, 72})
            std::memset(filled.further + (offset - offsetof(PDEFontAttributes, further)), 0xFF, 2);
        *attrs = filled;
    });
}

// The caller's array must have room for 256 values; no size is passed to check it. The values are
// copied because the font keeps its own table.
void VqPDSysFontGetWidths(PDSysFont font, ASInt16* widths)
{
    VQ_SERVICE("VqPDSysFontGetWidths", [&]() {
        static const char* const kBad = "Bad parameter in function VqPDSysFontGetWidths.";
        if (!widths) {
            VQ_REPORT(kBad, kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        const ASInt16* all = RequireSysFont(font, kBad)->GetWidths();
        if (!all)
            CVqLibError::RaiseLast();
        std::copy(all, all + 256, widths);
    });
}

ASAtom VqPDSysFontGetName(PDSysFont font)
{
    return VQ_SERVICE("VqPDSysFontGetName", [&]() -> ASAtom {
        return RequireSysFont(font, "Bad parameter in function VqPDSysFontGetName.")->GetNameAtom();
    });
}

// Each failure after the first allocation frees the record before it raises, as the caller has no
// pointer to it yet. fontPath2 is left null.
PDSysFontPlatData* VqPDSysFontAcquirePlatformData(PDSysFont font)
{
    return VQ_SERVICE("VqPDSysFontAcquirePlatformData", [&]() -> PDSysFontPlatData* {
        CVqPDSysFont* sysFont = RequireSysFont(font, "Bad parameter in function VqPDSysFontAcquirePlatformData.");
        auto* data = static_cast<PDSysFontPlatData*>(VqASMemAlloc(sizeof(PDSysFontPlatData)));
        if (!data) {
            VQ_REPORT("Not eught memory to create PDSysFontPlatData struct.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        *data = PDSysFontPlatData{};
        data->size = sizeof(PDSysFontPlatData);
        data->lf = static_cast<VqLOGFONTA*>(VqASMemAlloc(sizeof(VqLOGFONTA)));
        if (!data->lf) {
            FreePlatformData(data);
            VQ_REPORT("Not eught memory to create LOGFONT struct in PDSysFontPlatData struct.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        *data->lf = VqLOGFONTA{};
        const std::string& family = sysFont->GetFamilyName();
        if (family.empty()) {
            FreePlatformData(data);
            // The new report carries the code of the error that came before it, so the raise keeps
            // the cause; without one it is an internal error.
            VQ_REPORT("Cannot get platform data for PDSysFont, due cannot get family name from font.",
                      CVqLibError::GetLastErrorData() ? CVqLibError::GetLastErrorData()->Code()
                                                      : kVqErrInternalError,
                      0);
            CVqLibError::RaiseLast();
        }
        VqLOGFONTA& lf = *data->lf;
        CopyFaceName(family, lf.lfFaceName);
        lf.lfWeight = sysFont->IsBold() ? 700 : 400;
        lf.lfItalic = sysFont->IsItalic() ? 0xFF : 0;
        // Stays in force when the system does not describe the face; the precision, quality and
        // pitch fields then stay zero.
        lf.lfCharSet = kDefaultCharset;
        // The system's own description of that face, when it lists one.
        vq::sys::InstalledFaceDescription face;
        // Asks with the weight and slant just written to the record, so the description is of the
        // same face that the record names.
        if (sysFont->DescribeFace(family, lf.lfWeight, lf.lfItalic != 0, face)) {
            lf.lfCharSet = face.symbolCharset ? kSymbolCharset : kAnsiCharset;
            lf.lfOutPrecision = kOutStrokePrecision;
            lf.lfClipPrecision = kClipStrokePrecision;
            lf.lfQuality = kDraftQuality;
            lf.lfPitchAndFamily = face.fixedPitch ? kFixedPitch : kVariablePitch;
        }
        std::u16string path;
        if (!sysFont->GetPath(path)) {
            FreePlatformData(data);
            VQ_REPORT("Cannot get platform data for PDSysFont, due cannot get path to font.",
                      CVqLibError::GetLastErrorData() ? CVqLibError::GetLastErrorData()->Code()
                                                      : kVqErrInternalError,
                      0);
            CVqLibError::RaiseLast();
        }
        std::string narrow;
        vq::sys::Utf16ToUtf8(path, narrow);
        // Creating the path name can raise, and the record would then be lost; it is freed and the
        // same exception goes on.
        try {
            data->fontPath = VqASFileSysCreatePathName(CVqASFileSysManagement::Default(),
                                                       VqAtom(VqPredefinedAtom::Cstring), narrow.c_str(), nullptr);
        } catch (...) {
            FreePlatformData(data);
            throw;
        }
        return data;
    });
}

void VqPDSysFontReleasePlatformData(PDSysFontPlatData* data)
{
    VQ_SERVICE("VqPDSysFontReleasePlatformData", [&]() {
        if (!data) {
            VQ_REPORT("Bad parameter in function VqPDSysFontReleasePlatformData.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        FreePlatformData(data);
    });
}
