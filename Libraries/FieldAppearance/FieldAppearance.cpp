#include "Libraries/FieldAppearance/FieldAppearance.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Libraries/FieldAppearance/FieldCos.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysFonts.h"
#include "syntax/CVqContentLexer.h"

namespace vq::formfields::detail {

using namespace vq::hft;

namespace {

// Text sizes that "auto" (0) may choose, and the line spacing of several
// lines, in font sizes.
constexpr double kMinAutoSize = 4;
constexpr double kMaxMultilineAutoSize = 12;
constexpr double kLineSpacing = 1.15;
// Space between the border and the text.
constexpr double kTextPadding = 2;
// The fill that marks the chosen rows of a list box.
constexpr const char* kChosenRowFill = "0.6 0.75 0.85 rg";
// Widgets larger than this (in points) are not drawn: no page is that big.
constexpr double kMaxWidgetSide = 14400;
// An appearance whose drawing is kept around new text is read whole; a
// larger one is drawn anew from the widget's entries.
constexpr std::size_t kMaxKeptAppearance = std::size_t{1} << 20;
// How far a kept drawing's box may be from Rect's size (rounding).
constexpr double kKeptBoxSlack = 1;

// The DA string taken apart: the font's resource name and size, and every
// other operator (colours) as it stands.
struct AppearanceDA {
    std::string fontName;
    double fontSize = 0;
    std::string otherOps;
};

bool IsOperatorToken(const std::string& token)
{
    if (token.empty() || token[0] == '/' || token[0] == '(' || token[0] == '[')
        return false;
    const char c = token[0];
    return !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.');
}

AppearanceDA ParseDA(const std::string& da)
{
    AppearanceDA out;
    std::vector<std::string> operands;
    std::string token;
    const auto flush = [&]() {
        if (token.empty())
            return;
        if (IsOperatorToken(token)) {
            if (token == "Tf" && operands.size() >= 2 && operands[operands.size() - 2][0] == '/') {
                out.fontName = operands[operands.size() - 2].substr(1);
                out.fontSize = std::atof(operands.back().c_str());
                if (!std::isfinite(out.fontSize) || out.fontSize < 0 || out.fontSize > 1000)
                    out.fontSize = 0;
            } else if (token == "g" || token == "rg" || token == "k" || token == "G" || token == "RG" || token == "K") {
                for (const std::string& o : operands)
                    out.otherOps += o + " ";
                out.otherOps += token + " ";
            }
            operands.clear();
        } else {
            operands.push_back(token);
        }
        token.clear();
    };
    for (const char c : da) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            flush();
        } else if (c == '/' && !token.empty()) {
            flush();
            token += c;
        } else {
            token += c;
        }
    }
    flush();
    if (out.otherOps.empty())
        out.otherOps = "0 g ";
    return out;
}

// How one character is drawn: in the field's font (standIn -1) or in a
// stand-in font, with these bytes and this width at size 1.
struct AppearanceGlyph {
    int standIn = -1;
    std::string bytes;
    double width = 0;
};

// An installed face drawing characters the field's font lacks: a composite
// font embedded as a subset, by its resource name.
struct StandInFont {
    std::string resourceName;
    CosObj dict{};
};

// A font that text can be written in: its dictionary, its widths and the
// code of each Unicode character its encoding holds, and the stand-in
// fonts that draw the characters it has no code for.
struct AppearanceFont {
    std::string resourceName;
    CosObj dict{};
    std::array<double, 256> widths{};
    std::unordered_map<char32_t, unsigned char> codes;
    double ascent = 718;
    double descent = -207;
    std::vector<StandInFont> standIns;
    std::unordered_map<char32_t, AppearanceGlyph> shownByStandIns;

    // How c is drawn; no bytes when neither this font nor a stand-in can.
    AppearanceGlyph GlyphOf(char32_t c) const
    {
        AppearanceGlyph glyph;
        if (const auto found = codes.find(c); found != codes.end()) {
            glyph.bytes = std::string(1, static_cast<char>(found->second));
            glyph.width = widths[found->second] / 1000.0;
        } else if (const auto standIn = shownByStandIns.find(c); standIn != shownByStandIns.end()) {
            glyph = standIn->second;
        }
        return glyph;
    }
    const std::string& ResourceOf(int standIn) const
    {
        return standIn < 0 ? resourceName : standIns[static_cast<std::size_t>(standIn)].resourceName;
    }
};

bool SimpleFont(CosObj dict)
{
    const std::string subtype = NameOf(Get(dict, "Subtype"));
    return NameOf(Get(dict, "Type")) == "Font" &&
           (subtype == "Type1" || subtype == "TrueType" || subtype == "MMType1");
}

bool LoadFont(CosObj dict, const std::string& resourceName, AppearanceFont* font)
{
    if (!SimpleFont(dict))
        return false;
    const PDFont pdFont = PDFontFromCosObj(dict);
    if (!pdFont)
        return false;
    std::array<ASInt16, 256> widths{};
    VqPDFontGetWidths(pdFont, widths.data());
    ASUns16* table = VqPDFontAcquireXlateTable(pdFont);
    if (!table)
        return false;
    font->codes.clear();
    // Lower codes win, so plain ASCII keeps its usual codes.
    for (int code = 255; code >= 32; --code)
        if (table[code] != 0)
            font->codes[table[code]] = static_cast<unsigned char>(code);
    // The built-in tables name the space glyph's character U+00A0.
    if (!font->codes.count(U' ') && (table[32] == 0x20 || table[32] == 0xA0))
        font->codes[U' '] = 32;
    VqPDFontXlateTableRelease(table);
    for (int i = 0; i < 256; ++i)
        font->widths[static_cast<std::size_t>(i)] = widths[static_cast<std::size_t>(i)];
    const CosObj descriptor = Get(dict, "FontDescriptor");
    const double ascent = Number(Get(descriptor, "Ascent"), 0);
    const double descent = Number(Get(descriptor, "Descent"), 0);
    if (ascent > 0 && ascent < 2000 && descent <= 0 && descent > -2000) {
        font->ascent = ascent;
        font->descent = descent;
    }
    font->dict = dict;
    font->resourceName = resourceName;
    return true;
}

// Closes a scratch drawing's documents: the PD document owns its Cos
// document when there is one.
void CloseScratch(PDDoc pd, CosDoc cos)
{
    try {
        if (pd)
            VqPDDocClose(pd);
        else if (cos)
            VqCosDocClose(cos);
    } catch (...) {
    }
}

// Where a drawing made only to be looked at keeps its objects, so that the
// form's document stays as it was (not even its edit count moves): a Cos
// document of its own, or a PD document when a font had to be made, since
// the core measures only fonts of PD documents. Closed with this object
// unless handed on.
class ScratchHome {
public:
    ScratchHome() = default;
    ~ScratchHome() { CloseScratch(mPDDoc, mCosDoc); }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // The document a font is made in; asked for before Cos() is.
    CosDoc ForFont()
    {
        if (!mPDDoc) {
            if (mCosDoc)
                throw CVqException::FromCode(kVqErrBadParameter);
            mPDDoc = VqPDDocCreate();
            mCosDoc = VqPDDocGetCosDoc(mPDDoc);
        }
        return mCosDoc;
    }
    CosDoc Cos()
    {
        if (!mCosDoc)
            mCosDoc = VqCosDocCreate(0);
        return mCosDoc;
    }
    std::unique_ptr<FieldDrawing> HandOver(CosObj form)
    {
        auto drawing = std::make_unique<FieldDrawing>(mPDDoc, mCosDoc, form);
        mPDDoc = nullptr;
        mCosDoc = nullptr;
        return drawing;
    }

private:
    PDDoc mPDDoc = nullptr;
    CosDoc mCosDoc = nullptr;
};

// The fonts of the AcroForm's DR, made when the form has none.
CosObj FormFonts(PDDoc doc)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj root = VqCosDocGetRoot(cos);
    CosObj acroForm = Get(root, "AcroForm");
    if (!IsDict(acroForm)) {
        acroForm = VqCosNewDict(cos, 0, 2);
        VqCosDictPut(root, Atom("AcroForm"), acroForm);
    }
    CosObj dr = Get(acroForm, "DR");
    if (!IsDict(dr)) {
        dr = VqCosNewDict(cos, 0, 1);
        VqCosDictPut(acroForm, Atom("DR"), dr);
    }
    CosObj fonts = Get(dr, "Font");
    if (!IsDict(fonts)) {
        fonts = VqCosNewDict(cos, 0, 1);
        VqCosDictPut(dr, Atom("Font"), fonts);
    }
    return fonts;
}

// The form's Helvetica, put into the AcroForm's DR under "Helv" the first
// time a field's own font cannot be used. With a scratch home, a font only
// looked at is made there and the form is not touched.
CosObj FallbackFont(PDDoc doc, std::string* name, ScratchHome* scratch)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj root = VqCosDocGetRoot(cos);
    CosObj acroForm = Get(root, "AcroForm");
    CosObj fonts = Get(Get(acroForm, "DR"), "Font");
    // A name of ours that a form already uses for another font is not taken.
    std::string candidate = "Helv";
    for (int n = 1; Has(fonts, candidate.c_str()); ++n) {
        const CosObj existing = Get(fonts, candidate.c_str());
        if (SimpleFont(existing) && NameOf(Get(existing, "BaseFont")) == "Helvetica" &&
            NameOf(Get(existing, "Encoding")) == "WinAnsiEncoding") {
            *name = candidate;
            return existing;
        }
        candidate = "Helv" + std::to_string(n);
    }
    const CosDoc home = scratch ? scratch->ForFont() : cos;
    const CosObj font = VqCosNewDict(home, 1, 4);
    VqCosDictPut(font, Atom("Type"), NewName(home, "Font"));
    VqCosDictPut(font, Atom("Subtype"), NewName(home, "Type1"));
    VqCosDictPut(font, Atom("BaseFont"), NewName(home, "Helvetica"));
    VqCosDictPut(font, Atom("Encoding"), NewName(home, "WinAnsiEncoding"));
    *name = candidate;
    if (scratch)
        return font;
    VqCosDictPut(FormFonts(doc), Atom(candidate.c_str()), font);
    return font;
}

// The resource name of a stand-in font made from the face in the file at
// path: the file's name, letters and digits only.
std::string StandInName(const std::string& path)
{
    std::string stem = path.substr(path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    std::string name;
    for (const char c : stem)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name.empty() ? "Face" : name;
}

// Gives font stand-ins for the characters of text it has no code for: each
// drawn by the installed face nearest to the font (by family, weight and
// slant, WishForFont) that has it, a character no face has by the nearest
// face's missing glyph, so that no character is dropped. The stand-in
// fonts are embedded as subsets that grow with the characters shown in
// them, kept in the form's DR and shared by its fields; with a scratch
// home they are made there and the form is not touched. A face that cannot
// be embedded is passed over for the next.
void AddStandIns(PDDoc doc, const std::vector<char32_t>& text, AppearanceFont* font, ScratchHome* scratch)
{
    std::vector<char32_t> lacking;
    for (const char32_t c : text)
        if (c != U'\r' && c != U'\n' && !font->codes.count(c) && !font->shownByStandIns.count(c) &&
            std::find(lacking.begin(), lacking.end(), c) == lacking.end())
            lacking.push_back(c);
    if (lacking.empty())
        return;
    const CosObj descriptor = Get(font->dict, "FontDescriptor");
    const vq::sys::FaceWish wish =
        vq::sys::WishForFont(NameOf(Get(font->dict, "BaseFont")), static_cast<std::int32_t>(Number(Get(descriptor, "Flags"))));
    // The faces to try for each character, nearest first; those for the
    // font itself stand behind them for its missing glyph.
    std::vector<std::string> nearFont;
    vq::sys::NearestInstalledFaces(wish, U'A', nearFont);
    std::vector<std::vector<std::string>> choices;
    for (const char32_t c : lacking) {
        std::vector<std::string> paths;
        vq::sys::NearestInstalledFaces(wish, c, paths);
        paths.insert(paths.end(), nearFont.begin(), nearFont.end());
        choices.push_back(std::move(paths));
    }
    std::vector<std::size_t> next(lacking.size(), 0);
    std::vector<std::string> refused;
    const CosDoc target = scratch ? scratch->ForFont() : VqPDDocGetCosDoc(doc);
    const CosObj fonts = scratch ? CosObj{} : FormFonts(doc);
    for (bool pending = true; pending;) {
        pending = false;
        // The characters still to place, by the first face not refused.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < lacking.size(); ++i) {
            if (font->shownByStandIns.count(lacking[i]))
                continue;
            while (next[i] < choices[i].size() &&
                   std::find(refused.begin(), refused.end(), choices[i][next[i]]) != refused.end())
                ++next[i];
            if (next[i] >= choices[i].size())
                continue;
            const std::string& path = choices[i][next[i]];
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == path; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {path, {}});
            group->second.push_back(i);
        }
        for (const auto& [path, members] : groups) {
            std::vector<ASUns32> chars;
            for (const std::size_t i : members)
                chars.push_back(static_cast<ASUns32>(lacking[i]));
            std::vector<ASUns16> glyphs(chars.size());
            std::vector<ASInt16> widths(chars.size());
            const std::string base = StandInName(path);
            std::string name = base;
            // The face's font this drawing has already, else the form's.
            auto known = std::find_if(font->standIns.begin(), font->standIns.end(),
                                      [&](const StandInFont& f) { return f.resourceName == name; });
            const CosObj shared = known != font->standIns.end() ? known->dict
                                  : scratch                      ? CosObj{}
                                                                 : Get(fonts, name.c_str());
            CosObj made{};
            try {
                made = VqPDSysFontShowChars(target, path.c_str(), shared, chars.data(), static_cast<ASInt32>(chars.size()),
                                            glyphs.data(), widths.data());
            } catch (const CVqException&) {
                refused.push_back(path);
                pending = true;
                continue;
            }
            if (!scratch && !SameObj(made, shared)) {
                // A name the form gives another font is not taken.
                for (int n = 1; Has(fonts, name.c_str()); ++n)
                    name = base + std::to_string(n);
                Put(fonts, name, made);
                known = font->standIns.end();
            }
            if (known == font->standIns.end())
                known = font->standIns.insert(font->standIns.end(), StandInFont{name, made});
            known->dict = made;
            const int index = static_cast<int>(known - font->standIns.begin());
            for (std::size_t k = 0; k < members.size(); ++k) {
                AppearanceGlyph glyph;
                glyph.standIn = index;
                glyph.bytes = {static_cast<char>(glyphs[k] >> 8), static_cast<char>(glyphs[k] & 0xFF)};
                glyph.width = widths[k] / 1000.0;
                font->shownByStandIns[lacking[members[k]]] = glyph;
            }
        }
    }
}

// The DA font from the widget's or field's DR, then the form's DR; the
// form's Helvetica when it is missing or cannot be written in.
AppearanceFont ResolveFont(PDDoc doc, CosObj widget, const std::string& name, ScratchHome* scratch)
{
    AppearanceFont font;
    if (!name.empty()) {
        const CosObj acroForm = Get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm");
        for (const CosObj dr : {Inherited(widget, "DR"), Get(acroForm, "DR")}) {
            const CosObj dict = Get(Get(dr, "Font"), name.c_str());
            try {
                if (IsDict(dict) && LoadFont(dict, name, &font))
                    return font;
            } catch (const CVqException&) {
                // A font the core cannot read is passed over like a missing one.
            }
        }
    }
    std::string fallbackName;
    const CosObj fallback = FallbackFont(doc, &fallbackName, scratch);
    if (!LoadFont(fallback, fallbackName, &font))
        throw CVqException::FromCode(kVqErrBadParameter);
    return font;
}

std::string ColorOps(CosObj array, bool stroke)
{
    if (TypeOf(array) != CosArray)
        return {};
    const ASInt32 n = VqCosArrayLength(array);
    const char* op = n == 1 ? (stroke ? "G" : "g") : n == 3 ? (stroke ? "RG" : "rg") : n == 4 ? (stroke ? "K" : "k") : nullptr;
    if (!op)
        return {};
    std::string out;
    for (ASInt32 i = 0; i < n; ++i)
        out += Num(Number(VqCosArrayGet(array, i))) + " ";
    return out + op + " ";
}

std::vector<double> NumbersOf(CosObj array, ASInt32 count)
{
    std::vector<double> out;
    if (TypeOf(array) != CosArray || VqCosArrayLength(array) < count)
        return out;
    for (ASInt32 i = 0; i < count; ++i) {
        const CosObj item = VqCosArrayGet(array, i);
        if (TypeOf(item) != CosInteger && TypeOf(item) != CosFixed)
            return {};
        out.push_back(Number(item));
    }
    return out;
}

// The quarter turn an appearance's Matrix gives (0, 90, 180 or 270), or -1
// when it gives another.
int QuarterTurnOf(CosObj form)
{
    const std::vector<double> m = NumbersOf(Get(form, "Matrix"), 6);
    if (m.empty())
        return 0;
    const auto zero = [](double v) { return std::abs(v) < 1e-6; };
    if (zero(m[1]) && zero(m[2]) && m[0] > 0 && m[3] > 0)
        return 0;
    if (zero(m[0]) && zero(m[3]) && m[1] > 0 && m[2] < 0)
        return 90;
    if (zero(m[1]) && zero(m[2]) && m[0] < 0 && m[3] < 0)
        return 180;
    if (zero(m[0]) && zero(m[3]) && m[1] < 0 && m[2] > 0)
        return 270;
    return -1;
}

// The decoded bytes of a stream, or nothing when it holds more than `limit`.
std::optional<std::string> StreamText(CosObj stream, std::size_t limit)
{
    const VqASStm stm = VqCosStreamOpenStm(stream, 2);
    if (!stm)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    bool whole = true;
    try {
        for (ASUns32 got; (got = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;) {
            text.append(buffer, got);
            if (text.size() > limit) {
                whole = false;
                break;
            }
        }
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);
    if (!whole)
        return std::nullopt;
    return text;
}

// An appearance's drawing around its variable text: what comes before the
// "/Tx BMC" section that holds the text, and after the EMC that ends it.
struct MarkedDrawing {
    std::string before;
    std::string after;
    double box[4] = {0, 0, 0, 0};  // BBox: left, bottom, right, top
    CosObj resources{};
};

std::optional<MarkedDrawing> ReadMarkedDrawing(CosObj widget)
{
    const CosObj form = Get(Get(widget, "AP"), "N");
    if (TypeOf(form) != CosStream)
        return std::nullopt;
    const std::vector<double> b = NumbersOf(Get(form, "BBox"), 4);
    if (b.empty())
        return std::nullopt;
    const std::optional<std::string> content = StreamText(form, kMaxKeptAppearance);
    if (!content)
        return std::nullopt;
    vq::syntax::CVqContentLexer lexer(*content);
    vq::syntax::Token token;
    bool previousIsTx = false;
    std::int64_t previousOffset = 0;
    std::int64_t start = -1, end = -1;
    int depth = 0;
    while (end < 0 && lexer.Next(token)) {
        const bool keyword = token.kind == vq::syntax::TokenKind::kKeyword;
        if (keyword && token.text == "ID") {
            std::string data;
            if (!lexer.InlineImageData(&data))
                return std::nullopt;
        } else if (keyword && (token.text == "BMC" || token.text == "BDC")) {
            if (start < 0 && token.text == "BMC" && previousIsTx) {
                start = previousOffset;
                depth = 0;
            }
            if (start >= 0)
                ++depth;
        } else if (keyword && token.text == "EMC" && start >= 0 && --depth == 0) {
            end = token.offset + 3;
        }
        previousIsTx = token.kind == vq::syntax::TokenKind::kName && token.text == "Tx";
        previousOffset = token.offset;
    }
    if (start < 0 || end < 0)
        return std::nullopt;
    MarkedDrawing drawing;
    drawing.before = content->substr(0, static_cast<std::size_t>(start));
    drawing.after = content->substr(static_cast<std::size_t>(end));
    // Only a drawing worth keeping is kept.
    if ((drawing.before + drawing.after).find_first_not_of(" \t\r\n\f") == std::string::npos)
        return std::nullopt;
    drawing.box[0] = std::min(b[0], b[2]);
    drawing.box[1] = std::min(b[1], b[3]);
    drawing.box[2] = std::max(b[0], b[2]);
    drawing.box[3] = std::max(b[1], b[3]);
    drawing.resources = Get(form, "Resources");
    return drawing;
}

// The box a widget draws in: its size in its own (unrotated) space, where
// that space starts, the rotation that turns it onto the page, and what
// is drawn under and over the text: the drawing of the appearance the
// widget had when it marks its text apart (its border, background and a
// comb's cells as the form's maker drew them), else background, border
// and a comb's cell dividers from MK.
struct WidgetFrame {
    double width = 0;
    double height = 0;
    double originX = 0;
    double originY = 0;
    double border = 0;
    int rotation = 0;  // 0, 90, 180 or 270
    std::string background;
    std::string foreground;
    CosObj keptResources{};  // of the kept drawing
};

WidgetFrame FrameOf(const FieldWidget& w, bool keepDrawing)
{
    WidgetFrame frame;
    frame.width = std::clamp(w.rect.Width(), 0.0, kMaxWidgetSide);
    frame.height = std::clamp(w.rect.Height(), 0.0, kMaxWidgetSide);
    const CosObj mk = Get(w.widget, "MK");
    // MK's R says how the widget is turned; without it, the appearance the
    // widget has says so by its Matrix.
    int rotation = 0;
    if (Has(mk, "R"))
        rotation = ((static_cast<int>(Number(Get(mk, "R"))) % 360) + 360) % 360;
    else
        rotation = std::max(0, QuarterTurnOf(Get(Get(w.widget, "AP"), "N")));
    if (rotation % 90 == 0)
        frame.rotation = rotation;
    if (frame.rotation == 90 || frame.rotation == 270)
        std::swap(frame.width, frame.height);
    const CosObj bs = Get(w.widget, "BS");
    const std::string bc = ColorOps(Get(mk, "BC"), true);
    double border = IsDict(bs) ? Number(Get(bs, "W"), 1) : (bc.empty() ? 0 : 1);
    border = std::clamp(border, 0.0, std::min(frame.width, frame.height) / 4);
    frame.border = border;

    if (keepDrawing) {
        if (const std::optional<MarkedDrawing> kept = ReadMarkedDrawing(w.widget)) {
            if (std::abs(kept->box[2] - kept->box[0] - frame.width) <= kKeptBoxSlack &&
                std::abs(kept->box[3] - kept->box[1] - frame.height) <= kKeptBoxSlack) {
                frame.width = kept->box[2] - kept->box[0];
                frame.height = kept->box[3] - kept->box[1];
                frame.originX = kept->box[0];
                frame.originY = kept->box[1];
                frame.background = kept->before;
                if (!frame.background.empty() && frame.background.back() != '\n')
                    frame.background += '\n';
                frame.foreground = kept->after;
                frame.keptResources = kept->resources;
                return frame;
            }
        }
    }

    std::string& out = frame.background;
    const std::string bg = ColorOps(Get(mk, "BG"), false);
    if (!bg.empty())
        out += "q " + bg + "0 0 " + Num(frame.width) + " " + Num(frame.height) + " re f Q\n";
    if (!bc.empty() && border > 0) {
        const std::string style = NameOf(Get(bs, "S"));
        if (style == "U")
            out += "q " + bc + Num(border) + " w 0 " + Num(border / 2) + " m " + Num(frame.width) + " " +
                   Num(border / 2) + " l S Q\n";
        else
            out += "q " + bc + Num(border) + " w " + Num(border / 2) + " " + Num(border / 2) + " " +
                   Num(frame.width - border) + " " + Num(frame.height - border) + " re S Q\n";
        // A comb's cells are parted in the border's colour and width.
        if (w.comb && w.maxLength > 1 && w.kind == FieldKind::Text && style != "U") {
            const double cell = (frame.width - 2 * border) / w.maxLength;
            out += "q " + bc + Num(border) + " w";
            for (ASInt32 i = 1; i < w.maxLength; ++i) {
                const double x = border + cell * i;
                out += " " + Num(x) + " " + Num(border) + " m " + Num(x) + " " + Num(frame.height - border) + " l";
            }
            out += " S Q\n";
        }
    }
    return frame;
}

// The characters of a text as a font draws them: each one's glyph (no
// bytes for a line break) and width at size 1.
struct MeasuredText {
    std::vector<char32_t> points;
    std::vector<AppearanceGlyph> glyphs;
    std::vector<double> widths;

    MeasuredText(const AppearanceFont& font, const std::string& utf8) : points(CodePoints(utf8))
    {
        for (const char32_t c : points) {
            glyphs.push_back(IsBreak(c) ? AppearanceGlyph{} : font.GlyphOf(c));
            widths.push_back(glyphs.back().width);
        }
    }
    static bool IsBreak(char32_t c) { return c == U'\r' || c == U'\n'; }
    double Width(std::size_t first, std::size_t end) const
    {
        double total = 0;
        for (std::size_t i = first; i < end; ++i)
            total += widths[i];
        return total;
    }
    std::vector<AppearanceGlyph> Glyphs(std::size_t first, std::size_t end) const
    {
        return {glyphs.begin() + static_cast<std::ptrdiff_t>(first), glyphs.begin() + static_cast<std::ptrdiff_t>(end)};
    }
};

// The operators that show glyphs at size, each run of one font as one
// string, leaving the field's font current as they found it.
std::string ShowOps(const AppearanceFont& font, const std::vector<AppearanceGlyph>& glyphs, double size)
{
    std::string out;
    int current = -1;
    std::string run;
    const auto flush = [&] {
        if (!run.empty())
            out += LiteralString(run) + " Tj ";
        run.clear();
    };
    for (const AppearanceGlyph& g : glyphs) {
        if (g.bytes.empty())
            continue;
        if (g.standIn != current) {
            flush();
            current = g.standIn;
            out += "/" + font.ResourceOf(current) + " " + Num(size) + " Tf ";
        }
        run += g.bytes;
    }
    flush();
    if (current != -1)
        out += "/" + font.resourceName + " " + Num(size) + " Tf ";
    if (out.empty())
        out = "() Tj ";
    return out;
}

// The lines of a multiline text in a box `width` wide at `size`: ranges of
// characters, broken at line breaks, then after the spaces that end a word,
// then inside a word that alone is too wide. Spaces stay on the line they
// end, so every character has its place.
std::vector<std::pair<std::size_t, std::size_t>> WrapLines(const MeasuredText& text, double size, double width)
{
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    const std::size_t n = text.points.size();
    std::size_t paragraph = 0;
    while (paragraph <= n) {
        std::size_t stop = paragraph;
        while (stop < n && !MeasuredText::IsBreak(text.points[stop]))
            ++stop;
        std::size_t first = paragraph;
        double used = 0;
        std::size_t i = paragraph;
        while (i < stop) {
            // The next word and the spaces after it.
            std::size_t wordEnd = i;
            while (wordEnd < stop && text.points[wordEnd] != U' ')
                ++wordEnd;
            std::size_t spaceEnd = wordEnd;
            while (spaceEnd < stop && text.points[spaceEnd] == U' ')
                ++spaceEnd;
            const double word = text.Width(i, wordEnd) * size;
            if (i > first && used + word > width) {
                lines.emplace_back(first, i);
                first = i;
                used = 0;
            }
            if (i == first && word > width) {
                // Too wide alone: as many characters as fit, at least one.
                std::size_t k = i;
                double w = 0;
                while (k < wordEnd && (k == i || w + text.widths[k] * size <= width))
                    w += text.widths[k++] * size;
                if (k < wordEnd) {
                    lines.emplace_back(first, k);
                    first = i = k;
                    used = 0;
                    continue;
                }
            }
            used += text.Width(i, spaceEnd) * size;
            i = spaceEnd;
        }
        lines.emplace_back(first, stop);
        // A CR LF pair is one break.
        std::size_t next = stop + 1;
        if (stop + 1 < n && text.points[stop] == U'\r' && text.points[stop + 1] == U'\n')
            ++next;
        if (stop >= n)
            break;
        paragraph = next;
    }
    return lines;
}

// A text or combo box's value placed in its frame: the lines with their
// caret stops, and the font size.
struct PlacedText {
    double size = 0;
    FieldTextLayout layout;
    std::vector<std::vector<AppearanceGlyph>> lineGlyphs;
    std::vector<std::pair<double, AppearanceGlyph>> cells;  // a comb's characters: x and glyph
};

// The text a text or combo box shows for its value.
std::string ShownText(const FieldWidget& w)
{
    std::string shown = w.value;
    if (w.kind == FieldKind::Combo) {
        for (const FieldOption& option : w.options)
            if (option.value == w.value)
                return option.text;
    }
    if (w.password)
        shown = std::string(CodePoints(shown).size(), '*');
    return shown;
}

double AlignedX(const FieldWidget& w, const WidgetFrame& frame, double width)
{
    if (w.quadding == 1)
        return (frame.width - width) / 2;
    if (w.quadding == 2)
        return frame.width - frame.border - kTextPadding - width;
    return frame.border + kTextPadding;
}

// Places the text in the frame's own space, with its origin at 0 0.
PlacedText PlaceText(const FieldWidget& w, const WidgetFrame& frame, const AppearanceDA& da,
                     const AppearanceFont& font)
{
    PlacedText placed;
    FieldTextLayout& layout = placed.layout;
    const MeasuredText text(font, ShownText(w));
    const std::size_t n = text.points.size();
    const double inset = frame.border;
    const double innerWidth = std::max(0.0, frame.width - 2 * inset);
    const double innerHeight = std::max(0.0, frame.height - 2 * inset);
    const double textWidth = std::max(0.0, innerWidth - 2 * kTextPadding);
    const double lineHeight = (font.ascent - font.descent) / 1000.0;
    layout.clip = {inset, inset, inset + innerWidth, inset + innerHeight};
    layout.multiline = w.multiline && w.kind == FieldKind::Text;
    layout.comb = w.comb && w.maxLength > 0 && w.kind == FieldKind::Text && !layout.multiline;

    if (layout.multiline) {
        double size = da.fontSize;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        if (size > 0) {
            ranges = WrapLines(text, size, textWidth);
        } else {
            // The largest size up to 12 whose lines all fit the box's height.
            for (size = kMaxMultilineAutoSize;; size -= 0.5) {
                ranges = WrapLines(text, size, textWidth);
                if (size <= kMinAutoSize || ranges.size() * size * kLineSpacing <= innerHeight - 2 * kTextPadding)
                    break;
            }
        }
        placed.size = size;
        double baseline = frame.height - inset - kTextPadding - font.ascent / 1000.0 * size;
        for (const auto& [first, end] : ranges) {
            // Spaces that end a line take no room in its alignment.
            std::size_t shown = end;
            while (shown > first && text.points[shown - 1] == U' ')
                --shown;
            FieldTextLine line;
            line.first = first;
            line.end = end;
            line.baseline = baseline;
            double x = AlignedX(w, frame, text.Width(first, shown) * size);
            line.stops.push_back(x);
            for (std::size_t i = first; i < end; ++i)
                line.stops.push_back(x += text.widths[i] * size);
            layout.lines.push_back(std::move(line));
            placed.lineGlyphs.push_back(text.Glyphs(first, shown));
            baseline -= size * kLineSpacing;
        }
    } else {
        const double unitWidth = text.Width(0, n);
        double size = da.fontSize;
        if (size <= 0) {
            size = std::max(kMinAutoSize, (innerHeight - 2 * kTextPadding) / lineHeight);
            if (!layout.comb && unitWidth > 0 && unitWidth * size > textWidth)
                size = std::max(kMinAutoSize, textWidth / unitWidth);
        }
        placed.size = size;
        FieldTextLine line;
        line.end = n;
        line.baseline = inset + (innerHeight - lineHeight * size) / 2 - font.descent / 1000.0 * size;
        if (layout.comb) {
            const double cell = innerWidth / w.maxLength;
            for (std::size_t i = 0; i <= n; ++i)
                line.stops.push_back(inset + cell * static_cast<double>(std::min<std::size_t>(i, w.maxLength)));
            for (std::size_t i = 0; i < n && i < static_cast<std::size_t>(w.maxLength); ++i)
                placed.cells.emplace_back(inset + cell * static_cast<double>(i) + (cell - text.widths[i] * size) / 2,
                                          text.glyphs[i]);
        } else {
            double x = AlignedX(w, frame, unitWidth * size);
            line.stops.push_back(x);
            for (std::size_t i = 0; i < n; ++i)
                line.stops.push_back(x += text.widths[i] * size);
            placed.lineGlyphs.push_back(text.Glyphs(0, n));
        }
        layout.lines.push_back(std::move(line));
    }
    layout.ascent = font.ascent / 1000.0 * placed.size;
    layout.descent = font.descent / 1000.0 * placed.size;
    return placed;
}

std::string TextOps(const AppearanceDA& da, const AppearanceFont& font, double size)
{
    return da.otherOps + "/" + font.resourceName + " " + Num(size) + " Tf\n";
}

// The marked section that holds the text: it draws in the frame's own
// space from 0 0, moved to where a kept drawing's box begins.
std::string TextSection(const WidgetFrame& frame, const std::string& body)
{
    const double inset = frame.border;
    std::string out = "/Tx BMC\nq\n";
    if (frame.originX != 0 || frame.originY != 0)
        out += "1 0 0 1 " + Num(frame.originX) + " " + Num(frame.originY) + " cm\n";
    out += Num(inset) + " " + Num(inset) + " " + Num(std::max(0.0, frame.width - 2 * inset)) + " " +
           Num(std::max(0.0, frame.height - 2 * inset)) + " re W n\n";
    return out + body + "Q\nEMC\n";
}

std::string PlacedContent(const PlacedText& placed, const WidgetFrame& frame, const AppearanceDA& da,
                          const AppearanceFont& font, double dx, double dy)
{
    std::string text = "BT\n" + TextOps(da, font, placed.size);
    if (placed.layout.comb) {
        const double baseline = placed.layout.lines.front().baseline;
        for (const auto& [x, glyph] : placed.cells)
            text += "1 0 0 1 " + Num(x + dx) + " " + Num(baseline + dy) + " Tm " + ShowOps(font, {glyph}, placed.size) +
                    "\n";
    } else {
        for (std::size_t i = 0; i < placed.layout.lines.size(); ++i) {
            const FieldTextLine& line = placed.layout.lines[i];
            text += "1 0 0 1 " + Num(line.stops.front() + dx) + " " + Num(line.baseline + dy) + " Tm " +
                    ShowOps(font, placed.lineGlyphs[i], placed.size) + "\n";
        }
    }
    return frame.background + TextSection(frame, text + "ET\n") + frame.foreground;
}

// The content of a list box: its options from TI down, the chosen ones filled.
std::string ListContent(const FieldWidget& w, const WidgetFrame& frame, const AppearanceDA& da,
                        const AppearanceFont& font)
{
    const double inset = frame.border;
    const double innerWidth = std::max(0.0, frame.width - 2 * inset);
    const double lineHeight = (font.ascent - font.descent) / 1000.0;
    const double size = da.fontSize > 0 ? da.fontSize : kMaxMultilineAutoSize;
    const double row = size * kLineSpacing;
    const ASInt32 top = std::clamp<ASInt32>(static_cast<ASInt32>(Number(Get(w.field, "TI"))), 0,
                                            static_cast<ASInt32>(w.options.size()));
    double y = frame.height - inset;
    std::string rows;
    std::string text = "BT\n" + TextOps(da, font, size);
    for (std::size_t i = static_cast<std::size_t>(top); i < w.options.size() && y > inset; ++i) {
        const bool chosen = std::find(w.selected.begin(), w.selected.end(), w.options[i].value) != w.selected.end();
        if (chosen)
            rows += "q " + std::string(kChosenRowFill) + " " + Num(inset) + " " + Num(y - row) + " " +
                    Num(innerWidth) + " " + Num(row) + " re f Q\n";
        const MeasuredText option(font, w.options[i].text);
        const double baseline = y - row + (row - lineHeight * size) / 2 - font.descent / 1000.0 * size;
        text += "1 0 0 1 " + Num(inset + kTextPadding) + " " + Num(baseline) + " Tm " +
                ShowOps(font, option.Glyphs(0, option.glyphs.size()), size) + "\n";
        y -= row;
    }
    return frame.background + TextSection(frame, rows + text + "ET\n") + frame.foreground;
}

// A form XObject in `cos` with the frame's box and turn.
CosObj NewFormXObject(CosDoc cos, const std::string& content, const WidgetFrame& frame, CosObj resources)
{
    const CosObj dict = VqCosNewDict(cos, 0, 6);
    VqCosDictPut(dict, Atom("Type"), NewName(cos, "XObject"));
    VqCosDictPut(dict, Atom("Subtype"), NewName(cos, "Form"));
    const CosObj bbox = VqCosNewArray(cos, 0, 4);
    const double box[4] = {frame.originX, frame.originY, frame.originX + frame.width, frame.originY + frame.height};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(bbox, i, VqCosNewFixed(cos, 0, static_cast<ASFixed>(std::lround(box[i] * 65536.0))));
    VqCosDictPut(dict, Atom("BBox"), bbox);
    if (frame.rotation != 0) {
        // Readers fit the turned box into Rect, so the matrix needs no offset.
        const int cosine = frame.rotation == 180 ? -1 : 0;
        const int sine = frame.rotation == 90 ? 1 : frame.rotation == 270 ? -1 : 0;
        const int values[6] = {cosine, sine, -sine, cosine, 0, 0};
        const CosObj matrix = VqCosNewArray(cos, 0, 6);
        for (ASInt32 i = 0; i < 6; ++i)
            VqCosArrayPut(matrix, i, VqCosNewInteger(cos, 0, values[i]));
        VqCosDictPut(dict, Atom("Matrix"), matrix);
    }
    if (IsDict(resources))
        VqCosDictPut(dict, Atom("Resources"), resources);
    const VqASStm stm = VqASMemStmOpen(content.data(), static_cast<ASInt32>(content.size()));
    if (!stm)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    CosObj stream{};
    try {
        stream = VqCosInitializeStream(cos, 1, stm, 0, 0, dict, VqCosNewNull(), static_cast<ASInt32>(content.size()));
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);
    return stream;
}

// An object of the form to put into `target`: referred to when it is the
// form's own indirect object, else copied (a direct object has only one
// container; another document needs everything it refers to).
CosObj Placed(CosObj value, CosDoc target)
{
    if (VqCosObjGetDoc(value) == target && VqCosObjIsIndirect(value))
        return value;
    return VqCosObjCopy(value, target, VqCosObjGetDoc(value) == target ? 0 : 1);
}

// The resources of a new appearance in `target`: the kept drawing's, with
// the text's font beside its fonts.
CosObj AppearanceResources(CosDoc target, const WidgetFrame& frame, const AppearanceFont& font)
{
    struct Entries {
        std::vector<std::pair<std::string, CosObj>> items;
    };
    const auto entriesOf = [](CosObj dict) {
        Entries entries;
        if (IsDict(dict))
            VqCosObjEnum(
                dict,
                [](CosObj key, CosObj value, void* data) -> ASBool {
                    static_cast<Entries*>(data)->items.emplace_back(NameOf(key), value);
                    return 1;
                },
                &entries);
        return entries.items;
    };
    const CosObj resources = VqCosNewDict(target, 0, 2);
    const CosObj fonts = VqCosNewDict(target, 0, 1);
    for (const auto& [key, value] : entriesOf(frame.keptResources))
        if (key != "Font" && !key.empty())
            Put(resources, key, Placed(value, target));
    for (const auto& [key, value] : entriesOf(Get(frame.keptResources, "Font")))
        if (key != font.resourceName && !key.empty() &&
            std::none_of(font.standIns.begin(), font.standIns.end(),
                         [&key](const StandInFont& f) { return f.resourceName == key; }))
            Put(fonts, key, Placed(value, target));
    Put(fonts, font.resourceName, Placed(font.dict, target));
    for (const StandInFont& standIn : font.standIns)
        Put(fonts, standIn.resourceName, Placed(standIn.dict, target));
    VqCosDictPut(resources, Atom("Font"), fonts);
    return resources;
}

// Puts `stream` as the normal appearance, dropping the down and rollover
// ones, which would show the old value.
void SetNormalAppearance(CosObj widget, CosObj stream)
{
    const CosDoc cos = VqCosObjGetDoc(widget);
    const CosObj ap = VqCosNewDict(cos, 0, 1);
    VqCosDictPut(ap, Atom("N"), stream);
    VqCosDictPut(widget, Atom("AP"), ap);
}

// Everything a text, combo or list widget's appearance is made of.
struct TextAppearance {
    AppearanceDA da;
    AppearanceFont font;
    WidgetFrame frame;
};

// A scratch home keeps the form as it is (see ScratchHome).
TextAppearance TextAppearanceOf(PDDoc doc, const FieldWidget& w, ScratchHome* scratch)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj acroForm = Get(VqCosDocGetRoot(cos), "AcroForm");
    CosObj daObj = Inherited(w.widget, "DA");
    if (TypeOf(daObj) != CosString)
        daObj = Get(acroForm, "DA");
    TextAppearance a;
    a.da = ParseDA(Bytes(daObj));
    a.font = ResolveFont(doc, w.widget, a.da.fontName, scratch);
    std::string shown;
    if (w.kind == FieldKind::List) {
        for (const FieldOption& option : w.options)
            shown += option.text;
    } else {
        shown = ShownText(w);
    }
    AddStandIns(doc, CodePoints(shown), &a.font, scratch);
    a.frame = FrameOf(w, true);
    return a;
}

std::string TextWidgetContent(const FieldWidget& w, const TextAppearance& a, double dx, double dy)
{
    if (w.kind == FieldKind::List)
        return ListContent(w, a.frame, a.da, a.font);
    return PlacedContent(PlaceText(w, a.frame, a.da, a.font), a.frame, a.da, a.font, dx, dy);
}

void WriteTextWidget(PDDoc doc, const FieldWidget& w)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const TextAppearance a = TextAppearanceOf(doc, w, nullptr);
    const std::string content = TextWidgetContent(w, a, 0, 0);
    SetNormalAppearance(w.widget, NewFormXObject(cos, content, a.frame, AppearanceResources(cos, a.frame, a.font)));
}

// A check mark or a dot for a button widget that has no appearance of its
// own for a state.
std::string ButtonMark(const FieldWidget& w, const WidgetFrame& frame, bool on)
{
    std::string out = frame.background;
    if (!on)
        return out;
    const double s = std::min(frame.width, frame.height);
    const double cx = frame.width / 2, cy = frame.height / 2;
    if (w.kind == FieldKind::Radio) {
        const double r = s / 4, k = r * 0.5523;
        out += "q 0 g " + Num(cx + r) + " " + Num(cy) + " m " + Num(cx + r) + " " + Num(cy + k) + " " + Num(cx + k) +
               " " + Num(cy + r) + " " + Num(cx) + " " + Num(cy + r) + " c " + Num(cx - k) + " " + Num(cy + r) + " " +
               Num(cx - r) + " " + Num(cy + k) + " " + Num(cx - r) + " " + Num(cy) + " c " + Num(cx - r) + " " +
               Num(cy - k) + " " + Num(cx - k) + " " + Num(cy - r) + " " + Num(cx) + " " + Num(cy - r) + " c " +
               Num(cx + k) + " " + Num(cy - r) + " " + Num(cx + r) + " " + Num(cy - k) + " " + Num(cx + r) + " " +
               Num(cy) + " c f Q\n";
    } else {
        out += "q 0 G " + Num(std::max(1.0, s / 10)) + " w 1 J 1 j " + Num(cx - s * 0.3) + " " + Num(cy) + " m " +
               Num(cx - s * 0.08) + " " + Num(cy - s * 0.25) + " l " + Num(cx + s * 0.32) + " " +
               Num(cy + s * 0.28) + " l S Q\n";
    }
    return out;
}

// Gives a button widget that lacks them appearances for its on state and Off.
void EnsureButtonAppearances(PDDoc doc, const FieldWidget& w)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj ap = Get(w.widget, "AP");
    const CosObj normal = Get(ap, "N");
    if (IsDict(normal) && Has(normal, w.onState.c_str()))
        return;
    const WidgetFrame frame = FrameOf(w, false);
    const CosObj states = IsDict(normal) ? normal : VqCosNewDict(cos, 0, 2);
    Put(states, w.onState, NewFormXObject(cos, ButtonMark(w, frame, true), frame, CosObj{}));
    if (!Has(states, "Off"))
        VqCosDictPut(states, Atom("Off"), NewFormXObject(cos, ButtonMark(w, frame, false), frame, CosObj{}));
    if (!IsDict(normal)) {
        const CosObj newAp = IsDict(ap) ? ap : VqCosNewDict(cos, 0, 1);
        VqCosDictPut(newAp, Atom("N"), states);
        if (!IsDict(ap))
            VqCosDictPut(w.widget, Atom("AP"), newAp);
    }
}

}  // namespace

std::string LiteralString(const std::string& bytes)
{
    static const char kOctal[] = "01234567";
    std::string out = "(";
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += '\\';
            out += kOctal[c >> 6];
            out += kOctal[(c >> 3) & 7];
            out += kOctal[c & 7];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

void WriteWidgetAppearance(PDDoc doc, const FieldWidget& w)
{
    switch (w.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List:
        WriteTextWidget(doc, w);
        break;
    case FieldKind::CheckBox:
    case FieldKind::Radio: {
        if (w.onState.empty())
            break;
        EnsureButtonAppearances(doc, w);
        const bool on = w.value == w.onState;
        VqCosDictPut(w.widget, Atom("AS"), NewName(VqCosObjGetDoc(w.widget), on ? w.onState : "Off"));
        break;
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
        break;
    }
}

}  // namespace vq::formfields::detail

namespace vq::formfields {

using namespace vq::hft;
using namespace detail;

void FieldTextLayout::ToPage(double x, double y, double* px, double* py) const
{
    *px = toPage[0] * x + toPage[2] * y + toPage[4];
    *py = toPage[1] * x + toPage[3] * y + toPage[5];
}

bool FieldTextLayout::FromPage(double px, double py, double* x, double* y) const
{
    const double det = toPage[0] * toPage[3] - toPage[1] * toPage[2];
    if (!(std::abs(det) > 1e-12))
        return false;
    const double u = px - toPage[4], v = py - toPage[5];
    *x = (toPage[3] * u - toPage[2] * v) / det;
    *y = (-toPage[1] * u + toPage[0] * v) / det;
    return true;
}

FieldDrawing::~FieldDrawing()
{
    detail::CloseScratch(mPDDoc, mCosDoc);
}

std::optional<FieldTextLayout> LayOutFieldText(PDDoc doc, const FieldWidget& widget)
{
    if (!doc || (widget.kind != FieldKind::Text && widget.kind != FieldKind::Combo))
        return std::nullopt;
    try {
        ScratchHome scratch;
        const TextAppearance a = TextAppearanceOf(doc, widget, &scratch);
        FieldTextLayout layout = PlaceText(widget, a.frame, a.da, a.font).layout;
        // From the frame's own space to the appearance's, whose box may
        // begin elsewhere than 0 0.
        const double ox = a.frame.originX, oy = a.frame.originY;
        for (FieldTextLine& line : layout.lines) {
            line.baseline += oy;
            for (double& x : line.stops)
                x += ox;
        }
        layout.clip = {layout.clip.left + ox, layout.clip.bottom + oy, layout.clip.right + ox, layout.clip.top + oy};
        // The box turned by the appearance's matrix, fitted to Rect.
        const int r = a.frame.rotation;
        const double ma = r == 0 ? 1 : r == 180 ? -1 : 0, mb = r == 90 ? 1 : r == 270 ? -1 : 0;
        const double mc = -mb, md = ma;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const auto& [x, y] : {std::pair{ox, oy}, {ox + a.frame.width, oy}, {ox, oy + a.frame.height},
                                   {ox + a.frame.width, oy + a.frame.height}}) {
            const double tx = ma * x + mc * y, ty = mb * x + md * y;
            x0 = std::min(x0, tx), x1 = std::max(x1, tx);
            y0 = std::min(y0, ty), y1 = std::max(y1, ty);
        }
        if (!(x1 - x0 > 0) || !(y1 - y0 > 0))
            return std::nullopt;
        const double sx = widget.rect.Width() / (x1 - x0), sy = widget.rect.Height() / (y1 - y0);
        const double m[6] = {sx * ma, sy * mb, sx * mc, sy * md, widget.rect.left - sx * x0,
                             widget.rect.bottom - sy * y0};
        std::copy(std::begin(m), std::end(m), std::begin(layout.toPage));
        return layout;
    } catch (const CVqException&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::unique_ptr<FieldDrawing> DrawScrolledText(PDDoc doc, const FieldWidget& widget, double dx, double dy)
{
    if (!doc || (widget.kind != FieldKind::Text && widget.kind != FieldKind::Combo))
        return nullptr;
    try {
        ScratchHome scratch;
        const TextAppearance a = TextAppearanceOf(doc, widget, &scratch);
        const std::string content = TextWidgetContent(widget, a, dx, dy);
        const CosDoc cos = scratch.Cos();
        return scratch.HandOver(NewFormXObject(cos, content, a.frame, AppearanceResources(cos, a.frame, a.font)));
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<FieldDrawing> DrawWidgetValue(CosObj annot)
{
    try {
        if (NameOf(Get(annot, "Subtype")) != "Widget")
            return nullptr;
        const PDDoc doc = VqPDDocFromCosDoc(VqCosObjGetDoc(annot));
        FieldWidget w;
        if (!doc || !ReadWidget(annot, 0, -1, &w))
            return nullptr;
        ScratchHome scratch;
        switch (w.kind) {
        case FieldKind::Text:
        case FieldKind::Combo:
        case FieldKind::List: {
            const TextAppearance a = TextAppearanceOf(doc, w, &scratch);
            const std::string content = TextWidgetContent(w, a, 0, 0);
            const CosDoc cos = scratch.Cos();
            return scratch.HandOver(NewFormXObject(cos, content, a.frame, AppearanceResources(cos, a.frame, a.font)));
        }
        case FieldKind::CheckBox:
        case FieldKind::Radio: {
            // A radio button without appearances cannot tell which state of
            // its group is its own, so only AS turns it on.
            const std::string state = NameOf(Get(annot, "AS"));
            const bool on = state.empty() ? w.kind == FieldKind::CheckBox && w.value != "Off" : state != "Off";
            const WidgetFrame frame = FrameOf(w, false);
            return scratch.HandOver(NewFormXObject(scratch.Cos(), ButtonMark(w, frame, on), frame, CosObj{}));
        }
        case FieldKind::PushButton:
        case FieldKind::Signature:
            break;
        }
    } catch (...) {
    }
    return nullptr;
}

bool DrawnFromValue(CosObj annot)
{
    try {
        if (NameOf(Get(annot, "Subtype")) != "Widget")
            return false;
        const CosObj need = Get(Get(VqCosDocGetRoot(VqCosObjGetDoc(annot)), "AcroForm"), "NeedAppearances");
        if (TypeOf(need) != CosBoolean || !VqCosBooleanValue(need))
            return false;
        FieldWidget w;
        if (!ReadWidget(annot, 0, -1, &w))
            return false;
        return w.kind == FieldKind::Text || w.kind == FieldKind::Combo || w.kind == FieldKind::List;
    } catch (...) {
        return false;
    }
}

}  // namespace vq::formfields
