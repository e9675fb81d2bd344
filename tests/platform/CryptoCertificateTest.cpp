#include "platform/crypto/VqCryptoCertificate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/crypto/VqCryptoDigest.h"
#include "platform/crypto/VqCryptoError.h"
#include "tests/support/CryptoTestSupport.h"

namespace {

using vq::crypto::Certificate;
using vq::crypto::PrivateKey;
using vqtest::Identity;

std::string Hex(const vq::crypto::Sha1Digest& d)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(CryptoDigest, Sha1KnownAnswersInOneCallAndInPieces)
{
    struct Case {
        const char* name;
        std::string input;
        const char* digest;
    } const cases[] = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::crypto::Sha1Digest whole{};
        ASSERT_TRUE(vq::crypto::Sha1Of(c.input.data(), c.input.size(), whole));
        EXPECT_EQ(Hex(whole), c.digest);

        vq::crypto::Sha1 pieces;
        const std::size_t cut = c.input.size() / 3;
        ASSERT_TRUE(pieces.Update(c.input.data(), cut));
        ASSERT_TRUE(pieces.Update(c.input.data() + cut, 0));
        ASSERT_TRUE(pieces.Update(c.input.data() + cut, c.input.size() - cut));
        vq::crypto::Sha1Digest joined{};
        ASSERT_TRUE(pieces.Final(joined));
        EXPECT_EQ(Hex(joined), c.digest);
    }
}

TEST(CryptoDigest, FinishedHashRefusesMoreData)
{
    vq::crypto::Sha1 hash;
    vq::crypto::Sha1Digest d{};
    ASSERT_TRUE(hash.Final(d));
    EXPECT_FALSE(hash.Update("x", 1));
    EXPECT_FALSE(hash.Final(d));
}

using CryptoCertificate = vqtest::CryptoStoreTest;

// Identifiers are kept in settings and recipient lists, and the host and
// plug-ins compute them too: a change of the scheme must fail here. The
// values are the first four bytes of SHA-1 over the DER of the issuer name
// "CN=Alice" (a UTF8String) followed by the DER of the serial INTEGER.
TEST_F(CryptoCertificate, IdentifierIsPinnedToIssuerAndSerial)
{
    EXPECT_EQ(Identity("Alice", "1").cert.Identifier(), 1667985310u);
    EXPECT_EQ(Identity("Alice", "2").cert.Identifier(), 1824162562u);
    EXPECT_EQ(vq::crypto::CertificateIdentifier(Certificate()), 0u);
}

// Certificates of one issuer differ by serial number alone, and small (one-
// byte) serials are common in private authorities: each must get its own
// identifier.
TEST_F(CryptoCertificate, OneByteSerialsOfOneIssuerGetDistinctIdentifiers)
{
    const std::string key = vqtest::MakeTestIdentity("Issuer", "1").keyPem;
    std::set<std::uint32_t> ids;
    const char* serials[] = {"1", "2", "3", "9", "10", "127", "0x80", "0xff", "0x100"};
    for (const char* serial : serials) {
        SCOPED_TRACE(serial);
        const std::uint32_t id = Identity("Issuer", serial, key).cert.Identifier();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second) << "identifier " << id << " given twice";
    }
}

TEST_F(CryptoCertificate, IdentifierNamesIssuerAndSerialNotTheKey)
{
    const auto a = Identity("Alice", "7");
    const auto aOtherKey = Identity("Alice", "7", vqtest::MakeTestIdentity("Bob", "1").keyPem);
    const auto b = Identity("Bob", "7");
    EXPECT_FALSE(a.cert == aOtherKey.cert);
    EXPECT_NE(a.cert.Fingerprint(), aOtherKey.cert.Fingerprint());
    EXPECT_EQ(a.cert.Identifier(), aOtherKey.cert.Identifier());
    EXPECT_NE(a.cert.Identifier(), b.cert.Identifier());
}

TEST_F(CryptoCertificate, PemAndDerFormsHoldTheSameCertificate)
{
    const auto a = Identity("Alice", "0x0102");
    Certificate fromDer;
    ASSERT_TRUE(Certificate::FromDer(a.cert.Der().data(), a.cert.Der().size(), fromDer));
    EXPECT_TRUE(fromDer == a.cert);
    Certificate fromPem;
    ASSERT_TRUE(Certificate::FromPem(fromDer.Pem(), fromPem));
    EXPECT_TRUE(fromPem == a.cert);
    EXPECT_EQ(fromPem.SubjectText(), "CN=Alice");
    EXPECT_EQ(fromPem.IssuerText(), "CN=Alice");
    EXPECT_EQ(fromPem.SerialNumber(), (vq::crypto::Bytes{0x01, 0x02}));
    EXPECT_EQ(fromPem.Fingerprint().size(), 40u);
}

TEST_F(CryptoCertificate, KeyMatchesOnlyItsOwnCertificate)
{
    const auto a = Identity("Alice", "1");
    const auto b = Identity("Bob", "1");
    EXPECT_TRUE(a.key.Matches(a.cert));
    EXPECT_FALSE(a.key.Matches(b.cert));
    PrivateKey again;
    ASSERT_TRUE(PrivateKey::FromPem(a.key.Pem(), again));
    EXPECT_TRUE(again.Matches(a.cert));
    EXPECT_NE(a.key.Pem().find("BEGIN PRIVATE KEY"), std::string::npos);
}

TEST_F(CryptoCertificate, DataThatHoldsNoCertificateOrKeyIsRefused)
{
    const auto a = Identity("Alice", "1");
    const std::string truncated = a.cert.Pem().substr(0, a.cert.Pem().size() / 2);
    const std::string encryptedKeyHeader = "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n-----END ENCRYPTED PRIVATE KEY-----\n";
    struct Case {
        const char* name;
        std::string text;
        bool isKey;
    } const cases[] = {
        {"empty", "", false},
        {"not PEM", "hello", false},
        {"cut in half", truncated, false},
        {"encrypted key without its password", encryptedKeyHeader, false},
        {"a key is no certificate", a.key.Pem(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::crypto::ClearLastError();
        Certificate cert;
        EXPECT_FALSE(Certificate::FromPem(c.text, cert));
        EXPECT_TRUE(cert.IsNull());
        EXPECT_FALSE(vq::crypto::LastErrorText().empty());
        if (!c.isKey) {
            PrivateKey key;
            EXPECT_FALSE(PrivateKey::FromPem(c.text, key));
        }
        Certificate fromDer;
        EXPECT_FALSE(Certificate::FromDer(c.text.data(), c.text.size(), fromDer));
    }
    const auto& der = a.cert.Der();
    Certificate cut;
    EXPECT_FALSE(Certificate::FromDer(der.data(), der.size() - 1, cut));
}

}  // namespace
