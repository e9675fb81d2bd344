#pragma once
// Encryption and decryption of string and stream data with an object key, as
// the readers and the writer of an encrypted document use them. The table
// services (VqCosDecryptDataEx, VqCosEncryptDataEx, ...) are declared in
// core/hft/VqServices.h and forward to these workers; code inside the core
// may call the workers directly, with 64-bit lengths.
//
// A null destination asks for the output length only. Lengths are in bytes;
// an empty input may come with a null source.

#include <memory>
#include <vector>

#include "core/hft/VqTypes.h"

// Crypt methods of the security handlers and of the Ex services.
inline constexpr ASInt32 kVqCryptRC4 = 1;
inline constexpr ASInt32 kVqCryptAES = 2;

// The length in bytes of a file key whose encryption dictionary gives n bytes
// (Length / 8): 1 to 16, a longer one counting as 16. The one rule for making
// the file key and for the RC4 keys derived from it.
ASInt32 FileKeyLength(ASInt32 n);

// RC4 with the first min(FileKeyLength(n) + 5, 16) bytes of the object key;
// n, the file key length, is at least 1 (40 to 128 bits in steps of 8 are
// what files carry). Source and destination may be the same buffer. Bad
// arguments (or a destination smaller than the data) are recorded, the reason
// first and then "Internal error during decrypting data", and raised with
// 0x4001001B ("Error in encryption filter."), or with 0x4001002A
// ("Decryption authorization failed during data access.") when there is no key.
ASInt64 DecryptDataRC4(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey, ASInt32 n);

// source = 16-byte initialisation vector, then AES-128 CBC ciphertext with
// PKCS #5 padding: length must be 16 plus a multiple of 16. Returns the
// plaintext length and writes no more than that; the destination may be the
// source. Bad arguments, short or ragged data, bad padding and a destination
// smaller than the plaintext are recorded and raised as DecryptDataRC4's are.
ASInt64 DecryptDataAES(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey);

// RC4 with keyLength bytes of key (callers pass min(n + 5, 16)). Source and
// destination may be the same buffer. Bad arguments, or a capacity below the
// length, are recorded ("Internal error during encrypting data", kVqErrCosSyntaxError)
// and give -1.
ASInt64 EncryptDataRC4(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* key, ASInt32 keyLength);

// A fresh random initialisation vector, then the AES-128 CBC encryption of
// the source with 1 to 16 padding bytes. With a null destination returns the
// capacity to provide (the padded length plus 32); otherwise returns the
// number of bytes written (16 plus the padded length), and needs at least that
// capacity. An empty source gives the vector and one block of padding.
// Source and destination must not overlap. Failures are recorded and give -1.
ASInt64 EncryptDataAES(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey);

// Deciphers a stream's stored bytes piece by piece as they are read, so a
// large encrypted stream is never held whole. RC4 carries its state from
// piece to piece; AES-128 CBC takes the vector from the first 16 bytes and
// holds back the last whole block until Finish, which strips the padding.
class CVqStreamDecipher {
public:
    // RC4 with the object key and file key length n, as DecryptDataRC4.
    static std::unique_ptr<CVqStreamDecipher> NewRC4(const ASUns8* objectKey, ASInt32 n);
    // AES-128 CBC with the object key, as DecryptDataAES.
    static std::unique_ptr<CVqStreamDecipher> NewAES(const ASUns8* objectKey);
    virtual ~CVqStreamDecipher() = default;

    // How many stored bytes at the end of data `end` bytes long CheckEnd
    // needs to tell whether they decipher, before any is delivered.
    virtual ASInt64 EndToCheck(ASInt64 /*end*/) const { return 0; }
    // False, recorded as DecryptDataAES records it, for data that do not end
    // as the cipher requires (ragged, too short, bad padding).
    virtual bool CheckEnd(const ASUns8* /*tail*/, ASInt64 /*length*/) { return true; }
    // Appends the plain bytes that `n` more stored bytes give.
    virtual void Update(const ASUns8* in, std::size_t n, std::vector<char>& out) = 0;
    // At the end of the stored bytes: appends what was held back; false
    // (recorded) when the data did not end as the cipher requires.
    virtual bool Finish(std::vector<char>& out) = 0;
};
