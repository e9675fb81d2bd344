#pragma once
// A form field's widget as the file holds it: the kind of its field, its
// box, its value and the flags that decide how it is filled and drawn.
// Read through the core's tables (vq::hft), which the caller has bound;
// reading changes nothing.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace vq::formfields {

enum class FieldKind { Text, CheckBox, Radio, Combo, List, PushButton, Signature };

// A rectangle in page space (default user space, before the page's rotation),
// with left <= right and bottom <= top.
struct FieldRect {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;

    bool Contains(double x, double y) const { return x >= left && x <= right && y >= bottom && y <= top; }
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
};

// One entry of a list or combo box: the value stored in V and the text shown
// (equal when the options array holds plain strings), both UTF-8.
struct FieldOption {
    std::string value;
    std::string text;
};

// A widget of a terminal field as the page shows it. The Cos objects belong
// to the document and are valid while it is open; a widget read before a
// change still names the same objects afterwards, but its value members are
// those of the moment it was read.
struct FieldWidget {
    FieldKind kind = FieldKind::Text;
    std::string name;       // full name: the partial names from the root, joined by "."
    CosObj field{};         // the terminal field dictionary, which holds V
    CosObj widget{};        // the widget annotation (the field itself when merged)
    ASInt32 page = 0;       // zero-based
    ASInt32 annotIndex = -1;  // position in the page's Annots: later ones lie on top
    FieldRect rect;

    // Text and combo boxes: the text; single-choice lists: the chosen value;
    // check boxes and radio buttons: the field's state name ("Off" when off).
    std::string value;
    std::vector<std::string> selected;   // lists and combos: the chosen values
    std::vector<FieldOption> options;    // lists and combos
    std::string onState;                 // check boxes and radio buttons: this widget's on state
    bool on = false;                     // check boxes and radio buttons: this widget shows its on state

    bool readOnly = false;
    bool required = false;
    bool multiline = false;
    bool password = false;
    bool comb = false;
    bool multiSelect = false;
    bool editable = false;  // combo boxes that take typed text
    bool hidden = false;    // the annotation's hidden or no-view flag
    ASInt32 maxLength = 0;  // text fields: 0 for no limit
    ASInt32 quadding = 0;   // 0 left, 1 centred, 2 right
};

}  // namespace vq::formfields

namespace vq::formfields::detail {

// Field flags (Ff) that filling a form checks.
inline constexpr ASInt32 kFfReadOnly = 1 << 0;
inline constexpr ASInt32 kFfPushButton = 1 << 16;
inline constexpr ASInt32 kFfEdit = 1 << 18;

// The terminal field a widget belongs to: the widget itself when it carries
// a name or has no parent (a field and its only widget in one dictionary),
// else its parent.
CosObj FieldOfWidget(CosObj widget);
// The nearest Ff up the tree; 0 when none.
ASInt32 FieldFlags(CosObj field);
// The on state of a button widget: the first name of its normal (or down)
// appearances other than Off; a check box drawn by no appearance at all
// takes the usual "Yes". Empty when it has none.
std::string OnStateOf(CosObj widget, FieldKind kind);
// The options of a list or combo box (Opt, inherited).
std::vector<FieldOption> OptionsOf(CosObj field);
// The values of V as text: a string or name, or each of an array of them.
std::vector<std::string> ValuesOf(CosObj v);

// The model of one widget annotation, found at annotIndex of a page's
// Annots; false for an annotation that is no field widget.
bool ReadWidget(CosObj widget, ASInt32 page, ASInt32 annotIndex, FieldWidget* out);

}  // namespace vq::formfields::detail
