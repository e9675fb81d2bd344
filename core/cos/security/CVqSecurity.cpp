/*
 * Supplies the behaviour of a handler that knows no security, and the cipher work that derived
 * handlers share. To decrypt, the shared code asks the virtual GetCryptMethod, GetObjectKey and
 * GetKeyLength for method, key and length, then hands the data to the RC4 or AES workers, whole or
 * through a stream decipher. Saving takes two steps: MakeSaveKey turns the save's method code and
 * key length into a SaveKey, which EncryptObjectData then uses without touching the handler. A
 * separate static function works out the PDF version an encryption dictionary calls for.
 */
#include "core/cos/security/CVqSecurity.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/as/CVqLibError.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"

namespace {

// Object keys come from VqASMemAlloc, so they must go back through VqASMemFree, not delete.
// Holding them in ObjectKeyBlock frees them on early returns and when a worker raises.
struct MemFree {
    void operator()(ASUns8* block) const { VqASMemFree(block); }
};
using ObjectKeyBlock = std::unique_ptr<ASUns8, MemFree>;

void Fail(CVqSecurity::CryptFailure* failure, CVqSecurity::CryptFailure stage)
{
    if (failure)
        *failure = stage;
}

}  // namespace

// The AES check runs before the look at V, because a dictionary with V 4 and an AESV2 filter would
// otherwise be answered with 1.5 instead of 1.6. Anything that is not a dictionary needs nothing
// and gives 0.
ASUns32 CVqSecurity::VersionNeededBy(CosObj encryptDict)
{
    if (VqCosObjGetType(encryptDict) != CosDict)
        return 0;
    // The major number sits in the high half, so results compare as plain integers: 1.6 is
    // 0x10006, above 1.5 at 0x10005.
    auto version = [](ASUns32 major, ASUns32 minor) { return major << 16 | minor; };
    // The filters strings and streams go through; a missing or unknown
    // name is the identity filter, which needs nothing.
    const CosObj filters = VqCosDictGet(encryptDict, VqASAtomFromString("CF"));
    if (VqCosObjGetType(filters) == CosDict) {
        for (const char* use : {"StmF", "StrF", "EFF"}) {
            const CosObj name = VqCosDictGet(encryptDict, VqASAtomFromString(use));
            if (VqCosObjGetType(name) != CosName)
                continue;
            // The name is a key into CF: with StmF /StdCF the filter read is CF/StdCF. A name with
            // no dictionary there is skipped, and the next use is tried.
            const CosObj filter = VqCosDictGet(filters, VqCosNameValue(name));
            if (VqCosObjGetType(filter) != CosDict)
                continue;
            const CosObj method = VqCosDictGet(filter, VqASAtomFromString("CFM"));
            if (VqCosObjGetType(method) == CosName && VqCosNameValue(method) == VqASAtomFromString("AESV2"))
                return version(1, 6);
        }
    }
    const CosObj v = VqCosDictGet(encryptDict, VqASAtomFromString("V"));
    // A V that is missing or not an integer counts as 0 and falls through to the final 0, as V 1
    // does.
    const ASInt32 algorithm = VqCosObjGetType(v) == CosInteger ? VqCosIntegerValue(v) : 0;
    if (algorithm >= 4)
        return version(1, 5);
    if (algorithm >= 2)
        return version(1, 4);
    return 0;
}

// These defaults refuse nothing: Authorize answers 1 and CheckPermission grants. They also give no
// key and method 0, so a handler must override both GetCryptMethod and GetObjectKey before the
// shared decryption below can succeed.
StdSecurityData* CVqSecurity::NewSecurityData(CosDoc, CosObj) { return nullptr; }
void CVqSecurity::FillPermissionRecord(CosDoc, ASInt16*, ASInt32*) {}
void CVqSecurity::SetSecurityData(CosDoc, const StdSecurityData*) {}
void CVqSecurity::FillEncryptDict(CosDoc, CosObj) {}
void CVqSecurity::NormalizePermissions() {}
void CVqSecurity::GetCryptKey(CosDoc, const ASUns8**, ASInt32*, ASInt32*) {}
ASInt32 CVqSecurity::Authorize(CosDoc, ASInt32, const char*) { return 1; }
ASInt32 CVqSecurity::GetPermissions() { return 0; }
ASInt16 CVqSecurity::CheckPermission(ASInt32, ASInt32) { return kPermissionGranted; }
void CVqSecurity::OpenEncryptDict(const ASUns8*, ASInt32, CosObj) {}
const ASUns8* CVqSecurity::GetFileKey() { return nullptr; }
ASInt32 CVqSecurity::GetKeyLength() { return 16; }
ASBool CVqSecurity::HasReadData() { return 0; }
ASBool CVqSecurity::GetDecryptFlag() { return decrypt_; }
void CVqSecurity::SetDecryptFlag(ASBool value) { decrypt_ = value; }
bool CVqSecurity::OpensContent() { return true; }
StdSecurityData* CVqSecurity::GetSecurityParams() { return nullptr; }
ASAtom CVqSecurity::GetHandlerName() { return ASAtomNull; }
void CVqSecurity::SetCertificates(ASCab) {}
void CVqSecurity::MakeDocumentID() {}
StdSecurityData* CVqSecurity::GetSecurityData() { return nullptr; }
void CVqSecurity::SetKeepPasswords(ASBool value) { keepPasswords_ = value; }
ASUns8* CVqSecurity::GetObjectKey(ASUns32, ASUns32, ASInt32) { return nullptr; }
ASInt32 CVqSecurity::GetCryptMethod() { return 0; }
ASBool CVqSecurity::OpenEnvelope() { return 0; }
// Here 0 means the password matches, the reverse of Authorize, where 0 is a refusal.
ASInt32 CVqSecurity::CheckUserPassword(const char*) { return 0; }
ASBool CVqSecurity::IsEnvelopeOpen() { return envelopeOpen_; }
char* CVqSecurity::GetPasswordText() { return nullptr; }

std::vector<ASUns8> CVqSecurity::SaveState() const { return {}; }

bool CVqSecurity::LoadState(const ASUns8*, std::size_t)
{
    VQ_REPORT("Cannot set security object, due the handler keeps no state.", kVqErrBadParameter, 0);
    return false;
}

// Runs the worker twice, first to learn the plain length and then to fill a buffer of that size. A
// null key gives kNoKey, but a GetObjectKey that raises, as the certificate handler's does without
// recipients, ends in the catch below and is reported as kLength.
bool CVqSecurity::DecryptObjectData(ASUns32 number, ASUns32 generation, const ASUns8* data, ASInt64 length,
                                    std::vector<ASUns8>& plain, CryptFailure* failure)
{
    plain.clear();
    Fail(failure, CryptFailure::kNone);
    // The stage a raise from the workers belongs to.
    CryptFailure stage = CryptFailure::kLength;
    try {
        const ASInt32 method = GetCryptMethod();
        if (method != kVqCryptRC4 && method != kVqCryptAES) {
            VQ_REPORT("Decryption method is not supported", kVqErrCosEncryptionNotSupported, 0);
            Fail(failure, CryptFailure::kLength);
            return false;
        }
        const ObjectKeyBlock key(GetObjectKey(number, generation, method));
        if (!key) {
            VQ_REPORT("Cannot decrypt data, due the security handler gives no object key.",
                      kVqErrCosEncryptionNotSupported, 0);
            Fail(failure, CryptFailure::kNoKey);
            return false;
        }
        // The file key was made with the lengths clamped; its RC4 keys follow the same rule.
        const ASInt32 n = FileKeyLength(GetKeyLength());
        auto run = [&](ASUns8* out, ASInt64 capacity) {
            return method == kVqCryptRC4 ? DecryptDataRC4(data, length, out, capacity, key.get(), n)
                                         : DecryptDataAES(data, length, out, capacity, key.get());
        };
        // With no output buffer and a capacity of -1 the worker only measures; a negative answer
        // is a failure.
        const ASInt64 plainLength = run(nullptr, -1);
        if (plainLength < 0) {
            Fail(failure, CryptFailure::kLength);
            return false;
        }
        try {
            plain.resize(static_cast<std::size_t>(plainLength));
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot decrypt data, due cannot allocate buffer to hold decrypted data.", kVqErrOutOfMemory, 0);
            Fail(failure, CryptFailure::kMemory);
            return false;
        }
        // An empty result still needs a valid destination address.
        ASUns8 none = 0;
        // From here a raise belongs to the cipher pass, so the outer catch must no longer report
        // kLength.
        stage = CryptFailure::kCipher;
        // The second pass must produce exactly the measured length; a shorter or failed result is
        // dropped whole, so callers never see partly decrypted data.
        if (run(plain.empty() ? &none : plain.data(), plainLength) != plainLength) {
            plain.clear();
            Fail(failure, CryptFailure::kCipher);
            return false;
        }
        return true;
    } catch (const CVqException&) {
        // The worker recorded why.
        plain.clear();
        Fail(failure, stage);
        return false;
    }
}

// Makes the same method and key checks as DecryptObjectData, but failure shows only as null, with
// no stage given.
std::unique_ptr<CVqStreamDecipher> CVqSecurity::NewStreamDecipher(ASUns32 number, ASUns32 generation)
{
    try {
        const ASInt32 method = GetCryptMethod();
        if (method != kVqCryptRC4 && method != kVqCryptAES) {
            VQ_REPORT("Decryption method is not supported", kVqErrCosEncryptionNotSupported, 0);
            return nullptr;
        }
        const ObjectKeyBlock key(GetObjectKey(number, generation, method));
        if (!key) {
            VQ_REPORT("Cannot decrypt data, due the security handler gives no object key.",
                      kVqErrCosEncryptionNotSupported, 0);
            return nullptr;
        }
        // The key block is freed when this function returns, so the decipher must not hold on to
        // the pointer it is given.
        return method == kVqCryptRC4 ? CVqStreamDecipher::NewRC4(key.get(), FileKeyLength(GetKeyLength()))
                                     : CVqStreamDecipher::NewAES(key.get());
    } catch (const CVqException&) {
        return nullptr;  // recorded by whoever raised
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot decrypt data, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
}

// Fills out only on success; on false it is left as it was.
bool CVqSecurity::MakeSaveKey(ASUns32 number, ASUns32 encryptNumber, ASInt32 methodCode, ASInt32 fileKeyLength,
                              SaveKey* out, ASUns32 generation)
{
    // The encryption dictionary has to stay readable without a key, since a reader needs it to
    // make the key.
    if (fileKeyLength == 0 || number == encryptNumber || methodCode > 4)
        return false;
    // The method code decides the cipher and so the object key: a key salted
    // for AES must never feed RC4, which readers key without the salt.
    const ASInt32 method = methodCode == 4 ? kVqCryptAES : kVqCryptRC4;
    const ObjectKeyBlock key(GetObjectKey(number, generation, method));
    if (!key) {
        VQ_REPORT("Cannot encrypt data, due the security handler gives no object key.",
                  kVqErrCosEncryptionNotSupported, 0);
        return false;
    }
    // RC4 object keys are five bytes longer than the file key, up to 16: a file key of 5 bytes
    // gives 10, one of 16 gives 16 rather than 21. The decrypting side passes n itself, without
    // the 5.
    const ASInt32 length = method == kVqCryptAES ? 16 : std::min(FileKeyLength(fileKeyLength) + 5, 16);
    out->key.assign(key.get(), key.get() + length);
    out->length = length;
    out->method = method;
    return true;
}

// Asks the worker for the room it needs, encrypts into a buffer of that size, then trims it to
// what was written.
bool CVqSecurity::EncryptObjectData(const SaveKey& key, const ASUns8* data, ASInt64 length,
                                    std::vector<ASUns8>& sealed, CryptFailure* failure)
{
    sealed.clear();
    Fail(failure, CryptFailure::kNone);
    // The AES call is given no key length, so key.key must hold the full 16 bytes that MakeSaveKey
    // stores for that method.
    auto run = [&](ASUns8* out, ASInt64 capacity) {
        return key.method == kVqCryptAES ? EncryptDataAES(data, length, out, capacity, key.key.data())
                                         : EncryptDataRC4(data, length, out, capacity, key.key.data(), key.length);
    };
    if (key.method != kVqCryptRC4 && key.method != kVqCryptAES) {
        VQ_REPORT("Encryption method is not supported", kVqErrCosEncryptionNotSupported, 0);
        Fail(failure, CryptFailure::kLength);
        return false;
    }
    const ASInt64 capacity = run(nullptr, 0);
    if (capacity < 0) {
        Fail(failure, CryptFailure::kLength);
        return false;
    }
    try {
        // At least one byte is allocated, so that data() is a usable address even when the worker
        // asks for no room.
        sealed.resize(static_cast<std::size_t>(std::max<ASInt64>(capacity, 1)));
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot encrypt data, due cannot allocate memory to hold encrypted data.", kVqErrOutOfMemory, 0);
        Fail(failure, CryptFailure::kMemory);
        return false;
    }
    const ASInt64 written = run(sealed.data(), static_cast<ASInt64>(sealed.size()));
    if (written < 0) {
        sealed.clear();
        Fail(failure, CryptFailure::kCipher);
        return false;
    }
    // Drops unused room, including the spare byte: a capacity of 0 makes a 1-byte buffer, and 0
    // bytes written leaves sealed empty, which still counts as success.
    sealed.resize(static_cast<std::size_t>(written));
    return true;
}
