// RC4, MD5 and AES against the published vectors of their standards, and the
// result codes of the AES interface.

#include "core/cos/security/AESCipher.h"
#include "core/cos/security/VqMD5.h"
#include "core/cos/security/VqRC4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/cos/security/HexBytes.h"

namespace {

using vqtest::Bytes;
using vqtest::Hex;
using vqtest::ToHex;

// Sets up a new state on every call, so the key stream restarts at offset 0. That is what lets a
// second pass with the same key undo the first.
std::vector<ASUns8> RC4(const std::vector<ASUns8>& key, const std::vector<ASUns8>& data)
{
    RC4State state;
    RC4Init(&state, key.data(), key.size());
    std::vector<ASUns8> out(data.size());
    RC4Crypt(&state, data.data(), out.data(), data.size());
    return out;
}

// The expected text is lower-case hex, so the comparison depends on ToHex producing lower case
// too.
TEST(RC4, ReproducesPublishedVectors)
{
    struct Case {
        const char* name;
        // RC4 XORs the key stream into the data, so a plaintext of zero bytes comes out as the key
        // stream itself. The two RFC rows use this: 32 zero bytes expose the stream at offsets 0
        // to 31, and 16 zero bytes expose 0 to 15.
        std::vector<ASUns8> key, plain;
        const char* cipher;
    } cases[] = {
        // RFC 6229, key stream at offsets 0 and 16.
        {"RFC 6229 40-bit key", Hex("0102030405"), std::vector<ASUns8>(32),
         "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {"RFC 6229 128-bit key", Hex("0102030405060708090a0b0c0d0e0f10"), std::vector<ASUns8>(16),
         "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"Key/Plaintext", Bytes("Key"), Bytes("Plaintext"), "bbf316e8d940af0ad3"},
        {"Wiki/pedia", Bytes("Wiki"), Bytes("pedia"), "1021bf0420"},
        {"Secret/Attack at dawn", Bytes("Secret"), Bytes("Attack at dawn"), "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(RC4(c.key, c.plain)), c.cipher);
        // There is no separate decrypt call. The inner pass gives the ciphertext, and the outer
        // one XORs the same key stream again and restores the plaintext.
        EXPECT_EQ(RC4(c.key, RC4(c.key, c.plain)), c.plain);
    }
}

TEST(RC4, StateCarriesOnAcrossCallsAndWorksInPlace)
{
    const auto key = Hex("0102030405");
    RC4State state;
    RC4Init(&state, key.data(), key.size());
    // Zero-filled, so after the two calls the buffer holds the bare key stream and can be compared
    // with the 40-bit RFC row above.
    std::vector<ASUns8> buf(32);
    RC4Crypt(&state, buf.data(), buf.data(), 7);
    // Continues at key stream offset 7, where the first call stopped, and 7 + 25 covers the 32
    // bytes. If the state restarted here, byte 7 would be b2 again instead of 27. Input and output
    // are the same pointer in both calls.
    RC4Crypt(&state, buf.data() + 7, buf.data() + 7, 25);
    EXPECT_EQ(ToHex(buf), "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
}

// Hashes the text with a single MD5Update, which gives the reference value for the test that feeds
// the same bytes in pieces.
std::string MD5Hex(const std::string& text)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const ASUns8*>(text.data()), static_cast<ASInt64>(text.size()));
    ASUns8 digest[kMD5DigestLength];
    MD5Final(&ctx, digest);
    // sizeof gives the digest length because digest is a local array; on a pointer parameter it
    // would give the pointer's size.
    return ToHex(digest, sizeof(digest));
}

TEST(MD5, ReproducesTheRfc1321TestSuite)
{
    // The longer rows exercise block handling. The 62-byte message fits one 64-byte block, but its
    // padding and 8-byte length field do not, so a second block is needed. The 80-digit message
    // crosses the block boundary with its own data.
    struct Case {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(MD5Hex(c.message), c.digest);
    }
}

TEST(MD5, PiecesAcrossBlockBoundariesGiveTheSameDigest)
{
    std::string message;
    // The pattern repeats after 53 bytes, which does not divide 64, so the 64-byte blocks start at
    // different points of it. A block that is skipped, repeated or taken out of order therefore
    // changes the data being hashed.
    for (int i = 0; i < 300; ++i)
        message += static_cast<char>('A' + i % 53);
    const std::string whole = MD5Hex(message);

    // Pieces that end short of, exactly at and past a 64-byte block, and
    // empty or negative lengths in between that must add nothing.
    const int pieces[] = {1, 63, 64, 0, 65, -5, 7, 40};
    // Trace of the buffered bytes: 1, then 63 fills the block, 64 is a whole block, 65 leaves 1
    // over, and 7 and 40 bring that to 48. The positive pieces add up to 240.
    MD5Context ctx;
    MD5Init(&ctx);
    const auto* p = reinterpret_cast<const ASUns8*>(message.data());
    std::size_t at = 0;
    for (int n : pieces) {
        MD5Update(&ctx, p + at, n);
        // The offset moves only for positive lengths. Adding -5 converted to size_t would step it
        // back five bytes, and the following pieces would hash the wrong part of the message.
        if (n > 0)
            at += static_cast<std::size_t>(n);
    }
    // Feeds the 60 bytes left after offset 240. With the 48 already buffered they complete one
    // more block and leave 44 for MD5Final.
    MD5Update(&ctx, p + at, static_cast<ASInt64>(message.size() - at));
    ASUns8 digest[kMD5DigestLength];
    MD5Final(&ctx, digest);
    EXPECT_EQ(ToHex(digest, sizeof(digest)), whole);
}

// FIPS-197 appendices B and C: one block in ECB, both directions.
TEST(AESCipher, ReproducesFips197Vectors)
{
    struct Case {
        const char* name;
        const char* key;
        // Init gets a bare key pointer without a length, so this code must agree with the hex
        // string beside it: 32 digits for kKey128, 48 for kKey192 and 64 for kKey256.
        ASInt32 keyCode;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"appendix B", "2b7e151628aed2a6abf7158809cf4f3c", AESCipher::kKey128, "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {"C.1 AES-128", "000102030405060708090a0b0c0d0e0f", AESCipher::kKey128, "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", AESCipher::kKey192,
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", AESCipher::kKey256,
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = Hex(c.key);
        const auto plain = Hex(c.plain);
        ASUns8 out[16];
        AESCipher enc;
        // ECB chains nothing, so a null vector is enough. A failed ASSERT_EQ leaves the whole
        // test, so the remaining rows are not run with a cipher that did not initialise.
        ASSERT_EQ(enc.Init(AESCipher::kECB, AESCipher::kEncrypt, key.data(), c.keyCode, nullptr), 0);
        // BlockEncrypt and BlockDecrypt count in bits, both in the argument and in the result: 128
        // means the 16 bytes of one block.
        EXPECT_EQ(enc.BlockEncrypt(plain.data(), 128, out), 128);
        EXPECT_EQ(ToHex(out, 16), c.cipher);

        const auto cipher = Hex(c.cipher);
        AESCipher dec;
        ASSERT_EQ(dec.Init(AESCipher::kECB, AESCipher::kDecrypt, key.data(), c.keyCode, nullptr), 0);
        // out still holds the ciphertext from the encryption above, so a decryption that wrote
        // nothing would fail the comparison below.
        EXPECT_EQ(dec.BlockDecrypt(cipher.data(), 128, out), 128);
        EXPECT_EQ(ToHex(out, 16), c.plain);
    }
}

// NIST SP 800-38A, F.2.1/F.2.2 (CBC) and F.3.1/F.3.2 (CFB-1; the published
// vector covers the first 16 bits, the rest of the block was checked against
// an independent implementation).
constexpr const char* kSpKey = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kSpIV = "000102030405060708090a0b0c0d0e0f";
// Four 16-byte blocks. The blanks just separate blocks, and the tests rely on Hex passing over
// them.
constexpr const char* kSpPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";

TEST(AESCipher, ModesReproduceSp80038aVectorsBothWays)
{
    struct Case {
        const char* name;
        ASInt32 mode;
        // Length of data used from the shared plaintext: 64 bytes are four chained CBC blocks,
        // while 16 bytes already mean 128 one-bit steps in CFB-1.
        std::size_t bytes;
        const char* cipher;
    } cases[] = {
        {"CBC", AESCipher::kCBC, 64,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"CFB-1", AESCipher::kCFB1, 16, "68b3a264f838f5f8c3101070d1ab4c2e"},
    };
    const auto key = Hex(kSpKey);
    const auto iv = Hex(kSpIV);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = Hex(kSpPlain);
        // Cuts the plaintext to the row's length. CBC keeps its 64 bytes and CFB-1 keeps the first
        // block.
        plain.resize(c.bytes);
        std::vector<ASUns8> out(c.bytes);
        // Converts bytes to the bit count the block calls expect: 512 for CBC and 128 for CFB-1.
        const auto bits = static_cast<ASInt64>(8 * c.bytes);

        AESCipher enc;
        ASSERT_EQ(enc.Init(c.mode, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, iv.data()), 0);
        EXPECT_EQ(enc.BlockEncrypt(plain.data(), bits, out.data()), bits);
        EXPECT_EQ(ToHex(out), c.cipher);
        // The vector is not advanced: a second call is a second message.
        EXPECT_EQ(enc.BlockEncrypt(plain.data(), bits, out.data()), bits);
        EXPECT_EQ(ToHex(out), c.cipher);

        // Deciphered in place.
        auto buf = Hex(c.cipher);
        AESCipher dec;
        ASSERT_EQ(dec.Init(c.mode, AESCipher::kDecrypt, key.data(), AESCipher::kKey128, iv.data()), 0);
        // In-place decryption is the demanding case, because both modes need ciphertext after its
        // place has been overwritten: CBC XORs the previous ciphertext block into the next one,
        // and CFB-1 shifts ciphertext bits into its register.
        EXPECT_EQ(dec.BlockDecrypt(buf.data(), bits, buf.data()), bits);
        EXPECT_EQ(buf, plain);
    }
}

TEST(AESCipher, CfbDecryptsWithACipherKeyedForEitherDirection)
{
    // CFB-1 deciphers with the forward cipher: a cipher keyed for decryption
    // must not apply the inverse key schedule to it.
    const auto key = Hex(kSpKey);
    const auto iv = Hex(kSpIV);
    const auto cipher = Hex("68b3a264f838f5f8c3101070d1ab4c2e");
    // CFB-1 is the exception to the direction check. In CBC, BlockDecrypt on a cipher keyed with
    // kEncrypt returns kWrongDirection, as the misuse test below shows.
    for (ASInt32 direction : {AESCipher::kEncrypt, AESCipher::kDecrypt}) {
        SCOPED_TRACE(direction);
        AESCipher aes;
        ASSERT_EQ(aes.Init(AESCipher::kCFB1, direction, key.data(), AESCipher::kKey128, iv.data()), 0);
        ASUns8 out[16];
        EXPECT_EQ(aes.BlockDecrypt(cipher.data(), 128, out), 128);
        EXPECT_EQ(ToHex(out, 16), "6bc1bee22e409f96e93d7e117393172a");
    }
}

TEST(AESCipher, PaddedCbcMatchesAnIndependentImplementationAndRoundTrips)
{
    const auto key = Hex(kSpKey);
    const auto iv = Hex(kSpIV);
    // 28 bytes: four bytes of value 4 complete the second block.
    const auto message = Bytes("hello world, a text of 29 b.");
    AESCipher enc;
    ASSERT_EQ(enc.Init(AESCipher::kCBC, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, iv.data()), 0);
    std::vector<ASUns8> cipher(32);
    // PadEncrypt and PadDecrypt take and return bytes, unlike the block calls, which use bits.
    // Here 28 bytes go in and 32 come out.
    ASSERT_EQ(enc.PadEncrypt(message.data(), static_cast<ASInt64>(message.size()), cipher.data()), 32);
    EXPECT_EQ(ToHex(cipher), "6ae1db549b2d28dc584c26ed4968efab153366fc53ac53fbe6bd58908edeea7d");

    // The lengths lie around the block edges: 15 needs one pad byte, 16 and 32 gain a whole block
    // of padding, and 17 spills into a second block.
    for (ASInt64 length : {1, 15, 16, 17, 32, 100}) {
        SCOPED_TRACE(length);
        std::vector<ASUns8> plain(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<ASUns8>(i * 7 + 1);
        // Padding adds between 1 and 16 bytes, so a full last block still grows: 15 gives 16, 16
        // gives 32 and 100 gives 112. The formula does not hold for length 0, which PadEncrypt
        // answers with 0.
        const ASInt64 expected = (length / 16 + 1) * 16;
        std::vector<ASUns8> out(static_cast<std::size_t>(expected));
        // CFB-1 is left out because PadEncrypt answers it with kBadMode. The vector is passed to
        // ECB as well, though that mode has no use for one.
        for (ASInt32 mode : {AESCipher::kECB, AESCipher::kCBC}) {
            SCOPED_TRACE(mode);
            AESCipher e;
            ASSERT_EQ(e.Init(mode, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, iv.data()), 0);
            ASSERT_EQ(e.PadEncrypt(plain.data(), length, out.data()), expected);
            AESCipher d;
            ASSERT_EQ(d.Init(mode, AESCipher::kDecrypt, key.data(), AESCipher::kKey128, iv.data()), 0);
            // Exactly the plaintext's room: nothing may be written past it.
            std::vector<ASUns8> back(plain.size());
            // The padding has to be examined before the last block is copied out. For length 16
            // the input is 32 bytes, yet back has room for just 16.
            ASSERT_EQ(d.PadDecrypt(out.data(), expected, back.data()), length);
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(AESCipher, PadDecryptRefusesBadPaddingAndRaggedLengths)
{
    const auto key = Hex(kSpKey);
    // Encrypts one chosen last block in ECB, so its padding bytes are exactly as given.
    auto sealed = [&](const char* lastBlock) {
        const auto plain = Hex(lastBlock);
        AESCipher e;
        // The result is not asserted: ASSERT_EQ returns without a value, so it cannot be used in a
        // lambda that returns a vector.
        e.Init(AESCipher::kECB, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, nullptr);
        std::vector<ASUns8> out(16);
        // The block call adds no padding of its own, so PadDecrypt later finds exactly the given
        // bytes at the end of the block.
        e.BlockEncrypt(plain.data(), 128, out.data());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<ASUns8> data;
        // A plaintext length in bytes or an error code. The last byte must be 1 to 16 and that
        // many trailing bytes must equal it. In the differing row the last byte is 3, but the last
        // three bytes are 04 03 03. Sixteen bytes of value 16 are valid and leave 0 bytes, so 0
        // here is a success.
        ASInt64 expected;
    } cases[] = {
        {"last byte 0", sealed("00000000000000000000000000000000"), AESCipher::kBadPadding},
        {"last byte 17", sealed("11111111111111111111111111111111"), AESCipher::kBadPadding},
        {"pad bytes differ", sealed("00000000000000000000000003040303"), AESCipher::kBadPadding},
        {"17 bytes", std::vector<ASUns8>(17), AESCipher::kBadPadding},
        {"whole block of padding", sealed("10101010101010101010101010101010"), 0},
        {"one pad byte", sealed("41424344454647484940414243444501"), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AESCipher d;
        ASSERT_EQ(d.Init(AESCipher::kECB, AESCipher::kDecrypt, key.data(), AESCipher::kKey128, nullptr), 0);
        std::vector<ASUns8> out(c.data.size());
        EXPECT_EQ(d.PadDecrypt(c.data.data(), static_cast<ASInt64>(c.data.size()), out.data()), c.expected);
    }
}

TEST(AESCipher, ResultCodesOfMisuse)
{
    const auto key = Hex(kSpKey);
    ASUns8 in[32] = {};
    // Room for the largest output below, the 32 bytes that PadEncrypt makes from 16.
    ASUns8 out[48];

    AESCipher fresh;
    EXPECT_EQ(fresh.BlockEncrypt(in, 128, out), AESCipher::kNotInitialised);
    EXPECT_EQ(fresh.PadDecrypt(in, 16, out), AESCipher::kNotInitialised);

    struct InitCase {
        const char* name;
        ASInt32 mode, direction;
        const ASUns8* key;
        ASInt32 keyCode;
        // Each row spoils one argument and leaves the others valid, so the code returned points to
        // that argument: -1 mode, -2 direction, -3 key code, -4 key pointer.
        ASInt32 expected;
    } inits[] = {
        {"mode 3", 3, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, -1},
        {"direction 2", AESCipher::kCBC, 2, key.data(), AESCipher::kKey128, -2},
        {"key code 3", AESCipher::kCBC, AESCipher::kEncrypt, key.data(), 3, -3},
        {"null key", AESCipher::kCBC, AESCipher::kEncrypt, nullptr, AESCipher::kKey128, -4},
    };
    for (const InitCase& c : inits) {
        SCOPED_TRACE(c.name);
        AESCipher aes;
        // Succeeds first, so that the failing Init below runs on a working cipher. It also shows
        // that CBC accepts a null vector.
        ASSERT_EQ(aes.Init(AESCipher::kCBC, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, nullptr), 0);
        EXPECT_EQ(aes.Init(c.mode, c.direction, c.key, c.keyCode, nullptr), c.expected);
        // A failed Init leaves the cipher unusable, even though it worked before.
        EXPECT_EQ(aes.BlockEncrypt(in, 128, out), AESCipher::kNotInitialised);
    }

    AESCipher dec;
    ASSERT_EQ(dec.Init(AESCipher::kCBC, AESCipher::kDecrypt, key.data(), AESCipher::kKey128, nullptr), 0);
    // The two encrypt calls report the wrong direction differently: PadEncrypt returns
    // kNotInitialised and BlockEncrypt kWrongDirection. A caller therefore cannot read
    // kNotInitialised from PadEncrypt as proof that Init never succeeded. On the decrypt side both
    // calls return kWrongDirection.
    EXPECT_EQ(dec.PadEncrypt(in, 16, out), AESCipher::kNotInitialised);
    EXPECT_EQ(dec.BlockEncrypt(in, 128, out), AESCipher::kWrongDirection);

    AESCipher enc;
    ASSERT_EQ(enc.Init(AESCipher::kCBC, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, nullptr), 0);
    EXPECT_EQ(enc.BlockDecrypt(in, 128, out), AESCipher::kWrongDirection);
    EXPECT_EQ(enc.PadDecrypt(in, 16, out), AESCipher::kWrongDirection);
    // 200 bits are one block and 72 bits over. The rest is dropped without an error, so a caller
    // must compare the result with the length it passed.
    EXPECT_EQ(enc.BlockEncrypt(in, 200, out), 128) << "only whole blocks";
    EXPECT_EQ(enc.BlockEncrypt(in, 0, out), 0);
    // Null input gives 0, the same result as a length of 0, and not an error code.
    EXPECT_EQ(enc.BlockEncrypt(nullptr, 128, out), 0);
    // An empty message gets no padding block, so it produces no ciphertext at all.
    EXPECT_EQ(enc.PadEncrypt(in, 0, out), 0) << "a length of 0 counts as no input";
    EXPECT_EQ(enc.PadEncrypt(in, 1, out), 16);
    EXPECT_EQ(enc.PadEncrypt(in, 16, out), 32);

    AESCipher cfb;
    // Init accepts the mode, and the refusal comes from PadEncrypt itself.
    ASSERT_EQ(cfb.Init(AESCipher::kCFB1, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, nullptr), 0);
    EXPECT_EQ(cfb.PadEncrypt(in, 16, out), AESCipher::kBadMode);
}

}  // namespace
