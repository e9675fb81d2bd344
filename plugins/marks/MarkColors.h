#pragma once
// Which entry of the mark dialogs' colour combo box a colour selects: the
// named colours (kNamedColors) and, after them, "Custom...".

#include "core/hft/VqTypes.h"
#include "plugins/marks/CPageRangeList.h"

namespace marks {

inline constexpr int kNamedColorCount = static_cast<int>(sizeof(kNamedColors) / sizeof(kNamedColors[0]));
// The entry after the named colours; it carries the last custom colour.
inline constexpr int kCustomColorIndex = kNamedColorCount;
inline constexpr const char* kCustomColorName = "Custom...";
inline constexpr ASInt32 kCustomColorDefault = 0xFFFFFF;

// The first named colour equal to color, never entry 0 ("(none)"), else
// the custom entry.
int ColorComboIndex(ASInt32 color);

}  // namespace marks
