#pragma once
// Word-wrapped text in a box, as the dialogs draw titles and descriptions:
// lines break at blanks, a line feed always breaks, a word wider than the box
// breaks between characters, and the last line that fits ends in "..." when
// text is left over. The measure is given, so the layout needs no window.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::ui {

// The width in pixels of a piece of UTF-8 text.
using MeasureText = std::function<int(std::string_view)>;

// The lines of text within width. A width below 1 still places one character
// per line, so the layout always ends.
std::vector<std::string> WrapText(std::string_view text, int width, const MeasureText& measure);

// At most maxLines of the wrapped lines; when lines were dropped the last
// kept line is shortened until it and "..." fit the width.
std::vector<std::string> WrapTextWithEllipsis(std::string_view text, int width, int maxLines,
                                              const MeasureText& measure);

}  // namespace vq::ui
