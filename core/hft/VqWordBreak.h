#pragma once
// Where a gap along a line of text parts two words: wider than two thirds of
// the font's space (spaceWidth in thousandths of text space) at that size.
// The word finder cuts words at such a gap in the content, and the
// conversion to Word writes a space where two words' glyphs stand so far
// apart, so a reader of the document and of its converted copy see the same
// words.

constexpr double VqPDWordBreakDistance(double spaceWidth, double fontSize)
{
    return 2.0 / 3.0 * spaceWidth * 0.001 * fontSize;
}
