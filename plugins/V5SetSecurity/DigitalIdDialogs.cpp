/*
 * Shows the digital ID dialogs: certificate details, the import password, the wizard for a new ID
 * with its further pages, and the list of the user's IDs. Constant tables describe the controls,
 * and OnInitDialog fills them and binds events. The wizard and the list pass input to models,
 * which decide and call back when another page, a question or a file is needed. A dialog keeps its
 * answer in a member, and callers read it after RunModal has returned kIdOk; otherwise they pass
 * on an empty result. The functions at the end are the way in from outside.
 */
#include "plugins/V5SetSecurity/DigitalIdDialogs.h"

#include <iterator>
#include <utility>

#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5SetSecurity/CertificateDialogs.h"
#include "plugins/V5SetSecurity/CertificateExchange.h"
#include "plugins/V5SetSecurity/DigitalIdModels.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

namespace {

using namespace vq::ui;
using plugshell::ControlOf;

wxString IdWx(const std::string& text) { return wxString::FromUTF8(text); }

// Gives UTF-8, and an empty string when the dialog has no such text box, so a missing control
// reads like an empty one.
std::string IdTextOf(const TemplateDialog& dialog, int id)
{
    auto* box = ControlOf<wxTextCtrl>(dialog, id);
    return box ? box->GetValue().utf8_string() : std::string();
}

void IdSetLabel(const TemplateDialog& dialog, int id, const std::string& text)
{
    if (wxWindow* w = dialog.Item(id))
        w->SetLabel(IdWx(text));
}

// An alert that throws counts as No, so the action that asked does not go ahead and the exception
// stays out of the event handlers.
bool IdConfirm(const std::string& text)
{
    try {
        return vq::hft::VqAVAlertConfirm(text.c_str()) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

wxIcon IdHeaderIcon() { return plugshell::IconOf(PlugInIcon("digital-ids")); }

// ---- certificate details ----------------------------------------------------

enum : int {
    // Numbers are looked up within one dialog, so they must differ only inside its own table: 1136
    // is the start of validity here and the list box in My Digital IDs, and 1170 is the
    // organization unit on one wizard page and the repeated password on the next.
    kIdDetName = 1118,
    kIdDetValidFrom = 1136,
    kIdDetValidTo = 1138,
    kIdDetIssuer = 1140,
    kIdDetAlgorithm = 1142,
    kIdDetUsage = 1144,
    kIdDetStorage = 1146,
    kIdDetSerial = 1148,
    kIdDetMd5 = 1133,
    kIdDetSha1 = 1134,
    kIdDetExport = 1045,
};

// Numbered labels with empty text are filled from the certificate in OnInitDialog. Captions carry
// -1 because no code asks for them by number.
constexpr ControlTemplate kDetailsControls[] = {
    {kIdDetName, ControlKind::Label, "", {7, 7, 300, 10}, kStyleNone},
    {1129, ControlKind::GroupBox, "Certificate details", {7, 21, 300, 120}, kStyleNone},
    {-1, ControlKind::Label, "Valid from:", {14, 34, 62, 8}, kStyleNone},
    {kIdDetValidFrom, ControlKind::Label, "", {80, 34, 222, 8}, kStyleNone},
    {-1, ControlKind::Label, "Valid to:", {14, 46, 62, 8}, kStyleNone},
    {kIdDetValidTo, ControlKind::Label, "", {80, 46, 222, 8}, kStyleNone},
    {-1, ControlKind::Label, "Issuer:", {14, 58, 62, 8}, kStyleNone},
    {kIdDetIssuer, ControlKind::Label, "", {80, 58, 222, 20}, kStyleMultiLine},
    {-1, ControlKind::Label, "Key algorithm:", {14, 80, 62, 8}, kStyleNone},
    {kIdDetAlgorithm, ControlKind::Label, "", {80, 80, 222, 8}, kStyleNone},
    {-1, ControlKind::Label, "Intended usage:", {14, 92, 62, 8}, kStyleNone},
    // Two lines: a digital ID made for everything names four usages.
    {kIdDetUsage, ControlKind::Label, "", {80, 92, 222, 16}, kStyleMultiLine},
    {-1, ControlKind::Label, "Storage format:", {14, 112, 62, 8}, kStyleNone},
    {kIdDetStorage, ControlKind::Label, "", {80, 112, 222, 8}, kStyleNone},
    {-1, ControlKind::Label, "Serial number:", {14, 124, 62, 8}, kStyleNone},
    {kIdDetSerial, ControlKind::Label, "", {80, 124, 222, 8}, kStyleNone},
    {1130, ControlKind::GroupBox, "Fingerprints", {7, 145, 300, 40}, kStyleNone},
    {-1, ControlKind::Label, "MD5:", {14, 158, 30, 8}, kStyleNone},
    {kIdDetMd5, ControlKind::Label, "", {46, 158, 256, 8}, kStyleNone},
    {-1, ControlKind::Label, "SHA1:", {14, 171, 30, 8}, kStyleNone},
    {kIdDetSha1, ControlKind::Label, "", {46, 171, 256, 8}, kStyleNone},
    {kIdDetExport, ControlKind::Button, "&Export...", {7, 192, 50, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "&Close", {257, 192, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kDetailsTemplate = {142, "View Certificate", "MS Shell Dlg", 8, 314, 213,
                                             kDialogModalFrame | kDialogSysMenu, kDetailsControls,
                                             std::size(kDetailsControls)};

// Shows one certificate, of which it keeps its own copy. The caller says whether Export is shown:
// My Digital IDs hides it, as it has an Export button of its own.
class CCertificateDetailsDlg : public TemplateDialog {
public:
    CCertificateDetailsDlg(bool hideExport, const vq::crypto::Certificate& cert)
        : TemplateDialog(kDetailsTemplate), mHideExport(hideExport), mCert(cert)
    {
    }

protected:
    bool OnInitDialog() override
    {
        if (wxWindow* button = Item(kIdDetExport))
            button->Show(!mHideExport);
        // The rows refer to the strings of d, so d must stay a named local until the labels are
        // set. A detail added to the view needs a row here and a label in the table.
        const CertificateDetails d = DetailsOf(mCert);
        const struct {
            int id;
            const std::string& text;
        } rows[] = {{kIdDetName, d.name},       {kIdDetValidFrom, d.validFrom}, {kIdDetValidTo, d.validTo},
                    {kIdDetIssuer, d.issuer},   {kIdDetAlgorithm, d.algorithm}, {kIdDetUsage, d.usage},
                    {kIdDetStorage, d.storage}, {kIdDetSerial, d.serial},       {kIdDetMd5, d.md5},
                    {kIdDetSha1, d.sha1}};
        for (const auto& row : rows)
            IdSetLabel(*this, row.id, row.text);
        // The thumbprints line up digit for digit.
        for (int id : {kIdDetMd5, kIdDetSha1})
            if (wxWindow* w = Item(id))
                w->SetFont(wxFont(w->GetFont().GetPointSize(), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL));
        plugshell::AttachDialogHeader(this, SecurityString(kStrDetailsTitle), SecurityString(kStrDetailsDescription),
                                      IdHeaderIcon());
        // The handler does not end the dialog, so the details stay open after an export.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportCertificateAsPkcs7(mCert, mCert.DisplayName()); },
             WxId(kIdDetExport));
        return true;
    }

private:
    bool mHideExport;
    vq::crypto::Certificate mCert;
};

// ---- the password of an import ------------------------------------------------

constexpr int kIdPasswordBox = 1159;

constexpr ControlTemplate kPasswordRequestControls[] = {
    {-1, ControlKind::Label, "&Password:", {7, 9, 50, 8}, kStyleNone},
    {kIdPasswordBox, ControlKind::Edit, "", {60, 7, 150, 13}, kStylePassword},
    {kIdOk, ControlKind::DefaultButton, "OK", {106, 28, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {160, 28, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kPasswordRequestTemplate = {146, "Please Insert Password", "MS Shell Dlg", 8, 217, 49,
                                                     kDialogModalFrame | kDialogSysMenu, kPasswordRequestControls,
                                                     std::size(kPasswordRequestControls)};

// Asks for one password. OK copies the text into a member, so the caller can read it after
// RunModal without touching the box. An empty password is an answer too; cancelling is told apart
// by the result of RunModal.
class CPasswordRequest : public TemplateDialog {
public:
    CPasswordRequest() : TemplateDialog(kPasswordRequestTemplate) {}
    const std::string& Password() const { return mPassword; }

protected:
    bool OnInitDialog() override
    {
        // The same limit as on the page where a password is set, so one made there can be typed
        // here in full.
        if (auto* box = ControlOf<wxTextCtrl>(*this, kIdPasswordBox))
            box->SetMaxLength(NewIdFilePage::kMaxPassword);
        return true;
    }
    void OnOK() override
    {
        mPassword = IdTextOf(*this, kIdPasswordBox);
        EndDialog(kIdOk);
    }

private:
    std::string mPassword;
};

// ---- the new-ID wizard -----------------------------------------------------------

enum : int {
    kIdNewInFile = 1173,
    kIdNewInStore = 1174,
    kIdNewName = 1112,
    kIdNewEmail = 1114,
    kIdNewUnit = 1170,
    kIdNewOrganization = 1179,
    kIdNewCountry = 1181,
    kIdNewUsage = 1182,
    kIdNewAlgorithm = 1183,
    kIdNewBack = 1042,
};

// The three drop-down lists have no text here and are filled in OnInitDialog. The model is given
// positions in them and not the texts, so the entries must be appended in the order of their
// tables, with nothing put in front.
constexpr ControlTemplate kNewIdControls[] = {
    {-1, ControlKind::GroupBox, "Where to keep the digital ID", {7, 3, 265, 38}, kStyleNone},
    {kIdNewInFile, ControlKind::RadioButton, "&PKCS#12 digital ID file", {14, 14, 200, 10}, kStyleGroup},
    {kIdNewInStore, ControlKind::RadioButton, "Velto PDF's &certificate store only", {14, 27, 200, 10}, kStyleNone},
    {-1, ControlKind::Label, "N&ame:", {7, 50, 80, 8}, kStyleNone},
    {kIdNewName, ControlKind::Edit, "", {90, 48, 182, 13}, kStyleNone},
    {-1, ControlKind::Label, "&E-mail address:", {7, 67, 80, 8}, kStyleNone},
    {kIdNewEmail, ControlKind::Edit, "", {90, 65, 182, 13}, kStyleNone},
    {-1, ControlKind::Label, "Organization &unit:", {7, 84, 80, 8}, kStyleNone},
    {kIdNewUnit, ControlKind::Edit, "", {90, 82, 182, 13}, kStyleNone},
    {-1, ControlKind::Label, "&Organization name:", {7, 101, 80, 8}, kStyleNone},
    {kIdNewOrganization, ControlKind::Edit, "", {90, 99, 182, 13}, kStyleNone},
    {-1, ControlKind::Label, "&Country or region:", {7, 118, 80, 8}, kStyleNone},
    {kIdNewCountry, ControlKind::DropDownList, nullptr, {90, 116, 182, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Intended usage:", {7, 135, 80, 8}, kStyleNone},
    {kIdNewUsage, ControlKind::DropDownList, nullptr, {90, 133, 182, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Key algorithm:", {7, 152, 80, 8}, kStyleNone},
    {kIdNewAlgorithm, ControlKind::DropDownList, nullptr, {90, 150, 182, 14}, kStyleNone},
    {kIdNewBack, ControlKind::Button, "< &Back", {114, 172, 50, 14}, kStyleHidden},
    {kIdOk, ControlKind::DefaultButton, "&Next >", {168, 172, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 172, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kNewIdTemplate = {152, "New Digital ID", "MS Shell Dlg", 8, 279, 193,
                                           kDialogModalFrame | kDialogSysMenu, kNewIdControls,
                                           std::size(kNewIdControls)};

enum : int {
    kIdFileText = 1189,
    kIdFilePath = 1000,
    kIdFileBrowse = 1001,
    kIdFilePassword = 1193,
    kIdFileConfirm = 1170,
    kIdFileBack = 1042,
};

// The caption "&File location:" has no number of its own, so OnInitDialog finds it by this very
// text when it hides the file row. A change of wording must be made in both places.
constexpr ControlTemplate kNewIdFileControls[] = {
    {kIdFileText, ControlKind::Label, "", {7, 7, 265, 42}, kStyleMultiLine},
    {-1, ControlKind::Label, "&File location:", {7, 56, 80, 8}, kStyleNone},
    {kIdFilePath, ControlKind::Edit, "", {7, 67, 211, 13}, kStyleNone},
    {kIdFileBrowse, ControlKind::Button, "&Browse...", {222, 66, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Password:", {7, 89, 80, 8}, kStyleNone},
    {kIdFilePassword, ControlKind::Edit, "", {90, 87, 182, 13}, kStylePassword},
    {-1, ControlKind::Label, "&Confirm password:", {7, 106, 80, 8}, kStyleNone},
    {kIdFileConfirm, ControlKind::Edit, "", {90, 104, 182, 13}, kStylePassword},
    {kIdFileBack, ControlKind::Button, "< &Back", {114, 126, 50, 14}, kStyleHidden},
    {kIdOk, ControlKind::DefaultButton, "&Finish", {168, 126, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "&Cancel", {222, 126, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kNewIdFileTemplate = {156, "New Digital ID", "MS Shell Dlg", 8, 279, 147,
                                               kDialogModalFrame | kDialogSysMenu, kNewIdFileControls,
                                               std::size(kNewIdFileControls)};

// One page serves five purposes, which differ in title, text, button and whether a file is asked
// for. The constructor turns the purpose into two flags of the page data, OnInitDialog shapes the
// window to match, and OnOK lets the page data judge the input.
class CNewDigitalIDFile : public TemplateDialog {
public:
    enum Purpose {
        kNewFile,   // the file and password of a new digital ID
        kExport,    // the file of an existing one (My Digital IDs' Export)
        kNewStore,  // the password of a new ID kept in the store only
        kProtect,   // the password for a key an older version kept in the clear
        kProtectKeyringOnly,  // the same for one it sealed under a secret of the keyring alone
    };
    explicit CNewDigitalIDFile(std::string proposedName, Purpose purpose = kNewFile)
        : TemplateDialog(kNewIdFileTemplate), mProposed(std::move(proposedName)), mPurpose(purpose)
    {
        // kNewFile and kExport ask for a file, the other three for a password alone. Only kExport
        // clears keepsKey, so kNewStore, for example, has needsPath false and keepsKey true.
        mPage.needsPath = purpose == kNewFile || purpose == kExport;
        mPage.keepsKey = purpose != kExport;
    }
    const NewIdFilePage& Page() const { return mPage; }

protected:
    bool OnInitDialog() override
    {
        if (mPurpose == kExport) {
            SetTitle(IdWx(SecurityString(kStrExportIdTitle)));
            if (wxWindow* finish = Item(kIdOk))
                finish->SetLabel("&Export");
        } else if (mPurpose == kProtect || mPurpose == kProtectKeyringOnly) {
            SetTitle(IdWx(SecurityString(kStrProtectIdTitle)));
            if (wxWindow* finish = Item(kIdOk))
                finish->SetLabel("&OK");
        }
        // kNewFile has no test of its own and takes the text at the end; a purpose added without a
        // line here would get that text too.
        std::string text = SecurityString(mPurpose == kExport     ? kStrExportIdText
                                          : mPurpose == kNewStore ? kStrNewIdStoreText
                                          : mPurpose == kProtect  ? kStrProtectIdText
                                          : mPurpose == kProtectKeyringOnly ? kStrProtectKeyringIdText
                                                                  : kStrNewIdFileText);
        // Unlike FillName, this fills the first placeholder alone, so a text for this page should
        // hold no more than one.
        if (const std::string::size_type at = text.find("<NAME>"); at != std::string::npos)
            text.replace(at, 6, mProposed);
        IdSetLabel(*this, kIdFileText, text);
        // A password alone: the file's row is not shown.
        if (!mPage.needsPath) {
            // The controls are hidden and not removed: OnOK still reads the path box, which then
            // gives the empty text it started with.
            for (int id : {kIdFilePath, kIdFileBrowse})
                if (wxWindow* item = Item(id))
                    item->Hide();
            // Item cannot find a caption numbered -1, so the children are searched by label, with
            // the & that wxWidgets keeps in it.
            for (wxWindow* child : GetChildren())
                if (child->GetLabel() == "&File location:")
                    child->Hide();
        }
        // Wrap breaks the text the label holds at that moment, so it must come after the call that
        // sets it.
        if (auto* text = dynamic_cast<wxStaticText*>(Item(kIdFileText)))
            text->Wrap(text->GetSize().x);
        // The file holds at most what a PKCS#12 password may be here.
        for (int id : {kIdFilePassword, kIdFileConfirm})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(NewIdFilePage::kMaxPassword);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The leading true asks for a file to write, with a proposed name and the extension
            // pfx. A cancelled dialog gives an empty path and leaves the box as it was.
            // ChangeValue sets the text without the text event that SetValue would send.
            const std::string path = ChooseFileInProgram({true, mProposed, "pfx", kPkcs12Filter});
            if (!path.empty())
                if (auto* box = ControlOf<wxTextCtrl>(*this, kIdFilePath))
                    box->ChangeValue(IdWx(path));
        }, WxId(kIdFileBrowse));
        // Browse is hidden when no file is asked for and could not take the focus, so the password
        // box gets it then.
        if (wxWindow* first = Item(mPage.needsPath ? kIdFileBrowse : kIdFilePassword))
            first->SetFocus();
        return true;
    }
    void OnOK() override
    {
        mPage.path = IdTextOf(*this, kIdFilePath);
        mPage.password = IdTextOf(*this, kIdFilePassword);
        mPage.confirm = IdTextOf(*this, kIdFileConfirm);
        // Finish gives 0 to accept the page, otherwise the number of the string that tells why
        // not. The note is shown and the page stays open with what was typed, for another try.
        if (const int refused = mPage.Finish()) {
            plugshell::AlertNote(SecurityString(refused));
            return;
        }
        EndDialog(kIdOk);
    }

private:
    std::string mProposed;
    Purpose mPurpose;
    NewIdFilePage mPage;
};

// Back and Cancel are visible but disabled: the page appears after the ID was made, when there is
// no step left to return to or call off.
constexpr ControlTemplate kNewFinishControls[] = {
    {1187, ControlKind::Label, "", {7, 7, 265, 10}, kStyleNone},
    {1188, ControlKind::Label, "", {7, 22, 265, 30}, kStyleMultiLine},
    {1043, ControlKind::Button, "< &Back", {114, 58, 50, 14}, kStyleDisabled},
    {kIdOk, ControlKind::DefaultButton, "&Finish", {168, 58, 50, 14}, kStyleNone},
    {1042, ControlKind::Button, "&Cancel", {222, 58, 50, 14}, kStyleDisabled},
};
constexpr DialogTemplate kNewFinishTemplate = {155, "New Digital ID", "MS Shell Dlg", 8, 279, 79,
                                               kDialogModalFrame | kDialogSysMenu, kNewFinishControls,
                                               std::size(kNewFinishControls)};

class CNewFinishDlg : public TemplateDialog {
public:
    CNewFinishDlg() : TemplateDialog(kNewFinishTemplate) {}

protected:
    bool OnInitDialog() override
    {
        IdSetLabel(*this, 1187, SecurityString(kStrIdCreated));
        IdSetLabel(*this, 1188, SecurityString(kStrNewIdFinishNote));
        if (auto* text = dynamic_cast<wxStaticText*>(Item(1188)))
            text->Wrap(text->GetSize().x);
        return true;
    }
};

// First page and driver of the wizard. OnOK hands the boxes to the model, whose Next may call back
// for the file or password page while this window stays open beneath it. The certificate in mMade
// is null until an ID was made.
class CNewDigitalIDDlg : public TemplateDialog {
public:
    CNewDigitalIDDlg() : TemplateDialog(kNewIdTemplate) {}
    const vq::crypto::Certificate& Made() const { return mMade; }

protected:
    bool OnInitDialog() override
    {
        // SetValue sends no radio event, so the handlers bound below do not run for this first
        // choice. It has to agree with the storage the model starts with, or pressing Next at once
        // would use the other one.
        if (auto* radio = ControlOf<wxRadioButton>(*this, kIdNewInFile))
            radio->SetValue(true);
        for (int id : {kIdNewName, kIdNewEmail, kIdNewUnit, kIdNewOrganization})
            if (auto* box = ControlOf<wxTextCtrl>(*this, id))
                box->SetMaxLength(NewDigitalIdModel::kMaxText);
        if (auto* countries = ControlOf<wxChoice>(*this, kIdNewCountry)) {
            for (const std::string& entry : CountryEntries())
                countries->Append(IdWx(entry));
            countries->SetSelection(0);
        }
        for (const auto& [id, entries] : {std::pair{kIdNewUsage, &UsageEntries()},
                                          std::pair{kIdNewAlgorithm, &KeyAlgorithmEntries()}}) {
            if (auto* list = ControlOf<wxChoice>(*this, id))
                for (const std::string& entry : *entries)
                    list->Append(IdWx(entry));
            plugshell::SelectOrFirst(ControlOf<wxChoice>(*this, id), 0);
        }
        plugshell::AttachDialogHeader(this, SecurityString(kStrNewIdTitle), SecurityString(kStrNewIdDescription),
                                      IdHeaderIcon());
        // The number is captured by value: the two handlers need different ones, and the loop
        // variable is gone when they run.
        for (int id : {kIdNewInFile, kIdNewInStore})
            Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
                mModel.storage = id == kIdNewInFile ? NewDigitalIdModel::kInFile : NewDigitalIdModel::kInStore;
            }, WxId(id));
        if (wxWindow* name = Item(kIdNewName))
            name->SetFocus();
        return true;
    }

    void OnOK() override
    {
        mModel.name = IdTextOf(*this, kIdNewName);
        mModel.email = IdTextOf(*this, kIdNewEmail);
        mModel.organizationUnit = IdTextOf(*this, kIdNewUnit);
        mModel.organization = IdTextOf(*this, kIdNewOrganization);
        // A missing list counts as position 0, the entry that OnInitDialog selects.
        auto selection = [this](int id) {
            auto* list = ControlOf<wxChoice>(*this, id);
            return list ? list->GetSelection() : 0;
        };
        mModel.country = selection(kIdNewCountry);
        mModel.usage = selection(kIdNewUsage);
        mModel.algorithm = selection(kIdNewAlgorithm);
        // Declared outside the block because it is needed after it: the busy pointer ends with the
        // block, so the notes and the finish page below show with the normal pointer.
        NewDigitalIdModel::Outcome outcome;
        {
            // The key is made here, on this thread: the pointer shows it.
            wxBusyCursor busy;
            // Runs inside Next, when the model needs the second page. The flag picks the page with
            // file and password or the one with a password alone. The page data is copied out
            // before the dialog is gone, and nullopt reports a cancelled page.
            outcome = mModel.Next([this](bool withFile) -> std::optional<NewIdFilePage> {
                CNewDigitalIDFile page(mModel.name, withFile ? CNewDigitalIDFile::kNewFile : CNewDigitalIDFile::kNewStore);
                if (page.RunModal(this) != kIdOk)
                    return std::nullopt;
                return page.Page();
            });
        }
        for (const std::string& note : outcome.notes)
            plugshell::AlertNote(note);
        switch (outcome.result) {
        case NewDigitalIdModel::Outcome::kStay:
            if (wxWindow* name = Item(kIdNewName))
                name->SetFocus();
            return;
        // Ends the whole wizard with Cancel, where kStay above keeps the page and its input.
        case NewDigitalIdModel::Outcome::kCancelled: EndDialog(kIdCancel); return;
        case NewDigitalIdModel::Outcome::kMade:
            // Kept before the finish page runs. The wizard then ends with kIdOk whatever that page
            // returned, because the ID exists by now and the caller takes it only with that
            // result.
            mMade = outcome.made;
            if (outcome.showFinish) {
                CNewFinishDlg finish;
                finish.RunModal(this);
            }
            EndDialog(kIdOk);
            return;
        }
    }

private:
    NewDigitalIdModel mModel;
    vq::crypto::Certificate mMade;
};

// ---- My Digital IDs -----------------------------------------------------------------

enum : int {
    kIdIdsList = 1136,
    kIdIdsNew = 1042,
    kIdIdsView = 1043,
    kIdIdsRemove = 1091,
    kIdIdsImport = 1156,
    kIdIdsExport = 1045,
    kIdIdsClose = 1004,
    kIdSumName = 1147,
    kIdSumEmail = 1148,
    kIdSumUnit = 1149,
    kIdSumOrganization = 1150,
    kIdSumCountry = 1151,
    kIdSumValidFrom = 1152,
    kIdSumValidTo = 1153,
    kIdSumUsage = 1154,
};

// Close has the number 1004 and not kIdOk, so OnInitDialog binds a handler of its own to it.
constexpr ControlTemplate kMyIdsControls[] = {
    {kIdIdsList, ControlKind::ListBox, "", {7, 7, 150, 150}, kStyleVScroll},
    {kIdIdsNew, ControlKind::Button, "&New...", {7, 162, 48, 14}, kStyleNone},
    {kIdIdsView, ControlKind::Button, "&View...", {58, 162, 48, 14}, kStyleNone},
    {kIdIdsRemove, ControlKind::Button, "&Remove", {109, 162, 48, 14}, kStyleNone},
    {kIdIdsImport, ControlKind::Button, "&Import...", {7, 180, 48, 14}, kStyleNone},
    {kIdIdsExport, ControlKind::Button, "E&xport", {58, 180, 48, 14}, kStyleNone},
    {-1, ControlKind::GroupBox, "Summary", {164, 3, 200, 154}, kStyleNone},
    {-1, ControlKind::Label, "Name:", {170, 16, 66, 8}, kStyleNone},
    {kIdSumName, ControlKind::Label, "", {238, 16, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "E-mail:", {170, 32, 66, 8}, kStyleNone},
    {kIdSumEmail, ControlKind::Label, "", {238, 32, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Organization unit:", {170, 48, 66, 8}, kStyleNone},
    {kIdSumUnit, ControlKind::Label, "", {238, 48, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Organization name:", {170, 64, 66, 8}, kStyleNone},
    {kIdSumOrganization, ControlKind::Label, "", {238, 64, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Country or region:", {170, 80, 66, 8}, kStyleNone},
    {kIdSumCountry, ControlKind::Label, "", {238, 80, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Valid from:", {170, 96, 66, 8}, kStyleNone},
    {kIdSumValidFrom, ControlKind::Label, "", {238, 96, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Valid to:", {170, 112, 66, 8}, kStyleNone},
    {kIdSumValidTo, ControlKind::Label, "", {238, 112, 122, 8}, kStyleNone},
    {-1, ControlKind::Label, "Intended usage:", {170, 128, 66, 8}, kStyleNone},
    {kIdSumUsage, ControlKind::Label, "", {238, 128, 122, 20}, kStyleMultiLine},
    {kIdIdsClose, ControlKind::Button, "&Close", {314, 180, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kMyIdsTemplate = {145, "My Digital IDs", "MS Shell Dlg", 8, 371, 201,
                                           kDialogModalFrame | kDialogSysMenu, kMyIdsControls,
                                           std::size(kMyIdsControls)};

// The window over DigitalIdsModel, which holds the entries, the selection and the actions. An
// event goes to the model first, and ShowModel then draws the whole state again, so the controls
// hold nothing the model does not know. The hooks let the model open further dialogs with this
// window as their parent.
class CMyDigitalIDs : public TemplateDialog {
public:
    // The hooks are given by position, so they must follow the member order of the model's hook
    // struct. Several capture this while it is still being built, so the model must not call them
    // from its constructor.
    CMyDigitalIDs()
        : TemplateDialog(kMyIdsTemplate),
          mModel({[](const std::string& text) { plugshell::AlertNote(text); }, &IdConfirm, &ChooseFileInProgram,
                  [this]() -> std::optional<std::string> {
                      // A cancelled request gives nullopt, which differs from an empty password:
                      // that one is passed on as typed.
                      CPasswordRequest request;
                      if (request.RunModal(this) != kIdOk)
                          return std::nullopt;
                      return request.Password();
                  },
                  [this]() {
                      CNewDigitalIDDlg wizard;
                      // A null certificate tells the model that no ID was made.
                      return wizard.RunModal(this) == kIdOk ? wizard.Made() : vq::crypto::Certificate();
                  },
                  [this](const vq::crypto::Certificate& cert) {
                      CCertificateDetailsDlg details(true, cert);
                      details.RunModal(this);
                  },
                  [this](const vq::crypto::Certificate& cert) { RunExportChoice(cert, this); }})
    {
    }

protected:
    bool OnInitDialog() override
    {
        // The model must be filled first, since ShowModel just draws what it holds.
        mModel.Fill();
        ShowModel();
        Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
            auto* list = ControlOf<wxListBox>(*this, kIdIdsList);
            // The redraw that follows sets the list's selection again. This does not lead back
            // here, because wxListBox sends no event for a selection made by code.
            mModel.Select(list ? list->GetSelection() : -1);
            ShowModel();
        }, WxId(kIdIdsList));
        // Pairs a button with the model method it runs. The loop below adds the redraw, so a new
        // action needs a row here and a control in the table.
        const struct {
            int id;
            void (DigitalIdsModel::*act)();
        } buttons[] = {{kIdIdsNew, &DigitalIdsModel::New},       {kIdIdsView, &DigitalIdsModel::View},
                       {kIdIdsRemove, &DigitalIdsModel::Remove}, {kIdIdsImport, &DigitalIdsModel::Import},
                       {kIdIdsExport, &DigitalIdsModel::Export}};
        // The method pointer is copied into the handler, because the array is a local of
        // OnInitDialog and is gone when a button is pressed.
        for (const auto& b : buttons)
            Bind(wxEVT_BUTTON, [this, act = b.act](wxCommandEvent&) {
                (mModel.*act)();
                ShowModel();
            }, WxId(b.id));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(0); }, WxId(kIdIdsClose));
        return true;
    }

private:
    void ShowModel()
    {
        if (auto* list = ControlOf<wxListBox>(*this, kIdIdsList)) {
            // Clearing drops the list's own selection as well. The model's selection is set again
            // below, and -1 leaves none, as after a removal that ends without one.
            list->Clear();
            for (const DigitalIdsModel::Entry& e : mModel.Entries())
                list->Append(IdWx(e.label));
            if (mModel.Selection() >= 0)
                list->SetSelection(mModel.Selection());
        }
        // These three act on a chosen ID. New and Import are left enabled, as they are the way to
        // fill an empty list.
        for (int id : {kIdIdsView, kIdIdsRemove, kIdIdsExport})
            if (wxWindow* w = Item(id))
                w->Enable(mModel.ButtonsEnabled());
        // A named local, since the rows below refer to its strings until the labels are set.
        const IdSummary s = mModel.Summary();
        const struct {
            int id;
            const std::string& text;
        } rows[] = {{kIdSumName, s.name},         {kIdSumEmail, s.email},         {kIdSumUnit, s.organizationUnit},
                    {kIdSumOrganization, s.organization}, {kIdSumCountry, s.country}, {kIdSumValidFrom, s.validFrom},
                    {kIdSumValidTo, s.validTo},   {kIdSumUsage, s.usage}};
        for (const auto& row : rows)
            IdSetLabel(*this, row.id, row.text);
    }

    DigitalIdsModel mModel;
};

}  // namespace

std::optional<NewIdFilePage> AskDigitalIdFile(const vq::crypto::Certificate& cert, wxWindow* parent)
{
    // The name is proposed as a file name, so separators and control characters are replaced
    // first; the page's text shows this same form of it.
    CNewDigitalIDFile page(SafeFileName(cert.DisplayName()), CNewDigitalIDFile::kExport);
    if (page.RunModal(parent) != kIdOk)
        return std::nullopt;
    return page.Page();
}

void ShowCertificateDetails(const vq::crypto::Certificate& cert, bool hideExport, wxWindow* parent)
{
    CCertificateDetailsDlg details(hideExport, cert);
    details.RunModal(parent);
}

// ProtectClearKeys calls back with a certificate and the way its key was kept, and the callback
// asks for a password. Cancelling gives nullopt. Just the password is handed back, because neither
// purpose used here asks for a file.
void ProtectClearDigitalIds()
{
    auto* parent = static_cast<wxWindow*>(plugshell::MainFrame());
    ProtectClearKeys([parent](const vq::crypto::Certificate& cert,
                              KeyWithoutPassword kind) -> std::optional<std::string> {
        // The kind chooses between two texts of the same page: kInTheClear gets the one for a key
        // kept in the clear, another kind the one for a key sealed by the keyring alone.
        CNewDigitalIDFile page(cert.DisplayName(), kind == KeyWithoutPassword::kInTheClear
                                                       ? CNewDigitalIDFile::kProtect
                                                       : CNewDigitalIDFile::kProtectKeyringOnly);
        if (page.RunModal(parent) != kIdOk)
            return std::nullopt;
        return page.Page().password;
    });
}

void RunMyDigitalIds()
{
    auto* parent = static_cast<wxWindow*>(plugshell::MainFrame());
    // Without a way to make a window the command ends here, before the dialog is built, and shows
    // no note.
    if (!plugshell::CanMakeWindow(parent))
        return;
    CMyDigitalIDs dialog;
    dialog.RunModal(parent);
}

}  // namespace setsecurity
