#pragma once
// The certificate dialogs of the security plug-in without their windows:
// the certificate page of the profile wizard (recipients with their own
// permissions, over the shared CVqCertificateSecurityModel), the export
// choice and the e-mail of a certificate as an exchange FDF, Trusted
// Contacts, and the certificate request by e-mail. Notes, questions, file
// dialogs and the dialogs each one opens go through hooks, so the windows
// (CertificateDialogs.cpp) only carry controls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/DocSecurity/CVqCertificateSecurityModel.h"
#include "core/hft/VqTypes.h"
#include "platform/crypto/VqCryptoCertificate.h"
#include "plugins/V5SetSecurity/DigitalIdModels.h"

namespace setsecurity {

// ---- the certificate page --------------------------------------------------

class CertificatePageModel {
public:
    // profile: the cabinet being made or edited (the manager's).
    explicit CertificatePageModel(ASCab profile);

    // The contacts of both stores, then the profile's recipients with their
    // permissions, moved to the recipients list; the algorithm and Encrypt
    // choice of the profile. A recipient the stores no longer answer for
    // is left out and counted in Unresolved().
    void Load();
    CVqCertificateSecurityModel& Lists() { return mModel; }
    // Chooses a recipient and shows its permission word; the algorithm and
    // the Encrypt choice belong to the profile and stay as they are.
    void SelectRecipient(int recipient);
    const CVqCertificateSecurityModel& Lists() const { return mModel; }
    int Unresolved() const { return mUnresolved; }

    struct FinishResult {
        bool close = false;
        std::string note;  // to show when it stays
    };
    // Finish: the recipients with their permission words, the algorithm and
    // what is encrypted written into the profile.
    FinishResult Finish();

    // The recipient list text: "|" then "<identifier>+<word>|" in ascending
    // order of identifier.
    std::string RecipientListText() const;

private:
    ASCab mProfile;
    CVqCertificateSecurityModel mModel;
    int mUnresolved = 0;
};

// ---- export and e-mail -------------------------------------------------------

struct ExchangeHooks {
    std::function<void(const std::string&)> note;
    std::function<bool(const std::string&)> confirm;
    ChooseFileProc chooseFile;
    std::function<void(const vq::crypto::Certificate&)> showDetails;
    // The e-mail dialog on a certificate (CertificateMailModel).
    std::function<void(const vq::crypto::Certificate&)> mailCertificate;
    // The export choice on a certificate (ExportChoiceModel).
    std::function<void(const vq::crypto::Certificate&)> exportCertificate;
    // The request wizard.
    std::function<void()> request;
    // The file and password of a digital ID exported with its key (the
    // page of NewIdFilePage's fields); nullopt when cancelled.
    std::function<std::optional<NewIdFilePage>(const vq::crypto::Certificate&)> askPkcs12File;
};

// "Export Certificate": the certificate to a ".p7b" file or to others by
// e-mail, or the digital ID with its private key to a PKCS#12 file under a
// password (a backup, or the same ID on another computer).
class ExportChoiceModel {
public:
    enum Choice { kToFile, kToMail, kWithKey };
    ExportChoiceModel(vq::crypto::Certificate cert, ExchangeHooks hooks);
    Choice choice = kToFile;
    // Whether "MY" holds the certificate's private key, which kWithKey needs.
    bool CanExportKey() const { return mHasKey; }
    // Next: true when the dialog ends.
    bool Next();

private:
    bool ExportWithKey();

    vq::crypto::Certificate mCert;
    ExchangeHooks mHooks;
    bool mHasKey = false;
};

// "E-mail Certificate": the message with the certificate as an exchange FDF.
class CertificateMailModel {
public:
    CertificateMailModel(vq::crypto::Certificate cert, ExchangeHooks hooks);
    std::string to, subject, body;
    // Send: true when the dialog ends; notes go through the hooks.
    bool Send();
    // The exchange file of the last Send, for tests (gone once sent).
    const std::string& LastExchangeFile() const { return mLastFile; }

private:
    vq::crypto::Certificate mCert;
    ExchangeHooks mHooks;
    std::string mLastFile;
};

// ---- Trusted Contacts --------------------------------------------------------

class TrustedContactsModel {
public:
    struct Entry {
        vq::crypto::Certificate cert;
        std::string label;  // the display name, told apart from an equal one
    };
    explicit TrustedContactsModel(ExchangeHooks hooks) : mHooks(std::move(hooks)) {}

    // Reads "Velto5Trusted" again, sorted by label; no selection.
    void Fill();
    const std::vector<Entry>& Entries() const { return mEntries; }
    int Selection() const { return mSelected; }
    void Select(int index);
    // View, Export and Delete: enabled once an entry was chosen while the
    // list held entries, disabled when the list is empty.
    bool SelectionButtonsEnabled() const { return mButtons; }

    // Add: a certificate file the person chooses (".p7b", ".p7c", ".cer",
    // an exchange FDF); its certificates become contacts, the first chosen.
    void Add();
    void View();
    void Export();
    void Delete();
    void Request();

    static constexpr const char* kFilter =
        "Certificates (*.p7b;*.p7c;*.cer)|*.p7b;*.p7c;*.cer|All Files (*.*)|*.*|";

private:
    const Entry* Chosen() const;
    // Adds the certificates of a file; false with a note when none.
    bool Import(const std::string& path);

    ExchangeHooks mHooks;
    std::vector<Entry> mEntries;
    int mSelected = -1;
    bool mButtons = false;
};

// ---- the certificate request -------------------------------------------------

class RequestStep1Model {
public:
    // Fills the IDs of "MY", sorted, the first chosen.
    RequestStep1Model();
    std::string name, email, contact;
    bool includeCertificate = false;
    int chosenId = -1;
    const std::vector<TrustedContactsModel::Entry>& Ids() const { return mIds; }

    static constexpr int kIdName = 1112, kIdEmail = 1114;
    struct NextResult {
        bool proceed = false;
        std::string note;   // to show when it stays
        int focus = 0;      // the box to take the focus
        std::string attachment;  // the exported certificate, empty for none
    };
    // Next: the checks, then the chosen ID's certificate exported as
    // "<name>.cer" into a folder of this request inside the plug-in's
    // private folder. A failed export is reported and the request stays.
    NextResult Next();

private:
    std::vector<TrustedContactsModel::Entry> mIds;
};

class RequestStep2Model {
public:
    RequestStep2Model(const std::string& requester, std::string attachment);
    std::string to, subject, body;
    const std::string& Attachment() const { return mAttachment; }
    struct SendResult {
        bool close = false;
        std::string note;
    };
    SendResult Send();

private:
    std::string mAttachment;
};

// Every "<NAME>" of text replaced by name, and "\r\n" made "\n" (what the
// edit boxes and the mail client take).
std::string FillName(std::string text, const std::string& name);

}  // namespace setsecurity
