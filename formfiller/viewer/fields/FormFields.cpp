#include "formfiller/viewer/fields/FormFields.h"

namespace vq::formfields {

namespace {

bool NotYet(std::string* error)
{
    if (error)
        *error = "Form filling is not available.";
    return false;
}

}  // namespace

bool DocumentHasFormFields(PDDoc) { return false; }
std::vector<FieldWidget> PageFieldWidgets(PDDoc, ASInt32) { return {}; }
std::vector<FieldWidget> DocumentFieldWidgets(PDDoc) { return {}; }
int HitTest(const std::vector<FieldWidget>&, double, double) { return -1; }
std::optional<FieldWidget> FieldWidgetAt(PDDoc, ASInt32, double, double) { return std::nullopt; }
std::optional<FieldWidget> ReadFieldWidget(PDDoc, const FieldWidget&) { return std::nullopt; }
bool SetTextValue(PDDoc, const FieldWidget&, const std::string&, std::string* error) { return NotYet(error); }
bool ToggleCheckBox(PDDoc, const FieldWidget&, std::string* error) { return NotYet(error); }
bool ChooseRadio(PDDoc, const FieldWidget&, std::string* error) { return NotYet(error); }
bool ChooseOption(PDDoc, const FieldWidget&, ASInt32, std::string* error) { return NotYet(error); }
bool WriteAllAppearances(PDDoc, std::string* error) { return NotYet(error); }
bool ExportFormData(PDDoc, const std::string&, std::string* error) { return NotYet(error); }
bool ImportFormData(PDDoc, const std::string&, std::string* error) { return NotYet(error); }
bool ResetFormFields(PDDoc, std::string* error) { return NotYet(error); }

}  // namespace vq::formfields
