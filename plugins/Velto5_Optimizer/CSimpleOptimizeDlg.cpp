/*
 * Builds the modal window in which the user picks what the optimizer removes and how far images
 * shrink. The settings are read from a preference section while the dialog initialises, held in
 * one OptimizeSettings value while it is open, and written back only when OK passes its checks.
 * The check boxes are tied to their preference keys through the shared kOptimizeBoxes table, by
 * control id and index. Slider and edit box mirror each other through events, but the edit box
 * alone supplies the percent that is stored.
 */
#include "plugins/Velto5_Optimizer/CSimpleOptimizeDlg.h"

#include <iterator>
#include <string>

#include <wx/checkbox.h>
#include <wx/gdicmn.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"
#include "plugins/Velto5_Optimizer/OptimizerStrings.h"

namespace optimizer {

namespace {

using namespace vq::ui;

// Ids that the code below looks up or that the template names; the check boxes take theirs from
// kOptimizeBoxes instead.
enum : int {
    kIdTrackbar = 1067,
    kIdPercent = 1068,
    kIdImageGroup = 1070,
};

// The check box ids must match those in kOptimizeBoxes, which loading and saving go through. A box
// added here without an entry there would show but never be loaded or stored.
constexpr ControlTemplate kOptimizeControls[] = {
    {-1, ControlKind::GroupBox, "General settings", {7, 7, 276, 150}, kStyleNone},
    {1053, ControlKind::CheckBox, "Remove &annotations (pop-up notes, shapes, etc.)", {14, 20, 266, 10}, kStyleNone},
    {1055, ControlKind::CheckBox, "Remove form &widgets (text fields, buttons, etc.)", {14, 32, 266, 10}, kStyleNone},
    {1057, ControlKind::CheckBox, "Remove &JavaScript", {14, 44, 266, 10}, kStyleNone},
    {1059, ControlKind::CheckBox, "Remove &links", {14, 56, 266, 10}, kStyleNone},
    {1061, ControlKind::CheckBox, "Remove &bookmarks", {14, 68, 266, 10}, kStyleNone},
    {1062, ControlKind::CheckBox, "Remove &file attachments", {14, 80, 266, 10}, kStyleNone},
    {1063, ControlKind::CheckBox, "Remove named &destinations", {14, 92, 266, 10}, kStyleNone},
    {1064, ControlKind::CheckBox, "Remove &embedded thumbnail images", {14, 104, 266, 10}, kStyleNone},
    {1065, ControlKind::CheckBox, "Remove/u&nembed fonts", {14, 116, 266, 10}, kStyleNone},
    {1066, ControlKind::CheckBox, "Fast Web &View (linearize)", {14, 128, 266, 10}, kStyleNone},
    {1069, ControlKind::CheckBox, "&Only remove invalid or unused links, bookmarks, and named destination",
     {14, 140, 266, 10}, kStyleNone},
    {kIdImageGroup, ControlKind::GroupBox, "Image compression", {7, 162, 276, 78}, kStyleNone},
    {-1, ControlKind::Label, "High compression", {14, 176, 62, 8}, kStyleNone},
    {kIdTrackbar, ControlKind::Slider, "", {78, 172, 132, 16}, kStyleNone},
    {-1, ControlKind::Label, "Low compression", {214, 176, 64, 8}, kStyleNone},
    {-1, ControlKind::Label, "(Low quality)", {14, 186, 62, 8}, kStyleNone},
    {-1, ControlKind::Label, "(High quality)", {214, 186, 64, 8}, kStyleNone},
    {kIdPercent, ControlKind::Edit, "", {128, 200, 26, 13}, kStyleNumber},
    {-1, ControlKind::Label, "%", {157, 202, 10, 8}, kStyleNone},
    {-1, ControlKind::Label,
     "Images keep this percentage of their size, never under 72 pixels per inch on the page; one whose copy "
     "is not smaller stays.",
     {14, 217, 262, 18}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "&Optimize", {178, 248, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {233, 248, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kOptimizeTemplate = {1054, "Optimize Document", "Tahoma", 8, 290, 269,
                                              kDialogModalFrame | kDialogSysMenu, kOptimizeControls,
                                              std::size(kOptimizeControls)};

class CSimpleOptimizeDlg : public TemplateDialog {
public:
    explicit CSimpleOptimizeDlg(ASCab section) : TemplateDialog(kOptimizeTemplate), mSection(section) {}

protected:
    // Order matters here: the slider gets its range, the header is attached, the size is measured,
    // and only then are the settings loaded and shown.
    bool OnInitDialog() override
    {
        if (auto* track = plugshell::ControlOf<wxSlider>(*this, kIdTrackbar)) {
            // Set before SetValue below, since a slider's value has to lie within its range; the
            // edit box is checked against the same 0 to 100 on saving.
            track->SetRange(0, 100);
            track->SetLineSize(1);
            track->SetTickFreq(10);
        }
        // Measured with the header strip on: the settings centre the whole
        // dialog on the screen.
        plugshell::AttachDialogHeader(this, OptimizerText(kStrHeaderTitle), OptimizerText(kStrHeaderDescription),
                                      plugshell::IconOf(PlugInIcon("optimize-large")));
        const wxSize size = GetSize();
        const wxSize screen = wxGetDisplaySize();
        mSettings = LoadOptimizeSettings(mSection, {size.x, size.y, screen.x, screen.y});
        for (int i = 0; i < kOptimizeBoxCount; ++i)
            if (auto* box = plugshell::ControlOf<wxCheckBox>(*this, kOptimizeBoxes[i].controlId))
                box->SetValue(mSettings.boxes[i]);
        if (auto* track = plugshell::ControlOf<wxSlider>(*this, kIdTrackbar)) {
            track->SetValue(mSettings.percent);
            // Dragging to 30 writes "30" into the edit box, which is how a slider move reaches the
            // saved value.
            track->Bind(wxEVT_SLIDER, [this, track](wxCommandEvent&) { ShowPercent(track->GetValue()); });
        }
        ShowPercent(mSettings.percent);
        if (auto* edit = plugshell::ControlOf<wxTextCtrl>(*this, kIdPercent))
            edit->Bind(wxEVT_TEXT, [this, edit](wxCommandEvent&) {
                long value = 0;
                // ToLong fails on empty text, so clearing the box to type a new number leaves the
                // slider where it was.
                if (auto* track = plugshell::ControlOf<wxSlider>(*this, kIdTrackbar);
                    track && edit->GetValue().ToLong(&value))
                    track->SetValue(static_cast<int>(value));
            });
        return true;
    }

    void ExchangeData(DataExchange& dx) override
    {
        // Loading is done in OnInitDialog, so only the saving direction has work here.
        if (!dx.Saving())
            return;
        for (int i = 0; i < kOptimizeBoxCount; ++i) {
            int state = 0;
            dx.Check(kOptimizeBoxes[i].controlId, state);
            // Only state 1, checked, counts as on.
            mSettings.boxes[i] = state == 1;
        }
        int percent = mSettings.percent;
        dx.IntegerRange(kIdPercent, percent, 0, 100);
        mSettings.percent = percent;
    }

public:
    // Where the settings place the dialog on the screen; the template's
    // creation centres it on its parent first.
    void PlaceOnScreen() { Move(mSettings.x, mSettings.y); }

protected:
    void OnOK() override
    {
        // When the exchange fails, the dialog stays open and nothing is stored.
        if (!UpdateData(true))
            return;
        // Reads where the user left the window, so the next opening starts there; cancelling skips
        // this and keeps the earlier position.
        const wxPoint at = GetPosition();
        mSettings.x = at.x;
        mSettings.y = at.y;
        StoreOptimizeSettings(mSection, mSettings);
        EndDialog(kIdOk);
    }

private:
    void ShowPercent(int percent)
    {
        // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so the handler that moves the slider
        // does not run in answer to a slider move.
        if (auto* edit = plugshell::ControlOf<wxTextCtrl>(*this, kIdPercent))
            edit->ChangeValue(std::to_string(percent));
    }

    ASCab mSection;
    // Also carries the batch flag, which has no control, unchanged from load to store.
    OptimizeSettings mSettings;
};

}  // namespace

bool RunOptimizeDialog(ASCab section)
{
    // The fallback can be null as well; the dialog then opens with defaults, stores nothing, and
    // OK still returns true.
    if (!section)
        section = OptimizerSection();
    void* frame = plugshell::MainFrame();
    if (!plugshell::CanMakeWindow(frame))
        return false;
    CSimpleOptimizeDlg dialog(section);
    auto* parent = static_cast<wxWindow*>(frame);
    if (!dialog.CreateFromTemplate(parent))
        return false;
    // Needs the position OnInitDialog worked out; before that both coordinates are 0.
    dialog.PlaceOnScreen();
    return dialog.RunModal(parent) == kIdOk;
}

}  // namespace optimizer
