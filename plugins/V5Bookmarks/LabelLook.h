#pragma once
// How the bookmarks tree paints an item's label over the control's own
// drawing: the band behind the text and whose colour the text takes. Only
// a tree with the keyboard focus shows its selection; the caret item shows
// a quiet band either way.

namespace bookmarks {

enum class LabelBand : int {
    None,            // the label stays white
    Highlight,       // the desktop's selection colour
    InactiveBorder,  // the desktop's inactive-border colour
};

struct LabelLook {
    LabelBand band = LabelBand::None;
    // The text in the window colour over the highlight, else in the item's
    // own colour (the window-text colour when it has none).
    bool highlightText = false;
    bool operator==(const LabelLook&) const = default;
};

LabelLook LookOfLabel(bool treeFocused, bool selected, bool caret);

struct LabelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LabelBox&) const = default;
};

// The band of a label: four pixels off its top and bottom, less when the
// text would not fit in what is left.
LabelBox BandOfLabel(const LabelBox& label, int textHeight);

}  // namespace bookmarks
