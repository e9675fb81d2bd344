#pragma once
// What the digital ID dialogs show and do, without a window: My Digital IDs
// (the user's IDs with a summary, New, View, Remove, Import, Export), the
// new-ID wizard's two pages and the certificate details. The windows
// (DigitalIdDialogs.cpp) only carry controls to and from these; questions,
// notes and file dialogs go through the program.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoDigitalId.h"

namespace setsecurity {

// The summary of My Digital IDs, from the certificate's issuer as the
// dialog has always shown it (an ID of ours is its own issuer).
struct IdSummary {
    std::string name, email, organizationUnit, organization, country, validFrom, validTo, usage;
};
IdSummary SummaryOf(const vq::crypto::Certificate& cert);

// The storage formats the certificate details name: an ID kept in the
// program's certificate store, and one the person chose to keep in a
// PKCS#12 file (the wizard's own words for it).
inline constexpr const char* kStorageStore = "System Store";
inline constexpr const char* kStorageFile = "PKCS#12 digital ID file";

// The texts of the certificate details dialog; all empty without one.
struct CertificateDetails {
    std::string name, validFrom, validTo, issuer, algorithm, usage, storage, serial, md5, sha1;
};
CertificateDetails DetailsOf(const vq::crypto::Certificate& cert);

// The details dialog's Export: a ".p7b" the person chooses; false with a
// note when it could not be written, false silently when cancelled.
bool ExportCertificateAsPkcs7(const vq::crypto::Certificate& cert, const std::string& proposedName);

// The country entries of the new-ID page ("DE   Germany"), sorted.
const std::vector<std::string>& CountryEntries();
// The new-ID page's intended usages, in the order of IdUsage: what the
// certificate made for each entry says it may be used for.
const std::vector<std::string>& UsageEntries();
// The new-ID page's key algorithms: the key that is made ("2048-bit RSA").
const std::vector<std::string>& KeyAlgorithmEntries();

// The file dialogs' filter of digital ID files.
inline constexpr const char* kPkcs12Filter = "PKCS #12 Digital IDs (*.pfx;*.p12)|*.pfx;*.p12|All Files (*.*)|*.*";

// What the program's file dialog is asked for (ReservedHFT 11).
struct FileChoice {
    bool save = false;
    std::string initialName;
    std::string defaultExtension;  // without the dot
    const char* filter = "";
};
using ChooseFileProc = std::function<std::string(const FileChoice&)>;
// The program's file dialog for a choice; empty when cancelled.
std::string ChooseFileInProgram(const FileChoice& choice);

// The new-ID wizard's file page.
struct NewIdFilePage {
    std::string path;
    std::string password;
    std::string confirm;
    // False for a password alone (an ID kept in the store only).
    bool needsPath = true;
    // The store keeps the key under this password (every page but Export's):
    // an empty one would leave it readable by anybody, and is refused.
    bool keepsKey = true;
    // The message id to show before the page may close, 0 when it may.
    int Finish() const;
    static constexpr int kMaxPassword = 255;
};

class NewDigitalIdModel {
public:
    enum Storage { kInFile = 0, kInStore = 1 };
    int storage = kInFile;
    std::string name, email, organizationUnit, organization;
    int country = 0;  // index into CountryEntries
    int usage = 0;      // index into UsageEntries
    int algorithm = 0;  // index into KeyAlgorithmEntries
    static constexpr int kMaxText = 255;

    vq::crypto::SubjectFields Subject() const;
    vq::crypto::IdUsage Usage() const;

    // What Next does with the page's own answers and the file page's.
    struct Outcome {
        enum Result { kStay, kCancelled, kMade } result = kStay;
        std::vector<std::string> notes;   // to show, in order
        bool showFinish = false;          // the "created" page, for an ID in the store
        vq::crypto::Certificate made;     // the ID made, when made
    };
    // filePage runs the file page (nullopt: cancelled): for an ID in a file
    // its path and password, for one in the store only (withFile false) its
    // password, under which the store keeps the key.
    Outcome Next(const std::function<std::optional<NewIdFilePage>(bool withFile)>& filePage) const;
};

// Why a digital ID's key has no password that opens it.
enum class KeyWithoutPassword {
    kInTheClear,    // an older version kept it unencrypted
    kKeyringOnly,   // an older version sealed it under a secret the desktop's keyring alone holds
};

// Every key of "MY" that no password opens (kept in the clear by an older
// version, or sealed under a secret of the keyring alone, found as the
// keyring opens it) is sealed again under the password ask gives for its
// digital ID, which the keyring, where one answers, keeps: the ID then
// opens with its password in every run, with the keyring or without. An ID
// ask gives none for stays as it is, to be asked again at the next start.
// The number of keys sealed.
int ProtectClearKeys(
    const std::function<std::optional<std::string>(const vq::crypto::Certificate&, KeyWithoutPassword)>& ask);

class DigitalIdsModel {
public:
    struct Entry {
        vq::crypto::Certificate cert;
        std::string label;  // the display name, told apart from an equal one
    };
    struct Hooks {
        std::function<void(const std::string&)> note;
        std::function<bool(const std::string&)> confirm;
        ChooseFileProc chooseFile;
        std::function<std::optional<std::string>()> askPassword;
        // The wizard: the ID it made, or a null certificate.
        std::function<vq::crypto::Certificate()> newId;
        std::function<void(const vq::crypto::Certificate&)> showDetails;
        // Export's choice of a file, an e-mail or the ID with its key;
        // without it Export writes a ".p7b".
        std::function<void(const vq::crypto::Certificate&)> exportCertificate;
    };
    explicit DigitalIdsModel(Hooks hooks) : mHooks(std::move(hooks)) {}

    // Reads "MY" again; the selection stays on its certificate when it is
    // still there, else goes to the first entry.
    void Fill();
    const std::vector<Entry>& Entries() const { return mEntries; }
    int Selection() const { return mSelected; }
    void Select(int index);
    bool ButtonsEnabled() const { return !mEntries.empty(); }
    // The summary of the chosen entry (the only one when nothing is
    // chosen); empty without.
    IdSummary Summary() const;

    void New();
    void View();
    void Remove();
    void Import();
    void Export();

private:
    // The chosen entry's certificate as the store holds it now; a null one,
    // with a note, when it is gone or two certificates answer to it.
    vq::crypto::Certificate Resolve(const char* store) const;
    const Entry* Chosen() const;
    void SelectCertificate(const vq::crypto::Certificate& cert);

    Hooks mHooks;
    std::vector<Entry> mEntries;
    int mSelected = -1;
};

}  // namespace setsecurity
