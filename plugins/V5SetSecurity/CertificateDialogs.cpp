/*
 * Shows the certificate security page, the export and e-mail dialogs, the two steps of a contact
 * request and the list of trusted contacts. Each dialog lays out its controls from a constant
 * template and leaves decisions to its model: handlers copy the controls into the model, call it,
 * and then close, show a note or draw the controls again. WindowHooks gives the contact and export
 * models the functions that open further dialogs, placed over one parent window. The functions at
 * the end each build one dialog and run it modally.
 */
#include "plugins/V5SetSecurity/CertificateDialogs.h"

#include <iterator>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCheckLabel.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5SetSecurity/CertificateModels.h"
#include "plugins/V5SetSecurity/DigitalIdDialogs.h"
#include "plugins/V5SetSecurity/ProfileDialogModels.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::ui;
using plugshell::ControlOf;

// The models hold UTF-8 and the controls hold wxString. Text for a control is converted here, and
// CertTextOf converts it back.
wxString CertWx(const std::string& text) { return wxString::FromUTF8(text); }

// A missing control reads as empty text.
std::string CertTextOf(const TemplateDialog& dialog, int id)
{
    auto* box = ControlOf<wxTextCtrl>(dialog, id);
    return box ? box->GetValue().utf8_string() : std::string();
}

void CertSetText(const TemplateDialog& dialog, int id, const std::string& text)
{
    // ChangeValue sends no text event, unlike SetValue, so filling a box does not look like typing
    // to a handler.
    if (auto* box = ControlOf<wxTextCtrl>(dialog, id))
        box->ChangeValue(CertWx(text));
}

void CertNote(const std::string& text) { plugshell::AlertNote(text); }

// An exception from the core counts as "no", so a question that could not be asked is not taken
// for consent.
bool CertConfirm(const std::string& text)
{
    try {
        return vq::hft::VqAVAlertConfirm(text.c_str()) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

void CertEnable(const TemplateDialog& dialog, int id, bool on)
{
    if (wxWindow* w = dialog.Item(id))
        w->Enable(on);
}

// A missing box counts as unchecked.
bool CertChecked(const TemplateDialog& dialog, int id)
{
    auto* box = ControlOf<wxCheckBox>(dialog, id);
    return box && box->GetValue();
}

void CertCheck(const TemplateDialog& dialog, int id, bool on)
{
    if (auto* box = ControlOf<wxCheckBox>(dialog, id))
        box->SetValue(on);
}

// The result -1 stands for a missing list as well as for one without a selection, since
// wxNOT_FOUND is -1 too.
int CertSelection(const TemplateDialog& dialog, int id)
{
    if (auto* list = ControlOf<wxChoice>(dialog, id))
        return list->GetSelection();
    return -1;
}

// Clear drops the old selection with the items, so it has to be set again. An index outside the
// new items leaves nothing selected: with 2 items, 0 and 1 are taken and 2 is not.
void CertFillChoice(const TemplateDialog& dialog, int id, const char* const* items, std::size_t count, int chosen)
{
    auto* list = ControlOf<wxChoice>(dialog, id);
    if (!list)
        return;
    list->Clear();
    for (std::size_t i = 0; i < count; ++i)
        list->Append(CertWx(items[i]));
    list->SetSelection(chosen >= 0 && chosen < static_cast<int>(count) ? chosen : wxNOT_FOUND);
}

// Rows keep the order of the labels, so a row number can go back to the model as its index. A
// chosen of -1 leaves the list without a selection.
void CertFillList(const TemplateDialog& dialog, int id, const std::vector<std::string>& labels, int chosen)
{
    auto* list = ControlOf<wxListBox>(dialog, id);
    if (!list)
        return;
    list->Clear();
    for (const std::string& label : labels)
        list->Append(CertWx(label));
    if (chosen >= 0 && chosen < static_cast<int>(labels.size()))
        list->SetSelection(chosen);
}

// No list and no selection both give -1, which OnAdd and OnRemove test as a negative number before
// they call the model.
int CertListSelection(const TemplateDialog& dialog, int id)
{
    auto* list = ControlOf<wxListBox>(dialog, id);
    const int chosen = list ? list->GetSelection() : wxNOT_FOUND;
    return chosen == wxNOT_FOUND ? -1 : chosen;
}

// Takes any list whose entries have a label, and keeps its order, on which the use of row numbers
// as model indexes rests.
template <class Entries>
std::vector<std::string> LabelsOf(const Entries& entries)
{
    std::vector<std::string> labels;
    for (const auto& e : entries)
        labels.push_back(e.label);
    return labels;
}

wxIcon CertIcon(const char* name) { return plugshell::IconOf(PlugInIcon(name)); }

// ---- the certificate page --------------------------------------------------

enum : int {
    // The code finds a control by its number, so a number must be unique among the controls its
    // dialog looks up, but not across dialogs: 1042 is used again in those below.
    kIdContacts = 1092,
    kIdRecipients = 1029,
    kIdAdd = 1090,
    kIdRemove = 1091,
    kIdFullAccess = 1068,
    kIdRestricted = 1069,
    kIdPagePrinting = 1072,
    kIdPageChanges = 1025,
    kIdPageCopying = 1027,
    kIdPageReaders = 1071,
    kIdPageLevel = 1087,
    kIdPageAlgorithmLabel = 1093,
    kIdPageAlgorithm = 1070,
    kIdPageEncryptLabel = 1078,
    kIdPageEncrypt = 1067,
    kIdPageLessMore = 1075,
    kIdCertPageBack = 1042,
};

// kStyleGroup on "Full access" starts the radio group in which the two buttons exclude each other.
// The drop-down lists carry no text because the dialog fills them. The security level box begins
// at y 256, below the buttons, which end at 236 + 14 = 250, so shortening the window from the
// bottom takes away that box and nothing else.
constexpr ControlTemplate kCertificatePageControls[] = {
    {1088, ControlKind::Label, "Contacts:", {7, 7, 120, 8}, kStyleNone},
    {kIdContacts, ControlKind::ListBox, "", {7, 17, 120, 100}, kStyleVScroll},
    {kIdAdd, ControlKind::Button, "&Add >", {133, 42, 60, 14}, kStyleNone},
    {kIdRemove, ControlKind::Button, "< &Remove", {133, 62, 60, 14}, kStyleNone},
    {1089, ControlKind::Label, "Intended recipients:", {199, 7, 124, 8}, kStyleNone},
    {kIdRecipients, ControlKind::ListBox, "", {199, 17, 124, 100}, kStyleVScroll},
    {-1, ControlKind::GroupBox, "Permissions", {7, 122, 316, 106}, kStyleNone},
    {kIdFullAccess, ControlKind::RadioButton, "Full access", {15, 134, 140, 10}, kStyleGroup},
    {kIdRestricted, ControlKind::RadioButton, "R&estricted permissions", {160, 134, 150, 10}, kStyleNone},
    {1081, ControlKind::Label, "&Printing allowed:", {15, 152, 80, 8}, kStyleNone},
    {kIdPagePrinting, ControlKind::DropDownList, nullptr, {100, 150, 215, 14}, kStyleNone},
    {1080, ControlKind::Label, "C&hanges allowed:", {15, 170, 80, 8}, kStyleNone},
    {kIdPageChanges, ControlKind::DropDownList, nullptr, {100, 168, 215, 14}, kStyleNone},
    {kIdPageCopying, ControlKind::CheckBox, "E&nable copying of text, images and other content", {15, 188, 300, 10},
     kStyleNone},
    {kIdPageReaders, ControlKind::CheckBox,
     "Ena&ble text access for screen reader devices for the visually impaired", {15, 202, 300, 18},
     kStyleMultiLine},
    {kIdPageLessMore, ControlKind::Button, "&Less", {7, 236, 50, 14}, kStyleNone},
    {kIdCertPageBack, ControlKind::Button, "< &Back", {165, 236, 50, 14}, kStyleDisabled},
    {kIdOk, ControlKind::DefaultButton, "F&inish", {219, 236, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {273, 236, 50, 14}, kStyleNone},
    {kIdPageLevel, ControlKind::GroupBox, "Security level", {7, 256, 316, 50}, kStyleNone},
    {kIdPageAlgorithmLabel, ControlKind::Label, "Al&gorithm:", {15, 271, 50, 8}, kStyleNone},
    {kIdPageAlgorithm, ControlKind::DropDownList, nullptr, {70, 269, 245, 14}, kStyleNone},
    {kIdPageEncryptLabel, ControlKind::Label, "Encr&ypt:", {15, 289, 50, 8}, kStyleNone},
    {kIdPageEncrypt, ControlKind::DropDownList, nullptr, {70, 287, 245, 14}, kStyleNone},
};
// The title is null here because OnInitDialog sets it from the profile's name.
constexpr DialogTemplate kCertificatePageTemplate = {135, nullptr, "MS Shell Dlg", 8, 330, 312,
                                                     kDialogModalFrame | kDialogSysMenu, kCertificatePageControls,
                                                     std::size(kCertificatePageControls)};

// Edits the recipients and permissions of one profile. The state lives in the model behind
// Lists(): a handler changes it there and calls ShowPermissions or FillLists, so the controls
// follow the model and are not a second source of truth.
class CCertificateSecurityDlg : public TemplateDialog {
public:
    explicit CCertificateSecurityDlg(ASCab profile)
        : TemplateDialog(kCertificatePageTemplate), mModel(profile), mProfile(profile)
    {
    }

protected:
    bool OnInitDialog() override
    {
        SetTitle(CertWx(CabText(mProfile, kKeyProfileName)));
        vq::ui::WrapCheckLabel(ControlOf<wxCheckBox>(*this, kIdPageReaders));
        // Must come before FillLists and ShowPermissions, which show what the model holds.
        mModel.Load();
        const docsec::SecurityTexts& texts = PlugInSecurityTexts();
        // The selection 0 is just a start, as ShowPermissions sets the model's own values further
        // down. The encryption list is left out here because its entries depend on the algorithm.
        CertFillChoice(*this, kIdPagePrinting, texts.printing, std::size(texts.printing), 0);
        CertFillChoice(*this, kIdPageChanges, texts.changes, std::size(texts.changes), 0);
        CertFillChoice(*this, kIdPageAlgorithm, texts.algorithms, std::size(texts.algorithms), 0);
        const wxWindow* group = Item(kIdPageLevel);
        const wxWindow* finish = Item(kIdOk);
        // How much height goes when the level part is folded away: the distance between the lower
        // edges of the box and of Finish, 306 - 250 = 56 in template units. As a difference it
        // still holds if both controls are shifted by the same amount.
        mLevelHeight = group && finish ? group->GetRect().GetBottom() - finish->GetRect().GetBottom() : 0;
        FillLists();
        ShowPermissions();
        plugshell::AttachDialogHeader(this, SecurityString(kStrCertificatePageTitle),
                                      SecurityString(kStrCertificatePageDescription),
                                      CertIcon("certificate-security"));
        // Taken after the header is attached, so that the full size includes any room the header
        // needs.
        mFullClient = GetClientSize();

        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, WxId(kIdAdd));
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnAdd(); }, WxId(kIdContacts));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, WxId(kIdRemove));
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnRemove(); }, WxId(kIdRecipients));
        // The controls are drawn again once the model knows the new row, since the permissions it
        // holds may now be those of another recipient.
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            mModel.SelectRecipient(CertListSelection(*this, kIdRecipients));
            ShowPermissions();
        }, WxId(kIdRecipients));
        // Each pass captures its own id by value, so one handler body serves both buttons and
        // turns the id into the flag.
        for (int id : {kIdFullAccess, kIdRestricted})
            Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
                Lists().SetFullAccess(id == kIdFullAccess);
                ShowPermissions();
            }, WxId(id));
        for (int id : {kIdPageCopying, kIdPageReaders})
            Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
        for (int id : {kIdPagePrinting, kIdPageChanges})
            Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadPermissions(); }, WxId(id));
        // ShowPermissions also rebuilds the encryption list, whose length depends on the algorithm
        // just set.
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            Lists().SetAlgorithm(CertSelection(*this, kIdPageAlgorithm));
            ShowPermissions();
        }, WxId(kIdPageAlgorithm));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Lists().encrypt = CertSelection(*this, kIdPageEncrypt); },
             WxId(kIdPageEncrypt));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            mExpanded = !mExpanded;
            ShowSecurityLevel();
        }, WxId(kIdPageLessMore));
        return true;
    }

    // If Finish does not agree to close, its note is shown and the dialog stays open with
    // everything entered so far.
    void OnOK() override
    {
        const CertificatePageModel::FinishResult result = mModel.Finish();
        if (result.close) {
            EndDialog(kIdOk);
            return;
        }
        CertNote(result.note);
    }

private:
    CVqCertificateSecurityModel& Lists() { return mModel.Lists(); }

    // The contacts come back without a selection and the recipients with the model's. A caller
    // that wants a contact selected must do it afterwards, as OnRemove does.
    void FillLists()
    {
        CertFillList(*this, kIdContacts, LabelsOf(Lists().Contacts()), -1);
        CertFillList(*this, kIdRecipients, LabelsOf(Lists().Recipients()), Lists().SelectedRecipient());
    }

    // Goes one way, from the model to the controls. Setting these controls from code sends no wx
    // events, so the handlers that call this are not entered again.
    void ShowPermissions()
    {
        const CVqCertificateSecurityModel& m = Lists();
        // Only the button to be set is touched; the radio group clears the other.
        if (auto* radio = ControlOf<wxRadioButton>(*this, m.fullAccess ? kIdFullAccess : kIdRestricted))
            radio->SetValue(true);
        if (auto* list = ControlOf<wxChoice>(*this, kIdPagePrinting))
            list->SetSelection(m.permissions.printing);
        if (auto* list = ControlOf<wxChoice>(*this, kIdPageChanges))
            list->SetSelection(m.permissions.changes);
        if (auto* list = ControlOf<wxChoice>(*this, kIdPageAlgorithm))
            list->SetSelection(m.algorithm);
        const docsec::SecurityTexts& texts = PlugInSecurityTexts();
        // The algorithm decides how many of the texts are offered. If m.encrypt lies beyond that
        // number, CertFillChoice leaves the list without a selection.
        CertFillChoice(*this, kIdPageEncrypt, texts.encrypt,
                       static_cast<std::size_t>(docsec::EncryptChoiceCount(m.algorithm)), m.encrypt);
        CertCheck(*this, kIdPageCopying, m.permissions.copying);
        CertCheck(*this, kIdPageReaders, m.permissions.screenReaders);
        for (int id : {kIdPagePrinting, kIdPageChanges, kIdPageCopying})
            CertEnable(*this, id, m.PermissionControlsEnabled());
        // Kept out of the loop above because the model has a separate test for this box.
        CertEnable(*this, kIdPageReaders, m.ScreenReadersEnabled());
    }

    // Reads all four controls, whichever one changed. The model then gets its say in
    // PermissionsChanged before the controls are drawn again, so a value it adjusts is seen at
    // once.
    void ReadPermissions()
    {
        CVqCertificateSecurityModel& m = Lists();
        m.permissions.printing = CertSelection(*this, kIdPagePrinting);
        m.permissions.changes = CertSelection(*this, kIdPageChanges);
        m.permissions.copying = CertChecked(*this, kIdPageCopying);
        m.permissions.screenReaders = CertChecked(*this, kIdPageReaders);
        m.PermissionsChanged();
        ShowPermissions();
    }

    void OnAdd()
    {
        // Without a selected contact the button does nothing and shows no note.
        const int chosen = CertListSelection(*this, kIdContacts);
        if (chosen < 0)
            return;
        if (!Lists().AddRecipient(chosen)) {
            // A refusal with an empty error stays silent. In both cases the lists keep their rows
            // and selection, as nothing is filled again.
            if (!Lists().Error().empty())
                CertNote(Lists().Error());
            return;
        }
        FillLists();
        ShowPermissions();
    }

    void OnRemove()
    {
        const int chosen = CertListSelection(*this, kIdRecipients);
        if (chosen < 0)
            return;
        // The model answers with the contact row to select, or a negative number for none. It can
        // be selected only after FillLists, which clears that list's selection.
        const int back = Lists().RemoveRecipient(chosen);
        FillLists();
        if (auto* contacts = ControlOf<wxListBox>(*this, kIdContacts); contacts && back >= 0)
            contacts->SetSelection(back);
    }

    // Folds the security level part in or out, following mExpanded, which the button's handler
    // flips just before the call.
    void ShowSecurityLevel()
    {
        for (int id : {kIdPageLevel, kIdPageAlgorithmLabel, kIdPageAlgorithm, kIdPageEncryptLabel, kIdPageEncrypt})
            if (wxWindow* w = Item(id)) {
                w->Show(mExpanded);
                w->Enable(mExpanded);
            }
        // Both heights come from the full size kept at opening and not from the present one, so
        // repeated clicks cannot drift. With a full height of 500 and a level part of 90 the
        // window switches between 500 and 410.
        SetClientSize(wxSize(mFullClient.x, mFullClient.y - (mExpanded ? 0 : mLevelHeight)));
        if (mExpanded) {
            // Grown downwards, the page stays whole on the screen.
            const int index = wxDisplay::GetFromWindow(this);
            // A window that lies on no display falls back to the first one, index 0.
            const wxRect area =
                wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
            const wxRect box = GetScreenRect();
            // GetBottom is the last row inside a rectangle, hence the + 1. If the area ends at row
            // 999 and the window is 700 high, its top moves to 300 and its last row is again 999.
            // The max keeps the top edge, with the title bar, in view when the window is taller
            // than the area.
            if (!area.IsEmpty() && box.GetBottom() > area.GetBottom())
                Move(box.x, std::max(area.y, area.GetBottom() + 1 - box.height));
        }
        // The label names what the next click does: Less while the part is shown, More while it is
        // folded away.
        if (wxWindow* button = Item(kIdPageLessMore))
            button->SetLabel(CertWx(SecurityString(mExpanded ? kStrLess : kStrMore)));
        Refresh();
    }

    CertificatePageModel mModel;
    ASCab mProfile;
    // Starts true to match the template, in which the level controls are visible and the button
    // reads Less.
    bool mExpanded = true;
    // In pixels. It stays 0 when the box or Finish is missing, and folding then leaves the height
    // alone.
    int mLevelHeight = 0;
    // The client size with the level part shown, from which ShowSecurityLevel works out both
    // states.
    wxSize mFullClient;
};

// ---- export choice and e-mail -------------------------------------------------

ExchangeHooks WindowHooks(wxWindow* parent);

enum : int { kIdToFile = 1162, kIdToMail = 1163, kIdWithKey = 1164, kIdChoiceBack = 1042 };

// The group style on the first button makes the three choices exclude each other.
constexpr ControlTemplate kExportChoiceControls[] = {
    {kIdToFile, ControlKind::RadioButton, "&Save data to file", {20, 14, 220, 10}, kStyleGroup},
    {kIdToMail, ControlKind::RadioButton, "S&end data to others via e-mail", {20, 30, 220, 10}, kStyleNone},
    {kIdWithKey, ControlKind::RadioButton, "Save the digital ID &with its private key (PKCS#12)", {20, 46, 220, 10},
     kStyleNone},
    {kIdChoiceBack, ControlKind::Button, "< &Back", {87, 70, 50, 14}, kStyleDisabled},
    {kIdOk, ControlKind::DefaultButton, "&Next >", {141, 70, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {195, 70, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kExportChoiceTemplate = {150, "Export Certificate", "MS Shell Dlg", 8, 252, 91,
                                                  kDialogModalFrame | kDialogSysMenu, kExportChoiceControls,
                                                  std::size(kExportChoiceControls)};

// Asks which way a certificate leaves the program. The dialog only records the choice; the model
// acts on it in Next, with the hooks it was given at construction.
class CExportChoiceDlg : public TemplateDialog {
public:
    CExportChoiceDlg(const vq::crypto::Certificate& cert, ExchangeHooks hooks)
        : TemplateDialog(kExportChoiceTemplate), mModel(cert, std::move(hooks))
    {
    }

protected:
    bool OnInitDialog() override
    {
        if (auto* radio = ControlOf<wxRadioButton>(*this, kIdToFile))
            radio->SetValue(true);
        // Only an ID whose key the store holds can go out whole.
        CertEnable(*this, kIdWithKey, mModel.CanExportKey());
        plugshell::AttachDialogHeader(this, SecurityString(kStrDetailsTitle),
                                      SecurityString(kStrExportChoiceDescription), CertIcon("digital-ids"));
        return true;
    }

    void OnOK() override
    {
        const auto checked = [this](int id) {
            auto* radio = ControlOf<wxRadioButton>(*this, id);
            return radio && radio->GetValue();
        };
        // File is the answer when neither of the other two is checked, which agrees with the
        // button preset in OnInitDialog.
        mModel.choice = checked(kIdWithKey)  ? ExportChoiceModel::kWithKey
                        : checked(kIdToMail) ? ExportChoiceModel::kToMail
                                             : ExportChoiceModel::kToFile;
        // False keeps the dialog open with the same choice, so the person can try again or pick
        // another way.
        if (mModel.Next())
            EndDialog(kIdOk);
    }

private:
    ExportChoiceModel mModel;
};

enum : int { kIdMailTo = 1167, kIdMailSubject = 1122, kIdMailBody = 1170, kIdMailBack = 1042 };

constexpr ControlTemplate kMailControls[] = {
    {-1, ControlKind::Label, "&To:", {7, 9, 40, 8}, kStyleNone},
    {kIdMailTo, ControlKind::Edit, "", {50, 7, 222, 13}, kStyleNone},
    {-1, ControlKind::Label, "S&ubject:", {7, 27, 40, 8}, kStyleNone},
    {kIdMailSubject, ControlKind::Edit, "", {50, 25, 222, 13}, kStyleNone},
    {kIdMailBody, ControlKind::Edit, "", {7, 44, 265, 110}, kStyleMultiLine | kStyleVScroll},
    {kIdMailBack, ControlKind::Button, "< &Back", {114, 162, 50, 14}, kStyleDisabled},
    {kIdOk, ControlKind::DefaultButton, "&Send", {168, 162, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 162, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kMailTemplate = {151, "E-mail Certificate", "MS Shell Dlg", 8, 279, 183,
                                          kDialogModalFrame | kDialogSysMenu, kMailControls, std::size(kMailControls)};

// Lets the person edit the message before it goes out. Subject and body start from the model's
// texts, and all three fields are copied back before Send.
class CExportViaEmailDlg : public TemplateDialog {
public:
    CExportViaEmailDlg(const vq::crypto::Certificate& cert, ExchangeHooks hooks)
        : TemplateDialog(kMailTemplate), mModel(cert, std::move(hooks))
    {
    }

protected:
    bool OnInitDialog() override
    {
        // Limits what can be typed in the two one-line fields; the body gets no limit here.
        for (int id : {kIdMailTo, kIdMailSubject})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(254);
        CertSetText(*this, kIdMailSubject, mModel.subject);
        CertSetText(*this, kIdMailBody, mModel.body);
        plugshell::AttachDialogHeader(this, SecurityString(kStrMailTitle), SecurityString(kStrMailDescription),
                                      CertIcon("digital-ids"));
        // The address is the one field not filled above, so typing starts there.
        if (wxWindow* to = Item(kIdMailTo))
            to->SetFocus();
        return true;
    }

    void OnOK() override
    {
        mModel.to = CertTextOf(*this, kIdMailTo);
        mModel.subject = CertTextOf(*this, kIdMailSubject);
        mModel.body = CertTextOf(*this, kIdMailBody);
        // When Send returns false the dialog stays, and the texts remain in their boxes for
        // another try.
        if (mModel.Send())
            EndDialog(kIdOk);
    }

private:
    CertificateMailModel mModel;
};

// ---- the certificate request ------------------------------------------------------

enum : int {
    // Serves both steps of the request. Next in the first and Send in the second share the number
    // 1042, which works because each step is a dialog of its own.
    kIdReqName = 1112,
    kIdReqEmail = 1114,
    kIdReqContact = 1115,
    kIdReqInclude = 1111,
    kIdReqIds = 1116,
    kIdReqNext = 1042,
    kIdReqBack = 1043,
    kIdReqTo = 1121,
    kIdReqSubject = 1122,
    kIdReqBody = 1123,
    kIdReqSend = 1042,
};

// The list of IDs starts disabled to agree with the unchecked "Include" box. From then on the
// checkbox handler in OnInitDialog keeps the two together.
constexpr ControlTemplate kRequestStep1Controls[] = {
    {-1, ControlKind::Label, "N&ame:", {7, 9, 60, 8}, kStyleNone},
    {kIdReqName, ControlKind::Edit, "", {70, 7, 202, 13}, kStyleNone},
    {-1, ControlKind::Label, "E-&mail:", {7, 27, 60, 8}, kStyleNone},
    {kIdReqEmail, ControlKind::Edit, "", {70, 25, 202, 13}, kStyleNone},
    {-1, ControlKind::Label, "C&ontact info:", {7, 45, 60, 8}, kStyleNone},
    {kIdReqContact, ControlKind::Edit, "", {70, 43, 202, 13}, kStyleNone},
    {kIdReqInclude, ControlKind::CheckBox, "&Include my Certificate in e-mail", {7, 64, 200, 10}, kStyleNone},
    {kIdReqIds, ControlKind::DropDownList, nullptr, {20, 78, 252, 14}, kStyleDisabled},
    {kIdReqBack, ControlKind::Button, "< &Back", {114, 102, 50, 14}, kStyleDisabled},
    {kIdReqNext, ControlKind::DefaultButton, "&Next >", {168, 102, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 102, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kRequestStep1Template = {140, "Request Contacts", "MS Shell Dlg", 8, 279, 123,
                                                  kDialogModalFrame | kDialogSysMenu, kRequestStep1Controls,
                                                  std::size(kRequestStep1Controls)};

// The default button has the number kIdReqSend and not kIdOk, so the dialog has to bind it itself.
// The first step does the same with kIdReqNext.
constexpr ControlTemplate kRequestStep2Controls[] = {
    {-1, ControlKind::Label, "T&o:", {7, 9, 40, 8}, kStyleNone},
    {kIdReqTo, ControlKind::Edit, "", {50, 7, 222, 13}, kStyleNone},
    {-1, ControlKind::Label, "Sub&ject:", {7, 27, 40, 8}, kStyleNone},
    {kIdReqSubject, ControlKind::Edit, "", {50, 25, 222, 13}, kStyleNone},
    {kIdReqBody, ControlKind::Edit, "", {7, 44, 265, 110}, kStyleMultiLine | kStyleVScroll},
    {kIdReqBack, ControlKind::Button, "< &Back", {114, 162, 50, 14}, kStyleDisabled},
    {kIdReqSend, ControlKind::DefaultButton, "&Send", {168, 162, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 162, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kRequestStep2Template = {141, "Request Contacts", "MS Shell Dlg", 8, 279, 183,
                                                  kDialogModalFrame | kDialogSysMenu, kRequestStep2Controls,
                                                  std::size(kRequestStep2Controls)};

// The second step shows the message for the request. Its model is built from the name and the
// attachment that the first step passes on, and supplies the subject and body shown at the start.
class CRequestContactStep2Dlg : public TemplateDialog {
public:
    CRequestContactStep2Dlg(const std::string& requester, const std::string& attachment)
        : TemplateDialog(kRequestStep2Template), mModel(requester, attachment)
    {
    }

protected:
    bool OnInitDialog() override
    {
        for (int id : {kIdReqTo, kIdReqSubject})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(259);
        CertSetText(*this, kIdReqSubject, mModel.subject);
        CertSetText(*this, kIdReqBody, mModel.body);
        plugshell::AttachDialogHeader(this, SecurityString(kStrRequestStep2Title),
                                      SecurityString(kStrRequestStep2Description), CertIcon("trusted-contacts"));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, WxId(kIdReqSend));
        if (wxWindow* to = Item(kIdReqTo))
            to->SetFocus();
        return true;
    }

    // An OK that does not come from the Send button takes the same path, so both read the fields
    // and obey the model's answer.
    void OnOK() override { OnSend(); }

private:
    // The fields are read again on each try, so corrections made after a note count. The note is
    // shown only when the dialog stays open.
    void OnSend()
    {
        mModel.to = CertTextOf(*this, kIdReqTo);
        mModel.subject = CertTextOf(*this, kIdReqSubject);
        mModel.body = CertTextOf(*this, kIdReqBody);
        const RequestStep2Model::SendResult result = mModel.Send();
        if (result.close) {
            EndDialog(kIdOk);
            return;
        }
        CertNote(result.note);
    }

    RequestStep2Model mModel;
};

// The first step collects who is asking and whether a certificate goes along. It runs the second
// step from inside OnNext and ends with that step's result, so the caller deals with one dialog.
class CRequestContactStep1Dlg : public TemplateDialog {
public:
    CRequestContactStep1Dlg() : TemplateDialog(kRequestStep1Template) {}

protected:
    bool OnInitDialog() override
    {
        for (int id : {kIdReqName, kIdReqEmail, kIdReqContact})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(254);
        if (auto* list = ControlOf<wxChoice>(*this, kIdReqIds)) {
            // Added in the order of Ids(), so that the list's index can be used as chosenId
            // without any mapping.
            for (const auto& e : mModel.Ids())
                list->Append(CertWx(e.label));
            // A negative chosenId leaves the list without a selection.
            if (mModel.chosenId >= 0)
                list->SetSelection(mModel.chosenId);
        }
        plugshell::AttachDialogHeader(this, SecurityString(kStrRequestStep1Title),
                                      SecurityString(kStrRequestStep1Description), CertIcon("trusted-contacts"));
        // The list is usable only while the box is checked. OnNext reads its selection in either
        // state and passes the state of the box along with it.
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            CertEnable(*this, kIdReqIds, CertChecked(*this, kIdReqInclude));
        }, WxId(kIdReqInclude));
        if (wxWindow* name = Item(kIdReqName))
            name->SetFocus();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); }, WxId(kIdReqNext));
        return true;
    }

    void OnOK() override { OnNext(); }

private:
    // Copies the fields into the model and lets it check them. Only after it agrees does the
    // second step open, so that step starts from data the model has accepted.
    void OnNext()
    {
        mModel.name = CertTextOf(*this, kIdReqName);
        mModel.email = CertTextOf(*this, kIdReqEmail);
        mModel.contact = CertTextOf(*this, kIdReqContact);
        mModel.includeCertificate = CertChecked(*this, kIdReqInclude);
        mModel.chosenId = CertSelection(*this, kIdReqIds);
        const RequestStep1Model::NextResult next = mModel.Next();
        if (!next.proceed) {
            CertNote(next.note);
            // The model names the field to go back to by its control number; 0 leaves the focus
            // where it is.
            if (next.focus)
                if (wxWindow* box = Item(next.focus))
                    box->SetFocus();
            return;
        }
        // Hidden, not ended: the second step runs inside this call and takes the name from this
        // dialog's model, so the dialog must live until that step returns.
        Hide();
        // The parent passed on is this dialog's own, as the dialog itself is hidden by now.
        CRequestContactStep2Dlg step2(mModel.name, next.attachment);
        // Any result but kIdOk becomes Cancel. The first step is not shown again, so leaving the
        // second one ends the whole request.
        EndDialog(step2.RunModal(GetParent()) == kIdOk ? kIdOk : kIdCancel);
    }

    RequestStep1Model mModel;
};

// ---- Trusted Contacts ------------------------------------------------------------

enum : int {
    kIdContactList = 1092,
    kIdContactAdd = 1042,
    kIdContactRequest = 1043,
    kIdContactView = 1044,
    kIdContactExport = 1045,
    kIdContactDelete = 1046,
    kIdContactGroups = 1047,
    kIdContactClose = 8,
};

constexpr ControlTemplate kContactsControls[] = {
    {kIdContactList, ControlKind::ListBox, "", {7, 7, 200, 150}, kStyleVScroll},
    {kIdContactAdd, ControlKind::Button, "&Add...", {214, 7, 60, 14}, kStyleNone},
    {kIdContactRequest, ControlKind::Button, "&Request...", {214, 25, 60, 14}, kStyleNone},
    {kIdContactView, ControlKind::Button, "&View...", {214, 51, 60, 14}, kStyleNone},
    {kIdContactExport, ControlKind::Button, "E&xport...", {214, 69, 60, 14}, kStyleNone},
    {kIdContactDelete, ControlKind::Button, "&Delete", {214, 87, 60, 14}, kStyleNone},
    {kIdContactGroups, ControlKind::Button, "&Groups...", {214, 113, 60, 14}, kStyleHidden},
    {kIdContactClose, ControlKind::DefaultButton, "&Close", {214, 143, 60, 14}, kStyleNone},
};
constexpr DialogTemplate kContactsTemplate = {139, "Manage Trusted Contacts", "MS Shell Dlg", 8, 281, 164,
                                              kDialogModalFrame | kDialogSysMenu, kContactsControls,
                                              std::size(kContactsControls)};

// Shows the contact list and passes each button on to the model. Entries and selection belong to
// the model, and ShowModel puts both back on the screen after each action.
class CManageContactsDlg : public TemplateDialog {
public:
    // The hooks merely keep the pointer to this dialog while it is being built. They use it later,
    // as the parent of the windows a button opens.
    CManageContactsDlg() : TemplateDialog(kContactsTemplate), mModel(WindowHooks(this)) {}

protected:
    bool OnInitDialog() override
    {
        // Fill loads the entries that ShowModel then lists, so it has to come first.
        mModel.Fill();
        ShowModel();
        plugshell::AttachDialogHeader(this, SecurityString(kStrContactsTitle),
                                      SecurityString(kStrContactsDescription), CertIcon("trusted-contacts"));
        if (wxWindow* groups = Item(kIdContactGroups))
            groups->Hide();
        // ShowModel fills the list anew even for a mere selection and restores the row from the
        // model. Selecting from code sends no event, so this does not loop.
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            mModel.Select(CertListSelection(*this, kIdContactList));
            ShowModel();
        }, WxId(kIdContactList));
        Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { mModel.View(); }, WxId(kIdContactList));
        // Pointers to the model's methods let one loop bind all the buttons. Another button needs
        // just a row here, provided that its method takes no arguments and returns nothing.
        const struct {
            int id;
            void (TrustedContactsModel::*act)();
        } buttons[] = {{kIdContactAdd, &TrustedContactsModel::Add},
                       {kIdContactRequest, &TrustedContactsModel::Request},
                       {kIdContactView, &TrustedContactsModel::View},
                       {kIdContactExport, &TrustedContactsModel::Export},
                       {kIdContactDelete, &TrustedContactsModel::Delete}};
        // The handler copies the method pointer, because the table is a local that is gone once
        // OnInitDialog returns. The redraw follows each action, since it may have changed the
        // entries or the selection.
        for (const auto& b : buttons)
            Bind(wxEVT_BUTTON, [this, act = b.act](wxCommandEvent&) {
                (mModel.*act)();
                ShowModel();
            }, WxId(b.id));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(kIdContactClose); }, WxId(kIdContactClose));
        return true;
    }

    // Close is the default button but has a number of its own, so an OK is turned into the same
    // result that the button gives.
    void OnOK() override { EndDialog(kIdContactClose); }

private:
    // View, Export and Delete work on a selected contact and follow the model's answer; Add and
    // Request are left enabled.
    void ShowModel()
    {
        CertFillList(*this, kIdContactList, LabelsOf(mModel.Entries()), mModel.Selection());
        for (int id : {kIdContactView, kIdContactExport, kIdContactDelete})
            CertEnable(*this, id, mModel.SelectionButtonsEnabled());
    }

    TrustedContactsModel mModel;
};

// Collects the functions through which a model talks to the person or opens a further dialog. The
// parent pointer is captured by value, so that window must exist for as long as the hooks may be
// called.
ExchangeHooks WindowHooks(wxWindow* parent)
{
    ExchangeHooks hooks;
    hooks.note = &CertNote;
    hooks.confirm = &CertConfirm;
    hooks.chooseFile = &ChooseFileInProgram;
    hooks.showDetails = [parent](const vq::crypto::Certificate& cert) { ShowCertificateDetails(cert, false, parent); };
    // The inner WindowHooks call runs only when a certificate is mailed, not while these hooks are
    // being built, so the function does not call itself without end.
    hooks.mailCertificate = [parent](const vq::crypto::Certificate& cert) {
        CExportViaEmailDlg mail(cert, WindowHooks(parent));
        mail.RunModal(parent);
    };
    // Leads to a dialog with a fresh set of hooks over the same parent, so the mail window opened
    // from the export choice also sits over that parent.
    hooks.exportCertificate = [parent](const vq::crypto::Certificate& cert) { RunExportChoice(cert, parent); };
    hooks.askPkcs12File = [parent](const vq::crypto::Certificate& cert) { return AskDigitalIdFile(cert, parent); };
    // The result of the request is not passed back, so a cancelled request and a sent one look the
    // same to the model.
    hooks.request = [parent]() {
        CRequestContactStep1Dlg request;
        request.RunModal(parent);
    };
    return hooks;
}

}  // namespace

// Blocks until the page is closed and returns its result. The page's OnOK gives kIdOk only after
// the model's Finish has agreed to close.
int RunCertificatePage(ASCab profile, wxWindow* parent)
{
    CCertificateSecurityDlg page(profile);
    return page.RunModal(parent);
}

// Returns nothing, so the caller does not learn whether the person exported or cancelled.
void RunExportChoice(const vq::crypto::Certificate& cert, wxWindow* parent)
{
    CExportChoiceDlg choice(cert, WindowHooks(parent));
    choice.RunModal(parent);
}

void RunTrustedContacts()
{
    auto* parent = static_cast<wxWindow*>(plugshell::MainFrame());
    // Without a usable main window nothing is shown and the call simply returns.
    if (!plugshell::CanMakeWindow(parent))
        return;
    CManageContactsDlg dialog;
    dialog.RunModal(parent);
}

}  // namespace setsecurity
