#pragma once
// Ribbon elements filled from constant tables. Each element carries the
// program's command id (through the id map of VqUiIds.h) and reports as a
// menu command with that id, so the frame routes the ribbon, the menus and
// the status bar alike:
//   buttons and toggle buttons: a click (integer 1 when a toggle is now down);
//   split buttons: a click on the main part;
//   check boxes: integer 1 when checked;
//   combo and edit boxes: Enter or a choice, with the text as string;
//   galleries: a chosen item, with its index as integer.
// The drop-down part of drop-down and split buttons sends the toolkit's
// wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, whose PopupMenu shows the owner's
// menu under the button. Enabling and checking go through the toolkit's
// update-UI events, with the same ids.

#include <cstddef>
#include <cstdint>

class wxRibbonButtonBar;
class wxRibbonGallery;
class wxRibbonPanel;
class wxWindow;

namespace vq::ui {

enum class RibbonKind : std::uint8_t {
    Button,
    ToggleButton,
    DropDownButton,  // the whole button opens the menu
    SplitButton,     // a command and, beside it, the menu
    CheckBox,
    ComboBox,        // editable
    DropDownList,    // choice only
    EditBox,
    Label,
    Gallery,         // images the owner appends (wxRibbonGallery::Append)
};

struct RibbonElement {
    int command;
    RibbonKind kind;
    const char* text;  // UTF-8; null is empty
    const char* icon;  // one of our icons (VqUiIcons.h); null: none
    // What the element does: the tooltip of boxes and galleries; a button's
    // tooltip is its text, with this below it when tooltips are extended.
    const char* help;  // null: none
    int width;         // boxes and galleries, in pixels; 0: the default
};

// Adds the elements to panel in order: consecutive buttons share a button
// bar (large images of 32 pixels), consecutive boxes, check boxes and labels
// stand in columns of up to three, a gallery stands on its own.
void AddRibbonElements(wxRibbonPanel* panel, const RibbonElement* elements, std::size_t count);

// The button bar under root that holds the button of command; null when none.
wxRibbonButtonBar* FindRibbonButtonBar(wxWindow* root, int command);
// A box, check box, label or gallery of command under root; null when none.
wxWindow* FindRibbonControl(wxWindow* root, int command);

}  // namespace vq::ui
