#pragma once
// One word of a PDF page as the conversion to Word sees it: its text, its box
// in page space, and the font, size, weight, slant and colour of its first
// character; and a line of words, by the indices of its first and last word
// in reading order.

#include <map>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5pdf2word {

// What the search among the system fonts found for a document's font: the
// search reads the system's font setup anew each time, so a conversion makes
// it once per font, not once per word.
struct FontMatch {
    std::string face;
    bool bold = false;
    bool italic = false;
    ASInt32 spaceWidth = 0;
    bool fixedPitch = false;
    double belowBase = 0;
    double emShare = 0;
    double widthScale = 1;
    bool composite = false;
};
using FontMatches = std::map<PDFont, FontMatch>;

// The shares of a common font's box (200 units below the baseline, 1000
// above), for a font whose box says nothing.
inline constexpr double kDefaultBelowBase = 0.2 / 1.2;
inline constexpr double kDefaultEmShare = 1 / 1.2;

class CConvWord {
public:
    // Reads the word at once (Fill), looking its font up in matches first
    // when given (and keeping what it finds there). Raises what the core's
    // word services raise for a bad word.
    CConvWord(PDWordFinder finder, PDWord word, bool unicode, FontMatches* matches = nullptr);
    // A word its caller fills in.
    CConvWord() = default;
    CConvWord(const CConvWord&) = delete;
    CConvWord& operator=(const CConvWord&) = delete;

    // The font size in points, rounded half up.
    int GetRoundedSize() const;

    bool unicode = false;
    PDWordFinder finder = nullptr;
    PDWord word = nullptr;
    // The whole text: UTF-16 little-endian units when unicode, else the
    // host's encoding. Words longer than the core's one-byte length are read
    // to their end, never cut.
    std::string text;
    ASFixedRect box{};
    // The box in the page's own space, as its content draws the word, when
    // the page is turned (box is then upright).
    ASFixedRect pageBox{};
    bool hasPageBox = false;
    PDColorValue colour{};
    std::string fontName;  // face of the matching system font, or empty
    ASFixed size = 0;
    bool bold = false;
    bool italic = false;
    // The width of the font's space in thousandths of the size, as the word
    // finder reads it (the glyph of code 32); 0 when the font has none.
    ASInt32 spaceWidth = 0;
    // The font sets every character in the same width (a listing's).
    bool fixedPitch = false;
    // The word's box is the font's box at the size: the share of its height
    // below the baseline, and the share the size takes. A font with a tall
    // box makes boxes of close lines overlap, which their letters do not.
    double belowBase = kDefaultBelowBase;
    double emShare = kDefaultEmShare;
    // The share of its width the face named sets the word in to take the
    // page's width: a fixed pitch narrower than the monospaced stand-in's
    // (a listing's 525 against 600), else 1.
    double widthScale = 1;
    // The font is a composite one (its codes name glyphs, not characters).
    bool composite = false;
    // Colour components, 0 to 65535.
    ASInt32 red = 0;
    ASInt32 green = 0;
    ASInt32 blue = 0;
    // What the page draws behind the word, when the document would not show
    // it and it is no white: the word is then shaded in it.
    bool hasGround = false;
    // A line the page draws under the word, or through it.
    bool underline = false;
    bool strike = false;
    ASInt32 groundRed = 0;
    ASInt32 groundGreen = 0;
    ASInt32 groundBlue = 0;

private:
    void Fill(FontMatches* matches);
    void ReadText();
    void ReadFont(PDFont font);
};

// A word without a style of its own takes this size; the rest of the default
// is black text in the document's default face.
inline constexpr ASFixed kDefaultWordSize = 12 << 16;

// The core reports at most this many bytes of a word when its length byte
// says 255; longer words end there.
inline constexpr ASInt32 kLongWordBytes = 64 * 1024;

struct ConvLine {
    ASInt32 first = 0;
    ASInt32 last = 0;
    // The line begins a paragraph; the lines after it up to the next that
    // begins one are joined to it.
    bool paragraph = true;
    // On a paragraph's first line: its lines but the last reach both edges
    // of the block, as justified text does.
    bool justified = false;
};

// A stretch across a table (points, page space) that no word of it covers:
// the gap between two of its columns.
struct ColumnGap {
    double from = 0;
    double to = 0;
};

// A block of text (a column, a heading, a caption, a footnote, a table): the
// indices of its first and last line, both inclusive.
struct ConvBlock {
    ASInt32 firstLine = 0;
    ASInt32 lastLine = 0;
    // Words in rows and columns: each line is a row, its own paragraph, and
    // its cells are parted by tabs where they cross the gaps.
    bool table = false;
    std::vector<ColumnGap> gaps;
    // Where columns set close to the one on their left begin (points): a
    // word there is a cell of its own, apart by a tab.
    std::vector<double> edges;
};

// Colour components 0..65535 from a style's colour record: gray, CMYK or RGB.
void ColourComponents(const PDColorValue& colour, ASInt32& red, ASInt32& green, ASInt32& blue);

}  // namespace v5pdf2word
