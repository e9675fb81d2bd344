/*
 * Checks that content enveloped for one or more certificates comes back byte for byte with a
 * recipient's private key and with no other. The tests make throwaway identities, pass their
 * certificates to MakeEnvelope and their IDs, certificate and key together, to OpenEnvelope, then
 * compare the result with one shared content. Damaged input and envelopes with a differently
 * encoded cipher are built by editing the bytes of a good one. The last test exchanges files with
 * the openssl command in both directions, so that an error made alike in writing and reading can't
 * pass unnoticed.
 */
#include "platform/crypto/VqCryptoEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/crypto/VqCryptoError.h"
#include "tests/support/CryptoTestSupport.h"

namespace {

using vq::crypto::Bytes;
using vq::crypto::DigitalId;
using vqtest::Identity;

using CryptoEnvelope = vqtest::CryptoStoreTest;

// Holds a zero byte, bytes above 127, a carriage return with line feed, and 0x1A, so that code
// treating the content as text would cut or change it.
const Bytes kContent = {'s', 'e', 'e', 'd', 0, 1, 2, 3, 0xFF, 0xFE, 0x80, 0x0D, 0x0A, 0x1A};

bool Contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Keeps zero bytes, since the length comes from the iterators and not from a terminator.
std::string AsText(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

TEST_F(CryptoEnvelope, EnvelopeForThreeRecipientsOpensWithEachKeyAlone)
{
    const auto a = Identity("Alice", "1");
    const auto b = Identity("Bob", "2");
    const auto c = Identity("Carol", "3");
    Bytes envelope;
    ASSERT_TRUE(vq::crypto::MakeEnvelope(kContent, {a.cert, b.cert, c.cert}, envelope))
        << vq::crypto::LastErrorText();
    // The content cipher is RC4 (OID 1.2.840.113549.3.4), as certificate-
    // encrypted PDF files expect.
    EXPECT_TRUE(Contains(envelope, {0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04}));

    // The last recipient goes first, and each ID is passed alone, so the right entry must be found
    // wherever it stands in the envelope.
    for (const auto* who : {&c, &a, &b}) {
        SCOPED_TRACE(who->cert.SubjectText());
        Bytes content;
        ASSERT_TRUE(vq::crypto::OpenEnvelope(envelope, {who->Id()}, content)) << vq::crypto::LastErrorText();
        EXPECT_EQ(content, kContent);
    }
}

TEST_F(CryptoEnvelope, EnvelopeDoesNotOpenWithoutARecipientsKey)
{
    const auto a = Identity("Alice", "1");
    const auto d = Identity("Dave", "4");
    // Same issuer and serial number as Alice, another key: named as a
    // recipient, but its key must not open Alice's envelope.
    const auto impostor = Identity("Alice", "1", d.key.Pem());
    Bytes envelope;
    ASSERT_TRUE(vq::crypto::MakeEnvelope(kContent, {a.cert}, envelope));

    struct Case {
        const char* name;
        std::vector<DigitalId> ids;
    } const cases[] = {
        {"no IDs", {}},
        {"another person", {d.Id()}},
        {"same issuer and serial, another key", {impostor.Id()}},
        {"a certificate without its key", {DigitalId{a.cert, vq::crypto::PrivateKey()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a byte in it, so the check for emptiness shows that a failed opening clears
        // the buffer.
        Bytes content = {1};
        EXPECT_FALSE(vq::crypto::OpenEnvelope(envelope, c.ids, content));
        EXPECT_TRUE(content.empty());
    }
    // The first ID that opens it wins, after those that do not.
    Bytes content;
    ASSERT_TRUE(vq::crypto::OpenEnvelope(envelope, {d.Id(), impostor.Id(), a.Id()}, content));
    EXPECT_EQ(content, kContent);
}

TEST_F(CryptoEnvelope, MalformedEnvelopesAreRefused)
{
    const auto a = Identity("Alice", "1");
    Bytes envelope;
    ASSERT_TRUE(vq::crypto::MakeEnvelope(kContent, {a.cert}, envelope));
    struct Case {
        const char* name;
        Bytes data;
    } const cases[] = {
        {"empty", {}},
        {"not DER", {'h', 'e', 'l', 'l', 'o'}},
        {"cut short", Bytes(envelope.begin(), envelope.begin() + envelope.size() / 2)},
        {"a certificate", a.cert.Der()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the previous case, which would otherwise satisfy the check for an
        // error text.
        vq::crypto::ClearLastError();
        Bytes content;
        EXPECT_FALSE(vq::crypto::OpenEnvelope(c.data, {a.Id()}, content));
        EXPECT_FALSE(vq::crypto::LastErrorText().empty());
    }
    Bytes none;
    // An envelope that nobody could open isn't made: both an empty recipient list and a null
    // certificate are refused.
    EXPECT_FALSE(vq::crypto::MakeEnvelope(kContent, {}, none));
    EXPECT_FALSE(vq::crypto::MakeEnvelope(kContent, {vq::crypto::Certificate()}, none));
}

// Other cryptographic interfaces write RC4 with NULL parameters or none,
// where OpenSSL writes an empty OCTET STRING and refuses the others; such
// envelopes still open.
TEST_F(CryptoEnvelope, Rc4EnvelopesWithNullOrNoParametersOpen)
{
    const auto c = Identity("Carol", "3");
    Bytes ours;
    ASSERT_TRUE(vq::crypto::MakeEnvelope(kContent, {c.cert}, ours));
    // A sequence of 12 bytes: the identifier with tag and length takes 10, and the empty OCTET
    // STRING, 0x04 0x00, takes 2.
    const Bytes algorithm = {0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04, 0x04, 0x00};
    const auto at = std::search(ours.begin(), ours.end(), algorithm.begin(), algorithm.end());
    ASSERT_NE(at, ours.end());
    // Kept as an index because the iterator belongs to ours and can't be used on the copies edited
    // below.
    const std::size_t pos = static_cast<std::size_t>(at - ours.begin());

    Bytes withNull = ours;
    // Two header bytes and ten of the identifier put the parameter's tag at offset 12. Changing it
    // to 0x05 gives 0x05 0x00, a NULL of the same size, so no length has to change.
    withNull[pos + 12] = 0x05;

    // Without parameters the algorithm is two bytes shorter, and so is every
    // element around it: ContentInfo, [0] and EnvelopedData (two-byte long
    // lengths at the start), and the encrypted content info (a short length
    // before the id-data identifier that precedes the algorithm).
    Bytes withNone = ours;
    withNone.erase(withNone.begin() + static_cast<std::ptrdiff_t>(pos + 12),
                   withNone.begin() + static_cast<std::ptrdiff_t>(pos + 14));
    withNone[pos + 1] = 0x0A;
    // Steps back over the id-data identifier, 11 bytes with its tag and length, and the 2 header
    // bytes of the sequence around it. The three checks confirm that layout before a length is
    // changed.
    const std::size_t eci = pos - 13;
    ASSERT_EQ(withNone[eci], 0x30);
    ASSERT_LT(withNone[eci + 1], 0x80);
    ASSERT_EQ(withNone[eci + 2], 0x06);
    withNone[eci + 1] -= 2;
    // ContentInfo starts at 0; its 4 header bytes and the 11-byte content type put [0] at 15, and
    // 4 more put EnvelopedData at 19. The recipients come before the algorithm as a separate
    // element, so their lengths stay.
    for (const std::size_t header : {std::size_t(0), std::size_t(15), std::size_t(19)}) {
        ASSERT_EQ(withNone[header + 1], 0x82) << header;
        // 0x82 announces two length bytes, high byte first. They are joined before subtracting so
        // that a borrow carries over: 0x0201 becomes 0x01FF.
        const unsigned length = (withNone[header + 2] << 8 | withNone[header + 3]) - 2;
        withNone[header + 2] = static_cast<std::uint8_t>(length >> 8);
        withNone[header + 3] = static_cast<std::uint8_t>(length);
    }

    for (const auto& [name, envelope] : {std::pair{"NULL", withNull}, std::pair{"none", withNone}}) {
        SCOPED_TRACE(name);
        Bytes content;
        ASSERT_TRUE(vq::crypto::OpenEnvelope(envelope, {c.Id()}, content)) << vq::crypto::LastErrorText();
        EXPECT_EQ(content, kContent);
    }
}

// Our envelopes open with another CMS reader, and theirs with ours.
TEST_F(CryptoEnvelope, EnvelopesOpenWithTheOpensslCommandBothWays)
{
    const auto c = Identity("Carol", "3");
    const auto certFile = data_.write("carol.pem", c.cert.Pem());
    const auto keyFile = data_.write("carol.key", c.key.Pem());
    const auto plainFile = data_.write("plain.bin", AsText(kContent));

    Bytes ours;
    ASSERT_TRUE(vq::crypto::MakeEnvelope(kContent, {c.cert}, ours));
    const auto oursFile = data_.write("ours.der", AsText(ours));
    // RC4 is in OpenSSL's legacy provider. Naming a provider stops the default one from loading by
    // itself, so it is named as well. With -binary the content isn't converted as text.
    const std::string decrypt = "openssl cms -decrypt -binary -provider legacy -provider default -inform DER -in '" +
                                oursFile.string() + "' -recip '" + certFile.string() + "' -inkey '" +
                                keyFile.string() + "' -out '" + (data_.path() / "out.bin").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(decrypt.c_str()), 0);
    EXPECT_EQ(vqtest::ReadFile(data_.path() / "out.bin"), AsText(kContent));

    const auto theirsFile = data_.path() / "theirs.der";
    // AES-256 differs from the RC4 that MakeEnvelope writes, so OpenEnvelope must take the cipher
    // from the envelope.
    const std::string encrypt = "openssl cms -encrypt -binary -aes256 -outform DER -in '" + plainFile.string() +
                                "' -out '" + theirsFile.string() + "' '" + certFile.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(encrypt.c_str()), 0);
    const std::string theirsText = vqtest::ReadFile(theirsFile);
    Bytes content;
    ASSERT_TRUE(vq::crypto::OpenEnvelope(Bytes(theirsText.begin(), theirsText.end()), {c.Id()}, content))
        << vq::crypto::LastErrorText();
    EXPECT_EQ(content, kContent);
}

}  // namespace
