#include "core/cos/CVqCosDoc.h"

#include <cstring>
#include <new>

#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqCosDocManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDFStream.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASErrorCode kWrongState = 0x40000001;
constexpr ASErrorCode kOutOfMemory = 0x40000002;
constexpr ASErrorCode kBadDocument = 0x40010017;

}  // namespace

CVqCosDoc::CVqCosDoc() = default;

CVqCosDoc::~CVqCosDoc()
{
    // The registry closes a document before deleting it; what is left is
    // only cleared.
    stream_ = nullptr;
    file_ = nullptr;
    trailer_ = CosObj{};
}

ASBool CVqCosDoc::Create(ASUns32 flags)
{
    version_ = kDefaultVersion;
    xref_.reset(new (std::nothrow) CVqXRef(this));
    if (!xref_) {
        VQ_REPORT("Cannot create base objects in CosDoc.", kOutOfMemory, 0);
        return false;
    }
    store_.reset(new (std::nothrow) CVqCosManagement(this));
    if (!store_) {
        xref_.reset();
        VQ_REPORT("Cannot create base objects in CosDoc.", kOutOfMemory, 0);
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
            VQ_REPORT("Cannot close used file in cos doc.", kWrongState, last ? last->SystemError() : 0);
        }
        file_ = nullptr;
        ownsFile_ = 0;
    }
    if (store_) {
        if (store_->IsCreated() && !store_->Destroy())
            VQ_REPORT("Cannot destroy used cos manager in cos doc, due the preview error.", kWrongState, 0);
        store_.reset();
    }
    xref_.reset();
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
    if (CosObjIsChanged(trailer_)) {
        *flags |= 1;
        return true;
    }
    if (!xref_)
        return true;
    // Only objects already loaded can have changed; nothing is read here.
    const ASUns32 count = xref_->GetCount();
    for (ASUns32 number = 0; number < count; ++number) {
        CosObj obj;
        if (!xref_->GetObject(number, &obj)) {
            VQ_REPORT_PREVIOUS("Cannot get one cos obj, due the preview error.");
            continue;
        }
        try {
            if (CosObjIsChanged(obj)) {
                *flags |= 1;
                return true;
            }
        } catch (const CVqException&) {
            VQ_REPORT("Cannot get change status of one cos obj, due the preview error.", VqASGetLastErrorCode(), 0);
        }
    }
    return true;
}

ASBool CVqCosDoc::SetPermanentID(const char* bytes, ASInt32 length)
{
    if (length < 0 || (length > 0 && !bytes))
        return false;
    try {
        permanentID_.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot keep the document identifier.", kOutOfMemory, 0);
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
        VQ_COS_BAD_INPUT("Bad input param in function CosDocGetTrailer.", kBadDocument);
    CosObj trailer;
    doc->GetTrailer(&trailer);
    return trailer;
}

namespace {

CVqXRef* TableOf(CosDoc doc)
{
    CVqXRef* xref = CosDocIsValid(doc) ? doc->GetXRef() : nullptr;
    if (!xref)
        VQ_REPORT("Cannot reach the object table, due the document is not open.", kBadDocument, 0);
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
    return xref && xref->SetObject(number, generation, obj);
}

ASUns32 CosDocNewObjectNumber(CosDoc doc)
{
    CVqXRef* xref = TableOf(doc);
    return xref ? xref->NewObjectNumber() : 0;
}

ASUns32 VqCosDocGetPDFVersion(CosDoc doc)
{
    if (!CosDocIsValid(doc))
        VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetPDFVersion.", kBadDocument);
    return doc->GetVersion();
}

void VqCosDocSetPDFVersion(CosDoc doc, ASUns32 version)
{
    if (!CosDocIsValid(doc))
        VQ_COS_BAD_INPUT("Bad input param in function VqCosDocSetPDFVersion.", kBadDocument);
    doc->SetVersion(version);
}

// Table services.

CosObj VqCosDocGetRoot(CosDoc doc)
{
    return VQ_SERVICE("VqCosDocGetRoot", [&]() -> CosObj {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetRoot.", kBadDocument);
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
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetInfoDict.", kBadDocument);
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
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocClose.", kBadDocument);
        CosDoc registered = nullptr;
        if (!CVqCosDocManagement::Instance().FindDoc(doc, &registered) || !registered)
            VQ_COS_BAD_INPUT("This CosDoc is not stored in CosDoc manager.", kBadDocument);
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
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetObjByID.", kBadDocument);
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

ASBool VqCosDocGetID(CosDoc doc, char** second, char** first, ASInt32* secondLength, ASInt32* firstLength)
{
    return VQ_SERVICE("VqCosDocGetID", [&]() -> ASBool {
        if (!CosDocIsValid(doc))
            VQ_COS_BAD_INPUT("Bad input param in function VqCosDocGetID.", kBadDocument);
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
