#pragma once
// The installed face that stands in for a font a document names: chosen by
// the font's name and the description the document gives of it, and found
// through the font configuration. The renderer draws a font it has no
// program for with this face, and the conversion to Word names it, so both
// show the same face for the same font.

#include <string>

namespace vq::sys {

struct StandIn {
    std::string named;   // the font's own family, tried first ("Arial" of "Arial,Bold", "ArialMT")
    std::string family;  // the URW family of the standard fonts, or one by the font's kind
    std::string lang;    // for a CJK font: the language its glyphs must cover
    bool bold = false;
    bool italic = false;
};

// Font descriptor flags.
inline constexpr int kFontFlagFixedPitch = 1 << 0;
inline constexpr int kFontFlagSerif = 1 << 1;
inline constexpr int kFontFlagItalic = 1 << 6;
inline constexpr int kFontFlagForceBold = 1 << 18;

// A stem this thick (in thousandths of the size) and more is a bold face's,
// where nothing else tells the weight (a regular face's is some 70 to 90,
// a bold one's 130 to 160).
inline constexpr double kBoldStemV = 120;

// The stand-in of a font by its name without a subset tag (base), its
// descriptor's Flags, FontWeight and ItalicAngle, and StemV (0 when it
// gives none): bold by a name part (Bold, Black, Heavy, Semibold, Demi,
// Medi), else, unless the name gives a lighter weight (Regular, Roman,
// Book, Light, Medium, a standard font's plain name), by the weight,
// ForceBold or a thick stem; italic by a name part (Italic, Ital,
// Oblique), else, unless the name says upright (Regular, Roman), by the
// angle or the italic flag; the family by the
// standard font's name (or URW's older name of it: NimbusRomNo9L), a fixed
// pitch, a serif, else sans serif.
StandIn ChooseStandIn(const std::string& base, int flags, double weight, double italicAngle, double stemV = 0);

// The installed face of a stand-in: its file (UTF-8), its index in the file
// and its family; the font's own family when installed, else its
// metric-compatible one, else the family chosen, else what the whole font
// configuration puts in its place. Each answer is kept for the process.
// False when none is found.
bool FindStandIn(const StandIn& standIn, std::string& file, int& index, std::string* family = nullptr);

// Forgets the answers and the font configurations read for them.
void DropStandIns();

// Family names compared as the font configuration compares them: blanks and
// case aside ("TimesNewRoman" is "Times New Roman").
bool SameFamily(const char* a, const char* b);

}  // namespace vq::sys
