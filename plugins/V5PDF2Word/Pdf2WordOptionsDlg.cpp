/*
 * Shows the five conversion choices as check boxes and writes them back only when the user presses
 * OK. The layout lives in a constant dialog template, and a second table ties each check box id to
 * its Pdf2WordOptions member, so loading and saving are the same loop run in opposite directions.
 * RunOptionsDialog lets the dialog work on a copy and hands that copy to the caller only after
 * kIdOk.
 */
#include "plugins/V5PDF2Word/Pdf2WordOptionsDlg.h"

#include <iterator>

#include <wx/checkbox.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

namespace v5pdf2word {

namespace {

using namespace vq::ui;

enum : int {
    kIdImages = 1000,
    kIdSizeAndMargins = 1001,
    kIdTextBoxes = 1002,
    kIdOpen = 1006,
    kIdUnicode = 1007,
};

// A check box added here also needs a row in kBoxes, otherwise it appears but is neither filled
// nor read. The group box has id -1 because no code looks it up.
constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::GroupBox, "Conversion options", {7, 7, 226, 93}, kStyleNone},
    {kIdImages, ControlKind::CheckBox, "&Include images", {17, 20, 197, 10}, kStyleNone},
    {kIdSizeAndMargins, ControlKind::CheckBox, "&Retain page dimensions and margins", {17, 35, 197, 10}, kStyleNone},
    {kIdTextBoxes, ControlKind::CheckBox, "&Use text boxes for text layout", {17, 50, 197, 10}, kStyleNone},
    {kIdOpen, ControlKind::CheckBox, "&Open the document after conversion", {17, 65, 206, 10}, kStyleNone},
    {kIdUnicode, ControlKind::CheckBox, "Support Unicode characters", {17, 79, 197, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {128, 106, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {183, 106, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kTemplate = {1046, "PDF to Word Document Conversion Options", "Tahoma", 8, 240, 127,
                                      kDialogModalFrame | kDialogSysMenu, kControls, std::size(kControls)};

// Pairs a control id with a pointer to member, so one loop can reach any choice of any options
// object.
struct Box {
    int id;
    bool Pdf2WordOptions::*field;
};
constexpr Box kBoxes[] = {{kIdImages, &Pdf2WordOptions::includeImages},
                          {kIdSizeAndMargins, &Pdf2WordOptions::retainSizeAndMargins},
                          {kIdTextBoxes, &Pdf2WordOptions::useWordTextBox},
                          {kIdUnicode, &Pdf2WordOptions::supportUnicode},
                          {kIdOpen, &Pdf2WordOptions::openInWord}};

class CPdf2WordOptionsDlg : public TemplateDialog {
public:
    explicit CPdf2WordOptionsDlg(Pdf2WordOptions& options) : TemplateDialog(kTemplate), mOptions(options) {}

protected:
    bool OnInitDialog() override
    {
        // The cast yields null when an id has no wxCheckBox behind it, and that choice is then
        // skipped instead of crashing the dialog.
        for (const Box& b : kBoxes)
            if (auto* box = dynamic_cast<wxCheckBox*>(Item(b.id)))
                box->SetValue(mOptions.*b.field);
        plugshell::AttachDialogHeader(this, Pdf2WordText(kStrOptionsTitle), Pdf2WordText(kStrOptionsDescription),
                                      plugshell::IconOf(PlugInIcon("pdf2word-large")));
        return true;
    }
    void OnOK() override
    {
        // Runs before EndDialog, so the choices are already in mOptions when RunModal returns.
        for (const Box& b : kBoxes)
            if (auto* box = dynamic_cast<wxCheckBox*>(Item(b.id)))
                mOptions.*b.field = box->GetValue();
        EndDialog(kIdOk);
    }

private:
    Pdf2WordOptions& mOptions;
};

}  // namespace

bool RunOptionsDialog(Pdf2WordOptions& options)
{
    // The dialog keeps a reference to this copy, so the copy must be declared first and outlive
    // it.
    Pdf2WordOptions edited = options;
    CPdf2WordOptionsDlg dialog(edited);
    if (dialog.RunModal(static_cast<wxWindow*>(plugshell::MainFrame())) != kIdOk)
        return false;
    options = edited;
    return true;
}

}  // namespace v5pdf2word
