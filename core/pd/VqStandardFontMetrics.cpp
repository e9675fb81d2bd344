/*
 * Looks up the built-in metrics of the standard fonts and picks a substitute for fonts that are
 * not among them. VqStandInStandardFont tries the exact name first, then a known family name with
 * its style, and last the descriptor's flags; each path ends in VqFindStandardFont. The records
 * lie in constant tables included from a generated file, so the returned pointers stay valid for
 * the whole run and are not to be freed.
 */
#include "core/pd/VqStandardFontMetrics.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {
#include "VqStandardFontMetricsData.inc"

// Font descriptor flags.
constexpr ASInt32 kFlagFixedPitch = 1;
constexpr ASInt32 kFlagSerif = 2;
constexpr ASInt32 kFlagItalic = 0x40;
constexpr ASInt32 kFlagForceBold = 0x40000;

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

const VqStandardFontRecord* VqFindStandardFont(const char* name)
{
    if (!name)
        return nullptr;
    for (const VqStandardFontRecord& font : kVqStandardFonts)
        if (std::strcmp(font.name, name) == 0)
            return &font;
    return nullptr;
}

const VqStandardFontRecord* VqStandInStandardFont(const char* name, ASInt32 flags, double weight, double italicAngle,
                                                  bool embedded)
{
    // A null name matches no family, so the flags decide.
    std::string base = name ? name : "";
    // A subset's name begins with six capitals and a plus sign.
    if (base.size() > 7 && base[6] == '+' &&
        std::all_of(base.begin(), base.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        base.erase(0, 7);
    if (const VqStandardFontRecord* exact = VqFindStandardFont(base.c_str()))
        return exact;
    std::string lower;
    // The cast matters because tolower is undefined for negative values, which bytes above 127 are
    // where char is signed.
    for (char c : base)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "Arial-BoldMT", "TimesNewRoman,Italic": the family, then the style.
    const std::size_t cut = lower.find_first_of(",-");
    // Without a separator `cut` is npos, and substr then takes the whole name as the family.
    const std::string family = lower.substr(0, cut);
    const std::string style = cut == std::string::npos ? std::string() : lower.substr(cut + 1);
    // The symbol fonts return before any style is read, as they have no bold or italic variant to
    // choose.
    if (family == "symbol")
        return VqFindStandardFont("Symbol");
    if (family == "zapfdingbats")
        return VqFindStandardFont("ZapfDingbats");
    // The names files give the standard fonts, and their office
    // namesakes, say their style in the name.
    static const char* const kSans[] = {"helvetica", "arial", "arialmt"};
    static const char* const kSerif[] = {"times", "timesnewroman", "timesnewromanps", "timesnewromanpsmt"};
    static const char* const kMono[] = {"courier", "couriernew", "couriernewps", "couriernewpsmt"};
    // The whole family must match: "arialnarrow" is not taken for "arial" and goes by its flags
    // instead.
    auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), family) != std::end(list); };
    const bool named = in(kSans) || in(kSerif) || in(kMono);
    enum { kSans_, kSerif_, kMono_ } kind = kSans_;
    bool bold = false, italic = false;
    if (named) {
        // For a known name the flags, weight and angle are ignored.
        kind = in(kMono) ? kMono_ : in(kSerif) ? kSerif_ : kSans_;
        bold = Has(style, "bold") || Has(style, "black") || Has(style, "heavy") || Has(style, "semibold") ||
               Has(style, "demi");
        italic = Has(style, "italic") || Has(style, "oblique");
    } else {
        // Another family goes by its descriptor's flags, as readers take
        // it; an embedded one's weight and slant by its name and
        // descriptor as well, as the renderer spaces it.
        kind = (flags & kFlagFixedPitch) ? kMono_ : (flags & kFlagSerif) ? kSerif_ : kSans_;
        bold = (flags & kFlagForceBold) != 0;
        italic = (flags & kFlagItalic) != 0;
        if (embedded) {
            bold = bold || Has(lower, "bold") || Has(lower, "black") || Has(lower, "heavy") ||
                   Has(lower, "semibold") || Has(lower, "demi") || weight >= 600;
            italic = italic || Has(lower, "italic") || Has(lower, "oblique") || italicAngle != 0;
        }
    }
    // Rows follow the order of `kind`; columns are regular, bold, italic, bold italic, matching
    // the index sum below. "ABCDEF+Arial-BoldMT" loses its prefix, splits into "arial" and
    // "boldmt", and picks row 0, column 1: Helvetica-Bold.
    static const char* const kNames[3][4] = {
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}};
    return VqFindStandardFont(kNames[kind][(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

const VqStandardGlyphRecord* VqStandardGlyphs(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof kVqStandardGlyphs / sizeof kVqStandardGlyphs[0]);
    return kVqStandardGlyphs;
}

int VqStandardFontIndex(const VqStandardFontRecord* font)
{
    // The subtraction is valid only for a pointer into kVqStandardFonts, such as the lookups above
    // return; a copied record would give a meaningless index.
    return font ? static_cast<int>(font - kVqStandardFonts) : -1;
}
