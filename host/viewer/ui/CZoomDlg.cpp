/*
 * Asks for a zoom percentage in an edit box with a spin control beside it. The value given to the
 * constructor is shown through ExchangeData and handed to the spin control in OnInitDialog; when
 * the dialog saves, ExchangeData reads the edit back into mValue, which Value returns.
 */
#include "host/viewer/ui/CZoomDlg.h"

#include <iterator>

#include <wx/textctrl.h>

#include "host/viewer/CVqAVStatusBar.h"
#include "host/viewer/ui/CSpinNumberEdit.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;

constexpr ControlTemplate kZoomControls[] = {
    {-1, ControlKind::Label, "&Zoom level:", {16, 9, 41, 8}, kStyleNone},
    {CZoomDlg::kZoomEdit, ControlKind::Edit, "", {59, 8, 42, 12}, kStyleNone},
    {CZoomDlg::kZoomSpin, ControlKind::Custom, "", {89, 22, 11, 11}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {46, 39, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "%", {104, 9, 8, 8}, kStyleNone},
};
constexpr DialogTemplate kZoomTemplate = {290,         "Set Zoom Level", "MS Shell Dlg", 8, 134, 61,
                                          kDialogModalFrame | kDialogSysMenu, kZoomControls, std::size(kZoomControls)};

}  // namespace

CZoomDlg::CZoomDlg(double percent, wxWindow* parent) : TemplateDialog(kZoomTemplate), mValue(percent), mParent(parent)
{
}

// Builds only the spin control and gives null for any other id. The spin control takes the edit
// box as its buddy, so the edit must exist by now; keep it ahead of the spin control in
// kZoomControls.
wxWindow* CZoomDlg::CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
{
    if (control.id != kZoomSpin)
        return nullptr;
    auto* buddy = dynamic_cast<wxTextCtrl*>(Item(kZoomEdit));
    // The desktop's arrows need more room than the template's square: they
    // take their own size at the template's place.
    auto* spin = new CSpinNumberEdit(parent, WxId(kZoomSpin), buddy, rect.GetPosition());
    spin->SetDecimals(1);
    spin->SetRange(12.5, 1600, 1);
    return spin;
}

bool CZoomDlg::OnInitDialog()
{
    // The spin control holds a position of its own, which must start from the same zoom as the
    // text.
    if (auto* spin = dynamic_cast<CSpinNumberEdit*>(Item(kZoomSpin)))
        spin->SetPosFromValue(mValue);
    return true;
}

void CZoomDlg::ExchangeData(DataExchange& dx)
{
    if (dx.Saving()) {
        // Any number goes back; the caller tells the user the range.
        dx.Real(kZoomEdit, mValue);
        return;
    }
    // ChangeValue sets the text without sending a text event, so filling the box does not look
    // like typing.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(kZoomEdit)))
        edit->ChangeValue(ZoomDialogText(mValue));
}
