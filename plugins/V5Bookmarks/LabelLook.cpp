/*
 * Chooses the band and text colour for a tree label and trims the band's height to suit the text.
 */
#include "plugins/V5Bookmarks/LabelLook.h"

#include <algorithm>

namespace bookmarks {

LabelLook LookOfLabel(bool treeFocused, bool selected, bool caret)
{
    if (treeFocused && selected)
        return {LabelBand::Highlight, true};
    if (caret)
        return {LabelBand::InactiveBorder, false};
    return {};
}

LabelBox BandOfLabel(const LabelBox& label, int textHeight)
{
    // Height 20 with text 16 gives 2.
    const int inset = std::clamp((label.height - std::max(textHeight, 0)) / 2, 0, 4);
    return {label.x, label.y + inset, label.width, label.height - 2 * inset};
}

}  // namespace bookmarks
