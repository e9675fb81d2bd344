#pragma once
// The text attributes of an in-place edit (font, size, colours, case,
// outline, spacing) read back from the characters at the selection and
// applied to a range of them run by run, the rest of the line kept in
// place. Formatting adds no undo step; failures are reported, not raised.

#include <cstdint>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/FontList.h"

namespace v5objtool {

class CVqTextSelection;

// Colours cross as 0x00BBGGRR.
using ColorRef = std::uint32_t;
// The colour buttons' "Automatic" and "no colour": applying either leaves
// the characters' own colour.
inline constexpr ColorRef kAutomaticColour = 0x00FF00FF;
inline constexpr ColorRef kNoColour = 0xFFFFFFFF;

// Which attributes the next apply changes.
enum TextChange : std::uint32_t {
    kChangeFont = 0x1,
    kChangeSize = 0x2,
    kChangeFill = 0x4,
    kChangeCase = 0x8,
    kChangeAll = 0x10,
    // The dialog's single controls, so that only what the user changed is
    // applied and values no control can show are kept.
    kChangeOutline = 0x20,  // render mode, stroke colour and line width
    kChangeCharSpacing = 0x40,
    kChangeWordSpacing = 0x80,
    kChangeScaling = 0x100,
    kChangeRise = 0x200,
};

enum CaseMode : std::int32_t { kCaseAsIs = 0, kCaseLower = 1, kCaseUpper = 2 };

struct TextAttributes {
    std::uint32_t changes = 0;
    FontEntryRef font;
    double size = 8.0;  // points
    ColorRef fill = 0;
    std::int32_t caseMode = kCaseAsIs;
    std::int32_t renderMode = 0;  // 2: fill and stroke (Outline)
    double lineWidth = 0;
    ColorRef stroke = 0;
    double charSpacing = 0;  // text space units
    double wordSpacing = 0;
    double hScale = 100.0;  // percent
    double rise = 0;        // points
};

// What the ribbon shows of the attributes at the selection: the font's
// name, the size rounded to whole points within 8 to 72, the fill colour.
struct ShownAttributes {
    std::string font;
    int size = 8;
    ColorRef fill = 0;
};
using AttributeDisplay = void (*)(AVDoc doc, const ShownAttributes& shown);
// The ribbon's display of the attributes; null takes it away.
void SetAttributeDisplay(AttributeDisplay display);

// A colour specification's COLORREF: gray, RGB and CMYK; 0 for any other
// space or a failure.
ColorRef ColorSpecToColorRef(const PDEColorSpec& spec);
// Sets spec to c: DeviceGray when the three bytes are equal, else
// DeviceRGB. The previous colour space of spec is released. False after a
// reported failure.
bool MakeColorSpec(PDEColorSpec& spec, ColorRef c);
// Takes a reference to the fill and stroke colour spaces and the extended
// state of a borrowed graphics state, and gives them back.
bool AcquireTextObjects(const PDEGState& gstate);
bool ReleaseGStateObjects(const PDEGState& gstate);

// Case-converts bytes in place up to the first zero byte, as WinAnsi
// letters: mode lower or upper, any other mode leaves them.
void ConvertCase(std::string& bytes, std::int32_t mode);
// A typed character in case mode: the letters of Latin-1 and Latin
// Extended-A, Greek and Cyrillic.
char32_t ConvertCaseOf(char32_t c, std::int32_t mode);
// The same for a character that changes into several (a ligature spelled
// out in capitals).
std::u32string ConvertCaseOfChars(char32_t c, std::int32_t mode);

// The attributes at the edit's selection, read into its record; the
// ribbon display is told. True.
bool ReadAttributes(CVqTextSelection& edit);
// The entry an empty text takes from list: the first installed font
// whose name holds "Arial", else "LiberationSans" (its metric twin), else
// the same for "Courier" and "LiberationMono", else the first entry.
FontEntryRef DefaultFontOf(const std::vector<FontEntryRef>& list);
// Picks the font for an empty text: Arial, else Courier among the
// installed fonts, else the first font of the list. True.
bool ChooseDefaultFont(CVqTextSelection& edit);
// A font element for the attributes' font, the caller's to release; null
// after a reported failure. An installed font is copied into the document
// at its first use and shared afterwards.
PDEFont AcquireFontElement(CVqTextSelection& edit);
// The same for any entry of the font list. An installed font goes into the
// document as a subset that grows with the text typed in it; a font the
// document has from an earlier use of the same installed font (the same
// subset name) is taken again rather than embedded twice.
PDEFont AcquireFontElementOf(CVqTextSelection& edit, const FontEntryRef& entry);
// The installed font of the list nearest to model's family (its name, then
// the faces the font configuration puts in its place) whose program has a
// glyph for c and that can show it; null when none.
FontEntryRef SubstituteFontFor(CVqTextSelection& edit, PDEFont model, char32_t c);
// The code of c in WinAnsiEncoding; -1 when it has none.
ASInt32 WinAnsiCodeOf(char32_t c);
// The bytes of the code font shows c with (see VqPDEFontEncodeCode);
// empty when none.
std::string EncodeCharIn(PDEFont font, char32_t c);
// The codes font shows the characters of text with, as one code reads them
// (the letters of a ligature), each character its own code, or each
// letter of a ligature its own; empty when font cannot show them all.
std::string EncodeTextIn(PDEFont font, const std::u32string& text);
// Applies the flagged attributes to count characters from position; false
// for count 0.
bool ApplyAttributes(CVqTextSelection& edit, ASInt32 position, ASInt32 count);

// The style characters typed into the edit take. model is the run of the
// character before the caret: its font, colours and text state with the
// attributes' pending changes over them. Without one (a new, empty line)
// every attribute counts. The font element and the graphics state's
// objects are the caller's: ReleaseTypingStyle gives them back. Raises.
struct TypingStyle {
    PDEFont font = nullptr;
    PDEGState gstate{};
    PDETextStateRecord state{};
    double size = 0;  // points, as shown whatever the run's matrix
};
void MakeTypingStyle(CVqTextSelection& edit, PDETextItem model, TypingStyle& style);
void ReleaseTypingStyle(TypingStyle& style);

}  // namespace v5objtool
