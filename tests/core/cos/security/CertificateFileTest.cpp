// Documents secured for certificates, through real files: saved for several
// people and opened by the one whose private key the user holds, refused
// cleanly without one, the dictionaries both methods write, metadata left in
// plain, saving again with the recipients read back, and two documents with
// recipients of their own. Certificates and keys are made for the test into
// a data folder of its own.
//
// qpdf does not open certificate-secured files ("unsupported encryption
// filter"), so each file is checked by reading it back here.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosDocManagement.h"
#include "core/cos/security/CVqCertificateSecurity.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/cos/security/VqStandardSecurityAlgorithms.h"
#include "core/hft/VqServices.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using Bytes = std::vector<ASUns8>;
using vqtest::ExpectFixtureContents;
using vqtest::kFixtureMetadata;
using vqtest::kFixtureTitle;
using vqtest::LastReport;
using vqtest::ParsedIdentity;
using vqtest::Person;
using vqtest::SecurityFixturePath;

constexpr const char* kNoEnvelope = "Cannot open CosDoc, due none of the certificates of the user opens it.";
// What the person opening such a file reads: the message of the code.
const std::string kNotForYou =
    "The document is secured for particular digital IDs, and none of your digital IDs is one of them.";
const std::string kImportOne = " Import one of them in My Digital IDs (Secure tab) to open it.";

std::string MessageOf(ASErrorCode code)
{
    char text[1024] = {};
    return VqASGetErrorString(code, text, sizeof text) ? text : "";
}

struct Recipient {
    const ParsedIdentity* who;
    ASInt32 permissions;
};

class CertificateFileTest : public vqtest::CosWriterTest {
protected:
    void SetUp() override
    {
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
    }

    // The user holds this person's private key.
    void Holds(const ParsedIdentity& who) { ASSERT_TRUE(my.Add(who.cert, who.key, "")); }
    // The user has this person's certificate only.
    void Knows(const ParsedIdentity& who) { ASSERT_TRUE(trusted.Add(who.cert)); }

    // The one-page document with an Info title, a content stream and an XMP
    // metadata stream.
    CosDoc OpenPlain()
    {
        CosDoc doc = TryOpenPath(SecurityFixturePath("plain.pdf"));
        EXPECT_NE(doc, nullptr);
        return doc;
    }

    // A new handler for the next save of doc, with its recipients chosen
    // through a cab keyed by certificate identifier, as callers name them.
    static CVqCertificateSecurity* Secure(CosDoc doc, const std::vector<Recipient>& recipients, ASInt32 method,
                                          ASInt32 n, bool encryptMetadata)
    {
        auto* handler = new CVqCertificateSecurity();
        doc->SetSaveSecurity(handler);
        const ASCab cab = VqASCabNew();
        for (const Recipient& r : recipients)
            VqASCabPutInt(cab, std::to_string(r.who->cert.Identifier()).c_str(), r.permissions);
        handler->SetCertificates(cab);
        VqASCabDestroy(cab);
        StdSecurityData* data = handler->NewSecurityData(doc, CosObj{});
        data->cryptMethod = method;
        data->keyLength = n;
        data->encryptMetadata = encryptMetadata ? 1 : 0;
        data->permissions = -1;
        handler->SetSecurityData(doc, data);
        VqASMemFree(data);
        return handler;
    }

    // What a save with the handler for saving does: the handler fills the
    // encryption dictionary (a new one unless the document has one) and
    // gives the key the objects are encrypted with.
    static CosDocSaveParamsRec PrepareSave(CosDoc doc)
    {
        CVqSecurity* handler = doc->GetSaveSecurity();
        const CosObj trailer = CosDocGetTrailer(doc);
        CosObj encrypt = VqCosDictGet(trailer, A("Encrypt"));
        if (CosObjIsNull(encrypt))
            encrypt = VqCosNewDict(doc, 1, 8);
        handler->FillEncryptDict(doc, encrypt);
        VqCosDictPut(trailer, A("Encrypt"), encrypt);
        return KeyedParams(handler, doc);
    }

    // A full save of doc into a new file.
    std::string SaveSecured(CosDoc doc)
    {
        const CosDocSaveParamsRec params = PrepareSave(doc);
        const std::string path = NewPath();
        SaveAs(doc, path, kCosSaveFullSave, params);
        return path;
    }

    static std::string Text(CosObj string)
    {
        ASInt32 n = 0;
        const char* bytes = VqCosStringValue(string, &n);
        return std::string(bytes, n);
    }

    static CVqCertificateSecurity* HandlerOf(CosDoc doc)
    {
        return dynamic_cast<CVqCertificateSecurity*>(doc->GetSecurity());
    }

    static Bytes ReadKey(CosDoc doc)
    {
        const ASUns8* key = nullptr;
        ASInt32 length = 0, method = 0;
        doc->GetSecurity()->GetCryptKey(doc, &key, &length, &method);
        return Bytes(key, key + length);
    }

    // The Recipients strings of a document's encryption dictionary, wherever
    // its method keeps them.
    static std::vector<std::string> RecipientsOf(CosDoc doc)
    {
        const CosObj encrypt = Get(Trailer(doc), "Encrypt");
        CosObj array = Get(encrypt, "Recipients");
        if (CosObjIsNull(array))
            array = Get(Get(Get(encrypt, "CF"), "DefaultCryptFilter"), "Recipients");
        std::vector<std::string> out;
        for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i)
            out.push_back(Text(VqCosArrayGet(array, i)));
        return out;
    }

    // Replaces the only occurrence of `from` in a file by bytes of the same
    // length, so that every offset stays right.
    static std::string Patched(const std::string& path, const std::string& from, const std::string& to)
    {
        std::string bytes = vqtest::ReadBytes(path);
        const std::size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(bytes.find(from, at + 1), std::string::npos) << from;
        EXPECT_EQ(from.size(), to.size());
        if (at != std::string::npos)
            bytes.replace(at, from.size(), to);
        const std::string out = path + ".patched.pdf";
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return out;
    }

    vqtest::ScopedDataFolder folder;
    vq::crypto::CertificateStore my, trusted;
};

struct Method {
    const char* name;
    ASInt32 method;
    ASInt32 n;
};
const Method kMethods[] = {
    {"RC4, 128-bit", kVqCryptRC4, 16},
    {"RC4, 40-bit", kVqCryptRC4, 5},
    {"AES-128", kVqCryptAES, 16},
};

TEST_F(CertificateFileTest, SavedForThreePeopleOpensAsTheOneWhoseKeyTheUserHolds)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    const auto& c = Person("Carol");
    Knows(a);
    Knows(b);
    Holds(c);
    const ASInt32 carolMay = vq::stdsec::NormalizePermissions(4);  // print only
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        CosDoc doc = OpenPlain();
        ASSERT_NE(doc, nullptr);
        Secure(doc, {{&a, -1}, {&b, -1}, {&c, carolMay}}, m.method, m.n, true);
        const std::string path = SaveSecured(doc);

        const std::string bytes = vqtest::ReadBytes(path);
        EXPECT_EQ(bytes.find(kFixtureTitle), std::string::npos);
        EXPECT_EQ(bytes.find("Hello there"), std::string::npos);
        EXPECT_EQ(bytes.find("<dc:title>"), std::string::npos);

        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr) << LastReport();
        CVqCertificateSecurity* handler = HandlerOf(back);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->GetHandlerName(), A("PubSec"));
        EXPECT_EQ(handler->IsEnvelopeOpen(), 1);
        EXPECT_EQ(handler->ReadRecipients().size(), 3u);
        EXPECT_EQ(handler->GetPermissions(), carolMay | 1) << "Carol's envelope, not another's";
        EXPECT_EQ(handler->GetCryptMethod(), m.method);
        EXPECT_EQ(handler->GetKeyLength(), m.n);
        EXPECT_EQ(doc->GetSecurity(), nullptr) << "the document saved stays as it was";
        ExpectFixtureContents(back);
    }
}

TEST_F(CertificateFileTest, WithoutAMatchingKeyTheOpenFailsCleanly)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    const auto& d = Person("Dave");
    const auto& e = Person("Eve");
    Knows(a);
    Knows(b);
    Knows(e);
    Holds(d);
    CosDoc doc = OpenPlain();
    ASSERT_NE(doc, nullptr);
    Secure(doc, {{&a, -1}, {&b, -1}}, kVqCryptAES, 16, true);
    const std::string forOthers = SaveSecured(doc);
    // Secured for Eve, whom the user no longer knows: her envelope still
    // names the issuer of her (self-signed) digital ID.
    doc = OpenPlain();
    ASSERT_NE(doc, nullptr);
    Secure(doc, {{&e, -1}, {&a, -1}}, kVqCryptRC4, 16, true);
    const std::string forEve = SaveSecured(doc);
    ASSERT_TRUE(trusted.Remove(e.cert));

    // Files that name no envelope the user can open, written by hand.
    const auto handMade = [&](const std::string& encrypt) {
        vqtest::PdfBuilder f;
        f.Object(1, "<< /Type /Catalog /Pages 2 0 R /Secret (abcdef) >>");
        f.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        f.Object(3, encrypt);
        f.Section("/Root 1 0 R /Encrypt 3 0 R");
        return WriteFile(f.Bytes());
    };
    const std::string damaged = "An internal error occurred.";
    struct Case {
        const char* name;
        std::string path;
        std::string message;
        std::string shown;  // the text of the code the open fails with
    } const cases[] = {
        {"secured for other people", forOthers, kNoEnvelope,
         kNotForYou + " It is secured for Alice; Bob." + kImportOne},
        {"secured for someone the user does not know", forEve, kNoEnvelope,
         kNotForYou + " It is secured for Alice; a digital ID issued by Eve." + kImportOne},
        {"recipients that are no envelopes",
         handMade("<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /R 131101 /V 2 /Length 128 "
                  "/Recipients [<00> (not an envelope) <3082000a>] >>"),
         kNoEnvelope, kNotForYou + kImportOne},
        {"no recipients", handMade("<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 >>"), "Access error",
         damaged},
        {"empty recipients", handMade("<< /Filter /Adobe.PubSec /Recipients [] >>"), "No recipients defined",
         damaged},
        {"a filter nobody knows", handMade("<< /Filter /Unheard.Of /Recipients [(x)] >>"), kNoEnvelope,
         kNotForYou + kImportOne},
    };
    const ASInt32 registered = CVqCosDocManagement::Instance().GetCount();
    for (int round = 0; round < 2; ++round) {
        for (const Case& t : cases) {
            SCOPED_TRACE(t.name);
            ASErrorCode code = 0;
            EXPECT_EQ(TryOpenPath(t.path, &code), nullptr);
            EXPECT_EQ(LastReport(), t.message);
            EXPECT_EQ(MessageOf(code), t.shown);
            EXPECT_EQ(CVqCosDocManagement::Instance().GetCount(), registered) << "no half-open document is left";
        }
    }

    // Alice's certificate without her private key opens nothing either; her
    // key does.
    ASSERT_TRUE(my.Add(a.cert));
    EXPECT_EQ(TryOpenPath(forOthers), nullptr);
    Holds(a);
    CosDoc back = TryOpenPath(forOthers);
    ASSERT_NE(back, nullptr) << LastReport();
    ExpectFixtureContents(back);

    SCOPED_TRACE("stores that cannot be had");
    // A data folder that is a file: no store can be made under it.
    const std::string dataFolder = std::getenv("VELTOPDF_DATA_DIR");
    const std::string notAFolder = dataFolder + "/not-a-folder";
    std::FILE* f = std::fopen(notAFolder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("VELTOPDF_DATA_DIR", notAFolder.c_str(), 1);
    ASErrorCode code = 0;
    EXPECT_EQ(TryOpenPath(forOthers, &code), nullptr);
    setenv("VELTOPDF_DATA_DIR", dataFolder.c_str(), 1);
    EXPECT_EQ(code, 0x40000001u);
    EXPECT_EQ(LastReport(), "Certificate security: Cannot obtain storage of certificates");
    EXPECT_EQ(CVqCosDocManagement::Instance().GetCount(), registered + 1) << "only the document opened above";
}

TEST_F(CertificateFileTest, TheDictionariesOfBothMethodsInTheSavedFile)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    Knows(a);
    Holds(c);
    struct Case {
        const char* name;
        ASInt32 method;
        bool encryptMetadata;
        const char* layout;  // the encryption dictionary without its envelopes
    } const cases[] = {
        {"RC4", kVqCryptRC4, true,
         "<</Length 128 /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /R 131101 /V 2 /Recipients [2 envelopes] "
         "/EncryptMetadata true>>"},
        {"RC4, metadata in plain", kVqCryptRC4, false,
         "<</Length 128 /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /R 131101 /V 2 /Recipients [2 envelopes] "
         "/EncryptMetadata false>>"},
        {"AES", kVqCryptAES, true,
         "<</Length 128 /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /R 131101 /V 4 /StrF /DefaultCryptFilter "
         "/StmF /DefaultCryptFilter /CF <</DefaultCryptFilter <</CFM /AESV2 /Recipients [2 envelopes]>>>>>>"},
        {"AES, metadata in plain", kVqCryptAES, false,
         "<</Length 128 /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /R 131101 /V 4 /StrF /DefaultCryptFilter "
         "/StmF /DefaultCryptFilter /CF <</DefaultCryptFilter <</CFM /AESV2 /Recipients [2 envelopes] "
         "/EncryptMetadata false>>>>>>"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CosDoc doc = OpenPlain();
        ASSERT_NE(doc, nullptr);
        Secure(doc, {{&a, -1}, {&c, -1}}, t.method, 16, t.encryptMetadata);
        const std::string path = SaveSecured(doc);
        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr) << LastReport();
        ASSERT_NE(back->GetEncryptObjectNumber(), 0u) << "an indirect object";
        const CosObj encrypt = VqCosDocGetObjByID(back, back->GetEncryptObjectNumber());
        std::string layout = vqtest::Describe(encrypt);
        // The envelopes differ from run to run: they are counted, and each
        // must be a DER sequence.
        const std::vector<std::string> envelopes = RecipientsOf(back);
        ASSERT_EQ(envelopes.size(), 2u);
        for (const std::string& e : envelopes)
            EXPECT_EQ(static_cast<unsigned char>(e.at(0)), 0x30);
        const CosObj holder = t.method == kVqCryptAES ? Get(Get(encrypt, "CF"), "DefaultCryptFilter") : encrypt;
        const std::string array = vqtest::Describe(Get(holder, "Recipients"));
        ASSERT_NE(layout.find(array), std::string::npos);
        layout.replace(layout.find(array), array.size(), "[2 envelopes]");
        EXPECT_EQ(layout, t.layout);
        ExpectFixtureContents(back);
    }
}

// With metadata in plain, the metadata stream is stored as it is, and four
// 0xFF bytes enter the key: a reader told otherwise by the file makes another
// key and reads nothing.
TEST_F(CertificateFileTest, MetadataInPlainIsStoredPlainAndChangesTheKey)
{
    const auto& c = Person("Carol");
    Holds(c);
    struct Case {
        const char* name;
        ASInt32 method;
        // The same file saying that metadata is encrypted.
        std::string from, to;
    } const cases[] = {
        {"RC4", kVqCryptRC4, "/EncryptMetadata false", "/EncryptMetadata true "},
        {"AES", kVqCryptAES, "/EncryptMetadata false", "                      "},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CosDoc doc = OpenPlain();
        ASSERT_NE(doc, nullptr);
        Secure(doc, {{&c, -1}}, t.method, 16, false);
        const std::string path = SaveSecured(doc);
        const std::string bytes = vqtest::ReadBytes(path);
        EXPECT_NE(bytes.find(kFixtureMetadata), std::string::npos) << "metadata stored in plain";
        EXPECT_EQ(bytes.find("Hello there"), std::string::npos);

        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr) << LastReport();
        EXPECT_EQ(back->GetSecurity()->GetSecurityData()->encryptMetadata, 0);
        ExpectFixtureContents(back);
        const Bytes key = ReadKey(back);

        CosDoc flipped = TryOpenPath(Patched(path, t.from, t.to));
        ASSERT_NE(flipped, nullptr) << LastReport();
        EXPECT_EQ(flipped->GetSecurity()->GetSecurityData()->encryptMetadata, 1);
        EXPECT_NE(ReadKey(flipped), key);
        // With the wrong key an AES string may not even decrypt.
        std::string title = "(refused)";
        try {
            title = Text(Get(VqCosDocGetInfoDict(flipped), "Title"));
        } catch (const CVqException&) {
        }
        EXPECT_NE(title, kFixtureTitle);
    }
}

// Opened as a recipient and saved with its own handler, without choosing new
// recipients: the envelopes read are written again, with the same seed and
// so the same key, whether saved to another file, appended to its own or
// written over it.
TEST_F(CertificateFileTest, SavingAgainWithTheRecipientsReadBackKeepsWorking)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    Knows(a);
    Holds(c);
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        CosDoc doc = OpenPlain();
        ASSERT_NE(doc, nullptr);
        Secure(doc, {{&a, -1}, {&c, -1}}, m.method, m.n, true);
        const std::string first = SaveSecured(doc);

        CosDoc opened = TryOpenPath(first);
        ASSERT_NE(opened, nullptr) << LastReport();
        const std::vector<std::string> envelopes = RecipientsOf(opened);
        const Bytes key = ReadKey(opened);
        // The document layer keeps the security of an opened document for
        // its next save by making its handler the handler for saving too.
        opened->SetSaveSecurity(opened->GetSecurity());
        VqCosDictPut(VqCosDocGetInfoDict(opened), A("Title"), VqCosNewString(opened, 0, "Changed", 7));

        SCOPED_TRACE("saved into another file");
        const std::string second = SaveSecured(opened);
        CosDoc back = TryOpenPath(second);
        ASSERT_NE(back, nullptr) << LastReport();
        EXPECT_EQ(RecipientsOf(back), envelopes);
        EXPECT_EQ(ReadKey(back), key);
        ExpectFixtureContents(back, "Changed");

        SCOPED_TRACE("appended to its own file");
        const std::size_t before = vqtest::ReadBytes(first).size();
        CosDocSaveParamsRec params = PrepareSave(opened);
        SaveInPlace(opened, 0, params);
        EXPECT_GT(vqtest::ReadBytes(first).size(), before);
        CosDoc appended = TryOpenPath(first);
        ASSERT_NE(appended, nullptr) << LastReport();
        ExpectFixtureContents(appended, "Changed");

        SCOPED_TRACE("written over its own file");
        VqCosDictPut(VqCosDocGetInfoDict(opened), A("Title"), VqCosNewString(opened, 0, "Again", 5));
        params = PrepareSave(opened);
        SaveInPlace(opened, kCosSaveFullSave, params);
        // The document is read anew from the file, with a handler of its own.
        ASSERT_NE(HandlerOf(opened), nullptr);
        EXPECT_EQ(HandlerOf(opened)->IsEnvelopeOpen(), 1);
        EXPECT_EQ(opened->GetSaveSecurity(), nullptr);
        EXPECT_EQ(RecipientsOf(opened), envelopes);
        ExpectFixtureContents(opened, "Again");
    }
}

// Choosing recipients for one document must not encrypt another for them.
TEST_F(CertificateFileTest, TwoDocumentsKeepTheirOwnRecipients)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    Holds(a);
    Knows(b);
    CosDoc forAlice = OpenPlain();
    CosDoc forBob = OpenPlain();
    ASSERT_NE(forAlice, nullptr);
    ASSERT_NE(forBob, nullptr);
    // Both chosen before either is saved.
    Secure(forAlice, {{&a, -1}}, kVqCryptRC4, 16, true);
    Secure(forBob, {{&b, -1}}, kVqCryptAES, 16, true);
    const std::string alicePath = SaveSecured(forAlice);
    const std::string bobPath = SaveSecured(forBob);

    CosDoc alices = TryOpenPath(alicePath);
    ASSERT_NE(alices, nullptr) << LastReport();
    EXPECT_EQ(RecipientsOf(alices).size(), 1u);
    ExpectFixtureContents(alices);
    EXPECT_EQ(TryOpenPath(bobPath), nullptr) << "Bob's document does not open with Alice's key";
    EXPECT_EQ(LastReport(), kNoEnvelope);

    Holds(b);
    CosDoc bobs = TryOpenPath(bobPath);
    ASSERT_NE(bobs, nullptr) << LastReport();
    EXPECT_EQ(RecipientsOf(bobs).size(), 1u);
    ExpectFixtureContents(bobs);
}

}  // namespace
