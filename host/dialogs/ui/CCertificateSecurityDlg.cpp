/*
 * Runs the dialog that sorts certificates into contacts and recipients and edits the permissions
 * of the selected recipient. The model holds the state: each handler passes the user's action to
 * it and then redraws lists or controls from it, so the controls are never the record.
 * OnInitDialog loads the model from the settings before anything is shown, and OnOK hands the
 * settings back to the model, which decides whether the dialog may close. List rows are passed to
 * the model as plain positions, which ties the order of the list boxes to the order of its
 * entries.
 */
#include "host/dialogs/ui/CCertificateSecurityDlg.h"

#include <iterator>

#include <wx/listbox.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/ui/CPasswordSecurityDlg.h"
#include "host/dialogs/ui/SecurityDlgSupport.h"
#include "platform/ui/VqUiIds.h"

namespace {

using namespace vq::ui;
using namespace secdlg;
using D = CCertificateSecurityDlg;

// OK and Cancel stand below the "Security level" group here (y 332, the group ends at 274 + 50 =
// 324), so hiding the group means moving them as well; see OnLessMore.
constexpr ControlTemplate kControls[] = {
    {2102, ControlKind::GroupBox, nullptr, {7, 7, 284, 240}, kStyleNone},
    {2010, ControlKind::Label, "&Contacts:", {15, 18, 110, 8}, kStyleNone},
    {D::kContacts, ControlKind::ListBox, nullptr, {15, 28, 112, 90}, kStyleNone},
    {D::kAdd, ControlKind::Button, "&Add >", {131, 50, 40, 14}, kStyleNone},
    {D::kRemove, ControlKind::Button, "< &Remove", {131, 70, 40, 14}, kStyleNone},
    {2011, ControlKind::Label, "&Intended recipients:", {175, 18, 108, 8}, kStyleNone},
    {D::kRecipients, ControlKind::ListBox, nullptr, {175, 28, 108, 90}, kStyleNone},
    {D::kFullAccess, ControlKind::RadioButton, "&Full access", {15, 126, 150, 10}, kStyleGroup},
    {D::kRestricted, ControlKind::RadioButton, "R&estricted permissions", {15, 140, 150, 10}, kStyleNone},
    {2005, ControlKind::Label, "&Printing allowed:", {25, 158, 80, 8}, kStyleNone},
    {kPrinting, ControlKind::DropDownList, nullptr, {110, 156, 173, 14}, kStyleNone},
    {2006, ControlKind::Label, "C&hanges allowed:", {25, 176, 80, 8}, kStyleNone},
    {kChanges, ControlKind::DropDownList, nullptr, {110, 174, 173, 14}, kStyleNone},
    {kCopying, ControlKind::CheckBox, "E&nable copying of text, images, and other content", {25, 194, 258, 10},
     kStyleNone},
    {kScreenReaders, ControlKind::CheckBox,
     "Ena&ble text access for screen reader devices for the visually impaired", {25, 208, 258, 18},
     kStyleMultiLine},

    {kLessMore, ControlKind::Button, "&Less", {7, 254, 50, 14}, kStyleNone},
    {kLevelGroup, ControlKind::GroupBox, "Security level", {7, 274, 284, 50}, kStyleNone},
    {kAlgorithmLabel, ControlKind::Label, "Al&gorithm:", {15, 289, 50, 8}, kStyleNone},
    {kAlgorithm, ControlKind::DropDownList, nullptr, {70, 287, 213, 14}, kStyleNone},
    {kEncryptLabel, ControlKind::Label, "Encr&ypt:", {15, 307, 50, 8}, kStyleNone},
    {kEncrypt, ControlKind::DropDownList, nullptr, {70, 305, 213, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {187, 332, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {241, 332, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kTemplate = {1998,         "Certificate Security", "MS Shell Dlg", 8, 298, 353,
                                      kDialogModalFrame | kDialogSysMenu, kControls, std::size(kControls)};

// Null when the dialog has no such control or it is not a list box; the callers test for that.
wxListBox* List(wxWindow* dialog, int id) { return dynamic_cast<wxListBox*>(dialog->FindWindow(WxId(id))); }

}  // namespace

CCertificateSecurityDlg::CCertificateSecurityDlg(ASCab settings, ASInt16 value, wxWindow* parent)
    : TemplateDialog(kTemplate), mSettings(settings), mValue(value), mParent(parent)
{
}

CCertificateSecurityDlg::~CCertificateSecurityDlg() = default;

bool CCertificateSecurityDlg::OnInitDialog()
{
    // Measured while the controls still stand as in the template, where OK lies 78 units below the
    // Less button (332 - 254) with the level group between them. The dialog opens expanded, so no
    // layout call is needed here.
    mLevel.levelHeight = LevelHeight(this, kIdOk, kLessMore);
    WrapCheckLabel(this, kScreenReaders);
    // The model has to be loaded before the lists and choices below, which are filled from it.
    mModel.Load(mSettings);
    FillLists();
    FillChoice(Item(kPrinting), docsec::PrintingItems());
    FillChoice(Item(kChanges), docsec::ChangesItems());
    FillChoice(Item(kAlgorithm), docsec::AlgorithmItems());
    FillEncryptChoice(Item(kEncrypt), mModel.algorithm, mModel.encrypt);
    ShowPermissions();
    mHeader = AttachSecurityHeader(this, kAVStrCertificateSecurityTitle, kAVStrCertificateSecurityDescription,
                                   "security-certificate");

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddRecipient(); }, WxId(kAdd));
    // A double click does the same as the button beside the list; the first click has already
    // selected the row that the handler reads.
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnAddRecipient(); }, WxId(kContacts));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveRecipient(); }, WxId(kRemove));
    Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnRemoveRecipient(); }, WxId(kRecipients));
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnRecipientSelected(); }, WxId(kRecipients));
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        mModel.SetFullAccess(true);
        UpdateControlStates();
    }, WxId(kFullAccess));
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        mModel.SetFullAccess(false);
        UpdateControlStates();
    }, WxId(kRestricted));
    for (int id : {kCopying, kScreenReaders})
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
    for (int id : {kPrinting, kChanges})
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
    // What can be chosen under "Encrypt" depends on the algorithm, so the list is refilled after
    // the model has taken the new one.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        mModel.SetAlgorithm(Selection(this, kAlgorithm));
        FillEncryptChoice(Item(kEncrypt), mModel.algorithm, mModel.encrypt);
    }, WxId(kAlgorithm));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { mModel.encrypt = Selection(this, kEncrypt); }, WxId(kEncrypt));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLessMore(); }, WxId(kLessMore));
    return true;
}

// Rebuilds both lists in the model's order. They must not be sorted on screen: OnAddRecipient,
// OnRemoveRecipient and OnRecipientSelected give the row number straight to the model.
void CCertificateSecurityDlg::FillLists()
{
    for (auto [id, entries] : {std::pair{kContacts, &mModel.Contacts()}, std::pair{kRecipients, &mModel.Recipients()}}) {
        wxListBox* list = List(this, id);
        if (!list)
            continue;
        list->Clear();
        for (const CertificateEntry& e : *entries)
            list->Append(wxString::FromUTF8(e.label));
    }
    // Clear dropped the selection, so it is set again from the model. SetSelection sends no
    // wxEVT_LISTBOX, so OnRecipientSelected does not run from here and a caller that needs the
    // permissions redrawn calls ShowPermissions itself.
    if (wxListBox* recipients = List(this, kRecipients))
        if (mModel.SelectedRecipient() >= 0)
            recipients->SetSelection(mModel.SelectedRecipient());
}

void CCertificateSecurityDlg::ShowPermissions()
{
    // Only the chosen radio button is set; the two form one group, begun by the group style of the
    // first, so the other one goes off.
    SetCheck(this, mModel.fullAccess ? kFullAccess : kRestricted, true);
    SetSelection(this, kPrinting, mModel.permissions.printing);
    SetSelection(this, kChanges, mModel.permissions.changes);
    SetSelection(this, kAlgorithm, mModel.algorithm);
    // Comes after the algorithm because the entries of this list belong to it.
    FillEncryptChoice(Item(kEncrypt), mModel.algorithm, mModel.encrypt);
    UpdateControlStates();
}

// Copies all four controls into the model before telling it of the change, so that
// PermissionsChanged never sees a half-updated set. The state update afterwards shows whatever the
// model made of it.
void CCertificateSecurityDlg::ReadPermissions()
{
    mModel.permissions.printing = Selection(this, kPrinting);
    mModel.permissions.changes = Selection(this, kChanges);
    mModel.permissions.screenReaders = IsChecked(this, kScreenReaders);
    mModel.permissions.copying = IsChecked(this, kCopying);
    mModel.PermissionsChanged();
    UpdateControlStates();
}

// Enables the controls by the model's rules and writes both check boxes back from it, since a box
// may differ from what the user last clicked. The screen reader box has a rule of its own and is
// therefore not in the loop.
void CCertificateSecurityDlg::UpdateControlStates()
{
    for (int id : {kPrinting, kChanges, kCopying, kAlgorithm, kEncrypt})
        secdlg::Enable(this, id, mModel.PermissionControlsEnabled());
    SetCheck(this, kCopying, mModel.permissions.copying);
    SetCheck(this, kScreenReaders, mModel.permissions.screenReaders);
    secdlg::Enable(this, kScreenReaders, mModel.ScreenReadersEnabled());
}

void CCertificateSecurityDlg::OnAddRecipient()
{
    wxListBox* contacts = List(this, kContacts);
    const int chosen = contacts ? contacts->GetSelection() : wxNOT_FOUND;
    if (chosen == wxNOT_FOUND)
        return;
    // A refused contact leaves lists and permissions as they were. The user gets a note only if
    // the model gives an error text; otherwise the refusal is silent.
    if (!mModel.AddRecipient(chosen)) {
        if (CVqAVApp* app = CVqAVApp::Current(); app && !mModel.Error().empty())
            app->Ui().AlertNote(mModel.Error());
        return;
    }
    FillLists();
    ShowPermissions();
}

void CCertificateSecurityDlg::OnRemoveRecipient()
{
    wxListBox* recipients = List(this, kRecipients);
    const int chosen = recipients ? recipients->GetSelection() : wxNOT_FOUND;
    if (chosen == wxNOT_FOUND)
        return;
    // The result is the row in the contacts to select, or negative for none. It is applied after
    // FillLists, because refilling would clear it.
    const int back = mModel.RemoveRecipient(chosen);
    FillLists();
    if (wxListBox* contacts = List(this, kContacts); contacts && back >= 0)
        contacts->SetSelection(back);
}

void CCertificateSecurityDlg::OnRecipientSelected()
{
    wxListBox* recipients = List(this, kRecipients);
    // Without a list box -1 is passed, the same value as wxNOT_FOUND, so the model sees "nothing
    // selected" in both cases.
    mModel.SelectRecipient(recipients ? recipients->GetSelection() : -1);
    ShowPermissions();
}

void CCertificateSecurityDlg::OnLessMore()
{
    // Flipped first, as ShowLevelGroup is given the state to reach. OK and Cancel are passed along
    // because they stand below the group.
    mExpanded = !mExpanded;
    ShowLevelGroup(this, mExpanded, mLevel, {kIdOk, kIdCancel});
    UpdateControlStates();
}

void CCertificateSecurityDlg::OnOK()
{
    // The dialog closes only when the model accepts; otherwise it stays open with its choices
    // intact and a note says that a recipient is lacking.
    if (mModel.Ok(mSettings)) {
        EndDialog(kIdOk);
        return;
    }
    if (CVqAVApp* app = CVqAVApp::Current())
        app->Ui().AlertNote(AVLoadString(kAVStrNoRecipient));
}
