/*
 * Checks certificate stores that live as folders below a data folder the fixture supplies. Tests
 * make identities, bring them in through Add, Import or files written straight into the folder,
 * then compare what a store reports with what is on disk. The two table-driven tests that fill
 * stores delete the certificates folder before each case, so no case sees what the one before it
 * stored. The last error text is shared by all calls, so those two tests also clear it before the
 * call whose failure must set it.
 */
#include "platform/crypto/VqCryptoStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoError.h"
#include "tests/support/CryptoTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vq::crypto::Certificate;
using vq::crypto::CertificateStore;
using vq::crypto::LookupResult;
using vqtest::Identity;

using CryptoStore = vqtest::CryptoStoreTest;

// Keeps only the nine permission bits, dropping the file type, so the result compares directly
// with 0700 or 0600. A failed stat is recorded as a test failure but does not stop the test.
unsigned ModeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

// Gives bare names of everything in the folder, hidden files and subfolders included, so a stray
// leftover shows up in the comparison. A missing folder throws.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory is iterated in no particular order; sorting makes the result comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CryptoStore, StoresAreFoldersOfTheDataFolder)
{
    CertificateStore my, trusted;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy)) << vq::crypto::LastErrorText();
    ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
    // Folder() ends with a slash, which later tests rely on when they append a file name to it.
    EXPECT_EQ(my.Folder(), data_.str() + "/certificates/MY/");
    EXPECT_EQ(trusted.Folder(), data_.str() + "/certificates/Velto5Trusted/");
    // The store folder also holds private keys, so it must be closed to group and others.
    EXPECT_EQ(ModeOf(my.Folder()), 0700u);
    std::vector<Certificate> certs;
    // An empty store lists successfully with no entries, which keeps it apart from a store that is
    // not open, where List returns false.
    ASSERT_TRUE(my.List(certs));
    EXPECT_TRUE(certs.empty());
}

TEST_F(CryptoStore, NamesThatAreNotOneFolderAreRefused)
{
    // The backslash name would be a legal single file name on POSIX, yet it is refused like the
    // one with a slash. The last name tries to climb out of the certificates folder.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "../MY"}) {
        SCOPED_TRACE(name);
        CertificateStore store;
        EXPECT_FALSE(store.Open(name));
        EXPECT_FALSE(store.IsOpen());
        std::vector<Certificate> certs;
        EXPECT_FALSE(store.List(certs));
    }
    // From the certificates folder, "../MY" would resolve to MY directly in the data folder, so
    // this shows that the refused Open created nothing there.
    EXPECT_FALSE(fs::exists(data_.path() / "MY"));
}

TEST_F(CryptoStore, CertificateWithKeyIsStoredOnceAndTheKeyKeptPrivate)
{
    const auto alice = Identity("Alice", "1");
    CertificateStore my;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    ASSERT_TRUE(my.Add(alice.cert, alice.key, "")) << vq::crypto::LastErrorText();
    // Adding the same certificate again succeeds without making a second file, and adding it
    // without a key afterwards must not drop the key already stored.
    ASSERT_TRUE(my.Add(alice.cert, alice.key, ""));
    ASSERT_TRUE(my.Add(alice.cert));

    const std::string stem = alice.cert.Fingerprint();
    // Files are named after the fingerprint, and ".key" sorts before ".pem", hence the order of
    // the expected list.
    EXPECT_EQ(FilesIn(my.Folder()), (std::vector<std::string>{stem + ".key", stem + ".pem"}));
    EXPECT_EQ(ModeOf(my.Folder() + stem + ".key"), 0600u);

    std::vector<vq::crypto::DigitalId> ids;
    ASSERT_TRUE(my.ListDigitalIds(ids));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids[0].certificate == alice.cert);
    // The key is read back and checked against the certificate, so a key file that merely exists
    // would not be enough.
    EXPECT_TRUE(ids[0].key.Matches(alice.cert));
    EXPECT_TRUE(my.Contains(alice.cert));

    // A second handle on the same folder sees what the first wrote.
    CertificateStore again;
    ASSERT_TRUE(again.Open("MY"));
    vq::crypto::PrivateKey key;
    EXPECT_TRUE(again.FindPrivateKey(alice.cert, "", key));

    // A key file others may read (copied in, or kept so by an older
    // version) is made its owner's alone when the store opens; the
    // certificates stay as they are.
    ASSERT_EQ(::chmod((my.Folder() + stem + ".key").c_str(), 0644), 0);
    // The certificate gets the same open mode as the key, so the checks below can tell that
    // opening the store narrows key files alone.
    ASSERT_EQ(::chmod((my.Folder() + stem + ".pem").c_str(), 0644), 0);
    CertificateStore reopened;
    ASSERT_TRUE(reopened.Open("MY"));
    EXPECT_EQ(ModeOf(my.Folder() + stem + ".key"), 0600u);
    EXPECT_EQ(ModeOf(my.Folder() + stem + ".pem"), 0644u);
    EXPECT_TRUE(reopened.FindPrivateKey(alice.cert, "", key));
}

TEST_F(CryptoStore, KeyOfAnotherCertificateIsRefused)
{
    const auto alice = Identity("Alice", "1");
    const auto bob = Identity("Bob", "1");
    CertificateStore my;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    EXPECT_FALSE(my.Add(alice.cert, bob.key, ""));
    EXPECT_FALSE(vq::crypto::LastErrorText().empty());
    // The refusal has to come before anything is written: the certificate, though valid by itself,
    // must not stay behind without its key.
    EXPECT_TRUE(FilesIn(my.Folder()).empty());
}

// Stores are plain folders that people and other programs write to: what is
// not a certificate, and a key that belongs to another certificate, are
// passed over, and hand-named files count like our own.
TEST_F(CryptoStore, ListingPassesOverWhatIsNotACertificateOrItsKey)
{
    const auto alice = Identity("Alice", "1");
    const auto bob = Identity("Bob", "1");
    const auto carol = Identity("Carol", "1");
    CertificateStore my;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    data_.write("certificates/MY/alice.pem", alice.cert.Pem());
    data_.write("certificates/MY/alice.key", alice.key.Pem());
    data_.write("certificates/MY/bob.pem", bob.cert.Pem());
    // Bob's key file holds Carol's key. Bob must still be listed as a certificate, but must not
    // count as a digital id.
    data_.write("certificates/MY/bob.key", carol.key.Pem());
    data_.write("certificates/MY/carol.pem", carol.cert.Pem());  // no key
    data_.write("certificates/MY/junk.pem", "not a certificate");
    // This file and the next hold a valid certificate, so only their names, a foreign extension
    // and a leading dot, can keep them out of the list.
    data_.write("certificates/MY/notes.txt", bob.cert.Pem());
    data_.write("certificates/MY/.new-half.pem", bob.cert.Pem());
    // A folder whose name ends like a certificate file must be skipped without making the listing
    // fail.
    fs::create_directories(data_.path() / "certificates/MY/folder.pem");

    std::vector<Certificate> certs;
    ASSERT_TRUE(my.List(certs));
    ASSERT_EQ(certs.size(), 3u);
    EXPECT_EQ(certs[0].SubjectText(), "CN=Alice");
    EXPECT_EQ(certs[1].SubjectText(), "CN=Bob");
    EXPECT_EQ(certs[2].SubjectText(), "CN=Carol");

    std::vector<vq::crypto::DigitalId> ids;
    ASSERT_TRUE(my.ListDigitalIds(ids));
    // Bob has a key that does not match and Carol has none yet, which leaves Alice alone.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids[0].certificate == alice.cert);

    // The key of a hand-named certificate goes beside it.
    ASSERT_TRUE(my.Add(carol.cert, carol.key, ""));
    // The certificate was already there as carol.pem, so Add has to recognise it by content and
    // name the key after that file instead of after the fingerprint.
    EXPECT_TRUE(fs::exists(data_.path() / "certificates/MY/carol.key"));
    ASSERT_TRUE(my.ListDigitalIds(ids));
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(CryptoStore, LookUpRefusesAnIdentifierThatNamesTwoCertificates)
{
    const auto alice = Identity("Alice", "5");
    // Same issuer and serial number, another key: the same identifier.
    const auto impostor = Identity("Alice", "5", Identity("Mallory", "1").key.Pem());
    // Bob shares the serial number but not the issuer; the "in neither" case shows that an equal
    // serial number alone is no match.
    const auto bob = Identity("Bob", "5");
    // Guards the premise of the table: if the identifiers differed, the ambiguous cases would no
    // longer test anything.
    ASSERT_EQ(alice.cert.Identifier(), impostor.cert.Identifier());

    // The two lists say what goes into each store before the lookup. Where the result is not
    // Found, the expected certificate is an empty one.
    struct Case {
        const char* name;
        std::vector<Certificate> my, trusted;
        std::uint32_t id;
        LookupResult result;
        Certificate expected;
    } const cases[] = {
        {"in MY", {alice.cert, bob.cert}, {}, alice.cert.Identifier(), LookupResult::Found, alice.cert},
        {"in the trusted store", {bob.cert}, {alice.cert}, alice.cert.Identifier(), LookupResult::Found, alice.cert},
        {"one certificate in both stores counts once", {alice.cert}, {alice.cert}, alice.cert.Identifier(),
         LookupResult::Found, alice.cert},
        {"in neither", {bob.cert}, {bob.cert}, alice.cert.Identifier(), LookupResult::NotFound, Certificate()},
        {"two in one store", {alice.cert, impostor.cert}, {}, alice.cert.Identifier(), LookupResult::Ambiguous,
         Certificate()},
        {"one in each store", {alice.cert}, {impostor.cert}, alice.cert.Identifier(), LookupResult::Ambiguous,
         Certificate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are opened after this, so each case starts with newly made, empty folders.
        fs::remove_all(data_.path() / "certificates");
        CertificateStore my, trusted;
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
        for (const Certificate& cert : c.my)
            ASSERT_TRUE(my.Add(cert));
        for (const Certificate& cert : c.trusted)
            ASSERT_TRUE(trusted.Add(cert));
        vq::crypto::ClearLastError();
        // Starts as an unrelated certificate on purpose: when nothing unique is found, the lookup
        // must overwrite it with an empty one, and a stale value would fail the comparison below.
        Certificate found = bob.cert;
        EXPECT_EQ(vq::crypto::FindCertificate(c.id, {&my, &trusted}, found), c.result);
        EXPECT_TRUE(found == c.expected);
        if (c.result != LookupResult::Found) {
            EXPECT_FALSE(vq::crypto::LastErrorText().empty());
        }
    }
}

TEST_F(CryptoStore, LookUpInAStoreThatIsNotOpenFails)
{
    CertificateStore closed;
    Certificate found;
    EXPECT_EQ(closed.Find(1, found), LookupResult::NotFound);
    // A null entry in the list of stores is passed over, and the answer is the same as for a store
    // that is not open.
    EXPECT_EQ(vq::crypto::FindCertificate(1, {nullptr}, found), LookupResult::NotFound);
}

}  // namespace

namespace {

// The openssl command's output for the arguments, in a file of the folder.
bool RunOpenSsl(const std::string& args)
{
    // True only when the shell reports exit status 0, so a missing openssl command also gives
    // false. The printed output is discarded, so results have to come through an -out file. The
    // arguments go to a shell, which is why callers put paths in quotes.
    return std::system(("openssl " + args + " > /dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Uses the openssl command as an independent encoder, so Import is tried on files the library did
// not write itself.
TEST_F(CryptoStore, ImportsPemDerAndPkcs7ExportsDerAndRemoves)
{
    const auto alice = Identity("Alice", "7");
    const auto bob = Identity("Bob", "8");
    const fs::path dir = data_.path() / "files";
    fs::create_directories(dir);
    const std::string alicePem = (dir / "alice.pem").string();
    const std::string bobPem = (dir / "bob.pem").string();
    {
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on disk before openssl reads them.
        std::ofstream(alicePem) << alice.cert.Pem();
        std::ofstream(bobPem) << bob.cert.Pem();
        std::ofstream(dir / "both.pem") << alice.cert.Pem() << bob.cert.Pem();
    }
    const std::string der = (dir / "alice.cer").string();
    ASSERT_TRUE(RunOpenSsl("x509 -in '" + alicePem + "' -outform DER -out '" + der + "'"));
    const std::string p7b = (dir / "both.p7b").string();
    // With -nocrl the PKCS#7 structure carries just the certificates. The same pair is written
    // once as DER and once as PEM.
    ASSERT_TRUE(RunOpenSsl("crl2pkcs7 -nocrl -certfile '" + alicePem + "' -certfile '" + bobPem + "' -outform DER -out '" +
                           p7b + "'"));
    const std::string p7pem = (dir / "both-pem.p7b").string();
    ASSERT_TRUE(RunOpenSsl("crl2pkcs7 -nocrl -certfile '" + alicePem + "' -certfile '" + bobPem + "' -out '" + p7pem +
                           "'"));
    {
        std::ofstream(dir / "junk.cer") << "not a certificate";
    }

    struct Case {
        const char* name;
        std::string path;
        bool ok;
        std::vector<Certificate> expected;
    } const cases[] = {
        {"one PEM certificate", alicePem, true, {alice.cert}},
        {"two PEM certificates", (dir / "both.pem").string(), true, {alice.cert, bob.cert}},
        {"a DER certificate", der, true, {alice.cert}},
        {"PKCS#7 in DER", p7b, true, {alice.cert, bob.cert}},
        {"PKCS#7 in PEM", p7pem, true, {alice.cert, bob.cert}},
        {"no certificate", (dir / "junk.cer").string(), false, {}},
        {"no file", (dir / "missing.cer").string(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_.path() / "certificates");
        CertificateStore trusted;
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
        std::vector<Certificate> added;
        vq::crypto::ClearLastError();
        EXPECT_EQ(trusted.Import(c.path, added), c.ok);
        // Must hold before the loop below, which uses an index into added to read expected as
        // well.
        ASSERT_EQ(added.size(), c.expected.size());
        std::vector<Certificate> listed;
        ASSERT_TRUE(trusted.List(listed));
        // In the failing cases both sizes are 0, so a failed import leaves the store empty.
        EXPECT_EQ(listed.size(), c.expected.size());
        for (std::size_t i = 0; i < added.size(); ++i) {
            // Compared position by position: Import returns the certificates in the order of the
            // input, Alice before Bob.
            EXPECT_TRUE(added[i] == c.expected[i]);
            EXPECT_TRUE(trusted.Contains(c.expected[i]));
        }
        if (!c.ok) {
            EXPECT_FALSE(vq::crypto::LastErrorText().empty());
        }
    }

    // Importing again adds nothing twice.
    CertificateStore my;
    ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
    ASSERT_TRUE(my.Add(alice.cert, alice.key, ""));
    std::vector<Certificate> added;
    ASSERT_TRUE(my.Import(p7b, added));
    std::vector<Certificate> listed;
    ASSERT_TRUE(my.List(listed));
    // Alice was stored with her key before, so importing Alice and Bob gives 2 certificates, not
    // 3.
    EXPECT_EQ(listed.size(), 2u);

    // Export writes the DER bytes, which read back as the same certificate.
    const std::string exported = (dir / "out.cer").string();
    ASSERT_TRUE(vq::crypto::ExportCertificate(bob.cert, exported));
    std::ifstream in(exported, std::ios::binary);
    // Stream buffer iterators read raw bytes without skipping whitespace, which matters for DER.
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, std::string(bob.cert.Der().begin(), bob.cert.Der().end()));
    // Export does not create a missing folder; it fails instead.
    EXPECT_FALSE(vq::crypto::ExportCertificate(bob.cert, (dir / "no-folder" / "out.cer").string()));

    // Remove takes the certificate and its key; a second remove fails.
    ASSERT_TRUE(my.Remove(alice.cert));
    EXPECT_FALSE(my.Contains(alice.cert));
    EXPECT_TRUE(my.Contains(bob.cert));
    // Bob came in through Import without a key, so his certificate file is all that remains once
    // both of Alice's files are gone.
    EXPECT_EQ(FilesIn(my.Folder()), (std::vector<std::string>{bob.cert.Fingerprint() + ".pem"}));
    EXPECT_FALSE(my.Remove(alice.cert));
}

TEST_F(CryptoStore, CertificatePropertiesForTheirTexts)
{
    const auto carol = Identity("Carol", "0x050C01");
    // This is the encoded version field, which counts from zero: 2 stands for X.509 v3.
    EXPECT_EQ(carol.cert.Version(), 2);
    EXPECT_EQ(carol.cert.DisplayName(), "Carol");
    EXPECT_EQ(carol.cert.IssuerAttribute("2.5.4.3"), "Carol");
    EXPECT_EQ(carol.cert.IssuerAttribute("2.5.4.6"), "");
    // The object identifier of RSA encryption.
    EXPECT_EQ(carol.cert.PublicKeyAlgorithm(), "1.2.840.113549.1.1.1");
    EXPECT_EQ(carol.cert.PublicKeyBits(), 2048);
    // Most significant byte first: 0x050C01 becomes 05, 0C, 01.
    EXPECT_EQ(carol.cert.SerialNumber(), (vq::crypto::Bytes{0x05, 0x0C, 0x01}));
    std::int64_t from = 0, to = 0;
    ASSERT_TRUE(carol.cert.Validity(from, to));
    // Validity is in seconds, so two days are 172800.
    EXPECT_EQ(to - from, 2 * 86400);
    std::uint8_t usage = 0;
    EXPECT_FALSE(carol.cert.KeyUsage(usage)) << "openssl req makes no key usage";
    // An empty certificate answers -1, since 0 is itself a valid encoded version.
    EXPECT_EQ(Certificate().Version(), -1);
}
