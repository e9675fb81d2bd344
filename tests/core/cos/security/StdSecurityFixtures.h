#pragma once
// The values of the password-secured fixtures that qpdf made (see
// tests/fixtures/security/make_fixtures.sh): what each encryption dictionary
// holds, the file key qpdf computes, and one encrypted string to read back.

#include <string>
#include <vector>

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

}  // namespace vqtest
