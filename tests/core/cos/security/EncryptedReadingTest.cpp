// Files that qpdf secured, opened by the reader: each opens with its user and
// its owner password, reports its permissions, and gives back its strings and
// streams as they were before encryption, cleartext metadata included. RC4
// files of every key length the format allows, made here, read back too; and a
// read that cannot be decrypted fails with a code that says so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/cos/CVqCosDoc.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/cos/security/VqRC4.h"
#include "core/cos/security/VqStandardSecurityAlgorithms.h"
#include "core/hft/VqServices.h"
#include "tests/core/cos/CosReaderSupport.h"
#include "tests/core/cos/security/HexBytes.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::PdfBuilder;
using vqtest::SecurityFixturePath;
using vqtest::StdSecurityFixture;
using vqtest::StreamText;

using EncryptedReadingTest = vqtest::CosReaderTest;

TEST_F(EncryptedReadingTest, QpdfFilesOpenWithEitherPasswordAndReadBackPlain)
{
    for (const auto& f : vqtest::StdSecurityFixtures()) {
        for (const char* password : {f.user, f.owner}) {
            SCOPED_TRACE(std::string(f.name) + " with '" + password + "'");
            CosDoc doc = TryOpenPath(SecurityFixturePath(f.file));
            ASSERT_NE(doc, nullptr);
            CVqSecurity* handler = doc->GetSecurity();
            ASSERT_NE(handler, nullptr);
            EXPECT_EQ(handler->GetHandlerName(), VqASAtomFromString("Standard"));
            EXPECT_EQ(handler->Authorize(doc, 0, "certainly not"), 0);
            const ASInt32 access = handler->Authorize(doc, 0, password);
            const bool owner = std::string(password) == f.owner;
            EXPECT_EQ(access, owner ? -1 : (f.P | 1));
            EXPECT_EQ(handler->GetPermissions(), owner ? -1 : (f.P | 1));

            ASInt32 n = 0;
            const char* title = VqCosStringValue(Get(VqCosDocGetInfoDict(doc), "Title"), &n);
            EXPECT_EQ(std::string(title, n), vqtest::kFixtureTitle);

            const CosObj catalog = VqCosDocGetRoot(doc);
            const CosObj page = VqCosArrayGet(Get(Get(catalog, "Pages"), "Kids"), 0);
            EXPECT_EQ(StreamText(Get(page, "Contents")), "BT /F1 12 Tf 20 100 Td (Hello there) Tj ET");
            // Stored in plain when EncryptMetadata is false, encrypted otherwise.
            EXPECT_EQ(StreamText(Get(catalog, "Metadata")),
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>Secret title</dc:title></x:xmpmeta>");
            VqCosDocClose(doc);
            docs_.clear();
        }
    }
}

// A file opened without its password: every string and stream fails with
// the code that says a password is needed, never with "No error." and never
// as the noise a key that is not the file's deciphers (RC4 gives noise without
// a complaint, AES a padding that does not hold).
TEST_F(EncryptedReadingTest, AFileReadWithoutItsPasswordFailsWithACode)
{
    for (const char* file : {"r4-aes-128.pdf", "r3-rc4-128.pdf"}) {
        SCOPED_TRACE(file);
        CosDoc doc = TryOpenPath(SecurityFixturePath(file));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetSecurity()->Authorize(doc, 0, "certainly not"), 0);
        const CosObj title = Get(VqCosDocGetInfoDict(doc), "Title");
        ASInt32 n = 0;
        EXPECT_EQ(vqtest::RaisedCode([&] { VqCosStringValue(title, &n); }), 0x40030027u);
        EXPECT_EQ(vqtest::RaisedCode([&] { vqtest::PageContent(doc); }), 0x40030027u);
        const auto reports = vqtest::ReportsSince(0);
        EXPECT_TRUE(vqtest::SawReason(reports, "due the document was opened without its password."));
        VqCosDocClose(doc);
        docs_.clear();
    }
}

// qpdf writes RC4 keys of 40 and 128 bits only; the format allows 40 to 128 in
// steps of 8, and a Length beyond 128 keys the file with 16 bytes. Each file is
// made here from the handler's formulas and read through the reader.
TEST_F(EncryptedReadingTest, Rc4FilesOfEveryKeyLengthReadBackPlain)
{
    namespace ss = vq::stdsec;
    const std::string id = "0123456789abcdef";
    const auto idBytes = reinterpret_cast<const ASUns8*>(id.data());
    const bool qpdf = std::system("qpdf --version > /dev/null 2>&1") == 0;
    constexpr ASInt32 R = 3;
    constexpr ASInt32 P = -44;
    for (const int bits : {40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128, 136, 256}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const ASInt32 n = bits / 8;
        const ss::Block32 paddedUser = ss::PadPassword("user");
        const ss::Block32 O = ss::ComputeOwnerValue("owner", paddedUser, R, n);
        const std::vector<ASUns8> fileKey = ss::ComputeFileKey(paddedUser, {&O, P, idBytes, id.size(), R, n, true});
        ASSERT_EQ(fileKey.size(), static_cast<std::size_t>(std::min(n, 16)));
        const ss::Block32 U = ss::ComputeUserValue(fileKey, R, idBytes, id.size());
        // Object keys: the first min(file key + 5, 16) bytes of the digest.
        const auto seal = [&](ASUns32 number, const std::string& plain) {
            const ss::Digest key = ss::ComputeObjectKey(fileKey, number, 0, false);
            RC4State state;
            RC4Init(&state, key.data(), std::min<std::size_t>(fileKey.size() + 5, 16));
            std::vector<ASUns8> out(plain.size());
            RC4Crypt(&state, reinterpret_cast<const ASUns8*>(plain.data()), out.data(), plain.size());
            return std::string(out.begin(), out.end());
        };
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        b.Stream(4, "", seal(4, vqtest::kFixtureContent));
        b.Object(5, "<< /Title <" + vqtest::ToHex(vqtest::Bytes(seal(5, vqtest::kFixtureTitle))) + "> >>");
        b.Object(6, "<< /Filter /Standard /V 2 /R 3 /Length " + std::to_string(bits) + " /P " + std::to_string(P) +
                        " /O <" + vqtest::ToHex(O.data(), O.size()) + "> /U <" + vqtest::ToHex(U.data(), U.size()) +
                        "> >>");
        const std::string idHex = vqtest::ToHex(idBytes, id.size());
        b.Section("/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" + idHex + "> <" + idHex + ">]");
        const std::string path = WriteFile(b.Bytes());
        if (qpdf && bits <= 128) {
            // Another reader agrees that the file is sound.
            const std::string command = "qpdf --password=user --decrypt --stream-data=uncompress '" + path + "' '" +
                                        path + ".plain' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0);
            EXPECT_NE(vqtest::ReadFile(path + ".plain").find(vqtest::kFixtureContent), std::string::npos);
        }

        CosDoc doc = TryOpenPath(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetSecurity()->Authorize(doc, 0, "user"), P | 1);
        ASInt32 length = 0;
        const char* title = VqCosStringValue(Get(VqCosDocGetInfoDict(doc), "Title"), &length);
        EXPECT_EQ(std::string(title, length), vqtest::kFixtureTitle);
        EXPECT_EQ(vqtest::PageContent(doc), vqtest::kFixtureContent);
        VqCosDocClose(doc);
        docs_.clear();
    }
}

}  // namespace
