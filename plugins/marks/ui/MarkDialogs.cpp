/*
 * Supplies the helpers the mark dialogs share: number spinners, data exchange and range checks,
 * error boxes, and small slider and geometry calls. The range checks build their text with
 * RangeMessage, show it through ShowDialogError and then mark the exchange as failed at the
 * control. ShowDialogError depends on the window stored by SetMessageParent, which is shared by
 * all callers.
 */
#include "plugins/marks/ui/MarkDialogs.h"

#include <cstdio>
#include <string>

#include <wx/icon.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiSpinArrows.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/ui/CColorComboBox.h"

namespace marks {

namespace {

// Not owned. Whoever sets it has to clear or replace it before the window is destroyed.
wxWindow* gMessageParent = nullptr;
// The host alert's error icon.
constexpr ASInt32 kAlertIconError = 1;

}  // namespace

void BindNumberSpin(const vq::ui::TemplateDialog& dialog, int spinId, int editId, int low, int high)
{
    auto* spin = dynamic_cast<vq::ui::SpinArrows*>(dialog.Item(spinId));
    if (!spin)
        return;
    spin->SetRange(low, high);
    // The handler keeps a reference to the dialog, which must therefore outlive the spinner's
    // events. The edit field is looked up at each event, so it need not exist yet when this is
    // called.
    spin->Bind(wxEVT_SPIN, [&dialog, spin, editId](wxSpinEvent&) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog.Item(editId)))
            edit->ChangeValue(wxString::FromUTF8(std::to_string(spin->GetValue())));
    });
}

std::string RangeMessage(const std::string& minimum, const std::string& maximum)
{
    return "Please select a number between " + minimum + " and " + maximum;
}

void DDXColorCombo(vq::ui::DataExchange& dx, int id, ASInt32& color)
{
    // Works only when saving; the dialog has to show the initial colour itself. With nothing
    // selected, color becomes -1.
    if (!dx.Saving() || dx.Failed())
        return;
    if (auto* combo = dynamic_cast<CColorComboBox*>(dx.Control(id)))
        color = combo->GetSelColor();
}

void DDVIntRange(vq::ui::DataExchange& dx, int id, long value, long minimum, long maximum)
{
    // Both limits are allowed values. After an earlier failure the check is skipped, so the user
    // sees one message at a time.
    if (!dx.Saving() || dx.Failed() || (value >= minimum && value <= maximum))
        return;
    char low[32];
    char high[32];
    std::snprintf(low, sizeof low, "%ld", minimum);
    std::snprintf(high, sizeof high, "%ld", maximum);
    ShowDialogError(RangeMessage(low, high));
    dx.Fail(id);
}

// Does not compare anything: the caller has already found the value out of range. precision counts
// significant digits, so with 3 a limit of 1234.5 reads 1.23e+03.
void FailDoubleRange(vq::ui::DataExchange& dx, int id, double minimum, double maximum, int precision)
{
    char low[64];
    char high[64];
    std::snprintf(low, sizeof low, "%.*g", precision, minimum);
    std::snprintf(high, sizeof high, "%.*g", precision, maximum);
    ShowDialogError(RangeMessage(low, high));
    dx.Fail(id);
}

void SetMessageParent(wxWindow* parent) { gMessageParent = parent; }

wxWindow* GetMessageParent() { return gMessageParent; }

void ShowDialogError(const std::string& text)
{
    // Without a stored parent the message takes another route and the host alert is not tried.
    if (!gMessageParent) {
        ShowErrorMessage(text);
        return;
    }
    // The host's alert comes over the active window, which is the dialog:
    // one look for every box of the program. Without a host, the toolkit's.
    try {
        vq::hft::VqAVAlert(kAlertIconError, text.c_str(), "OK", nullptr, nullptr, 0);
    } catch (const CVqException&) {
        vq::ui::MessageBox(gMessageParent, text, "", vq::ui::kMbOk | vq::ui::kMbIconError);
    }
}

bool AttachMarkDialogHeader(wxWindow* dialog, const std::string& title, const std::string& description,
                            const wxIcon& icon)
{
    return plugshell::AttachDialogHeader(dialog, title, description, icon);
}

int SliderGetPos(const wxSlider* slider) { return slider ? slider->GetValue() : 0; }

void SliderSetPos(wxSlider* slider, int position)
{
    if (!slider)
        return;
    slider->SetValue(position);
    slider->Refresh();
}

// The right and bottom edges lie outside: a 10 x 10 rectangle at 0,0 contains 9,9 but not 10,10.
bool PointInRect(const wxRect& rect, const wxPoint& point) { return rect.Contains(point); }

// The result is in screen coordinates, so a point tested against it must be too. A null window
// gives an empty rectangle, which contains no point.
wxRect WindowRectOf(const wxWindow* window) { return window ? window->GetScreenRect() : wxRect(); }

wxPoint ScreenToClientOf(const wxWindow* window, const wxPoint& point)
{
    return window ? window->ScreenToClient(point) : point;
}

}  // namespace marks
