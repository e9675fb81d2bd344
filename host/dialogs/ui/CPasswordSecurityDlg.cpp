/*
 * Runs the dialog that sets an open password, a permissions password with its permissions, and the
 * encryption level. The model holds all of it: events write into the model, and ShowModel or
 * UpdateControlStates bring the controls back in line with it. Password boxes report each change
 * as it is typed, so OnOK has nothing to collect and only asks the model for a verdict. Changes
 * made to the boxes by the code itself must raise no text event, or the model would take them for
 * typing.
 */
#include "host/dialogs/ui/CPasswordSecurityDlg.h"

#include <iterator>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVSecurityTexts.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqPrefModel.h"
#include "host/dialogs/ui/SecurityDlgSupport.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;
using namespace secdlg;

// The password and permission controls start disabled; UpdateControlStates enables them once the
// model says that their check box applies. The "Security level" group is the lowest part of the
// dialog, below the row with OK and Cancel.
constexpr ControlTemplate kPasswordSecurityControls[] = {
    {2000, ControlKind::GroupBox, "Open password", {7, 7, 265, 72}, kStyleNone},
    {kRequireOpen, ControlKind::CheckBox, "&Require a password to open the document", {15, 20, 250, 10}, kStyleNone},
    {-1, ControlKind::Label, "&Password:", {15, 37, 80, 8}, kStyleNone},
    {kOpenPassword, ControlKind::Edit, "", {100, 35, 164, 13}, kStylePassword | kStyleDisabled},
    {-1, ControlKind::Label, "&Confirm password:", {15, 56, 80, 8}, kStyleNone},
    {kOpenConfirm, ControlKind::Edit, "", {100, 54, 164, 13}, kStylePassword | kStyleDisabled},

    {2100, ControlKind::GroupBox, "Permission", {7, 85, 265, 150}, kStyleNone},
    {kRequirePermissions, ControlKind::CheckBox,
     "R&equire a password to change security settings and access specific functions", {15, 97, 250, 18},
     kStyleMultiLine},
    {-1, ControlKind::Label, "P&assword:", {15, 121, 80, 8}, kStyleNone},
    {kPermissionsPassword, ControlKind::Edit, "", {100, 119, 164, 13}, kStylePassword | kStyleDisabled},
    {-1, ControlKind::Label, "C&onfirm password:", {15, 139, 80, 8}, kStyleNone},
    {kPermissionsConfirm, ControlKind::Edit, "", {100, 137, 164, 13}, kStylePassword | kStyleDisabled},
    {-1, ControlKind::Label, "Prin&ting allowed:", {15, 158, 80, 8}, kStyleNone},
    {kPrinting, ControlKind::DropDownList, nullptr, {100, 156, 164, 14}, kStyleDisabled},
    {-1, ControlKind::Label, "Chan&ges allowed:", {15, 176, 80, 8}, kStyleNone},
    {kChanges, ControlKind::DropDownList, nullptr, {100, 174, 164, 14}, kStyleDisabled},
    {kCopying, ControlKind::CheckBox, "E&nable copying of text, images, and other content", {15, 194, 250, 10},
     kStyleDisabled},
    {kScreenReaders, ControlKind::CheckBox,
     "Ena&ble text access for screen reader devices for the visually impaired", {15, 208, 250, 18},
     kStyleMultiLine | kStyleDisabled},

    {kLessMore, ControlKind::Button, "&Less", {7, 243, 50, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {168, 243, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {222, 243, 50, 14}, kStyleNone},

    {kLevelGroup, ControlKind::GroupBox, "Security level", {7, 263, 265, 50}, kStyleNone},
    {kAlgorithmLabel, ControlKind::Label, "Al&gorithm:", {15, 278, 50, 8}, kStyleNone},
    {kAlgorithm, ControlKind::DropDownList, nullptr, {70, 276, 194, 14}, kStyleNone},
    {kEncryptLabel, ControlKind::Label, "Encr&ypt:", {15, 296, 50, 8}, kStyleNone},
    {kEncrypt, ControlKind::DropDownList, nullptr, {70, 294, 194, 14}, kStyleNone},
};
constexpr DialogTemplate kPasswordSecurityTemplate = {1999,         nullptr, "MS Shell Dlg", 8, 279, 318,
                                      kDialogModalFrame | kDialogSysMenu, kPasswordSecurityControls, std::size(kPasswordSecurityControls)};

}  // namespace

CPasswordSecurityDlg::CPasswordSecurityDlg(ASCab settings, wxWindow* parent)
    : TemplateDialog(kPasswordSecurityTemplate), mModel(AVSecurityTexts()), mSettings(settings), mParent(parent)
{
}

CPasswordSecurityDlg::~CPasswordSecurityDlg() = default;

bool CPasswordSecurityDlg::OnInitDialog()
{
    mLevel.levelHeight = LevelHeight(this, kLevelGroup, kLessMore);
    // The dialog opens with the level group hidden; this only sets the state, and
    // ShowSecurityLevel below puts it into effect.
    mExpanded = false;
    SetTitle(wxString::FromUTF8(AVLoadString(kAVStrPasswordSecurityCaption)));
    FillChoice(Item(kPrinting), docsec::PrintingItems());
    FillChoice(Item(kChanges), docsec::ChangesItems());
    FillChoice(Item(kAlgorithm), docsec::AlgorithmItems());
    WrapCheckLabel(this, kRequirePermissions);
    WrapCheckLabel(this, kScreenReaders);
    // The three fixed lists are filled by now, and the encrypt list follows as soon as the
    // algorithm is known. ShowModel comes last because it selects entries in all four.
    mModel.Load(mSettings);
    FillEncryptList();
    ShowModel();
    mHeader = AttachSecurityHeader(this, kAVStrPasswordSecurityTitle, kAVStrPasswordSecurityDescription,
                                   "security-password");
    ShowSecurityLevel();

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.SetRequireOpen(IsChecked(this, kRequireOpen));
        // Must come before the focus is set: the password box is enabled in here, and a disabled
        // box cannot take the focus.
        ShowModel();
        if (wxWindow* box = Item(kOpenPassword))
            box->SetFocus();
    }, WxId(kRequireOpen));
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        mModel.SetRequirePermissions(IsChecked(this, kRequirePermissions));
        ShowModel();
        if (wxWindow* box = Item(kPermissionsPassword))
            box->SetFocus();
    }, WxId(kRequirePermissions));
    for (int id : {kCopying, kScreenReaders})
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
    for (int id : {kPrinting, kChanges})
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        mModel.SetAlgorithm(Selection(this, kAlgorithm));
        // Refilled after the model has taken the algorithm, since the encrypt entries depend on
        // it.
        FillEncryptList();
    }, WxId(kAlgorithm));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { mModel.encrypt = Selection(this, kEncrypt); }, WxId(kEncrypt));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLessMore(); }, WxId(kLessMore));
    for (int id : {kOpenPassword, kOpenConfirm, kPermissionsPassword, kPermissionsConfirm}) {
        auto* box = dynamic_cast<wxTextCtrl*>(Item(id));
        if (!box)
            continue;
        box->SetMaxLength(CVqPasswordSecurityModel::kMaxPassword);
        // Each edit reaches the model at once, together with the id that tells which of the four
        // boxes it came from. The id and the pointer are captured by value, as both loop variables
        // are gone when the event arrives.
        box->Bind(wxEVT_TEXT, [this, id, box](wxCommandEvent&) {
            mModel.PasswordTyped(id, box->GetValue().utf8_string());
        });
        box->Bind(wxEVT_SET_FOCUS, [this, id, box](wxFocusEvent& e) {
            // Lets the text control do its own focus handling as well; without it the caret may
            // not work properly.
            e.Skip();
            // The model decides whether entering the box empties it. ChangeValue sends no
            // wxEVT_TEXT, so the clearing does not come back through PasswordTyped.
            if (mModel.PasswordFocused(id))
                box->ChangeValue(wxString());
        });
    }
    return true;
}

void CPasswordSecurityDlg::FillEncryptList()
{
    FillEncryptChoice(Item(kEncrypt), mModel.algorithm, mModel.encrypt);
    SetSelection(this, kAlgorithm, mModel.algorithm);
}

// Redraws the controls from the model, but does not refill the encrypt list. Code that changes the
// algorithm has to call FillEncryptList, or the selected position would refer to the entries of
// the former algorithm.
void CPasswordSecurityDlg::ShowModel()
{
    SetCheck(this, kRequireOpen, mModel.requireOpen);
    SetCheck(this, kRequirePermissions, mModel.requirePermissions);
    for (int id : {kOpenPassword, kOpenConfirm, kPermissionsPassword, kPermissionsConfirm})
        if (auto* box = dynamic_cast<wxTextCtrl*>(Item(id)))
            box->ChangeValue(wxString::FromUTF8(mModel.Box(id)));
    SetSelection(this, kPrinting, mModel.permissions.printing);
    SetSelection(this, kChanges, mModel.permissions.changes);
    SetSelection(this, kAlgorithm, mModel.algorithm);
    SetSelection(this, kEncrypt, mModel.encrypt);
    UpdateControlStates();
}

void CPasswordSecurityDlg::ReadPermissions()
{
    mModel.permissions.printing = Selection(this, kPrinting);
    mModel.permissions.changes = Selection(this, kChanges);
    mModel.permissions.screenReaders = IsChecked(this, kScreenReaders);
    // Copying goes last and through its setter. Were the screen reader value assigned after it,
    // anything the setter changes there would be overwritten by the state of the check box.
    mModel.SetCopying(IsChecked(this, kCopying));
    UpdateControlStates();
}

// The open password and the permissions follow separate rules of the model, so one part can be
// enabled without the other. Algorithm and encrypt are left alone and stay usable. Both check
// boxes are written back because the model may hold another value than the one clicked.
void CPasswordSecurityDlg::UpdateControlStates()
{
    for (int id : {kOpenPassword, kOpenConfirm})
        secdlg::Enable(this, id, mModel.OpenEditsEnabled());
    for (int id : {kPermissionsPassword, kPermissionsConfirm, kPrinting, kChanges, kCopying})
        secdlg::Enable(this, id, mModel.PermissionControlsEnabled());
    SetCheck(this, kCopying, mModel.permissions.copying);
    SetCheck(this, kScreenReaders, mModel.permissions.screenReaders);
    secdlg::Enable(this, kScreenReaders, mModel.ScreenReadersEnabled());
}

void CPasswordSecurityDlg::OnLessMore()
{
    mExpanded = !mExpanded;
    ShowSecurityLevel();
}

void CPasswordSecurityDlg::ShowSecurityLevel()
{
    // No controls to move: OK and Cancel share the row of the Less button (y 243), above the group
    // (y 263).
    ShowLevelGroup(this, mExpanded, mLevel, {});
}

void CPasswordSecurityDlg::OnOK()
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    // Without an application or an open document the model gets a null document.
    const CVqPasswordSecurityModel::OkResult result = mModel.Ok(mSettings, doc ? doc->GetPDDoc() : nullptr);
    if (result.close) {
        EndDialog(kIdOk);
        return;
    }
    // On a refusal the dialog stays open. The note comes first, then the focus goes to the control
    // whose id the model names; an id of 0 leaves the focus where it is. Without an application
    // the note is left out, but the focus still moves.
    if (result.message && app)
        app->Ui().AlertNote(result.message);
    if (result.focus)
        if (wxWindow* box = Item(result.focus))
            box->SetFocus();
}
