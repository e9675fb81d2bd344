// The password handler over encryption dictionaries built in memory from the
// values qpdf wrote: authorization with every kind of password, security set
// for a save and read back, the dictionary it writes, and its refusals.

#include "core/cos/security/CVqStandardSecurity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"
#include "tests/core/as/FileTestSupport.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"

namespace {

using vqtest::Hex;
using vqtest::LastReport;
using vqtest::StdSecurityFixture;
using vqtest::ToHex;

// Gives each test a new document in `doc`, closed again in TearDown. The non-static helpers build
// their objects in whatever document `doc` points to at that moment, so a test that works on a
// second document swaps `doc` first and puts it back afterwards.
class StandardSecurityTest : public vqtest::CoreFilesTest {
protected:
    void SetUp() override { doc = VqCosDocCreate(0); }
    void TearDown() override
    {
        if (doc)
            VqCosDocClose(doc);
    }

    static ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

    // The length is passed explicitly because O, U and ID values are binary and may hold zero
    // bytes. The string belongs to the current `doc`.
    CosObj String(const std::vector<ASUns8>& bytes)
    {
        return VqCosNewString(doc, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<ASInt32>(bytes.size()));
    }

    // The fixture's encryption dictionary, as an indirect object of `doc`.
    CosObj EncryptDict(const StdSecurityFixture& f, bool efOpen = false)
    {
        const CosObj dict = VqCosNewDict(doc, 1, 10);
        VqCosDictPut(dict, Atom("Filter"), VqCosNewName(doc, 0, Atom("Standard")));
        VqCosDictPut(dict, Atom("R"), VqCosNewInteger(doc, 0, f.R));
        VqCosDictPut(dict, Atom("V"), VqCosNewInteger(doc, 0, f.V));
        VqCosDictPut(dict, Atom("P"), VqCosNewInteger(doc, 0, f.P));
        VqCosDictPut(dict, Atom("Length"), VqCosNewInteger(doc, 0, f.lengthBits));
        VqCosDictPut(dict, Atom("O"), String(Hex(f.O)));
        VqCosDictPut(dict, Atom("U"), String(Hex(f.U)));
        // Crypt filters come in with revision 4. For lower revisions the algorithm follows from V
        // and Length alone, so these entries stay out.
        if (f.R == 4) {
            const CosObj stdcf = VqCosNewDict(doc, 0, 3);
            VqCosDictPut(stdcf, Atom("CFM"), VqCosNewName(doc, 0, Atom(f.method == 2 ? "AESV2" : "V2")));
            VqCosDictPut(stdcf, Atom("AuthEvent"), VqCosNewName(doc, 0, Atom(efOpen ? "EFOpen" : "DocOpen")));
            // This Length counts bytes, while the Length of the encryption dictionary above counts
            // bits: 16 here corresponds to 128 there.
            VqCosDictPut(stdcf, Atom("Length"), VqCosNewInteger(doc, 0, 16));
            const CosObj cf = VqCosNewDict(doc, 0, 1);
            VqCosDictPut(cf, Atom("StdCF"), stdcf);
            VqCosDictPut(dict, Atom("CF"), cf);
            VqCosDictPut(dict, Atom("StrF"), VqCosNewName(doc, 0, Atom("StdCF")));
            VqCosDictPut(dict, Atom("StmF"), VqCosNewName(doc, 0, Atom("StdCF")));
            // Written only when false, because a missing EncryptMetadata means true. Fixtures with
            // encrypted metadata thereby exercise the default.
            if (!f.encryptMetadata)
                VqCosDictPut(dict, Atom("EncryptMetadata"), VqCosNewBoolean(doc, 0, 0));
        }
        return dict;
    }

    // The trailer's ID: the first element given, a different second one.
    void PutID(const std::vector<ASUns8>& first)
    {
        // Only the first ID element goes into the file key. The second differs so that code
        // picking the wrong element produces keys that do not match the fixtures.
        const CosObj array = VqCosNewArray(doc, 0, 2);
        VqCosArrayPut(array, 0, String(first));
        VqCosArrayPut(array, 1, String(Hex("b07a4d3c91e2f6850c7d1e3a9f4b6c20")));
        VqCosDictPut(CosDocGetTrailer(doc), Atom("ID"), array);
    }

    // The fixture's Info title read back through the handler's object key.
    static std::string DecryptedTitle(CVqSecurity& handler, const StdSecurityFixture& f)
    {
        const auto stored = Hex(f.encryptedTitle);
        std::vector<ASUns8> plain;
        // The title is a string of object `infoNumber`, generation 0, and both numbers go into the
        // object key. A refusal comes back as text that cannot pass for the title, so the caller's
        // comparison reports it.
        if (!handler.DecryptObjectData(f.infoNumber, 0, stored.data(), static_cast<ASInt64>(stored.size()), plain))
            return "(refused)";
        return {plain.begin(), plain.end()};
    }

    // Builds the settings record a save is given. Both passwords are marked as changed, so the
    // handler takes the texts as new; a test that wants the old ones kept has to clear those flags
    // itself.
    static StdSecurityData Record(const char* user, const char* owner, ASInt32 P, ASInt32 n, ASInt32 R,
                                  bool encryptMetadata = true, ASInt32 method = kVqCryptRC4)
    {
        StdSecurityData d;
        // Zeroing first matters for the password buffers: strncpy copies at most one byte less
        // than the buffer holds, so the last byte stays zero and long texts are still terminated.
        std::memset(&d, 0, sizeof(d));
        d.size = sizeof(d);
        d.userPasswordChanged = 1;
        d.ownerPasswordChanged = 1;
        std::strncpy(d.userPassword, user, sizeof(d.userPassword) - 1);
        std::strncpy(d.ownerPassword, owner, sizeof(d.ownerPassword) - 1);
        d.permissions = P;
        d.keyLength = n;
        d.revision = R;
        d.encryptMetadata = encryptMetadata ? 1 : 0;
        d.cryptMethod = method;
        return d;
    }

    CosDoc doc = nullptr;
};

// Tries four passwords on each fixture and works out the expected result from the fixture itself.
// Authorize returns 0 for a refusal, -1 for the owner's full access, and otherwise the user's
// permission bits.
TEST_F(StandardSecurityTest, AuthorizesUserOwnerEmptyAndWrongPasswordsOfEveryRevision)
{
    ASSERT_NE(doc, nullptr);
    ASSERT_FALSE(vqtest::StdSecurityFixtures().empty());
    for (const auto& f : vqtest::StdSecurityFixtures()) {
        SCOPED_TRACE(f.name);
        const auto id = Hex(f.id);
        PutID(id);
        const CosObj dict = EncryptDict(f);
        const std::string user = f.user;
        const std::string owner = f.owner;
        struct Attempt {
            const char* label;
            std::string password;
        } attempts[] = {{"user", user}, {"owner", owner}, {"empty", ""}, {"wrong", "not the password"}};
        for (const Attempt& a : attempts) {
            SCOPED_TRACE(a.label);
            ASInt32 expected = 0;
            // The owner is compared first because a match there grants more. An empty owner text
            // is passed over, so that the "empty" attempt is judged as a user password. A user
            // password that also serves as owner password still yields -1. For a plain user the
            // result is P with bit 1 set, for example -2092 | 1 = -2091.
            if (!owner.empty() && a.password == owner)
                expected = -1;
            else if (a.password == user)
                expected = f.SameOwnerAndUser() ? -1 : (f.P | 1);

            // A new handler for each attempt, so that a key found with one password cannot make a
            // later, wrong one look accepted.
            CVqStandardSecurity handler;
            handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), dict);
            EXPECT_EQ(handler.GetKeyLength(), f.n());
            EXPECT_EQ(handler.GetCryptMethod(), f.method);
            EXPECT_EQ(handler.GetSecurityData()->encryptMetadata, f.encryptMetadata ? 1 : 0);

            EXPECT_EQ(handler.Authorize(doc, 0, a.password.c_str()), expected);
            if (expected == 0) {
                // A refused empty password tells that the document really has passwords, and both
                // flags must show it.
                if (a.password.empty()) {
                    EXPECT_EQ(handler.GetSecurityData()->hasUserPassword, 1);
                    EXPECT_EQ(handler.GetSecurityData()->hasOwnerPassword, 1);
                }
                continue;
            }
            EXPECT_EQ(handler.GetPermissions(), expected == -1 ? -1 : (f.P | 1));
            // Whichever password opened it, the file key is the one qpdf
            // computed and the document's strings read back.
            EXPECT_EQ(ToHex(handler.GetFileKey(), static_cast<std::size_t>(f.n())), f.fileKey);
            EXPECT_EQ(DecryptedTitle(handler, f), vqtest::kFixtureTitle);
            char* text = handler.GetPasswordText();
            EXPECT_EQ(text ? std::string(text) : std::string(), a.password);
            // The text returned by GetPasswordText belongs to the caller and is released with the
            // library's own free function. A null text was compared above as an empty password.
            VqASMemFree(text);
        }
    }
}

// Checks that a handler survives a refusal and can move from user to owner access without being
// reopened. The title is decrypted after both successful calls, since the second one sets up the
// key again by another route.
TEST_F(StandardSecurityTest, OwnerPasswordAfterTheUserPasswordStillKeysTheFile)
{
    // One handler tried with each password in turn, as a host retries.
    const auto& f = vqtest::StdSecurityFixtures().front();
    const auto id = Hex(f.id);
    PutID(id);
    CVqStandardSecurity handler;
    handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), EncryptDict(f));
    EXPECT_EQ(handler.Authorize(doc, 0, "wrong"), 0);
    EXPECT_EQ(handler.Authorize(doc, 0, f.user), f.P | 1);
    EXPECT_EQ(DecryptedTitle(handler, f), vqtest::kFixtureTitle);
    // CheckUserPassword returns 0 for a match, the reverse of Authorize, where 0 means refused.
    EXPECT_EQ(handler.CheckUserPassword(f.user), 0);
    EXPECT_NE(handler.CheckUserPassword(f.owner), 0);
    EXPECT_EQ(handler.Authorize(doc, 0, f.owner), -1);
    EXPECT_EQ(DecryptedTitle(handler, f), vqtest::kFixtureTitle);
    EXPECT_EQ(handler.CheckUserPassword(f.user), 0) << "the owner password recovered the user password";
}

// With AuthEvent set to EFOpen, a password is wanted only for embedded files, so opening the
// document itself must succeed without one.
TEST_F(StandardSecurityTest, EmbeddedFilesOnlyDocumentsOpenWithoutDecryption)
{
    const StdSecurityFixture* aes = nullptr;
    for (const auto& f : vqtest::StdSecurityFixtures())
        if (std::string(f.name) == "r4-aes-128")
            aes = &f;
    ASSERT_NE(aes, nullptr);
    const auto id = Hex(aes->id);
    const CosObj dict = EncryptDict(*aes, /*efOpen=*/true);
    {
        CVqStandardSecurity handler;
        handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), dict);
        // The empty password yields the user's permissions, and the decrypt flag stays 0 because
        // no content key has been established this way. No document is passed, as the dictionary
        // was already read by OpenEncryptDict.
        EXPECT_EQ(handler.Authorize(nullptr, 0, ""), aes->P | 1);
        EXPECT_EQ(handler.GetDecryptFlag(), 0);
    }
    {
        CVqStandardSecurity handler;
        handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), dict);
        // Giving the owner password must still lead to full access; the shortcut for the empty
        // password may not hide it.
        EXPECT_EQ(handler.Authorize(nullptr, 0, aes->owner), -1);
        EXPECT_EQ(handler.GetPermissions(), -1);
    }
}

// Runs the save side against known values: the same passwords, permissions and ID must give the
// same O, U and file key. Then it writes the dictionary and has a separate handler open it, so
// writer and reader are checked against each other as well.
TEST_F(StandardSecurityTest, SecuritySetForASaveMakesTheValuesQpdfMade)
{
    for (const auto& f : vqtest::StdSecurityFixtures()) {
        SCOPED_TRACE(f.name);
        const CosDoc saved = VqCosDocCreate(0);
        ASSERT_NE(saved, nullptr);
        // The helpers build in `doc`, so it points to the new document for the length of this
        // pass. It is set back at the end, where TearDown expects the original.
        const CosDoc mine = doc;
        doc = saved;
        const auto id = Hex(f.id);
        // The ID has to be in the trailer before SetSecurityData, which derives the keys from it.
        // Without one the handler creates a random ID and no fixture value could match.
        PutID(id);

        CVqStandardSecurity handler;
        StdSecurityData* blank = handler.NewSecurityData(doc, CosObj{});
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->size, 548);
        *blank = Record(f.user, f.owner, f.P, f.n(), f.R, f.encryptMetadata, f.method);
        handler.SetSecurityData(doc, blank);
        // The record from NewSecurityData is the caller's to free. The checks below read through
        // GetSecurityData, so the handler must work from its own copy and not from this block.
        VqASMemFree(blank);

        const StdSecurityData* data = handler.GetSecurityData();
        // After SetSecurityData the password fields no longer hold text: their first 32 bytes are
        // the O and U values.
        EXPECT_EQ(ToHex(reinterpret_cast<const ASUns8*>(data->ownerPassword), 32), f.O);
        // O and U replace the password texts entirely.
        EXPECT_EQ(std::string(data->ownerPassword + 32, 224), std::string(224, '\0'));
        EXPECT_EQ(std::string(data->userPassword + 32, 224), std::string(224, '\0'));
        // Revision 2 defines all 32 bytes of U. Later revisions define the first 16 and leave the
        // rest as arbitrary padding, so only 16 bytes, or 32 hex digits, can be compared.
        const std::size_t defined = f.R == 2 ? 32 : 16;
        EXPECT_EQ(ToHex(reinterpret_cast<const ASUns8*>(data->userPassword), defined),
                  std::string(f.U).substr(0, 2 * defined));
        EXPECT_EQ(handler.GetV(), f.V);
        const ASUns8* key = nullptr;
        ASInt32 length = 0, code = 0;
        handler.GetCryptKey(doc, &key, &length, &code);
        EXPECT_EQ(ToHex(key, static_cast<std::size_t>(length)), f.fileKey);
        // The method code is 4 for AES, which needs revision 4, and 3 for RC4. The same codes are
        // handed to MakeSaveKey further down.
        EXPECT_EQ(code, f.R == 4 && f.method == 2 ? 4 : 3);

        // The dictionary it writes reads back, and opens with both passwords.
        const CosObj written = VqCosNewDict(doc, 1, 10);
        handler.FillEncryptDict(doc, written);
        EXPECT_EQ(VqCosNameValue(VqCosDictGet(written, Atom("Filter"))), Atom("Standard"));
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(written, Atom("Length"))), f.lengthBits);
        EXPECT_EQ(VqCosDictKnown(written, Atom("CF")), f.R == 4 ? 1 : 0);
        // At revision 4 the handler writes EncryptMetadata whether it is true or false, unlike
        // EncryptDict in this fixture, which writes only false.
        EXPECT_EQ(VqCosDictKnown(written, Atom("EncryptMetadata")), f.R == 4 ? 1 : 0);
        EXPECT_EQ(VqCosStringGetHexFlag(VqCosDictGet(written, Atom("O"))), 0);
        const auto values = CVqStandardSecurity::ReadEncryptDict(written);
        EXPECT_EQ(values.R, f.R);
        EXPECT_EQ(values.V, f.V);
        EXPECT_EQ(values.P, f.P);
        EXPECT_EQ(values.method, f.method);
        // Below revision 4 the entry does not exist, so reading gives the default of true whatever
        // the fixture says.
        EXPECT_EQ(values.encryptMetadata, f.R == 4 ? f.encryptMetadata : true);

        // A string sealed with the save key opens with the key of a reader.
        CVqSecurity::SaveKey saveKey;
        // The second number is that of the encryption dictionary, whose own strings must stay
        // plain. 99 merely has to differ from the title's object number, or the key would be
        // refused.
        ASSERT_TRUE(handler.MakeSaveKey(f.infoNumber, 99, code, length, &saveKey));
        const std::string title = vqtest::kFixtureTitle;
        std::vector<ASUns8> sealed;
        ASSERT_TRUE(CVqSecurity::EncryptObjectData(saveKey, reinterpret_cast<const ASUns8*>(title.data()),
                                                   static_cast<ASInt64>(title.size()), sealed));
        for (const char* password : {f.user, f.owner}) {
            SCOPED_TRACE(password);
            CVqStandardSecurity reader;
            reader.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), written);
            // A nonzero result is enough here, as user and owner results differ; the decryption
            // below proves that both passwords lead to the same file key.
            EXPECT_NE(reader.Authorize(doc, 0, password), 0);
            std::vector<ASUns8> plain;
            ASSERT_TRUE(reader.DecryptObjectData(f.infoNumber, 0, sealed.data(),
                                                 static_cast<ASInt64>(sealed.size()), plain));
            EXPECT_EQ(std::string(plain.begin(), plain.end()), title);
        }
        VqCosDocClose(doc);
        doc = mine;
    }
}

TEST_F(StandardSecurityTest, SettingsItRefusesOrCompletes)
{
    // A zero in `n` or `R` asks for the default, which is 5 bytes and revision 2. V is then
    // derived: 5 bytes give V 1, 16 bytes give V 2, and revision 4 gives V 4. That is why 16 bytes
    // with revision 0 fails: the revision becomes 2, which does not go with V 2.
    struct Case {
        const char* name;
        ASInt32 n, R;
        const char* message;  // null: accepted
        ASErrorCode code;
        ASInt32 n2, R2, V2;   // the settings it completes to
    } cases[] = {
        {"all defaults: 40-bit revision 2", 0, 0, nullptr, 0, 5, 2, 1},
        {"40-bit revision 3", 5, 3, nullptr, 0, 5, 3, 1},
        {"128-bit revision 3", 16, 3, nullptr, 0, 16, 3, 2},
        {"revision 4", 16, 4, nullptr, 0, 16, 4, 4},
        {"128-bit with the default revision", 16, 0,
         "Security: Combination V2, R2, key=16 are not allowed. for 16bytes keys user R3", 0x40010025, 0, 0, 0},
        {"revision 5", 16, 5, "Security:Only revisions 2, 3 and 4 are supported.", 0x40010025, 0, 0, 0},
        {"revision 1", 5, 1, "Security:Only revisions 2, 3 and 4 are supported.", 0x40010025, 0, 0, 0},
        {"7-byte key", 7, 3, "Security: Encyption kay must be 16 or 5 bytes.", 0x4003004C, 0, 0, 0},
    };
    PutID(Hex("5c1e9a7f03d2b84be6f1a09c7d3e2b58"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVqStandardSecurity handler;
        const StdSecurityData record = Record("u", "o", -4, c.n, c.R);
        if (c.message) {
            // Caught by hand, not with EXPECT_THROW, because both the error code and the reported
            // message are compared.
            try {
                handler.SetSecurityData(doc, &record);
                ADD_FAILURE() << "accepted";
            } catch (const CVqException& e) {
                EXPECT_EQ(e.Code(), c.code);
                EXPECT_EQ(LastReport(), c.message);
            }
            // A refused record has no completed settings, so the zeros in its last three columns
            // are not checked.
            continue;
        }
        handler.SetSecurityData(doc, &record);
        EXPECT_EQ(handler.GetKeyLength(), c.n2);
        EXPECT_EQ(handler.GetSecurityData()->revision, c.R2);
        EXPECT_EQ(handler.GetV(), c.V2);
    }
}

// Covers what a change of security does to things that already exist: the version of the document,
// the values a handler read earlier, and the entries of a dictionary that is filled a second time.
TEST_F(StandardSecurityTest, NewKeysRaiseOldVersionsAndChangedSecurityFollowsTheNewSettings)
{
    PutID(Hex("5c1e9a7f03d2b84be6f1a09c7d3e2b58"));
    struct Case {
        const char* name;
        // The major version is in the upper 16 bits and the minor in the lower, so 0x00010003 is
        // 1.3. In these cases revision 3 lifts 1.3 to 1.6 even with 40-bit keys, revision 2 leaves
        // it at 1.3, and 1.5 with revision 4 stays put.
        ASUns32 before;
        ASInt32 n, R;
        ASUns32 after;
    } cases[] = {
        {"1.3 with 128-bit keys", 0x00010003, 16, 3, 0x00010006},
        {"1.3 with 40-bit revision 2", 0x00010003, 5, 2, 0x00010003},
        {"1.3 with 40-bit revision 3", 0x00010003, 5, 3, 0x00010006},
        {"1.5 with revision 4", 0x00010005, 16, 4, 0x00010005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since all of them share one document and an earlier case may
        // have raised its version.
        VqCosDocSetPDFVersion(doc, c.before);
        CVqStandardSecurity handler;
        const StdSecurityData record = Record("u", "o", -4, c.n, c.R);
        handler.SetSecurityData(doc, &record);
        EXPECT_EQ(VqCosDocGetPDFVersion(doc), c.after);
    }

    // A handler that read a 40-bit dictionary and is then given 128-bit
    // revision 3 settings writes V 2, not the V 1 it read.
    const auto& r2 = vqtest::StdSecurityFixtures().front();
    // The part below shows something only if the dictionary read first really says V 1.
    ASSERT_EQ(r2.V, 1);
    const auto id = Hex(r2.id);
    CVqStandardSecurity handler;
    handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), EncryptDict(r2));
    // AES is asked for on purpose with a revision that cannot express it.
    const StdSecurityData record = Record("u", "o", -4, 16, 3, true, kVqCryptAES);
    handler.SetSecurityData(doc, &record);
    const CosObj written = VqCosNewDict(doc, 1, 10);
    handler.FillEncryptDict(doc, written);
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(written, Atom("V"))), 2);
    // The dictionary counts bits: 16 bytes times 8 is 128.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(written, Atom("Length"))), 128);
    // AES needs revision 4's crypt filters: below it the save uses RC4 keys.
    const ASUns8* key = nullptr;
    ASInt32 length = 0, code = 0;
    handler.GetCryptKey(doc, &key, &length, &code);
    EXPECT_EQ(code, 3);
    // The stored method must change along with the code, so that the handler does not report AES
    // for a file saved with RC4.
    EXPECT_EQ(handler.GetCryptMethod(), kVqCryptRC4);

    // A dictionary written for revision 4 and written again for revision 3
    // loses its crypt filters.
    CVqStandardSecurity changing;
    const StdSecurityData r4 = Record("u", "o", -4, 16, 4, false, kVqCryptAES);
    changing.SetSecurityData(doc, &r4);
    const CosObj reused = VqCosNewDict(doc, 1, 10);
    changing.FillEncryptDict(doc, reused);
    // Makes sure the filters were there to begin with; otherwise their absence later would prove
    // nothing.
    ASSERT_EQ(VqCosDictKnown(reused, Atom("CF")), 1);
    const StdSecurityData r3 = Record("u", "o", -4, 16, 3);
    changing.SetSecurityData(doc, &r3);
    // Filling the same dictionary again has to delete entries as well as set them. A leftover CF
    // or StmF would contradict the V 2 written beside it.
    changing.FillEncryptDict(doc, reused);
    for (const char* key : {"CF", "StrF", "StmF", "EncryptMetadata"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(VqCosDictKnown(reused, Atom(key)), 0);
    }
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(reused, Atom("V"))), 2);
}

// SetSecurityData needs an ID to derive keys from, so it puts one into the trailer when there is
// none. The ID must be in place by the time the call returns, because a reader needs the same
// bytes to reach the same key.
TEST_F(StandardSecurityTest, DocumentWithoutIdGetsARandomHexIdAndReopens)
{
    CVqStandardSecurity handler;
    const StdSecurityData record = Record("open", "full", -4, 16, 4, true, kVqCryptAES);
    handler.SetSecurityData(doc, &record);

    const CosObj ids = VqCosDictGet(CosDocGetTrailer(doc), Atom("ID"));
    ASSERT_EQ(VqCosObjGetType(ids), CosArray);
    ASSERT_EQ(VqCosArrayLength(ids), 2);
    std::vector<ASUns8> first;
    for (ASInt32 i = 0; i < 2; ++i) {
        const CosObj s = VqCosArrayGet(ids, i);
        ASInt32 n = 0;
        const char* bytes = VqCosStringValue(s, &n);
        EXPECT_EQ(n, 16);
        EXPECT_EQ(VqCosStringGetHexFlag(s), 1);
        // Only the first element is kept, as a copy, to be handed to the two readers below.
        if (i == 0)
            first.assign(bytes, bytes + n);
    }

    const CosObj written = VqCosNewDict(doc, 1, 10);
    handler.FillEncryptDict(doc, written);
    CVqStandardSecurity reader;
    reader.OpenEncryptDict(first.data(), 16, written);
    // 0xFFFFFFFC is -4, the permissions in the record, and with bit 1 set the user gets -3.
    EXPECT_EQ(reader.Authorize(doc, 0, "open"), static_cast<ASInt32>(0xFFFFFFFC) | 1);
    CVqStandardSecurity owner;
    owner.OpenEncryptDict(first.data(), 16, written);
    EXPECT_EQ(owner.Authorize(doc, 0, "full"), -1);

    // Another document made secure gets another ID.
    const CosDoc other = VqCosDocCreate(0);
    CVqStandardSecurity second;
    // The same record is used again, so the ID is what can differ between the two documents.
    second.SetSecurityData(other, &record);
    ASInt32 n = 0;
    const char* bytes = VqCosStringValue(VqCosArrayGet(VqCosDictGet(CosDocGetTrailer(other), Atom("ID")), 0), &n);
    EXPECT_NE(std::string(bytes, 16), std::string(first.begin(), first.end()));
    VqCosDocClose(other);
}

// Three kinds of bad starting point: asking for a key before security was set, entries of the
// wrong type, and strings that are too short. The first two throw; the last opens and simply fails
// to authorize.
TEST_F(StandardSecurityTest, KeyBeforeAnySecurityAndBrokenDictionariesAreRefused)
{
    CVqStandardSecurity fresh;
    const ASUns8* key = nullptr;
    ASInt32 length = 0, code = 0;
    EXPECT_THROW(fresh.GetCryptKey(doc, &key, &length, &code), CVqException);
    EXPECT_EQ(LastReport(), "Need to call FillEncryptDict first.");
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40000001);

    // R, V and P must be integers; O and U strings.
    struct Case {
        const char* name;
        const char* key;
        CosObj value;
    } cases[] = {
        {"R missing", "R", CosObj{}},
        {"P a name", "P", VqCosNewName(doc, 0, Atom("All"))},
        {"U an integer", "U", VqCosNewInteger(doc, 0, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each pass because the next line spoils one entry; the error must come from
        // that entry alone.
        const CosObj dict = EncryptDict(vqtest::StdSecurityFixtures().front());
        VqCosDictPut(dict, Atom(c.key), c.value);
        CVqStandardSecurity handler;
        EXPECT_THROW(handler.OpenEncryptDict(nullptr, 0, dict), CVqException);
    }

    // Short O and U are taken as far as they go, never read past.
    const CosObj dict = EncryptDict(vqtest::StdSecurityFixtures().front());
    VqCosDictPut(dict, Atom("U"), String(Hex("0102")));
    CVqStandardSecurity handler;
    handler.OpenEncryptDict(nullptr, 0, dict);
    // With only two bytes of U to compare, the password must be refused with 0 and not with an
    // exception.
    EXPECT_EQ(handler.Authorize(nullptr, 0, "user"), 0);
}

// Compares the permission table of a user with that of an owner, cell by cell. In the table 1
// means allowed and 0 denied.
TEST_F(StandardSecurityTest, PermissionRecordsOfAUserAndAnOwner)
{
    // Revision 3, printing at low resolution, forms, copying and assembly
    // allowed; changes, annotations and high-resolution printing not.
    const auto& f = vqtest::StdSecurityFixtures()[2];
    // The expected cells depend on these exact bits. -2092 is 0xFFFFF7D4: bits 3, 5, 9, 10 and 11
    // are set, while 4, 6 and 12 are clear, counting from 1.
    ASSERT_EQ(f.P, -2092);
    const auto id = Hex(f.id);
    auto record = [&](const char* password) {
        CVqStandardSecurity handler;
        handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), EncryptDict(f));
        EXPECT_NE(handler.Authorize(nullptr, 0, password), 0);
        // Filled with 9, a value that is neither allowed nor denied, so cells the handler does not
        // write can be told from those it sets to 0.
        std::vector<ASInt16> cells(kPermissionRecordCells, 9);
        ASInt32 kind = 0;
        handler.FillPermissionRecord(doc, cells.data(), &kind);
        EXPECT_EQ(kind, kPermissionRecordKind);
        return cells;
    };
    const auto user = record(f.user);
    const auto owner = record(f.owner);
    struct Case {
        const char* name;
        int row, op;
        ASInt16 asUser, asOwner;
    } cases[] = {
        {"document: full access", 1, 1, 0, 1},
        {"document: change (bit 4)", 1, 4, 0, 1},
        {"document: copy (bit 5)", 1, 5, 1, 1},
        {"document: extract for accessibility (bit 10)", 1, 7, 1, 1},
        {"document: reserved bit 1", 1, 8, 0, 1},
        {"document: high-resolution print (bits 3 and 12)", 1, 10, 0, 1},
        {"document: print (bit 3)", 1, 11, 1, 1},
        {"document: annotate (bit 6)", 1, 20, 0, 1},
        {"document: any permission", 1, 22, 1, 1},
        {"page: change", 2, 2, 0, 1},
        {"page: assemble (bit 11)", 2, 3, 1, 1},
        {"annotation: change", 6, 2, 0, 1},
        {"form field: fill (bit 9)", 7, 12, 1, 1},
        {"form field: change (bits 4 and 6)", 7, 2, 0, 1},
        {"type 8: fill (bit 9)", 8, 4, 1, 1},
        {"no rule: left as it was", 3, 9, 9, 9},
        {"row 0: left as it was", 0, 1, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is one flat array with a fixed number of cells per row, so a cell is found at
        // row times row length plus operation.
        const auto at = static_cast<std::size_t>(c.row * kPermissionRecordRowCells + c.op);
        EXPECT_EQ(user[at], c.asUser);
        EXPECT_EQ(owner[at], c.asOwner);
    }
}

// Moves an authorized handler's state into another one through bytes. The copy must decrypt and
// report permissions without Authorize being called on it.
TEST_F(StandardSecurityTest, CopiedStateKeepsTheKeysAndRefusesForeignBytes)
{
    const auto& f = vqtest::StdSecurityFixtures()[2];  // revision 3 with restrictions
    const auto id = Hex(f.id);
    PutID(id);
    CVqStandardSecurity handler;
    handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), EncryptDict(f));
    ASSERT_EQ(handler.Authorize(doc, 0, f.user), f.P | 1);

    const std::vector<ASUns8> state = handler.SaveState();
    EXPECT_TRUE(CVqStandardSecurity::IsStandardState(state.data(), state.size()));
    CVqStandardSecurity copy;
    ASSERT_TRUE(copy.LoadState(state.data(), state.size()));
    copy.SetKeepPasswords(1);
    // Called before the checks below, so they show that the copy still has a usable key and its
    // permissions after detaching.
    copy.DetachKey();
    EXPECT_EQ(copy.GetPermissions(), f.P | 1);
    EXPECT_EQ(DecryptedTitle(copy, f), vqtest::kFixtureTitle);

    // Kept passwords: a save that changes only the permissions keeps them.
    StdSecurityData record = Record("", "", f.P, 16, 3);
    // Record marks both passwords as changed. Left that way, the empty texts would be taken as new
    // passwords and replace the ones the copy has kept.
    record.userPasswordChanged = 0;
    record.ownerPasswordChanged = 0;
    copy.SetSecurityData(doc, &record);
    EXPECT_EQ(copy.CheckUserPassword(f.user), 0);

    ASSERT_FALSE(state.empty());
    // One byte short is enough to test the length check, while the changed first byte tests
    // recognition of the format. The assertion before it keeps `end() - 1` valid.
    std::vector<ASUns8> cut(state.begin(), state.end() - 1);
    auto foreign = state;
    foreign[0] = 'X';
    EXPECT_FALSE(CVqStandardSecurity::IsStandardState(foreign.data(), foreign.size()));
    for (const auto* bad : {&cut, &foreign}) {
        CVqStandardSecurity target;
        EXPECT_FALSE(target.LoadState(bad->data(), bad->size()));
    }
}

// AES strings start with a 16-byte initialization vector, followed by whole 16-byte blocks, the
// last of them padded. Each case breaks one of these rules and must be reported as a length
// failure.
TEST_F(StandardSecurityTest, ReadingEntryRefusesShortOrCorruptAesStrings)
{
    const StdSecurityFixture* aes = nullptr;
    for (const auto& f : vqtest::StdSecurityFixtures())
        if (std::string(f.name) == "r4-aes-128")
            aes = &f;
    ASSERT_NE(aes, nullptr);
    const auto id = Hex(aes->id);
    CVqStandardSecurity handler;
    handler.OpenEncryptDict(id.data(), static_cast<ASInt32>(id.size()), EncryptDict(*aes));
    // Authorizing first supplies the file key, so that the refusals below come from the data and
    // not from a missing key.
    ASSERT_EQ(handler.Authorize(nullptr, 0, aes->user), aes->P | 1);

    const auto stored = Hex(aes->encryptedTitle);
    auto corrupt = stored;
    // Changing one bit of the last cipher block scrambles that whole block when decrypted, and
    // with it the padding at its end.
    corrupt.back() ^= 0x01;
    struct Case {
        const char* name;
        std::vector<ASUns8> data;
    } cases[] = {
        {"five bytes", Hex("0102030405")},
        {"vector and a partial block", std::vector<ASUns8>(stored.begin(), stored.begin() + 20)},
        {"padding no longer reads back", corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with three bytes in it, so the check for an empty result shows that a failure
        // clears old content.
        std::vector<ASUns8> plain(3, 1);
        CVqSecurity::CryptFailure failure = CVqSecurity::CryptFailure::kNone;
        EXPECT_FALSE(handler.DecryptObjectData(aes->infoNumber, 0, c.data.data(),
                                               static_cast<ASInt64>(c.data.size()), plain, &failure));
        EXPECT_EQ(failure, CVqSecurity::CryptFailure::kLength);
        EXPECT_TRUE(plain.empty());
        EXPECT_EQ(LastReport(), "Internal error during decrypting data");
    }
}

TEST_F(StandardSecurityTest, SaveKeysFollowTheMethodCodeAndSkipTheEncryptionDictionary)
{
    PutID(Hex("5c1e9a7f03d2b84be6f1a09c7d3e2b58"));
    CVqStandardSecurity handler;
    const StdSecurityData record = Record("u", "o", -4, 5, 2);
    handler.SetSecurityData(doc, &record);
    CVqSecurity::SaveKey key;
    // The arguments are the object number, the number of the encryption dictionary, the method
    // code and the file key length. Here the first two are equal.
    EXPECT_FALSE(handler.MakeSaveKey(7, 7, 3, 5, &key)) << "the encryption dictionary is written plain";
    EXPECT_FALSE(handler.MakeSaveKey(7, 9, 3, 0, &key)) << "no file key length, no encryption";
    // Code 5 is neither RC4 (3) nor AES (4), so no key is made.
    EXPECT_FALSE(handler.MakeSaveKey(7, 9, 5, 5, &key));
    ASSERT_TRUE(handler.MakeSaveKey(7, 9, 3, 5, &key));
    EXPECT_EQ(key.length, 10) << "RC4 takes n + 5 bytes";
    EXPECT_EQ(key.method, kVqCryptRC4);
    ASSERT_TRUE(handler.MakeSaveKey(7, 9, 4, 16, &key));
    // The object key is n + 5 bytes but at most 16, the size of an MD5 digest: 16 + 5 = 21 is cut
    // to 16.
    EXPECT_EQ(key.length, 16);
    EXPECT_EQ(key.method, kVqCryptAES);

    // An empty string is sealed and read back like any other.
    std::vector<ASUns8> sealed;
    ASSERT_TRUE(CVqSecurity::EncryptObjectData(key, nullptr, 0, sealed));
    // Nothing to encrypt still costs 16 bytes of initialization vector and one full block of
    // padding, 32 in all.
    EXPECT_EQ(sealed.size(), 32u);
}

}  // namespace
