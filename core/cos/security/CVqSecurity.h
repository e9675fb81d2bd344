#pragma once
// The security handler interface of a Cos document. A document holds a current
// handler, which decrypts what is read and answers permission questions, and a
// handler for saving, which writes the encryption dictionary and encrypts
// strings and streams at the next save; they may be one object.
//
// The operations come in the order of the handler interface that the document
// services rely on; each one here gives the behaviour of a handler that knows
// no security, and the password and certificate handlers override them.
//
// Who calls what:
// - opening: OpenEncryptDict(first ID, Encrypt dictionary), then Authorize with
//   each password the host supplies until it does not answer 0;
// - reading: while GetDecryptFlag() is 1, every string and stream of an
//   indirect object other than the encryption dictionary goes through
//   DecryptObjectData (below), or, for streams read piece by piece, a
//   NewStreamDecipher;
// - saving: FillEncryptDict on the handler for saving, GetCryptKey for the
//   save's key length and method code, then MakeSaveKey and EncryptObjectData
//   for every object but the encryption dictionary.

#include <memory>
#include <vector>

#include "core/hft/VqSecurityTypes.h"
#include "core/hft/VqTypes.h"

class CVqStreamDecipher;

class CVqSecurity {
public:
    CVqSecurity() = default;
    virtual ~CVqSecurity() = default;
    CVqSecurity(const CVqSecurity&) = delete;
    CVqSecurity& operator=(const CVqSecurity&) = delete;

    // With the null object: a new blank record (size word set, the rest zero)
    // from VqASMemAlloc that the caller frees with VqASMemFree. With an
    // encryption dictionary: the handler's own record after reading it. Null
    // here.
    virtual StdSecurityData* NewSecurityData(CosDoc doc, CosObj encryptDict);
    // Fills rows 1 to 8 of a record of kPermissionRecordCells cells and sets
    // kind to kPermissionRecordKind. Nothing here.
    virtual void FillPermissionRecord(CosDoc doc, ASInt16* record, ASInt32* kind);
    // Takes the caller's record as the security of the next save (raises on
    // settings it refuses). Nothing here.
    virtual void SetSecurityData(CosDoc doc, const StdSecurityData* data);
    // Writes the encryption dictionary of a save into dict. Nothing here.
    virtual void FillEncryptDict(CosDoc doc, CosObj dict);
    virtual void NormalizePermissions();
    // The file key (owned by the handler, valid until its next key), its
    // length and the save's method code (3 RC4, 4 AES). Nothing here.
    virtual void GetCryptKey(CosDoc doc, const ASUns8** key, ASInt32* length, ASInt32* method);
    // The PDF version (major << 16 | minor) a file needs whose encryption
    // dictionary a save writes: readers of an older version know its
    // scheme not. AES crypt filters came with 1.6, crypt filters (V 4) with
    // 1.5, keys longer than 40 bits (V 2 and 3) with 1.4; 0 for the rest.
    static ASUns32 VersionNeededBy(CosObj encryptDict);
    // -1 full access, the permissions with bit 1 set for user access, 0
    // refused; a wrong password is no error. 1 here.
    virtual ASInt32 Authorize(CosDoc doc, ASInt32 kind, const char* password);
    virtual ASInt32 GetPermissions();
    // kPermissionGranted (0 here) or another answer of VqSecurityTypes.h.
    virtual ASInt16 CheckPermission(ASInt32 objectType, ASInt32 operation);
    // Reads the encryption dictionary at opening, with the document's first ID.
    virtual void OpenEncryptDict(const ASUns8* id, ASInt32 idLength, CosObj encryptDict);
    // The file key made anew from the handler's state; owned by the handler.
    virtual const ASUns8* GetFileKey();
    // The file key length n in bytes (16 here).
    virtual ASInt32 GetKeyLength();
    virtual ASBool HasReadData();
    virtual ASBool GetDecryptFlag();
    virtual void SetDecryptFlag(ASBool value);
    // Whether the handler holds the key that reads the document's strings
    // and streams. A document opened without its password (no authorization
    // step, or one that did not pass) has none: what its key would decrypt is
    // noise, which must never be handed out as the document's content. True
    // here.
    virtual bool OpensContent();
    virtual StdSecurityData* GetSecurityParams();
    // The handler's filter name as an atom; ASAtomNull here.
    virtual ASAtom GetHandlerName();
    virtual void SetCertificates(ASCab certificates);
    virtual void MakeDocumentID();
    virtual StdSecurityData* GetSecurityData();
    virtual void SetKeepPasswords(ASBool value);
    // The access flag SetKeepPasswords gave.
    ASBool GetKeepPasswords() const { return keepPasswords_; }
    // The 16-byte key of one object in a new zeroed 48-byte block of
    // VqASMemAlloc, which the caller frees with VqASMemFree; null here.
    virtual ASUns8* GetObjectKey(ASUns32 number, ASUns32 generation, ASInt32 method);
    // kVqCryptRC4 or kVqCryptAES; 0 here.
    virtual ASInt32 GetCryptMethod();
    virtual ASBool OpenEnvelope();
    // 0 when the password is the user password; 0 here.
    virtual ASInt32 CheckUserPassword(const char* password);
    virtual ASBool IsEnvelopeOpen();
    // A new zero-terminated copy (VqASMemAlloc; the caller frees it) of the
    // password that opened the document, or null.
    virtual char* GetPasswordText();

    // The handler's whole state as bytes, for the document services that copy
    // a security object out and put it back: an empty vector here.
    virtual std::vector<ASUns8> SaveState() const;
    // Puts back a state made by SaveState of a handler of the same kind;
    // false (recorded) for anything else.
    virtual bool LoadState(const ASUns8* bytes, std::size_t size);

    // Stages at which DecryptObjectData and EncryptObjectData can fail, so that
    // each caller records its own message over the worker's report.
    enum class CryptFailure { kNone, kNoKey, kLength, kMemory, kCipher };

    // Decrypts data stored in object (number, generation) with this handler's
    // method, object key and key length, as the string and stream readers do.
    // Never raises: on failure the report is recorded, `failure` (if given)
    // names the stage and `plain` is left empty.
    bool DecryptObjectData(ASUns32 number, ASUns32 generation, const ASUns8* data, ASInt64 length,
                           std::vector<ASUns8>& plain, CryptFailure* failure = nullptr);

    // A decipher of object (number, generation)'s stream data with this
    // handler's method, object key and key length, for reading them piece by
    // piece. Never raises: null, with the report recorded, on failure.
    std::unique_ptr<CVqStreamDecipher> NewStreamDecipher(ASUns32 number, ASUns32 generation);

    // The key with which a save encrypts object (number, generation).
    struct SaveKey {
        std::vector<ASUns8> key;  // the first `length` bytes of the object key
        ASInt32 length = 0;        // min(n + 5, 16) for RC4, 16 for AES
        ASInt32 method = 0;        // kVqCryptRC4 or kVqCryptAES
    };
    // False when the object is written in plain: a file key length of 0, the
    // encryption dictionary's own number, or a method code above 4. The
    // method code and file key length are those of the save (GetCryptKey).
    bool MakeSaveKey(ASUns32 number, ASUns32 encryptNumber, ASInt32 methodCode, ASInt32 fileKeyLength,
                     SaveKey* out, ASUns32 generation = 0);
    // Encrypts one string or stream's data with a save key. Never raises; on
    // failure the report is recorded and `failure` names the stage.
    static bool EncryptObjectData(const SaveKey& key, const ASUns8* data, ASInt64 length,
                                  std::vector<ASUns8>& sealed, CryptFailure* failure = nullptr);

protected:
    ASBool decrypt_ = 1;        // strings and streams are decrypted on reading
    ASBool owner_ = 0;          // full access was granted
    ASUns8 paddedUser_[32] = {};
    ASUns8 ownerPassword_[32] = {};  // the owner password text, zero padded
    ASBool keepPasswords_ = 0;
    ASBool envelopeOpen_ = 0;   // the certificate handler's
};
