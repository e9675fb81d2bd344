/*
 * Builds the PDF appearance of form field widgets so that the page shows the field's current
 * value. Entry is by field kind: text, combo and list widgets get a new content stream each time,
 * while check boxes and radio buttons get streams just for missing states and then have AS
 * switched. For text, the DA string is parsed first, then a usable font is resolved, the widget's
 * frame is measured, and the content is laid out from all three. Results are written straight into
 * the document's Cos objects, and a fallback font may be added to the AcroForm on the way.
 */
#include "formfiller/viewer/fields/FieldAppearance.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "formfiller/viewer/fields/FieldCos.h"

namespace vq::formfields::detail {

using namespace vq::hft;

namespace {

// Text sizes that "auto" (0) may choose, and the line spacing of several
// lines, in font sizes.
constexpr double kMinAutoSize = 4;
// Also the size a list box uses outright when its DA gives 0, because lists do no fitting.
constexpr double kMaxMultilineAutoSize = 12;
constexpr double kLineSpacing = 1.15;
// Space between the border and the text.
constexpr double kTextPadding = 2;
// The fill that marks the chosen rows of a list box.
constexpr const char* kChosenRowFill = "0.6 0.75 0.85 rg";
// Widgets larger than this (in points) are not drawn: no page is that big.
constexpr double kMaxWidgetSide = 14400;

// The DA string taken apart: the font's resource name and size, and every
// other operator (colours) as it stands.
struct AppearanceDA {
    // Held without the leading slash. Empty when DA has no usable Tf, which sends ResolveFont
    // straight to the fallback font.
    std::string fontName;
    // 0 means auto: TextContent then picks the size.
    double fontSize = 0;
    // Every operator ends with a space, so TextOps can append the font name directly.
    std::string otherOps;
};

// Only the first character decides: a name, string, array or number start makes an operand,
// anything else an operator. So "/Helv" and "-.5" are operands, "Tf" and "rg" operators.
bool IsOperatorToken(const std::string& token)
{
    if (token.empty() || token[0] == '/' || token[0] == '(' || token[0] == '[')
        return false;
    const char c = token[0];
    return !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.');
}

// Reads postfix style: operands pile up until an operator takes them, and the pile is emptied
// after every operator, known or not. "/Helv 12 Tf 0 0 1 rg" gives the name "Helv", size 12 and
// otherOps "0 0 1 rg ". A later Tf replaces an earlier one, while colour operators add up in their
// order.
AppearanceDA ParseDA(const std::string& da)
{
    AppearanceDA out;
    std::vector<std::string> operands;
    std::string token;
    const auto flush = [&]() {
        if (token.empty())
            return;
        if (IsOperatorToken(token)) {
            // Indexing [0] on an operand is valid because flush returns early on an empty token
            // and so never stores one.
            if (token == "Tf" && operands.size() >= 2 && operands[operands.size() - 2][0] == '/') {
                out.fontName = operands[operands.size() - 2].substr(1);
                out.fontSize = std::atof(operands.back().c_str());
                // A negative, non-finite or huge size would break the layout arithmetic, so it is
                // treated as auto.
                if (!std::isfinite(out.fontSize) || out.fontSize < 0 || out.fontSize > 1000)
                    out.fontSize = 0;
            } else if (token == "g" || token == "rg" || token == "k" || token == "G" || token == "RG" || token == "K") {
                // Just the colour operators are carried over. Others, such as a Tm, are dropped
                // with their operands, since TextContent positions the text itself.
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
            // A slash starts a new name even without white space before it, so "0 g/Helv 12 Tf"
            // still splits into five tokens.
            flush();
            token += c;
        } else {
            token += c;
        }
    }
    // The last token has no white space after it to trigger the flush.
    flush();
    // Without any colour operator the text is drawn in black.
    if (out.otherOps.empty())
        out.otherOps = "0 g ";
    return out;
}

// A font that text can be written in: its dictionary, its widths and the
// code of each Unicode character its encoding holds.
struct AppearanceFont {
    std::string resourceName;
    CosObj dict{};
    // Indexed by character code, in thousandths of the font size.
    std::array<double, 256> widths{};
    std::unordered_map<char32_t, unsigned char> codes;
    // Ascent and descent keep these defaults when the font's descriptor has no plausible pair.
    double ascent = 718;
    double descent = -207;

    // The result is in font sizes, so callers multiply by the size to get points: widths 500 and
    // 250 give 0.75, which at size 12 is 9 points.
    double Width(const std::string& bytes) const
    {
        double total = 0;
        for (const char c : bytes)
            total += widths[static_cast<unsigned char>(c)];
        return total / 1000.0;
    }

    // The bytes of text in this font; characters it cannot show become "?".
    std::string Encode(const std::string& utf8) const
    {
        // One byte comes out per character shown. If the font lacks "?" as well, the character is
        // dropped and the result is shorter than the text.
        std::string out;
        for (const char32_t c : CodePoints(utf8)) {
            const auto found = codes.find(c);
            if (found != codes.end())
                out += static_cast<char>(found->second);
            else if (const auto mark = codes.find(U'?'); mark != codes.end())
                out += static_cast<char>(mark->second);
        }
        return out;
    }
};

// Accepts fonts whose text is one byte per character. The 256-entry tables, Encode and the comb
// layout depend on that, so composite Type0 fonts are refused.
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
    // ResolveFont passes the same object to several attempts, so codes from an earlier one must
    // not survive.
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
    // The two values are taken as a pair or not at all. A missing Ascent counts as 0, fails the
    // test and leaves both defaults in place.
    if (ascent > 0 && ascent < 2000 && descent <= 0 && descent > -2000) {
        font->ascent = ascent;
        font->descent = descent;
    }
    font->dict = dict;
    font->resourceName = resourceName;
    return true;
}

// The form's Helvetica, put into the AcroForm's DR under "Helv" the first
// time a field's own font cannot be used.
CosObj FallbackFont(PDDoc doc, std::string* name)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj root = VqCosDocGetRoot(cos);
    CosObj acroForm = Get(root, "AcroForm");
    if (!IsDict(acroForm)) {
        acroForm = VqCosNewDict(cos, 0, 2);
        VqCosDictPut(root, Atom("AcroForm"), acroForm);
    }
    // Each level that is missing or is not a dictionary is created and attached before going
    // deeper, so the new font ends up reachable from the root.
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
    // A name of ours that a form already uses for another font is not taken.
    std::string candidate = "Helv";
    // Tries "Helv", "Helv1", "Helv2" and so on, stopping at a font that can be reused or at a free
    // name. Later calls therefore find the font made by the first one instead of adding another.
    for (int n = 1; Has(fonts, candidate.c_str()); ++n) {
        const CosObj existing = Get(fonts, candidate.c_str());
        // The encoding has to match as well as the base font, because the text bytes written later
        // depend on it.
        if (SimpleFont(existing) && NameOf(Get(existing, "BaseFont")) == "Helvetica" &&
            NameOf(Get(existing, "Encoding")) == "WinAnsiEncoding") {
            *name = candidate;
            return existing;
        }
        candidate = "Helv" + std::to_string(n);
    }
    // An indirect object, so that DR and the resources of many widgets can refer to the same font.
    const CosObj font = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(font, Atom("Type"), NewName(cos, "Font"));
    VqCosDictPut(font, Atom("Subtype"), NewName(cos, "Type1"));
    VqCosDictPut(font, Atom("BaseFont"), NewName(cos, "Helvetica"));
    VqCosDictPut(font, Atom("Encoding"), NewName(cos, "WinAnsiEncoding"));
    VqCosDictPut(fonts, Atom(candidate.c_str()), font);
    *name = candidate;
    return font;
}

// The DA font from the widget's or field's DR, then the form's DR; the
// form's Helvetica when it is missing or cannot be written in.
AppearanceFont ResolveFont(PDDoc doc, CosObj widget, const std::string& name)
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
    // Also reached when DA names no font. The name may differ from the one in DA, which is why
    // later steps use font.resourceName and not da.fontName.
    std::string fallbackName;
    const CosObj fallback = FallbackFont(doc, &fallbackName);
    // With no font left to try, the write is given up before the widget has been touched.
    if (!LoadFont(fallback, fallbackName, &font))
        throw CVqException::FromCode(kVqErrBadParameter);
    return font;
}

// The array's length selects gray, RGB or CMYK: three entries with stroke set give the three
// numbers followed by "RG ". Any other length, or no array, gives an empty string, which FrameOf
// takes as nothing to paint.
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

// The box a widget draws in: its size in its own (unrotated) space, the
// rotation matrix of MK's R, background and border.
struct WidgetFrame {
    double width = 0;
    double height = 0;
    double border = 0;
    int rotation = 0;  // quarter turns of MK's R: 0, 90, 180 or 270
    // Ready-made operators for both fill and border, each in its own q/Q pair so that their
    // colours and line width do not reach the text.
    std::string background;
};

WidgetFrame FrameOf(const FieldWidget& w)
{
    WidgetFrame frame;
    frame.width = std::clamp(w.rect.Width(), 0.0, kMaxWidgetSide);
    frame.height = std::clamp(w.rect.Height(), 0.0, kMaxWidgetSide);
    const CosObj mk = Get(w.widget, "MK");
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90. An angle
    // that is not a quarter turn is ignored.
    const int rotation = ((static_cast<int>(Number(Get(mk, "R"))) % 360) + 360) % 360;
    if (rotation % 90 == 0)
        frame.rotation = rotation;
    // Drawing happens before the rotation, so a Rect of 100 by 20 turned by 90 is laid out as 20
    // wide and 100 high.
    if (frame.rotation == 90 || frame.rotation == 270)
        std::swap(frame.width, frame.height);
    const CosObj bs = Get(w.widget, "BS");
    const std::string bc = ColorOps(Get(mk, "BC"), true);
    // With a BS dictionary the width defaults to 1 even if no border colour is set; the space is
    // then kept free although no line is drawn. Without BS, a border exists only when BC gives a
    // colour.
    double border = IsDict(bs) ? Number(Get(bs, "W"), 1) : (bc.empty() ? 0 : 1);
    // At most a quarter of the shorter side, so the insets of both sides leave at least half of
    // it: a height of 20 allows a border of 5 and keeps 10.
    border = std::clamp(border, 0.0, std::min(frame.width, frame.height) / 4);
    frame.border = border;
    std::string& out = frame.background;
    const std::string bg = ColorOps(Get(mk, "BG"), false);
    if (!bg.empty())
        out += "q " + bg + "0 0 " + Num(frame.width) + " " + Num(frame.height) + " re f Q\n";
    if (!bc.empty() && border > 0) {
        // Only the underline style is drawn differently; other styles become a plain rectangle. A
        // stroke is centred on its path, hence the offset of half the border: a width of 2 starts
        // at 1 and covers 0 to 2.
        const std::string style = NameOf(Get(bs, "S"));
        if (style == "U")
            out += "q " + bc + Num(border) + " w 0 " + Num(border / 2) + " m " + Num(frame.width) + " " +
                   Num(border / 2) + " l S Q\n";
        else
            out += "q " + bc + Num(border) + " w " + Num(border / 2) + " " + Num(border / 2) + " " +
                   Num(frame.width - border) + " " + Num(frame.height - border) + " re S Q\n";
    }
    return frame;
}

// Splits text into the lines a box of `width` holds: at line breaks, then
// between words, then inside a word that alone is too wide.
std::vector<std::string> WrapLines(const AppearanceFont& font, const std::string& utf8, double size, double width)
{
    // Starts with one paragraph, so empty text still yields one empty line. A CR LF pair counts as
    // a single break.
    std::vector<std::string> paragraphs(1);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += utf8[i];
        }
    }
    // Measures the encoded bytes, so a character replaced by "?" counts with the width that is
    // really drawn.
    const auto measure = [&](const std::string& text) { return font.Width(font.Encode(text)) * size; };
    const double space = measure(" ");
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        std::string line;
        double lineWidth = 0;
        // Adds the word to the current line or stores that line and starts a new one. With a width
        // of 100, a line of 60, a space of 5 and a word of 40 need 105, so the word moves down.
        // The last line stays in `line` for the paragraph's end to store.
        const auto placeWord = [&](const std::string& word) {
            const double wordWidth = measure(word);
            if (!line.empty() && lineWidth + space + wordWidth <= width) {
                line += " " + word;
                lineWidth += space + wordWidth;
                return;
            }
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            lineWidth = 0;
            if (wordWidth <= width) {
                line = word;
                lineWidth = wordWidth;
                return;
            }
            for (const char32_t c : CodePoints(word)) {
                const std::string one = Utf8Of(c);
                const double w = measure(one);
                // The check for an empty line lets every line take at least one character, so even
                // a width of 0 makes progress. What remains of the word stays open for the next
                // word to join.
                if (!line.empty() && lineWidth + w > width) {
                    lines.push_back(line);
                    line.clear();
                    lineWidth = 0;
                }
                line += one;
                lineWidth += w;
            }
        };
        std::string word;
        // Empty words are skipped, so runs of spaces shrink to one and those at either end of a
        // paragraph vanish.
        for (const char c : paragraph) {
            if (c == ' ') {
                if (!word.empty())
                    placeWord(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty())
            placeWord(word);
        // Stored even when empty, so that blank lines keep their height.
        lines.push_back(line);
    }
    return lines;
}

std::string TextOps(const AppearanceDA& da, const AppearanceFont& font, double size)
{
    return da.otherOps + "/" + font.resourceName + " " + Num(size) + " Tf\n";
}

// The content of a text, combo or list widget.
std::string TextContent(const FieldWidget& w, const WidgetFrame& frame, const AppearanceDA& da,
                        const AppearanceFont& font)
{
    const double inset = frame.border;
    const double innerWidth = std::max(0.0, frame.width - 2 * inset);
    const double innerHeight = std::max(0.0, frame.height - 2 * inset);
    const double textWidth = std::max(0.0, innerWidth - 2 * kTextPadding);
    // Height from descent to ascent in font sizes; the default metrics give (718 + 207) / 1000 =
    // 0.925.
    const double lineHeight = (font.ascent - font.descent) / 1000.0;
    std::string out = frame.background;
    // Clips to the area inside the border, so text that is too long or too tall cannot paint over
    // it. Each branch below has to close this with ET, Q and EMC in that order.
    out += "/Tx BMC\nq\n" + Num(inset) + " " + Num(inset) + " " + Num(innerWidth) + " " + Num(innerHeight) +
           " re W n\n";

    if (w.kind == FieldKind::List) {
        const double size = da.fontSize > 0 ? da.fontSize : kMaxMultilineAutoSize;
        const double row = size * kLineSpacing;
        // A top index past the end is held at the option count, which draws no rows.
        const ASInt32 top = std::clamp<ASInt32>(static_cast<ASInt32>(Number(Get(w.field, "TI"))), 0,
                                                static_cast<ASInt32>(w.options.size()));
        double y = frame.height - inset;
        // Row fills go to `out` and the text is collected apart, because path operators may not
        // stand between BT and ET. It also puts the fills beneath the text.
        std::string text = "BT\n" + TextOps(da, font, size);
        // Stops once a row would start at or below the lower border; the last row may be cut by
        // the clip.
        for (std::size_t i = static_cast<std::size_t>(top); i < w.options.size() && y > inset; ++i) {
            const bool chosen =
                std::find(w.selected.begin(), w.selected.end(), w.options[i].value) != w.selected.end();
            if (chosen)
                out += "q " + std::string(kChosenRowFill) + " " + Num(inset) + " " + Num(y - row) + " " +
                       Num(innerWidth) + " " + Num(row) + " re f Q\n";
            const std::string bytes = font.Encode(w.options[i].text);
            // Centres the glyph height in the row and then steps up by the descent. At size 12
            // with default metrics the row is 13.8 and the glyphs 11.1, so the baseline lies 1.35
            // + 2.484 above the row's bottom.
            const double baseline = y - row + (row - lineHeight * size) / 2 - font.descent / 1000.0 * size;
            text += "1 0 0 1 " + Num(inset + kTextPadding) + " " + Num(baseline) + " Tm " + LiteralString(bytes) +
                    " Tj\n";
            y -= row;
        }
        out += text + "ET\nQ\nEMC\n";
        return out;
    }

    // A combo shows the text of the first option whose value matches; a value that matches none is
    // shown as it is.
    std::string shown = w.value;
    if (w.kind == FieldKind::Combo) {
        for (const FieldOption& option : w.options)
            if (option.value == w.value) {
                shown = option.text;
                break;
            }
    }
    // Counts code points, not bytes, so an accented letter in UTF-8 gives one star.
    if (w.password)
        shown = std::string(CodePoints(shown).size(), '*');

    if (w.multiline && w.kind == FieldKind::Text) {
        double size = da.fontSize;
        std::vector<std::string> lines;
        if (size > 0) {
            lines = WrapLines(font, shown, size, textWidth);
        } else {
            // The largest size up to 12 whose lines all fit the box's height.
            for (size = kMaxMultilineAutoSize;; size -= 0.5) {
                // Wrapping depends on the size, so the lines are made anew for each step.
                lines = WrapLines(font, shown, size, textWidth);
                // At size 4 the loop ends whether the text fits or not. With 36 points available,
                // three lines need 41.4 at size 12 and 36.2 at 10.5, so 10 is taken if the text
                // still wraps to three.
                if (size <= kMinAutoSize || lines.size() * size * kLineSpacing <= innerHeight - 2 * kTextPadding)
                    break;
            }
        }
        std::string text = "BT\n" + TextOps(da, font, size);
        // Puts the ascent of the first line at the top padding; later lines step down from there
        // and the clip cuts those that do not fit.
        double baseline = frame.height - inset - kTextPadding - font.ascent / 1000.0 * size;
        for (const std::string& line : lines) {
            const std::string bytes = font.Encode(line);
            const double width = font.Width(bytes) * size;
            double x = inset + kTextPadding;
            if (w.quadding == 1)
                x = (frame.width - width) / 2;
            else if (w.quadding == 2)
                x = frame.width - inset - kTextPadding - width;
            text += "1 0 0 1 " + Num(x) + " " + Num(baseline) + " Tm " + LiteralString(bytes) + " Tj\n";
            baseline -= size * kLineSpacing;
        }
        out += text + "ET\nQ\nEMC\n";
        return out;
    }

    const std::string bytes = font.Encode(shown);
    const double unitWidth = font.Width(bytes);
    const bool comb = w.comb && w.maxLength > 0 && w.kind == FieldKind::Text;
    double size = da.fontSize;
    if (size <= 0) {
        // Fills the height first: 20 points inside the border leave 16, and 16 / 0.925 is about
        // 17.3. Text too wide at that size is then shrunk to the width, but not below 4. Combs
        // skip the shrinking because their characters are spread over cells.
        size = std::max(kMinAutoSize, (innerHeight - 2 * kTextPadding) / lineHeight);
        if (!comb && unitWidth > 0 && unitWidth * size > textWidth)
            size = std::max(kMinAutoSize, textWidth / unitWidth);
    }
    const double baseline = inset + (innerHeight - lineHeight * size) / 2 - font.descent / 1000.0 * size;
    std::string text = "BT\n" + TextOps(da, font, size);
    if (comb) {
        const double cell = innerWidth / w.maxLength;
        // Bytes beyond maxLength have no cell and are not drawn. Each glyph is centred in its own:
        // with cells of 20, a glyph 6 wide in the second starts at 27 from the inset.
        for (std::size_t i = 0; i < bytes.size() && i < static_cast<std::size_t>(w.maxLength); ++i) {
            const std::string one(1, bytes[i]);
            const double x = inset + cell * static_cast<double>(i) + (cell - font.Width(one) * size) / 2;
            text += "1 0 0 1 " + Num(x) + " " + Num(baseline) + " Tm " + LiteralString(one) + " Tj\n";
        }
    } else {
        const double width = unitWidth * size;
        double x = inset + kTextPadding;
        if (w.quadding == 1)
            x = (frame.width - width) / 2;
        else if (w.quadding == 2)
            x = frame.width - inset - kTextPadding - width;
        text += "1 0 0 1 " + Num(x) + " " + Num(baseline) + " Tm " + LiteralString(bytes) + " Tj\n";
    }
    out += text + "ET\nQ\nEMC\n";
    return out;
}

// `resources` may be a null object, as for button marks, which use paths only; the stream then has
// no Resources entry.
CosObj NewFormXObject(CosDoc cos, const std::string& content, const WidgetFrame& frame, CosObj resources)
{
    const CosObj dict = VqCosNewDict(cos, 0, 6);
    VqCosDictPut(dict, Atom("Type"), NewName(cos, "XObject"));
    VqCosDictPut(dict, Atom("Subtype"), NewName(cos, "Form"));
    const CosObj bbox = VqCosNewArray(cos, 0, 4);
    // The fixed format has 16 fraction bits and ends just below 32768, so the cap FrameOf puts on
    // both sides is what keeps this conversion in range.
    const double box[4] = {0, 0, frame.width, frame.height};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(bbox, i, VqCosNewFixed(cos, 0, static_cast<ASFixed>(std::lround(box[i] * 65536.0))));
    VqCosDictPut(dict, Atom("BBox"), bbox);
    if (frame.rotation != 0) {
        // Readers fit the turned box into Rect, so the matrix needs no offset.
        const int cosine = frame.rotation == 180 ? -1 : 0;
        const int sine = frame.rotation == 90 ? 1 : frame.rotation == 270 ? -1 : 0;
        // For 90 this is 0 1 -1 0 0 0, which takes (x, y) to (-y, x), a counterclockwise quarter
        // turn.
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
        // The memory stream has to be closed on failure too, before the exception goes on to the
        // caller.
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);
    return stream;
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

// The font must be resolved before the content is laid out, since widths and byte codes come from
// it. The widget changes only in the last step, so a failure earlier leaves its old appearance in
// place.
void WriteTextWidget(PDDoc doc, const FieldWidget& w)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    const CosObj acroForm = Get(VqCosDocGetRoot(cos), "AcroForm");
    CosObj daObj = Inherited(w.widget, "DA");
    if (TypeOf(daObj) != CosString)
        daObj = Get(acroForm, "DA");
    const AppearanceDA da = ParseDA(Bytes(daObj));
    const AppearanceFont font = ResolveFont(doc, w.widget, da.fontName);
    const WidgetFrame frame = FrameOf(w);
    const std::string content = TextContent(w, frame, da, font);

    // The stream's resources hold just the one font, under the same name that TextOps writes
    // before Tf.
    const CosObj resources = VqCosNewDict(cos, 0, 1);
    const CosObj fonts = VqCosNewDict(cos, 0, 1);
    // A font held directly in DR has only one container: the stream gets a copy.
    Put(fonts, font.resourceName, VqCosObjIsIndirect(font.dict) ? font.dict : VqCosObjCopy(font.dict, cos, 1));
    VqCosDictPut(resources, Atom("Font"), fonts);
    SetNormalAppearance(w.widget, NewFormXObject(cos, content, frame, resources));
}

// A check mark or a dot for a button widget that has no appearance of its
// own for a state.
std::string ButtonMark(const FieldWidget& w, const WidgetFrame& frame, bool on)
{
    // The off state shows background and border alone.
    std::string out = frame.background;
    if (!on)
        return out;
    const double s = std::min(frame.width, frame.height);
    const double cx = frame.width / 2, cy = frame.height / 2;
    if (w.kind == FieldKind::Radio) {
        // The radius is a quarter of the shorter side, so the dot is half as wide as the box. Four
        // curves, each a quarter of the circle, start and end at its right edge, with k placing
        // their control points.
        const double r = s / 4, k = r * 0.5523;
        out += "q 0 g " + Num(cx + r) + " " + Num(cy) + " m " + Num(cx + r) + " " + Num(cy + k) + " " + Num(cx + k) +
               " " + Num(cy + r) + " " + Num(cx) + " " + Num(cy + r) + " c " + Num(cx - k) + " " + Num(cy + r) + " " +
               Num(cx - r) + " " + Num(cy + k) + " " + Num(cx - r) + " " + Num(cy) + " c " + Num(cx - r) + " " +
               Num(cy - k) + " " + Num(cx - k) + " " + Num(cy - r) + " " + Num(cx) + " " + Num(cy - r) + " c " +
               Num(cx + k) + " " + Num(cy - r) + " " + Num(cx + r) + " " + Num(cy - k) + " " + Num(cx + r) + " " +
               Num(cy) + " c f Q\n";
    } else {
        // In a box of 20 by 20 the line runs from (4, 10) down to (8.4, 5) and up to (16.4, 15.6),
        // 2 points thick. Small boxes keep a thickness of at least 1.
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
    // A widget that already draws its on state keeps its own look.
    if (IsDict(normal) && Has(normal, w.onState.c_str()))
        return;
    const WidgetFrame frame = FrameOf(w);
    // An existing dictionary is extended in place, so states under other names stay.
    const CosObj states = IsDict(normal) ? normal : VqCosNewDict(cos, 0, 2);
    Put(states, w.onState, NewFormXObject(cos, ButtonMark(w, frame, true), frame, CosObj{}));
    if (!Has(states, "Off"))
        VqCosDictPut(states, Atom("Off"), NewFormXObject(cos, ButtonMark(w, frame, false), frame, CosObj{}));
    // Only a newly made dictionary needs attaching, and an existing AP keeps its other entries.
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
        // Bytes from 0x80 up may be negative as char, and shifting those would index outside
        // kOctal.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += '\\';
            // Always three digits, so a digit that follows in the text is not read as part of the
            // escape: 0xE9 becomes \351.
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
        // Without a name for the on state there is nothing AS could select, so the widget is left
        // alone.
        if (w.onState.empty())
            break;
        // Must come before AS is set, so that the state it names has an appearance.
        EnsureButtonAppearances(doc, w);
        // In a radio group each widget compares the value with its own on state, so those that do
        // not match turn to Off.
        const bool on = w.value == w.onState;
        VqCosDictPut(w.widget, Atom("AS"), NewName(VqCosObjGetDoc(w.widget), on ? w.onState : "Off"));
        break;
    }
    // These kinds get no appearance here, and whatever they have stays unchanged.
    case FieldKind::PushButton:
    case FieldKind::Signature:
        break;
    }
}

}  // namespace vq::formfields::detail
