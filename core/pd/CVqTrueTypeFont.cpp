/*
 * Wraps one FreeType face and answers questions about it in PDF terms, with distances scaled to
 * 1000 units per em. A font starts in one of two ways: Create opens the file at once, while
 * CreateListed only copies a listing and leaves the opening to EnsureOpen. Getters that need the
 * face call EnsureOpen first for a listed font, then fill a cached member whose zero or null value
 * means "not read yet". Name, family, bold and italic of a listed font come from the listing, so
 * asking for them opens no file. Destroy must come before a second Create or CreateListed, as both
 * refuse a font that is already created.
 */
#include "core/pd/CVqTrueTypeFont.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <string>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/pd/CVqPDSysFontManagement.h"
#include "platform/sys/VqSysText.h"

namespace {

// Font descriptor flags.
constexpr ASInt32 kTrueTypeFixedPitch = 1;
constexpr ASInt32 kSerif = 2;
constexpr ASInt32 kSymbolic = 4;
constexpr ASInt32 kNonsymbolic = 32;
constexpr ASInt32 kItalic = 64;

// The shift is done on an unsigned value because left-shifting a negative signed one is not
// portable. For example, -2 becomes 0xFFFE0000, which is -2.0 in 16.16 fixed point.
ASFixed WholeFixed(ASInt32 value) { return static_cast<ASFixed>(static_cast<ASUns32>(value) << 16); }

}  // namespace

CVqTrueTypeFont::~CVqTrueTypeFont()
{
    // Within a destructor the call reaches this class's own Destroy, even for an object of a
    // derived class. The check avoids the error Destroy reports for a font that was not created.
    if (IsCreated())
        Destroy();
    ClearCache();
}

void CVqTrueTypeFont::ClearCache()
{
    mNameAtom = ASAtomNull;
    mEncodingAtom = ASAtomNull;
    mFlags = 0;
    mBBox = ASFixedRect{};
    mFamilyName.clear();
    // All zeros is the state GetWidths takes as "not measured yet".
    std::fill(std::begin(mWidths), std::end(mWidths), ASInt16{0});
}

FT_Face CVqTrueTypeFont::OpenFace(const char* path, ASErrorCode code)
{
    FT_Library library = CVqPDSysFontManagement::Instance().GetLibrary();
    FT_Face face = nullptr;
    // A caller passing the warning code still gets a full error when the file cannot be opened;
    // only the missing character map below is reported with the code as given. So Create yields an
    // error for an unreadable file and a warning for an unsuitable one.
    if (!path || !library || FT_New_Face(library, path, 0, &face) != 0) {
        VQ_REPORT("Cannot create PDSysFont.", code == kVqWarnInternalError ? kVqErrInternalError : code, 0);
        return nullptr;
    }
    // The order matters: a face with both maps ends up with the Unicode one, and HasUnicodeMap
    // later tells from the selected map which of the two was taken.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0) {
        FT_Done_Face(face);
        const std::string message = std::string("Cannot create PDSysFont, due font '") + path +
                                    "' not support FT_ENCODING_UNICODE or FT_ENCODING_MS_SYMBOL.";
        VQ_REPORT(message.c_str(), code, 0);
        return nullptr;
    }
    return face;
}

std::string CVqTrueTypeFont::FaceName(FT_Face face)
{
    std::string name;
    if (const char* postScript = FT_Get_Postscript_Name(face); postScript && *postScript) {
        name = postScript;
    } else if (face->family_name) {
        name = face->family_name;
        // The spaces go because the result stands in for a PostScript name, which has none:
        // "Courier New" gives "CourierNew".
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    }
    return name;
}

ASBool CVqTrueTypeFont::Create(const char* path)
{
    if (IsCreated()) {
        VQ_REPORT("Cannot create PDSysFont, due PDSysFont was created before.", kVqErrInternalError, 0);
        return false;
    }
    FT_Face face = OpenFace(path, kVqWarnInternalError);
    if (!face)
        return false;
    // The face is stored only after OpenFace has succeeded, so a failed Create leaves the font
    // uncreated and free to be tried again.
    mFace = face;
    mPath.Set(path);
    return true;
}

ASBool CVqTrueTypeFont::CreateListed(const vq::sys::InstalledFace& face, bool openType)
{
    if (IsCreated()) {
        VQ_REPORT("Cannot create PDSysFont, due PDSysFont was created before.", kVqErrInternalError, 0);
        return false;
    }
    if (face.path.empty() || face.postScriptName.empty()) {
        VQ_REPORT("Cannot create PDSysFont, due the font list names no file or no font.", kVqErrInternalError, 0);
        return false;
    }
    // Clearing must come before the listing is copied, since it also empties mFamilyName, which is
    // set below.
    ClearCache();
    mListed = true;
    mRefused = false;
    mPath.Set(face.path.c_str());
    mListedName = face.postScriptName;
    mFamilyName = face.family;
    mListedBold = face.bold;
    mListedItalic = face.italic;
    mListedOpenType = openType;
    mListedDescribed = face.described;
    mListedDescription = face.description;
    return true;
}

bool CVqTrueTypeFont::DescribeFace(const std::string& family, std::int32_t weight, bool italic,
                                   vq::sys::InstalledFaceDescription& out)
{
    // A listing knows just two weights, 700 for bold and 400 otherwise, and the request must match
    // exactly. A request for 600, or for another family or slant, goes to the base class.
    if (!mListed || family != mFamilyName || weight != (mListedBold ? 700 : 400) || italic != mListedItalic)
        return CVqPDSysFont::DescribeFace(family, weight, italic, out);
    // When the listing carries no description, `out` is reset and the answer is false; the base
    // class is not asked.
    out = mListedDescribed ? mListedDescription : vq::sys::InstalledFaceDescription{};
    return mListedDescribed;
}

ASBool CVqTrueTypeFont::EnsureOpen()
{
    if (mFace)
        return true;
    if (!mListed) {
        VQ_REPORT("PDSysFont was not been created before.", kVqErrInternalError, 0);
        return false;
    }
    std::string path;
    if (!vq::sys::Utf16ToUtf8(mPath.Path(), path))
        path.clear();
    // Each failure after the path is known goes through here, so the refusal sticks: later calls
    // report again but do not touch the file. Only Destroy or CreateListed lifts it.
    const auto refuse = [&](const char* why) {
        mRefused = true;
        const std::string message = "Cannot open PDSysFont, due font '" + path + "' " + why + ".";
        VQ_REPORT(message.c_str(), kVqErrPDBadFont, 0);
        return false;
    };
    if (mRefused)
        return refuse("was refused before");
    FT_Face face = OpenFace(path.c_str(), kVqErrPDBadFont);
    if (!face)
        return refuse("cannot be read or has no Unicode or symbol character map");
    // The list was made from the font configuration's index: a file
    // replaced since then is another font than the one listed.
    FT_ULong glyfLength = 0;
    // Both results are taken before the face is closed, because FaceName reads from it and the
    // message below still needs to know which check failed. With no buffer and a zero length,
    // FT_Load_Sfnt_Table just looks up the table's size, so success means that the table exists.
    const bool sameFont = FaceName(face) == mListedName;
    const bool outlines = FT_IS_SFNT(face) && FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) == 0;
    if (!sameFont || (mListedOpenType && !outlines)) {
        FT_Done_Face(face);
        return refuse(sameFont ? "has no TrueType outlines" : "is not the font listed under its name");
    }
    // Set last, so the other methods never see a face that failed a check.
    mFace = face;
    return true;
}

ASBool CVqTrueTypeFont::Destroy()
{
    if (!IsCreated()) {
        VQ_REPORT("Cannot destroy PDSysFont, due PDSysFont was not created.", kVqErrInternalError, 0);
        return false;
    }
    // A listed font that was never opened has no face to close. If closing fails, the state is
    // left as it was and the font still counts as created.
    if (mFace && FT_Done_Face(mFace) != 0) {
        VQ_REPORT("Cannot destroy PDSysFont.", kVqErrInternalError, 0);
        return false;
    }
    mFace = nullptr;
    mListed = false;
    mRefused = false;
    mPath.Set("");
    return true;
}

bool CVqTrueTypeFont::HasUnicodeMap() const
{
    return mFace && mFace->charmap && mFace->charmap->encoding == FT_ENCODING_UNICODE;
}

ASInt32 CVqTrueTypeFont::PerThousand(FT_Long value) const
{
    // Without a face, or with one that gives no em size, the value passes through unchanged. With
    // 2048 units per em, 1139 becomes 1139000 / 2048 = 556. The product is formed in long long
    // because FT_Long has only 32 bits on some platforms.
    const FT_Long unitsPerEm = mFace && mFace->units_per_EM ? mFace->units_per_EM : 1000;
    return static_cast<ASInt32>(static_cast<long long>(value) * 1000 / unitsPerEm);
}

ASAtom CVqTrueTypeFont::GetNameAtom()
{
    if (mNameAtom != ASAtomNull || !IsCreated())
        return mNameAtom;
    const std::string name = mListed ? mListedName : FaceName(mFace);
    mNameAtom = CVqAtomManagement::Instance().FromString(name.c_str());
    return mNameAtom;
}

ASBool CVqTrueTypeFont::GetTypeAtom(ASAtom* atom)
{
    *atom = VqAtom(VqPredefinedAtom::TrueType);
    return true;
}

ASBool CVqTrueTypeFont::GetEncodingAtom(ASAtom* atom)
{
    if (mListed && !EnsureOpen())
        return false;
    // With a symbol map the atom stays null and the call still succeeds, so callers must be ready
    // for a null encoding.
    if (mEncodingAtom == ASAtomNull && HasUnicodeMap())
        mEncodingAtom = VqAtom(VqPredefinedAtom::WinAnsiEncoding);
    *atom = mEncodingAtom;
    return true;
}

ASBool CVqTrueTypeFont::GetFlags(ASInt32* flags)
{
    if (mListed && !EnsureOpen())
        return false;
    // Zero can mark "not computed" because a computed value holds either the symbolic or the
    // nonsymbolic bit. A fixed-pitch italic face with a Unicode map and no serif style gives 1 +
    // 32 + 64 = 97.
    if (mFlags == 0 && IsOpen()) {
        ASInt32 computed = 0;
        if (FT_IS_FIXED_WIDTH(mFace))
            computed |= kTrueTypeFixedPitch;
        const auto* pclt = static_cast<const TT_PCLT*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_PCLT));
        if (pclt && pclt->SerifStyle != 0)
            computed |= kSerif;
        computed |= HasUnicodeMap() ? kNonsymbolic : kSymbolic;
        if (mFace->style_flags & FT_STYLE_FLAG_ITALIC)
            computed |= kItalic;
        mFlags = computed;
    }
    *flags = mFlags;
    return true;
}

ASBool CVqTrueTypeFont::GetBBox(ASFixedRect* box)
{
    if (mListed && !EnsureOpen())
        return false;
    // An all-zero box means "not read yet". The vertical values go in as yMax for top and yMin for
    // bottom, since font coordinates grow upward.
    if (IsOpen() && mBBox.left == 0 && mBBox.top == 0 && mBBox.right == 0 && mBBox.bottom == 0) {
        mBBox.left = WholeFixed(PerThousand(mFace->bbox.xMin));
        mBBox.top = WholeFixed(PerThousand(mFace->bbox.yMax));
        mBBox.right = WholeFixed(PerThousand(mFace->bbox.xMax));
        mBBox.bottom = WholeFixed(PerThousand(mFace->bbox.yMin));
    }
    *box = mBBox;
    return true;
}

ASBool CVqTrueTypeFont::GetCharBBox(ASUns8 code, ASInt32 box[4])
{
    if (mListed && !EnsureOpen())
        return false;
    if (!IsOpen() || FT_Load_Char(mFace, code, FT_LOAD_NO_SCALE) != 0) {
        VQ_REPORT("Character was not loaded.", kVqErrInternalError, 0);
        return false;
    }
    box[0] = PerThousand(mFace->bbox.xMin);
    box[1] = PerThousand(mFace->bbox.yMax);
    box[2] = PerThousand(mFace->bbox.xMax);
    box[3] = PerThousand(mFace->bbox.yMin);
    return true;
}

ASInt32 CVqTrueTypeFont::IsBold()
{
    if (mListed)
        return mListedBold ? 1 : 0;
    return IsOpen() && (mFace->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0;
}

ASInt32 CVqTrueTypeFont::IsItalic()
{
    if (mListed)
        return mListedItalic ? 1 : 0;
    return IsOpen() && (mFace->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
}

const std::string& CVqTrueTypeFont::GetFamilyName()
{
    // A listed font is left out, so its family stays what the listing gave, even when that is
    // empty and the face is open.
    if (mFamilyName.empty() && !mListed && IsOpen() && mFace->family_name)
        mFamilyName = mFace->family_name;
    return mFamilyName;
}

const ASInt16* CVqTrueTypeFont::GetWidths()
{
    // Null is returned only here, when a listed font cannot be opened. Otherwise the result points
    // into this object and lives no longer than it does.
    if (mListed && !EnsureOpen())
        return nullptr;
    const bool unread = std::all_of(std::begin(mWidths), std::end(mWidths), [](ASInt16 w) { return w == 0; });
    if (!unread || !IsOpen())
        return mWidths;
    // Under a Unicode map a code stands for its character in the host
    // encoding, so code 32 measures the no-break space the host table gives.
    const bool unicode = HasUnicodeMap();
    const CVqEncodingTable& host = CVqBuiltinEncodingTables::WinAnsi();
    for (int code = 0; code < 256; ++code) {
        const FT_ULong character = unicode ? host.Unicode(static_cast<ASUns8>(code)) : static_cast<FT_ULong>(code);
        // FT_LOAD_NO_SCALE keeps the advance in font units, as PerThousand expects. A character
        // the map lacks loads glyph 0 and gets that glyph's width; a code whose glyph fails to
        // load keeps 0.
        if (FT_Load_Char(mFace, character, FT_LOAD_NO_SCALE) != 0 || !mFace->glyph)
            continue;
        // An advance far beyond the em (a hostile file) stays in range.
        mWidths[code] = static_cast<ASInt16>(std::clamp<ASInt32>(PerThousand(mFace->glyph->advance.x), -32768, 32767));
    }
    return mWidths;
}

bool CVqTrueTypeFont::HasTrueTypeOutlines() const
{
    FT_ULong length = 0;
    // Does not open the face itself: a listed font answers false until EnsureOpen has succeeded.
    return IsOpen() && FT_IS_SFNT(mFace) && FT_Load_Sfnt_Table(mFace, TTAG_glyf, 0, nullptr, &length) == 0;
}

CosObj CVqTrueTypeFont::GetCosObj()
{
    return CosObj{};
}
