// Documents through PDHFT, as the host and plug-ins reach them: opening with a
// password procedure of the calling module, a refusal raised across the
// table, saving to a new file and closing.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vq::hft;

// An Offer travels through the open call as client data and comes back to OfferPassword, which
// counts the call and tries the password on the document being opened. The test opens a protected
// file with a wrong password, then with the owner's, saves it under a new path and reopens that
// copy with the user's. The paths are released last, once the documents opened from them are
// closed.
struct Offer {
    std::string password;
    int calls = 0;
};

ASBool OfferPassword(PDDoc doc, void* data)
{
    auto* offer = static_cast<Offer*>(data);
    ++offer->calls;
    return VqPDDocAuthorize(doc, 0, offer->password.data()) != 0;
}

using PDDocServices = vqtest::CoreTablesTest;

TEST_F(PDDocServices, OpenWithTheCallersProcedureSaveElsewhereAndClose)
{
    const std::string fixture = std::string(VQ_TEST_FIXTURES) + "/security/r4-aes-128.pdf";
    const ASAtom cstring = VqASAtomFromString("Cstring");
    VqASPathName path = VqASFileSysCreatePathName(nullptr, cstring, fixture.c_str(), nullptr);

    Offer wrong{"wrong"};
    PDDocOpenParamsRec params{};
    params.size = sizeof params;
    params.pathName = path;
    params.authProc = &OfferPassword;
    params.authProcData = &wrong;
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDDocOpenWithParams(&params); }), 0x40030027);
    // A refused password is not asked for again within the same open call.
    EXPECT_EQ(wrong.calls, 1);

    Offer owner{"owner"};
    // Only the client data changes; path and procedure are reused from the failed attempt.
    params.authProcData = &owner;
    PDDoc doc = VqPDDocOpenWithParams(&params);
    ASSERT_NE(doc, nullptr);
    // As a signed value, -1 has every permission bit set.
    EXPECT_EQ(VqPDDocGetPermissions(doc), -1);
    EXPECT_EQ(VqPDDocGetSecurityType(doc), VqASAtomFromString("Standard"));

    vqtest::TempDir dir("vqtest-pdhft");
    const std::string target = (dir.path() / "saved.pdf").string();
    VqASPathName targetPath = VqASFileSysCreatePathName(nullptr, cstring, target.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc, kPDSaveFull, targetPath, nullptr, nullptr, nullptr);
    EXPECT_TRUE(VqASFileIsSame(VqPDDocGetFile(doc), targetPath, nullptr));
    VqPDDocClose(doc);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDDocClose(doc); }), 0x40000003);

    Offer user{"user"};
    // The procedure is called for the saved copy too, so the full save kept the password
    // protection.
    PDDoc again = VqPDDocOpenEx(targetPath, nullptr, &OfferPassword, &user, 0);
    EXPECT_EQ(user.calls, 1);
    VqPDDocClose(again);
    VqASFileSysReleasePath(nullptr, targetPath);
    VqASFileSysReleasePath(nullptr, path);
}

}  // namespace
