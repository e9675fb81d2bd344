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

#include <optional>
#include <string>
#include <vector>

#include "Libraries/FieldAppearance/FieldAppearance.h"
#include "Libraries/FieldAppearance/FieldWidget.h"
#include "core/hft/VqTypes.h"

namespace vq::formfields {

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

// The options of a list or combo box that are chosen now, by index: I where
// it agrees with V, else each value of V found among the options.
std::vector<ASInt32> ChosenOptions(const FieldWidget& widget);

// Chooses these options of a list that allows several (any number, none
// included): V becomes the array of their values (a lone one stays a
// string, as in lists of one choice) and I their indices, in order.
bool ChooseOptions(PDDoc doc, const FieldWidget& widget, std::vector<ASInt32> indices,
                   std::string* error = nullptr);

// Writes the appearances of every widget of the form from the fields'
// values (after values were set by other means).
bool WriteAllAppearances(PDDoc doc, std::string* error = nullptr);
// A form that asks readers to draw its fields (NeedAppearances true) gets
// every widget's appearance from its value and loses the flag, so that what
// the view shows is what the fields hold. Changed says whether anything
// was written; false only on a failure.
bool SettleNeedAppearancesNow(PDDoc doc, bool* changed, std::string* error = nullptr);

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
