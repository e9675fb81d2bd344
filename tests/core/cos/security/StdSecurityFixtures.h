#pragma once
// The values of the password-secured fixtures that qpdf made (see
// tests/fixtures/security/make_fixtures.sh): what each encryption dictionary
// holds, the file key qpdf computes, and one encrypted string to read back;
// where the fixtures are, and what plain.pdf, the document they were all
// made from, holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqServices.h"
#include "tests/core/cos/CosReaderSupport.h"
#include "tests/core/cos/security/HexBytes.h"

namespace vqtest {

struct StdSecurityFixture {
    const char* name;
    const char* file;
    const char* user;
    const char* owner;
    int R, V, lengthBits, P;
    bool encryptMetadata;
    int method;  // 1 RC4, 2 AES
    const char* O;
    const char* U;
    const char* id;
    const char* fileKey;
    unsigned infoNumber;
    const char* encryptedTitle;  // the Info dictionary's /Title as stored

    int n() const { return lengthBits / 8; }
    bool SameOwnerAndUser() const { return std::string(user) == owner; }
};

inline const std::vector<StdSecurityFixture>& StdSecurityFixtures()
{
    static const std::vector<StdSecurityFixture> fixtures = {
#include "tests/core/cos/security/StdSecurityFixtures.inc"
    };
    return fixtures;
}

inline constexpr const char* kFixtureTitle = "Secret title";
inline constexpr const char* kFixtureContent = "BT /F1 12 Tf 20 100 Td (Hello there) Tj ET";
inline constexpr const char* kFixtureMetadata =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>Secret title</dc:title></x:xmpmeta>";

// A file of tests/fixtures/security.
inline std::string SecurityFixturePath(const std::string& file)
{
    return std::string(VQ_TEST_FIXTURES) + "/security/" + file;
}

// The Info title, the page's content and the metadata of a document read from
// plain.pdf or from a file made of it.
inline void ExpectFixtureContents(CosDoc doc, const std::string& title = kFixtureTitle)
{
    ASInt32 n = 0;
    const char* text = VqCosStringValue(VqCosDictGet(VqCosDocGetInfoDict(doc), VqASAtomFromString("Title")), &n);
    EXPECT_EQ(std::string(text, n), title);
    EXPECT_EQ(PageContent(doc), kFixtureContent);
    EXPECT_EQ(StreamText(VqCosDictGet(VqCosDocGetRoot(doc), VqASAtomFromString("Metadata"))), kFixtureMetadata);
}

}  // namespace vqtest
