#pragma once
// AES (Rijndael with 128-bit blocks) as FIPS-197 gives it, in ECB, CBC and
// CFB-1 modes (NIST SP 800-38A), with PKCS #5 padding for the padded forms.
//
// Every call starts from the initialisation vector given to Init: the vector
// is never advanced between calls, so one call is one message. Failures are
// result values only; nothing is recorded or raised here.

#include "core/hft/VqTypes.h"

class AESCipher {
public:
    enum Mode : ASInt32 { kECB = 0, kCBC = 1, kCFB1 = 2 };
    enum Direction : ASInt32 { kEncrypt = 0, kDecrypt = 1 };
    // Key length codes: 16, 24 or 32 key bytes.
    enum KeyLength : ASInt32 { kKey128 = 0, kKey192 = 1, kKey256 = 2 };

    static constexpr int kBlockSize = 16;

    // Results besides the counts.
    static constexpr ASInt64 kBadMode = -1;
    static constexpr ASInt64 kBadDirection = -2;
    static constexpr ASInt64 kBadKeyLength = -3;
    static constexpr ASInt64 kNullKey = -4;
    static constexpr ASInt64 kNotInitialised = -5;
    static constexpr ASInt64 kWrongDirection = -6;
    static constexpr ASInt64 kBadPadding = -7;

    AESCipher() = default;
    ~AESCipher() = default;
    AESCipher(const AESCipher&) = delete;
    AESCipher& operator=(const AESCipher&) = delete;

    // 0, or kBadMode, kBadDirection, kBadKeyLength, kNullKey. Any failure
    // leaves the cipher unusable. A null vector stands for 16 zero bytes.
    ASInt32 Init(ASInt32 mode, ASInt32 direction, const ASUns8* key, ASInt32 keyLengthCode, const ASUns8* iv);

    // Whole 128-bit blocks of inputBits (the rest is ignored): the number of
    // bits processed; 0 for a null input or a length of 0 or below.
    // BlockEncrypt needs the encrypt direction; BlockDecrypt the decrypt
    // direction, except in CFB-1, which deciphers with the forward cipher.
    ASInt64 BlockEncrypt(const ASUns8* input, ASInt64 inputBits, ASUns8* output);
    ASInt64 BlockDecrypt(const ASUns8* input, ASInt64 inputBits, ASUns8* output);

    // ECB or CBC with 1 to 16 padding bytes: output holds (length / 16 + 1) * 16
    // bytes, which is the result; 0 for a null input or a length of 0 or below.
    ASInt64 PadEncrypt(const ASUns8* input, ASInt64 length, ASUns8* output);
    // Reverses PadEncrypt; length must be a multiple of 16. The result is the
    // plaintext length, and at most that many bytes are written. On
    // kBadPadding the output holds the blocks before the last one.
    ASInt64 PadDecrypt(const ASUns8* input, ASInt64 length, ASUns8* output);

private:
    void KeySchedule(const ASUns8* key, int keyWords);
    void InvertKeySchedule();
    void EncryptBlock(const ASUns8 in[16], ASUns8 out[16]) const;
    void DecryptBlock(const ASUns8 in[16], ASUns8 out[16]) const;
    void CFB1(const ASUns8* input, ASUns8* output, ASInt64 blocks, bool decrypt) const;

    ASInt32 mState = 1;  // 0 once initialised
    ASInt32 mMode = kECB;
    ASInt32 mDirection = kEncrypt;
    ASUns32 mRoundKeys[4 * 15] = {};
    ASInt32 mRounds = 0;
    ASUns8 mIV[kBlockSize] = {};
};
