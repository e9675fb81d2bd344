/*
 * Puts windows over the profile models: a manager dialog, the wizard's name page and its password
 * page, each built from a control template. RunProfileManager opens the manager, whose New and
 * Edit run the name page on a cab; that page runs the password or the certificate page over
 * itself, and the result codes travel back the same way. The dialogs copy their controls into a
 * model, let it decide and show its state again, so the model counts when the two differ. The
 * wizard pages share one cab, which the manager's model owns for the length of the wizard.
 */
#include "plugins/V5SetSecurity/SecurityDialogs.h"

#include <algorithm>
#include <iterator>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCheckLabel.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5SetSecurity/CertificateDialogs.h"
#include "plugins/V5SetSecurity/ProfileDialogModels.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::ui;
using plugshell::ControlOf;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
// A null pointer gives an empty text instead of reaching FromUTF8.
wxString Wx(const char* text) { return wxString::FromUTF8(text ? text : ""); }

void ShowNote(const std::string& text) { plugshell::AlertNote(text); }

// A question the program cannot put, which it reports by throwing, counts as a no; the manager's
// Delete then leaves the profile alone.
bool AskConfirm(const std::string& text)
{
    try {
        return vq::hft::VqAVAlertConfirm(text.c_str()) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

void SetText(wxWindow* w, const std::string& text)
{
    if (w)
        w->SetLabel(Wx(text));
}

// A page that grows downwards moves up as far as its new height needs to
// stay whole inside the screen's work area.
void KeepPageOnScreen(wxWindow* page)
{
    // A page that lies on no display is measured against the first one.
    const int index = wxDisplay::GetFromWindow(page);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const wxRect box = page->GetScreenRect();
    if (area.IsEmpty() || box.GetBottom() <= area.GetBottom())
        return;
    // In a work area of rows 0 to 1039 a page 500 high at row 700 ends at 1199 and moves to 1040 -
    // 500 = 540, ending at 1039. A page higher than the area is held at the area's top, so that
    // its title bar stays in reach and the overflow is at the bottom.
    page->Move(box.x, std::max(area.y, area.GetBottom() + 1 - box.height));
}

// ---- the password page ---------------------------------------------------

enum : int {
    kIdRequireOpen = 1055,
    // This id and kIdPermissionsPassword must equal kOpenPassword and kPermissionsPassword of
    // PasswordPageModel: Finish returns those numbers and OnOK looks the control up by them.
    kIdOpenPassword = 1056,
    kIdOpenConfirm = 1057,
    kIdRequirePermissions = 1058,
    kIdPermissionsPassword = 1059,
    kIdPermissionsConfirm = 1061,
    kIdPrinting = 1072,
    kIdChanges = 1025,
    kIdCopying = 1027,
    kIdScreenReaders = 1071,
    kIdLevelGroup = 1087,
    kIdAlgorithmLabel = 1079,
    kIdAlgorithm = 1070,
    kIdEncryptLabel = 1078,
    kIdEncrypt = 1067,
    kIdLessMore = 1075,
    kIdBack = 1042,
};

// The security level group lies below the button row, so the page can hide it by growing shorter
// without moving another control. The drop-down lists have no entries here; OnInitDialog and
// ShowModel fill them. Controls with id -1 are not looked up by the code.
constexpr ControlTemplate kPasswordPageControls[] = {
    {-1, ControlKind::GroupBox, "Document open", {7, 7, 265, 64}, kStyleNone},
    {kIdRequireOpen, ControlKind::CheckBox, "&Require a password to open the document", {15, 19, 250, 10},
     kStyleNone},
    {-1, ControlKind::Label, "&Password:", {15, 36, 80, 8}, kStyleNone},
    {kIdOpenPassword, ControlKind::Edit, "", {100, 34, 164, 13}, kStylePassword},
    {-1, ControlKind::Label, "&Confirm password:", {15, 53, 80, 8}, kStyleNone},
    {kIdOpenConfirm, ControlKind::Edit, "", {100, 51, 164, 13}, kStylePassword},

    {-1, ControlKind::GroupBox, "Permissions", {7, 76, 265, 150}, kStyleNone},
    {kIdRequirePermissions, ControlKind::CheckBox,
     "R&equire a password to change security settings and access specific functions", {15, 88, 250, 18},
     kStyleMultiLine},
    {-1, ControlKind::Label, "P&assword:", {15, 112, 80, 8}, kStyleNone},
    {kIdPermissionsPassword, ControlKind::Edit, "", {100, 110, 164, 13}, kStylePassword},
    {-1, ControlKind::Label, "C&onfirm password:", {15, 130, 80, 8}, kStyleNone},
    {kIdPermissionsConfirm, ControlKind::Edit, "", {100, 128, 164, 13}, kStylePassword},
    {-1, ControlKind::Label, "Prin&ting allowed:", {15, 149, 80, 8}, kStyleNone},
    {kIdPrinting, ControlKind::DropDownList, nullptr, {100, 147, 164, 14}, kStyleNone},
    {-1, ControlKind::Label, "C&hanges allowed:", {15, 167, 80, 8}, kStyleNone},
    {kIdChanges, ControlKind::DropDownList, nullptr, {100, 165, 164, 14}, kStyleNone},
    {kIdCopying, ControlKind::CheckBox, "E&nable copying of text, images and other content", {15, 185, 250, 10},
     kStyleNone},
    {kIdScreenReaders, ControlKind::CheckBox,
     "Enab&le text access for screen reader devices for the visually impaired", {15, 199, 250, 18},
     kStyleMultiLine},

    {kIdLessMore, ControlKind::Button, "More", {7, 234, 50, 14}, kStyleNone},
    {kIdBack, ControlKind::Button, "< &Back", {114, 234, 50, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "&Finish", {168, 234, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 234, 50, 14}, kStyleNone},

    {kIdLevelGroup, ControlKind::GroupBox, "Security level", {7, 254, 265, 50}, kStyleNone},
    {kIdAlgorithmLabel, ControlKind::Label, "Al&gorithm:", {15, 269, 50, 8}, kStyleNone},
    {kIdAlgorithm, ControlKind::DropDownList, nullptr, {70, 267, 194, 14}, kStyleNone},
    {kIdEncryptLabel, ControlKind::Label, "Encr&ypt:", {15, 287, 50, 8}, kStyleNone},
    {kIdEncrypt, ControlKind::DropDownList, nullptr, {70, 285, 194, 14}, kStyleNone},
};
// The title is null because OnInitDialog puts the profile's name there.
constexpr DialogTemplate kPasswordPageTemplate = {134, nullptr, "MS Shell Dlg", 8, 279, 310,
                                                  kDialogModalFrame | kDialogSysMenu, kPasswordPageControls,
                                                  std::size(kPasswordPageControls)};

// The wizard's password page. What is typed lives in mModel and reaches the cab only through
// Finish; leaving the page another way writes nothing.
class CPasswordSecurityDlg : public TemplateDialog {
public:
    explicit CPasswordSecurityDlg(ASCab cab) : TemplateDialog(kPasswordPageTemplate), mModel(cab), mCab(cab) {}

protected:
    bool OnInitDialog() override
    {
        // The first page's Next has put the name into the cab before this page opens.
        SetTitle(Wx(CabText(mCab, kKeyProfileName)));
        const docsec::SecurityTexts& texts = PlugInSecurityTexts();
        // These lists come before ShowModel, which selects nothing when an index lies beyond a
        // list's entries. The encrypt list is left out, since its length depends on the algorithm
        // and ShowModel fills it.
        Fill(kIdPrinting, texts.printing, std::size(texts.printing));
        Fill(kIdChanges, texts.changes, std::size(texts.changes));
        Fill(kIdAlgorithm, texts.algorithms, std::size(texts.algorithms));
        // The limit stops the typing early. The model cuts to the same number again, but in bytes,
        // which text outside ASCII reaches with fewer characters.
        for (int id : {kIdOpenPassword, kIdOpenConfirm, kIdPermissionsPassword, kIdPermissionsConfirm})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(CVqPasswordSecurityModel::kMaxPassword);
        for (int id : {kIdRequirePermissions, kIdScreenReaders})
            vq::ui::WrapCheckLabel(ControlOf<wxCheckBox>(*this, id));
        mModel.Load();
        ShowModel();
        const wxWindow* group = Item(kIdLevelGroup);
        const wxWindow* finish = Item(kIdOk);
        // The strip that More and Less add or remove, from the bottom of the Finish button to the
        // bottom of the group. In template units that is 304 - 248 = 56; the rectangles give it in
        // pixels. It is measured before the page is first collapsed.
        mLevelHeight = group && finish ? group->GetRect().GetBottom() - finish->GetRect().GetBottom() : 0;
        // ShowSecurityLevel leaves the page's size alone while this is unset, so it has to be set
        // before the first call, which collapses the page.
        mFullClient = GetClientSize();
        ShowSecurityLevel();
        plugshell::AttachDialogHeader(this, SecurityString(kStrPasswordPageTitle),
                                      SecurityString(kStrPasswordPageDescription),
                                      plugshell::IconOf(PlugInIcon("password-page")));
        // Measured again so that a change of size made by the header is counted. The page is
        // collapsed by now, so the level's height is added to get the full size: 400 with a level
        // of 90 gives 490.
        mFullClient = GetClientSize();
        if (!mExpanded)
            mFullClient.y += mLevelHeight;

        // One click carries over the other controls too, not the clicked one alone, and enables or
        // disables what depends on it.
        for (int id : {kIdRequireOpen, kIdRequirePermissions, kIdCopying, kIdScreenReaders})
            Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ReadControls(); }, WxId(id));
        for (int id : {kIdPrinting, kIdChanges, kIdEncrypt})
            Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadControls(); }, WxId(id));
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            auto* list = ControlOf<wxChoice>(*this, kIdAlgorithm);
            // The choice is taken first because ReadControls ends in ShowModel, which sets this
            // list back to the model's old algorithm. ReadControls must still run before the
            // second ShowModel, or that would overwrite passwords typed since the last event.
            const int chosen = list ? list->GetSelection() : -1;
            ReadControls();
            mModel.SetAlgorithm(chosen);
            ShowModel();
        }, WxId(kIdAlgorithm));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            mExpanded = !mExpanded;
            ShowSecurityLevel();
        }, WxId(kIdLessMore));
        // Back skips ReadControls and Finish, so what was typed since the last Finish is dropped;
        // the next visit loads the profile from the cab again.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(ProfilePageModel::kBack); }, WxId(kIdBack));
        return true;
    }

    void OnOK() override
    {
        ReadControls();
        const PasswordPageModel::FinishResult result = mModel.Finish();
        // The notes come before the focus is set, as a message shown later would take the focus
        // away from the box.
        for (const std::string& note : result.notes)
            ShowNote(note);
        if (result.close) {
            EndDialog(kIdOk);
            return;
        }
        // A focus of 0 names no box, as with two equal passwords that pass the other checks.
        if (result.focus)
            if (wxWindow* box = Item(result.focus))
                box->SetFocus();
    }

private:
    // Clearing a list also loses its selection, so the caller has to select again afterwards.
    void Fill(int id, const char* const* items, std::size_t count)
    {
        auto* list = ControlOf<wxChoice>(*this, id);
        if (!list)
            return;
        list->Clear();
        for (std::size_t i = 0; i < count; ++i)
            list->Append(Wx(items[i]));
    }

    // Writes the model into the controls and passes over a missing one. It changes nothing in the
    // model, so it can run after each action.
    void ShowModel()
    {
        const CVqPasswordSecurityModel& s = mModel.State();
        auto check = [this](int id, bool on) {
            if (auto* box = ControlOf<wxCheckBox>(*this, id))
                box->SetValue(on);
        };
        auto select = [this](int id, int index) {
            // An index outside the list, such as -1 or 5 in a list of 3, clears the selection.
            if (auto* list = ControlOf<wxChoice>(*this, id))
                list->SetSelection(index >= 0 && index < static_cast<int>(list->GetCount()) ? index : wxNOT_FOUND);
        };
        auto text = [this](int id, const std::string& value) {
            // Only a differing text is written, since a needless write could move the caret.
            // ChangeValue, unlike SetValue, sends no text event.
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                if (box->GetValue().utf8_string() != value)
                    box->ChangeValue(Wx(value));
        };
        check(kIdRequireOpen, s.requireOpen);
        check(kIdRequirePermissions, s.requirePermissions);
        text(kIdOpenPassword, s.openPassword);
        text(kIdOpenConfirm, s.openConfirm);
        text(kIdPermissionsPassword, s.permissionsPassword);
        text(kIdPermissionsConfirm, s.permissionsConfirm);
        select(kIdPrinting, s.permissions.printing);
        select(kIdChanges, s.permissions.changes);
        check(kIdCopying, s.permissions.copying);
        check(kIdScreenReaders, s.permissions.screenReaders);
        select(kIdAlgorithm, s.algorithm);
        const docsec::SecurityTexts& texts = PlugInSecurityTexts();
        // The encrypt list is refilled for the current algorithm before its selection is set; the
        // other way round the refill would clear it.
        Fill(kIdEncrypt, texts.encrypt, static_cast<std::size_t>(docsec::EncryptChoiceCount(s.algorithm)));
        select(kIdEncrypt, s.encrypt);
        // Password and confirm box are usable only while their check box is on. A disabled box
        // keeps its text, so ticking the check box again brings it back.
        for (int id : {kIdOpenPassword, kIdOpenConfirm})
            if (wxWindow* w = Item(id))
                w->Enable(mModel.OpenEditsEnabled());
        for (int id : {kIdPermissionsPassword, kIdPermissionsConfirm, kIdPrinting, kIdChanges, kIdCopying,
                       kIdScreenReaders})
            if (wxWindow* w = Item(id))
                w->Enable(mModel.PermissionControlsEnabled());
    }

    // Carries the controls into the model, then shows the model so that enabled states follow the
    // check boxes. The algorithm is not read here; its own handler passes it to SetAlgorithm.
    // Typing alone does not call this: passwords are picked up at the next click or choice, or at
    // Finish.
    void ReadControls()
    {
        CVqPasswordSecurityModel& s = mModel.State();
        auto checked = [this](int id) {
            auto* box = ControlOf<wxCheckBox>(*this, id);
            return box && box->GetValue();
        };
        auto selection = [this](int id) {
            auto* list = ControlOf<wxChoice>(*this, id);
            return list ? list->GetSelection() : -1;
        };
        auto text = [this](int id) {
            auto* box = ControlOf<wxTextCtrl>(*this, id);
            return box ? box->GetValue().utf8_string() : std::string();
        };
        s.requireOpen = checked(kIdRequireOpen);
        s.requirePermissions = checked(kIdRequirePermissions);
        s.openPassword = text(kIdOpenPassword);
        s.openConfirm = text(kIdOpenConfirm);
        s.permissionsPassword = text(kIdPermissionsPassword);
        s.permissionsConfirm = text(kIdPermissionsConfirm);
        s.permissions.printing = selection(kIdPrinting);
        s.permissions.changes = selection(kIdChanges);
        s.permissions.copying = checked(kIdCopying);
        s.permissions.screenReaders = checked(kIdScreenReaders);
        // Without a selection this is -1, for which Finish writes its default flags.
        s.encrypt = selection(kIdEncrypt);
        ShowModel();
    }

    // Fits the level group, the page's height and the button's text to mExpanded. It runs once at
    // the start, to collapse the page, and then at each press of the button.
    void ShowSecurityLevel()
    {
        for (int id : {kIdLevelGroup, kIdAlgorithmLabel, kIdAlgorithm, kIdEncryptLabel, kIdEncrypt})
            if (wxWindow* w = Item(id))
                w->Show(mExpanded);
        if (mFullClient != wxDefaultSize) {
            // With a full height of 490 and a level of 90 the page gets 490 when expanded and 400
            // when not. Starting from the stored full size each time keeps repeated presses from
            // adding up.
            SetClientSize(wxSize(mFullClient.x, mFullClient.y - (mExpanded ? 0 : mLevelHeight)));
            // Collapsing cannot push the page off the bottom, so only growth is checked.
            if (mExpanded)
                KeepPageOnScreen(this);
        }
        if (wxWindow* button = Item(kIdLessMore))
            button->SetLabel(Wx(SecurityString(mExpanded ? kStrLess : kStrMore)));
        Refresh();
    }

    PasswordPageModel mModel;
    ASCab mCab;
    bool mExpanded = false;
    // Pixels between the collapsed and the full page; 0 if the group or the Finish button is
    // missing, and then More changes no height.
    int mLevelHeight = 0;
    // The client size with the level shown, whichever state the page is in.
    wxSize mFullClient = wxDefaultSize;
};

// ---- the first wizard page ----------------------------------------------

enum : int {
    kIdName = 1104,
    kIdDescription = 1098,
    kIdUsePasswords = 1196,
    kIdUseCertificates = 1197,
    kIdKindText = 1189,
    // Ids need to be unique within one dialog only: 1042 is Next here, Back on the password page
    // and New in the manager.
    kIdNext = 1042,
    kIdPageBack = 1043,
};

// Back is shown disabled, since no page comes before this one. The kind text starts empty and is
// filled by ShowKind.
constexpr ControlTemplate kProfilePageControls[] = {
    {-1, ControlKind::Label, "Profile &name:", {7, 9, 60, 8}, kStyleNone},
    {kIdName, ControlKind::Edit, "", {70, 7, 202, 13}, kStyleNone},
    {-1, ControlKind::Label, "&Description:", {7, 27, 60, 8}, kStyleNone},
    {kIdDescription, ControlKind::Edit, "", {70, 25, 202, 40}, kStyleMultiLine | kStyleVScroll},
    {-1, ControlKind::GroupBox, "Secure files", {7, 71, 265, 78}, kStyleNone},
    {kIdUsePasswords, ControlKind::RadioButton, "Using &passwords", {15, 84, 120, 10}, kStyleGroup},
    {kIdUseCertificates, ControlKind::RadioButton, "Using &certificates", {140, 84, 120, 10}, kStyleNone},
    {kIdKindText, ControlKind::Label, "", {15, 100, 250, 44}, kStyleMultiLine},
    {kIdPageBack, ControlKind::Button, "< &Back", {114, 157, 50, 14}, kStyleDisabled},
    {kIdNext, ControlKind::DefaultButton, "&Next >", {168, 157, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 157, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kProfilePageTemplate = {137, "New Security Profile", "MS Shell Dlg", 8, 279, 178,
                                                 kDialogModalFrame | kDialogSysMenu, kProfilePageControls,
                                                 std::size(kProfilePageControls)};

// The wizard's first page and the frame of the whole wizard: it stays open beneath the second page
// and ends with that page's OK or Cancel.
class CSecurityDlg : public TemplateDialog {
public:
    CSecurityDlg(bool editing, ASCab cab) : TemplateDialog(kProfilePageTemplate), mModel(cab, editing), mCab(cab) {}

protected:
    bool OnInitDialog() override
    {
        if (auto* name = ControlOf<wxTextCtrl>(*this, kIdName)) {
            name->SetMaxLength(ProfilePageModel::kMaxText);
            name->ChangeValue(Wx(mModel.name));
        }
        // A multi-line edit takes no length limit; Next cuts the text.
        if (auto* description = ControlOf<wxTextCtrl>(*this, kIdDescription))
            description->ChangeValue(Wx(mModel.description));
        ShowKind();
        plugshell::AttachDialogHeader(this, SecurityString(kStrProfilePageTitle),
                                      SecurityString(kStrProfilePageDescription),
                                      plugshell::IconOf(PlugInIcon("profile")));
        // Each handler keeps its own copy of id, as the loop variable is gone when a click
        // arrives.
        for (int id : {kIdUsePasswords, kIdUseCertificates})
            Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
                mModel.SetPasswordKind(id == kIdUsePasswords);
                ShowKind();
            }, WxId(id));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); }, WxId(kIdNext));
        return true;
    }

    // Enter presses Next.
    void OnOK() override { OnNext(); }

private:
    void ShowKind()
    {
        // Setting one radio button clears the other of its group, so one call is enough.
        if (auto* radio = ControlOf<wxRadioButton>(*this, mModel.PasswordKind() ? kIdUsePasswords : kIdUseCertificates))
            radio->SetValue(true);
        SetText(Item(kIdKindText), mModel.KindText());
        // Wrap works on the label's current text, so it has to follow each change of that text.
        if (wxWindow* text = Item(kIdKindText))
            if (auto* label = dynamic_cast<wxStaticText*>(text))
                label->Wrap(text->GetSize().x);
    }

    // Takes the edits into the model, lets Next check and store them, then runs the page for the
    // chosen kind. A refused name shows its reason, gets the focus back and keeps this page open.
    void OnNext()
    {
        if (auto* name = ControlOf<wxTextCtrl>(*this, kIdName))
            mModel.name = name->GetValue().utf8_string();
        if (auto* description = ControlOf<wxTextCtrl>(*this, kIdDescription))
            mModel.description = description->GetValue().utf8_string();
        if (const int refused = mModel.Next()) {
            ShowNote(SecurityString(refused));
            if (wxWindow* name = Item(kIdName))
                name->SetFocus();
            return;
        }
        int result = kIdCancel;
        if (mModel.PasswordKind()) {
            // The second page works on the same cab, which holds name, description and kind by
            // now.
            CPasswordSecurityDlg page(mCab);
            result = page.RunModal(this);
        } else {
            result = RunCertificatePage(mCab, this);
        }
        // OK and Cancel of the second page end the wizard. Another result, such as kBack (8),
        // leaves this page open with its entries as they were, and Next can be pressed again.
        if (result == kIdOk || result == kIdCancel)
            EndDialog(result);
    }

    ProfilePageModel mModel;
    ASCab mCab;
};

// ---- the manager ---------------------------------------------------------

enum : int {
    kIdList = 1029,
    kIdNew = 1042,
    kIdEdit = 1043,
    kIdDelete = 1044,
    kIdDetailName = 1045,
    kIdDetailDescription = 1046,
    kIdDetailMethod = 1047,
    kIdDetailEncrypt = 1048,
    kIdDetailUser = 1049,
    kIdDetailOwner = 1050,
    kIdDetailChanges = 1051,
    kIdDetailCopying = 1052,
    kIdDetailPrinting = 1053,
    kIdDetailAccessible = 1054,
    kIdLabelMethod = 1034,
    kIdLabelEncrypt = 1035,
    // ShowDetails compares label ids with this one: the labels below it, 1034 and 1035, belong to
    // rows that stay visible for each kind of profile. A new label id has to keep to that split.
    kIdLabelUser = 1036,
    kIdLabelOwner = 1037,
    kIdLabelChanges = 1038,
    kIdLabelCopying = 1039,
    kIdLabelPrinting = 1040,
    kIdLabelAccessible = 1041,
};

// The list box sorts its own entries, so a position in it is not taken as an index into the model.
// The rows from "User password:" down start hidden, and ShowDetails shows them when the details
// ask for them.
constexpr ControlTemplate kManagerControls[] = {
    {kIdList, ControlKind::ListBox, "", {7, 7, 120, 190}, kStyleSorted | kStyleVScroll},
    {kIdNew, ControlKind::Button, "&New...", {7, 203, 38, 14}, kStyleNone},
    {kIdEdit, ControlKind::Button, "&Edit...", {48, 203, 38, 14}, kStyleNone},
    {kIdDelete, ControlKind::Button, "&Delete", {89, 203, 38, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Details", {134, 3, 200, 194}, kStyleNone},
    {-1, ControlKind::Label, "Name:", {140, 16, 70, 8}, kStyleNone},
    {kIdDetailName, ControlKind::Label, "", {212, 16, 118, 8}, kStyleNone},
    {-1, ControlKind::Label, "Description:", {140, 30, 70, 8}, kStyleNone},
    {kIdDetailDescription, ControlKind::Label, "", {212, 30, 118, 34}, kStyleMultiLine},
    {kIdLabelMethod, ControlKind::Label, "Security method:", {140, 68, 70, 8}, kStyleNone},
    {kIdDetailMethod, ControlKind::Label, "", {212, 68, 118, 8}, kStyleNone},
    {kIdLabelEncrypt, ControlKind::Label, "Encrypt:", {140, 82, 70, 8}, kStyleNone},
    {kIdDetailEncrypt, ControlKind::Label, "", {212, 82, 118, 16}, kStyleMultiLine},
    {kIdLabelUser, ControlKind::Label, "User password:", {140, 102, 70, 8}, kStyleHidden},
    {kIdDetailUser, ControlKind::Label, "", {212, 102, 118, 8}, kStyleHidden},
    {kIdLabelOwner, ControlKind::Label, "Owner password:", {140, 116, 70, 8}, kStyleHidden},
    {kIdDetailOwner, ControlKind::Label, "", {212, 116, 118, 8}, kStyleHidden},
    {kIdLabelChanges, ControlKind::Label, "Changes:", {140, 130, 70, 8}, kStyleHidden},
    {kIdDetailChanges, ControlKind::Label, "", {212, 130, 118, 16}, kStyleHidden | kStyleMultiLine},
    {kIdLabelCopying, ControlKind::Label, "Copying:", {140, 150, 70, 8}, kStyleHidden},
    {kIdDetailCopying, ControlKind::Label, "", {212, 150, 118, 8}, kStyleHidden},
    {kIdLabelPrinting, ControlKind::Label, "Printing:", {140, 164, 70, 8}, kStyleHidden},
    {kIdDetailPrinting, ControlKind::Label, "", {212, 164, 118, 8}, kStyleHidden},
    {kIdLabelAccessible, ControlKind::Label, "Accessible:", {140, 178, 70, 8}, kStyleHidden},
    {kIdDetailAccessible, ControlKind::Label, "", {212, 178, 118, 8}, kStyleHidden},
    {kIdCancel, ControlKind::Button, "&Close", {284, 203, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kManagerTemplate = {133, "Security Profiles", "MS Shell Dlg", 8, 341, 224,
                                             kDialogModalFrame | kDialogSysMenu, kManagerControls,
                                             std::size(kManagerControls)};

// The manager window. Its buttons pass each action to mModel and then draw list and details from
// it again, whether or not the action changed something.
class CSecurityProfilesDlg : public TemplateDialog {
public:
    explicit CSecurityProfilesDlg(int kind) : TemplateDialog(kManagerTemplate), mModel(kind, &ShowNote) {}
    bool Changed() const { return mModel.Changed(); }

protected:
    bool OnInitDialog() override
    {
        mModel.Fill();
        ShowList();
        plugshell::AttachDialogHeader(this, SecurityString(kStrManagerTitle), SecurityString(kStrManagerDescription),
                                      plugshell::IconOf(PlugInIcon("profile")));
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            auto* list = ControlOf<wxListBox>(*this, kIdList);
            const int shown = list ? list->GetSelection() : -1;
            // A list without a selection gives -1, which empties the details and disables Edit and
            // Delete.
            mModel.Select(shown >= 0 ? IndexOfShown(shown) : -1);
            ShowDetails();
        }, WxId(kIdList));
        // Runs the wizard on the cab the model gives. Only kIdOk counts as done, so a cancelled
        // wizard makes New and Edit return before they write a file.
        const auto wizard = [this](bool editing, ASCab cab) {
            CSecurityDlg page(editing, cab);
            return page.RunModal(this) == kIdOk;
        };
        // The handler holds its own copy of wizard, because the local one ends with this method.
        Bind(wxEVT_BUTTON, [this, wizard](wxCommandEvent&) {
            mModel.New(wizard);
            ShowList();
        }, WxId(kIdNew));
        Bind(wxEVT_BUTTON, [this, wizard](wxCommandEvent&) {
            mModel.Edit(wizard);
            ShowList();
        }, WxId(kIdEdit));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // Delete moves the selection to the first entry even when the person declines, so the
            // list has to be drawn again in that case too.
            mModel.Delete(&AskConfirm);
            ShowList();
        }, WxId(kIdDelete));
        return true;
    }

private:
    // The list box sorts as the model does; an entry is found by its text.
    int IndexOfShown(int shown)
    {
        // Matching the text holds even where the two orders differ: if the model has "Zoo", "abc"
        // and the box shows "abc" first, row 0 gives index 1. A text that is not found gives -1.
        auto* list = ControlOf<wxListBox>(*this, kIdList);
        const std::string text = list ? list->GetString(static_cast<unsigned>(shown)).utf8_string() : std::string();
        const auto& names = mModel.Names();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == text)
                return static_cast<int>(i);
        return -1;
    }

    void ShowList()
    {
        if (auto* list = ControlOf<wxListBox>(*this, kIdList)) {
            list->Clear();
            for (const std::string& name : mModel.Names())
                list->Append(Wx(name));
            // The selection is set by text for the same reason as in IndexOfShown. It raises no
            // wxEVT_LISTBOX, so the model's details stay as they are and have to be drawn by the
            // call below.
            if (mModel.Selection() >= 0)
                list->SetStringSelection(Wx(mModel.Names()[static_cast<std::size_t>(mModel.Selection())]));
        }
        ShowDetails();
    }

    void ShowDetails()
    {
        // Delete shares EditEnabled, which tests the same selection as DeleteEnabled.
        for (int id : {kIdEdit, kIdDelete})
            if (wxWindow* w = Item(id))
                w->Enable(mModel.EditEnabled());
        const ProfileDetails& d = mModel.Details();
        // One entry for each row of the details. The label is -1 for name and description, whose
        // labels have no id and are left as they are. The value refers into the model's details
        // and is used before they can change.
        const struct {
            int label;
            int text;
            const std::string& value;
            bool passwordRow;
        } rows[] = {
            {-1, kIdDetailName, d.name, false},
            {-1, kIdDetailDescription, d.description, false},
            {kIdLabelMethod, kIdDetailMethod, d.method, false},
            {kIdLabelEncrypt, kIdDetailEncrypt, d.encrypt, false},
            {kIdLabelUser, kIdDetailUser, d.userPassword, true},
            {kIdLabelOwner, kIdDetailOwner, d.ownerPassword, true},
            {kIdLabelChanges, kIdDetailChanges, d.changes, true},
            {kIdLabelCopying, kIdDetailCopying, d.copying, true},
            {kIdLabelPrinting, kIdDetailPrinting, d.printing, true},
            {kIdLabelAccessible, kIdDetailAccessible, d.accessible, true},
        };
        for (const auto& row : rows) {
            // A password row needs shown details that also have passwordRows set. The other rows
            // do not depend on this: with nothing selected, Name to Encrypt stay visible with
            // empty texts while the password rows vanish.
            const bool shown = mModel.DetailsShown() && (!row.passwordRow || d.passwordRows);
            if (wxWindow* text = Item(row.text)) {
                SetText(text, row.value);
                text->Show(shown || !row.passwordRow);
            }
            if (row.label >= 0)
                if (wxWindow* label = Item(row.label))
                    label->Show(shown || (!row.passwordRow && row.label < kIdLabelUser));
        }
        Layout();
    }

    ProfileManagerModel mModel;
};

}  // namespace

// True when a profile file was created, rewritten or deleted while the manager was open, however
// it was closed. False can also mean that no window could be made over the main frame.
bool RunProfileManager(int kind)
{
    auto* parent = static_cast<wxWindow*>(plugshell::MainFrame());
    if (!plugshell::CanMakeWindow(parent))
        return false;
    CSecurityProfilesDlg dialog(kind);
    dialog.RunModal(parent);
    return dialog.Changed();
}

}  // namespace setsecurity
