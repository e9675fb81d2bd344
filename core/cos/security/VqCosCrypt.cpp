/*
 * Enciphers and deciphers byte buffers with RC4 or AES-128 CBC, in one call or piece by piece. The
 * four buffer workers count in 64 bits; the table services cast the pointers, choose a worker and
 * narrow its result to 32 bits. Decrypt workers record a reason and raise, while encrypt workers
 * record and return -1, so callers handle the two directions differently. A stream decipher takes
 * the stored bytes through Update in order and ends with Finish; for AES, CheckEnd can try the
 * tail beforehand through DecryptDataAES without disturbing what Update has gathered.
 */
#include "core/cos/security/VqCosCrypt.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/security/AESCipher.h"
#include "core/cos/security/VqRC4.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysRandom.h"

namespace {

constexpr const char* kDecryptError = "Internal error during decrypting data";
constexpr const char* kEncryptError = "Internal error during encrypting data";

// A failed decryption says why and carries a code of its own: raised with 0
// it would read as "No error." to whoever shows it.
[[noreturn]] void RaiseDecryptError(const char* reason, ASErrorCode code, const char* file, ASInt32 line)
{
    // Both records carry the file and line of the failing check, which the macros below pass in;
    // the raise must come last, as it does not return.
    CVqLibError::Report(reason, code, 0, file, line);
    CVqLibError::Report(kDecryptError, code, 0, file, line);
    VqRaise(code);
}

// "Error in encryption filter." for data that cannot be decrypted, and
// "Decryption authorization failed during data access." for a missing key.
#define VQ_DECRYPT_FAIL(reason) RaiseDecryptError((reason), kVqErrCosEncryptionFilter, __FILE__, __LINE__)
#define VQ_DECRYPT_NO_KEY()                                                                            \
    RaiseDecryptError("Cannot decrypt data, due no key is given.", kVqErrCosDecryptionNotAuthorized, __FILE__, \
                      __LINE__)

ASInt64 EncryptFail()
{
    VQ_REPORT(kEncryptError, kVqErrCosSyntaxError, 0);
    return -1;
}

// An empty string may have no bytes at all; only a length with no bytes is bad.
bool HasSource(const ASUns8* source, ASInt64 length) { return length == 0 || (source && length > 0); }

// Table results are 32-bit; a larger one is refused rather than cut.
bool FitsTable(ASInt64 value) { return value <= std::numeric_limits<ASInt32>::max(); }

}  // namespace

// Zero and negative lengths come out as 1, so a caller that must refuse them tests n itself first,
// as DecryptDataRC4 and NewRC4 do.
ASInt32 FileKeyLength(ASInt32 n) { return std::clamp(n, 1, 16); }

ASInt64 DecryptDataRC4(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey, ASInt32 n)
{
    // A length query is answered before the other arguments are looked at, so it needs neither
    // data nor key.
    if (!destination)
        return length;
    if (!HasSource(source, length))
        VQ_DECRYPT_FAIL("Cannot decrypt data, due no data are given.");
    if (!objectKey)
        VQ_DECRYPT_NO_KEY();
    if (n < 1)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due the key length is not a positive number of bytes.");
    if (capacity < length)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due the destination is smaller than the data.");
    RC4State state;
    // The object key runs five bytes longer than the file key, up to 16: n = 5 uses 10 bytes, n =
    // 11 and above use 16. objectKey must have that many readable bytes.
    RC4Init(&state, objectKey, static_cast<std::size_t>(std::min(FileKeyLength(n) + 5, 16)));
    RC4Crypt(&state, source, destination, static_cast<std::size_t>(length));
    return length;
}

ASInt64 DecryptDataAES(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey)
{
    constexpr int kBlock = AESCipher::kBlockSize;
    if (!source || length < 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due no data are given.");
    if (!objectKey)
        VQ_DECRYPT_NO_KEY();
    // The vector and whole blocks only: anything else would be read past its end.
    if (length < kBlock)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due it is shorter than the initialisation vector.");
    if ((length - kBlock) % kBlock != 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due it does not end on a whole block of the cipher.");
    const ASInt64 cipherLength = length - kBlock;
    // A vector with nothing after it counts as empty data, although it has no padding block.
    if (cipherLength == 0)
        return 0;

    // The plaintext length comes from the last block alone, deciphered with
    // the block before it (or the vector) as its chain.
    const ASUns8* lastChain = cipherLength == kBlock ? source : source + length - 2 * kBlock;
    AESCipher tail;
    ASUns8 lastPlain[kBlock];
    if (tail.Init(AESCipher::kCBC, AESCipher::kDecrypt, objectKey, AESCipher::kKey128, lastChain) != 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due the cipher cannot be keyed.");
    const ASInt64 lastLength = tail.PadDecrypt(source + length - kBlock, kBlock, lastPlain);
    if (lastLength < 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due its padding is bad.");
    // With length 48, cipherLength is 32; five padding bytes leave 11 in the last block, so the
    // plaintext is 32 - 16 + 11 = 27 bytes.
    const ASInt64 plainLength = cipherLength - kBlock + lastLength;
    if (!destination)
        return plainLength;
    // Bad padding in the last block and a short destination are both found before the first byte
    // is written, so a raise up to here leaves the destination as it was.
    if (capacity < plainLength)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due the destination is smaller than the data.");

    AESCipher cipher;
    if (cipher.Init(AESCipher::kCBC, AESCipher::kDecrypt, objectKey, AESCipher::kKey128, source) != 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due the cipher cannot be keyed.");
    const ASInt64 result = cipher.PadDecrypt(source + kBlock, cipherLength, destination);
    if (result < 0)
        VQ_DECRYPT_FAIL("Cannot decrypt data, due its padding is bad.");
    return result;
}

namespace {

// One RC4 state serves the whole stream, so pieces must come in stored order without gaps or
// repeats; otherwise the key stream is out of step with the bytes that follow.
class RC4StreamDecipher final : public CVqStreamDecipher {
public:
    RC4StreamDecipher(const ASUns8* objectKey, ASInt32 n)
    {
        RC4Init(&state_, objectKey, static_cast<std::size_t>(std::min(FileKeyLength(n) + 5, 16)));
    }
    void Update(const ASUns8* in, std::size_t n, std::vector<char>& out) override
    {
        // The position is taken before the resize and the pointer after it, since growing the
        // vector may move its bytes.
        const std::size_t at = out.size();
        out.resize(at + n);
        RC4Crypt(&state_, in, reinterpret_cast<ASUns8*>(out.data() + at), n);
    }
    bool Finish(std::vector<char>&) override { return true; }

private:
    RC4State state_{};
};

// Undoes the chaining by hand: blocks_ deciphers in ECB mode, and Update XORs each block with the
// stored block before it. Once the vector is taken and the cipher is keyed, pending_ keeps at most
// one whole block and 15 loose bytes between calls, because the newest whole block may turn out to
// be the padded one.
class AESStreamDecipher final : public CVqStreamDecipher {
    static constexpr int kBlock = AESCipher::kBlockSize;

public:
    explicit AESStreamDecipher(const ASUns8* objectKey)
    {
        // Copied because CheckEnd and Finish need the key again after the constructor has
        // returned.
        std::memcpy(key_, objectKey, sizeof key_);
        // A failure to key is kept in ok_ and not raised; CheckEnd and Finish then answer false.
        ok_ = blocks_.Init(AESCipher::kECB, AESCipher::kDecrypt, key_, AESCipher::kKey128, nullptr) == 0;
    }
    // Two blocks are enough, the first serving as the vector of the second, and the odd bytes go
    // along so that a ragged end shows. For end = 96 this asks for 32 bytes; for end = 100 it asks
    // for 36, which DecryptDataAES refuses because 36 - 16 = 20 is not a multiple of 16.
    ASInt64 EndToCheck(ASInt64 end) const override { return end < 2 * kBlock ? end : 2 * kBlock + end % kBlock; }
    bool CheckEnd(const ASUns8* tail, ASInt64 length) override
    {
        try {
            // With a null destination the call returns before its capacity test, so the -1 plays
            // no part. A raise becomes false below, its reason already recorded.
            DecryptDataAES(tail, length, nullptr, -1, key_);
            return ok_;
        } catch (const CVqException&) {
            return false;
        }
    }
    void Update(const ASUns8* in, std::size_t n, std::vector<char>& out) override
    {
        pending_.insert(pending_.end(), in, in + n);
        // The vector itself may arrive in pieces, so nothing is deciphered until 16 bytes have
        // gathered.
        if (!haveChain_) {
            if (pending_.size() < kBlock)
                return;
            std::memcpy(chain_, pending_.data(), kBlock);
            pending_.erase(pending_.begin(), pending_.begin() + kBlock);
            haveChain_ = true;
        }
        // Every whole block but the last, which may be the padded one.
        const std::size_t whole = pending_.size() / kBlock;
        if (whole < 2 || !ok_)
            return;
        // With 50 bytes pending there are 3 whole blocks: 32 bytes are deciphered now, and 18 stay
        // behind.
        const std::size_t bytes = (whole - 1) * kBlock;
        const std::size_t at = out.size();
        out.resize(at + bytes);
        auto* plain = reinterpret_cast<ASUns8*>(out.data() + at);
        blocks_.BlockDecrypt(pending_.data(), static_cast<ASInt64>(bytes) * 8, plain);
        for (std::size_t b = 0; b < bytes; b += kBlock) {
            const ASUns8* previous = b == 0 ? chain_ : pending_.data() + b - kBlock;
            for (int i = 0; i < kBlock; ++i)
                plain[b + static_cast<std::size_t>(i)] ^= previous[i];
        }
        // The last stored block used here is the chain for the next call or for Finish, so it is
        // copied before the erase drops it.
        std::memcpy(chain_, pending_.data() + bytes - kBlock, kBlock);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(bytes));
    }
    bool Finish(std::vector<char>& out) override
    {
        // An empty stream fails here too, having brought no vector, just as DecryptDataAES refuses
        // fewer than 16 bytes.
        if (!haveChain_ || pending_.size() % kBlock != 0 || !ok_) {
            VQ_REPORT("Cannot decrypt data, due it does not end on a whole block of the cipher.",
                      kVqErrCosEncryptionFilter, 0);
            return false;
        }
        if (pending_.empty())
            return true;
        // One block is left, the padded one.
        AESCipher last;
        ASUns8 plain[kBlock];
        ASInt64 length = -1;
        // With chain_ as the vector, PadDecrypt undoes the chaining and strips the padding
        // together. If keying fails, length stays -1 and takes the same exit as bad padding.
        if (last.Init(AESCipher::kCBC, AESCipher::kDecrypt, key_, AESCipher::kKey128, chain_) == 0)
            length = last.PadDecrypt(pending_.data(), kBlock, plain);
        if (length < 0) {
            VQ_REPORT("Cannot decrypt data, due its padding is bad.", kVqErrCosEncryptionFilter, 0);
            return false;
        }
        out.insert(out.end(), reinterpret_cast<const char*>(plain), reinterpret_cast<const char*>(plain) + length);
        pending_.clear();
        return true;
    }

private:
    ASUns8 key_[kBlock] = {};
    AESCipher blocks_;
    bool ok_ = false;
    bool haveChain_ = false;
    ASUns8 chain_[kBlock] = {};
    std::vector<ASUns8> pending_;
};

}  // namespace

// Bad arguments give null with nothing recorded or raised, so the caller must test the pointer.
std::unique_ptr<CVqStreamDecipher> CVqStreamDecipher::NewRC4(const ASUns8* objectKey, ASInt32 n)
{
    if (!objectKey || n < 1)
        return nullptr;
    return std::make_unique<RC4StreamDecipher>(objectKey, n);
}

std::unique_ptr<CVqStreamDecipher> CVqStreamDecipher::NewAES(const ASUns8* objectKey)
{
    if (!objectKey)
        return nullptr;
    return std::make_unique<AESStreamDecipher>(objectKey);
}

ASInt64 EncryptDataRC4(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* key, ASInt32 keyLength)
{
    // Unlike in DecryptDataRC4, the arguments are checked before a length query is answered. The
    // limit of 256 matches the RC4 table: RC4Init would not reach key bytes beyond it.
    if (!HasSource(source, length) || !key || keyLength < 1 || keyLength > 256 || (destination && capacity < length))
        return EncryptFail();
    if (!destination)
        return length;
    RC4State state;
    RC4Init(&state, key, static_cast<std::size_t>(keyLength));
    RC4Crypt(&state, source, destination, static_cast<std::size_t>(length));
    return length;
}

ASInt64 EncryptDataAES(const ASUns8* source, ASInt64 length, ASUns8* destination, ASInt64 capacity,
                       const ASUns8* objectKey)
{
    constexpr int kBlock = AESCipher::kBlockSize;
    // The margin of 48 keeps the sums below from overflowing: padding adds up to 16 bytes, and a
    // length query 32 more.
    if (!HasSource(source, length) || !objectKey || length > std::numeric_limits<ASInt64>::max() - 3 * kBlock)
        return EncryptFail();
    // Rounds down to a whole block and adds one, so a length that fits exactly still gets a
    // padding block: 20 gives 32, 16 gives 32, 0 gives 16.
    const ASInt64 padded = length - length % kBlock + kBlock;
    if (!destination)
        return padded + 2 * kBlock;
    if (capacity < kBlock + padded)
        return EncryptFail();

    ASUns8 iv[kBlock];
    AESCipher cipher;
    if (!vq::sys::SecureRandomBytes(iv, sizeof(iv)) ||
        cipher.Init(AESCipher::kCBC, AESCipher::kEncrypt, objectKey, AESCipher::kKey128, iv) != 0) {
        VQ_REPORT("Encryption of data with AES algorithm failed", kVqErrCosEncryptionFilter, 0);
        return -1;
    }
    std::memcpy(destination, iv, kBlock);
    ASInt64 written;
    if (length == 0) {
        // The padded cipher takes no empty input, yet an empty string still
        // needs its block of padding to be read back.
        ASUns8 padding[kBlock];
        std::memset(padding, kBlock, kBlock);
        // BlockEncrypt counts in bits, both in its argument and in its result.
        written = cipher.BlockEncrypt(padding, 8 * kBlock, destination + kBlock) / 8;
    } else {
        written = cipher.PadEncrypt(source, length, destination + kBlock);
    }
    if (written != padded) {
        VQ_REPORT("Encryption of data with AES algorithm failed", kVqErrCosEncryptionFilter, 0);
        return -1;
    }
    return kBlock + padded;
}

// Table services.

ASInt32 VqCosDecryptData(const void* source, ASInt32 length, void* destination, const void* key, ASInt32 keyLength)
{
    // length doubles as the capacity, so the destination must hold that many bytes. keyLength is
    // the file key length: 5 makes the worker use 10 key bytes.
    return VQ_SERVICE("VqCosDecryptData", [&] {
        return static_cast<ASInt32>(DecryptDataRC4(static_cast<const ASUns8*>(source), length,
                                                   static_cast<ASUns8*>(destination), length,
                                                   static_cast<const ASUns8*>(key), keyLength));
    });
}

// keyLength is the number of key bytes used, with no five added. Data that VqCosDecryptData is to
// read back with keyLength 5 must be encrypted here with 10.
ASInt32 VqCosEncryptData(const void* source, ASInt32 length, void* destination, const void* key, ASInt32 keyLength)
{
    return VQ_SERVICE("VqCosEncryptData", [&] {
        return static_cast<ASInt32>(EncryptDataRC4(static_cast<const ASUns8*>(source), length,
                                                   static_cast<ASUns8*>(destination), length,
                                                   static_cast<const ASUns8*>(key), keyLength));
    });
}

// Constant services without callers, kept so the slots answer as they always have.
ASInt32 VqCosCryptStubTwo() { return 2; }
ASInt32 VqCosCryptStubFailA() { return -1; }
ASInt32 VqCosCryptStubFailB() { return -1; }

// AES reads 16 key bytes whatever keyLength says. An unknown method is recorded and gives -1.
ASInt32 VqCosDecryptDataEx(const void* source, ASInt32 length, void* destination, ASInt32 capacity,
                           const void* key, ASInt32 keyLength, ASInt32 method)
{
    return VQ_SERVICE("VqCosDecryptDataEx", [&]() -> ASInt32 {
        const auto* src = static_cast<const ASUns8*>(source);
        auto* dst = static_cast<ASUns8*>(destination);
        const auto* k = static_cast<const ASUns8*>(key);
        switch (method) {
        case kVqCryptRC4:
            return static_cast<ASInt32>(DecryptDataRC4(src, length, dst, capacity, k, keyLength));
        case kVqCryptAES:
            // Never longer than the input, so the result fits.
            return static_cast<ASInt32>(DecryptDataAES(src, length, dst, capacity, k));
        default:
            VQ_REPORT("Decryption method is not supported", kVqErrCosEncryptionNotSupported, 0);
            return -1;
        }
    });
}

ASInt32 VqCosEncryptDataEx(const void* source, ASInt32 length, void* destination, ASInt32 capacity,
                           const void* key, ASInt32 keyLength, ASInt32 method)
{
    return VQ_SERVICE("VqCosEncryptDataEx", [&]() -> ASInt32 {
        const auto* src = static_cast<const ASUns8*>(source);
        auto* dst = static_cast<ASUns8*>(destination);
        const auto* k = static_cast<const ASUns8*>(key);
        ASInt64 result;
        switch (method) {
        case kVqCryptRC4:
            result = EncryptDataRC4(src, length, dst, capacity, k, keyLength);
            break;
        case kVqCryptAES:
            result = EncryptDataAES(src, length, dst, capacity, k);
            break;
        default:
            VQ_REPORT("Encryption method is not supported", kVqErrCosEncryptionNotSupported, 0);
            return -1;
        }
        // An AES length query can outgrow the table: for 2147483647 bytes it gives 2147483648 +
        // 32. A worker's own -1 passes this test and reaches the caller unchanged.
        if (!FitsTable(result))
            return static_cast<ASInt32>(EncryptFail());
        return static_cast<ASInt32>(result);
    });
}
