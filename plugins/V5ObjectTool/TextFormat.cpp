#include "plugins/V5ObjectTool/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysFonts.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/StandInFaces.h"
#include "plugins/V5ObjectTool/TextEdit.h"

namespace v5objtool {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::ReportLastError;

constexpr const char* kFormatSource = "CVqTextSelection";

AttributeDisplay gAttributeDisplay = nullptr;

double FmtD(ASFixed v) { return v / 65536.0; }
ASFixed FmtF(double v)
{
    const double scaled = v * 65536.0 + (v < 0 ? -0.5 : 0.5);
    return static_cast<ASFixed>(std::clamp(scaled, -2147483647.0, 2147483647.0));
}
ASInt32 FmtByte(ASFixed component)
{
    return std::clamp(static_cast<ASInt32>(std::lround(FmtD(component) * 255.0)), 0, 255);
}
PDEObject FmtObj(const void* p) { return reinterpret_cast<PDEObject>(const_cast<void*>(p)); }

void FmtRelease(const void* object)
{
    if (object)
        plugshell::Quietly([&] { VqPDERelease(FmtObj(object)); });
}

// A colour the buttons use for "leave the characters' own colour".
bool KeepsColour(ColorRef c) { return c == kAutomaticColour || c == kNoColour; }

bool Wants(std::uint32_t changes, std::uint32_t flag) { return (changes & (flag | kChangeAll)) != 0; }

// WinAnsi's letters with a case partner outside ASCII.
unsigned char UpperWinAnsi(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<unsigned char>(b - 32);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return static_cast<unsigned char>(b - 32);
    switch (b) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return b;
    }
}

unsigned char LowerWinAnsi(unsigned char b)
{
    if (b >= 'A' && b <= 'Z')
        return static_cast<unsigned char>(b + 32);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return static_cast<unsigned char>(b + 32);
    switch (b) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return b;
    }
}

// Puts bytes in place of run r's text: in the run itself when they are no
// longer, else in a run made again with the same font, states and place.
void ReplaceRunText(PDEText t, ASInt32 r, const std::string& bytes)
{
    const PDETextItem item = VqPDETextGetItem(t, r);
    const auto length = static_cast<ASInt32>(bytes.size());
    const auto* data = reinterpret_cast<const ASUns8*>(bytes.data());
    if (length == VqPDETextItemGetTextLen(item)) {
        VqPDETextItemReplaceText(item, data, length);
        return;
    }
    PDEGState gs{};
    PDETextStateRecord ts{};
    ASFixedMatrix m{};
    VqPDETextItemGetGState(item, &gs, sizeof gs);
    VqPDETextItemGetTextState(item, &ts, sizeof ts);
    VqPDETextItemGetMatrix(item, 0, &m);
    const PDETextItem made = VqPDETextItemCreate(data, length, VqPDETextItemGetFont(item), &gs, sizeof gs, &ts,
                                                 sizeof ts, &m);
    try {
        VqPDETextRemove(t, kPDETextRun, r, 1);
        VqPDETextAddItem(t, r, made);
    } catch (...) {
        FmtRelease(made);
        throw;
    }
    FmtRelease(made);
}

// The size run shows its characters at, in page units.
double RunSize(PDEText text, ASInt32 run)
{
    ASFixedMatrix m{};
    VqPDETextGetTextMatrix(text, kPDETextRun, run, &m);
    return std::hypot(FmtD(m.c), FmtD(m.d));
}

ASFixedPoint RunAdvance(PDEText text, ASInt32 run)
{
    ASFixedQuad q{};
    VqPDETextGetQuad(text, kPDETextRun, run, &q);
    return ASFixedPoint{q.br.h - q.bl.h, q.br.v - q.bl.v};
}

void ShowAttributes(CVqTextSelection& edit)
{
    if (!gAttributeDisplay)
        return;
    const TextAttributes& at = edit.Attributes();
    ShownAttributes shown;
    if (at.font)
        shown.font = at.font->name;
    shown.size = static_cast<int>(std::clamp(at.size, 8.0, 72.0) + 0.5);
    shown.fill = at.fill;
    plugshell::Quietly([&] { gAttributeDisplay(edit.Doc(), shown); });
}

// Puts the colour space a name gives into spec, components from c.
void PutColour(PDEColorSpec& spec, ColorRef c)
{
    const ASInt32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    spec.value = PDEColorValue{};
    if (r == g && g == b) {
        spec.space = VqPDEColorSpaceCreateFromName(Atom("DeviceGray"));
        spec.value.color[0] = FmtF(r / 255.0);
    } else {
        spec.space = VqPDEColorSpaceCreateFromName(Atom("DeviceRGB"));
        spec.value.color[0] = FmtF(r / 255.0);
        spec.value.color[1] = FmtF(g / 255.0);
        spec.value.color[2] = FmtF(b / 255.0);
    }
    if (!spec.space)
        VqASRaiseError(0);
}

}  // namespace

void SetAttributeDisplay(AttributeDisplay display) { gAttributeDisplay = display; }

ColorRef ColorSpecToColorRef(const PDEColorSpec& spec)
{
    try {
        if (!spec.space)
            return 0;
        const char* name = VqASAtomGetString(VqPDEColorSpaceGetName(spec.space));
        if (!name)
            return 0;
        const ASFixed* c = spec.value.color;
        auto ref = [](ASInt32 r, ASInt32 g, ASInt32 b) {
            return static_cast<ColorRef>(r | g << 8 | b << 16);
        };
        if (std::strcmp(name, "DeviceGray") == 0) {
            const ASInt32 g = FmtByte(c[0]);
            return ref(g, g, g);
        }
        if (std::strcmp(name, "DeviceRGB") == 0)
            return ref(FmtByte(c[0]), FmtByte(c[1]), FmtByte(c[2]));
        if (std::strcmp(name, "DeviceCMYK") == 0) {
            const ASInt32 k = FmtByte(c[3]);
            return ref(255 - std::min(255, FmtByte(c[0]) + k), 255 - std::min(255, FmtByte(c[1]) + k),
                       255 - std::min(255, FmtByte(c[2]) + k));
        }
    } catch (const CVqException&) {
    }
    return 0;
}

bool MakeColorSpec(PDEColorSpec& spec, ColorRef c)
{
    try {
        if (spec.space) {
            const PDEColorSpace old = spec.space;
            spec.space = nullptr;
            VqPDERelease(FmtObj(old));
        }
        PutColour(spec, c);
        return true;
    } catch (const CVqException&) {
        ReportLastError("It's not possible to create the graphic state.", kFormatSource, 937);
        return false;
    }
}

bool AcquireTextObjects(const PDEGState& gstate)
{
    for (const void* o : {static_cast<const void*>(gstate.fillColorSpec.space),
                          static_cast<const void*>(gstate.strokeColorSpec.space),
                          static_cast<const void*>(gstate.extGState)})
        if (o)
            plugshell::Quietly([&] { VqPDEAcquire(FmtObj(o)); });
    return true;
}

bool ReleaseGStateObjects(const PDEGState& gstate)
{
    try {
        for (const void* o : {static_cast<const void*>(gstate.fillColorSpec.space),
                              static_cast<const void*>(gstate.strokeColorSpec.space),
                              static_cast<const void*>(gstate.extGState)})
            if (o)
                VqPDERelease(FmtObj(o));
        return true;
    } catch (const CVqException&) {
        ReportLastError("It's not possible to release the graphic state.", kFormatSource, 1193);
        return false;
    }
}

void ConvertCase(std::string& bytes, std::int32_t mode)
{
    if (mode != kCaseLower && mode != kCaseUpper)
        return;
    for (char& ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            break;
        ch = static_cast<char>(mode == kCaseUpper ? UpperWinAnsi(b) : LowerWinAnsi(b));
    }
}

char32_t ConvertCaseOf(char32_t c, std::int32_t mode)
{
    if ((mode != kCaseLower && mode != kCaseUpper) || c == 0)
        return c;
    const bool upper = mode == kCaseUpper;
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return upper ? c - 32 : c;
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return upper ? c : c + 32;
    if (c == 0xFF || c == 0x178)
        return upper ? 0x178 : 0xFF;
    // Latin Extended-A pairs each capital with the letter after it, from
    // U+0100 to U+0137 and U+014A to U+0177, and with the letter before it
    // from U+0139 to U+0148 and U+0179 to U+017E; dotless i and long s
    // have no partner of their own.
    if ((c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177)) {
        const char32_t capital = c & ~char32_t{1};
        return upper ? capital : capital + 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        const char32_t capital = (c & 1) ? c : c - 1;
        return upper ? capital : capital + 1;
    }
    // Greek and Cyrillic capitals and small letters stand a fixed step
    // apart (final sigma has the capital of sigma).
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return upper ? c : c + 0x20;
    if (c >= 0x3B1 && c <= 0x3C9)
        return upper ? (c == 0x3C2 ? 0x3A3 : c - 0x20) : c;
    if (c >= 0x410 && c <= 0x42F)
        return upper ? c : c + 0x20;
    if (c >= 0x430 && c <= 0x44F)
        return upper ? c - 0x20 : c;
    if (c >= 0x400 && c <= 0x40F)
        return upper ? c : c + 0x50;
    if (c >= 0x450 && c <= 0x45F)
        return upper ? c - 0x50 : c;
    return c;
}

std::u32string ConvertCaseOfChars(char32_t c, std::int32_t mode)
{
    // The Latin ligatures have no capitals of their own: upper case spells
    // out their letters.
    static constexpr const char32_t* kLigatures[] = {U"FF", U"FI", U"FL", U"FFI", U"FFL", U"ST", U"ST"};
    if (mode == kCaseUpper && c >= 0xFB00 && c <= 0xFB06)
        return kLigatures[c - 0xFB00];
    return std::u32string(1, ConvertCaseOf(c, mode));
}

ASInt32 WinAnsiCodeOf(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<ASInt32>(c);
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

std::string EncodeCharIn(PDEFont font, char32_t c)
{
    if (!font || c == 0)
        return {};
    try {
        ASUns8 code[4] = {};
        const ASInt32 n = VqPDEFontEncodeCode(font, static_cast<ASUns32>(c), code, sizeof code);
        return std::string(reinterpret_cast<const char*>(code), static_cast<std::size_t>(std::clamp(n, 0, 4)));
    } catch (const CVqException&) {
        return {};
    }
}

std::string EncodeTextIn(PDEFont font, const std::u32string& text)
{
    // The Latin ligatures and the letters they join.
    static constexpr const char32_t* kLigatures[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"\u017Ft", U"st"};
    if (text.empty())
        return {};
    if (text.size() == 1) {
        if (std::string code = EncodeCharIn(font, text[0]); !code.empty())
            return code;
        if (text[0] >= 0xFB00 && text[0] <= 0xFB06)
            return EncodeTextIn(font, kLigatures[text[0] - 0xFB00]);
        return {};
    }
    // Letters a code joins as a ligature: the font's own ligature of them,
    // else each letter.
    for (char32_t l = 0xFB00; l <= 0xFB06; ++l)
        if (text == kLigatures[l - 0xFB00])
            if (std::string code = EncodeCharIn(font, l); !code.empty())
                return code;
    std::string codes;
    for (const char32_t c : text) {
        const std::string code = EncodeCharIn(font, c);
        if (code.empty())
            return {};
        codes += code;
    }
    return codes;
}

FontEntryRef DefaultFontOf(const std::vector<FontEntryRef>& list)
{
    if (list.empty())
        return nullptr;
    // The desktop's sans and mono faces stand in for the two defaults
    // where these are not installed: Liberation's are metric twins.
    auto find = [&](const char* part, const char* twin) -> FontEntryRef {
        for (const auto& e : list)
            if (e->kind == kSystemFont && e->name.find(part) != std::string::npos)
                return e;
        for (const auto& e : list)
            if (e->kind == kSystemFont && e->name == twin)
                return e;
        return nullptr;
    };
    if (FontEntryRef sans = find("Arial", "LiberationSans"))
        return sans;
    if (FontEntryRef mono = find("Courier", "LiberationMono"))
        return mono;
    return list.front();
}

bool ChooseDefaultFont(CVqTextSelection& edit)
{
    EnsureFontList(edit.Doc());
    // With nothing installed and nothing used the font stays: typing then
    // reports that it cannot add text.
    if (FontEntryRef font = DefaultFontOf(FontList()))
        edit.Attributes().font = font;
    return true;
}

bool ReadAttributes(CVqTextSelection& edit)
{
    TextAttributes& at = edit.Attributes();
    const PDEText text = edit.Text();
    const ASInt32 n = edit.NumBytes();
    ASInt32 start = 0, end = 0;
    edit.GetRange(&start, &end);
    // The character before the range's end: where its code begins.
    ASInt32 p = edit.PreviousCode(std::clamp(end, 1, std::max(n, 1)));
    EnsureFontList(edit.Doc());
    const auto& list = FontList();
    if (text && n > 0) {
        at.font = list.empty() ? nullptr : list.front();
        try {
            const PDEFont font = VqPDETextGetFont(text, kPDETextChar, p);
            CosObj dict{};
            if (font && VqPDEFontGetCosObj(font, &dict)) {
                bool found = false;
                for (const auto& e : list) {
                    if (VqCosObjGetType(e->fontObj) != CosNull && VqCosObjEqual(e->fontObj, dict)) {
                        at.font = e;
                        found = true;
                        break;
                    }
                }
                // A font the pages' own resources do not name (one a page
                // inherits) is the document's all the same.
                if (!found)
                    if (FontEntryRef added = AddDocumentFont(edit.Doc(), dict))
                        at.font = added;
            }
        } catch (const CVqException&) {
        }
        at.fill = 0;
        try {
            PDEGState gs{};
            VqPDETextGetGState(text, kPDETextChar, p, &gs, sizeof gs);
            if (gs.fillColorSpec.space)
                at.fill = ColorSpecToColorRef(gs.fillColorSpec);
            at.lineWidth = FmtD(gs.lineWidth);
            if (gs.strokeColorSpec.space)
                at.stroke = ColorSpecToColorRef(gs.strokeColorSpec);
        } catch (const CVqException&) {
            ReportLastError("It's not possible to get the font color.", kFormatSource, 1060);
        }
        try {
            PDETextStateRecord ts{};
            VqPDETextGetTextState(text, kPDETextChar, p, &ts, sizeof ts);
            at.charSpacing = FmtD(ts.charSpacing);
            at.wordSpacing = FmtD(ts.wordSpacing);
            at.hScale = FmtD(ts.hScale);
            at.rise = FmtD(ts.textRise);
            at.renderMode = ts.renderMode;
        } catch (const CVqException&) {
        }
        try {
            ASFixedMatrix m{};
            VqPDETextGetTextMatrix(text, kPDETextChar, p, &m);
            // The size as it is: only what the ribbon and the dialog show is
            // held to 8..72, so a size they cannot show is never applied.
            at.size = FixedMatrixYScale(m);
        } catch (const CVqException&) {
            ReportLastError("It's not possible to set the font size.", kFormatSource, 1085);
        }
    } else {
        ChooseDefaultFont(edit);
    }
    ShowAttributes(edit);
    return true;
}

namespace {

std::string FmtNameOf(CosObj dict, const char* key)
{
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosName)
        return {};
    // By its bytes: a font's name may be longer than an atom holds.
    ASInt32 length = 0;
    const char* text = VqCosNameGetBytes(value, &length);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// A font of the document grown from the program placed was embedded from
// (a subset of the same name an earlier edit embedded, here or before the
// document was saved and opened again); the null object when none.
CosObj DocumentFontLike(CosDoc doc, PDEFont placed, const std::string& name)
{
    const std::string untagged = FontNameShown(name);
    for (const FontEntryRef& e : FontList()) {
        // An entry the core cannot read (its document's objects gone)
        // names no font of this one.
        bool same = false;
        plugshell::Quietly([&] {
            if (VqCosObjGetType(e->fontObj) != CosDict || VqCosObjGetDoc(e->fontObj) != doc)
                return;
            const std::string other = FmtNameOf(e->fontObj, "BaseFont");
            if (FontNameShown(other) != untagged)
                return;
            const PDEFont font = VqPDEFontCreateFromCosObj(&e->fontObj);
            if (!font)
                return;
            try {
                same = VqPDEFontSharesProgram(font, placed) != 0;
            } catch (...) {
                FmtRelease(font);
                throw;
            }
            FmtRelease(font);
        });
        if (same)
            return e->fontObj;
    }
    return CosObj{};
}

}  // namespace

PDEFont AcquireFontElementOf(CVqTextSelection& edit, const FontEntryRef& entry)
{
    PDEFont result = nullptr;
    try {
        if (!entry)
            VqASRaiseError(0);
        if (VqCosObjGetType(entry->fontObj) == CosNull) {
            // An installed font's first use: its dictionary and (where the
            // font's licence lets it be embedded) its program as a subset
            // go into the document once, and every later use shares them.
            if (!entry->sysFont)
                VqASRaiseError(0);
            PDEFont bare = nullptr;
            PDEFont placed = nullptr;
            try {
                // The font goes in as an indirect object of the document,
                // every write of a page naming that one, and is embedded
                // there: its subset, grown with the text, then leaves no
                // program or map behind.
                const CosDoc doc = VqPDDocGetCosDoc(VqAVDocGetPDDoc(edit.Doc()));
                bare = PDEFontCreateFromSysFont(entry->sysFont);
                CosObj bareDict{};
                if (!bare || !VqPDEFontGetCosObj(bare, &bareDict))
                    VqASRaiseError(0);
                if (!VqCosObjIsIndirect(bareDict)) {
                    const CosObj anchor = VqCosObjGetOwner(bareDict);
                    if (VqCosObjGetType(anchor) == CosDict && VqCosObjIsIndirect(anchor))
                        bareDict = anchor;
                }
                // Held as the dictionary itself, as the document's fonts
                // give theirs: the characters set in it find this entry.
                CosObj copy = VqCosDocGetObjByID(doc, VqCosObjGetID(VqCosObjCopy(bareDict, doc, 1)));
                placed = VqPDEFontCreateFromCosObj(&copy);
                if (placed)
                    plugshell::Quietly([&] { VqPDEFontEmbedNow(placed, 1); });
                // A font an earlier edit put into the document grows from
                // the same program: that one is taken, and this copy, which
                // nothing names, is not written.
                const std::string name = FmtNameOf(copy, "BaseFont");
                const CosObj known =
                    placed && name.find('+') != std::string::npos ? DocumentFontLike(doc, placed, name) : CosObj{};
                entry->fontObj = VqCosObjGetType(known) == CosDict ? known : copy;
            } catch (...) {
                FmtRelease(placed);
                FmtRelease(bare);
                throw;
            }
            FmtRelease(placed);
            FmtRelease(bare);
        }
        result = VqPDEFontCreateFromCosObj(&entry->fontObj);
        if (!result)
            VqASRaiseError(0);
        if (!entry->widthsSet && entry->sysFont) {
            plugshell::Quietly([&] {
                ASInt16 widths[256] = {};
                VqPDSysFontGetWidths(entry->sysFont, widths);
                VqPDEFontSetWidths(result, 0, 255, widths);
                entry->widthsSet = 1;
            });
        }
        return result;
    } catch (const CVqException&) {
        FmtRelease(result);
        ReportLastError("It's not possible to create the font.", kFormatSource, 1160);
        return nullptr;
    }
}

PDEFont AcquireFontElement(CVqTextSelection& edit) { return AcquireFontElementOf(edit, edit.Attributes().font); }

FontEntryRef SubstituteFontFor(CVqTextSelection& edit, PDEFont model, char32_t c)
{
    const vq::sys::FaceWish wish = WishOfFont(model);
    // A font made of an installed one shows what WinAnsiEncoding holds.
    if (WinAnsiCodeOf(c) < 0)
        return nullptr;
    std::vector<std::string> paths;
    if (!vq::sys::NearestInstalledFaces(wish, c, paths))
        return nullptr;
    EnsureFontList(edit.Doc());
    for (const std::string& path : paths)
        for (const FontEntryRef& e : FontList())
            if (e->kind == kSystemFont && e->path == path)
                return e;
    return nullptr;
}

namespace {

// The attributes' colours onto a graphics state whose objects the caller
// holds.
void ColoursOnto(PDEGState& gs, const TextAttributes& at)
{
    const std::uint32_t f = at.changes;
    if (Wants(f, kChangeFill) && !KeepsColour(at.fill) && !MakeColorSpec(gs.fillColorSpec, at.fill))
        VqASRaiseError(0);
    const bool outlined = at.renderMode == 1 || at.renderMode == 2;
    if ((f & kChangeAll) || ((f & kChangeOutline) && outlined)) {
        const ColorRef stroke = outlined ? at.stroke : at.fill;
        if (!KeepsColour(stroke) && !MakeColorSpec(gs.strokeColorSpec, stroke))
            VqASRaiseError(0);
        gs.lineWidth = FmtF(at.lineWidth);
    }
}

// The attributes' spacing, scaling, rise and render mode onto a text state.
void SpacingOnto(PDETextStateRecord& ts, const TextAttributes& at)
{
    const std::uint32_t f = at.changes;
    if (Wants(f, kChangeCharSpacing))
        ts.charSpacing = FmtF(at.charSpacing);
    if (Wants(f, kChangeWordSpacing))
        ts.wordSpacing = FmtF(at.wordSpacing);
    if (Wants(f, kChangeScaling))
        ts.hScale = FmtF(at.hScale);
    if (Wants(f, kChangeRise))
        ts.textRise = FmtF(at.rise);
    if (Wants(f, kChangeOutline))
        ts.renderMode = at.renderMode;
}

// The attributes' colours on one run.
void ApplyColours(PDETextItem item, const TextAttributes& at)
{
    PDEGState gs{};
    VqPDETextItemGetGState(item, &gs, sizeof gs);
    AcquireTextObjects(gs);
    try {
        ColoursOnto(gs, at);
        VqPDETextItemSetGState(item, &gs, sizeof gs);
    } catch (...) {
        ReleaseGStateObjects(gs);
        throw;
    }
    ReleaseGStateObjects(gs);
}

// The attributes' size, spacing, scaling, rise and render mode on one run.
void ApplyTextState(PDETextItem item, const TextAttributes& at)
{
    PDETextStateRecord ts{};
    VqPDETextItemGetTextState(item, &ts, sizeof ts);
    if (Wants(at.changes, kChangeSize)) {
        // The text matrix loses its own scale and the size carries it all,
        // so the characters show at the size chosen whatever the line's
        // matrix and horizontal scaling were.
        ASFixedMatrix m{};
        VqPDETextItemGetMatrix(item, 0, &m);
        const double s = FixedMatrixYScale(m);
        if (s > 0) {
            m.a = FmtF(FmtD(m.a) / s);
            m.b = FmtF(FmtD(m.b) / s);
            m.c = FmtF(FmtD(m.c) / s);
            m.d = FmtF(FmtD(m.d) / s);
        }
        ts.fontSize = FmtF(at.size);
        VqPDETextItemSetMatrix(item, &m);
    }
    SpacingOnto(ts, at);
    VqPDETextItemSetTextState(item, &ts, sizeof ts);
}

// The undo group of a change: named after the one attribute it changed.
const char* FormatStepTitle(std::uint32_t changes)
{
    struct Title {
        std::uint32_t flag;
        const char* title;
    };
    static constexpr Title kTitles[] = {
        {kChangeFont, "Font"},
        {kChangeSize, "Font Size"},
        {kChangeFill, "Text Color"},
        {kChangeCase, "Change Case"},
        {kChangeOutline, "Outline"},
        {kChangeCharSpacing, "Character Spacing"},
        {kChangeWordSpacing, "Word Spacing"},
        {kChangeScaling, "Horizontal Scaling"},
        {kChangeRise, "Baseline Shift"},
    };
    for (const Title& t : kTitles)
        if (changes == t.flag)
            return t.title;
    return "Text Properties";
}

constexpr std::uint32_t kTextStateChanges =
    kChangeSize | kChangeAll | kChangeCharSpacing | kChangeWordSpacing | kChangeScaling | kChangeRise | kChangeOutline;

}  // namespace

namespace {

// Whether every character of [a, a + count) already has the font, size and
// fill that changes f set: the ribbon's boxes send a choice the characters
// have (the size box again as its list closes). Any other change, or a
// character that cannot be read, counts as a change.
bool AlreadyHas(CVqTextSelection& edit, const TextAttributes& at, ASInt32 a, ASInt32 count)
{
    const std::uint32_t f = at.changes;
    if (f == 0 || (f & ~static_cast<std::uint32_t>(kChangeFont | kChangeSize | kChangeFill)) != 0)
        return false;
    if ((f & kChangeFont) && (!at.font || VqCosObjGetType(at.font->fontObj) == CosNull))
        return false;
    if ((f & kChangeFill) && KeepsColour(at.fill))
        return false;
    bool has = false;
    plugshell::Quietly([&] {
        const PDEText text = edit.Text();
        if (!text || a < 0 || a + count > VqPDETextGetNumBytes(text))
            return;
        for (ASInt32 i = a; i < a + count; ++i) {
            if (f & kChangeSize) {
                ASFixedMatrix m{};
                VqPDETextGetTextMatrix(text, kPDETextChar, i, &m);
                if (std::abs(FixedMatrixYScale(m) - at.size) > 0.005)
                    return;
            }
            if (f & kChangeFont) {
                const PDEFont font = VqPDETextGetFont(text, kPDETextChar, i);
                CosObj dict{};
                if (!font || !VqPDEFontGetCosObj(font, &dict) || !VqCosObjEqual(at.font->fontObj, dict))
                    return;
            }
            if (f & kChangeFill) {
                PDEGState gs{};
                VqPDETextGetGState(text, kPDETextChar, i, &gs, sizeof gs);
                if (!gs.fillColorSpec.space || ColorSpecToColorRef(gs.fillColorSpec) != at.fill)
                    return;
            }
        }
        has = true;
    });
    return has;
}

}  // namespace

namespace {

// Moves runs from `first` on by `by`.
void MoveRunsBy(PDEText t, ASInt32 first, ASFixedPoint by)
{
    if (by.h == 0 && by.v == 0)
        return;
    const ASInt32 runs = VqPDETextGetNumRuns(t);
    for (ASInt32 r = first; r < runs; ++r) {
        ASFixedMatrix m{};
        VqPDETextItemGetMatrix(VqPDETextGetItem(t, r), 0, &m);
        m.h += by.h;
        m.v += by.v;
        VqPDETextRunSetMatrix(t, r, &m);
    }
}

// Puts pieces in place of run r: its text when they are one piece in its
// font, else one run a piece with its states, each where the one before
// ends; what follows moves on by what the run grew. The runs it became.
// Raises.
ASInt32 RewriteRun(PDEText t, ASInt32 r, const std::vector<FacePiece>& pieces)
{
    const PDETextItem item = VqPDETextGetItem(t, r);
    const ASFixedPoint before = RunAdvance(t, r);
    ASInt32 made = 0;
    if (pieces.size() == 1 && pieces.front().font == VqPDETextItemGetFont(item)) {
        ReplaceRunText(t, r, pieces.front().bytes);
        made = 1;
    } else {
        PDEGState gs{};
        PDETextStateRecord ts{};
        ASFixedMatrix m{};
        VqPDETextItemGetGState(item, &gs, sizeof gs);
        VqPDETextItemGetTextState(item, &ts, sizeof ts);
        VqPDETextItemGetMatrix(item, 0, &m);
        // The states' objects stay held by the first new run once the old
        // one goes.
        AcquireTextObjects(gs);
        try {
            VqPDETextRemove(t, kPDETextRun, r, 1);
            for (const FacePiece& piece : pieces) {
                const PDETextItem run = VqPDETextItemCreate(reinterpret_cast<const ASUns8*>(piece.bytes.data()),
                                                            static_cast<ASInt32>(piece.bytes.size()), piece.font, &gs,
                                                            sizeof gs, &ts, sizeof ts, &m);
                try {
                    VqPDETextAddItem(t, r + made, run);
                } catch (...) {
                    FmtRelease(run);
                    throw;
                }
                FmtRelease(run);
                const ASFixedPoint advance = RunAdvance(t, r + made);
                m.h += advance.h;
                m.v += advance.v;
                ++made;
            }
        } catch (...) {
            ReleaseGStateObjects(gs);
            throw;
        }
        ReleaseGStateObjects(gs);
    }
    ASFixedPoint after{0, 0};
    for (ASInt32 k = r; k < r + made; ++k) {
        const ASFixedPoint advance = RunAdvance(t, k);
        after.h += advance.h;
        after.v += advance.v;
    }
    MoveRunsBy(t, r + made, ASFixedPoint{after.h - before.h, after.v - before.v});
    return made;
}

// Writes the codes of the count bytes from a (whole runs) again: each
// code's characters in case mode, in font (null: its run's own), and what
// that font cannot show in the nearest installed face that can. A code
// that reads as nothing, and what follows a zero code, stay as they are.
// The range's new byte count. Raises.
ASInt32 RewriteCodes(CVqTextSelection& edit, PDEText t, ASInt32 a, ASInt32 count, PDEFont font, std::int32_t mode)
{
    StandInFaces faces(edit);
    FontTextDecoder decoder;
    ASInt32 last = VqPDETextGetRunForChar(t, a + count - 1);
    ASInt32 total = 0;
    bool ended = false;
    for (ASInt32 r = VqPDETextGetRunForChar(t, a); r <= last; ++r) {
        const PDETextItem item = VqPDETextGetItem(t, r);
        const PDEFont own = VqPDETextItemGetFont(item);
        const std::string bytes = RunBytesOf(item);
        if (bytes.empty())
            continue;  // a word gap
        const ASInt32 offset = VqPDETextGetRunOffset(t, r);
        const PDEFont target = font ? font : own;
        std::vector<FaceUnit> units;
        bool changes = false;
        for (const TextCode& k : RunCodes(t, r, offset, decoder)) {
            const std::string code =
                bytes.substr(static_cast<std::size_t>(k.at - offset), static_cast<std::size_t>(k.length));
            ended = ended || (k.length == 1 && code[0] == '\0');
            std::u32string changed;
            for (const char32_t c : k.text)
                changed += ConvertCaseOfChars(c, mode);
            if (ended || k.text.empty() || (changed == k.text && target == own)) {
                units.push_back(FaceUnit{own, {}, code});
                continue;
            }
            units.push_back(FaceUnit{target, changed, {}});
            changes = true;
        }
        if (!changes) {
            total += static_cast<ASInt32>(bytes.size());
            continue;
        }
        const ASInt32 made = RewriteRun(t, r, faces.Write(units));
        for (ASInt32 k = r; k < r + made; ++k)
            total += VqPDETextItemGetTextLen(VqPDETextGetItem(t, k));
        last += made - 1;
        r += made - 1;
    }
    return total;
}

}  // namespace

bool ApplyAttributes(CVqTextSelection& edit, ASInt32 a, ASInt32 count)
{
    if (count <= 0)
        return false;
    const TextAttributes at = edit.Attributes();
    const std::uint32_t f = at.changes;
    // A choice the characters already have changes nothing and records
    // nothing.
    if (AlreadyHas(edit, at, a, count))
        return true;
    if (!edit.Lift()) {
        ReportLastError("It's not possible to set properties.", kFormatSource, 1705);
        return true;
    }
    const ASFixedRect oldBox = edit.GetTextBBox(0, -1);
    const CosObj formBefore = edit.FormObj();
    bool applied = false;
    PDEFont newFont = nullptr;
    try {
        const PDEText t = edit.Text();
        if (!t)
            VqASRaiseError(0);
        const ASInt32 n = VqPDETextGetNumBytes(t);
        a = std::clamp(a, 0, n);
        count = std::min(count, n - a);
        if (count <= 0)
            VqASRaiseError(0);
        if (a > 0)
            VqPDETextSplitRunAt(t, a - 1);
        if (a + count < n)
            VqPDETextSplitRunAt(t, a + count - 1);
        // Characters go from code to code through what they read as: a font
        // or case change writes each one with the codes its font shows it
        // with (a ligature as the new face's ligature, or as its letters),
        // and what that font cannot show in the nearest installed face that
        // can, the rest of the line moving on by what the text grew.
        if (Wants(f, kChangeFont)) {
            newFont = AcquireFontElement(edit);
            if (!newFont)
                ReportLastError("It's not possible to change the font.", kFormatSource, 1595);
        }
        const bool recase = Wants(f, kChangeCase) && at.caseMode != kCaseAsIs;
        if (newFont || recase)
            count = RewriteCodes(edit, t, a, count, newFont, recase ? at.caseMode : kCaseAsIs);
        if (count <= 0)
            VqASRaiseError(0);
        const ASInt32 r1 = VqPDETextGetRunForChar(t, a);
        const ASInt32 r2 = VqPDETextGetRunForChar(t, a + count - 1);
        ASFixedPoint oldTotal{0, 0}, newTotal{0, 0}, shift{0, 0};
        // Word gaps and kerning set as moves between the runs grow and
        // shrink with their size, as spaces and glyphs do: each gap before
        // a run of the range, from the end of the run before it.
        const bool resized = Wants(f, kChangeSize);
        std::vector<ASFixedPoint> gaps;
        std::vector<double> sizes;
        if (resized) {
            for (ASInt32 r = r1; r <= r2; ++r) {
                sizes.push_back(RunSize(t, r));
                if (r == r1) {
                    gaps.push_back(ASFixedPoint{0, 0});
                    continue;
                }
                ASFixedQuad previous{}, own{};
                VqPDETextGetQuad(t, kPDETextRun, r - 1, &previous);
                VqPDETextGetQuad(t, kPDETextRun, r, &own);
                gaps.push_back(ASFixedPoint{own.bl.h - previous.br.h, own.bl.v - previous.br.v});
            }
        }
        ASFixedPoint gapGrowth{0, 0};
        for (ASInt32 r = r1; r <= r2; ++r) {
            if (resized && r > r1 && sizes[static_cast<std::size_t>(r - 1 - r1)] > 0) {
                const std::size_t k = static_cast<std::size_t>(r - r1);
                const double ratio = RunSize(t, r - 1) / sizes[k - 1];
                gapGrowth.h += FmtF(FmtD(gaps[k].h) * (ratio - 1));
                gapGrowth.v += FmtF(FmtD(gaps[k].v) * (ratio - 1));
                shift = ASFixedPoint{newTotal.h - oldTotal.h + gapGrowth.h, newTotal.v - oldTotal.v + gapGrowth.v};
            }
            const ASFixedPoint before = RunAdvance(t, r);
            oldTotal.h += before.h;
            oldTotal.v += before.v;
            const PDETextItem changedItem = VqPDETextGetItem(t, r);
            if (f & (kChangeFill | kChangeAll | kChangeOutline)) {
                try {
                    ApplyColours(changedItem, at);
                } catch (const CVqException&) {
                    ReportLastError("It's not possible to change the color.", kFormatSource, 1629);
                }
            }
            if (f & kTextStateChanges)
                ApplyTextState(changedItem, at);
            if (r > r1 && (shift.h != 0 || shift.v != 0)) {
                ASFixedMatrix m{};
                VqPDETextGetMatrix(t, kPDETextRun, r, &m);
                m.h += shift.h;
                m.v += shift.v;
                VqPDETextRunSetMatrix(t, r, &m);
            }
            const ASFixedPoint after = RunAdvance(t, r);
            newTotal.h += after.h;
            newTotal.v += after.v;
            shift = ASFixedPoint{newTotal.h - oldTotal.h + gapGrowth.h, newTotal.v - oldTotal.v + gapGrowth.v};
        }
        if (shift.h != 0 || shift.v != 0) {
            const ASInt32 runs = VqPDETextGetNumRuns(t);
            for (ASInt32 r = r2 + 1; r < runs; ++r) {
                ASFixedMatrix m{};
                VqPDETextItemGetMatrix(VqPDETextGetItem(t, r), 0, &m);
                m.h += shift.h;
                m.v += shift.v;
                VqPDETextRunSetMatrix(t, r, &m);
            }
        }
        edit.WriteEditingForm();
        applied = true;
    } catch (const CVqException&) {
        ReportLastError("It's not possible to set properties.", kFormatSource, 1705);
    } catch (const std::bad_alloc&) {
        ReportLastError("It's not possible to set properties.", kFormatSource, 1705);
    }
    FmtRelease(newFont);
    const ASFixedRect newBox = edit.GetTextBBox(0, -1);
    const ASFixedRect both{std::min(oldBox.left, newBox.left), std::max(oldBox.top, newBox.top),
                           std::max(oldBox.right, newBox.right), std::min(oldBox.bottom, newBox.bottom)};
    edit.SetSelection(a, a + count, -1, true);
    plugshell::Quietly([&] { edit.InvalidatePageRect(both); });
    if (applied)
        plugshell::Quietly([&] { edit.RecordTextStep(FormatStepTitle(f), false, formBefore, both); });
    return true;
}

void ReleaseTypingStyle(TypingStyle& style)
{
    FmtRelease(style.font);
    style.font = nullptr;
    plugshell::Quietly([&] { ReleaseGStateObjects(style.gstate); });
    style.gstate = PDEGState{};
}

void MakeTypingStyle(CVqTextSelection& edit, PDETextItem model, TypingStyle& style)
{
    TextAttributes at = edit.Attributes();
    style = TypingStyle{};
    if (model) {
        VqPDETextItemGetGState(model, &style.gstate, sizeof style.gstate);
        AcquireTextObjects(style.gstate);
        VqPDETextItemGetTextState(model, &style.state, sizeof style.state);
        ASFixedMatrix m{};
        VqPDETextItemGetMatrix(model, 0, &m);
        style.size = FmtD(style.state.fontSize) * FixedMatrixYScale(m);
    } else {
        // Nothing to take a style from: the attributes are the whole of it.
        at.changes = kChangeAll;
        VqPDEGStateGetDefault(&style.gstate, sizeof style.gstate);
    }
    try {
        ColoursOnto(style.gstate, at);
        SpacingOnto(style.state, at);
        if (Wants(at.changes, kChangeSize))
            style.size = at.size;
        if (Wants(at.changes, kChangeFont)) {
            style.font = AcquireFontElement(edit);
        } else {
            style.font = VqPDETextItemGetFont(model);
            if (style.font)
                VqPDEAcquire(FmtObj(style.font));
        }
        if (!style.font)
            VqASRaiseError(0);
    } catch (...) {
        ReleaseTypingStyle(style);
        throw;
    }
}

}  // namespace v5objtool
