// Document security: the handler chosen for the next save, security records,
// permissions and access questions, the file identifier, and what changing
// the security of the next save must never do to the key the document is
// read with.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/cos/security/CVqSecurity.h"
#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/core/pd/PDDocTestSupport.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::ExpectFixtureContents;
using vqtest::PasswordScript;
using vqtest::RaisedCode;

class PDDocSecurityTest : public vqtest::PDDocTest {
protected:
    PDDoc OpenFixture(const char* file, const char* password)
    {
        PasswordScript script{{password}};
        ASErrorCode code = 0;
        PDDoc d = TryOpen(CopyFixture(file), &script, &code);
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
    static void GiveAES(PDDoc d)
    {
        StdSecurityData* data = VqPDDocNewSecurityData(d);
        data->cryptMethod = 2;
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

}  // namespace
