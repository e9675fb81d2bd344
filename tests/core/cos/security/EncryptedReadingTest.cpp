// Files that qpdf secured, opened by the reader: each opens with its user and
// its owner password, reports its permissions, and gives back its strings and
// streams as they were before encryption, cleartext metadata included.

#include <gtest/gtest.h>

#include <string>

#include "core/cos/CVqCosDoc.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/hft/VqServices.h"
#include "tests/core/cos/CosReaderSupport.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"

namespace {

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

}  // namespace
