// The key derivation of the password handler against the values qpdf wrote
// and computed for the same passwords, and the permission rules.

#include "core/cos/security/VqStandardSecurityAlgorithms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cos/security/VqCosCrypt.h"
#include "tests/core/cos/security/StdSecurityFixtures.h"

namespace {

using namespace vq::stdsec;
using vqtest::Hex;
using vqtest::ToHex;

// Checks the password handler's key derivation and permission rules against known values. For each
// fixture one chain runs from the passwords to the owner value, then to the file key, then to the
// user value and an object key, and ends with a decrypted title. Each step takes results computed
// earlier in the chain, so an early mistake also shows in the later expectations and the order of
// calls matters. The permission tests are tables of inputs and answers for normalizing P, for
// checking one operation and for filling a record of cells.
Block32 ToBlock(const std::vector<ASUns8>& v)
{
    Block32 b{};
    // A value longer than 32 bytes is cut; a shorter one leaves the rest of the block zero,
    // because b is value-initialized.
    std::copy_n(v.begin(), std::min<std::size_t>(v.size(), 32), b.begin());
    return b;
}

TEST(StdSecurityAlgorithms, ReproduceTheValuesQpdfWroteAndComputed)
{
    // Without this, an empty fixture list would let the loop pass with nothing checked.
    ASSERT_FALSE(vqtest::StdSecurityFixtures().empty());
    for (const auto& f : vqtest::StdSecurityFixtures()) {
        SCOPED_TRACE(f.name);
        const Block32 paddedUser = PadPassword(f.user);
        const Block32 O = ComputeOwnerValue(f.owner, paddedUser, f.R, f.n());
        EXPECT_EQ(ToHex(O.data(), 32), f.O);

        const auto id = Hex(f.id);
        // The record holds pointers to O and to the bytes of id, so both must stay alive until
        // ComputeFileKey returns. O is the value computed above, not the one from the fixture.
        const KeyInputs in{&O, f.P, id.data(), id.size(), f.R, f.n(), f.encryptMetadata};
        const std::vector<ASUns8> key = ComputeFileKey(paddedUser, in);
        EXPECT_EQ(ToHex(key), f.fileKey);

        // From revision 3 only the first 16 bytes of U are defined; qpdf fills
        // the rest with bytes of its own.
        const Block32 U = ComputeUserValue(key, f.R, id.data(), id.size());
        const std::size_t defined = f.R == 2 ? 32 : 16;
        // ToHex writes two digits a byte, so 16 defined bytes compare 32 digits and 32 bytes
        // compare 64.
        EXPECT_EQ(ToHex(U.data(), defined), std::string(f.U).substr(0, 2 * defined));
        // Here the whole stored U goes in, including the bytes qpdf filled in itself, and the
        // match still has to hold.
        EXPECT_TRUE(UserValueMatches(U, ToBlock(Hex(f.U)), f.n(), true));

        // The owner password recovers the padded user password from O.
        EXPECT_EQ(RecoverUserPassword(PadPassword(f.owner), O, f.R, f.n()), paddedUser);

        // The object key opens the Info title as the file stores it.
        const Digest objectKey = ComputeObjectKey(key, f.infoNumber, 0, f.method == kVqCryptAES);
        auto title = Hex(f.encryptedTitle);
        // The size of the encrypted data is enough room: RC4 keeps the length, and AES data also
        // carries an initialization vector and padding.
        std::vector<ASUns8> plain(title.size());
        const ASInt64 length =
            f.method == kVqCryptAES
                ? DecryptDataAES(title.data(), static_cast<ASInt64>(title.size()), plain.data(),
                                 static_cast<ASInt64>(plain.size()), objectKey.data())
                : DecryptDataRC4(title.data(), static_cast<ASInt64>(title.size()), plain.data(),
                                 static_cast<ASInt64>(plain.size()), objectKey.data(), f.n());
        // Only the first length bytes are the title; with AES the plain text is shorter than the
        // buffer.
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + length), vqtest::kFixtureTitle);
    }
}

TEST(StdSecurityAlgorithms, PasswordsArePaddedOrCutToThirtyTwoBytes)
{
    // An empty password leaves the whole block to the padding string.
    EXPECT_EQ(PadPassword(""), kPasswordPadding);
    const Block32 abc = PadPassword("abc");
    // 61 62 63 is "abc"; 28 bf are the first two bytes of the padding.
    EXPECT_EQ(ToHex(abc.data(), 5), "61626328bf") << "the padding string follows the password";
    const std::string longer(40, 'x');
    EXPECT_EQ(PadPassword(longer), PadPassword(longer.substr(0, 32)));
    // With 31 characters the last byte is the first padding byte, 28; with 32 it is 'x', 78. The
    // two blocks differ in that byte alone.
    EXPECT_NE(PadPassword(longer.substr(0, 31)), PadPassword(longer.substr(0, 32)));
}

TEST(StdSecurityAlgorithms, ObjectKeysTakeNumberGenerationAndSalt)
{
    const std::vector<ASUns8> fileKey = Hex("0740dcf8be352188fabb5bb819f0927c");
    // The reference key: the calls below change one input at a time, so a difference can come only
    // from that input.
    const Digest plain = ComputeObjectKey(fileKey, 0x123456, 7, false);
    EXPECT_NE(plain, ComputeObjectKey(fileKey, 0x123456, 7, true)) << "AES keys are salted";
    EXPECT_NE(plain, ComputeObjectKey(fileKey, 0x123456, 8, false));
    // Only three bytes of the number count.
    EXPECT_EQ(plain, ComputeObjectKey(fileKey, 0x7F123456, 7, false));
}

TEST(StdSecurityAlgorithms, NormalizedPermissionsKeepOnlyTheUserBits)
{
    // The user bits are 3 to 6 and 9 to 12. Bits 1 and 2 come out clear and the others set, so
    // 0x14, bits 3 and 5, becomes 0xFFFFF0D4. -2092 is 0xFFFFF7D4, which already has that form and
    // stays.
    struct Case {
        const char* name;
        ASInt32 in, out;
    } cases[] = {
        {"nothing allowed", 0, static_cast<ASInt32>(0xFFFFF0C0)},
        {"everything", -1, static_cast<ASInt32>(0xFFFFFFFC)},
        {"print and copy", 0x14, static_cast<ASInt32>(0xFFFFF0D4)},
        {"qpdf -2092 stays", -2092, -2092},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormalizePermissions(c.in), c.out);
    }
}

// Bits of P, 1 the lowest.
constexpr ASInt32 Bit(int k) { return static_cast<ASInt32>(1u << (k - 1)); }
// Bits 7, 8 and 13 to 32 set and the user bits clear, the same value that normalizing 0 gives. The
// cases below add single bits to it.
constexpr ASInt32 kReserved = static_cast<ASInt32>(0xFFFFF0C0);

TEST(StdSecurityAlgorithms, PermissionCheckAnswersTheRulesOfEachObjectType)
{
    // Operation 1 on the document wants P to be exactly -1: -4 has every user bit and is still
    // denied. Operation 8 follows hasPasswords and not P. An operation within the range but
    // without a rule for its type, such as 5 on type 3, answers like one outside the range.
    struct Case {
        const char* name;
        ASInt32 P, R;
        bool hasPasswords;
        ASInt32 object, operation;
        ASInt16 expected;
    } cases[] = {
        {"document, op 1, everything", -1, 3, false, 1, 1, kPermissionGranted},
        {"document, op 1, all user bits but not -1", -4, 3, false, 1, 1, kPermissionDenied},
        {"document, print needs bit 3", kReserved | Bit(3), 3, false, 1, 11, kPermissionGranted},
        {"document, print refused", kReserved, 3, false, 1, 11, kPermissionDenied},
        {"document, op 7 below R3", kReserved | Bit(10), 2, false, 1, 7, kPermissionNotApplicable},
        {"document, op 7 from R3", kReserved | Bit(10), 3, false, 1, 7, kPermissionGranted},
        {"document, op 10 needs bits 3 and 12", kReserved | Bit(3) | Bit(12), 4, false, 1, 10, kPermissionGranted},
        {"document, op 10 with bit 3 alone", kReserved | Bit(3), 4, false, 1, 10, kPermissionDenied},
        {"document, op 8 with passwords", kReserved, 3, true, 1, 8, kPermissionGranted},
        {"document, op 8 without", -1, 3, false, 1, 8, kPermissionDenied},
        {"document, op 19 reads bit 7", kReserved, 3, false, 1, 19, kPermissionGranted},
        {"page, op 3 by bit 11", kReserved | Bit(11), 3, false, 2, 3, kPermissionGranted},
        {"page, op 2 not by bit 11", kReserved | Bit(11), 3, false, 2, 2, kPermissionDenied},
        {"type 7, op 12 below R3 needs 4 and 6", kReserved | Bit(4) | Bit(6), 2, false, 7, 12, kPermissionGranted},
        {"type 7, op 12 from R3 needs 9", kReserved | Bit(4) | Bit(6), 3, false, 7, 12, kPermissionDenied},
        {"type 8, op 4 by bit 9", kReserved | Bit(9), 3, false, 8, 4, kPermissionGranted},
        {"op 22, any of the user bits", kReserved | Bit(10), 3, false, 5, 22, kPermissionGranted},
        {"op 22, none of them", kReserved, 3, false, 5, 22, kPermissionDenied},
        {"unknown object type 9", -1, 3, false, 9, 1, kPermissionUnknownObject},
        {"unknown object type 0", -1, 3, false, 0, 1, kPermissionUnknownObject},
        {"operation 0", -1, 3, false, 1, 0, kPermissionUnknownOperation},
        {"operation 23", -1, 3, false, 1, 23, kPermissionUnknownOperation},
        {"operation without a rule for its type", -1, 3, false, 3, 5, kPermissionUnknownOperation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPermission(c.P, c.R, c.hasPasswords, c.object, c.operation), c.expected);
    }
}

TEST(StdSecurityAlgorithms, PermissionRecordFillsOnlyTheCellsWithRules)
{
    // The cells start at 7, which is neither 0 nor 1, so a cell that was not written can be told
    // apart.
    std::vector<ASInt16> record(kPermissionRecordCells, 7);
    // Revision 2 with bits 3 and 4 set, and no user bit beyond them.
    FillPermissionRecord(kReserved | Bit(3) | Bit(4), 2, record.data());
    auto cell = [&](int row, int op) { return record[static_cast<std::size_t>(row * kPermissionRecordRowCells + op)]; };
    EXPECT_EQ(cell(0, 1), 7) << "row 0 is not written";
    EXPECT_EQ(cell(1, 0), 7) << "operation 0 has no rule";
    EXPECT_EQ(cell(1, 23), 7);
    EXPECT_EQ(cell(1, 1), 0) << "P is not -1";
    EXPECT_EQ(cell(1, 4), 1);
    EXPECT_EQ(cell(1, 11), 1);
    EXPECT_EQ(cell(1, 7), 0) << "not applicable below R3 reads as not allowed";
    // The record is filled without a password flag, so operation 8 is answered here from bit 1 of
    // P, unlike in CheckPermission.
    EXPECT_EQ(cell(1, 8), 0) << "bit 1 is clear";
    EXPECT_EQ(cell(1, 22), 1);
    EXPECT_EQ(cell(3, 5), 7) << "type 3 has no operation 5";
    // Bit 4 is set but bit 6 is not, and below revision 3 one of the two is not enough.
    EXPECT_EQ(cell(7, 12), 0) << "below R3: bits 4 and 6 both";

    std::vector<ASInt16> full(kPermissionRecordCells, 7);
    // Revision 4 keeps the rules that start at revision 3 from reading as not allowed.
    FillPermissionRecord(-1, 4, full.data());
    for (int row = 1; row <= 8; ++row)
        for (int op = 0; op < kPermissionRecordRowCells; ++op) {
            const ASInt16 v = full[static_cast<std::size_t>(row * kPermissionRecordRowCells + op)];
            // A cell still at 7 has no rule and is passed over.
            if (v != 7) {
                SCOPED_TRACE(testing::Message() << "row " << row << " op " << op);
                EXPECT_EQ(v, 1) << "P -1 allows every operation with a rule";
            }
        }
}

}  // namespace
