#include "plugins/V5PDF2Word/ConvWord.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPDSysFontTypes.h"
#include "platform/sys/VqSysStandIn.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

// A component 0..1 as 0..65535, truncated and kept to 16 bits.
ASInt32 Scale(double value) { return static_cast<ASInt32>(static_cast<ASInt64>(value * 65535.0) & 0xFFFF); }

double Unit(ASFixed value) { return value / 65536.0; }

void PutWord(PDEFontAttributes& attrs, std::size_t offset, ASUns16 value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&attrs) + offset, &value, sizeof value);
}

// A font's widths by code; all 0 when it has none or they cannot be read.
void FontWidths(PDFont font, ASInt16 (&widths)[256])
{
    if (!font)
        return;
    try {
        VqPDFontGetWidths(font, widths);
    } catch (const CVqException&) {
        std::fill(std::begin(widths), std::end(widths), ASInt16{0});
    }
}

bool Type3(PDFont font)
{
    try {
        return font && VqPDFontGetSubtype(font) == VqASAtomFromString("Type3");
    } catch (const CVqException&) {
        return false;
    }
}

// Whether UTF-16 little-endian text holds CJK characters.
bool HasIdeographs(const std::string& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const unsigned u = static_cast<unsigned char>(text[i]) | (static_cast<unsigned char>(text[i + 1]) << 8);
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

bool Composite(PDFont font)
{
    try {
        return font && VqPDFontGetSubtype(font) == VqASAtomFromString("Type0");
    } catch (const CVqException&) {
        return false;
    }
}

// A font whose printable ASCII characters (this many at least) all take one
// width is set in fixed pitch, whatever its descriptor says.
constexpr int kMinPitchCodes = 10;

bool SameWidths(const ASInt16 (&widths)[256], ASInt16* common = nullptr)
{
    int count = 0;
    ASInt16 first = 0;
    for (int code = 33; code < 127; ++code) {
        if (widths[code] <= 0)
            continue;
        if (count++ == 0)
            first = widths[code];
        else if (widths[code] != first)
            return false;
    }
    if (common)
        *common = first;
    return count >= kMinPitchCodes;
}

// The monospaced faces that stand in (Nimbus Mono PS, Liberation Mono,
// DejaVu Sans Mono) set every character 600 thousandths of the size wide.
constexpr double kStandInPitch = 600;
// A font set narrower than that by more than this share is set narrower in
// the document too, so its lines end where the page's do.
constexpr double kPitchSlack = 0.05;
// A pitch narrower than this is no font's a listing is set in.
constexpr double kMinPitch = 300;

// What a font's descriptor says of its face: flags, weight, slant and stem.
struct FaceDescription {
    int flags = 0;
    double weight = 400;
    double italicAngle = 0;
    double stemV = 0;
};

FaceDescription Describe(PDFont font)
{
    FaceDescription d;
    try {
        CosObj dict = PDFontGetCosObj(font);
        // A composite font's descriptor is its descendant's.
        const CosObj descendants = VqCosDictGet(dict, VqASAtomFromString("DescendantFonts"));
        if (VqCosObjGetType(descendants) == CosArray && VqCosArrayLength(descendants) > 0)
            dict = VqCosArrayGet(descendants, 0);
        const CosObj descriptor = VqCosDictGet(dict, VqASAtomFromString("FontDescriptor"));
        if (VqCosObjGetType(descriptor) != CosDict)
            return d;
        const auto number = [&](const char* key, double otherwise) {
            const CosObj v = VqCosDictGet(descriptor, VqASAtomFromString(key));
            if (VqCosObjGetType(v) == CosInteger)
                return static_cast<double>(VqCosIntegerValue(v));
            if (VqCosObjGetType(v) == CosFixed)
                return VqCosFixedValue(v) / 65536.0;
            return otherwise;
        };
        d.flags = static_cast<int>(static_cast<ASUns32>(number("Flags", 0)));
        d.weight = number("FontWeight", 400);
        d.italicAngle = number("ItalicAngle", 0);
        d.stemV = number("StemV", 0);
    } catch (const CVqException&) {
        // A font without a readable dictionary is known by its name.
    }
    return d;
}

// The shares of the font's box below its baseline and of its size, as the
// word finder makes a word's box of it; the common font's when the box
// cannot be read or is no box.
void BoxShares(PDFont font, double& belowBase, double& emShare)
{
    belowBase = kDefaultBelowBase;
    emShare = kDefaultEmShare;
    if (!font)
        return;
    ASFixedRect box{};
    try {
        VqPDFontGetBBox(font, &box);
    } catch (const CVqException&) {
        return;
    }
    const double top = Unit(box.top);
    const double bottom = Unit(box.bottom);
    if (!(top > 0 && bottom <= 0 && top - bottom >= 500 && top - bottom <= 10000))
        return;
    belowBase = -bottom / (top - bottom);
    emShare = 1000 / (top - bottom);
}

}  // namespace

void ColourComponents(const PDColorValue& colour, ASInt32& red, ASInt32& green, ASInt32& blue)
{
    const double v0 = Unit(colour.value[0]);
    const double v1 = Unit(colour.value[1]);
    const double v2 = Unit(colour.value[2]);
    const double v3 = Unit(colour.value[3]);
    switch (colour.space) {
    case 0:
        red = green = blue = Scale(v0);
        break;
    case 2:
        red = Scale(1.0 - std::min(1.0, v0 + v3));
        green = Scale(1.0 - std::min(1.0, v1 + v3));
        blue = Scale(1.0 - std::min(1.0, v2 + v3));
        break;
    default:
        red = Scale(v0);
        green = Scale(v1);
        blue = Scale(v2);
        break;
    }
}

CConvWord::CConvWord(PDWordFinder finder_, PDWord word_, bool unicode_, FontMatches* matches)
    : unicode(unicode_), finder(finder_), word(word_)
{
    Fill(matches);
}

int CConvWord::GetRoundedSize() const { return static_cast<int>(size / 65536.0 + 0.5); }

void CConvWord::ReadText()
{
    const ASInt32 reported = VqPDWordGetLength(word);
    if (reported < 255) {
        std::vector<char> buffer(static_cast<std::size_t>(reported) + 2, 0);
        VqPDWordGetString(word, buffer.data(), reported);
        text.assign(buffer.data(), static_cast<std::size_t>(reported));
        return;
    }
    // The length byte stops at 255: a longer word is read into a zero-filled
    // buffer up to its end, the first zero unit (or byte).
    std::vector<char> buffer(static_cast<std::size_t>(kLongWordBytes) + 2, 0);
    VqPDWordGetString(word, buffer.data(), kLongWordBytes);
    std::size_t bytes = 0;
    if (unicode) {
        while (bytes + 1 < static_cast<std::size_t>(kLongWordBytes) && (buffer[bytes] || buffer[bytes + 1]))
            bytes += 2;
    } else {
        while (bytes < static_cast<std::size_t>(kLongWordBytes) && buffer[bytes])
            ++bytes;
    }
    text.assign(buffer.data(), bytes);
}

void CConvWord::ReadFont(PDFont font)
{
    char name[64] = {};
    ASInt32 length = 0;
    try {
        length = font ? VqPDFontGetName(font, name, static_cast<ASInt32>(sizeof name)) : 0;
    } catch (const CVqException&) {
        // A font without a name of its own (a Type 3 font has none) matches
        // no system font; its words keep the default face.
        return;
    }
    name[std::clamp<ASInt32>(length, 0, static_cast<ASInt32>(sizeof name) - 1)] = 0;
    const char* base = name;
    // A subset's name has a tag and "+" before the font's own name.
    if (const char* plus = std::strchr(name, '+'))
        base = plus + 1;

    PDEFontAttributes attrs{};
    const ASAtom nameAtom = VqASAtomFromString(base);
    PutWord(attrs, 0, nameAtom);
    PutWord(attrs, 2, font ? VqPDFontGetSubtype(font) : ASAtomNull);
    PutWord(attrs, 54, nameAtom);
    for (std::size_t offset : {4, 6, 50, 58, 60, 62, 72})
        PutWord(attrs, offset, 0xFFFF);
    PDSysFont sysFont = nullptr;
    try {
        sysFont = PDFindSysFont(&attrs, static_cast<ASUns32>(sizeof attrs), kPDSysFontMatchName);
    } catch (const CVqException&) {
        // Without the system fonts the word keeps the default face.
        sysFont = nullptr;
    }
    PDSysFontPlatData* data = sysFont ? VqPDSysFontAcquirePlatformData(sysFont) : nullptr;
    if (data) {
        if (data->lf) {
            const char* face = data->lf->lfFaceName;
            fontName.assign(face, strnlen(face, sizeof data->lf->lfFaceName));
            bold = data->lf->lfWeight == 700;
            italic = data->lf->lfItalic != 0;
        }
        VqPDSysFontReleasePlatformData(data);
    }
    if (!font)
        return;
    // The face the renderer draws the font with where the document does not
    // carry it, and the weight, slant and pitch its description gives (a
    // subset of URW's "NimbusRomNo9L-Medi" is bold, a listing's CMTT9 set
    // in fixed pitch), so the document names an installed face that looks
    // as the page does.
    const FaceDescription d = Describe(font);
    fixedPitch = fixedPitch || (d.flags & vq::sys::kFontFlagFixedPitch) != 0;
    const vq::sys::StandIn standIn = vq::sys::ChooseStandIn(
        base, d.flags | (fixedPitch ? vq::sys::kFontFlagFixedPitch : 0), d.weight, d.italicAngle, d.stemV);
    bold = bold || standIn.bold;
    italic = italic || standIn.italic;
    if (fontName.empty()) {
        std::string file;
        int index = 0;
        std::string family;
        if (vq::sys::FindStandIn(standIn, file, index, &family))
            fontName = family;
    }
}

void CConvWord::Fill(FontMatches* matches)
{
    text.clear();
    bold = false;
    italic = false;
    fixedPitch = false;
    ReadText();
    if (unicode) {
        // Private-use characters have no meaning outside the font that drew them.
        std::string kept;
        kept.reserve(text.size());
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
            const unsigned unit = static_cast<unsigned char>(text[i]) | (static_cast<unsigned char>(text[i + 1]) << 8);
            if (unit >= 0xE000 && unit <= 0xF8FF)
                continue;
            kept.push_back(text[i]);
            kept.push_back(text[i + 1]);
        }
        text.swap(kept);
    }

    // Only the first quad counts.
    ASFixedQuad quad{};
    VqPDWordGetNthQuad(word, 0, &quad);
    box.left = std::min(quad.tl.h, quad.bl.h);
    box.right = std::max(quad.tr.h, quad.br.h);
    box.top = std::max(quad.tl.v, quad.tr.v);
    box.bottom = std::min(quad.bl.v, quad.br.v);

    PDStyle style = VqPDWordGetNthCharStyle(finder, word, 0);
    if (!style) {
        // A word without a style is typed in the default style rather than
        // stopping the page (and with it the rest of the document).
        colour = PDColorValue{};
        red = green = blue = 0;
        size = kDefaultWordSize;
        return;
    }
    VqPDStyleGetColor(style, &colour);
    ColourComponents(colour, red, green, blue);
    const PDFont font = VqPDStyleGetFont(style);
    const FontMatch* known = nullptr;
    if (matches) {
        const auto found = matches->find(font);
        if (found != matches->end())
            known = &found->second;
    }
    if (known) {
        fontName = known->face;
        bold = known->bold;
        italic = known->italic;
        spaceWidth = known->spaceWidth;
        fixedPitch = known->fixedPitch;
        belowBase = known->belowBase;
        emShare = known->emShare;
        widthScale = known->widthScale;
        composite = known->composite;
    } else {
        // The word finder takes code 32 for the font's space. A composite
        // font's widths are by glyph, not by character: codes 32 to 126 are
        // no letters, and a subset's all take its default width.
        ASInt16 widths[256] = {};
        composite = Composite(font);
        if (!composite)
            FontWidths(font, widths);
        spaceWidth = widths[32] > 0 ? widths[32] : 0;
        ASInt16 pitch = 0;
        fixedPitch = SameWidths(widths, &pitch);
        // A Type 3 font's widths are in its own glyph space.
        if (fixedPitch && !Type3(font) && pitch >= kMinPitch && pitch < (1 - kPitchSlack) * kStandInPitch)
            widthScale = pitch / kStandInPitch;
        ReadFont(font);
        BoxShares(font, belowBase, emShare);
        if (matches)
            (*matches)[font] =
                FontMatch{fontName, bold, italic, spaceWidth, fixedPitch, belowBase, emShare, widthScale, composite};
    }
    // Ideographs are set in one pitch, whatever a composite font's widths
    // by code say: their lines keep their breaks.
    if (composite && unicode && HasIdeographs(text))
        fixedPitch = true;
    size = VqPDStyleGetFontSize(style);
}

}  // namespace v5pdf2word
