/*
 * Maps look command ids to colour schemes and back, and gives each scheme its frame, highlight and
 * text colours.
 */
#include "platform/ui/model/VqUiColorScheme.h"

namespace vq::ui {

ColorScheme SchemeFromLookCommand(int commandId)
{
    switch (commandId) {
    case 32877: return ColorScheme::Black;
    case 32878: return ColorScheme::Aqua;
    case 32879: return ColorScheme::Silver;
    default: return ColorScheme::Blue;
    }
}

// Relies on the enumerators following the command order: Silver is 3, so 32876 + 3 gives 32879,
// which SchemeFromLookCommand reads as Silver.
int LookCommandFromScheme(ColorScheme scheme) { return kLookCommandFirst + static_cast<int>(scheme); }

SchemeColours ColoursOf(ColorScheme scheme)
{
    switch (scheme) {
    case ColorScheme::Black: return {0x535353, 0xF0C27B, 0xFFFFFF};
    case ColorScheme::Aqua: return {0xC4D3E6, 0xFFD87D, 0x1E395B};
    case ColorScheme::Silver: return {0xD8DCE4, 0xFFE08E, 0x1C1C1C};
    case ColorScheme::Blue: break;
    }
    return {0xBFDBFF, 0xFFD86B, 0x15428B};
}

}  // namespace vq::ui
