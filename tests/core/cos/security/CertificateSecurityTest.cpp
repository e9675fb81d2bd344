// The certificate handler over encryption dictionaries built in memory, with
// certificates and keys made for the test in a store of its own: encrypting
// for several people and opening as one of them, the layouts of both methods,
// the key against the standard's formula, resaving, and the refusals.

#include "core/cos/security/CVqCertificateSecurity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/cos/security/VqStandardSecurityAlgorithms.h"
#include "core/hft/VqServices.h"
#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoEnvelope.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/cos/CosReaderSupport.h"
#include "tests/support/CryptoTestSupport.h"

namespace {

using Bytes = std::vector<ASUns8>;
using vqtest::LastReport;
using vqtest::ParsedIdentity;
using vqtest::Person;

// Runs the certificate security handler over encryption dictionaries kept in memory: one handler
// gets recipients and a security record and fills a dictionary, a second handler reads that
// dictionary, and the keys, settings and decrypted text of the two are compared. The fixture holds
// the shared state: a data folder for the test, two certificate stores and a document that owns
// the dictionaries. A writer goes through Choose, SetSecurityData and Write; a reader goes through
// OpenEncryptDict and then NewSecurityData, after which IsEnvelopeOpen tells whether a private key
// in the store fitted. Other tests break this order, the recipients or the dictionary and expect a
// refusal.
class CertificateSecurityTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override
    {
        // The check comes before the stores are opened. A skip in SetUp returns at once, and the
        // test body does not run.
        if (!vqtest::OpenSslCommandAvailable())
            GTEST_SKIP() << "the openssl command is not installed";
        ASSERT_TRUE(my.Open(vq::crypto::kStoreMy));
        ASSERT_TRUE(trusted.Open(vq::crypto::kStoreTrusted));
        doc = VqCosDocCreate(0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped or failed early, and doc is still null then.
        if (doc)
            VqCosDocClose(doc);
    }

    static ASAtom Atom(const char* name) { return VqASAtomFromString(name); }
    // The number by which callers name a certificate. It is not unique: two certificates with
    // different keys can share it, as the test with the impostor shows.
    static ASUns32 Id(const ParsedIdentity& who) { return who.cert.Identifier(); }

    // The user holds this person's private key.
    void Holds(const ParsedIdentity& who) { ASSERT_TRUE(my.Add(who.cert, who.key, "")); }
    // The user trusts this person's certificate.
    void Knows(const ParsedIdentity& who) { ASSERT_TRUE(trusted.Add(who.cert)); }

    // Chooses recipients through a cab keyed by identifier, as callers do.
    static void Choose(CVqCertificateSecurity& handler, const std::vector<std::pair<std::string, ASInt32>>& entries)
    {
        const ASCab cab = VqASCabNew();
        for (const auto& [key, permissions] : entries)
            VqASCabPutInt(cab, key.c_str(), permissions);
        handler.SetCertificates(cab);
        // The cab is gone before the handler writes anything, so SetCertificates must have taken
        // its own copy of the identifiers and permissions.
        VqASCabDestroy(cab);
    }
    // Turns numeric identifiers into the decimal text keys of the cab. The overload with strings
    // remains for keys that are no number, such as "alice".
    static void Choose(CVqCertificateSecurity& handler, const std::vector<std::pair<ASUns32, ASInt32>>& entries)
    {
        std::vector<std::pair<std::string, ASInt32>> keyed;
        for (const auto& [id, permissions] : entries)
            keyed.emplace_back(std::to_string(id), permissions);
        Choose(handler, keyed);
    }

    // Builds a record on the stack, with every field not named here zero. The key length n counts
    // bytes, so 16 ends up as Length 128 in the dictionary. The default P of -1 has all bits set
    // and so withholds no permission.
    static StdSecurityData Record(ASInt32 method, ASInt32 n, bool encryptMetadata, ASInt32 P = -1)
    {
        StdSecurityData d;
        std::memset(&d, 0, sizeof d);
        d.size = sizeof d;
        d.cryptMethod = method;
        d.keyLength = n;
        d.encryptMetadata = encryptMetadata ? 1 : 0;
        d.permissions = P;
        return d;
    }

    // The dictionary a writer fills for a save.
    CosObj Write(CVqCertificateSecurity& writer)
    {
        // Each call makes a new dictionary, so a test can hold the results of two saves by the
        // same writer side by side and compare them.
        const CosObj dict = VqCosNewDict(doc, 1, 8);
        writer.FillEncryptDict(doc, dict);
        return dict;
    }

    // Returns a copy of the key, because a later Write may give the handler another one and tests
    // compare the key from before with the key from after. The pointer from GetCryptKey is not
    // freed here. The optional methodCode receives the code that MakeSaveKey takes, which is 3 for
    // RC4 and 4 for AES in these tests.
    static Bytes FileKey(CVqSecurity& handler, CosDoc doc, ASInt32* methodCode = nullptr)
    {
        const ASUns8* key = nullptr;
        ASInt32 length = 0, code = 0;
        handler.GetCryptKey(doc, &key, &length, &code);
        if (methodCode)
            *methodCode = code;
        return Bytes(key, key + length);
    }

    static std::vector<Bytes> Strings(CosObj array)
    {
        std::vector<Bytes> out;
        for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i) {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(VqCosArrayGet(array, i), &length);
            // The length decides where a string ends, not a terminator: envelopes are binary and
            // may contain zero bytes.
            out.emplace_back(bytes, bytes + length);
        }
        return out;
    }

    // Keys of a dictionary in their order.
    static std::vector<std::string> Keys(CosObj dict)
    {
        std::vector<std::string> keys;
        VqCosObjEnum(
            dict,
            [](CosObj key, CosObj, void* client) -> ASBool {
                // The callback captures nothing, so that it can be passed as a plain function; the
                // vector reaches it through the client pointer. Returning 1 keeps the enumeration
                // going.
                static_cast<std::vector<std::string>*>(client)->push_back(VqASAtomGetString(VqCosNameValue(key)));
                return 1;
            },
            &keys);
        return keys;
    }

    // Whether a report recorded after the first `mark` entries of the error
    // list mentions text.
    static bool ReportedSince(ASInt32 mark, const std::string& text)
    {
        return vqtest::SawReason(vqtest::ReportsSince(mark), text);
    }

    // Raises, with the message and code the test expects.
    template <typename Call>
    static void ExpectRaise(Call call, const char* message, ASErrorCode code)
    {
        // The code is taken from the exception, but the message from the last entry of the error
        // list, so both the raise and its report are checked. An exception of another type is not
        // caught here and fails the test by itself.
        try {
            call();
            ADD_FAILURE() << "no raise; expected \"" << message << "\"";
        } catch (const CVqException& e) {
            EXPECT_EQ(e.Code(), code);
            EXPECT_EQ(LastReport(), message);
        }
    }

    vqtest::ScopedDataFolder folder;
    vq::crypto::CertificateStore my, trusted;
    CosDoc doc = nullptr;
};

// Strings encrypted by the writer's save key, decrypted by the reader.
std::string RoundTrip(CVqCertificateSecurity& writer, CVqCertificateSecurity& reader, ASInt32 methodCode, ASInt32 n)
{
    CVqSecurity::SaveKey key;
    // Object 7, generation 0 must be the same here and in the decryption below, since both numbers
    // enter the key of a single object. Failures come back as text in brackets, so that a failed
    // comparison shows which step went wrong.
    if (!writer.MakeSaveKey(7, 0, methodCode, n, &key))
        return "(no save key)";
    const std::string text = "Quarterly figures";
    Bytes sealed, plain;
    if (!CVqSecurity::EncryptObjectData(key, reinterpret_cast<const ASUns8*>(text.data()),
                                        static_cast<ASInt64>(text.size()), sealed))
        return "(not encrypted)";
    // A wrong key can show in two ways: AES may refuse the data because the padding does not fit,
    // while RC4 has no padding and yields other bytes. Tests for a wrong key therefore compare
    // with the original text instead of expecting a refusal.
    if (!reader.DecryptObjectData(7, 0, sealed.data(), static_cast<ASInt64>(sealed.size()), plain))
        return "(refused)";
    return std::string(plain.begin(), plain.end());
}

// Runs the whole path for both methods: three recipients are written, and the reader must open the
// third one's envelope, because hers is the only private key in the store. Key, method, key length
// and permissions must then agree with the writer's.
TEST_F(CertificateSecurityTest, EncryptedForThreeOpensAsTheOneWhoseKeyTheUserHolds)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    const auto& c = Person("Carol");
    Knows(a);
    Knows(b);
    Holds(c);
    const ASInt32 carolMay = vq::stdsec::NormalizePermissions(4);  // print only
    struct Case {
        const char* name;
        ASInt32 method;
        ASInt32 n;
        bool encryptMetadata;
        // The code GetCryptKey gives, which differs from the method constant: 3 for RC4 with
        // either key length, 4 for AES.
        ASInt32 methodCode;
    } const cases[] = {
        {"RC4, 128-bit", kVqCryptRC4, 16, true, 3},
        {"RC4, 40-bit", kVqCryptRC4, 5, true, 3},
        {"AES-128", kVqCryptAES, 16, true, 4},
        {"AES-128, metadata in plain", kVqCryptAES, 16, false, 4},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CVqCertificateSecurity writer;
        // Each recipient gets different permissions, so the value read back proves whose envelope
        // was opened.
        Choose(writer, {{Id(a), -1}, {Id(b), -44}, {Id(c), carolMay}});
        const StdSecurityData record = Record(t.method, t.n, t.encryptMetadata);
        writer.SetSecurityData(doc, &record);
        const CosObj dict = Write(writer);
        EXPECT_EQ(writer.BuiltEnvelopes().size(), 3u);

        CVqCertificateSecurity reader;
        reader.OpenEncryptDict(nullptr, 0, dict);
        ASSERT_EQ(reader.ReadRecipients().size(), 3u);
        StdSecurityData* data = reader.NewSecurityData(doc, dict);
        // When the dictionary has an envelope the user can open, NewSecurityData returns the
        // handler's own record. It belongs to the handler and must not be freed here, unlike the
        // blank record made without a dictionary.
        ASSERT_EQ(data, reader.GetSecurityData());
        EXPECT_EQ(reader.IsEnvelopeOpen(), 1);
        EXPECT_EQ(data->permissions, carolMay);
        // The record keeps the permissions as the envelope holds them, while GetPermissions
        // returns them with the lowest bit set.
        EXPECT_EQ(reader.GetPermissions(), carolMay | 1);
        EXPECT_EQ(reader.GetCryptMethod(), t.method);
        EXPECT_EQ(reader.GetKeyLength(), t.n);

        ASInt32 writerCode = 0, readerCode = 0;
        const Bytes written = FileKey(writer, doc, &writerCode);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(t.n));
        EXPECT_EQ(FileKey(reader, doc, &readerCode), written);
        EXPECT_EQ(writerCode, t.methodCode);
        // A handler that read an AES file saves AES strings again.
        EXPECT_EQ(readerCode, t.methodCode);
        EXPECT_EQ(RoundTrip(writer, reader, t.methodCode, t.n), "Quarterly figures");
    }
}

// Failing to open an envelope is not an exception: NewSecurityData returns null and IsEnvelopeOpen
// stays 0.
TEST_F(CertificateSecurityTest, WithoutAMatchingKeyTheHandlerGivesNoSecurityData)
{
    const auto& a = Person("Alice");
    const auto& d = Person("Dave");
    Knows(a);
    Holds(d);
    CVqCertificateSecurity writer;
    Choose(writer, {{Id(a), -1}});
    const StdSecurityData record = Record(kVqCryptRC4, 16, true);
    writer.SetSecurityData(doc, &record);
    const CosObj dict = Write(writer);

    CVqCertificateSecurity reader;
    reader.OpenEncryptDict(nullptr, 0, dict);
    EXPECT_EQ(reader.NewSecurityData(doc, dict), nullptr);
    EXPECT_EQ(reader.IsEnvelopeOpen(), 0);
    // GetCryptKey still delivers bytes after the failed opening, only not the right ones. A caller
    // has to go by the null from NewSecurityData, not by whether there is a key.
    EXPECT_NE(FileKey(reader, doc), FileKey(writer, doc));
    EXPECT_NE(RoundTrip(writer, reader, 3, 16), "Quarterly figures");

    // Alice's certificate without her key opens nothing either.
    ASSERT_TRUE(my.Add(a.cert));
    // A new handler, so that nothing from the first attempt carries over now that the store has
    // changed.
    CVqCertificateSecurity again;
    again.OpenEncryptDict(nullptr, 0, dict);
    EXPECT_EQ(again.NewSecurityData(doc, dict), nullptr);
}

TEST_F(CertificateSecurityTest, DictionaryLayoutsOfBothMethods)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    Knows(a);
    Knows(b);
    CVqCertificateSecurity writer;
    // Chosen in one order, while the order written must depend on the identifiers alone. The order
    // matters because the envelopes are hashed into the key one after the other.
    Choose(writer, {{Id(b), -1}, {Id(a), -1}});

    const StdSecurityData rc4 = Record(kVqCryptRC4, 16, false);
    writer.SetSecurityData(doc, &rc4);
    const CosObj dict = Write(writer);
    EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Length", "Filter", "SubFilter", "R", "V", "Recipients",
                                                    "EncryptMetadata"}));
    // Length is in bits: the record's 16 bytes times 8.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("Length"))), 128);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Filter"))), Atom("Adobe.PubSec"));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("SubFilter"))), Atom("adbe.pkcs7.s4"));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("R"))), 131101);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("V"))), 2);
    EXPECT_EQ(VqCosBooleanValue(VqCosDictGet(dict, Atom("EncryptMetadata"))), 0);
    // One envelope per recipient, in ascending order of identifier.
    EXPECT_EQ(Strings(VqCosDictGet(dict, Atom("Recipients"))), writer.BuiltEnvelopes());
    ASSERT_EQ(writer.Recipients().size(), 2u);
    // The order is numeric. As text, the way the cab holds its keys, 10 would come before 9.
    EXPECT_LT(writer.Recipients()[0].identifier, writer.Recipients()[1].identifier);

    // The same dictionary written again with AES loses the RC4 entries.
    const StdSecurityData aes = Record(kVqCryptAES, 16, true);
    writer.SetSecurityData(doc, &aes);
    // Fills the dictionary that already holds the RC4 entries. Recipients and EncryptMetadata must
    // vanish from the top level, since AES keeps the envelopes inside the crypt filter and a stale
    // list would contradict them.
    writer.FillEncryptDict(doc, dict);
    EXPECT_EQ(Keys(dict), (std::vector<std::string>{"Length", "Filter", "SubFilter", "R", "V", "StrF", "StmF", "CF"}));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("SubFilter"))), Atom("adbe.pkcs7.s5"));
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, Atom("V"))), 4);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("StrF"))), Atom("DefaultCryptFilter"));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("StmF"))), Atom("DefaultCryptFilter"));
    const CosObj cf = VqCosDictGet(dict, Atom("CF"));
    EXPECT_EQ(Keys(cf), std::vector<std::string>{"DefaultCryptFilter"});
    const CosObj filter = VqCosDictGet(cf, Atom("DefaultCryptFilter"));
    // There is no EncryptMetadata entry because this record encrypts the metadata. With AES the
    // entry is written into the crypt filter when metadata stays in plain, whereas RC4 writes it
    // either way.
    EXPECT_EQ(Keys(filter), (std::vector<std::string>{"CFM", "Recipients"}));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(filter, Atom("CFM"))), Atom("AESV2"));
    EXPECT_EQ(Strings(VqCosDictGet(filter, Atom("Recipients"))), writer.BuiltEnvelopes());
}

// The key is the standard's: SHA-1 over the seed, every envelope in order and,
// with metadata in plain, four 0xFF bytes. Worked out here from the seed that
// the envelope holds, with none of the handler's code.
TEST_F(CertificateSecurityTest, KeyFollowsTheStandardAndMetadataInPlainChangesIt)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    Knows(a);
    Holds(c);
    // Collects the key of each combination of method and metadata setting. Every round has a
    // writer with its own seed, so the four keys must all differ.
    std::set<Bytes> keys;
    for (const ASInt32 method : {kVqCryptRC4, kVqCryptAES}) {
        for (const bool encryptMetadata : {true, false}) {
            SCOPED_TRACE(std::string(method == kVqCryptAES ? "AES" : "RC4") +
                         (encryptMetadata ? ", metadata encrypted" : ", metadata in plain"));
            CVqCertificateSecurity writer;
            Choose(writer, {{Id(c), -1}, {Id(a), -1}});
            const StdSecurityData record = Record(method, 16, encryptMetadata);
            writer.SetSecurityData(doc, &record);
            const CosObj dict = Write(writer);

            CVqCertificateSecurity reader;
            reader.OpenEncryptDict(nullptr, 0, dict);
            ASSERT_NE(reader.NewSecurityData(doc, dict), nullptr);
            EXPECT_EQ(reader.GetSecurityData()->encryptMetadata, encryptMetadata ? 1 : 0);

            vq::crypto::Sha1 hash;
            // The seed is looked for in a loop of its own, because it must enter the hash before
            // any envelope and the envelope that opens may be the second in the list. Hashing the
            // envelopes in the same loop would put the first one ahead of the seed.
            bool seedFound = false;
            for (const Bytes& envelope : reader.ReadRecipients()) {
                vq::crypto::Bytes content;
                if (!seedFound && vq::crypto::OpenEnvelope(envelope, {c.Id()}, content)) {
                    // An envelope holds 24 bytes: the 20 bytes of the seed, followed by 4 bytes of
                    // permissions. Only the seed is hashed directly; the permissions count through
                    // the envelopes themselves.
                    ASSERT_EQ(content.size(), 24u);
                    hash.Update(content.data(), 20);
                    seedFound = true;
                }
            }
            ASSERT_TRUE(seedFound);
            for (const Bytes& envelope : reader.ReadRecipients())
                hash.Update(envelope.data(), envelope.size());
            // These bytes come last, after all envelopes; at any other place the digest would be a
            // different one.
            if (!encryptMetadata)
                hash.Update("\xFF\xFF\xFF\xFF", 4);
            vq::crypto::Sha1Digest digest{};
            ASSERT_TRUE(hash.Final(digest));
            // SHA-1 gives 20 bytes and the key is the first 16 of them, matching the key length in
            // the record.
            const Bytes expected(digest.begin(), digest.begin() + 16);
            EXPECT_EQ(FileKey(reader, doc), expected);
            EXPECT_EQ(FileKey(writer, doc), expected);
            keys.insert(expected);
        }
    }
    EXPECT_EQ(keys.size(), 4u);
}

// A seed that can be guessed (from the time of the save, say) gives the key
// away: handlers made in the same moment must still draw different seeds.
TEST_F(CertificateSecurityTest, EveryHandlerDrawsItsOwnSecureSeed)
{
    const auto& c = Person("Carol");
    Holds(c);
    std::set<Bytes> seeds;
    for (int i = 0; i < 4; ++i) {
        CVqCertificateSecurity writer;
        Choose(writer, {{Id(c), -1}});
        const StdSecurityData record = Record(kVqCryptRC4, 16, true);
        writer.SetSecurityData(doc, &record);
        Write(writer);
        ASSERT_EQ(writer.BuiltEnvelopes().size(), 1u);
        vq::crypto::Bytes content;
        ASSERT_TRUE(vq::crypto::OpenEnvelope(writer.BuiltEnvelopes()[0], {c.Id()}, content));
        const Bytes seed(content.begin(), content.begin() + 20);
        // Rules out a seed buffer that was never filled, which would come out as 20 zero bytes.
        EXPECT_NE(seed, Bytes(20, 0));
        seeds.insert(seed);
    }
    // The set drops duplicates, so four entries remain only if no two handlers drew the same seed.
    EXPECT_EQ(seeds.size(), 4u);
}

// The key depends on the seed, the envelopes and the metadata setting, so a document stays
// readable only if all three survive a save. The test saves again with the same writer, then with
// a changed setting, and last with a handler that has only read the dictionary.
TEST_F(CertificateSecurityTest, ResavingWithTheRecipientsReadBackKeepsTheKey)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    Knows(a);
    Holds(c);
    CVqCertificateSecurity writer;
    Choose(writer, {{Id(a), -1}, {Id(c), -1}});
    const StdSecurityData record = Record(kVqCryptAES, 16, true);
    writer.SetSecurityData(doc, &record);
    const CosObj first = Write(writer);
    const Bytes key = FileKey(writer, doc);

    // Saving again with the same handler writes the same envelopes, so the
    // key the strings were encrypted with still matches the dictionary.
    const CosObj again = Write(writer);
    // For AES, where the envelopes lie under CF, DefaultCryptFilter and Recipients.
    const auto recipientsOf = [](CosObj dict) {
        return Strings(VqCosDictGet(VqCosDictGet(VqCosDictGet(dict, Atom("CF")), Atom("DefaultCryptFilter")),
                                    Atom("Recipients")));
    };
    EXPECT_EQ(recipientsOf(again), recipientsOf(first));
    EXPECT_EQ(FileKey(writer, doc), key);

    // An input of the key changed between two saves: the next save's key is
    // the one a reader computes from what that save writes.
    const StdSecurityData plainMetadata = Record(kVqCryptAES, 16, false);
    writer.SetSecurityData(doc, &plainMetadata);
    const CosObj changed = Write(writer);
    CVqCertificateSecurity changedReader;
    changedReader.OpenEncryptDict(nullptr, 0, changed);
    ASSERT_NE(changedReader.NewSecurityData(doc, changed), nullptr);
    EXPECT_EQ(changedReader.GetSecurityData()->encryptMetadata, 0);
    // Write has to work out the key anew after the setting changed. A key kept from the first save
    // would not match the dictionary that was just filled.
    EXPECT_EQ(FileKey(writer, doc), FileKey(changedReader, doc));
    EXPECT_NE(FileKey(writer, doc), key);
    // Putting the first record back must bring back the first key. That works only if the seed and
    // the envelopes were kept through the change and not drawn again.
    writer.SetSecurityData(doc, &record);
    Write(writer);
    EXPECT_EQ(FileKey(writer, doc), key);

    // Opened, then saved without new recipients: the read envelopes and seed.
    CVqCertificateSecurity opened;
    opened.OpenEncryptDict(nullptr, 0, first);
    ASSERT_NE(opened.NewSecurityData(doc, first), nullptr);
    // No recipients were chosen for this handler, so it writes the envelopes it read. The key
    // stays the same because the seed came out of the opened envelope.
    const CosObj resaved = Write(opened);
    EXPECT_EQ(recipientsOf(resaved), recipientsOf(first));
    EXPECT_EQ(FileKey(opened, doc), key);

    CVqCertificateSecurity reader;
    reader.OpenEncryptDict(nullptr, 0, resaved);
    ASSERT_NE(reader.NewSecurityData(doc, resaved), nullptr);
    EXPECT_EQ(FileKey(reader, doc), key);
    EXPECT_EQ(RoundTrip(opened, reader, 4, 16), "Quarterly figures");
}

// Choosing new recipients draws a new seed for them, while the document that
// is open keeps being read with the key of the envelopes it was opened with.
TEST_F(CertificateSecurityTest, NewRecipientsGetANewSeedAndTheOpenDocumentItsOldKey)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    Knows(a);
    Holds(c);
    CVqCertificateSecurity writer;
    Choose(writer, {{Id(a), -1}, {Id(c), -1}});
    const StdSecurityData record = Record(kVqCryptRC4, 16, true);
    writer.SetSecurityData(doc, &record);
    const CosObj dict = Write(writer);
    const Bytes oldKey = FileKey(writer, doc);

    CVqCertificateSecurity handler;
    handler.OpenEncryptDict(nullptr, 0, dict);
    ASSERT_NE(handler.NewSecurityData(doc, dict), nullptr);
    Choose(handler, {{Id(c), -1}});  // Alice is taken off
    // Choosing alone must not touch the key, because objects of the open document still have to be
    // decrypted with it. The new key takes over once Write has built the new envelopes, so FileKey
    // is asked both before and after that call.
    EXPECT_EQ(FileKey(handler, doc), oldKey);

    const CosObj resaved = Write(handler);
    const Bytes newKey = FileKey(handler, doc);
    EXPECT_NE(newKey, oldKey);
    ASSERT_EQ(handler.BuiltEnvelopes().size(), 1u);
    vq::crypto::Bytes oldContent, newContent;
    // The envelopes are ordered by identifier, so which of the two is Carol's is not known
    // beforehand. Both are tried, and the first that opens fills oldContent.
    ASSERT_TRUE(vq::crypto::OpenEnvelope(Strings(VqCosDictGet(dict, Atom("Recipients")))[0], {c.Id()}, oldContent) ||
                vq::crypto::OpenEnvelope(Strings(VqCosDictGet(dict, Atom("Recipients")))[1], {c.Id()}, oldContent));
    ASSERT_TRUE(vq::crypto::OpenEnvelope(handler.BuiltEnvelopes()[0], {c.Id()}, newContent));
    // Compares the 20 seed bytes and leaves out the permissions that follow them.
    EXPECT_NE(Bytes(oldContent.begin(), oldContent.begin() + 20), Bytes(newContent.begin(), newContent.begin() + 20));

    CVqCertificateSecurity reader;
    reader.OpenEncryptDict(nullptr, 0, resaved);
    ASSERT_NE(reader.NewSecurityData(doc, resaved), nullptr);
    EXPECT_EQ(FileKey(reader, doc), newKey);
}

// Setting recipients for one document must not encrypt another for them.
TEST_F(CertificateSecurityTest, TwoDocumentsKeepTheirOwnRecipients)
{
    const auto& a = Person("Alice");
    const auto& b = Person("Bob");
    Knows(a);
    Holds(b);
    CVqCertificateSecurity first, second;
    Choose(first, {{Id(a), -1}});
    // Both handlers are given their recipients before either writes. If the choice were shared
    // between handlers, the first would now list the second's recipient.
    Choose(second, {{Id(b), -4}});
    ASSERT_EQ(first.Recipients().size(), 1u);
    EXPECT_EQ(first.Recipients()[0].identifier, Id(a));
    ASSERT_EQ(second.Recipients().size(), 1u);
    EXPECT_EQ(second.Recipients()[0].identifier, Id(b));

    const StdSecurityData record = Record(kVqCryptRC4, 16, true);
    first.SetSecurityData(doc, &record);
    const CosObj forAlice = Write(first);
    EXPECT_EQ(first.BuiltEnvelopes().size(), 1u);
    // The user holds Bob's key only: Alice's document must stay shut.
    CVqCertificateSecurity reader;
    reader.OpenEncryptDict(nullptr, 0, forAlice);
    EXPECT_EQ(reader.NewSecurityData(doc, forAlice), nullptr);
}

// A file must never be encrypted for the wrong person: a recipient whose
// identifier names no certificate, or two, is left out and reported.
TEST_F(CertificateSecurityTest, RecipientsThatDoNotNameExactlyOneCertificateAreLeftOutAndReported)
{
    const auto& a = Person("Alice");
    const auto& c = Person("Carol");
    const auto impostor = vqtest::Identity("Alice", "1", Person("Mallory").key.Pem());
    // A precondition of the test: the same name with another person's key yields the same
    // identifier, so the identifier alone cannot tell the two certificates apart.
    ASSERT_EQ(Id(impostor), Id(a));
    Knows(a);
    Holds(c);
    // The second certificate goes into the other store. The clash is found only if the handler
    // searches both stores and does not stop at the first match.
    ASSERT_TRUE(my.Add(impostor.cert, impostor.key, ""));
    const StdSecurityData record = Record(kVqCryptRC4, 16, true);

    CVqCertificateSecurity both;
    Choose(both, {{Id(a), -1}, {Id(c), -1}});
    both.SetSecurityData(doc, &record);
    const CosObj dict = Write(both);
    // The ambiguous recipient is dropped and the save goes on for the other one. This is reported
    // in the error list but not raised, since one recipient is left.
    EXPECT_EQ(Strings(VqCosDictGet(dict, Atom("Recipients"))).size(), 1u);
    ASSERT_EQ(both.BuiltEnvelopes().size(), 1u);
    vq::crypto::Bytes content;
    EXPECT_TRUE(vq::crypto::OpenEnvelope(both.BuiltEnvelopes()[0], {c.Id()}, content));
    EXPECT_NE(LastReport().find("two certificates have the identifier " + std::to_string(Id(a))), std::string::npos)
        << LastReport();
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x10000001);

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, ASInt32>> cab;
        const char* reported;
    } const cases[] = {
        {"two certificates", {{std::to_string(Id(a)), -1}}, "two certificates have the identifier"},
        {"no certificate", {{std::to_string(Id(Person("Zoe"))), -1}}, "no certificate has the identifier"},
        {"not an identifier", {{"alice", -1}}, "is not a certificate identifier"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Taken before the handler exists, so that a report left by an earlier case with a similar
        // text cannot satisfy the check at the end.
        const ASInt32 mark = CVqLibError::EntryCount();
        CVqCertificateSecurity only;
        Choose(only, t.cab);
        only.SetSecurityData(doc, &record);
        // Nobody left to write for: refused rather than a file nobody opens.
        const bool listed = !only.Recipients().empty();
        // The refusal depends on how far the recipient got. If it is still listed, building the
        // envelopes fails, with code 0. If choosing already dropped it, the handler has no
        // recipients and answers like one that was never given any, with 0x40000001.
        ExpectRaise([&] { Write(only); },
                    listed ? "Certificate security: calling of EnvelopData() failed" : "Undefined operation on document",
                    listed ? 0 : 0x40000001);
        EXPECT_TRUE(ReportedSince(mark, t.reported));
    }
}

TEST_F(CertificateSecurityTest, DictionariesWithoutRecipientsAreRefused)
{
    struct Case {
        const char* name;
        const char* recipients;  // "missing", "null", "empty", "number"
        bool inCryptFilter;
        const char* message;     // nullptr: read, nothing raised
    } const cases[] = {
        {"missing", "missing", false, "Access error"},
        {"null", "null", false, "No recipients defined"},
        {"empty", "empty", false, "No recipients defined"},
        {"missing in the crypt filter", "missing", true, "Access error"},
        {"empty in the crypt filter", "empty", true, "No recipients defined"},
        {"no strings in the array", "number", false, nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const CosObj dict = VqCosNewDict(doc, 0, 4);
        VqCosDictPut(dict, Atom("Filter"), VqCosNewName(doc, 0, Atom("Adobe.PubSec")));
        CosObj holder = dict;
        // With a crypt filter the recipients are expected one level deeper, so holder moves from
        // the dictionary to the filter and the code below fills whichever it points to.
        if (t.inCryptFilter) {
            holder = VqCosNewDict(doc, 0, 2);
            VqCosDictPut(holder, Atom("CFM"), VqCosNewName(doc, 0, Atom("AESV2")));
            const CosObj cf = VqCosNewDict(doc, 0, 1);
            VqCosDictPut(cf, Atom("DefaultCryptFilter"), holder);
            VqCosDictPut(dict, Atom("CF"), cf);
        }
        // For "missing", neither branch below applies and the entry is left out altogether. This
        // differs from a null or empty entry, which raises another message.
        const std::string kind = t.recipients;
        if (kind == "null") {
            // A reference to an object that is gone, which reads as null.
            const CosObj gone = VqCosNewArray(doc, 1, 0);
            VqCosDictPut(holder, Atom("Recipients"), gone);
            // Destroyed only after it was put into the dictionary, so that the entry stays as a
            // reference to nothing.
            VqCosObjDestroy(gone);
        } else if (kind == "empty" || kind == "number") {
            const CosObj array = VqCosNewArray(doc, 0, 1);
            if (kind == "number")
                VqCosArrayPut(array, 0, VqCosNewInteger(doc, 0, 5));
            VqCosDictPut(holder, Atom("Recipients"), array);
        }
        CVqCertificateSecurity handler;
        if (t.message) {
            ExpectRaise([&] { handler.OpenEncryptDict(nullptr, 0, dict); }, t.message, 0x40000001);
        } else {
            // An array with one integer is not empty, so it passes the check for recipients. The
            // element is no string and is skipped, which leaves a handler without envelopes that
            // cannot be opened.
            handler.OpenEncryptDict(nullptr, 0, dict);
            EXPECT_TRUE(handler.ReadRecipients().empty());
            EXPECT_EQ(handler.OpenEnvelope(), 0);
        }
    }

    // CF without the default crypt filter: nothing is read, nothing opens.
    const CosObj dict = VqCosNewDict(doc, 0, 2);
    VqCosDictPut(dict, Atom("CF"), VqCosNewDict(doc, 0, 1));
    CVqCertificateSecurity handler;
    handler.OpenEncryptDict(nullptr, 0, dict);
    EXPECT_TRUE(handler.ReadRecipients().empty());
    EXPECT_EQ(handler.GetCryptMethod(), kVqCryptRC4);
    EXPECT_EQ(handler.OpenEnvelope(), 0);
    EXPECT_EQ(handler.NewSecurityData(doc, dict), nullptr);
}

TEST_F(CertificateSecurityTest, OperationsOutOfOrderAreRefused)
{
    // The same handler serves all the steps, so their order counts: the refusals for missing
    // recipients and a missing key need a handler that has been given nothing yet.
    CVqCertificateSecurity handler;
    ExpectRaise([&] { Write(handler); }, "Undefined operation on document", 0x40000001);
    ExpectRaise([&] { FileKey(handler, doc); }, "Certificate security: you must call EvelopData as first.",
                0x40000001);
    // GetObjectKey hands its result to the caller, so the call is wrapped in a free in case it
    // returns a key instead of raising.
    ExpectRaise([&] { VqASMemFree(handler.GetObjectKey(1, 0, kVqCryptRC4)); },
                "Certificate security: you must call EvelopData as first.", 0x40000001);

    VqCosDocSetPDFVersion(doc, 0x00010002);
    const StdSecurityData record = Record(kVqCryptRC4, 16, true);
    ExpectRaise([&] { handler.SetSecurityData(doc, &record); }, "Certificate security: unsupported version of pdf",
                0x40010025);
    // The version is raised before the next check, so that the odd key length is the reason for
    // the refusal and not the version again. The length 7 is neither 5 nor 16.
    VqCosDocSetPDFVersion(doc, 0x00010003);
    const StdSecurityData oddKey = Record(kVqCryptRC4, 7, true);
    ExpectRaise([&] { handler.SetSecurityData(doc, &oddKey); }, "Security: Encyption kay must be 16 or 5 bytes.",
                0x4003004C);
    // A blank record asks for the usual 16-byte key and RC4.
    StdSecurityData* blank = handler.NewSecurityData(doc, CosObj{0, nullptr});
    ASSERT_NE(blank, nullptr);
    // Pins the size of the record in bytes; adding or widening a field shows up here.
    EXPECT_EQ(blank->size, 548);
    handler.SetSecurityData(doc, blank);
    // Without a dictionary the blank record belongs to the caller. It is freed before the handler
    // is asked again, so the answers below must come from the handler's own copy.
    VqASMemFree(blank);
    EXPECT_EQ(handler.GetKeyLength(), 16);
    EXPECT_EQ(handler.GetCryptMethod(), kVqCryptRC4);
    EXPECT_EQ(handler.GetHandlerName(), Atom("PubSec"));
}

TEST_F(CertificateSecurityTest, StateCopiedOutAndPutBackKeepsTheKey)
{
    const auto& c = Person("Carol");
    Holds(c);
    CVqCertificateSecurity writer;
    Choose(writer, {{Id(c), -1}});
    // AES rather than the default RC4, so the method must really travel with the saved state for
    // the keys to agree.
    const StdSecurityData record = Record(kVqCryptAES, 16, false);
    writer.SetSecurityData(doc, &record);
    const CosObj dict = Write(writer);
    CVqCertificateSecurity opened;
    opened.OpenEncryptDict(nullptr, 0, dict);
    ASSERT_NE(opened.NewSecurityData(doc, dict), nullptr);
    const std::vector<ASUns8> state = opened.SaveState();

    CVqCertificateSecurity copy;
    ASSERT_TRUE(copy.LoadState(state.data(), state.size()));
    copy.SetKeepPasswords(1);
    // The copy never read a dictionary. It opens the envelope from the loaded state alone, with
    // the private key that is still in the store.
    EXPECT_EQ(copy.OpenEnvelope(), 1);
    EXPECT_EQ(FileKey(copy, doc), FileKey(writer, doc));

    const std::vector<ASUns8> cut(state.begin(), state.end() - 1);
    // A state cut short by one byte, or an empty one, is refused with false and without a raise.
    // The refusal must leave the handler as it was, which is why the key is compared once more
    // afterwards.
    EXPECT_FALSE(copy.LoadState(cut.data(), cut.size()));
    EXPECT_FALSE(copy.LoadState(nullptr, 0));
    EXPECT_EQ(FileKey(copy, doc), FileKey(writer, doc));
}

}  // namespace
