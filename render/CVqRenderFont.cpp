#include "render/CVqRenderFont.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/sys/VqSysStandIn.h"
#include "syntax/CVqCMapReader.h"
#include "syntax/VqPredefinedCMaps.h"
#include "syntax/VqEncodingRecords.h"
#include "syntax/VqGlyphNames.h"
#include "render/VqRenderCore.h"
#include "render/VqVerticalGlyphs.h"
#include "render/paint/VqPaintCos.h"

namespace vq::render {

namespace {

using vq::syntax::EncodingRecord;

constexpr std::size_t kMaxFontProgram = 64u << 20;
constexpr std::size_t kMaxCMapBytes = 8u << 20;
constexpr int kMaxCMapEntries = 1 << 20;
constexpr FT_ULong kMaxGsubBytes = 16u << 20;

// The entries a font's CMap may hand over, ranges and codes of bfranges.
vq::syntax::CMapOptions CMapLimits()
{
    vq::syntax::CMapOptions options;
    options.maxEntries = kMaxCMapEntries;
    return options;
}

FT_Library Library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l))
            return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

// The first code point of UTF-16 units (0 for none).
std::uint32_t FirstCodePoint(const std::uint16_t* units, std::size_t count)
{
    if (count == 0)
        return 0;
    const std::uint32_t high = units[0];
    if (high >= 0xD800 && high < 0xDC00 && count >= 2 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((high - 0xD800) << 10) + (units[1] - 0xDC00u);
    return high;
}

// Unicode of a glyph name: the glyph lists, uniXXXX, uXXXX to uXXXXXX.
std::uint32_t UnicodeOfName(const std::string& name)
{
    const vq::syntax::GlyphText text = vq::syntax::GlyphNameText(name);
    return FirstCodePoint(text.units, static_cast<std::size_t>(text.count));
}

const EncodingRecord* BaseEncoding(const std::string& name)
{
    using namespace vq::syntax;
    if (name == "WinAnsiEncoding")
        return &kWinAnsiEncoding;
    if (name == "MacRomanEncoding" || name == "MacExpertEncoding")
        return &kMacRomanEncoding;
    if (name == "StandardEncoding")
        return &kStandardEncoding;
    if (name == "PDFDocEncoding")
        return &kPDFDocEncoding;
    return nullptr;
}

std::string StripSubset(const std::string& name)
{
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

using vq::sys::ChooseStandIn;
using vq::sys::SameFamily;
using vq::sys::StandIn;

bool FindInstalled(const StandIn& s, std::string& file, int& index) { return vq::sys::FindStandIn(s, file, index); }

// A FreeType face and the bytes it reads from, freed with the cairo face.
struct FaceHolder {
    FT_Face face = nullptr;
    std::vector<std::uint8_t> data;
};

const cairo_user_data_key_t kHolderKey{};

void DestroyHolder(void* p)
{
    auto* h = static_cast<FaceHolder*>(p);
    if (h->face)
        FT_Done_Face(h->face);
    delete h;
}

cairo_font_face_t* MakeCairoFace(std::unique_ptr<FaceHolder> holder)
{
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    FaceHolder* raw = holder.release();
    if (cairo_font_face_set_user_data(face, &kHolderKey, raw, &DestroyHolder) != CAIRO_STATUS_SUCCESS) {
        DestroyHolder(raw);
        cairo_font_face_destroy(face);
        return nullptr;
    }
    return face;
}

std::unique_ptr<FaceHolder> OpenMemoryFace(std::vector<std::uint8_t> data)
{
    if (!Library() || data.empty())
        return nullptr;
    auto h = std::make_unique<FaceHolder>();
    h->data = std::move(data);
    if (FT_New_Memory_Face(Library(), h->data.data(), static_cast<FT_Long>(h->data.size()), 0, &h->face)) {
        h->face = nullptr;
        return nullptr;
    }
    return h;
}

std::unique_ptr<FaceHolder> OpenFileFace(const std::string& file, int index)
{
    if (!Library())
        return nullptr;
    auto h = std::make_unique<FaceHolder>();
    if (FT_New_Face(Library(), file.c_str(), index, &h->face)) {
        h->face = nullptr;
        return nullptr;
    }
    return h;
}

// Selecting the subtable already selected costs FreeType a check of the
// whole table; a simple font's 256 codes go through several each.
bool SelectCharmap(FT_Face face, FT_UShort platform, FT_UShort encoding)
{
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->platform_id == platform && cm->encoding_id == encoding)
            return face->charmap == cm || FT_Set_Charmap(face, cm) == 0;
    }
    return false;
}

bool HasCharmap(FT_Face face, FT_UShort platform, FT_UShort encoding)
{
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding)
            return true;
    return false;
}

// The Mac Roman code of a character, 0 for none.
unsigned MacRomanCode(std::uint32_t unicode)
{
    for (unsigned code = 33; code < 256; ++code)
        if (vq::syntax::kMacRomanEncoding.unicode[code] == unicode)
            return code;
    return unicode == 0x20 ? 0x20 : 0;
}

// The glyph list's name of a character, "" for none.
const char* GlyphNameOf(std::uint32_t unicode)
{
    static const std::unordered_map<std::uint32_t, const char*> names = [] {
        std::unordered_map<std::uint32_t, const char*> m;
        for (int i = 0; i < vq::syntax::GlyphListCount(); ++i) {
            const vq::syntax::GlyphListEntry& e = vq::syntax::GlyphListAt(i);
            if (e.text[0] && !e.text[1])
                m.emplace(e.text[0], e.Name());
        }
        return m;
    }();
    const auto it = names.find(unicode);
    return it == names.end() ? "" : it->second;
}

bool SelectEncoding(FT_Face face, FT_Encoding encoding)
{
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == encoding)
            return face->charmap == face->charmaps[i] || FT_Set_Charmap(face, face->charmaps[i]) == 0;
    return false;
}

// The advance of a glyph in 1/1000 em.
double Advance(FT_Face face, unsigned gid)
{
    // The metrics tables give it without loading the outline.
    FT_Fixed advance = 0;
    if (!face || FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance))
        return 0;
    return face->units_per_EM ? advance * 1000.0 / face->units_per_EM : 0;
}

std::uint32_t BytesToCode(const std::string& s)
{
    std::uint32_t v = 0;
    for (unsigned char c : s)
        v = (v << 8) | c;
    return v;
}

struct CacheEntry {
    const void* doc;
    std::uint32_t id;
    std::uint32_t program;  // the font program's object, which a font growing with its text replaces
    std::shared_ptr<RenderFont> font;
};

std::list<CacheEntry>& Cache()
{
    static std::list<CacheEntry> cache;
    return cache;
}

std::uint32_t IdOf(CosObj obj)
{
    try {
        return vq::hft::VqCosObjIsIndirect(obj) ? vq::hft::VqCosObjGetID(obj) : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

// The object of the font's embedded program (a composite font's through its
// descendant), 0 when it has none.
std::uint32_t ProgramIdOf(CosObj fontDict)
{
    CosObj font = fontDict;
    const CosObj descendants = vr::Get(fontDict, "DescendantFonts");
    if (vr::TypeOf(descendants) == CosArray) {
        try {
            font = vq::hft::VqCosArrayGet(descendants, 0);
        } catch (const CVqException&) {
            return 0;
        }
    }
    const CosObj descriptor = vr::Get(font, "FontDescriptor");
    if (vr::TypeOf(descriptor) != CosDict)
        return 0;
    for (const char* key : {"FontFile2", "FontFile", "FontFile3"}) {
        const CosObj program = vr::Get(descriptor, key);
        if (vr::TypeOf(program) == CosStream)
            return IdOf(program);
    }
    return 0;
}

constexpr int kCairoKeptFonts = 256;

// Faces let go of since cairo's list was last emptied: a document that drew
// no font (a stamp's form, say) costs its closing nothing.
int gFacesReleased = 0;

void ForgetReleasedScaledFonts()
{
    if (gFacesReleased == 0)
        return;
    gFacesReleased = 0;
    // Cairo keeps the last 256 scaled fonts released for reuse, and one more
    // as the last one asked for; each holds its face and so our FreeType
    // face, the program's bytes and the glyph masks kept with it. Nothing
    // asks for a closed document's faces again, but cairo has no call to
    // let them go: fonts of one empty face of our own at as many sizes,
    // made and released, push every one of them out. Fonts in use are not
    // in that list; one pushed out is made again when next drawn.
    static cairo_font_face_t* const placeholder = cairo_user_font_face_create();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    for (int i = 0; i < kCairoKeptFonts + 2; ++i) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, 1 + i, 1 + i);
        cairo_scaled_font_destroy(cairo_scaled_font_create(placeholder, &size, &identity, options));
    }
    cairo_font_options_destroy(options);
}

}  // namespace

// A face's glyph names, read once: FreeType finds a name by going through
// every glyph's name, and a simple font asks for up to 256 of them, most
// of which a subset does not have.
class GlyphNames {
public:
    // The first glyph of that name, as FT_Get_Name_Index gives it; 0 for none.
    FT_UInt Find(FT_Face face, const char* name)
    {
        if (!face || !FT_HAS_GLYPH_NAMES(face))
            return 0;
        if (face_ != face) {
            face_ = face;
            index_.clear();
            char own[128];
            for (FT_Long gid = 0; gid < face->num_glyphs; ++gid)
                if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(gid), own, sizeof own) == 0 && *own)
                    index_.emplace(own, static_cast<FT_UInt>(gid));
        }
        const auto it = index_.find(name);
        return it == index_.end() ? 0 : it->second;
    }

private:
    FT_Face face_ = nullptr;
    std::unordered_map<std::string, FT_UInt> index_;
};

struct FontLoader {
    RenderFont& font;
    CosObj dict;
    FT_Face ft = nullptr;
    GlyphNames ownNames;

    // The program of a font descriptor, or an installed stand-in.
    void LoadProgram(CosObj descriptor, const std::string& baseFont, bool composite, const std::string& lang = "")
    {
        std::unique_ptr<FaceHolder> holder;
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
            const CosObj file = vr::Get(descriptor, key);
            if (vr::TypeOf(file) != CosStream)
                continue;
            std::vector<std::uint8_t> bytes;
            std::string error;
            // The program's own size where the file gives it.
            std::size_t expected = 0;
            for (const char* part : {"Length1", "Length2", "Length3"})
                expected += static_cast<std::size_t>(std::clamp(vr::IntOr(vr::Get(file, part), 0), 0, 1 << 28));
            if (vr::ReadStream(file, true, kMaxFontProgram, &bytes, &error, expected))
                holder = OpenMemoryFace(std::move(bytes));
            break;
        }
        if (!holder) {
            font.substituted = true;
            const int flags = vr::IntOr(vr::Get(descriptor, "Flags"), 0);
            StandIn s = ChooseStandIn(StripSubset(baseFont), flags,
                                      vr::NumberOr(vr::Get(descriptor, "FontWeight"), 400),
                                      vr::NumberOr(vr::Get(descriptor, "ItalicAngle"), 0));
            if (!lang.empty()) {
                s.lang = lang;
                s.family.clear();
            }
            std::string file;
            int index = 0;
            if (FindInstalled(s, file, index))
                holder = OpenFileFace(file, index);
            (void)composite;
        }
        if (!holder)
            return;
        ft = holder->face;
        font.ftFace_ = ft;
        font.face = MakeCairoFace(std::move(holder));
        if (!font.face)
            ft = nullptr, font.ftFace_ = nullptr;
    }

    void LoadSimple(const std::string& subtype)
    {
        const std::string baseFont = vr::NameOf(vr::Get(dict, "BaseFont"));
        const CosObj descriptor = vr::Get(dict, "FontDescriptor");
        // Type3 glyphs are their procedures: no program, and no stand-in to
        // look for among the installed fonts.
        if (subtype == "Type3")
            font.substituted = true;
        else
            LoadProgram(descriptor, baseFont, false);
        const int flags = vr::IntOr(vr::Get(descriptor, "Flags"), 0);
        bool symbolic = (flags & 4) && !(flags & 32);

        // Code to name (Differences) and to Unicode (base encoding).
        std::array<std::string, 256> names;
        const EncodingRecord* base = nullptr;
        const CosObj enc = vr::Get(dict, "Encoding");
        bool explicitEncoding = false;
        if (vr::TypeOf(enc) == CosName) {
            base = BaseEncoding(vr::NameOf(enc));
            explicitEncoding = base != nullptr;
        } else if (vr::TypeOf(enc) == CosDict) {
            base = BaseEncoding(vr::NameOf(vr::Get(enc, "BaseEncoding")));
            explicitEncoding = true;
            const CosObj diff = vr::Get(enc, "Differences");
            int code = 0;
            const int n = vr::Length(diff);
            for (int i = 0; i < n; ++i) {
                const CosObj item = vr::At(diff, i);
                double v = 0;
                if (vr::Number(item, &v))
                    code = static_cast<int>(v);
                else if (vr::TypeOf(item) == CosName && code >= 0 && code < 256)
                    names[static_cast<std::size_t>(code++)] = vr::NameOf(item);
            }
        }
        const bool trueType = ft && FT_IS_SFNT(ft) && !FT_HAS_GLYPH_NAMES(ft) ? true
                              : subtype == "TrueType";
        // A TrueType program flagged symbolic, or given no Encoding, is
        // read by the codes themselves through its (3,0) or (1,0) subtable.
        // One that has neither (a subset with only a Unicode cmap) is read
        // by the glyph names instead, WinAnsiEncoding's without an
        // Encoding, as readers do: by the codes it would show no glyph.
        const bool embeddedTrueType = trueType && ft && !font.substituted;
        if (embeddedTrueType) {
            const bool byCode = HasCharmap(ft, 3, 0) || HasCharmap(ft, 1, 0);
            symbolic = (symbolic || vr::IsNull(enc)) && byCode;
            if (!base && !symbolic)
                base = &vq::syntax::kWinAnsiEncoding;
        }
        if (!base && (!symbolic || font.substituted) && !(ft && !font.substituted && !trueType))
            base = &vq::syntax::kStandardEncoding;
        if (font.substituted && !symbolic && !base)
            base = &vq::syntax::kStandardEncoding;

        // Widths as the file gives them.
        const int first = vr::IntOr(vr::Get(dict, "FirstChar"), 0);
        std::vector<double> widths;
        vr::Numbers(vr::Get(dict, "Widths"), &widths, 256);
        const double missing = vr::NumberOr(vr::Get(descriptor, "MissingWidth"), 0);

        if (subtype == "Type3") {
            std::vector<double> fm;
            if (vr::Numbers(vr::Get(dict, "FontMatrix"), &fm, 6) && fm.size() == 6)
                std::copy(fm.begin(), fm.end(), font.fontMatrix);
            font.charProcs = vr::Get(dict, "CharProcs");
            font.resources = vr::Get(dict, "Resources");
        }

        // The code of the letter m, whose width sets how much a stand-in
        // is narrowed.
        int mCode = -1;
        for (unsigned code = 0; code < 256 && mCode < 0; ++code)
            if (names[code] == "m")
                mCode = static_cast<int>(code);
        if (mCode < 0 && names['m'].empty())
            mCode = 'm';
        double fileM = 0, ownM = 0;
        for (unsigned code = 0; code < 256; ++code) {
            RenderGlyph g;
            const std::string& name = names[code];
            if (subtype == "Type3") {
                g.proc = name;
            } else if (ft) {
                g.gid = PickGlyph(code, name, base, symbolic, trueType, explicitEncoding);
            }
            const int wi = static_cast<int>(code) - first;
            const bool hasWidth = wi >= 0 && wi < static_cast<int>(widths.size());
            if (subtype == "Type3") {
                // Widths are in glyph space; text space is FontMatrix away.
                g.width = (hasWidth ? widths[static_cast<std::size_t>(wi)] : 0) * font.fontMatrix[0] * 1000;
            } else {
                const double own = ft ? Advance(ft, g.gid) : 0;
                g.width = hasWidth ? widths[static_cast<std::size_t>(wi)] : (missing > 0 ? missing : own);
                if (static_cast<int>(code) == mCode && hasWidth && g.gid)
                    fileM = g.width, ownM = own;
            }
            font.simple_[code] = g;
        }
        // A stand-in wider than the file's font is narrowed as a whole so
        // its text keeps to the file's widths without overlapping; glyph by
        // glyph stretching would distort the shapes (a fat i beside a thin
        // m), and a narrower stand-in is left as it is.
        if (font.substituted && subtype != "Type3" && fileM > 0 && ownM > 0 && fileM < 0.9 * ownM) {
            const double narrow = std::max(fileM / ownM, 0.05);
            for (RenderGlyph& g : font.simple_)
                g.stretch = narrow;
        }
        if (widths.empty() && ft && subtype != "Type3")
            StandardWidths(descriptor, baseFont, flags, base, names);
    }

    // A simple font without Widths is spaced by the standard font that
    // stands in for it (Times, Helvetica or Courier, bold or italic), as
    // readers space it, and as the core measures its text: not by the
    // widths of its own program, which may be a wider design, nor by those
    // of an installed face drawn in its place (a family no installed font
    // has gets the system's default face). Each glyph takes the advance of
    // its namesake there.
    void StandardWidths(CosObj descriptor, const std::string& baseFont, int flags, const EncodingRecord* base,
                        const std::array<std::string, 256>& names)
    {
        // A standard font's own name picks it; an embedded font's family
        // goes by the flags alone (fixed pitch, serif, else sans), a drawn
        // stand-in's by its name as well; the weight and slant by the name
        // as well.
        const double weight = vr::NumberOr(vr::Get(descriptor, "FontWeight"), 400);
        const double angle = vr::NumberOr(vr::Get(descriptor, "ItalicAngle"), 0);
        const std::string stripped = StripSubset(baseFont);
        const StandIn byName = ChooseStandIn(stripped, flags, weight, angle);
        StandIn s = byName;
        if (!byName.named.empty() && font.substituted) {
            // Drawn by a stand-in: an office namesake of a standard font by
            // its name, any other family by the flags alone, as readers
            // space it and the core measures it.
            const std::string family = byName.named;
            const bool namesake = SameFamily(family.c_str(), "Arial") || SameFamily(family.c_str(), "ArialMT") ||
                                  SameFamily(family.c_str(), "Times New Roman") ||
                                  SameFamily(family.c_str(), "Courier New");
            if (namesake) {
                s.named.clear();
            } else {
                s = ChooseStandIn("", flags, 400, 0);
            }
        } else if (!byName.named.empty()) {
            s = ChooseStandIn("", flags, weight, angle);
            s.bold = byName.bold;
            s.italic = byName.italic;
        }
        std::string file;
        int index = 0;
        if (!FindInstalled(s, file, index))
            return;
        const std::unique_ptr<FaceHolder> standard = OpenFileFace(file, index);
        if (!standard || !FT_HAS_GLYPH_NAMES(standard->face))
            return;
        char own[64];
        for (unsigned code = 0; code < 256; ++code) {
            RenderGlyph& g = font.simple_[code];
            if (!g.gid)
                continue;
            const char* name = names[code].c_str();
            if (FT_HAS_GLYPH_NAMES(ft) && FT_Get_Glyph_Name(ft, g.gid, own, sizeof own) == 0 && *own)
                name = own;
            else if (!*name && base && base->unicode[code] && base->unicode[code] != 0xA0)
                name = GlyphNameOf(base->unicode[code]);
            else if (!*name && code == 32)
                name = "space";
            if (const FT_UInt gid = *name ? FT_Get_Name_Index(standard->face, const_cast<char*>(name)) : 0)
                g.width = Advance(standard->face, gid);
        }
    }

    unsigned PickGlyph(unsigned code, const std::string& name, const EncodingRecord* base, bool symbolic,
                       bool trueType, bool explicitEncoding)
    {
        FT_UInt gid = 0;
        if (!name.empty() && FT_HAS_GLYPH_NAMES(ft) && !trueType)
            gid = ownNames.Find(ft, name.c_str());
        if (gid)
            return gid;
        std::uint32_t uni = 0;
        if (!name.empty())
            uni = UnicodeOfName(name);
        else if (base && (explicitEncoding || font.substituted || !symbolic))
            uni = base->unicode[code];
        if (uni == 0xA0 && code == 32)
            uni = 0x20;
        if (trueType && symbolic && !font.substituted) {
            if (SelectCharmap(ft, 3, 0)) {
                for (unsigned high : {0u, 0xF000u, 0xF100u, 0xF200u})
                    if ((gid = FT_Get_Char_Index(ft, high + code)))
                        return gid;
            }
            if (SelectCharmap(ft, 1, 0) && (gid = FT_Get_Char_Index(ft, code)))
                return gid;
        }
        if (uni && uni != 0xA0 && SelectEncoding(ft, FT_ENCODING_UNICODE) && (gid = FT_Get_Char_Index(ft, uni)))
            return gid;
        // Without a Unicode subtable, the name's Mac Roman code in the
        // (1,0) one, then the name in the program's own glyph names.
        // A program with a symbol subtable keeps to its codes below.
        const bool defined = uni && uni != 0xA0;
        if (trueType && !symbolic && defined && SelectCharmap(ft, 1, 0))
            if (const unsigned mac = MacRomanCode(uni); mac && (gid = FT_Get_Char_Index(ft, mac)))
                return gid;
        if (FT_HAS_GLYPH_NAMES(ft)) {
            const char* glyphName = !name.empty()                                       ? name.c_str()
                                    : trueType && !symbolic && defined && !HasCharmap(ft, 3, 0) ? GlyphNameOf(uni)
                                                                                                : "";
            if (*glyphName && (gid = ownNames.Find(ft, glyphName)))
                return gid;
        }
        // The program's own encoding; a (3,0) symbol cmap holds the codes
        // themselves or at 0xF000, 0xF100 or 0xF200 above them, whatever
        // the descriptor's flags claim.
        for (FT_Encoding e : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                              FT_ENCODING_APPLE_ROMAN})
            if (SelectEncoding(ft, e) && (gid = FT_Get_Char_Index(ft, code)))
                return gid;
        if (SelectEncoding(ft, FT_ENCODING_MS_SYMBOL))
            for (unsigned high : {0u, 0xF000u, 0xF100u, 0xF200u})
                if ((gid = FT_Get_Char_Index(ft, high + code)))
                    return gid;
        if (trueType && SelectCharmap(ft, 1, 0) && (gid = FT_Get_Char_Index(ft, code)))
            return gid;
        // A code its subtable lacks, with no Encoding: the glyph of its
        // WinAnsiEncoding name, if the program names its glyphs.
        if (trueType && symbolic && !explicitEncoding && !font.substituted && FT_HAS_GLYPH_NAMES(ft)) {
            const std::uint32_t win = vq::syntax::kWinAnsiEncoding.unicode[code];
            if (const char* glyphName = win && win != 0xA0 ? GlyphNameOf(win) : "";
                *glyphName && (gid = ownNames.Find(ft, glyphName)))
                return gid;
        }
        if (trueType && !font.substituted && ft->num_charmaps == 0 && code < static_cast<unsigned>(ft->num_glyphs))
            return code;
        return 0;
    }

    void LoadCMap(CosObj encoding)
    {
        const std::string name = vr::NameOf(encoding);
        if (!name.empty()) {
            font.vertical = name.size() > 2 && name.compare(name.size() - 2, 2, "-V") == 0;
            // Identity-H/V, and a name no resource holds, read as two-byte CIDs.
            if (name != "Identity-H" && name != "Identity-V")
                font.cmap_ = vq::syntax::PredefinedCodeCidMap(name);
            return;
        }
        font.vertical = vr::IntOr(vr::Get(encoding, "WMode"), 0) == 1;
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (vr::TypeOf(encoding) != CosStream || !vr::ReadStream(encoding, true, kMaxCMapBytes, &bytes, &error))
            return;
        auto map = std::make_shared<vq::syntax::CodeCidMap>();
        // An embedded CMap may build on a predefined one; its own entries
        // come after, and win.
        const std::string used = vr::NameOf(vr::Get(encoding, "UseCMap"));
        if (!used.empty() && used.rfind("Identity-", 0) != 0)
            vq::syntax::ReadPredefinedCMap(used, *map, CMapLimits());
        vq::syntax::ReadCMap({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, *map, CMapLimits());
        map->Finish();
        font.cmap_ = std::move(map);
    }

    // Code to glyph of a stand-in through the ToUnicode CMap's text.
    void MapByText(CosObj toUnicode)
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (vr::TypeOf(toUnicode) != CosStream || !vr::ReadStream(toUnicode, true, kMaxCMapBytes, &bytes, &error))
            return;
        if (!SelectEncoding(ft, FT_ENCODING_UNICODE))
            return;
        struct ByText final : vq::syntax::CMapHandler {
            RenderFont& font;
            FT_Face ft;
            ByText(RenderFont& f, FT_Face face) : font(f), ft(face) {}
            bool Text(std::uint32_t code, int, const std::u16string& text) override
            {
                const auto* units = reinterpret_cast<const std::uint16_t*>(text.data());
                if (const FT_UInt gid = FT_Get_Char_Index(ft, FirstCodePoint(units, text.size())))
                    font.codeToGid_[code] = gid;
                return true;
            }
        } byText(font, ft);
        vq::syntax::ReadCMap({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, byText, CMapLimits());
    }

    void LoadComposite()
    {
        font.kind = RenderFont::Kind::Composite;
        LoadCMap(vr::Get(dict, "Encoding"));
        const CosObj cid = vr::At(vr::Get(dict, "DescendantFonts"), 0);
        const CosObj descriptor = vr::Get(cid, "FontDescriptor");
        std::string baseFont = vr::NameOf(vr::Get(cid, "BaseFont"));
        if (baseFont.empty())
            baseFont = vr::NameOf(vr::Get(dict, "BaseFont"));
        // A CJK font the file does not carry is drawn in an installed face
        // of its language; with a Unicode CMap its codes are the text.
        const std::string cmap = vr::NameOf(vr::Get(dict, "Encoding"));
        std::string ordering;
        vr::StringBytes(vr::Get(vr::Get(cid, "CIDSystemInfo"), "Ordering"), &ordering);
        const auto either = [&](const char* order, std::initializer_list<const char*> names) {
            if (ordering == order)
                return true;
            for (const char* n : names)
                if (cmap.find(n) != std::string::npos)
                    return true;
            return false;
        };
        const char* lang = either("Japan1", {"JIS", "RKSJ", "EUC-H", "EUC-V", "Hojo"}) ? "ja"
                           : either("Korea1", {"KS", "UHC"})                            ? "ko"
                           : either("GB1", {"GB"})                                       ? "zh-cn"
                           : either("CNS1", {"CNS", "B5", "ETen", "HKscs"})             ? "zh-tw"
                                                                                         : "";
        LoadProgram(descriptor, baseFont, true, lang);
        if (font.substituted && ft)
            MapByText(vr::Get(dict, "ToUnicode"));
        if (font.substituted && ft && font.codeToGid_.empty() && *lang && cmap.rfind("Uni", 0) == 0 &&
            (cmap.find("UCS2") != std::string::npos || cmap.find("UTF16") != std::string::npos) &&
            SelectEncoding(ft, FT_ENCODING_UNICODE))
            font.unicodeCodes_ = true;
        // Under any other CMap the codes select CIDs of the collection,
        // whose Unicode picks the stand-in's glyphs.
        if (font.substituted && ft && font.codeToGid_.empty() && *lang && !font.unicodeCodes_ &&
            SelectEncoding(ft, FT_ENCODING_UNICODE)) {
            std::string registry;
            vr::StringBytes(vr::Get(vr::Get(cid, "CIDSystemInfo"), "Registry"), &registry);
            const bool known = registry == "Adobe" &&
                               (ordering == "Japan1" || ordering == "GB1" || ordering == "CNS1" || ordering == "Korea1");
            const std::string lg = lang;
            const std::string collection = known            ? "Adobe-" + ordering
                                           : lg == "ja"     ? "Adobe-Japan1"
                                           : lg == "ko"     ? "Adobe-Korea1"
                                           : lg == "zh-cn"  ? "Adobe-GB1"
                                                            : "Adobe-CNS1";
            font.cidUcs2_ = vq::syntax::SharedCidToUcs2(collection);
            font.cidUnicode_ = vq::syntax::SharedCidToUnicode(collection);
        }
        if (font.vertical && font.substituted && ft && (font.unicodeCodes_ || font.cidUcs2_ || font.cidUnicode_)) {
            FT_ULong length = 0;
            if (FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0 && length < kMaxGsubBytes) {
                std::string gsub(length, '\0');
                if (FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, reinterpret_cast<FT_Byte*>(gsub.data()), &length) == 0)
                    font.verticalGlyphs_ = VerticalGlyphs(gsub);
            }
        }

        const CosObj map = vr::Get(cid, "CIDToGIDMap");
        if (vr::TypeOf(map) == CosStream) {
            std::vector<std::uint8_t> bytes;
            std::string error;
            if (vr::ReadStream(map, true, 2u << 16 << 1, &bytes, &error)) {
                font.cidIdentity_ = false;
                font.cidToGid_.resize(bytes.size() / 2);
                for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                    font.cidToGid_[i / 2] = static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]);
            }
        }
        font.defaultWidth_ = vr::NumberOr(vr::Get(cid, "DW"), 1000);
        const CosObj w = vr::Get(cid, "W");
        const int n = std::min(vr::Length(w), kMaxCMapEntries);
        for (int i = 0; i + 1 < n;) {
            const double first = vr::NumberOr(vr::At(w, i), -1);
            const CosObj next = vr::At(w, i + 1);
            if (first < 0)
                break;
            if (vr::TypeOf(next) == CosArray) {
                std::vector<double> ws;
                vr::Numbers(next, &ws, 1 << 16);
                for (std::size_t k = 0; k < ws.size(); ++k)
                    font.cidWidths_[static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(k)] = ws[k];
                i += 2;
            } else if (i + 2 < n) {
                const double last = vr::NumberOr(next, -1);
                const double width = vr::NumberOr(vr::At(w, i + 2), font.defaultWidth_);
                // A range is bounded so a hostile one cannot fill memory.
                for (double c = first; c <= last && c - first < 65536; ++c)
                    font.cidWidths_[static_cast<std::uint32_t>(c)] = width;
                i += 3;
            } else {
                break;
            }
        }
        std::vector<double> dw2;
        if (vr::Numbers(vr::Get(cid, "DW2"), &dw2, 2) && dw2.size() == 2) {
            font.defaultVy_ = dw2[0];
            font.defaultW1_ = dw2[1];
        }
        const CosObj w2 = vr::Get(cid, "W2");
        const int n2 = std::min(vr::Length(w2), kMaxCMapEntries);
        for (int i = 0; i + 1 < n2;) {
            const double first = vr::NumberOr(vr::At(w2, i), -1);
            const CosObj next = vr::At(w2, i + 1);
            if (first < 0)
                break;
            if (vr::TypeOf(next) == CosArray) {
                std::vector<double> v;
                vr::Numbers(next, &v, 3 << 16);
                for (std::size_t k = 0; k + 2 < v.size(); k += 3)
                    font.cidVertical_[static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(k / 3)] = {
                        v[k], v[k + 1], v[k + 2]};
                i += 2;
            } else if (i + 4 < n2) {
                const double last = vr::NumberOr(next, -1);
                const std::array<double, 3> v{vr::NumberOr(vr::At(w2, i + 2), 0), vr::NumberOr(vr::At(w2, i + 3), 0),
                                              vr::NumberOr(vr::At(w2, i + 4), 0)};
                for (double c = first; c <= last && c - first < 65536; ++c)
                    font.cidVertical_[static_cast<std::uint32_t>(c)] = v;
                i += 5;
            } else {
                break;
            }
        }
    }
};

RenderFont::~RenderFont()
{
    if (face) {
        cairo_font_face_destroy(face);
        ++gFacesReleased;
    }
}

std::shared_ptr<const std::string> RenderFont::ProcContent(const std::string& proc,
                                                          const std::function<std::string()>& read)
{
    if (const auto it = procs_.find(proc); it != procs_.end())
        return it->second;
    auto content = std::make_shared<const std::string>(read());
    if (procBytes_ + content->size() <= kMaxKeptProcBytes) {
        procBytes_ += content->size();
        procs_.emplace(proc, content);
    }
    return content;
}

RenderGlyph RenderFont::SimpleGlyph(unsigned code) const
{
    return simple_[code & 0xFF];
}

RenderGlyph RenderFont::CidGlyph(std::uint32_t cid) const
{
    RenderGlyph g;
    if (!cidIdentity_)
        g.gid = cid < cidToGid_.size() ? cidToGid_[cid] : 0;
    else
        g.gid = cid;
    auto w = cidWidths_.find(cid);
    g.width = w == cidWidths_.end() ? defaultWidth_ : w->second;
    auto v = cidVertical_.find(cid);
    if (v != cidVertical_.end()) {
        g.heightV = v->second[0];
        g.vx = v->second[1];
        g.vy = v->second[2];
    } else {
        g.heightV = defaultW1_;
        g.vx = g.width / 2;
        g.vy = defaultVy_;
    }
    return g;
}

unsigned RenderFont::CollectionGlyph(std::uint32_t cid) const
{
    // A character the face lacks may have another (U+2002 for a
    // half-width space, U+00A0 by the other table).
    for (const auto* table : {cidUcs2_.get(), cidUnicode_.get()})
        if (table && cid < table->size() && (*table)[cid])
            if (const FT_UInt gid = FT_Get_Char_Index(static_cast<FT_Face>(ftFace_), (*table)[cid]))
                return gid;
    return 0;
}

void RenderFont::Decode(const std::string& bytes, std::vector<Code>& out) const
{
    out.clear();
    if (kind != Kind::Composite) {
        for (unsigned char c : bytes)
            out.push_back({SimpleGlyph(c), c == 32});
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto ft = static_cast<FT_Face>(ftFace_);
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Without a code space (the Identity CMaps), codes of two bytes.
        int length = cmap_ ? cmap_->CodeLength(data + i, bytes.size() - i) : 0;
        if (!length)
            length = std::min<int>(2, static_cast<int>(bytes.size() - i));
        const std::uint32_t code = BytesToCode(bytes.substr(i, static_cast<std::size_t>(length)));
        const std::uint32_t cid = cmap_ && cmap_->HasCids() ? cmap_->Cid(code, length) : code;
        RenderGlyph g = CidGlyph(cid);
        if (unicodeCodes_) {
            std::uint32_t uni = code;
            if (length == 4) {
                const std::uint16_t units[2] = {static_cast<std::uint16_t>(code >> 16), static_cast<std::uint16_t>(code)};
                uni = FirstCodePoint(units, 2);
            }
            g.gid = FT_Get_Char_Index(ft, uni);
        } else if (cidUcs2_ || cidUnicode_) {
            g.gid = CollectionGlyph(cid);
        } else if (!codeToGid_.empty()) {
            const auto it = codeToGid_.find(code);
            g.gid = it == codeToGid_.end() ? 0 : it->second;
        }
        if (!verticalGlyphs_.empty())
            if (const auto it = verticalGlyphs_.find(static_cast<std::uint16_t>(g.gid)); it != verticalGlyphs_.end())
                g.gid = it->second;
        out.push_back({g, length == 1 && code == 32});
        i += static_cast<std::size_t>(length);
    }
}

std::shared_ptr<RenderFont> LoadFont(CosObj fontDict, const void* docKey)
{
    if (vr::TypeOf(fontDict) != CosDict)
        return nullptr;
    const std::uint32_t id = IdOf(fontDict);
    const std::uint32_t program = id ? ProgramIdOf(fontDict) : 0;
    auto& cache = Cache();
    if (id) {
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->doc == docKey && it->id == id) {
                if (it->program != program) {
                    cache.erase(it);
                    break;
                }
                cache.splice(cache.begin(), cache, it);
                return it->font;
            }
        }
    }
    auto font = std::make_shared<RenderFont>();
    const std::string subtype = vr::NameOf(vr::Get(fontDict, "Subtype"));
    FontLoader loader{*font, fontDict, nullptr, {}};
    if (subtype == "Type0") {
        loader.LoadComposite();
    } else {
        if (subtype == "Type3")
            font->kind = RenderFont::Kind::Type3;
        loader.LoadSimple(subtype);
    }
    if (id) {
        cache.push_front({docKey, id, program, font});
        if (cache.size() > kMaxCachedFonts)
            cache.pop_back();
    }
    return font;
}

void DropFonts(const void* docKey)
{
    if (!docKey) {
        Cache().clear();
        vq::sys::DropStandIns();
    }
    else
        Cache().remove_if([&](const CacheEntry& e) { return e.doc == docKey; });
    ForgetReleasedScaledFonts();
}

}  // namespace vq::render
