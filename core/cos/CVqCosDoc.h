#pragma once
// A Cos document: its trailer, object store and object table, and the file it
// was read from. Records are made and deleted only by the Cos document
// registry (CVqCosDocManagement); a CosDoc handle is the address of one.

#include <memory>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqCosManagement;
class CVqXRef;
class CVqPDFStream;
class CVqSecurity;

class CVqCosDoc {
public:
    // Version word of a new document: PDF 1.5.
    static constexpr ASUns32 kDefaultVersion = 0x00010005;
    // The highest version numbers a header is taken at; beyond them it
    // reads as the default.
    static constexpr long kMaxMajorVersion = 9;
    static constexpr long kMaxMinorVersion = 99;

    CVqCosDoc();
    // Clears the fields without closing; the registry closes a document
    // before deleting it.
    ~CVqCosDoc();
    CVqCosDoc(const CVqCosDoc&) = delete;
    CVqCosDoc& operator=(const CVqCosDoc&) = delete;

    // Makes the contents of a new empty document: trailer, catalog (object
    // 1), with kCosDocCreateInfoDict an Info dictionary (object 2), Size.
    ASBool Create(ASUns32 flags);
    // Reads a document from a file: header, the newest trailer and every
    // cross-reference section, and for an encrypted file the security
    // handler of its Encrypt dictionary. A document secured for certificates
    // opens only when a private key of the user's store "MY" opens one of its
    // envelopes. Objects are read on first use. On
    // failure everything made so far is released (as Close does) and the
    // last recorded error says why.
    ASBool Open(const CosDocOpenParamsRec* params);
    // Releases file stream, file (when the document opened it), store,
    // table and security handlers; every CosObj of the document is invalid
    // afterwards.
    ASBool Close();
    // The writer of both saves (CVqCosDocSave.cpp): the document from the end
    // of file, a whole new file (kCosSaveFullSave, with kCosSaveGarbageCollect
    // only what the trailer reaches) or the changed objects with a section
    // linked to the last one. ownFile: file is the document's own, so the
    // written objects become unchanged and the table links to the new
    // section. False (recorded) on any failure; what was written stays.
    ASBool Write(VqASFile file, ASUns32 flags, const CosDocSaveParamsRec* params, bool ownFile);

    // The position of "%PDF-" among the first kHeaderBytes bytes of the file
    // (every offset of the file counts from it), setting the version word;
    // -1 (recorded) when there is none. Other readers take a header anywhere
    // in the first kilobyte, after whatever a mailer or a web server left in
    // front of it, and so do we.
    ASInt64 ReadHeader();
    static constexpr ASInt64 kHeaderBytes = 1024;

    // The trailer's Root and Info values; the null object when absent.
    ASBool GetRoot(CosObj* root);
    ASBool GetInfo(CosObj* info);
    // A save of changed objects keeps the first string of the trailer's ID,
    // which names the document for good, and puts in place of the second one
    // made from `written`, the digest of the bytes the save wrote, so it
    // changes whenever what is saved does.
    void RenewSecondID(const ASUns8 written[16]);
    // Sets bit 0 of flags when the trailer or a loaded object is changed.
    ASBool GetChangeFlags(ASUns32* flags);
    // Whether an object loaded from the file or made since has changed (the
    // trailer not counted).
    bool ObjectsChanged();

    ASUns32 GetVersion() const { return version_; }
    void SetVersion(ASUns32 version) { version_ = version; }
    VqASFile GetFile() const { return file_; }
    CVqPDFStream* GetStream() const { return stream_; }
    // Null once closed.
    CVqCosManagement* GetStore() const { return store_.get(); }
    CVqXRef* GetXRef() const { return xref_.get(); }
    ASBool GetTrailer(CosObj* trailer) const;

    // The security handler that decrypts what is read and answers
    // permissions, and the one the next save encrypts with; null when none.
    // The document owns both (one object may be both); a setter deletes the
    // handler it replaces unless the other field still holds it.
    CVqSecurity* GetSecurity() const { return security_; }
    // Whether the stored bytes of its streams are decrypted on reading.
    bool DecryptsStreams() const;
    void SetSecurity(CVqSecurity* handler);
    CVqSecurity* GetSaveSecurity() const { return saveSecurity_; }
    void SetSaveSecurity(CVqSecurity* handler);

    // Object number of the encryption dictionary (its strings are never
    // decrypted); 0 when the document is not encrypted.
    ASUns32 GetEncryptObjectNumber() const { return encryptNumber_; }
    void SetEncryptObjectNumber(ASUns32 number) { encryptNumber_ = number; }

    // The replacement for the first element of the trailer's ID that the
    // document layer keeps: a copy of the bytes, replacing an old one.
    // Null and 0 until set. The bytes stay owned by the document.
    // False (reported) for a negative length or missing bytes, or without memory.
    ASBool SetPermanentID(const char* bytes, ASInt32 length);
    const char* GetPermanentID(ASInt32* length) const;

    // 1 when both are registered and hold the same trailer, store, table,
    // file stream and file.
    static ASBool IsSame(CosDoc a, CosDoc b);

private:
    CosObj trailer_;
    ASUns32 version_ = kDefaultVersion;
    std::unique_ptr<CVqCosManagement> store_;
    std::unique_ptr<CVqXRef> xref_;
    CVqPDFStream* stream_ = nullptr;  // owned
    VqASFile file_ = nullptr;         // owned when ownsFile_
    ASBool ownsFile_ = 0;
    ASUns32 encryptNumber_ = 0;
    CVqSecurity* security_ = nullptr;      // owned
    CVqSecurity* saveSecurity_ = nullptr;  // owned; may be security_
    std::vector<char> permanentID_;
    bool hasPermanentID_ = false;
    // Objects made since the file was read that a save into it wrote: they
    // are in the file now, as the objects read from it are.
    std::vector<bool> writtenNew_;
};

// 1 when the Cos document registry holds the document; never reads it.
ASBool CosDocIsValid(CosDoc doc);
// The trailer of a registered document; raises for any other.
CosObj CosDocGetTrailer(CosDoc doc);
// The object table's operations for a registered, open document.
ASBool CosDocLoadObject(CosDoc doc, ASUns32 number, ASUns16 generation, CosObj* out);
ASBool CosDocSetObject(CosDoc doc, ASUns32 number, ASUns16 generation, CosObj obj);
// Takes an indirect object out of use (CVqXRef::FreeObject); the caller
// destroys its element.
ASBool CosDocFreeObject(CosDoc doc, ASUns32 number, ASUns16 generation);
// A new object number, 0 on failure.
ASUns32 CosDocNewObjectNumber(CosDoc doc);

// The version word (major << 16 | minor); raise for an unregistered document.
ASUns32 VqCosDocGetPDFVersion(CosDoc doc);
void VqCosDocSetPDFVersion(CosDoc doc, ASUns32 version);
