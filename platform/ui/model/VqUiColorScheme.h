#pragma once
// The frame's colour scheme: four styles, chosen by the look commands
// 32876 to 32879 and stored as that command id.

#include <cstdint>

namespace vq::ui {

enum class ColorScheme : int { Blue = 0, Black = 1, Aqua = 2, Silver = 3 };

inline constexpr int kLookCommandFirst = 32876;
inline constexpr int kLookCommandLast = 32879;

// 32877 Black, 32878 Aqua, 32879 Silver; any other id Blue.
ColorScheme SchemeFromLookCommand(int commandId);
int LookCommandFromScheme(ColorScheme scheme);

struct SchemeColours {
    std::uint32_t frame;      // 0xRRGGBB: ribbon and tab background
    std::uint32_t highlight;  // active tab and hovered elements
    std::uint32_t text;
};
SchemeColours ColoursOf(ColorScheme scheme);

}  // namespace vq::ui
