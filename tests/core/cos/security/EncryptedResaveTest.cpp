// An encrypted document saved more than once with its own handler: every save
// reads the streams again from the file opened, whose AES data are longer
// than the plain bytes, so the first save must leave the stored Length alone.

#include <gtest/gtest.h>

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

}  // namespace
