/*
 * Holds the choices and store work behind the digital ID windows: what a certificate shows, how a
 * new ID is made, which keys still need a password, and what each button of the ID list does. The
 * list model and the wizard reach the person through callbacks, and a missing callback counts as a
 * cancel or drops the message. The list is a snapshot that Fill() takes from the store. Buttons
 * that act on the chosen ID look it up in the store again through Resolve() before touching it,
 * and those that change the store finish with Fill(), so the window follows the store.
 */
#include "plugins/V5SetSecurity/DigitalIdModels.h"

#include <algorithm>
#include <map>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoTexts.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5SetSecurity/CertificateStore.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"

namespace setsecurity {

using namespace vq::crypto;

namespace {

// Labels and patterns alternate between the bars, so a new file type needs both parts.
constexpr const char* kP7bFilter = "PKCS #7 Certificates (*.p7b)|*.p7b|All Files (*.*)|*.*";

// Every "<NAME>" of text replaced by name.
std::string WithIdName(std::string text, const std::string& name)
{
    // The search resumes after the inserted name, so a name that itself contains "<NAME>" is not
    // expanded again and the loop ends. The 6 below is the length of "<NAME>".
    for (std::size_t at = text.find("<NAME>"); at != std::string::npos; at = text.find("<NAME>", at + name.size()))
        text.replace(at, 6, name);
    return text;
}

// The reason is whatever LastErrorText() gives at the moment of the call, so callers build this
// text straight after the step that failed, before any other store call.
std::string WithReason(int id) { return SecurityString(id) + LastErrorText(); }

// The first four bytes of the SHA-1 fingerprint, upper case.
std::string ShortFingerprint(const Certificate& cert)
{
    // Eight hexadecimal digits stand for those four bytes.
    std::string text = cert.Fingerprint().substr(0, 8);
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

// The initializers fill IdSummary by position, so their order must follow its fields. The four
// dotted numbers are the standard object identifiers for e-mail address, organizational unit,
// organization and country, read from the issuer's name. A null certificate gives an empty
// summary.
IdSummary SummaryOf(const Certificate& cert)
{
    if (cert.IsNull())
        return {};
    return {cert.DisplayName(),
            cert.IssuerAttribute("1.2.840.113549.1.9.1"),
            cert.IssuerAttribute("2.5.4.11"),
            cert.IssuerAttribute("2.5.4.10"),
            cert.IssuerAttribute("2.5.4.6"),
            CertificateValidFromText(cert),
            CertificateValidToText(cert),
            CertificateUsageText(cert)};
}

// Filled by position like SummaryOf(), and empty for a null certificate. The storage line depends
// on the path that NewDigitalIdModel::Next() records with SetKeptInFile(): a non-empty path means
// the ID counts as kept in a file.
CertificateDetails DetailsOf(const Certificate& cert)
{
    if (cert.IsNull())
        return {};
    // An ID the person chose to keep in a PKCS#12 file says so; the store
    // keeps a copy of every ID, so the others live in the store.
    const bool inFile = !CCertificateStore(kStoreMy).KeptInFile(cert).empty();
    return {cert.DisplayName(),
            CertificateValidFromText(cert),
            CertificateValidToText(cert),
            CertificateIssuerText(cert),
            CertificateAlgorithmText(cert),
            CertificateUsageText(cert),
            inFile ? kStorageFile : kStorageStore,
            CertificateSerialText(cert),
            CertificateMd5Text(cert),
            CertificateSha1Text(cert)};
}

// Returns the chosen path, or an empty string when nothing was chosen or the call threw. Callers
// need only test for empty, and they then stop without a message.
std::string ChooseFileInProgram(const FileChoice& choice)
{
    // The record borrows its text from choice, which must stay alive until the dialog returns. An
    // empty initial name or extension is passed as null, not as an empty string. Opening sets only
    // the second flag; saving sets the first and third.
    AVFileDialogRec dialog{sizeof(AVFileDialogRec),
                           static_cast<ASBool>(choice.save),
                           static_cast<ASBool>(!choice.save),
                           static_cast<ASBool>(choice.save),
                           nullptr,
                           choice.initialName.empty() ? nullptr : choice.initialName.c_str(),
                           choice.filter};
    dialog.defaultExtension = choice.defaultExtension.empty() ? nullptr : choice.defaultExtension.c_str();
    try {
        char* chosen = vq::hft::VqAVAppChooseFile(&dialog);
        if (!chosen)
            return {};
        // Copied before the buffer is released, because the text belongs to the host's allocator
        // and has to go back through VqASMemFree.
        std::string path = chosen;
        vq::hft::VqASMemFree(chosen);
        return path;
    } catch (const CVqException&) {
        return {};
    }
}

// False covers both a cancelled dialog and a failed write; only the failed write shows an alert,
// so a caller need not report it again.
bool ExportCertificateAsPkcs7(const Certificate& cert, const std::string& proposedName)
{
    const std::string path = ChooseFileInProgram({true, proposedName, "p7b", kP7bFilter});
    if (path.empty())
        return false;
    if (CCertificateStore::ExportToPkcs7File(cert, path))
        return true;
    plugshell::AlertNote(WithReason(kStrCertificateNotWritten));
    return false;
}

// The position in this list is the value NewDigitalIdModel keeps as country, and Subject() cuts
// the code from the first two characters. Index 0, "AD   Andorra", becomes "AD". Every entry must
// therefore start with its two-letter code. The words after it are not unique: KP and KR both read
// "Korea". The list is built on the first call, and the reference stays valid afterwards.
const std::vector<std::string>& CountryEntries()
{
    static const std::vector<std::string> entries = {
        "AD   Andorra", "AE   United", "AF   Afghanistan", "AG   Antigua", "AI   Anguilla", "AL   Albania",
        "AM   Armenia", "AN   Netherlands", "AO   Angola", "AQ   Antarctica", "AR   Argentina", "AS   American",
        "AT   Austria", "AU   Australia", "AW   Aruba", "AX   Aland", "AZ   Azerbaijan", "BA   Bosnia",
        "BB   Barbados", "BD   Bangladesh", "BE   Belgium", "BF   Burkina", "BG   Bulgaria", "BH   Bahrain",
        "BI   Burundi", "BJ   Benin", "BM   Bermuda", "BN   Brunei", "BO   Bolivia", "BR   Brazil", "BS   Bahamas",
        "BT   Bhutan", "BV   Bouvet", "BW   Botswana", "BY   Belarus", "BZ   Belize", "CA   Canada", "CC   Cocos",
        "CD   Democratic", "CF   Central", "CG   Congo", "CH   Switzerland", "CI   Cote", "CK   Cook",
        "CL   Chile", "CM   Cameroon", "CN   China", "CO   Colombia", "CR   Costa", "CS   Serbia", "CU   Cuba",
        "CV   Cape", "CX   Christmas", "CY   Cyprus", "CZ   Czech", "DE   Germany", "DJ   Djibouti",
        "DK   Denmark", "DM   Dominica", "DO   Dominican", "DZ   Algeria", "EC   Ecuador", "EE   Estonia",
        "EG   Egypt", "EH   Western", "ER   Eritrea", "ES   Spain", "ET   Ethiopia", "FI   Finland", "FJ   Fiji",
        "FK   Falkland", "FM   Federated", "FO   Faroe", "FR   France", "FX   France,", "GA   Gabon", "GB   Great",
        "GD   Grenada", "GE   Georgia", "GF   French", "GH   Ghana", "GI   Gibraltar", "GL   Greenland",
        "GM   Gambia", "GN   Guinea", "GP   Guadeloupe", "GQ   Equatorial", "GR   Greece", "GS   S.",
        "GT   Guatemala", "GU   Guam", "GW   Guinea-Bissau", "GY   Guyana", "HK   Hong", "HM   Heard",
        "HN   Honduras", "HR   Croatia", "HT   Haiti", "HU   Hungary", "ID   Indonesia", "IE   Ireland",
        "IL   Israel", "IN   India", "IO   British", "IQ   Iraq", "IR   Iran", "IS   Iceland", "IT   Italy",
        "JM   Jamaica", "JO   Jordan", "JP   Japan", "KE   Kenya", "KG   Kyrgyzstan", "KH   Cambodia",
        "KI   Kiribati", "KM   Comoros", "KN   Saint", "KP   Korea", "KR   Korea", "KW   Kuwait", "KY   Cayman",
        "KZ   Kazakhstan", "LA   Laos", "LB   Lebanon", "LC   Saint", "LI   Liechtenstein", "LK   Sri",
        "LR   Liberia", "LS   Lesotho", "LT   Lithuania", "LU   Luxembourg", "LV   Latvia", "LY   Libya",
        "MA   Morocco", "MC   Monaco", "MD   Moldova", "MG   Madagascar", "MH   Marshall", "MK   Macedonia",
        "ML   Mali", "MM   Myanmar", "MN   Mongolia", "MO   Macao", "MP   Northern", "MQ   Martinique",
        "MR   Mauritania", "MS   Montserrat", "MT   Malta", "MU   Mauritius", "MV   Maldives", "MW   Malawi",
        "MX   Mexico", "MY   Malaysia", "MZ   Mozambique", "NA   Namibia", "NC   New", "NE   Niger",
        "NF   Norfolk", "NG   Nigeria", "NI   Nicaragua", "NL   Netherlands", "NO   Norway", "NP   Nepal",
        "NR   Nauru", "NU   Niue", "NZ   New", "OM   Oman", "PA   Panama", "PE   Peru", "PF   French",
        "PG   Papua", "PH   Philippines", "PK   Pakistan", "PL   Poland", "PM   Saint", "PN   Pitcairn",
        "PR   Puerto", "PS   Palestinian", "PT   Portugal", "PW   Palau", "PY   Paraguay", "QA   Qatar",
        "RE   Reunion", "RO   Romania", "RU   Russian", "RW   Rwanda", "SA   Saudi", "SB   Solomon",
        "SC   Seychelles", "SD   Sudan", "SE   Sweden", "SG   Singapore", "SH   Saint", "SI   Slovenia",
        "SJ   Svalbard", "SK   Slovakia", "SL   Sierra", "SM   San", "SN   Senegal", "SO   Somalia",
        "SR   Suriname", "ST   Sao", "SU   USSR", "SV   El", "SY   Syria", "SZ   Swaziland", "TC   Turks",
        "TD   Chad", "TF   French", "TG   Togo", "TH   Thailand", "TJ   Tajikistan", "TK   Tokelau",
        "TL   Timor-Leste", "TM   Turkmenistan", "TN   Tunisia", "TO   Tonga", "TP   East", "TR   Turkey",
        "TT   Trinidad", "TV   Tuvalu", "TW   Taiwan", "TZ   Tanzania", "UA   Ukraine", "UG   Uganda",
        "UK   United", "UM   UnitedStates", "US   United States", "UY   Uruguay", "UZ   Uzbekistan",
        "VA   Vatican", "VC   Saint", "VE   Venezuela", "VG   Virgin", "VI   Virgin", "VN   Viet", "VU   Vanuatu",
        "WF   Wallis", "WS   Samoa", "YE   Yemen", "YT   Mayotte", "YU   Yugoslavia", "ZA   South", "ZM   Zambia",
        "ZR   Zaire", "ZW   Zimbabwe",
    };
    return entries;
}

// The order is tied to the switch in NewDigitalIdModel::Usage(): 0 is both uses, 1 signing, 2
// encrypting. Moving an entry means changing that switch too.
const std::vector<std::string>& UsageEntries()
{
    static const std::vector<std::string> entries = {"Digital Signatures & Encrypting Files", "Digital Signatures",
                                                     "Encrypting Files"};
    return entries;
}

const std::vector<std::string>& KeyAlgorithmEntries()
{
    // The label is built from the key size constant, so the two cannot drift apart.
    static const std::vector<std::string> entries = {std::to_string(kDigitalIdKeyBits) + "-bit RSA"};
    return entries;
}

// ---- the new-ID wizard -----------------------------------------------------

int NewIdFilePage::Finish() const
{
    // Returns the string number of the first complaint, or 0 when the page may close. Two empty
    // passwords match and pass this test, so the next one must catch them when a key is kept.
    if (password != confirm)
        return kStrPasswordsMustMatch;
    if (keepsKey && password.empty())
        return kStrEnterIdPassword;
    if (needsPath && path.empty())
        return kStrEnterFileName;
    return 0;
}

SubjectFields NewDigitalIdModel::Subject() const
{
    const std::vector<std::string>& countries = CountryEntries();
    // An index outside the list, such as -1 for no choice, gives an empty entry. Taking substr(0,
    // 2) of an empty string is allowed and yields an empty country code.
    const std::string entry =
        country >= 0 && country < static_cast<int>(countries.size()) ? countries[static_cast<std::size_t>(country)]
                                                                     : std::string();
    // The code alone: the entry's first two letters.
    return {name, email, organizationUnit, organization, entry.substr(0, 2), ""};
}

IdUsage NewDigitalIdModel::Usage() const
{
    // Index 0 and any unexpected value fall to the default, which allows both uses.
    switch (usage) {
    case 1: return IdUsage::kSign;
    case 2: return IdUsage::kEncrypt;
    default: return IdUsage::kSignAndEncrypt;
    }
}

// Runs the wizard's last step and reports through Outcome. An empty name or a failed creation
// leaves a note and does not set result; a dismissed page gives kCancelled. A note can also
// accompany kMade, so callers must look at result and not take a note as failure.
NewDigitalIdModel::Outcome NewDigitalIdModel::Next(
    const std::function<std::optional<NewIdFilePage>(bool withFile)>& filePage) const
{
    Outcome out;
    if (name.empty()) {
        out.notes.push_back(SecurityString(kStrEnterIdName));
        return out;
    }
    // The key is never kept unencrypted: an ID in the store only asks for
    // its password too.
    const std::optional<NewIdFilePage> file = filePage ? filePage(storage == kInFile) : std::nullopt;
    // Without a filePage callback there is no password, so that case ends as a cancel and nothing
    // is created.
    if (!file) {
        out.result = Outcome::kCancelled;
        return out;
    }
    CCertificateStore my(kStoreMy);
    DigitalId id;
    // The same password protects the key in the store and, further down, the exported file.
    if (!my.MakeDigitalId(Subject(), file->password, id, Usage())) {
        out.notes.push_back(WithReason(kStrIdNotCreated));
        return out;
    }
    // Set before the file is written, because from here on the ID exists whatever happens to its
    // file. The path is recorded only after a successful export, so DetailsOf() does not report a
    // file that was never written.
    out.result = Outcome::kMade;
    out.made = id.certificate;
    if (storage == kInStore) {
        out.showFinish = true;
        return out;
    }
    // The ID stays in the store even when its file cannot be written.
    if (!ExportPkcs12(id, file->password, file->path))
        out.notes.push_back(WithReason(kStrIdFileNotWritten));
    else
        my.SetKeptInFile(id.certificate, file->path);
    return out;
}

// Returns how many keys were put under a password. A missing callback, a store that does not open
// or a failure of either listing returns 0 before the first question.
int ProtectClearKeys(
    const std::function<std::optional<std::string>(const Certificate&, KeyWithoutPassword)>& ask)
{
    vq::crypto::CertificateStore my;
    std::vector<Certificate> clear;
    std::vector<Certificate> keyringOnly;
    // Both lists are complete before the first key is changed, so protecting one cannot disturb
    // the lists being walked.
    if (!ask || !my.Open(kStoreMy) || !my.ListClearKeys(clear) || !my.ListKeyringSealedKeys(keyringOnly))
        return 0;
    int protectedKeys = 0;
    // The pairs hold pointers, so the lists are not copied. Keys in the clear are asked about
    // first, then those sealed by the keyring only, and ask is told which kind it has.
    for (const auto& [certs, kind] : {std::pair{&clear, KeyWithoutPassword::kInTheClear},
                                      std::pair{&keyringOnly, KeyWithoutPassword::kKeyringOnly}})
        for (const Certificate& cert : *certs) {
            // No answer skips this key alone and the loop goes on. With two clear keys and one
            // keyring key, declining one and protecting the others returns 2.
            const std::optional<std::string> password = ask(cert, kind);
            if (password && my.ProtectKey(cert, *password))
                ++protectedKeys;
        }
    return protectedKeys;
}

// ---- My Digital IDs ----------------------------------------------------------

void DigitalIdsModel::Fill()
{
    // Copied before the list is cleared, because Chosen() returns a pointer into mEntries.
    const Certificate chosen = Chosen() ? Chosen()->cert : Certificate();
    mEntries.clear();
    CCertificateStore my(kStoreMy);
    std::map<std::string, int> uses;
    for (const Certificate& cert : my.Certificates()) {
        mEntries.push_back({cert, cert.DisplayName()});
        // Names are counted in full before any label changes. With two IDs named "Ann" and one
        // "Bob", both Ann entries get a fingerprint and Bob stays as he is.
        ++uses[mEntries.back().label];
    }
    // Two IDs of one name are told apart by their fingerprints.
    for (Entry& e : mEntries)
        if (uses[e.label] > 1)
            e.label += " (SHA-1 " + ShortFingerprint(e.cert) + ")";
    // The first entry is the fallback. The earlier choice replaces it below if it is still in the
    // store; an empty list leaves -1.
    mSelected = mEntries.empty() ? -1 : 0;
    if (!chosen.IsNull())
        SelectCertificate(chosen);
}

void DigitalIdsModel::Select(int index)
{
    // Any index outside the list, including a list control's "nothing selected", is stored as -1,
    // so later code has one value for no selection.
    mSelected = index >= 0 && index < static_cast<int>(mEntries.size()) ? index : -1;
}

void DigitalIdsModel::SelectCertificate(const Certificate& cert)
{
    // Without a match the selection stays as it was, which Fill() relies on to keep its fallback.
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].cert == cert)
            mSelected = static_cast<int>(i);
}

// A list of one counts as chosen even when nothing is selected, so the buttons work without a
// click. The pointer is valid only until the next Fill().
const DigitalIdsModel::Entry* DigitalIdsModel::Chosen() const
{
    if (mSelected >= 0 && mSelected < static_cast<int>(mEntries.size()))
        return &mEntries[static_cast<std::size_t>(mSelected)];
    return mEntries.size() == 1 ? &mEntries[0] : nullptr;
}

IdSummary DigitalIdsModel::Summary() const
{
    const Entry* e = Chosen();
    return e ? SummaryOf(e->cert) : IdSummary{};
}

// Looks the chosen ID up again in the given store, since the list may be older than the store. It
// returns a null certificate on every failure and has already shown the note, so callers just
// stop. With nothing chosen it stays silent.
Certificate DigitalIdsModel::Resolve(const char* store) const
{
    const Entry* e = Chosen();
    if (!e)
        return Certificate();
    CCertificateStore held(store);
    Certificate found;
    switch (held.FindByIdentifier(CertificateIdentifier(e->cert), found)) {
    case LookupResult::Found:
        // A matching identifier is not enough: the certificate itself must be equal, otherwise the
        // ID is reported as gone.
        if (found == e->cert)
            return found;
        break;
    case LookupResult::Ambiguous:
        if (mHooks.note)
            mHooks.note(SecurityString(kStrIdAmbiguous));
        return Certificate();
    case LookupResult::NotFound:
        break;
    }
    if (mHooks.note)
        mHooks.note(SecurityString(kStrIdGone));
    return Certificate();
}

void DigitalIdsModel::New()
{
    const Certificate made = mHooks.newId ? mHooks.newId() : Certificate();
    if (made.IsNull())
        return;
    // The list must be read again first, because SelectCertificate() finds only entries already in
    // it.
    Fill();
    SelectCertificate(made);
}

void DigitalIdsModel::View()
{
    const Certificate cert = Resolve(kStoreMy);
    if (!cert.IsNull() && mHooks.showDetails)
        mHooks.showDetails(cert);
}

void DigitalIdsModel::Remove()
{
    const Entry* e = Chosen();
    // Without a confirm callback nothing is removed. The question uses the list's label, so IDs of
    // the same name can be told apart by their fingerprint.
    if (!e || !mHooks.confirm || !mHooks.confirm(WithIdName(SecurityString(kStrConfirmRemoveId), e->label)))
        return;
    // Resolved only after the answer, so a change in the store while the question was open is
    // noticed.
    const Certificate cert = Resolve(kStoreMy);
    if (!cert.IsNull()) {
        CCertificateStore my(kStoreMy);
        if (!my.Remove(cert) && mHooks.note)
            mHooks.note(WithReason(kStrIdNotRemoved));
    }
    // Dropping the selection first sends Fill() back to its fallback. With three IDs and the
    // second refusing to be removed, the first ends up selected.
    mSelected = -1;
    Fill();
}

void DigitalIdsModel::Import()
{
    const std::string path = mHooks.chooseFile ? mHooks.chooseFile({false, "", "", kPkcs12Filter}) : std::string();
    if (path.empty())
        return;
    CCertificateStore my(kStoreMy);
    DigitalId imported;
    // Starting as a wrong password makes the loop run at least once.
    Pkcs12Result result = Pkcs12Result::WrongPassword;
    // A mistyped password is asked for again, until it opens the file or
    // the person cancels.
    while (result == Pkcs12Result::WrongPassword) {
        // A missing password callback ends the import like a cancel, so the loop cannot spin
        // without an answer.
        const std::optional<std::string> password = mHooks.askPassword ? mHooks.askPassword() : std::nullopt;
        if (!password)
            return;
        result = my.ImportPkcs12File(path, *password, imported);
        if (result == Pkcs12Result::WrongPassword && mHooks.note)
            mHooks.note(SecurityString(kStrWrongPassword));
    }
    if (result != Pkcs12Result::Imported) {
        // Each refusal says what is wrong, so the person does not try
        // password after password on a file no password opens.
        if (mHooks.note)
            mHooks.note(result == Pkcs12Result::NotPkcs12 ? std::string(SecurityString(kStrNotPkcs12))
                                                          : WithReason(kStrIdNotImported));
        return;
    }
    Fill();
    SelectCertificate(imported.certificate);
}

void DigitalIdsModel::Export()
{
    const Entry* e = Chosen();
    if (!e)
        return;
    const Certificate cert = Resolve(kStoreMy);
    if (cert.IsNull())
        return;
    // This callback takes over the whole export, including its file choice and messages. The code
    // after it is the plain way, which writes the certificate without its key.
    if (mHooks.exportCertificate) {
        mHooks.exportCertificate(cert);
        return;
    }
    const std::string path = mHooks.chooseFile ? mHooks.chooseFile({true, cert.DisplayName(), "p7b", kP7bFilter})
                                               : std::string();
    if (path.empty())
        return;
    // Failure goes to the model's note callback here, while ExportCertificateAsPkcs7() shows an
    // alert itself.
    if (!CCertificateStore::ExportToPkcs7File(cert, path) && mHooks.note)
        mHooks.note(WithReason(kStrCertificateNotWritten));
}

}  // namespace setsecurity
