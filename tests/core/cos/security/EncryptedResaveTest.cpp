// An encrypted document saved more than once with its own handler: every save
// reads the streams again from the file opened, whose AES data are longer
// than the plain bytes, so the first save must leave the stored Length alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/cos/CVqCosDoc.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"

namespace {

using vqtest::kFixtureContent;
using vqtest::PageContent;
using vqtest::SecurityFixturePath;

class EncryptedResaveTest : public vqtest::CosWriterTest {
protected:
    // The handler writes its dictionary again and gives the save its key.
    static CosDocSaveParamsRec PrepareSave(CosDoc doc)
    {
        CVqSecurity* handler = doc->GetSaveSecurity();
        handler->FillEncryptDict(doc, Get(CosDocGetTrailer(doc), "Encrypt"));
        return KeyedParams(handler, doc);
    }
};

TEST_F(EncryptedResaveTest, EverySaveAfterTheFirstStillReadsTheStreamsOfTheFileOpened)
{
    struct Case {
        const char* name;
        const char* fixture;
        ASUns32 firstFlags;
        bool intoAnotherFile;
    } const cases[] = {
        {"AES, into another file, then over its own", "r4-aes-128.pdf", kCosSaveFullSave, true},
        {"AES, appended, then over its own", "r4-aes-128.pdf", 0, false},
        {"RC4, into another file, then over its own", "r4-rc4-128.pdf", kCosSaveFullSave, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string path = NewPath();
        std::filesystem::copy_file(SecurityFixturePath(t.fixture), path);
        CosDoc doc = TryOpenPath(path);
        ASSERT_NE(doc, nullptr);
        CVqSecurity* handler = doc->GetSecurity();
        ASSERT_NE(handler->Authorize(doc, 0, "user"), 0);
        doc->SetSaveSecurity(handler);
        VqCosDictPut(VqCosDocGetInfoDict(doc), A("Title"), VqCosNewString(doc, 0, "Changed", 7));

        if (t.intoAnotherFile) {
            const std::string other = NewPath();
            SaveAs(doc, other, t.firstFlags, PrepareSave(doc));
            CosDoc copy = TryOpenPath(other);
            ASSERT_NE(copy, nullptr);
            ASSERT_NE(copy->GetSecurity()->Authorize(copy, 0, "user"), 0);
            EXPECT_EQ(PageContent(copy), kFixtureContent);
        } else {
            SaveInPlace(doc, t.firstFlags, PrepareSave(doc));
        }
        EXPECT_EQ(PageContent(doc), kFixtureContent) << "read again from the file opened";

        SaveInPlace(doc, kCosSaveFullSave, PrepareSave(doc));
        ASSERT_NE(doc->GetSecurity()->Authorize(doc, 0, "user"), 0);
        EXPECT_EQ(PageContent(doc), kFixtureContent);
        const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path, "user");
        if (verdict.available) {
            EXPECT_EQ(verdict.status, 0) << verdict.output;
        }
    }
}

// A signer writes the Contents of a signature dictionary in plain into an
// encrypted file: it reads as it stands, never through the cipher (AES fails
// on its length, RC4 garbles it), and a save with the same security keeps it
// plain while the dictionary's other strings stay encrypted.
TEST_F(EncryptedResaveTest, ASignaturesContentsReadsAndSavesAsTheSignerWroteIt)
{
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf is not installed";
    const std::string signedBytes("\x30\x82\x01\x0a\x02\x82\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 17);
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig1) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>");
    b.Object(5, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 100 200 300] "
                "/Contents <3082010a02820101000000000000000000> /M (D:20240101000000Z) >>");
    b.Section("/Root 1 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
    const std::string plain = WriteFile(b.Bytes());
    struct Row {
        const char* name;
        const char* options;
    } const rows[] = {
        {"AES-128", "--encrypt user owner 128 --use-aes=y"},
        {"RC4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n"},
    };
    auto contents = [](CosObj dict) {
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(Get(dict, "Contents"), &length);
        return std::string(bytes, static_cast<std::size_t>(length));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string encrypted = NewPath();
        ASSERT_EQ(std::system(("qpdf --object-streams=disable " + std::string(row.options) + " -- '" + plain + "' '" +
                               encrypted + "' 2>/dev/null")
                                  .c_str()),
                  0);
        CosDoc doc = TryOpenPath(encrypted);
        ASSERT_NE(doc, nullptr);
        CVqSecurity* handler = doc->GetSecurity();
        ASSERT_NE(handler->Authorize(doc, 0, "user"), 0);
        const CosObj catalog = VqCosDocGetRoot(doc);
        const CosObj field = VqCosArrayGet(Get(Get(catalog, "AcroForm"), "Fields"), 0);
        EXPECT_EQ(contents(Get(field, "V")), signedBytes);
        EXPECT_EQ(Describe(Get(Get(field, "V"), "M")), "<D:20240101000000Z>");

        doc->SetSaveSecurity(handler);
        const std::string saved = NewPath();
        SaveAs(doc, saved, kCosSaveFullSave, PrepareSave(doc));
        // qpdf reads the signature's Contents as it stands and decrypts the rest.
        const std::string shown = saved + ".qdf";
        ASSERT_EQ(std::system(("qpdf --password=user --decrypt --qdf --object-streams=disable '" + saved + "' '" +
                               shown + "' 2>&1")
                                  .c_str()),
                  0);
        const std::string file = vqtest::ReadBytes(shown);
        EXPECT_NE(file.find("/Contents <3082010a02820101000000000000000000>"), std::string::npos);
        EXPECT_NE(file.find("/M (D:20240101000000Z)"), std::string::npos);
        std::remove(shown.c_str());
    }
}

}  // namespace
