#include "core/pd/CVqPDDoc.h"

#include <cstring>

#include "core/as/CVqLibError.h"
#include "core/as/CVqPDDocManagement.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/CVqAVApp.h"
#include "core/hft/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

// The notifications of a document's life.
constexpr ASInt32 kNotifyDidOpen = 66;
constexpr ASInt32 kNotifyWillClose = 39;
constexpr ASInt32 kNotifyDidClose = 55;

// Fails with a bad parameter unless the document is registered.
#define VQ_REQUIRE_DOC(doc, serviceName)                           \
    do {                                                           \
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))       \
            VQ_BAD_PARAM(serviceName);                             \
    } while (0)

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

// A new registered document with its Cos document opened from params, after
// the authorization step when `authorize`. Nothing stays registered or open
// when a step fails.
PDDoc OpenDocument(const CosDocOpenParamsRec& params, bool authorize, PDAuthProc proc, void* clientData,
                   const char* noRecordMessage)
{
    CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
    PDDoc doc = nullptr;
    if (!registry.NewDoc(&doc))
        CVqLibError::RaiseLast();
    if (!doc) {
        VQ_REPORT(noRecordMessage, kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    CosDocOpenParamsRec open = params;
    CosDoc cosDoc = nullptr;
    try {
        cosDoc = VqCosDocOpenWithParams(&open);
    } catch (const CVqException& e) {
        registry.RemoveDoc(doc);
        VqRaise(e.Code());
    }
    doc->SetCosDoc(cosDoc);
    if (authorize) {
        try {
            doc->AuthorizeOnOpen(proc, clientData);
        } catch (const CVqException& e) {
            // A refused document must not stay registered with its file open.
            doc->SetCosDoc(nullptr);
            try {
                VqCosDocClose(cosDoc);
            } catch (const CVqException&) {
            }
            registry.RemoveDoc(doc);
            VqRaise(e.Code());
        }
    }
    CVqAVApp::Instance().RaiseNotification(kNotifyDidOpen, doc);
    return doc;
}

CosDocOpenParamsRec CosOpenParams(VqASFileSys fileSys, VqASPathName path, VqASFile file, ASInt16 doRepair)
{
    CosDocOpenParamsRec params{};
    params.size = sizeof(CosDocOpenParamsRec);
    params.flags = (static_cast<ASUns16>(doRepair) == 1) ? 1 : 0;
    params.fileSys = fileSys;
    params.pathName = path;
    params.file = file;
    return params;
}

}  // namespace

CVqPDDoc::~CVqPDDoc() { DropCosCaches(); }

ASBool CVqPDDoc::IncrementRefCount()
{
    if (refCount_ >= kMaxRefCount) {
        VQ_REPORT("Cannot increment reference count in PDDoc.", kVqErrInternalError, 0);
        return false;
    }
    ++refCount_;
    return true;
}

ASBool CVqPDDoc::DecrementRefCount()
{
    if (refCount_ <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDDoc.", kVqErrInternalError, 0);
        return false;
    }
    --refCount_;
    return true;
}

ASBool CVqPDDoc::GetChangeFlags(ASUns32* flags)
{
    if (!CosDocIsValid(cosDoc_)) {
        VQ_REPORT("Can not get CosDoc for PDDoc.", kVqErrBadParameter, 0);
        return false;
    }
    return cosDoc_->GetChangeFlags(flags);
}

CosObj CVqPDDoc::GetBookmarkRoot()
{
    const CosObj catalog = VqCosDocGetRoot(cosDoc_);
    const ASAtom outlines = Atom("Outlines");
    CosObj root = VqCosDictGet(catalog, outlines);
    // The cached root stands only while the catalog still holds it: unlinking
    // the root takes the outline out of the catalog.
    if (!CosObjIsNull(bookmarkRoot_) && CosObjIsValid(bookmarkRoot_) &&
        VqCosObjGetType(bookmarkRoot_) == CosDict && VqCosObjEqual(root, bookmarkRoot_))
        return bookmarkRoot_;
    if (CosObjIsNull(root)) {
        root = VqCosNewDict(cosDoc_, 1, 2);
        VqCosDictPut(root, Atom("Type"), VqCosNewName(cosDoc_, 0, outlines));
        VqCosDictPut(root, Atom("Count"), VqCosNewInteger(cosDoc_, 0, 0));
        VqCosDictPut(catalog, outlines, root);
    }
    bookmarkRoot_ = root;
    return root;
}

void CVqPDDoc::RemoveNameTree(ASAtom kind)
{
    if (CosObjIsNull(catalog_) || !CosObjIsValid(catalog_))
        catalog_ = VqCosDocGetRoot(cosDoc_);
    if (CosObjIsNull(catalog_))
        return;
    const CosObj names = VqCosDictGet(catalog_, Atom("Names"));
    if (VqCosObjGetType(names) == CosDict && VqCosDictKnown(names, kind))
        VqCosDictRemove(names, kind);
}

void CVqPDDoc::DropPageCache() { pageTree_.DropPageCache(); }

void CVqPDDoc::DropCosCaches()
{
    DropPageCache();
    bookmarkRoot_ = CosObj{};
    catalog_ = CosObj{};
    pageLabelsTree_ = CosObj{};
}

ASBool VqPDDocAcquire(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocAcquire", [&]() -> ASBool {
        VQ_REQUIRE_DOC(doc, "VqPDDocAcquire");
        if (!doc->IncrementRefCount()) {
            VQ_REPORT_PREVIOUS("Cannot acquire PDDoc, due the preview error.");
            CVqLibError::RaiseLast();
        }
        return 1;
    });
}

// Table services: opening, creating, closing.

PDDoc VqPDDocOpen(VqASPathName path, VqASFileSys fileSys, void* /*unused*/, ASInt16 doRepair)
{
    return VQ_SERVICE("VqPDDocOpen", [&]() -> PDDoc {
        if (!path)
            VQ_BAD_PARAM("VqPDDocOpen");
        return OpenDocument(CosOpenParams(fileSys, path, nullptr, doRepair), false, nullptr, nullptr,
                            "Not enough memory to create new PDDoc.");
    });
}

PDDoc VqPDDocOpenEx(VqASPathName path, VqASFileSys fileSys, PDAuthProc authProc, void* authProcData,
                    ASInt16 doRepair)
{
    return VQ_SERVICE("VqPDDocOpenEx", [&]() -> PDDoc {
        if (!path)
            VQ_BAD_PARAM("VqPDDocOpenEx");
        return OpenDocument(CosOpenParams(fileSys, path, nullptr, doRepair), true, authProc, authProcData,
                            "Not enough memory to create new PDDoc.");
    });
}

PDDoc VqPDDocOpenFromASFile(VqASFile file, void* /*unused*/, ASInt16 doRepair)
{
    return VQ_SERVICE("VqPDDocOpenFromASFile", [&]() -> PDDoc {
        if (!file)
            VQ_BAD_PARAM("VqPDDocOpenFromASFile");
        return OpenDocument(CosOpenParams(nullptr, nullptr, file, doRepair), false, nullptr, nullptr,
                            "Not eught memory to create new PDDoc.");
    });
}

PDDoc VqPDDocOpenFromASFileEx(VqASFile file, PDAuthProc authProc, void* authProcData, ASInt16 doRepair)
{
    return VQ_SERVICE("VqPDDocOpenFromASFileEx", [&]() -> PDDoc {
        if (!file)
            VQ_BAD_PARAM("VqPDDocOpenFromASFileEx");
        return OpenDocument(CosOpenParams(nullptr, nullptr, file, doRepair), true, authProc, authProcData,
                            "Not eught memory to create new PDDoc.");
    });
}

PDDoc VqPDDocOpenWithParams(PDDocOpenParams params)
{
    return VQ_SERVICE("VqPDDocOpenWithParams", [&]() -> PDDoc {
        if (!params || params->size != sizeof(PDDocOpenParamsRec) || (!params->file && !params->pathName))
            VQ_BAD_PARAM("VqPDDocOpenWithParams");
        if (params->file)
            return VqPDDocOpenFromASFileEx(params->file, params->authProc, params->authProcData, params->doRepair);
        return VqPDDocOpenEx(params->pathName, params->fileSys, params->authProc, params->authProcData,
                             params->doRepair);
    });
}

PDDoc VqPDDocCreate()
{
    return VQ_SERVICE("VqPDDocCreate", [&]() -> PDDoc {
        PDDoc doc = nullptr;
        if (!CVqPDDocManagement::Instance().NewDoc(&doc))
            CVqLibError::RaiseLast();
        if (!doc) {
            VQ_REPORT("Not eught memory to create new PDDoc.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        try {
            doc->SetCosDoc(VqCosDocCreate(0));
        } catch (...) {
            // A document without its Cos document must not stay registered.
            CVqPDDocManagement::Instance().RemoveDoc(doc);
            throw;
        }
        return doc;
    });
}

CosDoc VqPDDocGetCosDoc(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetCosDoc", [&]() -> CosDoc {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetCosDoc");
        return doc->GetCosDoc();
    });
}

void VqPDDocClose(PDDoc doc)
{
    VQ_SERVICE("VqPDDocClose", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocClose");
        if (doc->GetRefCount() > 0) {
            VQ_REPORT("Document has been preview acquired, but not released.", kVqErrPDOutstandingReferences, 0);
            CVqLibError::RaiseLast();
        }
        CVqAVApp& app = CVqAVApp::Instance();
        app.RaiseNotification(kNotifyWillClose, doc);
        try {
            VqCosDocClose(doc->GetCosDoc());
        } catch (const CVqException& e) {
            // The document stays open and registered.
            app.RaiseNotification(kNotifyDidClose, doc, e.Code());
            VqRaise(e.Code());
        }
        doc->SetCosDoc(nullptr);
        app.RaiseNotification(kNotifyDidClose, doc);
        if (!CVqPDDocManagement::Instance().RemoveDoc(doc))
            CVqLibError::RaiseLast();
    });
}

ASBool VqPDDocRelease(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocRelease", [&]() -> ASBool {
        VQ_REQUIRE_DOC(doc, "VqPDDocRelease");
        if (!doc->DecrementRefCount()) {
            VQ_REPORT_PREVIOUS("Cannot release PDDoc, due the preview error.");
            CVqLibError::RaiseLast();
        }
        return 1;
    });
}

PDDoc VqPDDocFromCosDoc(CosDoc cosDoc)
{
    return VQ_SERVICE("VqPDDocFromCosDoc", [&]() -> PDDoc {
        if (!CosDocIsValid(cosDoc))
            VQ_BAD_PARAM("VqPDDocFromCosDoc");
        const CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
        const ASInt32 count = registry.GetCount();
        for (ASInt32 i = 0; i < count; ++i) {
            PDDoc doc = registry.GetDocAt(i);
            if (!doc)
                CVqLibError::RaiseLast();
            if (doc->GetCosDoc() && CVqCosDoc::IsSame(doc->GetCosDoc(), cosDoc))
                return doc;
        }
        VQ_REPORT("Not exist PDDoc for this CosDoc.", kVqErrPDNoPDDoc, 0);
        CVqLibError::RaiseLast();
    });
}

// Table services: properties.

VqASFile VqPDDocGetFile(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetFile", [&]() -> VqASFile {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetFile");
        return CosDocIsValid(doc->GetCosDoc()) ? doc->GetCosDoc()->GetFile() : nullptr;
    });
}

void VqPDDocGetVersion(PDDoc doc, ASInt16* major, ASInt16* minor)
{
    VQ_SERVICE("VqPDDocGetVersion", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetVersion");
        if (!major || !minor)
            VQ_BAD_PARAM("VqPDDocGetVersion");
        const ASUns32 version = VqCosDocGetPDFVersion(doc->GetCosDoc());
        *major = static_cast<ASInt16>(version >> 16);
        *minor = static_cast<ASInt16>(version & 0xFFFF);
    });
}

CosObj VqPDDocGetBookmarkRoot(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetBookmarkRoot", [&]() -> CosObj {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetBookmarkRoot");
        return doc->GetBookmarkRoot();
    });
}

void VqPDDocSetInfo(PDDoc doc, const char* key, const char* value, ASInt32 length)
{
    VQ_SERVICE("VqPDDocSetInfo", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocSetInfo");
        if (!key || !*key || length < 0 || (!value && length > 0))
            VQ_BAD_PARAM("VqPDDocSetInfo");
        CosDoc cosDoc = doc->GetCosDoc();
        CosObj info = VqCosDocGetInfoDict(cosDoc);
        if (VqCosObjGetType(info) != CosDict) {
            info = VqCosNewDict(cosDoc, 1, 4);
            VqCosDictPut(CosDocGetTrailer(cosDoc), Atom("Info"), info);
        }
        const ASAtom name = Atom(key);
        if (name == ASAtomNull)
            VQ_BAD_PARAM("VqPDDocSetInfo");
        VqCosDictPut(info, name, VqCosNewString(cosDoc, 0, value ? value : "", length));
    });
}

CosObj VqPDDocGetNameTree(PDDoc doc, ASAtom kind)
{
    // Every failure gives the null object; nothing is raised.
    try {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc)) {
            VQ_REPORT("Cannot get a name tree defined in variable theThree.", kVqErrBadParameter, 0);
            return CosObj{};
        }
        const CosObj names = VqCosDictGet(VqCosDocGetRoot(doc->GetCosDoc()), Atom("Names"));
        return VqCosDictGet(names, kind);
    } catch (const CVqException& e) {
        VQ_REPORT("Cannot get a name tree defined in variable theThree.", e.Code(), 0);
    } catch (...) {
        VQ_REPORT("Cannot get a name tree defined in variable theThree.", kVqErrInternalError, 0);
    }
    return CosObj{};
}

PDAction VqPDDocGetOpenAction(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetOpenAction", [&]() -> PDAction {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetOpenAction");
        // A destination array or no entry at all is no action: the check raises.
        return VqPDActionFromCosObj(VqCosDictGet(VqCosDocGetRoot(doc->GetCosDoc()), Atom("OpenAction")));
    });
}

ASInt32 VqPDDocGetFlags(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetFlags", [&]() -> ASInt32 {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc)) {
            VQ_REPORT("Bad input param in function VqPDDocGetFlags", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        }
        ASUns32 flags = 0;
        if (!doc->GetChangeFlags(&flags))
            CVqLibError::RaiseLast();
        return static_cast<ASInt32>(flags);
    });
}

void VqPDDocRemoveNameTree(PDDoc doc, ASAtom kind)
{
    VQ_SERVICE("VqPDDocRemoveNameTree", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocRemoveNameTree");
        doc->RemoveNameTree(kind);
    });
}
