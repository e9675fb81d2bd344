// Password security written by the saves: every method, saved, checked and
// decrypted by qpdf with each password, and read back by the reader; and
// files that qpdf secured, saved again with their security unchanged.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cos/CVqCosDoc.h"
#include "core/cos/security/CVqStandardSecurity.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"

namespace {

using vqtest::ExpectFixtureContents;
using vqtest::SecurityFixturePath;
using vqtest::StdSecurityFixture;

// Shared steps for securing a document and asking qpdf about the result. The qpdf helpers return
// text even on failure, so a caller finds out by searching for what it expects.
class EncryptedSaveTest : public vqtest::CosWriterTest {
protected:
    // Writes the save handler's dictionary and saves the whole document
    // into a new file with the handler's key.
    std::string SaveSecured(CosDoc doc, CVqSecurity* handler, CosObj encrypt)
    {
        // The dictionary is filled before the key is taken, because the file key is computed from
        // values the dictionary stores, such as O and P. A key that belongs to other values would
        // leave a file its passwords cannot open.
        handler->FillEncryptDict(doc, encrypt);
        // A plain document gains the entry here; one that was already encrypted gets its own
        // dictionary put back.
        VqCosDictPut(CosDocGetTrailer(doc), A("Encrypt"), encrypt);
        const CosDocSaveParamsRec params = KeyedParams(handler, doc);
        const std::string path = NewPath();
        SaveAs(doc, path, kCosSaveFullSave, params);
        return path;
    }

    // What qpdf, given the password, makes of the file when it writes it
    // out decrypted and uncompressed.
    static std::string QpdfDecrypted(const std::string& path, const std::string& password)
    {
        const std::string out = path + ".qdf";
        const std::string cmd = "qpdf --password='" + password + "' --decrypt --qdf --object-streams=disable '" +
                                path + "' '" + out + "' 2>&1";
        // Any exit status but 0 counts as failure, warnings included. The text returned then holds
        // none of the strings the tests look for, so their searches fail.
        if (std::system(cmd.c_str()) != 0)
            return "(qpdf failed)";
        return vqtest::ReadBytes(out);
    }

    // What qpdf reports of the file's encryption, given the password.
    static std::string QpdfEncryption(const std::string& path, const std::string& password)
    {
        // Error output is merged in, so a refusal by qpdf shows up in the message of the failed
        // expectation.
        const std::string cmd = "qpdf --password='" + password + "' --show-encryption '" + path + "' 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            // The buffer is not terminated, so each piece is appended by its count; 0 at the end
            // of the output stops the loop.
            while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }

    // Without qpdf the tests skip its checks and still read the files back with the reader.
    static bool HaveQpdf() { return std::system("command -v qpdf >/dev/null 2>&1") == 0; }
};

// Each case secures the same plain file with a new handler and then looks at it three ways: the
// raw bytes, qpdf's view, and the reader's own.
TEST_F(EncryptedSaveTest, EveryMethodSavesAndOpensInQpdfAndHereWithBothPasswords)
{
    struct Case {
        const char* name;
        // The key length n is in bytes, so 5 stands for 40 bits and 16 for 128.
        ASInt32 n, R, method;
        bool encryptMetadata;
    } cases[] = {
        {"RC4 40-bit, revision 2", 5, 2, kVqCryptRC4, true},
        {"RC4 128-bit, revision 3", 16, 3, kVqCryptRC4, true},
        {"RC4 128-bit, revision 4", 16, 4, kVqCryptRC4, true},
        {"RC4 128-bit, revision 4, cleartext metadata", 16, 4, kVqCryptRC4, false},
        {"AES-128, revision 4", 16, 4, kVqCryptAES, true},
        {"AES-128, revision 4, cleartext metadata", 16, 4, kVqCryptAES, false},
    };
    // Printing and copying refused.
    const ASInt32 P = static_cast<ASInt32>(0xFFFFFFFC & ~(1u << 2) & ~(1u << 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CosDoc doc = TryOpenPath(SecurityFixturePath("plain.pdf"));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetSecurity(), nullptr);
        auto* handler = new CVqStandardSecurity();
        doc->SetSaveSecurity(handler);
        // The plain file has no encryption dictionary to start from, hence the empty object. The
        // block returned is the caller's to release, with VqASMemFree, once the handler has been
        // given the settings.
        StdSecurityData* data = handler->NewSecurityData(doc, CosObj{});
        ASSERT_NE(data, nullptr);
        // Both passwords are new to this document, so both flags are set along with the strings.
        data->userPasswordChanged = data->ownerPasswordChanged = 1;
        std::strcpy(data->userPassword, "user");
        std::strcpy(data->ownerPassword, "owner");
        data->permissions = P;
        data->keyLength = c.n;
        data->revision = c.R;
        data->encryptMetadata = c.encryptMetadata ? 1 : 0;
        data->cryptMethod = c.method;
        handler->SetSecurityData(doc, data);
        VqASMemFree(data);
        const std::string path = SaveSecured(doc, handler, VqCosNewDict(doc, 1, 10));

        const std::string bytes = vqtest::ReadBytes(path);
        // The parentheses matter: cleartext metadata can hold the same words, and only the Info
        // title is written as a literal string.
        EXPECT_EQ(bytes.find("(Secret title)"), std::string::npos) << "the Info title is encrypted";
        EXPECT_EQ(bytes.find("Hello there"), std::string::npos);
        EXPECT_EQ(bytes.find("<dc:title>") != std::string::npos, !c.encryptMetadata)
            << "metadata is written plain exactly when it is not to be encrypted";

        if (HaveQpdf()) {
            for (const char* password : {"user", "owner"}) {
                SCOPED_TRACE(password);
                const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path, password);
                EXPECT_EQ(verdict.status, 0) << verdict.output;
                const std::string plain = QpdfDecrypted(path, password);
                EXPECT_NE(plain.find("Secret title"), std::string::npos);
                EXPECT_NE(plain.find("Hello there"), std::string::npos);
                EXPECT_NE(plain.find("<dc:title>"), std::string::npos);
            }
            EXPECT_NE(vqtest::QpdfCheck(path, "neither").status, 0) << "a wrong password does not open it";
            const std::string encryption = QpdfEncryption(path, "user");
            // The line end closes the number, so that a longer one beginning with the same digits
            // does not match.
            EXPECT_NE(encryption.find("R = " + std::to_string(c.R) + "\n"), std::string::npos) << encryption;
            // P is 0xFFFFFFFC without the bits of value 4 and 16, that is 0xFFFFFFE8, which reads
            // as -24 when signed.
            EXPECT_NE(encryption.find("P = " + std::to_string(P) + "\n"), std::string::npos) << encryption;
            EXPECT_NE(encryption.find("print low resolution: not allowed"), std::string::npos) << encryption;
            EXPECT_NE(encryption.find("extract for any purpose: not allowed"), std::string::npos) << encryption;
            // Revisions 2 and 3 know RC4 only; from revision 4 on the dictionary names the method,
            // so there it has to be checked.
            if (c.R == 4) {
                EXPECT_NE(encryption.find(c.method == kVqCryptAES ? "stream encryption method: AESv2"
                                                                   : "stream encryption method: RC4"),
                          std::string::npos)
                    << encryption;
            }
        }

        for (const char* password : {"user", "owner"}) {
            SCOPED_TRACE(password);
            // Opened anew for each password, so that the access one of them gained cannot help the
            // next.
            CosDoc back = TryOpenPath(path);
            ASSERT_NE(back, nullptr);
            CVqSecurity* reader = back->GetSecurity();
            ASSERT_NE(reader, nullptr);
            // The wrong password goes first: it must give no access and must not stop the right
            // one from working on the same handler afterwards.
            EXPECT_EQ(reader->Authorize(back, 0, "neither"), 0);
            const bool owner = std::string(password) == "owner";
            // The user gets the stored permissions with the lowest bit set, -24 | 1 = -23; the
            // owner gets -1, every bit set.
            EXPECT_EQ(reader->Authorize(back, 0, password), owner ? -1 : (P | 1));
            EXPECT_EQ(reader->GetPermissions(), owner ? -1 : (P | 1));
            ExpectFixtureContents(back);
        }
    }
}

// The security must survive a full save when nothing about it is changed and only the user
// password has been given.
TEST_F(EncryptedSaveTest, QpdfFilesSavedAgainKeepTheirSecurity)
{
    for (const auto& f : vqtest::StdSecurityFixtures()) {
        SCOPED_TRACE(f.name);
        CosDoc doc = TryOpenPath(SecurityFixturePath(f.file));
        ASSERT_NE(doc, nullptr);
        CVqSecurity* handler = doc->GetSecurity();
        ASSERT_NE(handler, nullptr);
        // Opened with the user password, as most people open a document.
        ASSERT_NE(handler->Authorize(doc, 0, f.user), 0);
        // The handler that opened the file also saves it, so the access just gained carries over
        // to the save.
        doc->SetSaveSecurity(handler);
        const std::string path = SaveSecured(doc, handler, Get(CosDocGetTrailer(doc), "Encrypt"));

        if (HaveQpdf()) {
            // The owner password was never entered in this run, so it opens the new file only if
            // the save kept what the old dictionary held for it.
            for (const char* password : {f.user, f.owner}) {
                SCOPED_TRACE(password);
                const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path, password);
                EXPECT_EQ(verdict.status, 0) << verdict.output;
                EXPECT_NE(QpdfDecrypted(path, password).find("Hello there"), std::string::npos);
            }
        }
        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr);
        // -1 is full access, which shows that the owner password is still known as the owner's and
        // not merely accepted.
        EXPECT_EQ(back->GetSecurity()->Authorize(back, 0, f.owner), -1);
        ExpectFixtureContents(back);
    }
}

}  // namespace
