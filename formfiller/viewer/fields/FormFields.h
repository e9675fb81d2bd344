#pragma once
// Filling the fields of an open form without a window: a page's field
// widgets in tab order, hit testing, setting text, check box, radio and
// choice values, and form data as FDF. Every change sets the field's value
// and writes the appearance stream of each of its widgets, so that any
// reader shows the value without rebuilding appearances itself.
//
// Everything goes through the core's tables (vq::hft), which the caller has
// bound. Operations that change the document answer false with a message in
// `error` and leave the value as it was when they cannot do what was asked;
// they never let the core's exceptions out.

#include <cstddef>
#include <memory>
#include <optional>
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

// True when the document's form has at least one field.
bool DocumentHasFormFields(PDDoc doc);

// The field widgets of a page (zero-based) in tab order: the page's Tabs
// entry R sorts them in rows, C in columns, anything else keeps the order
// of the page's Annots. Empty for a page without fields or out of range.
std::vector<FieldWidget> PageFieldWidgets(PDDoc doc, ASInt32 page);

// The widgets of every page, page after page, each page in tab order.
std::vector<FieldWidget> DocumentFieldWidgets(PDDoc doc);

// The index in `widgets` of the topmost visible widget under the page point
// (x, y), or -1.
int HitTest(const std::vector<FieldWidget>& widgets, double x, double y);

// The topmost visible widget of a page under the page point (x, y).
std::optional<FieldWidget> FieldWidgetAt(PDDoc doc, ASInt32 page, double x, double y);

// The widget as the document holds it now (page, rect and value read again).
std::optional<FieldWidget> ReadFieldWidget(PDDoc doc, const FieldWidget& widget);

// Sets the text of a text field or an editable combo box (UTF-8). A text
// longer than the field's maximum length is cut to it.
bool SetTextValue(PDDoc doc, const FieldWidget& widget, const std::string& text, std::string* error = nullptr);

// Turns a check box on (with this widget's on state) or off.
bool ToggleCheckBox(PDDoc doc, const FieldWidget& widget, std::string* error = nullptr);

// Makes this radio button the chosen one of its group.
bool ChooseRadio(PDDoc doc, const FieldWidget& widget, std::string* error = nullptr);

// Chooses the option with this index of a list or combo box (the only
// choice, also for a list that allows several).
bool ChooseOption(PDDoc doc, const FieldWidget& widget, ASInt32 index, std::string* error = nullptr);

// Writes the appearances of every widget of the form from the fields'
// values (after values were set by other means).
bool WriteAllAppearances(PDDoc doc, std::string* error = nullptr);
// A form that asks readers to draw its fields (NeedAppearances true) gets
// every widget's appearance from its value and loses the flag, so that what
// the view shows is what the fields hold. Changed says whether anything
// was written; false only on a failure.
bool SettleNeedAppearancesNow(PDDoc doc, bool* changed, std::string* error = nullptr);

// Where the characters of a text field (or a combo box that takes typed
// text) stand in the appearance written for its value: in the appearance's
// own space, which toPage maps onto the page as readers fit it to Rect.
// Positions count code points of the value.
struct FieldTextLine {
    std::size_t first = 0;  // the line's first character
    std::size_t end = 0;    // one past its last; a line break belongs to no line
    double baseline = 0;
    std::vector<double> stops;  // x of the caret before character first + i: end - first + 1 of them
};

struct FieldTextLayout {
    std::vector<FieldTextLine> lines;
    FieldRect clip;            // the text's area inside the border
    double ascent = 0;         // above a baseline, at the size the text is drawn in
    double descent = 0;        // below it (negative)
    double toPage[6] = {1, 0, 0, 1, 0, 0};
    bool multiline = false;
    bool comb = false;

    // The page point of a point of the appearance's space.
    void ToPage(double x, double y, double* px, double* py) const;
    // The appearance's point of a page point; false when the field has no area.
    bool FromPage(double px, double py, double* x, double* y) const;
};

// The layout of the widget's value as its appearance draws it; nothing for
// other kinds of field, or when it cannot be read. The document is not
// changed.
std::optional<FieldTextLayout> LayOutFieldText(PDDoc doc, const FieldWidget& widget);

// The widget's appearance with its text moved by (dx, dy) in the
// appearance's space (a field scrolled to its caret), made in a Cos
// document of its own so nothing is written into the form.
class FieldScrolledDrawing {
public:
    FieldScrolledDrawing(CosDoc doc, CosObj form) : mDoc(doc), mForm(form) {}
    ~FieldScrolledDrawing();
    FieldScrolledDrawing(const FieldScrolledDrawing&) = delete;
    FieldScrolledDrawing& operator=(const FieldScrolledDrawing&) = delete;
    CosObj Form() const { return mForm; }

private:
    CosDoc mDoc;
    CosObj mForm;
};
std::unique_ptr<FieldScrolledDrawing> DrawScrolledText(PDDoc doc, const FieldWidget& widget, double dx, double dy);

// Form data as FDF: the values of every field written to a file, read from
// one (fields found by name), or reset to their defaults (a field's DV, or
// no value; check boxes and radio buttons Off); appearances follow the
// values.
// formReference, when given, is written as the file the data belongs to
// ("/F"), first in the FDF dictionary and on the file's third line, where
// form fillers that read only an FDF's first lines look for it.
bool ExportFormData(PDDoc doc, const std::string& fdfPath, std::string* error = nullptr,
                    const std::string& formReference = {});
bool ImportFormData(PDDoc doc, const std::string& fdfPath, std::string* error = nullptr);
bool ResetFormFields(PDDoc doc, std::string* error = nullptr);

}  // namespace vq::formfields
