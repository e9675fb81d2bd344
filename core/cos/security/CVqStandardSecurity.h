#pragma once
// The password security handler (filter "Standard"): revisions 2 to 4, RC4
// keys of 40 or 128 bits and AES-128. It reads and writes the encryption
// dictionary, authorizes user and owner passwords, answers permissions and
// makes the file and object keys.

#include <optional>
#include <string>
#include <vector>

#include "core/cos/security/CVqSecurity.h"
#include "core/cos/security/VqStandardSecurityAlgorithms.h"

class CVqStandardSecurity : public CVqSecurity {
public:
    CVqStandardSecurity();
    ~CVqStandardSecurity() override = default;

    StdSecurityData* NewSecurityData(CosDoc doc, CosObj encryptDict) override;
    void FillPermissionRecord(CosDoc doc, ASInt16* record, ASInt32* kind) override;
    // Raises "Security:Only revisions 2, 3 and 4 are supported.", "Security:
    // Encyption kay must be 16 or 5 bytes.", the V2/R2 message, or "Error
    // during generating and setting a new ID of PDF document".
    void SetSecurityData(CosDoc doc, const StdSecurityData* data) override;
    void FillEncryptDict(CosDoc doc, CosObj dict) override;
    void NormalizePermissions() override;
    // Raises "Need to call FillEncryptDict first." before any key was made.
    void GetCryptKey(CosDoc doc, const ASUns8** key, ASInt32* length, ASInt32* method) override;
    // Copies the document's first ID (when it has one), then AuthorizePassword.
    ASInt32 Authorize(CosDoc doc, ASInt32 kind, const char* password) override;
    ASInt32 GetPermissions() override;
    ASInt16 CheckPermission(ASInt32 objectType, ASInt32 operation) override;
    // Raises when R, V or P is missing or not an integer, or O or U is not a string.
    void OpenEncryptDict(const ASUns8* id, ASInt32 idLength, CosObj encryptDict) override;
    const ASUns8* GetFileKey() override;
    ASInt32 GetKeyLength() override;
    ASBool HasReadData() override;
    StdSecurityData* GetSecurityParams() override;
    ASAtom GetHandlerName() override;
    // 32 secure random bytes when the handler has no ID; raises when the
    // generator fails.
    void MakeDocumentID() override;
    StdSecurityData* GetSecurityData() override;
    ASUns8* GetObjectKey(ASUns32 number, ASUns32 generation, ASInt32 method) override;
    ASInt32 GetCryptMethod() override;
    ASInt32 CheckUserPassword(const char* password) override;
    // The key made from the user password the handler holds gives the
    // document's U: an authorization passed, or a state put back from one
    // that did.
    bool OpensContent() override;
    char* GetPasswordText() override;
    std::vector<ASUns8> SaveState() const override;
    bool LoadState(const ASUns8* bytes, std::size_t size) override;
    // Whether bytes begin as SaveState of this handler begins, so that the
    // document services know which handler to put a copied state back into.
    static bool IsStandardState(const ASUns8* bytes, std::size_t size);

    // The file key for a padded password and O, with P, R and EncryptMetadata
    // as the handler holds them.
    virtual void ComputeFileKey(const ASUns8* O, const ASUns8* paddedPassword, const ASUns8* id, ASInt32 idLength,
                                ASInt32 n, std::vector<ASUns8>* key);
    // The key is held by value, so a handler whose state was copied from
    // another never shares its buffer: nothing to forget.
    virtual void DetachKey();

    // What the handler reads of an encryption dictionary. The dictionary
    // reading of OpenEncryptDict and NewSecurityData fills one of these.
    struct EncryptValues {
        std::optional<ASInt32> lengthBits;
        ASInt32 R = 0;
        ASInt32 V = 0;
        ASInt32 P = 0;
        bool encryptMetadata = true;
        ASInt32 method = 1;  // 2 when CF/StdCF/CFM is /AESV2
        bool efOpen = false; // CF/StdCF/AuthEvent is /EFOpen
        std::optional<std::vector<ASUns8>> O;
        std::optional<std::vector<ASUns8>> U;
    };
    // Reads an encryption dictionary; raises as OpenEncryptDict does.
    static EncryptValues ReadEncryptDict(CosObj encryptDict);
    // OpenEncryptDict on values already read.
    void OpenEncryptValues(const ASUns8* id, ASInt32 idLength, const EncryptValues& values);
    // Authorize with the ID the handler holds.
    ASInt32 AuthorizePassword(const char* password);

    ASInt32 GetV() const { return V_; }

private:
    void ApplyEncryptValues(const EncryptValues& values);
    // The key length in bytes that the revision implies: 5 for revision 2,
    // 16 for crypt filters (V 4), otherwise Length, and 16 when Length is no
    // multiple of 8 from 40 to 128 bits.
    static ASInt32 KeyLengthFor(const EncryptValues& values);
    // The other length an odd Length may mean: its whole bytes within 5 to
    // 16; 0 when there is no other.
    static ASInt32 OtherKeyLengthFor(const EncryptValues& values);
    // AuthorizePassword with the key length the handler holds.
    ASInt32 AuthorizeWithKeyLength(const char* password);
    vq::stdsec::Block32 StoredO() const;
    vq::stdsec::Block32 StoredU() const;
    // U computed from a padded user password candidate, compared with the stored U.
    bool CandidateMatches(const vq::stdsec::Block32& paddedUser, bool shortCompare);
    std::vector<ASUns8> FileKeyFor(const vq::stdsec::Block32& paddedUser, const vq::stdsec::Block32& O);
    // The document's first ID, or false when it has none.
    static bool ReadDocumentID(CosDoc doc, std::vector<ASUns8>* id);
    void SetDocumentID(CosDoc doc);

    ASInt32 permissions_ = 0;       // P after reading; -1 or P after Authorize
    std::string passwordText_;      // the password that last passed Authorize
    StdSecurityData data_;          // working record
    StdSecurityData readData_;      // as read from the encryption dictionary
    std::vector<ASUns8> key_;       // the file key; empty until made
    std::vector<ASUns8> keyInputs_; // what key_ was made from, so an unchanged key is not made again
    std::vector<ASUns8> checkedInputs_;  // the inputs OpensContent last tested, and its answer
    bool checkedOpens_ = false;
    ASInt16 V_ = 0;
    std::vector<ASUns8> id_;        // the document's first ID
    ASBool hasRead_ = 0;
    ASInt32 Vread_ = 0;
    // A second key length to try when no password opens the file with the
    // first (see OtherKeyLengthFor); 0 when there is none.
    ASInt32 otherKeyLength_ = 0;
};
