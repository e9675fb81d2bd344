/*
 * Lets the user edit a go-to-page action or a web link held in a cabinet. Each dialog fills its
 * controls from the cabinet's keys when it opens: "NumPage", "FitType" and "Zoom" for the page,
 * "URI" for the link. OK hands the control values to ApplyGoToDialog or ApplyWebLinkDialog, and
 * the dialog closes only if that call accepts them.
 */
#include "host/dialogs/ui/CVqActionDlgs.h"

#include <iterator>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;
using G = CVqActionGoToDlg;
using U = CVqActionURIDlg;

constexpr ControlTemplate kGoToControls[] = {
    {-1, ControlKind::GroupBox, "Destination", {7, 7, 240, 106}, kStyleNone},
    {1020, ControlKind::Label, "&Page number:", {20, 30, 60, 8}, kStyleNone},
    {G::kPage, ControlKind::Edit, "", {90, 28, 60, 12}, kStyleNone},
    {1021, ControlKind::Label, "&Zoom:", {20, 56, 60, 8}, kStyleNone},
    {G::kZoom, ControlKind::DropDownList, "", {90, 54, 100, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {143, 122, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {197, 122, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kGoToTemplate = {356,
                                          "Set Action - Go to Page",
                                          "MS Shell Dlg",
                                          8,
                                          254,
                                          143,
                                          kDialogModalFrame | kDialogSysMenu,
                                          kGoToControls,
                                          std::size(kGoToControls)};

constexpr ControlTemplate kUriControls[] = {
    {-1, ControlKind::Label, "Enter a &URL (a webpage address) to link to:", {7, 7, 270, 8}, kStyleNone},
    {U::kAddress, ControlKind::Edit, "", {7, 20, 271, 12}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {174, 42, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {228, 42, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kUriTemplate = {352,
                                         "Edit Web Link",
                                         "MS Shell Dlg",
                                         8,
                                         285,
                                         63,
                                         kDialogModalFrame | kDialogSysMenu,
                                         kUriControls,
                                         std::size(kUriControls)};

// A null window or one that isn't a text box gives an empty string, so callers needn't check what
// Item returned.
std::string TextOf(const wxWindow* w)
{
    auto* box = dynamic_cast<const wxTextCtrl*>(w);
    return box ? box->GetValue().utf8_string() : std::string();
}

// Called from destructors, where an escaping exception would end the program, so errors are
// dropped here.
void DestroyCab(ASCab cab)
{
    try {
        vq::hft::VqASCabDestroy(cab);
    } catch (...) {
    }
}

}  // namespace

// Ownership is decided by the argument: a cabinet passed in is left for the caller to destroy, one
// made here goes with the dialog. In the second case the handle from Cab() must not be used after
// the dialog is gone.
CVqActionGoToDlg::CVqActionGoToDlg(ASCab cab, wxWindow* parent)
    : TemplateDialog(kGoToTemplate), mCab(cab ? cab : vq::hft::VqASCabNew()), mOwnsCab(!cab), mParent(parent)
{
}

CVqActionGoToDlg::~CVqActionGoToDlg()
{
    if (mOwnsCab)
        DestroyCab(mCab);
}

bool CVqActionGoToDlg::OnInitDialog()
{
    using namespace vq::hft;
    auto* zoom = dynamic_cast<wxChoice*>(Item(kZoom));
    if (zoom) {
        for (const char* text : kZoomListTexts)
            zoom->Append(wxString::FromUTF8(text));
        // Entry 6 is the fallback when "FitType" isn't an integer or the stored pair matches no
        // list entry. OnOK uses the same number if the list is missing.
        int index = 6;
        if (VqASCabGetType(mCab, "FitType") == kASCabTypeInt) {
            const ASInt32 found = ZoomListIndex(static_cast<ASAtom>(VqASCabGetInt(mCab, "FitType", 0)),
                                                VqASCabGetInt(mCab, "Zoom", 0));
            if (found >= 0)
                index = found;
        }
        zoom->SetSelection(index);
    }
    if (auto* page = dynamic_cast<wxTextCtrl*>(Item(kPage))) {
        // Keeps characters other than digits from being typed. SetValidator stores its own copy,
        // so the local may go out of scope.
        wxTextValidator digits(wxFILTER_DIGITS);
        page->SetValidator(digits);
        // The cabinet counts pages from 0 and the box from 1, so a stored 4 is shown as 5. Without
        // an integer "NumPage" the box stays empty.
        if (VqASCabGetType(mCab, "NumPage") == kASCabTypeInt)
            page->ChangeValue(wxString::Format("%d", VqASCabGetInt(mCab, "NumPage", 0) + 1));
        page->SetFocus();
    }
    // False goes with the SetFocus above; the web link dialog sets no focus and returns true.
    return false;
}

// A refused page number shows a note and leaves the dialog open with the entry still there to
// correct.
void CVqActionGoToDlg::OnOK()
{
    auto* zoom = dynamic_cast<wxChoice*>(Item(kZoom));
    if (!ApplyGoToDialog(mCab, TextOf(Item(kPage)), zoom ? zoom->GetSelection() : 6)) {
        VqAVAlertNote(kInvalidPageNumber);
        return;
    }
    EndDialog(kIdOk);
}

CVqActionURIDlg::CVqActionURIDlg(ASCab cab, wxWindow* parent)
    : TemplateDialog(kUriTemplate), mCab(cab ? cab : vq::hft::VqASCabNew()), mOwnsCab(!cab), mParent(parent)
{
}

CVqActionURIDlg::~CVqActionURIDlg()
{
    if (mOwnsCab)
        DestroyCab(mCab);
}

bool CVqActionURIDlg::OnInitDialog()
{
    if (auto* box = dynamic_cast<wxTextCtrl*>(Item(kAddress))) {
        // A null string means there is no address yet, and the box stays empty.
        if (const char* uri = vq::hft::VqASCabGetString(mCab, "URI"))
            box->ChangeValue(wxString::FromUTF8(uri));
    }
    return true;
}

// As with the page dialog, a refused address brings up a note and the dialog stays open.
void CVqActionURIDlg::OnOK()
{
    if (!ApplyWebLinkDialog(mCab, TextOf(Item(kAddress)))) {
        VqAVAlertNote(kInvalidUrl);
        return;
    }
    EndDialog(kIdOk);
}
