// The string and stream workers: RC4 with the shortened object key, AES-128
// CBC behind a random vector, and the refusal of data that would be read or
// written out of bounds.

#include "core/cos/security/VqCosCrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/cos/security/AESCipher.h"
#include "core/cos/security/VqRC4.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/cos/CosReaderSupport.h"
#include "tests/core/cos/security/HexBytes.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::Hex;
using vqtest::LastReport;
using vqtest::ToHex;

// An object key as the handler hands it out: 16 digest bytes in a 48-byte block.
std::vector<ASUns8> ObjectKey()
{
    // The vector starts out all zero, so only the first 16 bytes carry key material (0xA0 to 0xAF)
    // and the other 32 stay 0.
    std::vector<ASUns8> key(48);
    for (int i = 0; i < 16; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<ASUns8>(0xA0 + i);
    return key;
}

// Fixed test bytes that wrap at 256: 5, 18, 31 and so on. As 13 is odd, no value repeats within
// 256 bytes, so a shifted or swapped block shows. Sample(0) is an empty vector, whose data() may
// be null.
std::vector<ASUns8> Sample(std::size_t n)
{
    std::vector<ASUns8> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<ASUns8>(i * 13 + 5);
    return v;
}

// The ciphertext is made with the bare RC4 calls and a key length written out in the table, so
// DecryptDataRC4 is checked against something other than its own counterpart.
TEST(CryptData, Rc4DecryptionUsesNPlusFiveKeyBytes)
{
    const auto key = ObjectKey();
    const auto plain = Sample(40);
    // Every file key length of 40 to 128 bits; a longer one counts as 16
    // bytes, as the file key was made.
    const struct {
        ASInt32 n;
        // Key bytes expected in use, min(n + 5, 16): 5 gives 10, 10 gives 15, and 11 gives 16 just
        // as 32 does.
        std::size_t used;
    } lengths[] = {{5, 10}, {6, 11}, {7, 12}, {8, 13}, {10, 15}, {11, 16}, {15, 16}, {16, 16}, {17, 16}, {32, 16}};
    for (const auto [n, used] : lengths) {
        SCOPED_TRACE(n);
        RC4State state;
        RC4Init(&state, key.data(), used);
        std::vector<ASUns8> cipher(plain.size());
        RC4Crypt(&state, plain.data(), cipher.data(), plain.size());

        // A null destination with capacity 0 asks for the size only. RC4 keeps the length, so the
        // answer is the 40 bytes that went in.
        EXPECT_EQ(DecryptDataRC4(cipher.data(), 40, nullptr, 0, key.data(), n), 40) << "length query";
        std::vector<ASUns8> out(plain.size());
        EXPECT_EQ(DecryptDataRC4(cipher.data(), 40, out.data(), 40, key.data(), n), 40);
        EXPECT_EQ(out, plain);
        // In place, as the string reader does it.
        EXPECT_EQ(DecryptDataRC4(cipher.data(), 40, cipher.data(), 40, key.data(), n), 40);
        // The in-place call has overwritten the ciphertext, so the decryption into a separate
        // buffer has to come before it.
        EXPECT_EQ(cipher, plain);

        std::vector<ASUns8> again(plain.size());
        // The two workers count the key differently: encryption takes the bytes to use as they
        // are, decryption takes the file key length and adds the 5 itself. For n = 5 this passes
        // 10 here and 5 below; passing n to both would break the round trip.
        EXPECT_EQ(EncryptDataRC4(plain.data(), 40, again.data(), 40, key.data(), static_cast<ASInt32>(used)), 40);
        EXPECT_EQ(DecryptDataRC4(again.data(), 40, again.data(), 40, key.data(), n), 40);
        EXPECT_EQ(again, plain);
    }
}

TEST(CryptData, AesRoundTripsEveryLengthAroundTheBlockSize)
{
    const auto key = ObjectKey();
    for (ASInt64 length : {0, 1, 15, 16, 17, 31, 32, 100}) {
        SCOPED_TRACE(length);
        const auto plain = Sample(static_cast<std::size_t>(length));
        // Padding adds 1 to 16 bytes, so a whole number of blocks grows by one more: 0 and 15 give
        // 16, while 16 and 17 give 32.
        const ASInt64 padded = length - length % 16 + 16;
        const ASInt64 capacity = EncryptDataAES(plain.data(), length, nullptr, 0, key.data());
        // The size query answers with an upper bound, 16 bytes more than is then written. For 20
        // bytes it would be 64 against 48, so callers must go on with the returned count, not with
        // the capacity.
        EXPECT_EQ(capacity, padded + 32);
        std::vector<ASUns8> sealed(static_cast<std::size_t>(capacity));
        const ASInt64 written = EncryptDataAES(plain.data(), length, sealed.data(), capacity, key.data());
        ASSERT_EQ(written, padded + 16) << "vector and padded ciphertext";

        EXPECT_EQ(DecryptDataAES(sealed.data(), written, nullptr, 0, key.data()), length) << "length query";
        std::vector<ASUns8> out(plain.size());
        // The destination has room for the plaintext alone; the padding is stripped without
        // needing space there.
        EXPECT_EQ(DecryptDataAES(sealed.data(), written, out.data(), length, key.data()), length);
        EXPECT_EQ(out, plain);
        // In place: the plaintext lands over the vector and the ciphertext.
        EXPECT_EQ(DecryptDataAES(sealed.data(), written, sealed.data(), written, key.data()), length);
        EXPECT_EQ(std::vector<ASUns8>(sealed.begin(), sealed.begin() + length), plain);
    }
}

TEST(CryptData, AesVectorsComeFromTheSecureGeneratorAndDiffer)
{
    const auto key = ObjectKey();
    const auto plain = Sample(20);
    std::vector<ASUns8> a(64), b(64);
    // 20 bytes pad to 32, and the vector in front adds 16, which makes 48.
    ASSERT_EQ(EncryptDataAES(plain.data(), 20, a.data(), 64, key.data()), 48);
    ASSERT_EQ(EncryptDataAES(plain.data(), 20, b.data(), 64, key.data()), 48);
    EXPECT_NE(ToHex(a.data(), 16), ToHex(b.data(), 16));

    // The ciphertext is plain AES-128 CBC behind the vector it carries.
    AESCipher aes;
    // Starting from the vector stored in the first 16 bytes makes the random output repeatable, so
    // the rest can be compared byte for byte.
    ASSERT_EQ(aes.Init(AESCipher::kCBC, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, a.data()), 0);
    std::vector<ASUns8> expected(32);
    ASSERT_EQ(aes.PadEncrypt(plain.data(), 20, expected.data()), 32);
    EXPECT_EQ(ToHex(a.data() + 16, 32), ToHex(expected));
}

TEST(CryptData, ShortOrCorruptAesDataIsRefusedWithoutReadingPastIt)
{
    const auto key = ObjectKey();
    const auto plain = Sample(20);
    std::vector<ASUns8> sealed(64);
    const ASInt64 written = EncryptDataAES(plain.data(), 20, sealed.data(), 64, key.data());
    ASSERT_EQ(written, 48);
    // Two whole blocks whose last byte (0) can never be padding, sealed
    // behind the same vector: flipping ciphertext bits instead would leave
    // valid padding about once in 256 runs.
    std::vector<ASUns8> corrupt(sealed.begin(), sealed.begin() + 48);
    {
        std::vector<ASUns8> blocks(32, 0x41);
        blocks[31] = 0;
        AESCipher aes;
        ASSERT_EQ(aes.Init(AESCipher::kCBC, AESCipher::kEncrypt, key.data(), AESCipher::kKey128, sealed.data()), 0);
        // BlockEncrypt counts in bits and adds no padding, so the final 0 stays the last plaintext
        // byte. PadEncrypt would append a valid padding block and the case would no longer fail.
        // Only the 32 bytes after the vector are replaced.
        ASSERT_EQ(aes.BlockEncrypt(blocks.data(), 32 * 8, corrupt.data() + 16), 32 * 8);
    }

    constexpr const char* kShort = "Cannot decrypt data, due it is shorter than the initialisation vector.";
    constexpr const char* kRagged = "Cannot decrypt data, due it does not end on a whole block of the cipher.";
    struct Case {
        const char* name;
        std::vector<ASUns8> data;
        // Room in the destination: 64 is ample, so those rows fail for their data alone, while 19
        // is one byte short of the 20 that the sound data decrypt to.
        ASInt64 capacity;
        const char* reason;
    } cases[] = {
        {"empty", {}, 64, kShort},
        {"shorter than a vector", std::vector<ASUns8>(5), 64, kShort},
        {"15 bytes", std::vector<ASUns8>(15), 64, kShort},
        {"vector and a partial block", std::vector<ASUns8>(sealed.begin(), sealed.begin() + 17), 64, kRagged},
        {"ragged tail", std::vector<ASUns8>(sealed.begin(), sealed.begin() + 47), 64, kRagged},
        {"bad padding", corrupt, 64, "Cannot decrypt data, due its padding is bad."},
        {"destination too small", std::vector<ASUns8>(sealed.begin(), sealed.begin() + 48), 19,
         "Cannot decrypt data, due the destination is smaller than the data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the data's own bytes, so a read past them shows under the sanitizer.
        std::vector<ASUns8> data = c.data;
        std::vector<ASUns8> out(static_cast<std::size_t>(c.capacity));
        // Taken before the call, so that only the reports of this case are counted below.
        const ASInt32 before = CVqLibError::EntryCount();
        // A failure never reads as "No error.": the encryption filter's code.
        EXPECT_EQ(vqtest::RaisedCode([&] {
                      // An empty vector may give a null pointer, which is refused as a bad
                      // argument before its length matters. Any non-null pointer with length 0
                      // reaches the check for a missing vector instead.
                      DecryptDataAES(data.empty() ? out.data() : data.data(), static_cast<ASInt64>(data.size()),
                                     out.data(), c.capacity, key.data());
                  }),
                  0x4001001Bu);
        const auto reports = vqtest::ReportsSince(before);
        // Two entries are expected, the precise reason first and the general failure after it. The
        // assertion stops the test here, since the lines below index both.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].description, c.reason);
        EXPECT_EQ(reports[1].description, "Internal error during decrypting data");
        EXPECT_EQ(reports[1].code, 0x4001001Bu);
    }

    // A vector with no ciphertext is an empty string, not an error.
    EXPECT_EQ(DecryptDataAES(sealed.data(), 16, nullptr, 0, key.data()), 0);
}

TEST(CryptData, BadArgumentsAreRefused)
{
    const auto key = ObjectKey();
    const auto data = Sample(32);
    std::vector<ASUns8> out(64);

    // Each row spoils one argument and keeps the others usable, so the code can be put down to
    // that argument. A null key has a code of its own, 0x4001002A.
    struct Decrypt {
        const char* name;
        const ASUns8* source;
        ASInt64 length;
        ASInt64 capacity;
        const ASUns8* key;
        ASInt32 n;
        ASErrorCode code;
    } decrypts[] = {
        {"null source", nullptr, 32, 64, key.data(), 5, 0x4001001B},
        {"negative length", data.data(), -1, 64, key.data(), 5, 0x4001001B},
        {"null key", data.data(), 32, 64, nullptr, 16, 0x4001002A},
        {"no file key length", data.data(), 32, 64, key.data(), 0, 0x4001001B},
        {"destination smaller than the data", data.data(), 32, 31, key.data(), 16, 0x4001001B},
    };
    for (const Decrypt& c : decrypts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vqtest::RaisedCode([&] { DecryptDataRC4(c.source, c.length, out.data(), c.capacity, c.key, c.n); }),
                  c.code);
        EXPECT_EQ(LastReport(), "Internal error during decrypting data");
    }
    // 32 bytes are a vector and one whole block, so the length passes and only the null pointer
    // can be the cause.
    EXPECT_EQ(vqtest::RaisedCode([&] { DecryptDataAES(nullptr, 32, out.data(), 64, key.data()); }), 0x4001001Bu);
    EXPECT_EQ(vqtest::RaisedCode([&] { DecryptDataAES(data.data(), 32, out.data(), 64, nullptr); }), 0x4001002Au);

    struct Encrypt {
        const char* name;
        const ASUns8* source;
        ASInt64 length;
        // For AES the limit is what gets written: 32 bytes pad to 48, and the vector makes 64, so
        // 63 is one too few. The 80 that a size query would give is not required.
        ASInt64 capacity;
        const ASUns8* key;
        bool aes;
    } encrypts[] = {
        {"RC4 null source", nullptr, 32, 64, key.data(), false},
        {"RC4 negative length", data.data(), -3, 64, key.data(), false},
        {"RC4 null key", data.data(), 32, 64, nullptr, false},
        {"RC4 capacity below the length", data.data(), 32, 31, key.data(), false},
        {"AES null source", nullptr, 32, 80, key.data(), true},
        {"AES null key", data.data(), 32, 80, nullptr, true},
        {"AES capacity below what is written", data.data(), 32, 63, key.data(), true},
    };
    for (const Encrypt& c : encrypts) {
        SCOPED_TRACE(c.name);
        // Unlike the decrypting workers, these do not raise: they return -1 and leave the error to
        // be read from the library, so no RaisedCode is needed.
        const ASInt64 result = c.aes ? EncryptDataAES(c.source, c.length, out.data(), c.capacity, c.key)
                                     : EncryptDataRC4(c.source, c.length, out.data(), c.capacity, c.key, 16);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(LastReport(), "Internal error during encrypting data");
        EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40010003);
    }
}

}  // namespace
