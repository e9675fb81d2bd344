#include "core/cos/CVqCosDoc.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/as/CVqASFile.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqErrorText.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDocManagement.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjStream.h"
#include "core/cos/CVqCosObjString.h"
#include "core/cos/CVqXRef.h"
#include "core/cos/security/CVqCertificateSecurity.h"
#include "core/cos/security/CVqStandardSecurity.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"

namespace {

// The stored bytes of a stream in an encrypted document, decrypted with the
// document's handler: every stream of an indirect object other than the
// encryption dictionary. A document without a handler keeps its bytes.
bool DecryptsStreamData(CosDoc doc)
{
    return CosDocIsValid(doc) && doc->DecryptsStreams();
}

// The handler that deciphers the stream of object `number`, or null when its
// bytes are stored plain: no handler, decryption off, the encryption
// dictionary, cross-reference streams, and metadata streams with
// EncryptMetadata false. False when the object cannot be looked at, or when
// the handler has no key for it (recorded): a copy or a save would carry
// noise in place of the data.
bool DecryptingHandlerOf(CosDoc doc, ASUns32 number, CVqSecurity** out)
{
    *out = nullptr;
    if (!CosDocIsValid(doc))
        return true;
    CVqSecurity* handler = doc->GetSecurity();
    if (!handler || handler->GetDecryptFlag() != 1 || number == 0 || number == doc->GetEncryptObjectNumber())
        return true;
    const StdSecurityData* security = handler->GetSecurityData();
    const bool plainMetadata = security && !security->encryptMetadata;
    try {
        const CosObj stream = VqCosDocGetObjByID(doc, number);
        if (VqCosObjGetType(stream) == CosStream) {
            const CosObj type = VqCosDictGet(VqCosStreamDict(stream), VqAtom(VqPredefinedAtom::Type));
            if (VqCosObjGetType(type) == CosName) {
                const ASAtom name = VqCosNameValue(type);
                if (name == VqAtom(VqPredefinedAtom::XRef) ||
                    (plainMetadata && name == VqAtom(VqPredefinedAtom::Metadata)))
                    return true;
            }
        }
    } catch (const CVqException&) {
        return false;
    }
    if (!handler->OpensContent()) {
        VQ_REPORT("Cannot read encrypted data, due the document was opened without its password.",
                  kVqErrPDNeedsAuthentication, 0);
        return false;
    }
    *out = handler;
    return true;
}

bool DecryptStreamData(CosDoc doc, ASUns32 number, ASUns32 generation, std::vector<char>& data)
{
    CVqSecurity* handler = nullptr;
    if (!DecryptingHandlerOf(doc, number, &handler))
        return false;
    if (!handler)
        return true;
    std::vector<ASUns8> plain;
    if (!handler->DecryptObjectData(number, generation, reinterpret_cast<const ASUns8*>(data.data()),
                                    static_cast<ASInt64>(data.size()), plain)) {
        VQ_REPORT_PREVIOUS("Cannot decrypt stream data, due the preview error.");
        return false;
    }
    data.assign(plain.begin(), plain.end());
    return true;
}

bool DecipherStreamData(CosDoc doc, ASUns32 number, ASUns32 generation,
                        std::unique_ptr<CVqStreamDecipher>& decipher)
{
    decipher.reset();
    CVqSecurity* handler = nullptr;
    if (!DecryptingHandlerOf(doc, number, &handler))
        return false;
    if (!handler)
        return true;
    decipher = handler->NewStreamDecipher(number, generation);
    if (!decipher) {
        VQ_REPORT_PREVIOUS("Cannot decrypt stream data, due the preview error.");
        return false;
    }
    return true;
}

// The revision of the standard security of an encryption dictionary that
// the handler cannot read: 256-bit AES (V 5, R 5 and 6) or a later one. 0
// when it can.
ASInt32 UnreadableRevision(CosObj encrypt)
{
    const auto number = [&](const char* key) -> ASInt32 {
        const CosObj value = VqCosDictGet(encrypt, VqASAtomFromString(key));
        return VqCosObjGetType(value) == CosInteger ? VqCosIntegerValue(value) : 0;
    };
    const ASInt32 r = number("R");
    const ASInt32 v = number("V");
    if (r > 4)
        return r;
    return v > 4 ? 5 : 0;
}

// The error of a document secured with 256-bit AES: its own text, so that
// the person opening it learns why, rather than being asked for a password
// that cannot help.
ASErrorCode Aes256Error()
{
    static const ASErrorCode code = [] {
        try {
            return VqASRegisterErrorString(
                4, "The document is secured with 256-bit AES encryption, which this program cannot open.");
        } catch (const CVqException&) {
            return kVqErrPDUnsupportedEncryption;
        }
    }();
    return code;
}

// The error of a document secured for digital IDs none of which opens it:
// its own text, naming whom the document is for where the envelopes say
// it, so that the person opening it learns why and whose digital ID would
// open it.
ASErrorCode NotForYourIdsError(const std::vector<std::string>& names)
{
    static const std::string kBase =
        "The document is secured for particular digital IDs, and none of your digital IDs is one of them.";
    static const std::string kImport = " Import one of them in My Digital IDs (Secure tab) to open it.";
    constexpr std::size_t kNamesShown = 4;
    std::string text = kBase;
    if (!names.empty()) {
        text += " It is secured for ";
        for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
            text += (i == 0 ? "" : "; ") + names[i];
        if (names.size() > kNamesShown)
            text += " and " + std::to_string(names.size() - kNamesShown) + " more";
        text += ".";
    }
    text += kImport;
    const ASErrorCode code = VqRegisteredErrorText(text, kBase + kImport);
    return code ? code : kVqErrInternalError;
}

}  // namespace

CVqCosDoc::CVqCosDoc() = default;

CVqCosDoc::~CVqCosDoc()
{
    // The registry closes a document before deleting it; what is left is
    // only cleared, but for the handlers, which the document owns.
    SetSecurity(nullptr);
    SetSaveSecurity(nullptr);
    stream_ = nullptr;
    file_ = nullptr;
    trailer_ = CosObj{};
}

ASBool CVqCosDoc::Create(ASUns32 flags)
{
    version_ = kDefaultVersion;
    xref_.reset(new (std::nothrow) CVqXRef(this));
    if (!xref_) {
        VQ_REPORT("Cannot create base objects in CosDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    store_.reset(new (std::nothrow) CVqCosManagement(this));
    if (!store_) {
        xref_.reset();
        VQ_REPORT("Cannot create base objects in CosDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    const auto dropBase = [this]() {
        store_.reset();
        xref_.reset();
        trailer_ = CosObj{};
    };
    if (!store_->Create() || !store_->NewObject(&trailer_, CosDict) || !xref_->Reset(1)) {
        VQ_REPORT_PREVIOUS("Cannot initialize base objects in CosDoc, due the preview error.");
        dropBase();
        return false;
    }
    try {
        // Object 0 is the free head of the table: the catalog becomes
        // object 1 and the Info dictionary object 2.
        const CosObj catalog = VqCosNewDict(this, 1, 0);
        CosObj info;
        if (flags & kCosDocCreateInfoDict)
            info = VqCosNewDict(this, 1, 0);
        const CosObj size = VqCosNewInteger(this, 0, static_cast<ASInt32>(xref_->GetCount()));
        VqCosDictPut(trailer_, VqAtom(VqPredefinedAtom::Root), catalog);
        if (flags & kCosDocCreateInfoDict)
            VqCosDictPut(trailer_, VqAtom(VqPredefinedAtom::Info), info);
        VqCosDictPut(trailer_, VqAtom(VqPredefinedAtom::Size), size);
    } catch (const CVqException&) {
        VQ_REPORT("Cannot create trailer dict, due the preview error.", VqASGetLastErrorCode(), 0);
        dropBase();
        return false;
    }
    return true;
}

ASBool CVqCosDoc::Close()
{
    if (stream_) {
        stream_->Release();
        delete stream_;
        stream_ = nullptr;
    }
    if (file_ && ownsFile_) {
        if (VqASFileClose(file_) != 0) {
            const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
            VQ_REPORT("Cannot close used file in cos doc.", kVqErrInternalError, last ? last->SystemError() : 0);
        }
        file_ = nullptr;
        ownsFile_ = 0;
    }
    if (store_) {
        if (store_->IsCreated() && !store_->Destroy())
            VQ_REPORT("Cannot destroy used cos manager in cos doc, due the preview error.", kVqErrInternalError, 0);
        store_.reset();
    }
    xref_.reset();
    SetSecurity(nullptr);
    SetSaveSecurity(nullptr);
    return true;
}

bool CVqCosDoc::DecryptsStreams() const
{
    return security_ && security_->GetDecryptFlag() == 1;
}

void CVqCosDoc::SetSecurity(CVqSecurity* handler)
{
    if (security_ != handler && security_ != saveSecurity_)
        delete security_;
    security_ = handler;
}

void CVqCosDoc::SetSaveSecurity(CVqSecurity* handler)
{
    if (saveSecurity_ != handler && saveSecurity_ != security_)
        delete saveSecurity_;
    saveSecurity_ = handler;
}

ASInt64 CVqCosDoc::ReadHeader()
{
    if (!stream_) {
        VQ_REPORT("parser:invalid stream or doc", kVqErrInternalError, 0);
        return -1;
    }
    char bytes[kHeaderBytes + 1] = {};
    ASInt64 got = kHeaderBytes;
    if (stream_->Seek(0, 1) != 0 || stream_->Read(bytes, &got) < 0 || got <= 0) {
        VQ_REPORT("Cannot read header.", kVqErrInternalError, 0);
        return -1;
    }
    constexpr ASInt64 kMarkLength = 5;
    for (ASInt64 at = 0; at + kMarkLength <= got; ++at) {
        // FDF data carry their own header and are read alike.
        if (std::memcmp(bytes + at, "%PDF-", kMarkLength) != 0 && std::memcmp(bytes + at, "%FDF-", kMarkLength) != 0)
            continue;
        // "%PDF-major.minor"; a missing number reads as 0.
        long major = 0;
        long minor = 0;
        const char* p = bytes + at + kMarkLength;
        const char* end = bytes + got;
        auto number = [&](long* v) {
            bool any = false;
            while (p < end && *p >= '0' && *p <= '9' && *v < 100000) {
                *v = *v * 10 + (*p++ - '0');
                any = true;
            }
            return any;
        };
        if (number(&major) && p < end && *p == '.') {
            ++p;
            number(&minor);
        }
        // The version the file declares is kept, so a save never lowers it
        // (1.7 and 2.0 are written back as such); 1.0 and a header that
        // gives none read as 1.5.
        const bool declared = major >= 1 && major <= kMaxMajorVersion && minor <= kMaxMinorVersion &&
                              (major > 1 || minor >= 1);
        version_ = declared ? static_cast<ASUns32>(major << 16 | minor) : kDefaultVersion;
        return at;
    }
    VQ_REPORT("This file dont have PDF header.", kVqErrSyntaxNoHeader, 0);
    return -1;
}

ASBool CVqCosDoc::Open(const CosDocOpenParamsRec* params)
{
    xref_.reset(new (std::nothrow) CVqXRef(this));
    if (!xref_) {
        VQ_REPORT("Cannot create base objects in CosDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    store_.reset(new (std::nothrow) CVqCosManagement(this));
    if (!store_) {
        xref_.reset();
        VQ_REPORT("Cannot create base objects in CosDoc.", kVqErrOutOfMemory, 0);
        return false;
    }
    if (!store_->Create()) {
        VQ_REPORT_PREVIOUS("Cannot initialize base objects in CosDoc, due the preview error.");
        store_.reset();
        xref_.reset();
        return false;
    }
    // From here on a failure releases everything the open made.
    const auto fail = [this]() -> ASBool {
        Close();
        trailer_ = CosObj{};
        return false;
    };
    if (params->pathName) {
        VqASFile file = nullptr;
        ASErrorCode err = 0;
        try {
            err = VqASFileSysOpenFile(params->fileSys, params->pathName, 1, &file);
        } catch (const CVqException& e) {
            err = e.Code();
        }
        if (err != 0 || !file) {
            VQ_REPORT("Cannot open file.", err ? err : kVqErrInternalError, static_cast<ASInt32>(err & 0xFFFF));
            return fail();
        }
        file_ = file;
        ownsFile_ = 1;
    } else {
        file_ = params->file;
        ownsFile_ = 0;
    }
    stream_ = new (std::nothrow) CVqPDFStream(file_);
    if (!stream_) {
        VQ_REPORT("Cannot make stream for this file.", kVqErrOutOfMemory, 0);
        return fail();
    }
    const ASInt64 headerOffset = ReadHeader();
    if (headerOffset < 0)
        return fail();
    // Offsets count from the header. Bytes put in front of a finished file
    // leave them so; a writer that counted its own leading bytes gives
    // offsets from the start of the file, tried when the first reading fails.
    bool read = false;
    for (int attempt = 0; attempt < (headerOffset > 0 ? 2 : 1) && !read; ++attempt) {
        const ASInt64 base = attempt == 0 ? headerOffset : 0;
        try {
            xref_->ReadTrailer(&trailer_, base);
            xref_->ReadSections();
            read = true;
        } catch (const CVqException&) {
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot read the cross-reference data, due cannot allocate memory.", kVqErrOutOfMemory, 0);
            return fail();
        }
    }
    if (!read)
        return fail();

    try {
        const ASAtom encryptKey = VqASAtomFromString("Encrypt");
        if (!VqCosDictKnown(trailer_, encryptKey))
            return true;
        const CosObj encrypt = VqCosDictGet(trailer_, encryptKey);
        const CosObj filter = VqCosDictGet(encrypt, VqASAtomFromString("Filter"));
        const ASAtom name = VqCosNameValue(filter);
        // The handler reads the document's first identifier; a file without
        // one gives it an empty identifier.
        char* id = nullptr;
        ASInt32 idLength = 0;
        VqCosDocGetID(this, nullptr, &id, nullptr, &idLength);
        struct IdGuard {
            char*& bytes;
            ~IdGuard() { VqASMemFree(bytes); }
        } idGuard{id};
        // The encryption dictionary must be an indirect object: its strings
        // are known by its number and never decrypted.
        encryptNumber_ = VqCosObjGetID(encrypt);
        const bool standard = name == VqASAtomFromString("Standard");
        if (standard) {
            if (const ASInt32 revision = UnreadableRevision(encrypt); revision != 0) {
                const bool aes256 = revision == 5 || revision == 6;
                VQ_REPORT(aes256 ? "Cannot open CosDoc, due it is secured with 256-bit AES (revision 5 or 6)."
                                 : "Cannot open CosDoc, due its revision of the standard security is unknown.",
                          aes256 ? Aes256Error() : kVqErrPDUnsupportedEncryption, 0);
                encryptNumber_ = 0;
                return fail();
            }
        }
        CVqSecurity* handler = nullptr;
        CVqCertificateSecurity* certificate = nullptr;
        if (standard)
            handler = new CVqStandardSecurity();
        else
            handler = certificate = new CVqCertificateSecurity();
        SetSecurity(handler);
        CosStreamSetDecryptProc(&DecryptStreamData, &DecryptsStreamData, &DecipherStreamData);
        handler->OpenEncryptDict(reinterpret_cast<const ASUns8*>(id), id ? idLength : 0, encrypt);
        // A document secured for certificates is read with the seed of the
        // envelope that one of the user's private keys opens. Without one
        // every string and stream would read as noise: the open fails. A key
        // kept under its digital ID's password waits for the document's
        // authorization, which asks for it.
        if (certificate && (!handler->NewSecurityData(this, encrypt) ||
                            (!handler->IsEnvelopeOpen() && !certificate->NeedsKeyPassword()))) {
            VQ_REPORT("Cannot open CosDoc, due none of the certificates of the user opens it.",
                      NotForYourIdsError(certificate->RecipientNames()), 0);
            encryptNumber_ = 0;
            return fail();
        }
    } catch (const CVqException&) {
        encryptNumber_ = 0;
        return fail();
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot make the security handler, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        encryptNumber_ = 0;
        return fail();
    }
    return true;
}

ASBool CVqCosDoc::GetTrailer(CosObj* trailer) const
{
    *trailer = trailer_;
    return true;
}

ASBool CVqCosDoc::GetRoot(CosObj* root)
{
    try {
        *root = VqCosDictGet(trailer_, VqAtom(VqPredefinedAtom::Root));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get root dict, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
    return true;
}

ASBool CVqCosDoc::GetInfo(CosObj* info)
{
    try {
        *info = VqCosDictGet(trailer_, VqAtom(VqPredefinedAtom::Info));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get info dict, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
    return true;
}

ASBool CVqCosDoc::GetChangeFlags(ASUns32* flags)
{
    if (CosObjIsChanged(trailer_) || ObjectsChanged())
        *flags |= 1;
    return true;
}

bool CVqCosDoc::ObjectsChanged()
{
    if (!xref_)
        return false;
    // Only objects already loaded can have changed; nothing is read here.
    const ASUns32 count = xref_->GetCount();
    for (ASUns32 number = 0; number < count; ++number) {
        CosObj obj;
        if (!xref_->GetObject(number, &obj)) {
            VQ_REPORT_PREVIOUS("Cannot get one cos obj, due the preview error.");
            continue;
        }
        try {
            if (CosObjIsChanged(obj))
                return true;
        } catch (const CVqException&) {
            VQ_REPORT("Cannot get change status of one cos obj, due the preview error.", VqASGetLastErrorCode(), 0);
        }
    }
    return false;
}

ASBool CVqCosDoc::SetPermanentID(const char* bytes, ASInt32 length)
{
    if (length < 0 || (length > 0 && !bytes))
        return false;
    try {
        permanentID_.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot keep the document identifier.", kVqErrOutOfMemory, 0);
        return false;
    }
    hasPermanentID_ = true;
    return true;
}

const char* CVqCosDoc::GetPermanentID(ASInt32* length) const
{
    *length = static_cast<ASInt32>(permanentID_.size());
    return hasPermanentID_ ? permanentID_.data() : nullptr;
}

ASBool CVqCosDoc::IsSame(CosDoc a, CosDoc b)
{
    if (!CosDocIsValid(a) || !CosDocIsValid(b))
        return false;
    return a->trailer_.id == b->trailer_.id && a->store_ == b->store_ && a->file_ == b->file_ &&
           a->stream_ == b->stream_ && a->xref_ == b->xref_;
}

ASBool CosDocIsValid(CosDoc doc)
{
    ASBool valid = 0;
    return CVqCosDocManagement::Instance().IsValidDoc(doc, &valid) && valid;
}

CosObj CosDocGetTrailer(CosDoc doc)
{
    if (!CosDocIsValid(doc))
        VQ_COS_BAD_INPUT("Bad input param in function CosDocGetTrailer.", kVqErrCosOperationNotPossible);
    CosObj trailer;
    doc->GetTrailer(&trailer);
    return trailer;
}

namespace {

CVqXRef* TableOf(CosDoc doc)
{
    CVqXRef* xref = CosDocIsValid(doc) ? doc->GetXRef() : nullptr;
    if (!xref)
        VQ_REPORT("Cannot reach the object table, due the document is not open.", kVqErrCosOperationNotPossible, 0);
    return xref;
}

}  // namespace

ASBool CosDocLoadObject(CosDoc doc, ASUns32 number, ASUns16 generation, CosObj* out)
{
    CVqXRef* xref = TableOf(doc);
    return xref && xref->LoadObject(number, generation, out);
}

ASBool CosDocSetObject(CosDoc doc, ASUns32 number, ASUns16 generation, CosObj obj)
{
    CVqXRef* xref = TableOf(doc);
    if (CVqCosManagement* store = CosDocStore(doc))
        store->NoteEdit();
    return xref && xref->SetObject(number, generation, obj);
}

ASBool CosDocFreeObject(CosDoc doc, ASUns32 number, ASUns16 generation)
{
    CVqXRef* xref = TableOf(doc);
    if (CVqCosManagement* store = CosDocStore(doc))
        store->NoteEdit();
    return xref && xref->FreeObject(number, generation);
}

ASUns32 CosDocNewObjectNumber(CosDoc doc)
{
    CVqXRef* xref = TableOf(doc);
    return xref ? xref->NewObjectNumber() : 0;
}

ASUns32 VqCosDocGetPDFVersion(CosDoc doc)
{
    if (!CosDocIsValid(doc))
        VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetPDFVersion.", kVqErrCosOperationNotPossible);
    return doc->GetVersion();
}

void VqCosDocSetPDFVersion(CosDoc doc, ASUns32 version)
{
    if (!CosDocIsValid(doc))
        VQ_COS_BAD_INPUT("Bad input param in function VqCosDocSetPDFVersion.", kVqErrCosOperationNotPossible);
    doc->SetVersion(version);
}

// Table services.

CosObj VqCosDocGetRoot(CosDoc doc)
{
    return VQ_SERVICE("VqCosDocGetRoot", [&]() -> CosObj {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetRoot.", kVqErrCosOperationNotPossible);
        CosObj root;
        if (!doc->GetRoot(&root))
            CVqLibError::RaiseLast();
        return root;
    });
}

CosObj VqCosDocGetInfoDict(CosDoc doc)
{
    return VQ_SERVICE("VqCosDocGetInfoDict", [&]() -> CosObj {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetInfoDict.", kVqErrCosOperationNotPossible);
        CosObj info;
        if (!doc->GetInfo(&info))
            CVqLibError::RaiseLast();
        return info;
    });
}

ASBool VqCosDocClose(CosDoc doc)
{
    return VQ_SERVICE("VqCosDocClose", [&]() -> ASBool {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocClose.", kVqErrCosOperationNotPossible);
        CosDoc registered = nullptr;
        if (!CVqCosDocManagement::Instance().FindDoc(doc, &registered) || !registered)
            VQ_COS_BAD_INPUT("This CosDoc is not stored in CosDoc manager.", kVqErrCosOperationNotPossible);
        registered->Close();
        CVqCosDocManagement::Instance().DeleteDoc(registered);
        return 1;
    });
}

CosDoc VqCosDocCreate(ASUns32 flags)
{
    return VQ_SERVICE("VqCosDocCreate", [&]() -> CosDoc {
        CVqCosDocManagement& registry = CVqCosDocManagement::Instance();
        CosDoc doc = nullptr;
        if (!registry.NewDoc(&doc))
            CVqLibError::RaiseLast();
        if (!doc->Create(flags)) {
            registry.DeleteDoc(doc);
            CVqLibError::RaiseLast();
        }
        return doc;
    });
}

CosObj VqCosDocGetObjByID(CosDoc doc, ASUns32 number)
{
    return VQ_SERVICE("VqCosDocGetObjByID", [&]() -> CosObj {
        // Object numbers are 32-bit; the table refuses one beyond its count.
        if (!CosDocIsValid(doc) || number == 0)
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetObjByID.", kVqErrCosOperationNotPossible);
        // A look-up by number is told of a number the table does not hold,
        // although a reference to it reads as null.
        if (const CVqXRef* xref = doc->GetXRef(); xref && number >= xref->GetCount())
            VQ_COS_BAD_INPUT("XRef: incorrect ID", kVqErrBadParameter);
        CosObj obj;
        if (!CosDocLoadObject(doc, number, 0xFFFF, &obj))
            CVqLibError::RaiseLast();
        return obj;
    });
}

namespace {

// A copy of element `index` of the ID array, when it is a string.
bool CopyIDElement(CosObj id, ASInt32 index, char** bytes, ASInt32* length)
{
    const CosObj element = VqCosArrayGet(id, index);
    if (VqCosObjGetType(element) != CosString)
        return false;
    ASInt32 size = 0;
    *bytes = VqCosStringValueCopy(element, &size);
    if (length)
        *length = size;
    return true;
}

}  // namespace

ASUns32 VqCosDocGetEditCount(CosDoc doc)
{
    return VQ_SERVICE("VqCosDocGetEditCount", [&]() -> ASUns32 {
        CVqCosManagement* store = CosDocIsValid(doc) ? CosDocStore(doc) : nullptr;
        if (!store)
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetEditCount.", kVqErrCosOperationNotPossible);
        // Only equality of two readings counts, so the low word serves.
        return static_cast<ASUns32>(store->GetEditCount());
    });
}

ASBool VqCosDocGetID(CosDoc doc, char** second, char** first, ASInt32* secondLength, ASInt32* firstLength)
{
    return VQ_SERVICE("VqCosDocGetID", [&]() -> ASBool {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetID.", kVqErrCosOperationNotPossible);
        CosObj trailer;
        doc->GetTrailer(&trailer);
        const CosObj id = VqCosDictGet(trailer, VqAtom(VqPredefinedAtom::ID));
        if (VqCosObjGetType(id) != CosArray)
            return 0;
        // The trailer is in no indirect object: its strings are given as
        // stored, never decrypted.
        if (first && !CopyIDElement(id, 0, first, firstLength))
            return 0;
        if (second && !CopyIDElement(id, 1, second, secondLength)) {
            // The caller learns of no copy when the answer is 0.
            if (first) {
                VqASMemFree(*first);
                *first = nullptr;
            }
            return 0;
        }
        return 1;
    });
}

CosDoc VqCosDocOpenWithParams(CosDocOpenParams params)
{
    return VQ_SERVICE("VqCosDocOpenWithParams", [&]() -> CosDoc {
        // A file given instead of a path is looked up before it is read.
        if (!params || params->size != sizeof(CosDocOpenParamsRec) ||
            (!params->pathName && !CVqASFile::IsLive(params->file)))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocOpenWithParams.", kVqErrCosOperationNotPossible);
        CVqCosDocManagement& registry = CVqCosDocManagement::Instance();
        CosDoc doc = nullptr;
        if (!registry.NewDoc(&doc))
            CVqLibError::RaiseLast();
        if (!doc->Open(params)) {
            registry.DeleteDoc(doc);
            CVqLibError::RaiseLast();
        }
        return doc;
    });
}
