// Document security: the handler chosen for the next save, security records,
// permissions and access questions, the file identifier, and what changing
// the security of the next save must never do to the key the document is
// read with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/cos/security/CVqSecurity.h"
#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/core/pd/PDDocTestSupport.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::ExpectFixtureContents;
using vqtest::PasswordScript;
using vqtest::RaisedCode;

class PDDocSecurityTest : public vqtest::PDDocTest {
protected:
    PDDoc OpenFixture(const char* file, const char* password) { return OpenFixtureAt(CopyFixture(file), password); }
    PDDoc OpenFixtureAt(const std::string& path, const char* password)
    {
        PasswordScript script{{password}};
        ASErrorCode code = 0;
        PDDoc d = TryOpen(path, &script, &code);
        EXPECT_NE(d, nullptr) << std::hex << code;
        return d;
    }

    static std::vector<ASUns8> FileKey(PDDoc d)
    {
        CVqSecurity* handler = VqPDDocGetCosDoc(d)->GetSecurity();
        const ASUns8* key = handler->GetFileKey();
        return std::vector<ASUns8>(key, key + handler->GetKeyLength());
    }
};

TEST_F(PDDocSecurityTest, TwoDocumentsEncryptedWithOnePasswordGetTheirOwnIdentifiersAndKeys)
{
    std::vector<std::vector<ASUns8>> ids, keys;
    for (int i = 0; i < 2; ++i) {
        vqtest::PdfBuilder b = vqtest::SmallFile();
        b.Section("/Root 1 0 R");
        const std::string path = dir_.write("noid" + std::to_string(i) + ".pdf", b.Bytes()).string();
        PDDoc doc = TryOpen(path, nullptr);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(VqPDDocGetID(doc, 0, nullptr, 0), 0);
        VqPDDocSetNewCryptHandler(doc, A("Standard"));
        GivePasswords(doc, "same", "same owner");
        VqPDDocSaveWithFlags(doc, kPDSaveFull, nullptr, nullptr, nullptr, nullptr);
        VqPDDocClose(doc);

        PasswordScript same{{"same"}};
        PDDoc again = TryOpen(path, &same);
        ASSERT_NE(again, nullptr);
        std::vector<ASUns8> id(16);
        ASSERT_EQ(VqPDDocGetID(again, 0, id.data(), 16), 16);
        ids.push_back(id);
        keys.push_back(FileKey(again));
        VqPDDocClose(again);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(keys[0], keys[1]);

    ASUns8 a[16], b[16];
    ASSERT_EQ(CVqPDDoc::MakeFileID(a), 16);
    ASSERT_EQ(CVqPDDoc::MakeFileID(b), 16);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}

// After opening, one handler reads the file and will write the next save.
// New passwords for the save go to a handler of the save's own, whichever
// way the shared handler came about.
TEST_F(PDDocSecurityTest, NewPasswordsForTheSaveNeverChangeTheKeyTheDocumentIsReadWith)
{
    struct Case {
        const char* name;
        std::function<void(PDDoc)> share;  // how the current handler came to be the pending one too
    } const cases[] = {
        {"as opened", [](PDDoc) {}},
        {"put back as the current security object",
         [](PDDoc d) {
             ASInt32 size = 0;
             const auto* record = static_cast<const ASUns8*>(VqPDDocGetCurrentSecurityObject(d, &size));
             ASSERT_NE(record, nullptr);
             const std::vector<ASUns8> copy(record, record + size);
             VqPDDocSetCurrentSecurityObject(d, copy.data(), 1);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CopyFixture("r4-aes-128.pdf", "shared" + std::to_string(n++) + ".pdf");
        PasswordScript user{{"user"}};
        PDDoc doc = TryOpen(path, &user);
        ASSERT_NE(doc, nullptr);
        c.share(doc);
        CosDoc cosDoc = VqPDDocGetCosDoc(doc);
        ASSERT_EQ(cosDoc->GetSecurity(), cosDoc->GetSaveSecurity());
        const std::vector<ASUns8> readKey = FileKey(doc);

        GivePasswords(doc, "fresh", "boss");
        EXPECT_NE(cosDoc->GetSecurity(), cosDoc->GetSaveSecurity());
        EXPECT_EQ(FileKey(doc), readKey);
        // Read only now, so every string and stream is decrypted after the change.
        ExpectFixtureContents(cosDoc);

        VqPDDocSaveWithFlags(doc, kPDSaveFull, nullptr, nullptr, nullptr, nullptr);
        ExpectFixtureContents(VqPDDocGetCosDoc(doc));
        VqPDDocClose(doc);
        const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path, "fresh");
        if (verdict.available) {
            EXPECT_EQ(verdict.status, 0) << verdict.output;
        }
        PasswordScript fresh{{"fresh"}};
        PDDoc again = TryOpen(path, &fresh);
        ASSERT_NE(again, nullptr);
        ExpectFixtureContents(VqPDDocGetCosDoc(again));
        VqPDDocClose(again);
    }
}

// Whether OpenSSL's library is mapped into this process.
bool OpenSslLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcrypto.so") != std::string::npos)
            return true;
    return false;
}

// OpenSSL is loaded when certificates, envelopes or hashes first need it:
// opening plain and password-secured documents and reading them leaves it
// out, which spares every short process its loading. Runs in a fresh
// process, where nothing needed it before.
TEST_F(PDDocSecurityTest, OpenSslIsLoadedOnlyWhenFirstNeeded)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto openThenHash = [this] {
        const std::pair<const char*, const char*> files[] = {
            {"plain.pdf", ""}, {"r4-aes-128.pdf", "user"}, {"r3-rc4-128.pdf", "user"}};
        for (const auto& [file, password] : files) {
            PasswordScript script{{password}};
            PDDoc d = TryOpen(CopyFixture(file), &script);
            if (!d)
                _exit(2);
            if (vqtest::PageContent(VqPDDocGetCosDoc(d)) != vqtest::kFixtureContent)
                _exit(3);
            VqPDDocClose(d);
        }
        if (OpenSslLoaded())
            _exit(1);
        vq::crypto::Sha1Digest digest{};
        if (!vq::crypto::Sha1Of("abc", 3, digest) || digest[0] != 0xA9 || digest[19] != 0x9D)
            _exit(4);
        _exit(OpenSslLoaded() ? 0 : 5);
    };
    EXPECT_EXIT(openThenHash(), testing::ExitedWithCode(0), "");
}

TEST_F(PDDocSecurityTest, SecurityServicesOnAPlainAndAnEncryptedDocument)
{
    PDDoc plain = OpenFixture("plain.pdf", "");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(VqPDDocGetSecurityType(plain), A("None"));
    EXPECT_EQ(VqPDDocGetNewCryptHandler(plain), ASAtomNull);
    EXPECT_EQ(VqPDDocGetPermissions(plain), -1);
    EXPECT_EQ(VqPDDocCheckPermission(plain, 1, 1, nullptr), 0);
    EXPECT_EQ(VqPDDocGetSecurityData(plain), nullptr);
    EXPECT_EQ(VqPDDocGetNewSecurityData(plain), nullptr);
    EXPECT_EQ(VqPDDocGetSecurityPassword(plain), nullptr);
    EXPECT_EQ(VqPDDocGetCertificates(plain), 0);
    EXPECT_EQ(VqPDDocCheckSecurityAccess(plain, "", 0), -1);
    EXPECT_EQ(VqPDDocCheckSecurityAccess(plain, "", 2), -1);
    ASInt32 size = 0;
    EXPECT_EQ(VqPDDocGetCurrentSecurityObject(plain, &size), nullptr);
    EXPECT_GT(size, 0);
    VqPDDocSecurityNoOp();
    VqPDDocStub512();

    struct Raises {
        const char* name;
        std::function<void()> call;
        ASErrorCode code;
    } const raises[] = {
        {"authorize without a handler", [&] { VqPDDocAuthorize(plain, 1, nullptr); }, 0x40030034},
        {"new security data without a handler", [&] { VqPDDocNewSecurityData(plain); }, 0x40030034},
        {"an unknown handler type", [&] { VqPDDocSetNewCryptHandler(plain, A("Catalog")); }, 0x40030029},
        {"no certificate list", [&] { VqPDDocSetCertificates(plain, nullptr); }, 0x40000003},
        {"certificates without a handler",
         [&] { VqPDDocSetCertificates(plain, reinterpret_cast<ASCab>(&size)); }, 0x40030034},
        {"a handler of no document", [&] { VqPDDocCheckPermission(plain, 1, 1, &size); }, 0x40000003},
        {"security object without a size", [&] { VqPDDocGetNewSecurityObject(plain, nullptr); }, 0x40000003},
        {"identifier of no document", [] { VqPDDocGetID(nullptr, 0, nullptr, 0); }, 0x40030034},
    };
    for (const Raises& r : raises) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(RaisedCode(r.call), r.code) << std::hex << RaisedCode(r.call);
    }

    // No handler to drop: nothing changes, not even the trailer's mark.
    EXPECT_TRUE(VqPDDocSetNewCryptHandler(plain, ASAtomNull));
    EXPECT_EQ(VqPDDocGetFlags(plain), 0);
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(plain, A("Standard")));
    CVqSecurity* first = VqPDDocGetCosDoc(plain)->GetSaveSecurity();
    EXPECT_EQ(VqPDDocGetNewCryptHandler(plain), A("Standard"));
    EXPECT_EQ(VqPDDocGetFlags(plain), 1);
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(plain, A("Standard")));
    EXPECT_NE(VqPDDocGetCosDoc(plain)->GetSaveSecurity(), first);
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(plain, ASAtomNull));
    EXPECT_EQ(VqPDDocGetSecurityType(plain), A("None"));

    PDDoc secured = OpenFixture("r3-rc4-128.pdf", "user");
    ASSERT_NE(secured, nullptr);
    char* password = VqPDDocGetSecurityPassword(secured);
    ASSERT_NE(password, nullptr);
    EXPECT_STREQ(password, "user");
    VqASMemFree(password);
    EXPECT_EQ(VqPDDocCheckSecurityAccess(secured, "user", 0), 0);
    EXPECT_NE(VqPDDocCheckSecurityAccess(secured, "other", 0), 0);
    EXPECT_EQ(VqPDDocCheckSecurityAccess(secured, nullptr, 1), 0);
    const ASInt32 permissions = VqPDDocGetPermissions(secured);
    EXPECT_NE(permissions, -1);
    EXPECT_NE(VqPDDocGetSecurityData(secured), nullptr);

    // A record put back with the access flag; the record names its kind.
    const void* record = VqPDDocGetCurrentSecurityObject(secured, &size);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(VqPDDocCheckPermission(secured, 1, 1, const_cast<void*>(record)),
              VqPDDocCheckPermission(secured, 1, 1, nullptr));
    ASSERT_TRUE(VqPDDocSetCurrentSecurityObject(secured, record, 1));
    EXPECT_EQ(VqPDDocCheckSecurityAccess(secured, nullptr, 1), 1);
    ExpectFixtureContents(VqPDDocGetCosDoc(secured));
    const ASUns8 junk[8] = {8, 0, 0, 0, 'j', 'u', 'n', 'k'};
    EXPECT_NE(RaisedCode([&] { VqPDDocSetNewSecurityObject(secured, junk, 0); }), 0);

    // Dropping the handler for the next save leaves the reading one.
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(secured, ASAtomNull));
    EXPECT_EQ(VqPDDocGetSecurityType(secured), A("None"));
    EXPECT_EQ(VqPDDocGetPermissions(secured), permissions);
    ExpectFixtureContents(VqPDDocGetCosDoc(secured));
}

// What a file declares: its header's version and its catalog's Version
// ("" without one). The header is read from the file's first bytes; the
// catalog as qpdf reads it when it can open the file, else from the last
// catalog written in plain (names are never encrypted).
struct Declared {
    std::string header;
    std::string catalog;
};

Declared DeclaredVersions(const std::string& path, const std::string& password)
{
    Declared d;
    const std::string bytes = vqtest::ReadBytes(path);
    if (bytes.rfind("%PDF-", 0) == 0)
        d.header = bytes.substr(5, bytes.find_first_of("\r\n") - 5);
    const std::string json =
        vqtest::CommandOutput("qpdf --password='" + password + "' --json --json-key=qpdf '" + path + "' 2>/dev/null");
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"/Root\": \"([0-9]+) 0 R\""))) {
        const std::size_t at = json.find("\"obj:" + m[1].str() + " 0 R\"");
        const std::size_t end = json.find("\"obj:", at + 1);
        const std::string catalog = json.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (std::regex_search(catalog, m, std::regex("\"/Version\": \"/([0-9.]+)\"")))
            d.catalog = m[1].str();
        return d;
    }
    // The newest catalog is the last one appended.
    const std::size_t type = bytes.rfind("/Type /Catalog");
    const std::size_t from = bytes.rfind(" obj", type);
    const std::size_t to = bytes.find("endobj", type);
    if (type == std::string::npos || from == std::string::npos || to == std::string::npos)
        return d;
    const std::string catalog = bytes.substr(from, to - from);
    if (std::regex_search(catalog, m, std::regex("/Version\\s*/([0-9.]+)")))
        d.catalog = m[1].str();
    return d;
}

// A copy of a fixture whose header says another version: same length, so
// every offset stays right.
std::string WithHeader(const std::string& path, const char* version)
{
    std::string bytes = vqtest::ReadBytes(path);
    bytes.replace(5, 3, version);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// AES came with PDF 1.6 and crypt filters with 1.5: a save that encrypts
// with them declares that version, in the header when it writes the whole
// file and in the catalog when it appends; RC4 without crypt filters keeps
// the version the file had, and no save lowers one.
TEST_F(PDDocSecurityTest, ASaveDeclaresTheVersionItsEncryptionNeeds)
{
    if (!vqtest::CommandSucceeds("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const auto GiveAES = [](PDDoc d) {
        VqPDDocSetNewCryptHandler(d, VqASAtomFromString("Standard"));
        GivePasswords(d, "u", "o", true);
    };
    // RC4 through a crypt filter: revision 4, as the dialog's "128-bit ARC4
    // (PDF 1.5 and above)" chooses.
    const auto GiveRC4Filter = [](PDDoc d) {
        VqPDDocSetNewCryptHandler(d, VqASAtomFromString("Standard"));
        StdSecurityData* data = VqPDDocNewSecurityData(d);
        data->userPasswordChanged = data->ownerPasswordChanged = 1;
        std::strcpy(data->userPassword, "u");
        std::strcpy(data->ownerPassword, "o");
        data->permissions = -4;
        data->keyLength = 16;
        data->revision = 4;
        data->encryptMetadata = 1;
        data->cryptMethod = 1;
        VqPDDocSetNewSecurityData(d, data);
        VqASMemFree(data);
    };
    struct Case {
        const char* name;
        const char* fixture;
        const char* header;    // the copy's header before the save; null: as it is
        const char* password;  // opens the copy, and the saved file unless a new one is given
        std::function<void(PDDoc)> secure;  // the security of the save; null: the file's own
        bool full;
        const char* savedPassword;
        Declared want;
    } const cases[] = {
        {"AES chosen for a plain 1.4 file", "plain.pdf", nullptr, "", [&](PDDoc d) { GiveAES(d); }, true, "u",
         {"1.6", ""}},
        {"RC4 chosen for a plain 1.4 file", "plain.pdf", nullptr, "",
         [](PDDoc d) {
             VqPDDocSetNewCryptHandler(d, VqASAtomFromString("Standard"));
             GivePasswords(d, "u", "o");
         },
         true, "u", {"1.4", ""}},
        {"RC4 through crypt filters chosen for a plain 1.4 file", "plain.pdf", nullptr, "",
         [&](PDDoc d) { GiveRC4Filter(d); }, true, "u", {"1.5", ""}},
        {"AES on a 1.7 file stays 1.7", "plain.pdf", "1.7", "", [&](PDDoc d) { GiveAES(d); }, true, "u",
         {"1.7", ""}},
        {"an RC4 crypt-filter file saying 1.4 saved in full", "r4-rc4-128.pdf", "1.4", "user", nullptr, true, "user",
         {"1.5", ""}},
        {"an RC4 crypt-filter file saying 1.4 saved incrementally", "r4-rc4-128.pdf", "1.4", "user", nullptr, false,
         "user", {"1.4", "1.5"}},
        {"an AES file saying 1.4 saved in full", "r4-aes-128.pdf", "1.4", "user", nullptr, true, "user",
         {"1.6", ""}},
        {"an AES file saying 1.4 saved incrementally", "r4-aes-128.pdf", "1.4", "user", nullptr, false, "user",
         {"1.4", "1.6"}},
        {"an AES file at 1.6 appended to", "r4-aes-128.pdf", nullptr, "user", nullptr, false, "user", {"1.6", ""}},
        {"an RC4 file appended to", "r3-rc4-128.pdf", nullptr, "user", nullptr, false, "user", {"1.4", ""}},
        {"an RC4 file saved in full", "r3-rc4-128.pdf", nullptr, "user", nullptr, true, "user", {"1.4", ""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = CopyFixture(c.fixture, "version" + std::to_string(n++) + ".pdf");
        if (c.header)
            WithHeader(path, c.header);
        PDDoc doc = OpenFixtureAt(path, c.password);
        ASSERT_NE(doc, nullptr);
        if (c.secure)
            c.secure(doc);
        SetTitle(doc, "Saved again");
        VqPDDocSaveWithFlags(doc, c.full ? kPDSaveFull : 0, nullptr, nullptr, nullptr, nullptr);
        ASInt16 major = 0, minor = 0;
        VqPDDocGetVersion(doc, &major, &minor);
        const std::string effective = std::max(c.want.header, c.want.catalog);
        EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor), effective) << "the document's own version";
        VqPDDocClose(doc);

        const Declared got = DeclaredVersions(path, c.savedPassword);
        EXPECT_EQ(got.header, c.want.header);
        EXPECT_EQ(got.catalog, c.want.catalog);
        // Opened again, the document tells the later of the two, as
        // Document Properties shows it.
        PDDoc reopened = OpenFixtureAt(path, c.savedPassword);
        ASSERT_NE(reopened, nullptr);
        VqPDDocGetVersion(reopened, &major, &minor);
        EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor), effective) << "the version read back";
        VqPDDocClose(reopened);
        const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path, c.savedPassword);
        if (verdict.available) {
            EXPECT_EQ(verdict.status, 0) << verdict.output;
        }
    }
}

TEST_F(PDDocSecurityTest, TheIdentifierKeepsItsLengthAndNeverOverrunsTheCallersBuffer)
{
    vqtest::PdfBuilder b = vqtest::SmallFile();
    b.Section("/Root 1 0 R /ID [<00112233445566778899aabbccddeeff> <0102030405060708>]");
    PDDoc doc = TryOpen(dir_.write("ids.pdf", b.Bytes()).string(), nullptr);
    ASSERT_NE(doc, nullptr);

    struct Case {
        const char* name;
        ASInt32 which;
        ASInt32 bufferSize;
        ASInt32 length;
        std::vector<ASUns8> copied;
    } const cases[] = {
        {"first, whole", 0, 16, 16, vqtest::Hex("00112233445566778899aabbccddeeff")},
        {"first, short buffer", 0, 4, 16, vqtest::Hex("00112233")},
        {"second, whole", 1, 16, 8, vqtest::Hex("0102030405060708")},
        {"second, cached, short buffer", 1, 3, 8, vqtest::Hex("010203")},
        {"no such element", 2, 16, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ASUns8> buffer(32, 0xEE);
        EXPECT_EQ(VqPDDocGetID(doc, c.which, nullptr, 0), c.length);
        EXPECT_EQ(VqPDDocGetID(doc, c.which, buffer.data(), c.bufferSize), c.length);
        EXPECT_TRUE(std::equal(c.copied.begin(), c.copied.end(), buffer.begin()));
        for (std::size_t i = c.copied.size(); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " past what was asked for";
    }
}

}  // namespace

namespace {

// Certificate security through the document services: chosen, saved, the
// document reopened on the secured file, and new recipients for the next
// save that leave the key the document is read with alone.
class PDDocCertificateTest : public PDDocSecurityTest {
protected:
    void SetUp() override
    {
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        PDDocSecurityTest::SetUp();
        vq::crypto::CertificateStore my;
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        const vqtest::ParsedIdentity& alice = vqtest::Person("Alice");
        ASSERT_TRUE(my.Add(alice.cert, alice.key));
    }

    static void ChooseRecipients(PDDoc d, const std::vector<const char*>& people)
    {
        const ASCab cab = VqASCabNew();
        for (const char* who : people)
            VqASCabPutInt(cab, std::to_string(vqtest::Person(who).cert.Identifier()).c_str(), -1);
        VqPDDocSetCertificates(d, cab);
        VqASCabDestroy(cab);
    }
    static void GiveAES(PDDoc d) { GiveMethod(d, 2); }
    // 1 RC4, 2 AES.
    static void GiveMethod(PDDoc d, ASInt32 method)
    {
        StdSecurityData* data = VqPDDocNewSecurityData(d);
        data->cryptMethod = method;
        data->keyLength = 16;
        data->encryptMetadata = 1;
        data->permissions = -1;
        VqPDDocSetNewSecurityData(d, data);
        VqASMemFree(data);
    }

    vqtest::ScopedDataFolder folder_;
};

TEST_F(PDDocCertificateTest, SecuredForRecipientsSavedReopenedAndSecuredAnew)
{
    const std::string own = CopyFixture("plain.pdf");
    PDDoc doc = TryOpen(own, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(VqPDDocSetNewCryptHandler(doc, A("PubSec")));
    ChooseRecipients(doc, {"Alice"});
    GiveAES(doc);
    const std::string secured = NewPath("secured.pdf");
    VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(secured), nullptr, nullptr, nullptr);
    EXPECT_EQ(VqPDDocGetSecurityType(doc), A("PubSec"));
    EXPECT_EQ(VqPDDocGetSecurityPassword(doc), nullptr);
    ExpectFixtureContents(VqPDDocGetCosDoc(doc));
    VqPDDocClose(doc);

    // No password to ask for: the procedure is never called.
    PasswordScript script{{"unused"}};
    ASErrorCode code = 0;
    PDDoc again = TryOpen(secured, &script, &code);
    ASSERT_NE(again, nullptr) << std::hex << code;
    EXPECT_EQ(script.calls, 0);
    // The recipient's envelope opened: access is granted.
    EXPECT_EQ(VqPDDocCheckSecurityAccess(again, nullptr, 1), 1);
    CosDoc cosDoc = VqPDDocGetCosDoc(again);
    ASSERT_EQ(cosDoc->GetSecurity(), cosDoc->GetSaveSecurity());

    ChooseRecipients(again, {"Alice", "Bob"});
    EXPECT_NE(cosDoc->GetSecurity(), cosDoc->GetSaveSecurity());
    ExpectFixtureContents(cosDoc);
    const std::string forTwo = NewPath("for-two.pdf");
    VqPDDocSaveWithFlags(again, kPDSaveFull, Path(forTwo), nullptr, nullptr, nullptr);
    ExpectFixtureContents(VqPDDocGetCosDoc(again));
    VqPDDocClose(again);

    PDDoc third = TryOpen(forTwo, &script, &code);
    ASSERT_NE(third, nullptr) << std::hex << code;
    ExpectFixtureContents(VqPDDocGetCosDoc(third));
    VqPDDocClose(third);
}

// The certificate handler's AES needs 1.6 as the password handler's does,
// written in full and appended; its RC4 keeps the file's 1.4.
TEST_F(PDDocCertificateTest, AnAESSaveForRecipientsDeclaresVersionOnePointSix)
{
    struct Case {
        const char* name;
        ASInt32 method;
        Declared full;
        Declared appended;  // after the full save's header was put back to 1.4
    } const cases[] = {
        {"AES", 2, {"1.6", ""}, {"1.4", "1.6"}},
        {"RC4", 1, {"1.4", ""}, {"1.4", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc doc = TryOpen(CopyFixture("plain.pdf", std::string(c.name) + "-plain.pdf"), nullptr);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(VqPDDocSetNewCryptHandler(doc, A("PubSec")));
        ChooseRecipients(doc, {"Alice"});
        GiveMethod(doc, c.method);
        const std::string secured = NewPath(std::string(c.name) + "-secured.pdf");
        VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(secured), nullptr, nullptr, nullptr);
        VqPDDocClose(doc);
        Declared got = DeclaredVersions(secured, "");
        EXPECT_EQ(got.header, c.full.header);
        EXPECT_EQ(got.catalog, c.full.catalog);

        WithHeader(secured, "1.4");
        // Opened by the recipient's key: the procedure is there, never asked.
        PasswordScript script{{"unused"}};
        ASErrorCode code = 0;
        PDDoc again = TryOpen(secured, &script, &code);
        ASSERT_NE(again, nullptr) << std::hex << code;
        SetTitle(again, "Appended");
        VqPDDocSaveWithFlags(again, 0, nullptr, nullptr, nullptr, nullptr);
        VqPDDocClose(again);
        got = DeclaredVersions(secured, "");
        EXPECT_EQ(got.header, c.appended.header);
        EXPECT_EQ(got.catalog, c.appended.catalog);
        PDDoc third = TryOpen(secured, &script, &code);
        ASSERT_NE(third, nullptr) << std::hex << code;
        ExpectFixtureContents(VqPDDocGetCosDoc(third), "Appended");
        VqPDDocClose(third);
    }
}

}  // namespace
