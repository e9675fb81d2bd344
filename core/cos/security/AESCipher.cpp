/*
 * Implements AES with 128, 192 and 256-bit keys in ECB, CBC and 1-bit CFB modes, using look-up
 * tables built at compile time. Init checks its arguments, stores the IV and expands the key;
 * until it succeeds, the public block and padding calls return an error. BlockEncrypt and
 * BlockDecrypt take lengths in bits and process whole blocks, while PadEncrypt and PadDecrypt take
 * bytes and add or strip padding. Each call chains from a local copy of mIV, so a message split
 * over two calls does not continue its chain.
 */
#include "core/cos/security/AESCipher.h"

#include <array>
#include <cstring>

namespace {

// The tables of the standard, computed at compile time from its definitions:
// the S-box (multiplicative inverse in GF(2^8) followed by the affine map),
// its inverse, and the round tables that fold SubBytes, ShiftRows and
// MixColumns (or their inverses) into four look-ups per column.

constexpr ASUns8 XTime(ASUns8 a) { return static_cast<ASUns8>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Multiplies in GF(2^8) by shift and add: for each set bit of b the current multiple of a is XORed
// in, and XTime doubles a with reduction. GMul(0x80, 3) takes 0x80, doubles it to 0x1B, and gives
// 0x80 ^ 0x1B = 0x9B.
constexpr ASUns8 GMul(ASUns8 a, ASUns8 b)
{
    ASUns8 p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1)
            p ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return p;
}

// For s from 1 to 7. The shift happens in int, so the cast is what drops the bits above the byte:
// 0x81 by 1 gives 0x103, then 0x03.
constexpr ASUns8 Rotl8(ASUns8 v, int s) { return static_cast<ASUns8>((v << s) | (v >> (8 - s))); }

constexpr std::array<ASUns8, 256> MakeSBox()
{
    std::array<ASUns8, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // Zero has no inverse and keeps 0, so its entry is the constant 0x63 alone. For x = 1 the
        // inverse is 1, its five rotations XOR to 0x1F, and the entry is 0x7C.
        ASUns8 inv = 0;
        if (x != 0)
            for (int y = 1; y < 256; ++y)
                if (GMul(static_cast<ASUns8>(x), static_cast<ASUns8>(y)) == 1) {
                    inv = static_cast<ASUns8>(y);
                    break;
                }
        s[x] = static_cast<ASUns8>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<ASUns8, 256> kSBox = MakeSBox();

// Works because the S-box is a permutation: each slot of r is written exactly once.
constexpr std::array<ASUns8, 256> MakeInverse(const std::array<ASUns8, 256>& s)
{
    std::array<ASUns8, 256> r{};
    for (int x = 0; x < 256; ++x)
        r[s[x]] = static_cast<ASUns8>(x);
    return r;
}

constexpr std::array<ASUns8, 256> kInvSBox = MakeInverse(kSBox);

// The first byte becomes the most significant: 1, 2, 3, 4 gives 0x01020304. Load, Store and the
// tables all rely on this order.
constexpr ASUns32 Word(ASUns8 a, ASUns8 b, ASUns8 c, ASUns8 d)
{
    return (static_cast<ASUns32>(a) << 24) | (static_cast<ASUns32>(b) << 16) | (static_cast<ASUns32>(c) << 8) | d;
}

// Zero is handled apart because shifting a 32-bit value by 32 is undefined.
constexpr ASUns32 Rotr32(ASUns32 v, int s) { return s == 0 ? v : (v >> s) | (v << (32 - s)); }

using Table = std::array<std::array<ASUns32, 256>, 4>;

constexpr Table MakeEncryptTables()
{
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const ASUns8 s = kSBox[x];
        // One column of the MixColumns matrix times the substituted byte; rotating it by 8 * k
        // gives the column for a byte in row k. For x = 0 the S-box gives 0x63, so w is 0xC66363A5
        // and t[1][0] is 0xA5C66363.
        const ASUns32 w = Word(GMul(s, 2), s, s, GMul(s, 3));
        for (int k = 0; k < 4; ++k)
            t[k][x] = Rotr32(w, 8 * k);
    }
    return t;
}

constexpr Table MakeDecryptTables()
{
    Table t{};
    for (int x = 0; x < 256; ++x) {
        const ASUns8 s = kInvSBox[x];
        // The same layout with the inverse matrix and inverse S-box, so one look-up undoes both
        // steps for a byte.
        const ASUns32 w = Word(GMul(s, 0x0E), GMul(s, 0x09), GMul(s, 0x0D), GMul(s, 0x0B));
        for (int k = 0; k < 4; ++k)
            t[k][x] = Rotr32(w, 8 * k);
    }
    return t;
}

constexpr Table kTe = MakeEncryptTables();
constexpr Table kTd = MakeDecryptTables();

// Successive doublings in GF(2^8), held in the top byte, so 0x80 is followed by 0x1B. Ten are
// enough: a 128-bit key reaches index 40 / 4 - 1 = 9, and longer keys use fewer.
constexpr ASUns32 kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                               0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

// A mistake in the derivation that alters one of these entries stops the build.
static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xED && kSBox[0xFF] == 0x16);

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
ASUns32 Load(const ASUns8* p) { return Word(p[0], p[1], p[2], p[3]); }

void Store(ASUns8* p, ASUns32 v)
{
    p[0] = static_cast<ASUns8>(v >> 24);
    p[1] = static_cast<ASUns8>(v >> 16);
    p[2] = static_cast<ASUns8>(v >> 8);
    p[3] = static_cast<ASUns8>(v);
}

ASUns32 SubWord(ASUns32 w)
{
    return Word(kSBox[w >> 24], kSBox[(w >> 16) & 0xFF], kSBox[(w >> 8) & 0xFF], kSBox[w & 0xFF]);
}

// Each byte is read before it is written, so out may be the same block as a or b, as the padding
// methods need.
void Xor16(ASUns8* out, const ASUns8* a, const ASUns8* b)
{
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<ASUns8>(a[i] ^ b[i]);
}

}  // namespace

// Prepares the cipher for one mode and direction. The key must hold 16, 24 or 32 bytes according
// to keyLengthCode; a null iv means sixteen zero bytes.
ASInt32 AESCipher::Init(ASInt32 mode, ASInt32 direction, const ASUns8* key, ASInt32 keyLengthCode, const ASUns8* iv)
{
    // Marked unusable first and usable only at the end, so a failed Init also disables a cipher
    // that worked before.
    mState = 1;
    if (mode < kECB || mode > kCFB1)
        return static_cast<ASInt32>(kBadMode);
    if (direction != kEncrypt && direction != kDecrypt)
        return static_cast<ASInt32>(kBadDirection);
    if (keyLengthCode < kKey128 || keyLengthCode > kKey256)
        return static_cast<ASInt32>(kBadKeyLength);
    if (!key)
        return static_cast<ASInt32>(kNullKey);
    mMode = mode;
    mDirection = direction;
    if (iv)
        std::memcpy(mIV, iv, kBlockSize);
    else
        std::memset(mIV, 0, kBlockSize);
    // Codes 0, 1 and 2 give 4, 6 and 8 key words.
    KeySchedule(key, 4 + 2 * keyLengthCode);
    // CFB-1 deciphers with the forward cipher, so its keys stay as scheduled.
    if (direction == kDecrypt && mode != kCFB1)
        InvertKeySchedule();
    mState = 0;
    return 0;
}

void AESCipher::KeySchedule(const ASUns8* key, int keyWords)
{
    // 4, 6 or 8 key words give 10, 12 or 14 rounds. Each round, plus the initial XOR, takes four
    // words, so 44, 52 or 60 words are filled.
    mRounds = keyWords + 6;
    const int total = 4 * (mRounds + 1);
    for (int i = 0; i < keyWords; ++i)
        mRoundKeys[i] = Load(key + 4 * i);
    for (int i = keyWords; i < total; ++i) {
        ASUns32 temp = mRoundKeys[i - 1];
        // The first word of each key-length group is rotated by a byte, substituted and mixed with
        // a round constant. Keys of 8 words get one more substitution halfway through the group,
        // for example at i = 12.
        if (i % keyWords == 0)
            temp = SubWord((temp << 8) | (temp >> 24)) ^ kRcon[i / keyWords - 1];
        else if (keyWords > 6 && i % keyWords == 4)
            temp = SubWord(temp);
        mRoundKeys[i] = mRoundKeys[i - keyWords] ^ temp;
    }
}

// Must run exactly once after KeySchedule, as a second pass would transform the keys again. The
// first and last four words stay unchanged because they are XORed in outside the rounds that use
// kTd; with 10 rounds, words 4 to 39 are converted.
void AESCipher::InvertKeySchedule()
{
    // The equivalent inverse cipher: InvMixColumns on the keys of rounds 1 to
    // Nr - 1. kTd applied to S[x] is InvMixColumns of x alone.
    for (int i = 4; i < 4 * mRounds; ++i) {
        const ASUns32 w = mRoundKeys[i];
        mRoundKeys[i] = kTd[0][kSBox[w >> 24]] ^ kTd[1][kSBox[(w >> 16) & 0xFF]] ^
                        kTd[2][kSBox[(w >> 8) & 0xFF]] ^ kTd[3][kSBox[w & 0xFF]];
    }
}

void AESCipher::EncryptBlock(const ASUns8 in[16], ASUns8 out[16]) const
{
    const ASUns32* rk = mRoundKeys;
    // The whole input is loaded before anything is stored, so in and out may be the same block.
    ASUns32 s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
    for (int r = 1; r < mRounds; ++r) {
        rk += 4;
        // Each new column takes its four bytes from four different columns, which is ShiftRows.
        // The results wait in t0 to t3 because all four need the old state.
        const ASUns32 t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 0xFF] ^ kTe[2][(s2 >> 8) & 0xFF] ^ kTe[3][s3 & 0xFF] ^ rk[0];
        const ASUns32 t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 0xFF] ^ kTe[2][(s3 >> 8) & 0xFF] ^ kTe[3][s0 & 0xFF] ^ rk[1];
        const ASUns32 t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 0xFF] ^ kTe[2][(s0 >> 8) & 0xFF] ^ kTe[3][s1 & 0xFF] ^ rk[2];
        const ASUns32 t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 0xFF] ^ kTe[2][(s1 >> 8) & 0xFF] ^ kTe[3][s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box instead of kTe.
    Store(out, Word(kSBox[s0 >> 24], kSBox[(s1 >> 16) & 0xFF], kSBox[(s2 >> 8) & 0xFF], kSBox[s3 & 0xFF]) ^ rk[0]);
    Store(out + 4, Word(kSBox[s1 >> 24], kSBox[(s2 >> 16) & 0xFF], kSBox[(s3 >> 8) & 0xFF], kSBox[s0 & 0xFF]) ^ rk[1]);
    Store(out + 8, Word(kSBox[s2 >> 24], kSBox[(s3 >> 16) & 0xFF], kSBox[(s0 >> 8) & 0xFF], kSBox[s1 & 0xFF]) ^ rk[2]);
    Store(out + 12, Word(kSBox[s3 >> 24], kSBox[(s0 >> 16) & 0xFF], kSBox[(s1 >> 8) & 0xFF], kSBox[s2 & 0xFF]) ^ rk[3]);
}

// Needs the keys that InvertKeySchedule has converted; with encryption keys the result would be
// wrong. The columns are picked in the opposite direction to EncryptBlock, s0, s3, s2, s1, to undo
// ShiftRows.
void AESCipher::DecryptBlock(const ASUns8 in[16], ASUns8 out[16]) const
{
    // Round keys are used from the last round back to the first.
    const ASUns32* rk = mRoundKeys + 4 * mRounds;
    ASUns32 s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
    for (int r = 1; r < mRounds; ++r) {
        rk -= 4;
        const ASUns32 t0 = kTd[0][s0 >> 24] ^ kTd[1][(s3 >> 16) & 0xFF] ^ kTd[2][(s2 >> 8) & 0xFF] ^ kTd[3][s1 & 0xFF] ^ rk[0];
        const ASUns32 t1 = kTd[0][s1 >> 24] ^ kTd[1][(s0 >> 16) & 0xFF] ^ kTd[2][(s3 >> 8) & 0xFF] ^ kTd[3][s2 & 0xFF] ^ rk[1];
        const ASUns32 t2 = kTd[0][s2 >> 24] ^ kTd[1][(s1 >> 16) & 0xFF] ^ kTd[2][(s0 >> 8) & 0xFF] ^ kTd[3][s3 & 0xFF] ^ rk[2];
        const ASUns32 t3 = kTd[0][s3 >> 24] ^ kTd[1][(s2 >> 16) & 0xFF] ^ kTd[2][(s1 >> 8) & 0xFF] ^ kTd[3][s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk -= 4;
    Store(out, Word(kInvSBox[s0 >> 24], kInvSBox[(s3 >> 16) & 0xFF], kInvSBox[(s2 >> 8) & 0xFF], kInvSBox[s1 & 0xFF]) ^ rk[0]);
    Store(out + 4, Word(kInvSBox[s1 >> 24], kInvSBox[(s0 >> 16) & 0xFF], kInvSBox[(s3 >> 8) & 0xFF], kInvSBox[s2 & 0xFF]) ^ rk[1]);
    Store(out + 8, Word(kInvSBox[s2 >> 24], kInvSBox[(s1 >> 16) & 0xFF], kInvSBox[(s0 >> 8) & 0xFF], kInvSBox[s3 & 0xFF]) ^ rk[2]);
    Store(out + 12, Word(kInvSBox[s3 >> 24], kInvSBox[(s2 >> 16) & 0xFF], kInvSBox[(s1 >> 8) & 0xFF], kInvSBox[s0 & 0xFF]) ^ rk[3]);
}

// Handles one bit at a time: the register is encrypted, its top bit is XORed with the data bit,
// and the ciphertext bit is shifted into the register. That costs 128 block encryptions for each
// 16 bytes.
void AESCipher::CFB1(const ASUns8* input, ASUns8* output, ASInt64 blocks, bool decrypt) const
{
    ASUns8 reg[kBlockSize];
    std::memcpy(reg, mIV, kBlockSize);
    for (ASInt64 b = 0; b < blocks; ++b) {
        const ASUns8* in = input + 16 * b;
        ASUns8* out = output + 16 * b;
        ASUns8 inBlock[kBlockSize];
        // Copied because the output may overlay the input.
        std::memcpy(inBlock, in, kBlockSize);
        // Must start at zero, since bits are only ORed in.
        ASUns8 outBlock[kBlockSize] = {};
        for (int k = 0; k < 128; ++k) {
            ASUns8 enc[kBlockSize];
            EncryptBlock(reg, enc);
            // Bits run from the most significant down: k = 10 is byte 1, shifted right by 5.
            const int inBit = (inBlock[k >> 3] >> (7 - (k & 7))) & 1;
            const int outBit = inBit ^ (enc[0] >> 7);
            outBlock[k >> 3] |= static_cast<ASUns8>(outBit << (7 - (k & 7)));
            // Both directions feed back the ciphertext bit, which keeps the two registers in step.
            const int cipherBit = decrypt ? inBit : outBit;
            // Going upwards, reg[i + 1] still has its old top bit when it is moved into reg[i].
            for (int i = 0; i < kBlockSize - 1; ++i)
                reg[i] = static_cast<ASUns8>((reg[i] << 1) | (reg[i + 1] >> 7));
            reg[kBlockSize - 1] = static_cast<ASUns8>((reg[kBlockSize - 1] << 1) | cipherBit);
        }
        std::memcpy(out, outBlock, kBlockSize);
    }
}

ASInt64 AESCipher::BlockEncrypt(const ASUns8* input, ASInt64 inputBits, ASUns8* output)
{
    if (mState != 0)
        return kNotInitialised;
    if (mDirection == kDecrypt)
        return kWrongDirection;
    if (!input || inputBits <= 0)
        return 0;
    // Bits beyond the last whole block are ignored: 300 bits give 2 blocks and a result of 256.
    const ASInt64 blocks = inputBits / 128;
    switch (mMode) {
    case kECB:
        for (ASInt64 b = 0; b < blocks; ++b)
            EncryptBlock(input + 16 * b, output + 16 * b);
        break;
    case kCBC: {
        ASUns8 chain[kBlockSize];
        std::memcpy(chain, mIV, kBlockSize);
        for (ASInt64 b = 0; b < blocks; ++b) {
            ASUns8 block[kBlockSize];
            Xor16(block, input + 16 * b, chain);
            EncryptBlock(block, output + 16 * b);
            // The chain is taken from the output after it is written, so encrypting in place
            // works.
            std::memcpy(chain, output + 16 * b, kBlockSize);
        }
        break;
    }
    case kCFB1:
        CFB1(input, output, blocks, false);
        break;
    default:
        return kBadMode;
    }
    return 128 * blocks;
}

ASInt64 AESCipher::BlockDecrypt(const ASUns8* input, ASInt64 inputBits, ASUns8* output)
{
    if (mState != 0)
        return kNotInitialised;
    // CFB-1 is let through in either direction because Init leaves its keys in forward form both
    // times.
    if (mDirection == kEncrypt && mMode != kCFB1)
        return kWrongDirection;
    if (!input || inputBits <= 0)
        return 0;
    const ASInt64 blocks = inputBits / 128;
    switch (mMode) {
    case kECB:
        for (ASInt64 b = 0; b < blocks; ++b)
            DecryptBlock(input + 16 * b, output + 16 * b);
        break;
    case kCBC: {
        // Each ciphertext block is copied before its output is written, so
        // the output may overlay the input.
        ASUns8 chain[kBlockSize];
        std::memcpy(chain, mIV, kBlockSize);
        for (ASInt64 b = 0; b < blocks; ++b) {
            ASUns8 cipher[kBlockSize];
            ASUns8 plain[kBlockSize];
            std::memcpy(cipher, input + 16 * b, kBlockSize);
            DecryptBlock(cipher, plain);
            Xor16(output + 16 * b, plain, chain);
            std::memcpy(chain, cipher, kBlockSize);
        }
        break;
    }
    case kCFB1:
        CFB1(input, output, blocks, true);
        break;
    default:
        return kBadMode;
    }
    return 128 * blocks;
}

// Encrypts length bytes and adds 1 to 16 padding bytes, each holding their count. The output needs
// 16 * (length / 16 + 1) bytes: 20 bytes get 12 of padding and become 32, and 16 bytes also become
// 32. Empty input returns 0 and writes no padding block.
ASInt64 AESCipher::PadEncrypt(const ASUns8* input, ASInt64 length, ASUns8* output)
{
    if (mState != 0 || mDirection == kDecrypt)
        return kNotInitialised;
    if (!input || length <= 0)
        return 0;
    if (mMode != kECB && mMode != kCBC)
        return kBadMode;
    const ASInt64 whole = length / 16;
    ASUns8 chain[kBlockSize];
    std::memcpy(chain, mIV, kBlockSize);
    // Runs once past the whole blocks, because the padded block is written even when nothing is
    // left over.
    for (ASInt64 b = 0; b <= whole; ++b) {
        ASUns8 block[kBlockSize];
        if (b < whole) {
            std::memcpy(block, input + 16 * b, kBlockSize);
        } else {
            const int rest = static_cast<int>(length - 16 * whole);
            const auto pad = static_cast<ASUns8>(16 - rest);
            std::memcpy(block, input + 16 * b, static_cast<std::size_t>(rest));
            std::memset(block + rest, pad, pad);
        }
        if (mMode == kCBC)
            Xor16(block, block, chain);
        EncryptBlock(block, output + 16 * b);
        std::memcpy(chain, output + 16 * b, kBlockSize);
    }
    return 16 * (whole + 1);
}

// Returns the plain length in bytes, or kBadPadding when length is not a multiple of 16 or the
// final bytes do not form valid padding. In the second case the blocks before the last have
// already been written to output.
ASInt64 AESCipher::PadDecrypt(const ASUns8* input, ASInt64 length, ASUns8* output)
{
    if (mState != 0)
        return kNotInitialised;
    if (mDirection == kEncrypt)
        return kWrongDirection;
    if (!input || length <= 0)
        return 0;
    if (mMode != kECB && mMode != kCBC)
        return kBadMode;
    if (length % 16 != 0)
        return kBadPadding;
    // At least 1 after the checks above, so last is filled before it is read.
    const ASInt64 blocks = length / 16;
    ASUns8 chain[kBlockSize];
    std::memcpy(chain, mIV, kBlockSize);
    ASUns8 last[kBlockSize];
    for (ASInt64 b = 0; b < blocks; ++b) {
        ASUns8 cipher[kBlockSize];
        ASUns8 plain[kBlockSize];
        std::memcpy(cipher, input + 16 * b, kBlockSize);
        DecryptBlock(cipher, plain);
        if (mMode == kCBC)
            Xor16(plain, plain, chain);
        // Taken from the copy, since output may have replaced the input block.
        std::memcpy(chain, cipher, kBlockSize);
        // The last block is held back until its padding is checked, so no
        // more than the plaintext is ever written.
        if (b + 1 < blocks)
            std::memcpy(output + 16 * b, plain, kBlockSize);
        else
            std::memcpy(last, plain, kBlockSize);
    }
    const int pad = last[kBlockSize - 1];
    if (pad < 1 || pad > 16)
        return kBadPadding;
    // All the padding bytes must equal the count, not just the final one.
    for (int i = kBlockSize - pad; i < kBlockSize; ++i)
        if (last[i] != pad)
            return kBadPadding;
    // For 32 bytes with a pad of 12, 4 bytes are copied to offset 16 and 20 is returned. A pad of
    // 16 copies nothing.
    std::memcpy(output + 16 * (blocks - 1), last, static_cast<std::size_t>(kBlockSize - pad));
    return length - pad;
}
