#pragma once
// Dialog templates: constant tables in the module that owns the dialog. Each
// control carries the id its window gets, its kind, its text, and its place
// in dialog units; the template carries the dialog font the units come from.

#include <cstddef>
#include <cstdint>

namespace vq::ui {

enum class ControlKind : std::uint8_t {
    Label,          // static text
    Button,
    DefaultButton,  // the button Enter presses
    Edit,
    CheckBox,
    RadioButton,    // kStyleGroup starts a new group
    GroupBox,
    ComboBox,       // editable
    DropDownList,   // choice only
    ListBox,
    Picture,        // an icon or bitmap
    TabControl,
    Slider,
    Progress,
    TreeView,
    Custom,         // a window the dialog creates itself in the place given
    Link,           // a link button: shows its text, opens its target with the desktop
};

// Style bits of controls that the dialogs name; the rest of a control's look
// follows its kind.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kStyleGroup = 1u << 0,       // first control of a radio group
    kStyleDisabled = 1u << 1,
    kStyleHidden = 1u << 2,
    kStyleReadOnly = 1u << 3,    // edits
    kStyleMultiLine = 1u << 4,   // edits and labels
    kStyleNumber = 1u << 5,      // edits that take digits only
    kStylePassword = 1u << 6,
    kStyleAlignRight = 1u << 7,
    kStyleAlignCenter = 1u << 8,
    kStyleSorted = 1u << 9,      // combo and list boxes
    kStyleVScroll = 1u << 10,
};

// Styles of the dialog itself.
enum DialogStyle : std::uint32_t {
    kDialogModalFrame = 1u << 0,  // caption and border of a modal dialog
    kDialogChild = 1u << 1,       // a page laid over a part of its parent
    kDialogSysMenu = 1u << 2,     // close box in the caption
};

// A rectangle in dialog units or, after conversion, pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8, "&" marks the mnemonic; null is empty
    Rect units;
    std::uint32_t style;
};

struct DialogTemplate {
    int id;              // the resource id the dialog is known by
    const char* caption; // UTF-8; null is empty
    const char* fontFace;
    int fontPoints;
    int widthUnits;
    int heightUnits;
    std::uint32_t style;
    const ControlTemplate* controls;
    std::size_t controlCount;
};

// The control of id in the template, null when it has none.
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id);

// Result ids of modal runs and message boxes, as the dialogs compare them.
enum DialogResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

}  // namespace vq::ui
