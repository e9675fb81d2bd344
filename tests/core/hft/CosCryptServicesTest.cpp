// The encryption services of CosHFT as callers outside the core see them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/hft/CoreLibrary.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using CosCryptServices = vqtest::CoreTablesTest;

// The last argument of the Ex services. The failure test below passes 3 and 0 and is refused both
// times.
constexpr ASInt32 kRC4 = 1;
constexpr ASInt32 kAES = 2;

std::vector<ASUns8> Key()
{
    // Only the first 16 bytes are filled, with 1, 4, 7 up to 46; the rest stay zero. The lengths
    // passed below are 16 at most, so the zero tail lies outside each stated key length.
    std::vector<ASUns8> key(48);
    for (int i = 0; i < 16; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<ASUns8>(3 * i + 1);
    return key;
}

TEST_F(CosCryptServices, RoundTripsThroughTheTables)
{
    const auto key = Key();
    const std::string text = "a string of an encrypted document";
    const auto n = static_cast<ASInt32>(text.size());

    // RC4: slot 37 encrypts with the shortened key, slot 36 decrypts with n.
    std::vector<ASUns8> rc4(text.size());
    // The key lengths of the two RC4 calls must differ: 10 given here and 5 given to the
    // decrypting call have to select the same key, or the text would not come back.
    EXPECT_EQ(vq::hft::VqCosEncryptData(text.data(), n, rc4.data(), key.data(), 10), n);
    EXPECT_NE(std::string(rc4.begin(), rc4.end()), text);
    std::vector<ASUns8> back(text.size());
    EXPECT_EQ(vq::hft::VqCosDecryptData(rc4.data(), n, back.data(), key.data(), 5), n);
    EXPECT_EQ(std::string(back.begin(), back.end()), text);

    // AES through the Ex services, with the length queries the writer and reader make.
    const ASInt32 capacity = vq::hft::VqCosEncryptDataEx(text.data(), n, nullptr, 0, key.data(), 16, kAES);
    // The query answers an upper bound, not the final size. The text has 33 bytes: 32 for its
    // whole blocks, 32 of allowance and 16 for the vector make 80, while the real call writes 64.
    ASSERT_EQ(capacity, 32 + 32 + 16);
    std::vector<ASUns8> aes(static_cast<std::size_t>(capacity));
    const ASInt32 written = vq::hft::VqCosEncryptDataEx(text.data(), n, aes.data(), capacity, key.data(), 16, kAES);
    // 16 bytes of vector, then the 33 bytes padded up to three blocks of 16.
    ASSERT_EQ(written, 16 + 48);
    // For decryption the length query is a null buffer with size -1. It gives the exact plain
    // length, 33 and not the padded 48, so the buffer made from it has no spare room.
    const ASInt32 plain = vq::hft::VqCosDecryptDataEx(aes.data(), written, nullptr, -1, key.data(), 16, kAES);
    ASSERT_EQ(plain, n);
    std::vector<ASUns8> out(static_cast<std::size_t>(plain));
    EXPECT_EQ(vq::hft::VqCosDecryptDataEx(aes.data(), written, out.data(), plain, key.data(), 16, kAES), n);
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
}

TEST_F(CosCryptServices, UnknownMethodsAndShortAesDataFail)
{
    const auto key = Key();
    ASUns8 data[32] = {};
    ASUns8 out[64];
    vqtest::ReportCapture reports;

    // An unknown method is an ordinary failure: -1 comes back and a report is made, whereas the
    // short data further down raises an exception.
    EXPECT_EQ(vq::hft::VqCosDecryptDataEx(data, 32, out, 32, key.data(), 16, 3), -1);
    EXPECT_TRUE(reports.Saw("Decryption method is not supported", 0x40010025));
    EXPECT_EQ(vq::hft::VqCosEncryptDataEx(data, 32, out, 64, key.data(), 16, 0), -1);
    EXPECT_TRUE(reports.Saw("Encryption method is not supported", 0x40010025));

    // Ten bytes cannot even hold the vector: refused, never read past.
    reports.clear();
    EXPECT_THROW(vq::hft::VqCosDecryptDataEx(data, 10, out, 64, key.data(), 16, kAES), CVqException);
    // The one failure leaves two reports with the same code, the precise cause and the general
    // message, so code that looks for a report has to tell them apart by text.
    EXPECT_TRUE(reports.Saw("Cannot decrypt data, due it is shorter than the initialisation vector.", 0x4001001B));
    EXPECT_TRUE(reports.Saw("Internal error during decrypting data", 0x4001001B));
}

TEST_F(CosCryptServices, ConstantSlotsAnswerTheirValues)
{
    // These slots take no arguments and touch no document, so the constants are their whole
    // contract.
    EXPECT_EQ(vq::hft::VqCosCryptStubTwo(), 2);
    EXPECT_EQ(vq::hft::VqCosCryptStubFailA(), -1);
    EXPECT_EQ(vq::hft::VqCosCryptStubFailB(), -1);
}

}  // namespace
