// Digital IDs made in process, PKCS#12 and PKCS#7 files, and the texts that
// describe a certificate, each checked by the openssl command.

#include "platform/crypto/VqCryptoDigitalId.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoEnvelope.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoStore.h"
#include "platform/crypto/VqCryptoTexts.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/LocalDates.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::crypto;
using vqtest::CommandOutput;
using vqtest::ClearKeysUnder;
using vqtest::CommandSucceeds;

using DigitalIds = vqtest::CryptoStoreTest;

// Wraps a text in single quotes, within which the shell expands nothing. A single quote can't be
// escaped inside such quotes, so each one closes the quoting, adds an escaped quote and opens it
// again: O'Neil becomes 'O'\''Neil'. File names and passwords pass through here before they join a
// command line.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Strips line ends from the end alone, so that a command's one-line output can be compared with an
// exact text. Line ends further in stay, and a text of nothing but line ends becomes empty.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// What the openssl command says of a certificate.
std::string OpenSslX509(const Certificate& cert, const std::string& options, const vqtest::TempDir& dir)
{
    const fs::path file = dir.write("look.pem", cert.Pem());
    // Error output is joined to the text returned, so a failing openssl call shows its reason in
    // the message of the check that fails on it.
    return CommandOutput("openssl x509 -in " + Quoted(file.string()) + " " + options + " 2>&1");
}

// For tests where making the ID is preparation. A failure is recorded with EXPECT_TRUE, because
// the ASSERT macros return without a value and can't stand in a function that returns one; the
// caller therefore goes on with whatever the ID then holds. No usage is passed, so
// CreateSelfSignedId's default applies.
DigitalId MakeOrFail(const SubjectFields& fields)
{
    DigitalId id;
    EXPECT_TRUE(CreateSelfSignedId(fields, id)) << LastErrorText();
    return id;
}

// Follows a new ID from MakeDigitalId into the store it is kept in, then looks at it from three
// sides: the store's own listing and lookup, the key file on disk, and openssl's reading of the
// certificate.
TEST_F(DigitalIds, AMadeIdIsKeptInMyWithAPrivateKeyAndShowsItsSubjectValidityAndUsage)
{
    DigitalId id;
    // The fields stand in the order name, e-mail address, unit, organization, country and
    // locality, as the subject line expected below shows: Sales comes out as OU and Example AG as
    // O. The apostrophe in the name is there to go through the subject and the display name
    // unchanged.
    ASSERT_TRUE(MakeDigitalId({"Ann O'Neil", "ann@example.org", "Sales", "Example AG", "DE", ""}, "", id))
        << LastErrorText();
    CertificateStore my;
    ASSERT_TRUE(my.Open(kStoreMy));
    std::vector<DigitalId> ids;
    ASSERT_TRUE(my.ListDigitalIds(ids));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].certificate, id.certificate);
    // The certificate alone could be listed with a wrong key, so the key is checked to be the
    // counterpart of the certificate's public key.
    EXPECT_TRUE(ids[0].key.Matches(id.certificate));
    Certificate found;
    EXPECT_EQ(my.Find(CertificateIdentifier(id.certificate), found), LookupResult::Found);
    EXPECT_EQ(found, id.certificate);
    EXPECT_EQ(id.certificate.DisplayName(), "Ann O'Neil");
    struct stat st {};
    // The key file is named after the certificate's fingerprint, which is how this test and the
    // next find it in the store's folder.
    ASSERT_EQ(::stat((my.Folder() + id.certificate.Fingerprint() + ".key").c_str(), &st), 0);
    // The mask leaves the permission bits without the file type; 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string text = OpenSslX509(id.certificate, "-noout -text", data_);
    // Subject and issuer must read the same, since the certificate is signed with its own key.
    for (const char* line : {"Subject: CN = Ann O'Neil, O = Example AG, OU = Sales, emailAddress = ann@example.org, C = DE",
                             "Issuer: CN = Ann O'Neil, O = Example AG, OU = Sales, emailAddress = ann@example.org, C = DE",
                             "Public-Key: (2048 bit)", "Version: 3 (0x2)"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Sixty months to the day (the clock may pass a second meanwhile).
    std::int64_t from = 0, to = 0;
    ASSERT_TRUE(id.certificate.Validity(from, to));
    // The start is compared with a clock read after the ID was made, hence the allowance of sixty
    // seconds either way.
    EXPECT_LE(std::llabs(from - static_cast<std::int64_t>(std::time(nullptr))), 60);
    std::time_t start = static_cast<std::time_t>(from);
    std::tm t{};
    gmtime_r(&start, &t);
    // The month may run past 11 here because timegm carries the excess into the year: March is
    // month 2, and 62 becomes March five years later. A start on 29 February ends on 1 March, as
    // the fifth year after a leap year has no such day.
    t.tm_mon += 60;
    EXPECT_EQ(to, static_cast<std::int64_t>(timegm(&t)));
    // Two IDs of one name are two certificates.
    DigitalId again;
    ASSERT_TRUE(MakeDigitalId({"Ann O'Neil", "", "", "", "", ""}, "", again));
    EXPECT_NE(CertificateIdentifier(again.certificate), CertificateIdentifier(id.certificate));
    ASSERT_TRUE(my.ListDigitalIds(ids));
    EXPECT_EQ(ids.size(), 2u);
}

// A digital ID's key is never written unencrypted: a new ID's and an
// imported one's are kept under the ID's password, which openssl needs to
// read them, and opened with it once a run.
TEST_F(DigitalIds, NoPrivateKeyIsWrittenUnencrypted)
{
    DigitalId made;
    ASSERT_TRUE(MakeDigitalId({"Ann", "", "", "", "DE", ""}, "ann's pw", made)) << LastErrorText();
    EXPECT_EQ(ClearKeysUnder(data_.path()), std::vector<std::string>{});
    CertificateStore my;
    ASSERT_TRUE(my.Open(kStoreMy));
    const std::string annKey = my.Folder() + made.certificate.Fingerprint() + ".key";
    // The shell joins the quoted pieces into pass:ann's pw. The command succeeds when openssl can
    // decrypt the key file with that password.
    EXPECT_TRUE(CommandSucceeds("openssl pkey -noout -passin 'pass:ann'\\''s pw' -in " + Quoted(annKey)));

    // A PKCS#12 file made by the openssl command, imported.
    const auto bo = vqtest::Identity("Bo", "0x0B");
    // This file holds Bo's key in the clear and lies under the very folder that ClearKeysUnder
    // searches. It has to be removed once the PKCS#12 file is made, or the check after the import
    // would report it.
    const fs::path pem = data_.write("bo.pem", bo.cert.Pem() + bo.key.Pem());
    const fs::path p12 = data_.path() / "bo.p12";
    ASSERT_TRUE(CommandSucceeds("openssl pkcs12 -export -in " + Quoted(pem.string()) + " -passout pass:bo-pw -out " +
                                Quoted(p12.string())));
    fs::remove(pem);
    DigitalId imported;
    ASSERT_EQ(ImportPkcs12(p12.string(), "bo-pw", my, imported), Pkcs12Result::Imported) << LastErrorText();
    EXPECT_EQ(ClearKeysUnder(data_.path()), std::vector<std::string>{});

    // Both are at hand in this run; a new run asks for each password.
    std::vector<DigitalId> ids;
    // Making and importing each had the password, so both keys are already open in this process
    // and neither has to be asked for.
    ASSERT_TRUE(my.ListDigitalIds(ids));
    EXPECT_EQ(ids.size(), 2u);
    // Stands for a restart: the keys opened so far are dropped from the process while their files
    // stay. Listing then still succeeds but gives an empty list, since an ID whose key is locked
    // isn't counted among the usable ones; its certificate appears in ListLocked instead.
    ForgetOpenedKeys();
    ASSERT_TRUE(my.ListDigitalIds(ids));
    EXPECT_TRUE(ids.empty());
    std::vector<Certificate> locked;
    ASSERT_TRUE(my.ListLocked(locked));
    EXPECT_EQ(locked.size(), 2u);
    // The result is the number of keys the password opened. A wrong one opens none, and Bo's opens
    // one of the two, leaving Ann's locked.
    EXPECT_EQ(my.UnlockKeys("wrong"), 0);
    EXPECT_EQ(my.UnlockKeys("bo-pw"), 1);
    ASSERT_TRUE(my.ListDigitalIds(ids));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].certificate, bo.cert);
    // Having a key doesn't depend on its being open: Ann's is still locked at this point.
    EXPECT_TRUE(my.HasPrivateKey(made.certificate));
    PrivateKey key;
    // Here the password is tried on the key of one given certificate, and a wrong one gives no
    // key.
    EXPECT_FALSE(my.FindPrivateKey(made.certificate, "wrong", key));
    EXPECT_TRUE(my.FindPrivateKey(made.certificate, "ann's pw", key));
    // Opened keys belong to the process and not to the test's folder, so they are dropped before
    // another test runs.
    ForgetOpenedKeys();
}

// A key an older version wrote in the clear is found and written again under
// a password in place of the clear file.
TEST_F(DigitalIds, AKeyKeptInTheClearIsProtectedInPlace)
{
    const auto cy = vqtest::Identity("Cy", "0x0C");
    CertificateStore my;
    ASSERT_TRUE(my.Open(kStoreMy));
    // The pair is written straight into the store's folder, past the functions that would encrypt
    // the key. Certificate and key share the stem cy instead of a fingerprint, so the store has to
    // find the key under that name too.
    std::ofstream(my.Folder() + "cy.pem") << cy.cert.Pem();
    std::ofstream(my.Folder() + "cy.key") << cy.key.Pem();
    ForgetOpenedKeys();
    std::vector<Certificate> clear;
    ASSERT_TRUE(my.ListClearKeys(clear));
    ASSERT_EQ(clear.size(), 1u);
    ASSERT_TRUE(my.ProtectKey(cy.cert, "cy-pw")) << LastErrorText();
    EXPECT_EQ(ClearKeysUnder(data_.path()), std::vector<std::string>{});
    ASSERT_TRUE(my.ListClearKeys(clear));
    EXPECT_TRUE(clear.empty());
    // The folder must hold the same two names as before: a key written under a new name, or a
    // temporary file left behind, would show up here. Directory entries come in no fixed order, so
    // they are sorted before the comparison.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(my.Folder()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"cy.key", "cy.pem"}));
    ForgetOpenedKeys();
    // Opening the key with the new password shows that the rewritten file still holds a usable
    // key, beyond no longer being in the clear.
    EXPECT_EQ(my.UnlockKeys("cy-pw"), 1);
    ForgetOpenedKeys();
}

// A new ID says in its certificate what it was made for, as openssl reads
// it, and the program's usage text says the same; nothing of a web server.
TEST_F(DigitalIds, AMadeIdCarriesTheUsagesChosenAndShowsThem)
{
    // Each row gives one usage and what must follow from it. Signing sets the signature bit and
    // encrypting sets both encipherment bits, which the program's own text joins into the one
    // phrase "Encrypting files". The document signing purpose, expected from openssl as the number
    // ending in 3.36, is present whenever the ID may sign and absent for encrypting alone.
    const struct {
        const char* what;
        IdUsage usage;
        const char* keyUsage;       // openssl's "X509v3 Key Usage" line
        const char* extendedUsage;  // openssl's "X509v3 Extended Key Usage" line
        const char* shown;          // CertificateUsageText
    } cases[] = {
        {"signing and encrypting", IdUsage::kSignAndEncrypt,
         "Digital Signature, Key Encipherment, Data Encipherment", "E-mail Protection, 1.3.6.1.5.5.7.3.36",
         "Digital signatures, Encrypting files, E-mail protection, Document signing"},
        {"signing", IdUsage::kSign, "Digital Signature", "E-mail Protection, 1.3.6.1.5.5.7.3.36",
         "Digital signatures, E-mail protection, Document signing"},
        {"encrypting", IdUsage::kEncrypt, "Key Encipherment, Data Encipherment", "E-mail Protection",
         "Encrypting files, E-mail protection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DigitalId id;
        ASSERT_TRUE(CreateSelfSignedId({"Ann", "", "", "", "DE", ""}, id, c.usage)) << LastErrorText();
        const std::string text = OpenSslX509(id.certificate, "-noout -text", data_);
        // Gives the line below a heading in openssl's listing, without its indent. It goes to the
        // end of the heading's own line, skips blanks and line ends, and takes the text up to the
        // next line end. A heading that isn't there gives "(missing)", so the comparison fails
        // with a readable value.
        const auto lineAfter = [&](const std::string& heading) {
            const std::size_t at = text.find(heading);
            if (at == std::string::npos)
                return std::string("(missing)");
            const std::size_t start = text.find_first_not_of(" \n", text.find('\n', at));
            return text.substr(start, text.find('\n', start) - start);
        };
        // With "critical" as part of the heading, a key usage extension not marked critical counts
        // as missing. The extended usage has a heading of its own that this search can't hit by
        // mistake.
        EXPECT_EQ(lineAfter("X509v3 Key Usage: critical"), c.keyUsage) << text;
        EXPECT_EQ(lineAfter("X509v3 Extended Key Usage"), c.extendedUsage) << text;
        EXPECT_EQ(text.find("Web Server"), std::string::npos);
        EXPECT_EQ(CertificateUsageText(id.certificate), c.shown);
        // The key algorithm text names the key made.
        EXPECT_EQ(CertificateAlgorithmText(id.certificate), std::to_string(kDigitalIdKeyBits) + "-bit RSA");
    }
    // An ID made for encrypting opens what is enveloped for it.
    DigitalId id;
    ASSERT_TRUE(CreateSelfSignedId({"Ann", "", "", "", "", ""}, id, IdUsage::kEncrypt));
    const Bytes content = {1, 2, 3, 4};
    Bytes envelope, opened;
    // Enveloping needs the certificate alone, while opening takes the whole ID because the private
    // key does that work.
    ASSERT_TRUE(MakeEnvelope(content, {id.certificate}, envelope)) << LastErrorText();
    ASSERT_TRUE(OpenEnvelope(envelope, {id}, opened)) << LastErrorText();
    EXPECT_EQ(opened, content);
    EXPECT_EQ(CertificateUsageText(vqtest::Person("Eve").cert), "Any use") << "a certificate that limits nothing";
}

// Checks that separators inside a field can't start a new attribute. In the second row the name
// holds ;C=US;E=evil@x, and openssl must show all of it as one CN with the special characters
// escaped.
TEST_F(DigitalIds, EveryFieldStaysOneAttributeWhateverItHolds)
{
    // RFC2253 prints the attributes last to first, so C=SE,L=Malmö,CN=Bo means that the name was
    // stored first and the country last. The option -esc_msb switches off escaping of bytes above
    // 127, which lets the expected texts hold plain UTF-8.
    const struct {
        const char* what;
        SubjectFields fields;
        const char* subject;  // openssl -nameopt RFC2253,-esc_msb; "" when refused
    } cases[] = {
        {"quotes and a comma", {"Ann \"Q\" O'Neil, Jr.", "", "", "", "DE", ""}, "C=DE,CN=Ann \\\"Q\\\" O'Neil\\, Jr."},
        {"what a command line or a name string would split on",
         {"x\";C=US;E=evil@x", "a=b@example.org", "OU+more", "O;L=Rome", "", ""},
         "emailAddress=a=b@example.org,OU=OU\\+more,O=O\\;L=Rome,CN=x\\\"\\;C=US\\;E=evil@x"},
        {"letters outside Latin", {"Анна Мюллер 李", "", "", "Ωmega", "GR", ""}, "C=GR,O=Ωmega,CN=Анна Мюллер 李"},
        {"a locality only when given", {"Bo", "", "", "", "SE", "Malmö"}, "C=SE,L=Malmö,CN=Bo"},
        {"no name", {"", "a@b.c", "", "", "DE", ""}, ""},
        {"a country name instead of its code", {"Bo", "", "", "", "Germany", ""}, ""},
        {"a country code in small letters", {"Bo", "", "", "", "de", ""}, ""},
        {"an e-mail address outside ASCII", {"Bo", "bö@example.org", "", "", "", ""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DigitalId id;
        const bool made = CreateSelfSignedId(c.fields, id);
        // An empty expected subject stands for refusal, so this one check covers both outcomes and
        // the rows that must fail leave the loop after the block below.
        ASSERT_EQ(made, *c.subject != '\0') << LastErrorText();
        if (!made) {
            // A refused request must leave the ID without a certificate and give a reason that can
            // be shown.
            EXPECT_TRUE(id.certificate.IsNull());
            EXPECT_FALSE(LastErrorText().empty());
            continue;
        }
        EXPECT_EQ(Trimmed(OpenSslX509(id.certificate, "-noout -subject -nameopt RFC2253,-esc_msb", data_)),
                  std::string("subject=") + c.subject);
    }
}

// Writes the same ID under several passwords and reads each file back with openssl, comparing the
// certificate directly and the key by its public half.
TEST_F(DigitalIds, Pkcs12FilesWeWriteOpenWithTheirPasswordInOpenSsl)
{
    const DigitalId id = MakeOrFail({"Ann O'Neil", "ann@example.org", "", "", "DE", ""});
    const std::string certPubkey = OpenSslX509(id.certificate, "-noout -pubkey", data_);
    // Guards the comparison further down: without it, an error message in place of a public key
    // could be compared as though it were one.
    ASSERT_NE(certPubkey.find("BEGIN PUBLIC KEY"), std::string::npos);
    const struct {
        const char* what;
        std::string password;
        bool overReadable;  // written over a file everyone may read
    } cases[] = {{"empty", "", false},
                 {"with a blank", "p w", false},
                 {"255 characters", std::string(255, 'k'), false},
                 {"over a file of mode 0644", "p", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (data_.path() / "id.pfx").string();
        if (c.overReadable) {
            std::ofstream(file) << "old";
            // The mode is set outright because the mode of a newly created file depends on the
            // process's umask.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
        }
        ASSERT_TRUE(ExportPkcs12(id, c.password, file)) << LastErrorText();
        // Opening an existing file for writing keeps its old mode, so the last row shows that the
        // export narrows 0644 to 0600 itself.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        // The prefix pass: and the password are quoted together, which keeps "p w" one argument
        // and turns the empty password into a plain pass:.
        const std::string in = "openssl pkcs12 -in " + Quoted(file) + " -passin " + Quoted("pass:" + c.password);
        const std::string cert = CommandOutput(in + " -nokeys 2>/dev/null");
        Certificate back;
        ASSERT_TRUE(Certificate::FromPem(cert, back)) << cert;
        EXPECT_EQ(back, id.certificate);
        EXPECT_NE(cert.find("friendlyName: Ann O'Neil"), std::string::npos) << cert;
        // The key is handed through the pipe unencrypted and reduced to its public half. If that
        // equals the public key taken from the certificate, the file holds the key that belongs to
        // it.
        const std::string keyPubkey =
            CommandOutput(in + " -nocerts -nodes 2>/dev/null | openssl pkey -pubout 2>&1");
        EXPECT_EQ(keyPubkey, certPubkey);
        EXPECT_FALSE(CommandSucceeds("openssl pkcs12 -in " + Quoted(file) + " -passin pass:wrong -nokeys"));
        // Removing the file makes the first three exports create a new one; the last row puts its
        // own old file there first.
        fs::remove(file);
    }
    // Nothing to export without the key.
    EXPECT_FALSE(ExportPkcs12({id.certificate, PrivateKey()}, "p", (data_.path() / "no.pfx").string()));
    EXPECT_FALSE(fs::exists(data_.path() / "no.pfx"));
}

// Imports files made by openssl, each twice into an empty store, and then gives the import four
// inputs that must fail with a particular result.
TEST_F(DigitalIds, Pkcs12FilesOfOpenSslImportOnceWithTheirKeyAndBadOnesSayWhy)
{
    // The source files live apart from the data folder, because each case below switches to a
    // fresh data folder and the certificate and key have to last through all of them.
    const vqtest::TempDir work("vqtest-p12");
    const std::string key = (work.path() / "k.pem").string(), cert = (work.path() / "c.pem").string();
    ASSERT_TRUE(CommandSucceeds("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Bea Ortiz/C=ES' -keyout " +
                                Quoted(key) + " -out " + Quoted(cert)));
    Certificate expected;
    std::vector<Certificate> read;
    ASSERT_TRUE(ReadCertificates(vqtest::ReadFile(cert), read));
    expected = read.at(0);
    const struct {
        const char* what;
        const char* options;
        const char* password;
    } files[] = {{"default ciphers", "", "p w"}, {"legacy RC2 and 3DES", "-legacy", "p w"}, {"empty password", "", ""}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // With a new data folder for each row the store starts empty. The same certificate is
        // imported every time, so an ID left from an earlier row would hide an import that added
        // nothing.
        vqtest::ScopedDataFolder fresh;
        const std::string pfx = (work.path() / "bea.pfx").string();
        ASSERT_TRUE(CommandSucceeds("openssl pkcs12 -export " + std::string(f.options) + " -in " + Quoted(cert) +
                                    " -inkey " + Quoted(key) + " -passout " + Quoted(std::string("pass:") + f.password) +
                                    " -out " + Quoted(pfx)));
        CertificateStore my;
        ASSERT_TRUE(my.Open(kStoreMy));
        // The second round imports the very same file again. It must report success as the first
        // did, yet the store must still list one ID and not two.
        for (int round = 0; round < 2; ++round) {
            DigitalId got;
            ASSERT_EQ(ImportPkcs12(pfx, f.password, my, got), Pkcs12Result::Imported) << LastErrorText();
            EXPECT_EQ(got.certificate, expected);
            EXPECT_EQ(got.certificate.DisplayName(), "Bea Ortiz");
            std::vector<DigitalId> ids;
            ASSERT_TRUE(my.ListDigitalIds(ids));
            ASSERT_EQ(ids.size(), 1u) << "round " << round;
            EXPECT_TRUE(ids[0].key.Matches(expected));
        }
    }

    // Another empty store, so that the checks below can demand that it holds nothing at all after
    // every failed import.
    vqtest::ScopedDataFolder fresh;
    CertificateStore my;
    ASSERT_TRUE(my.Open(kStoreMy));
    const std::string pfx = (work.path() / "bea.pfx").string();
    ASSERT_TRUE(CommandSucceeds("openssl pkcs12 -export -in " + Quoted(cert) + " -inkey " + Quoted(key) +
                                " -passout pass:right -out " + Quoted(pfx)));
    const struct {
        const char* what;
        std::string path;
        const char* password;
        Pkcs12Result result;
    } bad[] = {
        {"wrong password", pfx, "wrong", Pkcs12Result::WrongPassword},
        {"no password for a file that has one", pfx, "", Pkcs12Result::WrongPassword},
        {"a PEM certificate", cert, "right", Pkcs12Result::NotPkcs12},
        {"no such file", (work.path() / "none.pfx").string(), "right", Pkcs12Result::CannotRead},
    };
    // A failed import must leave no trace: the ID handed in stays without a certificate and the
    // store without an entry, whichever of the reasons applies.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        DigitalId got;
        EXPECT_EQ(ImportPkcs12(b.path, b.password, my, got), b.result);
        EXPECT_TRUE(got.certificate.IsNull());
        std::vector<Certificate> held;
        ASSERT_TRUE(my.List(held));
        EXPECT_TRUE(held.empty());
    }
}

// Checks the exported file by two readers, openssl and the store's import, and that nothing beyond
// the one certificate is in it.
TEST_F(DigitalIds, APkcs7FileHoldsExactlyTheCertificate)
{
    const DigitalId id = MakeOrFail({"Ann O'Neil", "", "", "", "DE", ""});
    const std::string file = (data_.path() / "ann.p7b").string();
    ASSERT_TRUE(ExportPkcs7(id.certificate, file)) << LastErrorText();
    // openssl prints the certificates of the DER file as PEM between lines of description, and
    // ReadCertificates has to pick them out of that text.
    const std::string printed = CommandOutput("openssl pkcs7 -inform DER -in " + Quoted(file) + " -print_certs 2>&1");
    std::vector<Certificate> back;
    ASSERT_TRUE(ReadCertificates(printed, back)) << printed;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], id.certificate);
    EXPECT_EQ(printed.find("PRIVATE KEY"), std::string::npos);
    // And it reads back through the store's own import.
    CertificateStore trusted;
    ASSERT_TRUE(trusted.Open(kStoreTrusted));
    std::vector<Certificate> added;
    ASSERT_TRUE(trusted.Import(file, added));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], id.certificate);
    // Without a certificate the export fails and leaves no empty file behind.
    EXPECT_FALSE(ExportPkcs7(Certificate(), (data_.path() / "none.p7b").string()));
    EXPECT_FALSE(fs::exists(data_.path() / "none.p7b"));
}

TEST(CertificateTexts, FormatsOfTheDialogs)
{
    // The serial number's bytes in order, two digits each.
    EXPECT_EQ(SerialText({0x01, 0x0C, 0x05}), "01 0c 05");
    // A leading zero byte is shown and not dropped.
    EXPECT_EQ(SerialText({0x00, 0xFF}), "00 ff");
    EXPECT_EQ(SerialText({0x0D}), "0d");
    // 0xA0 is 0x80 for digital signature plus 0x20 for key encipherment. Every name is followed by
    // a comma and a blank, the last one too.
    EXPECT_EQ(KeyUsageText(0xA0), "CERT_DIGITAL_SIGNATURE_KEY_USAGE, CERT_KEY_ENCIPHERMENT_KEY_USAGE, ");
    EXPECT_EQ(KeyUsageText(0), "");
    // The bits are those of the X.509 key usage extension. 0xB0 is 0x80, 0x20 and 0x10, and the
    // two encipherment bits give one phrase. 0x40, non-repudiation, also reads as digital
    // signatures. 0x04, certificate signing, gives an empty text, which differs from "Any use" for
    // a certificate with neither extension. A purpose without a known name appears as its number.
    const struct {
        bool hasKeyUsage;
        std::uint8_t bits;
        std::vector<std::string> extended;
        const char* text;
    } usages[] = {
        {true, 0x10, {}, "Encrypting files"},
        {true, 0xB0, {"1.3.6.1.5.5.7.3.4"}, "Digital signatures, Encrypting files, E-mail protection"},
        {true, 0x40, {}, "Digital signatures"},
        {true, 0x04, {}, ""},
        {false, 0, {"1.3.6.1.5.5.7.3.1", "1.2.3.4"}, "Server authentication, 1.2.3.4"},
        {false, 0, {}, "Any use"},
    };
    for (const auto& u : usages)
        EXPECT_EQ(UsageText(u.hasKeyUsage, u.bits, u.extended), u.text) << u.text;
    // Thumbprints use capital digits where serial numbers use small ones.
    EXPECT_EQ(ThumbprintText({0x05, 0xAB, 0x00, 0x10, 0x0B}), "05 AB 00 10 0B");
    // Year, month, day as the program shows dates, in local time.
    {
        // The text is in local time, so the zone is fixed for these two instants; the block ends
        // its effect before the cases that set their own.
        const vqtest::ScopedTimeZone utc("UTC");
        EXPECT_EQ(CertificateTimeText(1204898709), "2008/03/07 14:05:09");
        EXPECT_EQ(CertificateTimeText(1797292800), "2026/12/15 00:00:00");
    }
    for (const vqtest::LocalDateCase& c : vqtest::kLocalDateCases) {
        const vqtest::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(CertificateTimeText(c.instant), c.Slashed()) << c.name;
    }
    // A null certificate gives an empty text from each of these functions, so a caller can show
    // the result without asking first.
    for (auto* text : {&CertificateVersionText, &CertificateIssuerText, &CertificateUsageText, &CertificateMd5Text,
                       &CertificateSha1Text, &CertificateValidFromText})
        EXPECT_EQ(text(Certificate()), "");
}

TEST_F(DigitalIds, TheTextsOfACertificateAgreeWithOpenSsl)
{
    const auto carol = vqtest::Identity("Carol", "0x0102");
    EXPECT_EQ(CertificateVersionText(carol.cert), "V3");
    // Only the parts the issuer has are named.
    EXPECT_EQ(CertificateIssuerText(carol.cert), "CN=Carol");
    EXPECT_EQ(CertificateAlgorithmText(carol.cert), "2048-bit RSA");
    EXPECT_EQ(CertificateSerialText(carol.cert), "01 02");
    std::int64_t from = 0, to = 0;
    ASSERT_TRUE(carol.cert.Validity(from, to));
    EXPECT_EQ(CertificateValidFromText(carol.cert), CertificateTimeText(from));
    EXPECT_EQ(CertificateValidToText(carol.cert), CertificateTimeText(to));

    const DigitalId ann = MakeOrFail({"Ann", "ann@example.org", "", "Example", "DE", ""});
    // The program's order differs from openssl's: the name, then country, e-mail address and
    // organization. The empty unit leaves no "OU=" behind.
    EXPECT_EQ(CertificateIssuerText(ann.certificate), "CN=Ann, C=DE, E=ann@example.org, O=Example");
    EXPECT_EQ(CertificateUsageText(ann.certificate),
              "Digital signatures, Encrypting files, E-mail protection, Document signing");
    // openssl's serial number, its bytes in the same order.
    std::string serial = Trimmed(OpenSslX509(ann.certificate, "-noout -serial", data_));
    // openssl prints serial= and the capital hex digits without gaps. The steps below set a blank
    // between the bytes and lower the letters, so 010C becomes "01 0c".
    serial = serial.substr(serial.find('=') + 1);
    std::string spaced;
    for (std::size_t at = 0; at < serial.size(); at += 2)
        spaced += (at ? " " : "") + serial.substr(at, 2);
    for (char& ch : spaced)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(CertificateSerialText(ann.certificate), spaced);
    for (const char* digest : {"md5", "sha1"}) {
        SCOPED_TRACE(digest);
        // "md5 Fingerprint=05:AB:..." becomes "05 AB ...".
        std::string line = Trimmed(OpenSslX509(ann.certificate, std::string("-noout -fingerprint -") + digest, data_));
        line = line.substr(line.find('=') + 1);
        std::replace(line.begin(), line.end(), ':', ' ');
        const std::string ours = std::string(digest) == "md5" ? CertificateMd5Text(ann.certificate)
                                                              : CertificateSha1Text(ann.certificate);
        EXPECT_EQ(ours, line);
        // An MD5 digest has 16 bytes, making 32 digits and 15 blanks, or 47 characters; SHA-1 has
        // 20 bytes, making 40 and 19, or 59.
        EXPECT_EQ(ours.size(), std::string(digest) == "md5" ? 47u : 59u);
    }

    // Twenty-byte serial numbers that differ only in their last byte, and
    // whose joined decimal digits would read alike.
    const auto one = vqtest::Identity("Dan", "0x0102030405060708090A0B0C0D0E0F1011121301");
    const auto two = vqtest::Identity("Dan", "0x0102030405060708090A0B0C0D0E0F1011121302");
    EXPECT_EQ(one.cert.SerialNumber().size(), 20u);
    EXPECT_NE(CertificateIdentifier(one.cert), CertificateIdentifier(two.cert));
}

}  // namespace
