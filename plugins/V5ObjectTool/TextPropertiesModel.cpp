/*
 * Decides what the Text Properties dialog shows and which attributes it gives back, with no window
 * code. TextPropertiesExecute builds a model from the edit's attributes and the font list, fills
 * it, hands it to the registered window and, on OK, stores and applies the result. FillControls
 * ends with a snapshot of the controls' values, and ReadControls compares the present values with
 * it to find what to change. Selections are indices, and font names and font entries share one
 * index.
 */
#include "plugins/V5ObjectTool/TextPropertiesModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/VqSysFonts.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"

namespace v5objtool {

namespace {

TextPropertiesWindow gTextPropertiesWindow = nullptr;

std::string PropsInt(const char* format, long value)
{
    // The format must take exactly one long. Its result has to be spelled like the list items, as
    // in "3 pt", because SelectOrInsert compares texts.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool StartsWithNoCase(const std::string& name, const std::string& prefix)
{
    if (prefix.size() > name.size())
        return false;
    // An empty prefix matches every name. The casts are needed because tolower is undefined for
    // negative values, which the bytes of a UTF-8 name can have as plain char.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The number a list text starts with (after dropping its unit).
double PropsNumber(const std::string& text, std::size_t dropLast)
{
    // "3 pt" less 3 characters gives 3, "90%" less 1 gives 90. A text no longer than its unit
    // gives 0.
    const std::string number = text.size() > dropLast ? text.substr(0, text.size() - dropLast) : std::string();
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace

std::string TextPropsChoice::Selected() const
{
    return selection >= 0 && selection < static_cast<int>(items.size()) ? items[selection] : std::string();
}

void TextPropsChoice::SelectOrInsert(const std::string& text)
{
    const auto found = std::find(items.begin(), items.end(), text);
    if (found != items.end()) {
        selection = static_cast<int>(found - items.begin());
        return;
    }
    // The new item goes to the front, not in numeric order: "8 pt" becomes item 0 and "1 pt" moves
    // to 1. Indices taken earlier would be off by one.
    items.insert(items.begin(), text);
    selection = 0;
}

namespace {

// What the dialog tells of a font: only a font with a subset tag is called
// a subset; a document font the file carries whole is embedded, and one it
// does not carry is drawn from the system's fonts, like an installed one.
ASInt32 InformationKind(const FontEntry& font)
{
    if (font.kind == kSystemFont)
        return kSystemFont;
    // The tag is six characters and a plus, as in ABCDEF+Arial, with at least one character after
    // it.
    if (font.name.size() > 7 && font.name[6] == '+')
        return kSubsetOrUnmatchedFont;
    return font.embedded ? kDocumentFontWithSystemFont : kSystemFont;
}

}  // namespace

TextPropertiesModel::TextPropertiesModel(const TextAttributes& attributes, const std::vector<FontEntryRef>& fonts)
    : mAttributes(attributes), mFonts(fonts)
{
    for (const auto& f : mFonts)
        fontNames.push_back(f->name);
    // Spelled as FormatSize writes sizes, "12" and not "12.0", or FillControls would not find the
    // line's size here.
    sizeNames = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};
    width.items = {"1 pt", "2 pt", "3 pt", "4 pt", "5 pt", "6 pt"};
    // Character and word spacing are listed in thousandths: "-25" stands for -0.025.
    charSpacing.items = {"-100", "-75", "-50", "-25", "-10", "-5", "0", "5", "10", "25", "50", "100"};
    scaling.items = {"80%", "90%", "100%", "110%", "120%"};
    wordSpacing.items = {"-200", "-100", "-75", "-50", "-25", "-10", "-5", "0", "5", "10", "25", "50", "100", "200"};
    rise.items = {"-4", "-3", "-2", "-1", "0", "4", "6", "8", "10", "11", "12", "14"};
}

void TextPropertiesModel::FillControls()
{
    const TextAttributes& at = mAttributes;
    fontText = at.font ? at.font->name : std::string();
    // With no font, or one not listed, the first row is selected and UpdateFontInfo shows its
    // name. The snapshot records that row too, so OK applies no font unless the selection changes.
    fontSelection = fontNames.empty() ? -1 : 0;
    if (at.font) {
        // The attributes' own entry first: a font both used and installed
        // is listed twice under one name.
        const auto same = std::find(mFonts.begin(), mFonts.end(), at.font);
        const auto named = std::find(fontNames.begin(), fontNames.end(), at.font->name);
        if (same != mFonts.end())
            fontSelection = static_cast<int>(same - mFonts.begin());
        else if (named != fontNames.end())
            fontSelection = static_cast<int>(named - fontNames.begin());
    }
    // The size as the line has it, to a hundredth, within the range.
    size = std::round(std::clamp(at.size, 8.0, 72.0) * 100) / 100;
    // The size shown can differ from the line's: 6 shows as 8, and 10.456 as 10.46 with no row
    // selected. The line keeps its own unless the user changes it.
    const auto sized = std::find(sizeNames.begin(), sizeNames.end(), FormatSize(size));
    sizeSelection = sized != sizeNames.end() ? static_cast<int>(sized - sizeNames.begin()) : -1;
    fill = at.fill;
    caseSelection = std::clamp(at.caseMode, 0, 2);
    outline = at.renderMode == 1 || at.renderMode == 2 ? 1 : 0;
    stroke = at.stroke;
    // Each value is brought to its list's whole numbers: a width of 2.6 selects "3 pt", a
    // character spacing of 0.1 selects "100".
    width.SelectOrInsert(PropsInt("%ld pt", std::lround(at.lineWidth)));
    charSpacing.SelectOrInsert(PropsInt("%ld", static_cast<long>(at.charSpacing * 1000)));
    wordSpacing.SelectOrInsert(PropsInt("%ld", static_cast<long>(at.wordSpacing * 1000)));
    scaling.SelectOrInsert(PropsInt("%ld", std::lround(at.hScale)) + "%");
    rise.SelectOrInsert(PropsInt("%ld", std::lround(at.rise)));
    UpdateFontInfo();
    // Must stay last: the calls above still change selections, and an earlier snapshot would make
    // ReadControls report changes the user never made.
    mShown = Snapshot();
}

void TextPropertiesModel::UpdateFontInfo()
{
    // With no row selected, the typed text and the message about it stay. A click on Outline comes
    // through here too, and replaces a typed name with that of the font standing in for it.
    if (fontSelection < 0 || fontSelection >= static_cast<int>(mFonts.size()))
        return;
    fontText = fontNames[fontSelection];
    ShowKindInfo();
}

void TextPropertiesModel::ShowKindInfo()
{
    mUnknownFont = false;
    mStandingIn = false;
    if (fontSelection < 0 || fontSelection >= static_cast<int>(mFonts.size()))
        return;
    switch (InformationKind(*mFonts[fontSelection])) {
    case kSystemFont:
        info = "The font selected is a system font and you can edit its properties.";
        icon = 0;
        break;
    case kDocumentFontWithSystemFont:
        info = "The font selected is embedded and you can edit its properties.";
        icon = 1;
        break;
    case kSubsetOrUnmatchedFont:
        info = "The properties above are not editable or may cause problems because the font selected is subset.";
        icon = 2;
        break;
    default:
        info.clear();
        break;
    }
}

void TextPropertiesModel::SizeChosen()
{
    if (sizeSelection >= 0 && sizeSelection < static_cast<int>(sizeNames.size()))
        size = ParseSize(sizeNames[sizeSelection].c_str());
}

void TextPropertiesModel::FindFontByPrefix()
{
    const int n = static_cast<int>(fontNames.size());
    // What the information said of a name no font has goes once one does.
    const bool told = mUnknownFont || mStandingIn;
    // Starts one past the selected row and tries that row last: with 5 fonts and row 3 selected
    // the order is 4, 0, 1, 2, 3; with none selected it is 0 to 4. An empty list skips the loop
    // and its division by n.
    for (int k = 1; k <= n; ++k) {
        const int i = (std::max(fontSelection, -1) + k) % n;
        if (StartsWithNoCase(fontNames[i], fontText)) {
            fontSelection = i;
            if (told)
                ShowKindInfo();
            return;
        }
    }
    mUnknownFont = false;
    mStandingIn = false;
    // An empty text gets this far only when the list is empty, since it begins every name.
    fontSelection = fontText.empty() ? -1 : NearestInstalled(fontText);
    if (fontText.empty())
        return;
    icon = 2;
    if (fontSelection < 0) {
        mUnknownFont = true;
        info = "There is no font named \"" + fontText + "\".";
        return;
    }
    mStandingIn = true;
    info = "\"" + fontText + "\" is not installed: " + fontNames[fontSelection] +
           ", the nearest installed font, will be used.";
}

int TextPropertiesModel::NearestInstalled(const std::string& name) const
{
    std::vector<std::string> paths;
    if (!vq::sys::NearestInstalledFaces(vq::sys::WishForFont(name, 0), U'a', paths))
        return -1;
    // Paths are tried in the order they came back, and the first that exactly equals a listed
    // system font's path wins. Document fonts are passed over, so what stands in is an installed
    // font.
    for (const std::string& path : paths)
        for (std::size_t i = 0; i < mFonts.size(); ++i)
            if (mFonts[i]->kind == kSystemFont && !mFonts[i]->path.empty() && mFonts[i]->path == path)
                return static_cast<int>(i);
    return -1;
}

std::string TextPropertiesModel::FontRefusal() const
{
    if (!mUnknownFont)
        return {};
    return "There is no font named \"" + fontText + "\" and no installed font to take its place. Choose a font of the list.";
}

TextPropertiesModel::Shown TextPropertiesModel::Snapshot() const
{
    // Filled by position, so the order must follow Shown's fields; most are int, and a swap would
    // compile unnoticed.
    return Shown{fontSelection,         size,          caseSelection,         outline,
                 width.selection,       charSpacing.selection, wordSpacing.selection, scaling.selection,
                 rise.selection,        fill,          stroke};
}

TextAttributes TextPropertiesModel::ReadControls() const
{
    // Starts from the attributes as they came, so unmarked fields keep their exact values.
    // FillControls must have run, as the comparison is with its snapshot.
    TextAttributes at = mAttributes;
    at.changes = 0;
    const Shown now = Snapshot();
    // Compares rows, not names: picking the other of two fonts with one name is a change, while
    // losing the selection is not.
    if (now.fontSelection != mShown.fontSelection && now.fontSelection >= 0 &&
        now.fontSelection < static_cast<int>(mFonts.size())) {
        at.font = mFonts[now.fontSelection];
        at.changes |= kChangeFont;
    }
    if (now.size != mShown.size) {
        at.size = size;
        at.changes |= kChangeSize;
    }
    if (now.fill != mShown.fill && fill != kAutomaticColour && fill != kNoColour) {
        at.fill = fill;
        at.changes |= kChangeFill;
    }
    if (now.caseSelection != mShown.caseSelection) {
        at.caseMode = caseSelection;
        at.changes |= kChangeCase;
    }
    // Outline: turning it on or off sets the render mode; while it stays on,
    // a new width or colour keeps the mode the text had.
    if (now.outline != mShown.outline) {
        at.renderMode = outline ? 2 : 0;
        at.changes |= kChangeOutline;
    }
    if (outline && (now.outline != mShown.outline || now.width != mShown.width || now.stroke != mShown.stroke)) {
        // A new colour alone keeps the exact width: 1.3 shows as "1 pt" but is not rounded.
        // Turning the outline on takes the width shown, even if the user never touched it.
        if (now.width != mShown.width || now.outline != mShown.outline)
            at.lineWidth = PropsNumber(width.Selected(), 3);
        if (stroke != kAutomaticColour && stroke != kNoColour)
            at.stroke = stroke;
        at.changes |= kChangeOutline;
    }
    if (now.charSpacing != mShown.charSpacing) {
        at.charSpacing = std::strtod(charSpacing.Selected().c_str(), nullptr) / 1000.0;
        at.changes |= kChangeCharSpacing;
    }
    if (now.wordSpacing != mShown.wordSpacing) {
        at.wordSpacing = std::strtod(wordSpacing.Selected().c_str(), nullptr) / 1000.0;
        at.changes |= kChangeWordSpacing;
    }
    if (now.scaling != mShown.scaling) {
        at.hScale = PropsNumber(scaling.Selected(), 1);
        at.changes |= kChangeScaling;
    }
    if (now.rise != mShown.rise) {
        at.rise = std::strtod(rise.Selected().c_str(), nullptr);
        at.changes |= kChangeRise;
    }
    return at;
}

// A size as the box writes sizes: to a hundredth of a point, without
// trailing zeros, whatever the process's locale.
std::string FormatSize(double size)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::round(size * 100) / 100,
                                 std::chars_format::fixed, 2);
    std::string text(buffer, r.ptr);
    // Two decimals are always there, so stripping stops at the point at the latest: "10.50"
    // becomes "10.5", and "100.00" becomes "100." and then "100".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// A typed size, whatever the process's locale; 0 when it is no number.
double ParseSize(const char* text)
{
    double size = 0;
    const char* end = text + std::strlen(text);
    // from_chars does not skip spaces itself. It stops where the number ends, so "12 pt" gives 12.
    while (text < end && *text == ' ')
        ++text;
    if (std::from_chars(text, end, size).ec != std::errc())
        return 0;
    // from_chars also accepts "inf" and "nan", which must not become sizes.
    return std::isfinite(size) ? size : 0;
}

void SetTextPropertiesWindow(TextPropertiesWindow window) { gTextPropertiesWindow = window; }

bool TextPropertiesExecute(AVDoc doc)
{
    try {
        CVqTextSelection* edit = GetTextSelection(doc);
        if (!edit || !edit->IsValid() || !gTextPropertiesWindow)
            return false;
        EnsureFontList(doc);
        TextPropertiesModel model(edit->Attributes(), FontList());
        model.FillControls();
        // On Cancel the model is dropped with whatever events changed in it; the edit's attributes
        // have not been touched yet.
        if (!gTextPropertiesWindow(model))
            return false;
        // ApplyAttributes is handed the edit and a range but no attributes, so they are stored in
        // the edit first.
        edit->Attributes() = model.ReadControls();
        ASInt32 start = 0, end = 0;
        edit->GetRange(&start, &end);
        // A range from 3 to 8 goes on as start 3 and length 5. With an empty range only the edit's
        // attributes change.
        if (end > start)
            ApplyAttributes(*edit, start, end - start);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace v5objtool
