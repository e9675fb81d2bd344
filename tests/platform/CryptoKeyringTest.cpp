// Digital IDs' keys opened by the secrets the desktop's keyring keeps, on a
// keyring each test starts for itself; the key files stay encrypted.

#include "platform/crypto/VqCryptoKeyring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoDigitalId.h"
#include "platform/crypto/VqCryptoError.h"
#include "platform/crypto/VqCryptoStore.h"
#include "tests/support/CryptoTestSupport.h"
#include "tests/support/TestKeyring.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::crypto;
using vqtest::ClearKeysUnder;

std::vector<Certificate> Locked(const CertificateStore& store)
{
    std::vector<Certificate> locked;
    EXPECT_TRUE(store.ListLocked(locked));
    return locked;
}

using NoKeyring = vqtest::CryptoStoreTest;

// A session bus named but not there: nothing waits on it, and keys are
// asked for as without a keyring.
TEST_F(NoKeyring, ABusThatIsNotThereCountsAsNone)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vq-bus", 1);
    unsetenv("VELTOPDF_NO_KEYRING");
    DigitalId made;
    const bool madeOk = MakeDigitalId({"Di", "", "", "", "", ""}, "typed", made);
    CertificateStore my;
    const bool opened = my.Open(kStoreMy);
    ForgetOpenedKeys();
    const std::vector<Certificate> locked = Locked(my);
    const int unlocked = my.UnlockKeys("typed");
    const std::optional<std::string> secret = SecretFromKeyring(kStoreMy, made.certificate);
    setenv("VELTOPDF_NO_KEYRING", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ForgetOpenedKeys();
    ASSERT_TRUE(madeOk) << LastErrorText();
    ASSERT_TRUE(opened);
    EXPECT_EQ(locked, std::vector<Certificate>{made.certificate});
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(secret, std::nullopt);
}

class KeyringTest : public vqtest::CryptoStoreTest {
protected:
    void SetUp() override
    {
        vqtest::CryptoStoreTest::SetUp();
        if (IsSkipped())
            return;
        if (!keyring_.Ready())
            GTEST_SKIP() << "no test keyring: " << keyring_.Missing();
        ForgetOpenedKeys();
    }
    void TearDown() override { ForgetOpenedKeys(); }

    vqtest::TestKeyring keyring_;
};

// A new ID and an imported one keep their keys encrypted under their
// passwords, which the keyring keeps: in a new run both open with no
// password, and removing an ID has the keyring forget its secret.
TEST_F(KeyringTest, AKeyringOpensNewAndImportedIdsWithNoPassword)
{
    DigitalId made;
    ASSERT_TRUE(MakeDigitalId({"Ann", "", "", "", "DE", ""}, "ann's pw", made)) << LastErrorText();
    CertificateStore my;
    ASSERT_TRUE(my.Open(kStoreMy));
    const auto bo = vqtest::Identity("Bo", "0x0B");
    const fs::path pem = data_.write("bo.pem", bo.cert.Pem() + bo.key.Pem());
    const fs::path p12 = data_.path() / "bo.p12";
    ASSERT_TRUE(vqtest::CommandSucceeds("openssl pkcs12 -export -in '" + pem.string() +
                                        "' -passout pass:bo-pw -out '" + p12.string() + "'"));
    fs::remove(pem);
    DigitalId imported;
    ASSERT_EQ(ImportPkcs12(p12.string(), "bo-pw", my, imported), Pkcs12Result::Imported) << LastErrorText();
    EXPECT_EQ(ClearKeysUnder(data_.path()), std::vector<std::string>{});
    EXPECT_EQ(SecretFromKeyring(kStoreMy, made.certificate), "ann's pw");
    EXPECT_EQ(SecretFromKeyring(kStoreMy, bo.cert), "bo-pw");

    // A new run: nothing is locked, both keys are at hand.
    ForgetOpenedKeys();
    EXPECT_TRUE(Locked(my).empty());
    std::vector<DigitalId> ids;
    ASSERT_TRUE(my.ListDigitalIds(ids));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids[0].key.Matches(ids[0].certificate) && ids[1].key.Matches(ids[1].certificate));
    ForgetOpenedKeys();
    PrivateKey key;
    EXPECT_TRUE(my.FindPrivateKey(made.certificate, "not asked", key));

    ASSERT_TRUE(my.Remove(made.certificate));
    EXPECT_EQ(SecretFromKeyring(kStoreMy, made.certificate), std::nullopt);
    EXPECT_EQ(SecretFromKeyring(kStoreMy, bo.cert), "bo-pw");
}

// A digital ID's key opens with its own password in every run; the keyring
// only keeps the password. A key an older version sealed under a secret of
// the keyring alone is found as the keyring opens it and sealed again under
// the password the person gives, which the keyring then keeps; once the
// keyring goes, that password opens the key. A key in the clear goes under
// the password given the same way.
TEST_F(KeyringTest, AKeyTheKeyringAloneOpenedMovesBackUnderItsIdsPassword)
{
    struct Case {
        const char* name;
        bool keyringSealed;  // else kept in the clear
    } const cases[] = {{"sealed under a secret of the keyring alone", true}, {"kept in the clear", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cy = vqtest::Identity(std::string("Cy ") + c.name, "0x0C");
        CertificateStore my;
        ASSERT_TRUE(my.Open(kStoreMy));
        ASSERT_TRUE(vqtest::OlderVersionsId(my, cy, c.keyringSealed));
        ForgetOpenedKeys();
        std::vector<Certificate> found;
        ASSERT_TRUE(c.keyringSealed ? my.ListKeyringSealedKeys(found) : my.ListClearKeys(found));
        EXPECT_EQ(found, std::vector<Certificate>{cy.cert});

        ASSERT_TRUE(my.ProtectKey(cy.cert, "cy's pw")) << LastErrorText();
        EXPECT_EQ(ClearKeysUnder(data_.path()), std::vector<std::string>{});
        EXPECT_EQ(SecretFromKeyring(kStoreMy, cy.cert), "cy's pw");
        EXPECT_TRUE(vqtest::CommandSucceeds("openssl pkey -noout -passin 'pass:cy'\\''s pw' -in '" + my.Folder() +
                                            "cy.key'"));
        ASSERT_TRUE(my.ListKeyringSealedKeys(found));
        EXPECT_TRUE(found.empty());

        // A run without the keyring: the ID's password opens the key.
        setenv("VELTOPDF_NO_KEYRING", "1", 1);
        ForgetOpenedKeys();
        EXPECT_EQ(Locked(my), std::vector<Certificate>{cy.cert});
        EXPECT_EQ(my.UnlockKeys("cy's pw"), 1);
        unsetenv("VELTOPDF_NO_KEYRING");
        // And with it, no question; the key stays under the password.
        ForgetOpenedKeys();
        EXPECT_TRUE(Locked(my).empty());
        ASSERT_TRUE(my.ProtectKey(cy.cert, "another"));
        EXPECT_EQ(SecretFromKeyring(kStoreMy, cy.cert), "cy's pw");
        ASSERT_TRUE(my.Remove(cy.cert));
        ForgetOpenedKeys();
    }
}

// Where the keyring cannot open a key, the key is asked for as without a
// keyring: never a question of the keyring, never a wait on it.
TEST_F(KeyringTest, AKeyTheKeyringCannotOpenIsLeftToBeAsked)
{
    struct Case {
        const char* name;
        // Done after the ID is made, before the new run.
        void (*spoil)(const Certificate& cert, const vqtest::TestKeyring& keyring);
        bool typedKept;  // the keyring gives the typed password afterwards
    } const cases[] = {
        {"a secret changed elsewhere",
         [](const Certificate& cert, const vqtest::TestKeyring&) {
             ASSERT_TRUE(KeepSecretInKeyring(kStoreMy, cert, "changed elsewhere"));
         },
         true},
        {"no secret kept",
         [](const Certificate& cert, const vqtest::TestKeyring&) {
             ASSERT_TRUE(ForgetSecretInKeyring(kStoreMy, cert));
         },
         true},
        // As made with the keyring: the password stays kept.
        {"no session bus named", [](const Certificate&, const vqtest::TestKeyring&) {
             unsetenv("DBUS_SESSION_BUS_ADDRESS");
         },
         true},
        // Last: the keyring stays locked.
        {"a locked keyring", [](const Certificate&, const vqtest::TestKeyring& k) { ASSERT_TRUE(k.Lock()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        DigitalId made;
        ASSERT_TRUE(MakeDigitalId({c.name, "", "", "", "", ""}, "typed", made)) << LastErrorText();
        c.spoil(made.certificate, keyring_);
        CertificateStore my;
        ASSERT_TRUE(my.Open(kStoreMy));
        ForgetOpenedKeys();
        EXPECT_EQ(Locked(my), std::vector<Certificate>{made.certificate});
        EXPECT_EQ(my.UnlockKeys("typed", {made.certificate}), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        EXPECT_EQ(SecretFromKeyring(kStoreMy, made.certificate) == std::optional<std::string>("typed"),
                  c.typedKept);
        ASSERT_TRUE(my.Remove(made.certificate));
    }
}

}  // namespace
