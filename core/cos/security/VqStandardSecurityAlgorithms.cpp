/*
 * Derives the keys and the O and U password values of the standard security handler from MD5 and
 * RC4, and answers permission questions from the P bits. A password is padded to 32 bytes first;
 * ComputeOwnerValue turns it into O, ComputeFileKey digests it with O, P and the file identifier,
 * and ComputeUserValue makes U from that file key. RecoverUserPassword reverses ComputeOwnerValue,
 * and ComputeObjectKey narrows the file key to one object. CheckPermission and
 * FillPermissionRecord share one rule table, so a change there reaches both.
 */
#include "core/cos/security/VqStandardSecurityAlgorithms.h"

#include <algorithm>
#include <cstring>

#include "core/cos/security/VqCosCrypt.h"
#include "core/cos/security/VqMD5.h"
#include "core/cos/security/VqRC4.h"

namespace vq::stdsec {

const Block32 kPasswordPadding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
const ASUns8 kAESSalt[4] = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"

namespace {

constexpr int kExtraDigestRounds = 50;
constexpr int kExtraCipherPasses = 19;

std::size_t KeyBytes(ASInt32 n) { return static_cast<std::size_t>(FileKeyLength(n)); }

Digest MD5Of(const ASUns8* bytes, std::size_t length)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, bytes, static_cast<ASInt64>(length));
    Digest d;
    MD5Final(&ctx, d.data());
    return d;
}

// From revision 3 the digest is hashed again, each time over its first n bytes.
void MD5ExtraRounds(Digest& digest, ASInt32 R, std::size_t n)
{
    if (R < 3)
        return;
    for (int i = 0; i < kExtraDigestRounds; ++i)
        digest = MD5Of(digest.data(), n);
}

void RC4With(const ASUns8* key, std::size_t keyLength, ASUns8* data, std::size_t length)
{
    RC4State state;
    RC4Init(&state, key, keyLength);
    RC4Crypt(&state, data, data, length);
}

// Passes with the key's every byte XORed with each value of `order`.
void RC4ExtraPasses(const ASUns8* key, std::size_t keyLength, ASUns8* data, std::size_t length,
                    const std::vector<int>& order)
{
    // keyLength must not exceed 16: KeyBytes sees to that for the owner key, and ComputeFileKey
    // returns no longer key.
    ASUns8 varied[16];
    for (int i : order) {
        for (std::size_t k = 0; k < keyLength; ++k)
            varied[k] = static_cast<ASUns8>(key[k] ^ i);
        RC4With(varied, keyLength, data, length);
    }
}

std::vector<int> Ascending(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::vector<int> Descending(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i >= to; --i)
        v.push_back(i);
    return v;
}

// The key that enciphers O, from a padded owner password.
Digest OwnerKey(const Block32& paddedOwner, ASInt32 R, std::size_t n)
{
    Digest d = MD5Of(paddedOwner.data(), paddedOwner.size());
    MD5ExtraRounds(d, R, n);
    return d;
}

}  // namespace

Block32 PadPassword(std::string_view password)
{
    Block32 out;
    // A password beyond 32 bytes is cut, and one of 5 bytes is followed by the first 27 padding
    // bytes. An empty one gives the padding alone.
    const std::size_t used = std::min<std::size_t>(password.size(), out.size());
    std::memcpy(out.data(), password.data(), used);
    std::memcpy(out.data() + used, kPasswordPadding.data(), out.size() - used);
    return out;
}

std::vector<ASUns8> ComputeFileKey(const Block32& paddedUser, const KeyInputs& in)
{
    const std::size_t n = KeyBytes(in.n);
    MD5Context ctx;
    MD5Init(&ctx);
    // The digest depends on the order of these inputs, so it must stay as it is for existing files
    // to open.
    MD5Update(&ctx, paddedUser.data(), 32);
    MD5Update(&ctx, in.O->data(), 32);
    // Taken as unsigned and written low byte first, so P = -4 is digested as FC FF FF FF on every
    // host.
    const auto p = static_cast<ASUns32>(in.P);
    const ASUns8 pBytes[4] = {static_cast<ASUns8>(p), static_cast<ASUns8>(p >> 8), static_cast<ASUns8>(p >> 16),
                              static_cast<ASUns8>(p >> 24)};
    MD5Update(&ctx, pBytes, 4);
    MD5Update(&ctx, in.id, static_cast<ASInt64>(in.idLength));
    if (in.R == 4 && !in.encryptMetadata) {
        static constexpr ASUns8 kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        MD5Update(&ctx, kNoMetadata, 4);
    }
    Digest d;
    MD5Final(&ctx, d.data());
    MD5ExtraRounds(d, in.R, n);
    return {d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n)};
}

Block32 ComputeOwnerValue(std::string_view ownerPassword, const Block32& paddedUser, ASInt32 R, ASInt32 n)
{
    const std::size_t keyLength = KeyBytes(n);
    // Without an owner password the user password takes its place, already padded.
    const Block32 paddedOwner = ownerPassword.empty() ? paddedUser : PadPassword(ownerPassword);
    const Digest key = OwnerKey(paddedOwner, R, keyLength);
    Block32 O = paddedUser;
    RC4With(key.data(), keyLength, O.data(), O.size());
    // From revision 3 this makes twenty passes in all, the first with the plain key and 19 with
    // varied ones.
    if (R >= 3)
        RC4ExtraPasses(key.data(), keyLength, O.data(), O.size(), Ascending(1, kExtraCipherPasses));
    return O;
}

Block32 ComputeUserValue(const std::vector<ASUns8>& key, ASInt32 R, const ASUns8* id, std::size_t idLength)
{
    // From revision 3 only the first 16 bytes are filled below; the other 16 keep this zero.
    Block32 U{};
    if (R < 3) {
        U = kPasswordPadding;
        RC4With(key.data(), key.size(), U.data(), U.size());
        return U;
    }
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, kPasswordPadding.data(), 32);
    MD5Update(&ctx, id, static_cast<ASInt64>(idLength));
    MD5Final(&ctx, U.data());
    RC4With(key.data(), key.size(), U.data(), 16);
    RC4ExtraPasses(key.data(), key.size(), U.data(), 16, Ascending(1, kExtraCipherPasses));
    return U;
}

Block32 RecoverUserPassword(const Block32& paddedOwner, const Block32& O, ASInt32 R, ASInt32 n)
{
    const std::size_t keyLength = KeyBytes(n);
    const Digest key = OwnerKey(paddedOwner, R, keyLength);
    Block32 user = O;
    // RC4 is an XOR, so the same keys applied again undo it. Counting down to 0 takes in the plain
    // key, as XOR with 0 leaves it unchanged, and so covers all twenty passes of
    // ComputeOwnerValue.
    if (R < 3)
        RC4With(key.data(), keyLength, user.data(), user.size());
    else
        RC4ExtraPasses(key.data(), keyLength, user.data(), user.size(), Descending(kExtraCipherPasses, 0));
    return user;
}

bool UserValueMatches(const Block32& computed, const Block32& stored, ASInt32 n, bool shortCompare)
{
    // Bytes 16 to 31 take no part in the comparison. With shortCompare and a 5-byte file key the
    // first 5 bytes decide.
    const std::size_t length = shortCompare && n == 5 ? 5 : 16;
    return std::memcmp(computed.data(), stored.data(), length) == 0;
}

Digest ComputeObjectKey(const std::vector<ASUns8>& fileKey, ASUns32 number, ASUns32 generation, bool aes)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, fileKey.data(), static_cast<ASInt64>(fileKey.size()));
    // The low three bytes of the number and the low two of the generation, low byte first: object
    // 300, generation 0 gives 2C 01 00 00 00. Higher bits are dropped.
    const ASUns8 tail[5] = {static_cast<ASUns8>(number), static_cast<ASUns8>(number >> 8),
                            static_cast<ASUns8>(number >> 16), static_cast<ASUns8>(generation),
                            static_cast<ASUns8>(generation >> 8)};
    MD5Update(&ctx, tail, 5);
    // The salt gives an object a different key for AES than for RC4. All 16 digest bytes are
    // returned, and the RC4 workers shorten them by the file key length.
    if (aes)
        MD5Update(&ctx, kAESSalt, 4);
    Digest d;
    MD5Final(&ctx, d.data());
    return d;
}

// Bits 1 and 2 come out clear, so -1 becomes -4, and 0 becomes 0xFFFFF0C0.
ASInt32 NormalizePermissions(ASInt32 P)
{
    // Kept: bits 3-6 (0x3C) and 9-12 (0xF00). Set: bits 7, 8 and 13-32.
    return static_cast<ASInt32>((static_cast<ASUns32>(P) & 0x00000F3Cu) | 0xFFFFF0C0u);
}

namespace {

enum class Answer { kGranted, kDenied, kNotApplicable, kUnknownOperation, kUnknownObject };

// The rules shared by the permission check and the permission record. Object
// 1, operation 8 differs between the two and is answered by the callers.
Answer Rule(ASInt32 objectType, ASInt32 op, ASInt32 P, ASInt32 R)
{
    const auto p = static_cast<ASUns32>(P);
    // Bits are counted from 1 at the low end: for P = -4, bit(1) and bit(2) are 0 and bit(3) is 1.
    auto bit = [p](int k) { return (p >> (k - 1)) & 1u; };
    auto yes = [](bool b) { return b ? Answer::kGranted : Answer::kDenied; };
    auto is = [op](std::initializer_list<int> ops) { return std::find(ops.begin(), ops.end(), op) != ops.end(); };
    // Bits 7, 8 and 13 up are left out; NormalizePermissions sets them whatever was asked for, so
    // they would make this true for every normalised P.
    const bool any = bit(1) || bit(2) || bit(3) || bit(4) || bit(5) || bit(6) || bit(9) || bit(10) || bit(11) ||
                     bit(12);

    if (objectType < 1 || objectType > 8)
        return Answer::kUnknownObject;
    // Operations 1 and 22 are answered alike for object types 1 to 8, ahead of the switch.
    // Operation 1 needs P to be exactly -1, which a normalised P cannot be.
    if (op == 1)
        return yes(P == -1);
    if (op == 22)
        return yes(any);
    switch (objectType) {
    case 1:
        if (op == 4)
            return yes(bit(4));
        if (op == 5 || op == 21)
            return yes(bit(5));
        if (op == 6)
            return yes(bit(10));
        if (op == 7)
            return R < 3 ? Answer::kNotApplicable : yes(bit(10));
        if (op == 9)
            return yes(bit(2));
        if (op == 10)
            return R < 3 ? Answer::kNotApplicable : yes(bit(3) && bit(12));
        if (op == 11)
            return yes(bit(3));
        if (op == 19)
            return yes(bit(7));
        if (op == 20)
            return yes(bit(6));
        break;
    case 2:
        if (is({2, 4, 5, 14, 17, 18}))
            return yes(bit(4));
        // Bit 11 alone is enough here: P = 0x400 grants operation 3 but denies operation 2, which
        // asks for bit 4.
        if (is({3, 13, 16}))
            return yes(bit(4) || bit(11));
        break;
    case 3:
        if (is({2, 3, 4}))
            return yes(bit(4));
        break;
    case 4:
        if (is({2, 3, 4}))
            return yes(bit(4) || bit(11));
        break;
    case 5:
        if (is({2, 3}))
            return yes(bit(4) || bit(11));
        break;
    case 6:
        if (is({2, 3, 4, 15, 20, 21}))
            return yes(bit(6));
        break;
    case 7:
        if (is({2, 3, 4, 21}))
            return yes(bit(4) && bit(6));
        // Before revision 3 bit 9 is not consulted here, and bits 4 and 6 together decide.
        if (op == 12)
            return R < 3 ? yes(bit(4) && bit(6)) : yes(bit(9));
        if (op == 20)
            return yes(bit(4) || bit(9));
        break;
    case 8:
        if (is({2, 3}))
            return yes(bit(4) && bit(6));
        if (is({4, 12}))
            return yes(bit(4) || bit(9));
        break;
    default:
        break;
    }
    return Answer::kUnknownOperation;
}

}  // namespace

ASInt16 CheckPermission(ASInt32 P, ASInt32 R, bool hasPasswords, ASInt32 objectType, ASInt32 operation)
{
    // Answered ahead of Rule, which has no entry for this pair and would call the operation
    // unknown.
    if (objectType == 1 && operation == 8)
        return hasPasswords ? kPermissionGranted : kPermissionDenied;
    switch (Rule(objectType, operation, P, R)) {
    case Answer::kGranted:
        return kPermissionGranted;
    case Answer::kDenied:
        return kPermissionDenied;
    case Answer::kNotApplicable:
        return kPermissionNotApplicable;
    case Answer::kUnknownObject:
        return kPermissionUnknownObject;
    case Answer::kUnknownOperation:
        break;
    }
    return kPermissionUnknownOperation;
}

void FillPermissionRecord(ASInt32 P, ASInt32 R, ASInt16* record)
{
    for (ASInt32 row = 1; row <= 8; ++row) {
        // Rows are counted from 1, so the first kPermissionRecordRowCells cells stay untouched and
        // the record must have room for nine rows.
        ASInt16* cells = record + kPermissionRecordRowCells * row;
        for (ASInt32 op = 0; op < kPermissionRecordRowCells; ++op) {
            if (row == 1 && op == 8) {
                cells[op] = (static_cast<ASUns32>(P) & 1u) ? 1 : 0;
                continue;
            }
            switch (Rule(row, op, P, R)) {
            case Answer::kGranted:
                cells[op] = 1;
                break;
            case Answer::kDenied:
            case Answer::kNotApplicable:
                cells[op] = 0;
                break;
            // Cells of unknown operations, column 0 among them, keep what the caller put there, so
            // the record must be filled with defaults beforehand.
            default:
                break;
            }
        }
    }
}

}  // namespace vq::stdsec
