// The digital ID dialogs' models over the recording host and a data folder
// of the test's own: the new-ID wizard, My Digital IDs acting on the chosen
// certificate (two IDs may share a name), PKCS#12 import and the
// certificate details, with the openssl command reading what was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoKeyring.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/crypto/VqCryptoTexts.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5SetSecurity/CertificateModels.h"
#include "plugins/V5SetSecurity/CertificateStore.h"
#include "plugins/V5SetSecurity/DigitalIdModels.h"
#include "plugins/V5SetSecurity/SecurityPlugIn.h"
#include "plugins/V5SetSecurity/SecurityStrings.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/TestKeyring.h"

namespace plugintest {
namespace digital_ids_test {
namespace {

using namespace setsecurity;
using namespace vq::crypto;
namespace fs = std::filesystem;

// Handed to StartedPlugIn as its template argument, so the shared fixture can reset and set up
// this plug-in without naming it.
struct SecurityProcs {
    static void Reset()
    {
        setsecurity::ResetPlugIn();
        // One test installs a dialog callback of its own through SetDialogs. Clearing all three
        // here keeps a callback from one test from answering a button pressed in the next.
        setsecurity::SetDialogs(nullptr, nullptr, nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return setsecurity::SetupSDK(version, handshake);
    }
};

// Wraps a text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so O'Neil becomes 'O'\''Neil'. Paths and other arguments with spaces
// stay one word.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// GoogleTest builds a new fixture object for each test, so the recorded lists start empty and the
// data folder, a member, exists before SetUp starts the plug-in. Tests script the person's answers
// in the fields below, run a model with the Recording() hooks, then compare what was recorded and
// what the store holds.
class DigitalIdsTest : public StartedPlugIn<SecurityProcs> {
protected:
    void SetUp() override
    {
        // The plug-in is started before the skip is decided, because GoogleTest calls TearDown for
        // a skipped test too and the base class then has something to take down.
        StartedPlugIn<SecurityProcs>::SetUp();
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
    }
    void TearDown() override
    {
        // The details test sets hooks that hold references to its local variables. Dropping the
        // hook here covers a test left early by a failed ASSERT as well, so no later test calls
        // into variables that are gone.
        vq::ui::SetFileDialogHook({});
        StartedPlugIn<SecurityProcs>::TearDown();
    }

    // Opens the store anew at each call, so the answer is what the store holds now and not what a
    // model or an earlier store object remembers.
    std::vector<Certificate> Held() const { return CCertificateStore(kStoreMy).Certificates(); }

    // Hooks that record what the dialog would have shown or asked.
    DigitalIdsModel::Hooks Recording()
    {
        // The hooks hold the fixture's address and read its fields when called, not when made. A
        // test can therefore change answer, chosenPath or password between two commands of the
        // same model.
        DigitalIdsModel::Hooks h;
        h.note = [this](const std::string& text) { notes.push_back(text); };
        h.confirm = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        // An empty chosenPath plays the file dialog being cancelled.
        h.chooseFile = [this](const FileChoice& c) {
            choices.push_back(c);
            return chosenPath;
        };
        // Scripted answers are used up first, one an ask; after them every ask gets `password`.
        // With {"pw", "p w"} the first ask answers "pw", the second "p w", and a third would get
        // `password`. An empty optional plays Cancel.
        h.askPassword = [this]() -> std::optional<std::string> {
            ++passwordAsks;
            if (passwords.empty())
                return password;
            const std::optional<std::string> next = passwords.front();
            passwords.pop_front();
            return next;
        };
        h.showDetails = [this](const Certificate& cert) { shown.push_back(cert); };
        return h;
    }

    vqtest::ScopedDataFolder folder;
    std::vector<std::string> notes, questions;
    std::vector<FileChoice> choices;
    std::vector<Certificate> shown;
    bool answer = true;
    std::string chosenPath;
    std::optional<std::string> password;
    // Answers of the password question before `password`, one an ask.
    std::deque<std::optional<std::string>> passwords;
    int passwordAsks = 0;
};

// The cases run in order on one store and leave their IDs in it, so each is judged by how the
// store changed and not by a fixed count. The second half judges the file page alone, through its
// Finish.
TEST_F(DigitalIdsTest, TheWizardMakesAnIdInTheStoreOrInAFileAndSaysWhatFailed)
{
    const int germany = [] {
        const auto& all = CountryEntries();
        return static_cast<int>(std::find(all.begin(), all.end(), "DE   Germany") - all.begin());
    }();
    const int unitedStates = [] {
        const auto& all = CountryEntries();
        return static_cast<int>(std::find(all.begin(), all.end(), "US   United States") - all.begin());
    }();
    ASSERT_EQ(CountryEntries().size(), 246u);
    // A text that is not in the list gives the position of the end, 246, so this stops the test
    // before such an index goes into a case.
    ASSERT_LT(germany, 246);
    const fs::path pfx = folder.Dir().path() / "id.pfx";
    // An empty subject marks a case that makes no ID. An absent file page means the page was
    // cancelled or, in the row without a name, is not reached. The rows for Cy and Flo give no
    // country and expect the first one, AD. They also show that Next takes an empty password as
    // answered; refusing it is the work of Finish, tested below.
    const struct {
        const char* what;
        NewDigitalIdModel model;
        std::optional<NewIdFilePage> file;  // what the file page answers
        NewDigitalIdModel::Outcome::Result result;
        std::vector<std::string> notes;  // each the start of a note
        const char* subject;             // RFC 2253, "" when nothing is made
        bool fileWritten;
    } cases[] = {
        {"in the store", {NewDigitalIdModel::kInStore, "Ann O'Neil", "ann@example.org", "", "", germany},
         NewIdFilePage{"", "p w", "p w", false}, NewDigitalIdModel::Outcome::kMade, {}, "C=DE,emailAddress=ann@example.org,CN=Ann O'Neil", false},
        {"in a file", {NewDigitalIdModel::kInFile, "Bo \"B\" Li", "", "Unit", "Org", unitedStates},
         NewIdFilePage{pfx.string(), "p w", "p w"}, NewDigitalIdModel::Outcome::kMade, {},
         "C=US,OU=Unit,O=Org,CN=Bo \\\"B\\\" Li", true},
        {"the first country by default", {NewDigitalIdModel::kInStore, "Cy", "", "", ""},
         NewIdFilePage{"", "", "", false},
         NewDigitalIdModel::Outcome::kMade, {}, "C=AD,CN=Cy", false},
        {"no name", {NewDigitalIdModel::kInStore, "", "", "", ""}, std::nullopt, NewDigitalIdModel::Outcome::kStay,
         {SecurityString(kStrEnterIdName)}, "", false},
        {"the file page cancelled", {NewDigitalIdModel::kInFile, "Di", "", "", ""}, std::nullopt,
         NewDigitalIdModel::Outcome::kCancelled, {}, "", false},
        {"an e-mail address the name cannot hold", {NewDigitalIdModel::kInStore, "Ed", "é@example.org", "", ""},
         NewIdFilePage{"", "p w", "p w", false}, NewDigitalIdModel::Outcome::kStay, {SecurityString(kStrIdNotCreated)}, "", false},
        {"a file in a folder that is not there", {NewDigitalIdModel::kInFile, "Flo", "", "", ""},
         NewIdFilePage{(folder.Dir().path() / "none" / "id.pfx").string(), "", ""},
         NewDigitalIdModel::Outcome::kMade, {SecurityString(kStrIdFileNotWritten)}, "C=AD,CN=Flo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the command, as the reference for the one certificate that may be added.
        const std::vector<Certificate> before = Held();
        bool asked = false;
        bool askedForFile = false;
        // Plays the page that asks for the password and, when withFile is true, for the file name
        // too. The two flags record whether it was asked and in which form.
        const NewDigitalIdModel::Outcome out = c.model.Next([&](bool withFile) {
            asked = true;
            askedForFile = withFile;
            return c.file;
        });
        // Kept in the store only, the ID is asked a password all the same.
        EXPECT_EQ(asked, !c.model.name.empty());
        EXPECT_EQ(askedForFile, asked && c.model.storage == NewDigitalIdModel::kInFile);
        EXPECT_EQ(out.result, c.result);
        ASSERT_EQ(out.notes.size(), c.notes.size());
        // rfind with position 0 finds a match at the very start or none, so this compares the
        // beginning and lets a note go on with details of its own.
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ(out.notes[i].rfind(c.notes[i], 0), 0u) << out.notes[i];
        const std::vector<Certificate> after = Held();
        if (!*c.subject) {
            EXPECT_EQ(after.size(), before.size());
            EXPECT_TRUE(out.made.IsNull());
            continue;
        }
        // The ID is in "MY" with its key, also when it went to a file.
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(CCertificateStore(kStoreMy).Holds(out.made));
        // This follows the storage chosen, not where the ID ended up: Flo chose a file that could
        // not be written and has the ID in the store alone, yet no finish page is shown.
        EXPECT_EQ(out.showFinish, c.model.storage == NewDigitalIdModel::kInStore);
        const fs::path pem = folder.Dir().path() / "made.pem";
        // The stream is a temporary, closed at the end of this statement, so the openssl command
        // below reads a complete file.
        std::ofstream(pem) << out.made.Pem();
        // The RFC2253 form prints the name's parts in reverse order, so the country comes first
        // and the CN last. It also puts a backslash before a double quote, which is why Bo's
        // expected subject has them. With -esc_msb, letters outside ASCII are left as they are.
        EXPECT_EQ(vqtest::CommandOutput("openssl x509 -in " + Quoted(pem.string()) +
                                        " -noout -subject -nameopt RFC2253,-esc_msb"),
                  std::string("subject=") + c.subject + "\n");
        // The details name where the person chose to keep the ID.
        EXPECT_EQ(DetailsOf(out.made).storage, c.fileWritten ? kStorageFile : kStorageStore);
        if (c.fileWritten) {
            // Another program opens the file with the password given on the page, its space
            // included, and prints the certificate without the key. Equality with out.made shows
            // that the file holds the same ID as the store.
            const std::string back = vqtest::CommandOutput("openssl pkcs12 -in " + Quoted(pfx.string()) +
                                                           " -passin 'pass:p w' -nokeys 2>/dev/null");
            Certificate read;
            ASSERT_TRUE(Certificate::FromPem(back, read)) << back;
            EXPECT_EQ(read, out.made);
            fs::remove(pfx);
            // The record goes with the ID: the same certificate stored again
            // later is in the store only.
            CCertificateStore my(kStoreMy);
            ASSERT_TRUE(my.Remove(out.made));
            // Added through the underlying store class, without the wizard, so nothing in this
            // step says that a file was ever chosen. A record left over from the first time would
            // show as kStorageFile.
            CertificateStore plain;
            ASSERT_TRUE(plain.Open(kStoreMy));
            ASSERT_TRUE(plain.Add(out.made));
            EXPECT_EQ(DetailsOf(out.made).storage, kStorageStore);
        }
    }

    // Finish answers the number of the message that refuses the page, or 0 to accept it. A false
    // in fourth place means that no file is wanted, so an empty path passes; a false in fifth
    // place means an export, so an empty password passes.
    const struct {
        NewIdFilePage page;
        int refused;
    } pages[] = {
        {{"/tmp/a.pfx", "a", "b"}, kStrPasswordsMustMatch},
        {{"", "a", "b"}, kStrPasswordsMustMatch},  // the passwords are judged first
        {{"", "a", "a"}, kStrEnterFileName},
        // The store keeps a new ID's key under its password: never an empty
        // one. A file exported may have none.
        {{"/tmp/a.pfx", "", ""}, kStrEnterIdPassword},
        {{"", "", "", false}, kStrEnterIdPassword},
        {{"", "a", "a", false}, 0},
        {{"/tmp/a.pfx", "", "", true, false}, 0},
    };
    for (const auto& p : pages)
        EXPECT_EQ(p.page.Finish(), p.refused) << p.page.path << "|" << p.page.password;
}

// At start, a key that no password opens (kept in the clear by an older
// version, or sealed under a secret of the keyring alone, which only a run
// with the keyring finds) is sealed under the password asked for its ID,
// with or without a keyring; Cancel leaves it to the next start. The ID
// then opens with that password in a run without the keyring.
TEST_F(DigitalIdsTest, AKeyNoPasswordOpensIsSealedAtStartUnderThePasswordAskedForIt)
{
    vqtest::TestKeyring keyring;
    if (!keyring.Ready())
        GTEST_SKIP() << "no test keyring: " << keyring.Missing();
    // The asked list is what the callback must be called with. In the last row it is empty:
    // without a keyring that key is not found, so the person is not asked and the prepared answer
    // goes unused.
    struct Case {
        const char* name;
        bool keyringSealed;  // else kept in the clear
        bool keyringOn;
        std::optional<std::string> answer;
        std::vector<KeyWithoutPassword> asked;
        bool sealed;
    } const cases[] = {
        {"in the clear, a keyring answers", false, true, "given", {KeyWithoutPassword::kInTheClear}, true},
        {"in the clear, no keyring", false, false, "given", {KeyWithoutPassword::kInTheClear}, true},
        {"in the clear, Cancel", false, false, std::nullopt, {KeyWithoutPassword::kInTheClear}, false},
        {"the keyring's own secret, a keyring answers", true, true, "given", {KeyWithoutPassword::kKeyringOnly},
         true},
        {"the keyring's own secret, no keyring", true, false, "given", {}, false},
    };
    const auto cy = vqtest::Identity("Cy", "0x0C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in a data folder of its own, so a key sealed or left in the clear by one
        // case is not there for the next.
        vqtest::ScopedDataFolder data;
        vq::crypto::CertificateStore my;
        ASSERT_TRUE(my.Open(kStoreMy));
        ASSERT_TRUE(vqtest::OlderVersionsId(my, cy, c.keyringSealed));
        // Stands for a fresh start of the program: a key opened by the steps before must not
        // answer from memory for the one on disk.
        ForgetOpenedKeys();
        // Set only after the ASSERTs above. From here to the unsetenv below there are only
        // EXPECTs, which do not leave the test, so the variable does not stay set for the next
        // case.
        if (!c.keyringOn)
            setenv("VELTOPDF_NO_KEYRING", "1", 1);
        std::vector<KeyWithoutPassword> asked;
        // The callback gets the certificate and the reason for the question, and an empty answer
        // is Cancel. The result is the number of keys sealed, at most 1 here as the store holds
        // one ID.
        EXPECT_EQ(ProtectClearKeys([&](const Certificate& cert, KeyWithoutPassword kind) {
                      EXPECT_EQ(cert, cy.cert);
                      asked.push_back(kind);
                      return c.answer;
                  }),
                  c.sealed ? 1 : 0);
        EXPECT_EQ(asked, c.asked);
        // A key is still in the clear only if it began that way and was not sealed. For the Cancel
        // row both values are false, so a clear key must still be found under the folder.
        EXPECT_EQ(vqtest::ClearKeysUnder(data.Dir().path()).empty(), c.sealed || c.keyringSealed);
        // A run without the keyring: the password given opens the key.
        setenv("VELTOPDF_NO_KEYRING", "1", 1);
        ForgetOpenedKeys();
        EXPECT_EQ(my.UnlockKeys("given"), c.sealed ? 1 : 0);
        unsetenv("VELTOPDF_NO_KEYRING");
        ForgetOpenedKeys();
        // The test keyring serves all the cases, unlike the data folder, so the secret must be
        // taken out by hand. This comes after the unsetenv, while the keyring can be reached
        // again.
        ForgetSecretInKeyring(kStoreMy, cy.cert);
    }
}

TEST_F(DigitalIdsTest, MyDigitalIdsTellsTwinsApartAndActsOnTheChosenCertificate)
{
    // Over an empty store the commands must end quietly: no file dialog, no question.
    DigitalIdsModel empty(Recording());
    empty.Fill();
    EXPECT_FALSE(empty.ButtonsEnabled());
    EXPECT_EQ(empty.Summary().name, "");
    empty.Export();
    empty.Remove();
    EXPECT_TRUE(choices.empty());
    EXPECT_TRUE(questions.empty());

    CCertificateStore my(kStoreMy);
    DigitalId ann1, ann2, bo;
    // The two Anns share only the name. The first has an address, a unit and a country and the
    // second has none, so the summary shows which of them was taken.
    ASSERT_TRUE(my.MakeDigitalId({"Ann", "ann@example.org", "Unit", "Org", "DE", ""}, "", ann1));
    ASSERT_TRUE(my.MakeDigitalId({"Ann", "", "", "", "", ""}, "", ann2));
    ASSERT_TRUE(my.MakeDigitalId({"Bo", "", "", "", "", ""}, "", bo));

    DigitalIdsModel m(Recording());
    m.Fill();
    ASSERT_EQ(m.Entries().size(), 3u);
    EXPECT_TRUE(m.ButtonsEnabled());
    std::vector<std::string> labels;
    int second = -1;
    // The order of the entries is not assumed; the second Ann is found by her certificate.
    for (std::size_t i = 0; i < m.Entries().size(); ++i) {
        labels.push_back(m.Entries()[i].label);
        if (m.Entries()[i].cert == ann2.certificate)
            second = static_cast<int>(i);
    }
    ASSERT_GE(second, 0);
    // Entries that share a name get the first eight digits of their SHA-1 fingerprint, in
    // capitals, after it. Bo has no twin, so that label stays the bare name.
    const std::string fingerprint = ann2.certificate.Fingerprint().substr(0, 8);
    std::string upper = fingerprint;
    // Passed as unsigned char because toupper is undefined for negative values, which a plain char
    // may hold.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(m.Entries()[static_cast<std::size_t>(second)].label, "Ann (SHA-1 " + upper + ")");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Bo"), labels.end());

    // The summary and every command follow the chosen entry, not its name.
    m.Select(second);
    EXPECT_EQ(m.Summary().email, "");
    for (std::size_t i = 0; i < m.Entries().size(); ++i)
        if (m.Entries()[i].cert == ann1.certificate) {
            m.Select(static_cast<int>(i));
            EXPECT_EQ(m.Summary().email, "ann@example.org");
            EXPECT_EQ(m.Summary().country, "DE");
            EXPECT_EQ(m.Summary().organizationUnit, "Unit");
            EXPECT_EQ(m.Summary().validFrom, CertificateValidFromText(ann1.certificate));
        }
    m.Select(second);
    m.View();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], ann2.certificate);
    chosenPath = (folder.Dir().path() / "ann.p7b").string();
    m.Export();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(choices[0].save);
    // The proposed file name is the ID's own name, without the fingerprint the list adds.
    EXPECT_EQ(choices[0].initialName, "Ann");
    EXPECT_EQ(choices[0].defaultExtension, "p7b");
    // The file is read as binary PKCS#7, and openssl prints its certificates as PEM. Errors go
    // into the same text, so a failed read shows in the assertion's message.
    const std::string printed =
        vqtest::CommandOutput("openssl pkcs7 -inform DER -print_certs -in " + Quoted(chosenPath) + " 2>&1");
    std::vector<Certificate> inFile;
    ASSERT_TRUE(ReadCertificates(printed, inFile)) << printed;
    ASSERT_EQ(inFile.size(), 1u);
    EXPECT_EQ(inFile[0], ann2.certificate);

    // Remove asks first, naming the entry; No keeps it.
    answer = false;
    m.Remove();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Are you sure you wish to remove the digital ID 'Ann (SHA-1 " + upper + ")'?", 0),
              0u)
        << questions[0];
    EXPECT_EQ(Held().size(), 3u);
    answer = true;
    m.Remove();
    EXPECT_FALSE(my.Holds(ann2.certificate));
    EXPECT_TRUE(my.Holds(ann1.certificate));
    // Fill is not called here: Remove brings the list up to date itself, labels included, and the
    // remaining Ann loses the fingerprint.
    ASSERT_EQ(m.Entries().size(), 2u);
    for (const auto& e : m.Entries())
        EXPECT_EQ(e.label.find("SHA-1"), std::string::npos) << "no twin is left";

    // An entry whose ID went from the store meanwhile is refused, not taken
    // for another.
    for (std::size_t i = 0; i < m.Entries().size(); ++i)
        if (m.Entries()[i].cert == bo.certificate)
            m.Select(static_cast<int>(i));
    // Removed behind the model's back, without a Fill, so its list still offers Bo. Export and
    // View must each look in the store first and give one note, without a file dialog or details.
    ASSERT_TRUE(my.Remove(bo.certificate));
    choices.clear();
    m.Export();
    m.View();
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(notes, (std::vector<std::string>{SecurityString(kStrIdGone), SecurityString(kStrIdGone)}));

    // With one entry left and nothing chosen, the commands take that one.
    m.Fill();
    m.Select(-1);
    ASSERT_EQ(m.Entries().size(), 1u);
    EXPECT_EQ(m.Summary().name, "Ann");
    m.View();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], ann1.certificate);
    m.Remove();
    EXPECT_TRUE(Held().empty());
    EXPECT_FALSE(m.ButtonsEnabled());
}

TEST_F(DigitalIdsTest, ImportTakesAPkcs12FileOnceAndSaysWhyItRefusesOne)
{
    const vqtest::TempDir work("vqtest-import");
    const std::string key = (work.path() / "k.pem").string(), cert = (work.path() / "c.pem").string();
    const std::string pfx = (work.path() / "cy.pfx").string();
    // The ID comes from openssl and not from the program, so the import is tested on a file it did
    // not write. The key is left unencrypted so that the next command needs no password to read
    // it, and -legacy packs the file with the older ciphers.
    ASSERT_TRUE(vqtest::CommandSucceeds("openssl req -x509 -newkey rsa:2048 -nodes -days 9 -subj '/CN=Cy Po' -keyout " +
                                        Quoted(key) + " -out " + Quoted(cert)));
    ASSERT_TRUE(vqtest::CommandSucceeds("openssl pkcs12 -export -legacy -in " + Quoted(cert) + " -inkey " +
                                        Quoted(key) + " -passout 'pass:p w' -out " + Quoted(pfx)));
    DigitalIdsModel m(Recording());
    m.Fill();
    // The passwords list holds one answer for every question the case should ask. The row with the
    // cancelled file dialog is the exception: its answer must stay unused.
    const struct {
        const char* what;
        std::string path;
        std::deque<std::optional<std::string>> passwords;  // each ask's answer
        std::vector<std::string> notes;  // the start of each note shown
    } refused[] = {
        {"the file dialog cancelled", "", {"p w"}, {}},
        {"the password question cancelled", pfx, {std::nullopt}, {}},
        // A wrong password asks again, until the person gives up.
        {"wrong passwords, then cancelled", pfx, {"pw", "P W", std::nullopt}, {"Wrong password", "Wrong password"}},
        {"a PEM certificate", cert, {"p w"}, {SecurityString(kStrNotPkcs12)}},
        {"a file that is gone", (work.path() / "gone.pfx").string(), {"p w"}, {SecurityString(kStrIdNotImported)}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        notes.clear();
        chosenPath = r.path;
        passwords = r.passwords;
        // A question beyond the scripted ones is answered with Cancel, so the import ends instead
        // of asking forever, and the count below shows the extra ask.
        password = std::nullopt;
        passwordAsks = 0;
        m.Import();
        ASSERT_EQ(notes.size(), r.notes.size());
        for (std::size_t i = 0; i < r.notes.size(); ++i)
            EXPECT_EQ(notes[i].rfind(r.notes[i], 0), 0u) << notes[i];
        // The PEM certificate and the missing file expect one ask as well: the password is asked
        // before the file is found unfit.
        EXPECT_EQ(passwordAsks, r.path.empty() ? 0 : static_cast<int>(r.passwords.size()));
        EXPECT_TRUE(Held().empty());
        EXPECT_TRUE(m.Entries().empty());
    }
    // A wrong password and then the right one imports the ID.
    notes.clear();
    chosenPath = pfx;
    passwords = {"pw", "p w"};
    m.Import();
    EXPECT_EQ(notes, std::vector<std::string>{"Wrong password"});
    ASSERT_EQ(m.Entries().size(), 1u);
    EXPECT_EQ(m.Entries()[0].label, "Cy Po");
    // Taken out again so that the rounds below start from an empty store.
    ASSERT_TRUE(CCertificateStore(kStoreMy).Remove(m.Entries()[0].cert));
    m.Fill();
    ASSERT_TRUE(m.Entries().empty());
    ASSERT_FALSE(choices.empty());
    EXPECT_FALSE(choices[0].save);
    notes.clear();
    chosenPath = pfx;
    password = "p w";
    // The second round imports an ID the store already has. It must succeed without a note and
    // leave one entry, chosen, instead of a twin.
    for (int round = 0; round < 2; ++round) {
        m.Import();
        EXPECT_TRUE(notes.empty());
        ASSERT_EQ(m.Entries().size(), 1u) << "round " << round;
        EXPECT_EQ(m.Entries()[0].label, "Cy Po");
        EXPECT_EQ(m.Selection(), 0);
        EXPECT_TRUE(m.ButtonsEnabled());
    }
    // Counted in the store itself too, so a duplicate that the model's list did not show would
    // still be found.
    std::vector<DigitalId> ids;
    CertificateStore store;
    ASSERT_TRUE(store.Open(kStoreMy));
    ASSERT_TRUE(store.ListDigitalIds(ids));
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(DigitalIdsTest, DetailsShowTheCertificateAndItsExportGoesThroughTheProgramsFileDialog)
{
    DigitalId id;
    ASSERT_TRUE(CCertificateStore(kStoreMy).MakeDigitalId({"Ann", "ann@example.org", "", "", "DE", ""}, "", id));
    const CertificateDetails d = DetailsOf(id.certificate);
    EXPECT_EQ(d.name, "Ann");
    // The certificate is signed by its own key, so the issuer is Ann herself.
    EXPECT_EQ(d.issuer, "CN=Ann, C=DE, E=ann@example.org") << "no empty parts";
    EXPECT_EQ(d.algorithm, "2048-bit RSA");
    EXPECT_EQ(d.storage, "System Store");
    EXPECT_EQ(d.serial, CertificateSerialText(id.certificate));
    // A SHA-1 is 20 bytes: 40 hexadecimal digits and 19 separators make 59 characters.
    EXPECT_EQ(d.sha1.size(), 59u);
    EXPECT_EQ(d.sha1, CertificateSha1Text(id.certificate));
    EXPECT_EQ(d.md5, CertificateMd5Text(id.certificate));
    // A null certificate gives empty texts, not a failure.
    const CertificateDetails none = DetailsOf(Certificate());
    EXPECT_EQ(none.storage, "");
    EXPECT_EQ(none.sha1, "");

    const fs::path target = folder.Dir().path() / "ann.p7b";
    vq::ui::FileDialogOptions asked;
    bool cancel = true;
    // Returning false plays Cancel. The hook reads `cancel` by reference, so one hook serves both
    // the refused and the accepted export.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked = o;
        if (cancel)
            return false;
        paths = {target.string()};
        return true;
    });
    EXPECT_FALSE(ExportCertificateAsPkcs7(id.certificate, "Ann"));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(asked.save);
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_EQ(asked.defaultExtension, "p7b");
    EXPECT_EQ(asked.initialName, "Ann");
    cancel = false;
    EXPECT_TRUE(ExportCertificateAsPkcs7(id.certificate, "Ann"));
    std::vector<Certificate> back;
    ASSERT_TRUE(ReadCertificates(vqtest::ReadFile(target), back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], id.certificate);
    // A folder that is not there: the program's alert says so.
    const fs::path nowhere = folder.Dir().path() / "none" / "ann.p7b";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {nowhere.string()};
        return true;
    });
    EXPECT_FALSE(ExportCertificateAsPkcs7(id.certificate, "Ann"));
    // One alert in all: neither the cancelled export nor the successful one may have raised any.
    const std::vector<std::string> alerts = LogLines("alert ");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind(std::string("alert ") + SecurityString(kStrCertificateNotWritten), 0), 0u);
}

TEST_F(DigitalIdsTest, TheMyDigitalIdsButtonOpensItsDialogWithOrWithoutADocument)
{
    // Static so that the callback can count without capturing anything. It outlives a run of the
    // test, hence the reset on the next line when tests are repeated.
    static int opened = 0;
    opened = 0;
    SetDialogs(nullptr, [] { ++opened; }, nullptr);
    ASSERT_EQ(setsecurity::Init(), 1);
    const FakeRibbonElement* button = nullptr;
    // The recording host keeps destroyed elements in its list with a mark, so those are passed
    // over.
    for (const FakeRibbonElement& e : State().ribbon)
        if (!e.destroyed && e.name == "AVRibbon:Secure:Secure5")
            button = &e;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->enabled(button->data)) << "no document";
    button->execute(button->data);
    EXPECT_EQ(opened, 1);
    // With a document active the same button must still be enabled and open the dialog once more,
    // taking the count from 1 to 2.
    MarkedDoc doc(1);
    State().activePDDoc = doc.pd;
    EXPECT_TRUE(button->enabled(button->data));
    button->execute(button->data);
    EXPECT_EQ(opened, 2);
}

// The wizard's lists say what is made: the key algorithm of the key, and
// each intended usage in the certificate's key usages.
TEST_F(DigitalIdsTest, TheWizardsListsSayWhatIsMade)
{
    ASSERT_EQ(KeyAlgorithmEntries().size(), 1u);
    ASSERT_EQ(UsageEntries().size(), 3u);
    // The texts stand in the order of UsageEntries, as the loop uses one index for both: 0 signs
    // and encrypts, 1 leaves out encrypting, 2 leaves out signing.
    const char* const shown[] = {"Digital signatures, Encrypting files, E-mail protection, Document signing",
                                 "Digital signatures, E-mail protection, Document signing",
                                 "Encrypting files, E-mail protection"};
    for (int usage = 0; usage < 3; ++usage) {
        SCOPED_TRACE(UsageEntries()[static_cast<std::size_t>(usage)]);
        NewDigitalIdModel model;
        model.storage = NewDigitalIdModel::kInStore;
        model.name = "Ann " + std::to_string(usage);
        model.usage = usage;
        const NewDigitalIdModel::Outcome out =
            model.Next([](bool) { return std::optional<NewIdFilePage>(NewIdFilePage{"", "p w", "p w", false}); });
        ASSERT_EQ(out.result, NewDigitalIdModel::Outcome::kMade);
        EXPECT_EQ(CertificateAlgorithmText(out.made), KeyAlgorithmEntries()[0]);
        EXPECT_EQ(CertificateUsageText(out.made), shown[usage]);
        EXPECT_EQ(SummaryOf(out.made).usage, shown[usage]) << "My Digital IDs' summary";
        EXPECT_EQ(DetailsOf(out.made).usage, shown[usage]) << "the certificate details";
    }
}

// Export offers the ID with its key as a PKCS#12 file under a password,
// which only the user may read and which imports into a fresh store; a
// certificate without its key in the store offers only the certificate.
TEST_F(DigitalIdsTest, ExportTakesTheIdWithItsKeyToAPkcs12File)
{
    DigitalId id;
    ASSERT_TRUE(CCertificateStore(kStoreMy).MakeDigitalId({"Ann", "", "", "", "DE", ""}, "", id));
    const fs::path pfx = folder.Dir().path() / "ann.p12";
    ExchangeHooks hooks;
    hooks.note = [this](const std::string& text) { notes.push_back(text); };
    // The answers of the file page, in order: cancelled, a path in a folder that does not exist,
    // and a file that can be written.
    std::vector<std::optional<NewIdFilePage>> pages = {std::nullopt,
                                                       NewIdFilePage{(folder.Dir().path() / "no" / "x.pfx").string(),
                                                                     "pw", "pw"},
                                                       NewIdFilePage{pfx.string(), "p w", "p w"}};
    std::vector<Certificate> asked;
    // Takes the first page off the list at each call. There are three, so the model may ask three
    // times at most; the last check of the test relies on that count.
    hooks.askPkcs12File = [&](const Certificate& cert) {
        asked.push_back(cert);
        const std::optional<NewIdFilePage> page = pages.front();
        pages.erase(pages.begin());
        return page;
    };
    // One model goes through all three attempts: a Next that answers false must leave it ready to
    // be tried again.
    ExportChoiceModel choice(id.certificate, hooks);
    EXPECT_TRUE(choice.CanExportKey());
    choice.choice = ExportChoiceModel::kWithKey;
    EXPECT_FALSE(choice.Next()) << "the file page cancelled: the choice stays";
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(choice.Next()) << "a file that cannot be written: the choice stays";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind(SecurityString(kStrIdNotExported), 0), 0u) << notes[0];
    EXPECT_TRUE(choice.Next());
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], id.certificate);
    // Masked to the permission bits, the mode must be exactly 0600: nothing for the group or
    // others.
    EXPECT_EQ(fs::status(pfx).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string keys = vqtest::CommandOutput("openssl pkcs12 -in " + Quoted(pfx.string()) +
                                                   " -passin 'pass:p w' -nocerts -nodes 2>/dev/null");
    EXPECT_NE(keys.find("PRIVATE KEY"), std::string::npos);

    // The file brings the ID, key and all, into another user's store, as
    // My Digital IDs imports it (a ".p12" is offered as well as a ".pfx").
    vqtest::ScopedDataFolder other;
    // The model is made after the second data folder, so it fills from an empty store. The
    // exported file lies in the fixture's own folder, which still exists.
    DigitalIdsModel m(Recording());
    m.Fill();
    chosenPath = pfx.string();
    password = "p w";
    m.Import();
    ASSERT_FALSE(choices.empty());
    EXPECT_NE(std::string(choices.back().filter).find("*.p12"), std::string::npos) << choices.back().filter;
    EXPECT_NE(std::string(choices.back().filter).find("*.pfx"), std::string::npos);
    ASSERT_EQ(m.Entries().size(), 1u);
    CertificateStore store;
    ASSERT_TRUE(store.Open(kStoreMy));
    PrivateKey key;
    // The key is in the new store and opens with the file's password.
    EXPECT_TRUE(store.FindPrivateKey(id.certificate, "p w", key));

    // A trusted contact's certificate has no key to go with it.
    ExportChoiceModel contact(vqtest::Person("Eve").cert, hooks);
    EXPECT_FALSE(contact.CanExportKey());
    // Set although the model does not offer it: Next must refuse by itself, before asking for a
    // file, so the count of questions stays at 3.
    contact.choice = ExportChoiceModel::kWithKey;
    EXPECT_FALSE(contact.Next());
    EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
}  // namespace digital_ids_test
}  // namespace plugintest
