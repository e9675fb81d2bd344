/*
 * Implements the life of a PDF document, its page changes and its catalog and info entries. The
 * VqPDDoc services that take a document check that it is registered, then work through CVqPDDoc,
 * its page tree and its Cos document. Methods with an ASBool result report an error and return
 * false, which the services turn into a raised error. Page insertions, deletions and moves check
 * their arguments, announce the change, carry it out, raise the closing notifications and only
 * then raise an error. A document is registered before it has a Cos document, so a failed opening
 * or creation must unregister it again.
 */
#include "core/pd/CVqPDDoc.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqCoreNotifications.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqFormCopy.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/as/VqCoreHelpers.h"

namespace {

// Operation codes of notifications 9 and 10 for the page list.
constexpr ASInt32 kPagesInserted = 0;
constexpr ASInt32 kPagesDeleted = 1;
constexpr ASInt32 kPageMoved = 3;

// The insertion index of an afterPage value among n pages, or -1 for a value
// no caller may give. A value at or past the last page appends.
ASInt32 InsertionIndex(ASInt32 afterPage, ASInt32 n)
{
    if (afterPage == -1)
        return 0;
    if (afterPage == -2)
        return n;
    if (afterPage < 0)
        return -1;
    // The comparison comes before the addition, so the largest integer cannot overflow. With n =
    // 5, afterPage 1 gives index 2, afterPage 4 gives 5, and afterPage 9 also gives 5.
    return afterPage >= n ? n : afterPage + 1;
}

// The record of pages going in from no other document.
PDPageInsertionRec InsertionRecord(PDDoc doc, ASInt32 afterPage, ASInt32 endSourcePage)
{
    // Value initialization leaves the source document, first source page, flags and error at zero.
    // VqPDDocInsertPages fills in the source fields afterwards, and the error is set only when a
    // step fails.
    PDPageInsertionRec rec{};
    rec.size = sizeof(PDPageInsertionRec);
    rec.targetDoc = doc;
    rec.afterPage = afterPage;
    rec.endSourcePage = endSourcePage;
    return rec;
}

// Whether a page dictionary is listed in the Kids of its Parent: inserting
// it again would list one page twice.
bool InPageTree(CosObj pageDict)
{
    const CosObj parent = VqCosDictGet(pageDict, VqAtom(VqPredefinedAtom::Parent));
    // A Parent entry alone proves nothing: a dictionary may name a parent that does not list it.
    // Only a Pages node whose Kids array really holds the page counts as being in the tree.
    if (PageTreeNodeType(parent) != VqAtom(VqPredefinedAtom::Pages))
        return false;
    const CosObj kids = VqCosDictGet(parent, VqAtom(VqPredefinedAtom::Kids));
    return VqCosObjGetType(kids) == CosArray && PageTreeFindKid(kids, pageDict) >= 0;
}

// Raises when the tree cannot be counted. The page services therefore call it before the opening
// notifications; afterwards they use CountPages directly, so that a failure still reaches the
// closing ones.
ASInt32 PageCount(PDDoc doc)
{
    ASInt32 n = 0;
    if (!doc->GetPageTree().CountPages(&n))
        CVqLibError::RaiseLast();
    return n;
}

// Gives the code of the last recorded error, but never 0. Callers store the result and test it
// against 0, so a failure that recorded no code must still read as a failure.
ASErrorCode LastCode()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return last && last->Code() != 0 ? last->Code() : kVqErrInternalError;
}

// A caller's progress monitor over a range of pages; every call is optional.
class RangeProgress {
public:
    // Holds the caller's pointers without owning them; a null monitor turns every method into a
    // no-op.
    RangeProgress(ASProgressMonitor monitor, void* data) : monitor_(monitor), data_(data) {}
    void Begin(ASInt32 duration)
    {
        if (monitor_ && monitor_->setDuration)
            monitor_->setDuration(duration, data_);
        Set(0);
    }
    // Progress is counted in the monitor itself: its current value is read and written back one
    // higher. A monitor without getCurrValue stays at the value set by Begin until End.
    void PageDone()
    {
        if (monitor_ && monitor_->getCurrValue)
            Set(monitor_->getCurrValue(data_) + 1);
    }
    // Jumps to the full duration. The loops also call this when they stop early, so that the
    // monitor does not stay at a partial value.
    void End()
    {
        if (monitor_ && monitor_->getDuration)
            Set(monitor_->getDuration(data_));
    }

private:
    void Set(ASInt32 value)
    {
        if (monitor_ && monitor_->setCurrValue)
            monitor_->setCurrValue(value, data_);
    }
    ASProgressMonitor monitor_;
    void* data_;
};

// The checks shared by the range operations; `inDoc` asks the pages to be
// pages of `doc`.
void CheckRange(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage, ASProgressMonitor monitor, const char* orderMessage,
                const char* monitorMessage, bool inDoc = true)
{
    // The order check needs no page count and comes first. VqPDDocInsertPages relies on this: it
    // passes the range 0 to -1 for a page count below 1, to get the bad range error.
    if (lastPage < firstPage) {
        VQ_REPORT(orderMessage, kVqErrPDBadPageRange, 0);
        VqRaise(kVqErrPDBadPageRange);
    }
    // The record must have exactly the expected size, since its callbacks are read from fixed
    // positions. Null means no monitor and passes.
    if (monitor && monitor->size != sizeof(ASProgressMonitorRec)) {
        VQ_REPORT(monitorMessage, kVqErrBadParameter, 0);
        VqRaise(kVqErrBadParameter);
    }
    // Pages outside the document are refused before anything is announced
    // or changed.
    if (inDoc && (firstPage < 0 || lastPage >= PageCount(doc))) {
        VQ_REPORT("Page range is out of the document's pages.", kVqErrPDBadPageRange, 0);
        VqRaise(kVqErrPDBadPageRange);
    }
}

// Only the answer 1 cancels; another nonzero value lets the work go on.
bool CancelRequested(PDCancelProc cancelProc, void* cancelData) { return cancelProc && cancelProc(cancelData) == 1; }

}  // namespace

namespace {

// The notifications of a document's life.
constexpr ASInt32 kNotifyDidOpen = 66;
// Closing raises this while the Cos document is still open, and the next one after the attempt,
// with the error code when the attempt failed.
constexpr ASInt32 kNotifyWillClose = 39;
constexpr ASInt32 kNotifyDidClose = 55;

// Fails with a bad parameter unless the document is registered.
#define VQ_REQUIRE_DOC(doc, serviceName)                           \
    do {                                                           \
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))       \
            VQ_BAD_PARAM(serviceName);                             \
    } while (0)

using vq::core::Atom;

// A new registered document with its Cos document opened from params, after
// the authorization step when `authorize`. Nothing stays registered or open
// when a step fails.
PDDoc OpenDocument(const CosDocOpenParamsRec& params, bool authorize, PDAuthProc proc, void* clientData,
                   const char* noRecordMessage)
{
    // The document is registered first, then the Cos document is opened, then authorization runs
    // on the joined pair. Each failure undoes the steps before it in reverse order and raises the
    // code of the step that failed.
    CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
    PDDoc doc = nullptr;
    if (!registry.NewDoc(&doc))
        CVqLibError::RaiseLast();
    if (!doc) {
        VQ_REPORT(noRecordMessage, kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    // The open call takes a pointer to a record that is not const, so it gets a copy and the
    // caller's params stay as they are.
    CosDocOpenParamsRec open = params;
    CosDoc cosDoc = nullptr;
    try {
        cosDoc = VqCosDocOpenWithParams(&open);
    } catch (const CVqException& e) {
        // No Cos document exists at this point, so taking the record out of the registry is all
        // there is to undo.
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
            // An error while closing is dropped on purpose: the caller must learn why
            // authorization failed, not that the cleanup failed too.
            try {
                VqCosDocClose(cosDoc);
            } catch (const CVqException&) {
            }
            registry.RemoveDoc(doc);
            VqRaise(e.Code());
        }
    }
    // Listeners hear of the document only once it is authorized, so a refused one is never
    // announced.
    CVqCoreNotifications::Instance().Raise(kNotifyDidOpen, doc);
    return doc;
}

CosDocOpenParamsRec CosOpenParams(VqASFileSys fileSys, VqASPathName path, VqASFile file, ASInt16 doRepair)
{
    CosDocOpenParamsRec params{};
    params.size = sizeof(CosDocOpenParamsRec);
    // Only the value 1 asks for repair; 0, 2 or -1 leave the flag clear.
    params.flags = (static_cast<ASUns16>(doRepair) == 1) ? 1 : 0;
    params.fileSys = fileSys;
    params.pathName = path;
    params.file = file;
    return params;
}

}  // namespace

// The cached objects and fonts belong to the Cos document, so they are let go before the members
// are destroyed.
CVqPDDoc::~CVqPDDoc() { DropCosCaches(); }

// Refuses at the limit instead of passing it. The count covers only explicit acquires: a document
// that was just opened has none and can be closed at once.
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
    // A release without a matching acquire is refused, so the count never goes below 0 and the
    // test for outstanding references in VqPDDocClose stays meaningful.
    if (refCount_ <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDDoc.", kVqErrInternalError, 0);
        return false;
    }
    --refCount_;
    return true;
}

// Removes the Thumb entry of the page at this index together with the object behind it. A page
// without a thumbnail counts as success. The page is acquired here, so each path after that has to
// release it, including the one through the exception handler.
ASBool CVqPDDoc::DeleteThumb(ASInt32 index)
{
    PDPage page = nullptr;
    if (!pageTree_.AcquirePageAt(index, &page)) {
        VQ_REPORT_PREVIOUS("Cannot acquire page for deleting thumb.");
        return false;
    }
    if (!page) {
        VQ_REPORT("Cannot delete thumb, because acquiring of page failed.", kVqErrPDBadPageNumber, 0);
        return false;
    }
    try {
        const CosObj dict = page->GetCosObj();
        const ASAtom key = VqASAtomFromString("Thumb");
        if (VqCosDictKnown(dict, key)) {
            const CosObj thumb = VqCosDictGet(dict, key);
            // The entry goes before the object, so the page dictionary never refers to an object
            // already destroyed.
            VqCosDictRemove(dict, key);
            // The object itself goes, not only the reference to it.
            CosObj object;
            if (CosObjResolve(thumb, &object) && !CosObjIsNull(object))
                VqCosObjDestroy(object);
        }
    } catch (const CVqException&) {
        page->Release();
        VQ_REPORT_PREVIOUS("Cannot delete thumb for desired page.");
        return false;
    }
    // The release can fail too, and its result becomes the result of the whole call.
    return page->Release();
}

ASBool CVqPDDoc::GetChangeFlags(ASUns32* flags)
{
    if (!CosDocIsValid(cosDoc_)) {
        VQ_REPORT("Can not get CosDoc for PDDoc.", kVqErrBadParameter, 0);
        return false;
    }
    return cosDoc_->GetChangeFlags(flags);
}

// Returns the outline root and creates an empty one when the catalog has none, so merely asking
// can change the document. A root made here is remembered in madeBookmarkRoot_, which lets
// PrepareCatalogForSave take it out again if no bookmark was ever added.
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
        // The dictionary gets its Type and Count before it is linked, so the catalog never holds a
        // half-built outline.
        VqCosDictPut(catalog, outlines, root);
        madeBookmarkRoot_ = root;
    }
    bookmarkRoot_ = root;
    return root;
}

// Brings the catalog into a state fit for writing: an outline root that GetBookmarkRoot made and
// nobody filled is removed, and a missing page tree is replaced by an empty one.
void CVqPDDoc::PrepareCatalogForSave()
{
    const CosObj catalog = VqCosDocGetRoot(cosDoc_);
    if (VqCosObjGetType(catalog) != CosDict)
        return;
    const ASAtom outlines = Atom("Outlines");
    if (!CosObjIsNull(madeBookmarkRoot_) && CosObjIsValid(madeBookmarkRoot_)) {
        const CosObj root = VqCosDictGet(catalog, outlines);
        // Three things must hold before the root is removed: it is still the one the catalog
        // holds, it is a dictionary, and it has no First bookmark. A root that came with the file
        // is never touched, even when it is empty.
        if (VqCosObjEqual(root, madeBookmarkRoot_) && VqCosObjGetType(root) == CosDict &&
            VqCosObjGetType(VqCosDictGet(root, Atom("First"))) != CosDict) {
            VqCosDictRemove(catalog, outlines);
            // The cached root has just been unlinked and must not be handed out as the document's
            // outline.
            bookmarkRoot_ = CosObj{};
        }
    }
    // The mark is cleared in either case. A root that was kept has bookmarks or was replaced, and
    // from now on it is treated like one that came with the file.
    madeBookmarkRoot_ = CosObj{};
    const ASAtom pages = Atom("Pages");
    // A document without pages still needs a Pages node, here with an empty Kids array and a Count
    // of 0.
    if (VqCosObjGetType(VqCosDictGet(catalog, pages)) == CosNull) {
        const CosObj tree = VqCosNewDict(cosDoc_, 1, 3);
        VqCosDictPut(tree, Atom("Type"), VqCosNewName(cosDoc_, 0, pages));
        VqCosDictPut(tree, Atom("Kids"), VqCosNewArray(cosDoc_, 0, 0));
        VqCosDictPut(tree, Atom("Count"), VqCosNewInteger(cosDoc_, 0, 0));
        VqCosDictPut(catalog, pages, tree);
    }
}

void CVqPDDoc::RemoveNameTree(ASAtom kind)
{
    // The catalog is cached and fetched again only when the cached object is null or no longer
    // valid.
    if (CosObjIsNull(catalog_) || !CosObjIsValid(catalog_))
        catalog_ = VqCosDocGetRoot(cosDoc_);
    if (CosObjIsNull(catalog_))
        return;
    const CosObj names = VqCosDictGet(catalog_, Atom("Names"));
    // A missing Names dictionary or a kind it does not hold is no error; there is simply nothing
    // to remove.
    if (VqCosObjGetType(names) == CosDict && VqCosDictKnown(names, kind))
        VqCosDictRemove(names, kind);
}

void CVqPDDoc::DropPageCache() { pageTree_.DropPageCache(); }

// One counter serves all documents, so two calls never give the same number. The first call gives
// 1, which leaves 0 unused.
ASUns64 CVqPDDoc::NewSerial()
{
    static ASUns64 last = 0;
    return ++last;
}

// Forgets everything derived from the current Cos document: cached pages, copy records, remembered
// objects and fonts. None of it may outlive that document, because the objects would refer to one
// that is gone. A new cache of Cos objects in this class has to be cleared here as well.
void CVqPDDoc::DropCosCaches()
{
    DropPageCache();
    // The document takes a number that was never given out before, so the old one no longer
    // matches it.
    serial_ = NewSerial();
    copiedFields_.clear();
    copiedObjects_.clear();
    // A session still running copies on its own from here on.
    copyNumbers_ = nullptr;
    bookmarkRoot_ = CosObj{};
    madeBookmarkRoot_ = CosObj{};
    catalog_ = CosObj{};
    pageLabelsTree_ = CosObj{};
    // The fonts hold dictionaries of the old Cos document.
    fonts_.DestroyAll();
}

// Adds one reference, to be given back with VqPDDocRelease. VqPDDocClose refuses the document
// while such a reference is outstanding.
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
        // The false argument skips the authorization step; VqPDDocOpenEx differs only in running
        // it with the caller's procedure.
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
        // An open file takes the place of path and file system, which both stay null.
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
        // The size must match exactly, and at least one of file and path must be given.
        if (!params || params->size != sizeof(PDDocOpenParamsRec) || (!params->file && !params->pathName))
            VQ_BAD_PARAM("VqPDDocOpenWithParams");
        // The file wins when both are given; path and file system are then ignored. Both branches
        // run the authorization step.
        if (params->file)
            return VqPDDocOpenFromASFileEx(params->file, params->authProc, params->authProcData, params->doRepair);
        return VqPDDocOpenEx(params->pathName, params->fileSys, params->authProc, params->authProcData,
                             params->doRepair);
    });
}

// Makes an empty document in the order OpenDocument uses, registration first and Cos document
// second. There is nothing to authorize, and no opening notification is raised.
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
            // Rethrown as it came, so the caller sees the original error whatever its type.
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

// Closes and unregisters the document, after which the pointer must not be used again. If closing
// the Cos document fails, the document stays registered with it and the call raises.
void VqPDDocClose(PDDoc doc)
{
    VQ_SERVICE("VqPDDocClose", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocClose");
        // Checked before any listener is told, so a refused close leaves no trace.
        if (doc->GetRefCount() > 0) {
            VQ_REPORT("Document has been preview acquired, but not released.", kVqErrPDOutstandingReferences, 0);
            CVqLibError::RaiseLast();
        }
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(kNotifyWillClose, doc);
        try {
            VqCosDocClose(doc->GetCosDoc());
        } catch (const CVqException& e) {
            // The document stays open and registered.
            notify.Raise(kNotifyDidClose, doc, e.Code());
            VqRaise(e.Code());
        }
        // The link is cut before the final notification, so listeners find a document without a
        // Cos document. It is still registered while they run and leaves the registry last.
        doc->SetCosDoc(nullptr);
        notify.Raise(kNotifyDidClose, doc);
        if (!CVqPDDocManagement::Instance().RemoveDoc(doc))
            CVqLibError::RaiseLast();
    });
}

PDPage VqPDDocCreatePage(PDDoc doc, ASInt32 afterPage, ASFixedRect mediaBox)
{
    return VQ_SERVICE("VqPDDocCreatePage", [&]() -> PDPage {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocCreatePage");
        // Index and count are settled before the first notification, because both steps can raise
        // and would otherwise leave an announced change without its end.
        const ASInt32 index = InsertionIndex(afterPage, PageCount(doc));
        if (index < 0)
            VQ_BAD_PARAM("VqPDDocCreatePage");
        PDPageInsertionRec rec = InsertionRecord(doc, afterPage, 0);
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(1, doc, afterPage, 0, 0, 0);
        notify.Raise(57, &rec);
        notify.Raise(9, doc, kPagesInserted, afterPage, afterPage);
        CVqPDPageTree& tree = doc->GetPageTree();
        CosObj dict;
        // The page is inserted only if it could be prepared; a failure of either step takes the
        // same way out.
        if (!tree.PrepareNewPage(&dict, mediaBox) || !tree.InsertPageInTree(dict, index)) {
            // The code is saved before listeners run, since the last error is shared and their own
            // failures could replace it.
            rec.error = LastCode();
            notify.Raise(2, doc, afterPage, 0, 0, 0, rec.error);
            notify.Raise(56, &rec);
            notify.Raise(10, doc, kPagesInserted, afterPage, afterPage, rec.error);
            notify.Raise(11, doc);
            VqRaise(rec.error);
        }
        notify.Raise(56, &rec);
        notify.Raise(10, doc, kPagesInserted, afterPage, afterPage, 0);
        notify.Raise(11, doc);
        // The caller receives an acquired page and has to release it.
        return VqPDDocAcquirePage(doc, index);
    });
}

void VqPDDocInsertCosPage(PDDoc doc, ASInt32 afterPage, CosObj pageDict)
{
    VQ_SERVICE("VqPDDocInsertCosPage", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocInsertCosPage");
        // Every argument is checked before listeners hear of a change: a
        // page dictionary of another document, or one already in the tree,
        // would corrupt it.
        const ASInt32 index = InsertionIndex(afterPage, PageCount(doc));
        if (index < 0 || !CosObjIsValid(pageDict) || VqCosObjGetDoc(pageDict) != doc->GetCosDoc() ||
            !CVqPDPageTree::IsValidPageObj(pageDict) || InPageTree(pageDict))
            VQ_BAD_PARAM("VqPDDocInsertCosPage");
        PDPageInsertionRec rec = InsertionRecord(doc, afterPage, 1);
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(1, doc, afterPage, 0, 0, 1);
        notify.Raise(57, &rec);
        notify.Raise(9, doc, kPagesInserted, afterPage, 1);
        // A failure does not leave the function here: the code goes into the record, the closing
        // notifications carry it, and it is raised at the very end.
        if (!doc->GetPageTree().InsertPageInTree(pageDict, index))
            rec.error = LastCode();
        ASInt32 after = 0;
        // The count is taken even after a failed insertion, because notification 10 reports it. An
        // earlier error is kept rather than overwritten by one from counting.
        if (!doc->GetPageTree().CountPages(&after) && rec.error == 0)
            rec.error = LastCode();
        notify.Raise(2, doc, afterPage, 0, 0, 1, rec.error);
        notify.Raise(56, &rec);
        notify.Raise(10, doc, kPagesInserted, afterPage, after, rec.error);
        notify.Raise(11, doc);
        if (rec.error != 0)
            VqRaise(rec.error);
    });
}

void VqPDDocDeletePages(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage, ASProgressMonitor monitor,
                        void* monitorData)
{
    VQ_SERVICE("VqPDDocDeletePages", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocDeletePages");
        CheckRange(doc, firstPage, lastPage, monitor, "firstPage is higher as lastPage in function VqPDDocDeletePages.",
                   "Bad progress monitor in function VqPDDocDeletePages.");
        // This is the count before the deletion, and notification 10 reports it in that form.
        const ASInt32 n = PageCount(doc);
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(7, doc, firstPage, lastPage);
        notify.Raise(9, doc, kPagesDeleted, firstPage, lastPage);
        RangeProgress progress(monitor, monitorData);
        progress.Begin(lastPage - firstPage + 1);
        ASErrorCode error = 0;
        for (ASInt32 i = firstPage; i <= lastPage; ++i) {
            // The same index is removed every time, because the following pages move down by one.
            // Deleting pages 2 to 4 removes index 2 three times; using i would remove pages 2, 4
            // and 6. Pages deleted before a failure stay deleted.
            if (!doc->GetPageTree().RemovePageFromTree(firstPage)) {
                error = LastCode();
                progress.End();
                break;
            }
            progress.PageDone();
        }
        notify.Raise(8, doc, firstPage, lastPage, error);
        notify.Raise(10, doc, kPagesDeleted, firstPage, n, error);
        if (error != 0)
            VqRaise(error);
    });
}

void VqPDDocMovePage(PDDoc doc, ASInt32 moveAfterPage, ASInt32 pageNum)
{
    VQ_SERVICE("VqPDDocMovePage", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocMovePage");
        const ASInt32 n = PageCount(doc);
        const ASInt32 k = InsertionIndex(moveAfterPage, n);
        if (k < 0 || pageNum < 0 || pageNum >= n)
            VQ_BAD_PARAM("VqPDDocMovePage");
        // k counts positions with the page still in the list, while `to` counts them after its
        // removal. With five pages, moving page 1 behind page 3 gives k = 4 and to = 3, and the
        // order becomes 0, 2, 3, 1, 4. Moving page 3 behind page 0 gives 1 for both.
        const ASInt32 to = k > pageNum ? k - 1 : k;
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(5, doc, moveAfterPage, pageNum, to);
        notify.Raise(9, doc, kPageMoved, moveAfterPage, pageNum);
        CVqPDPageTree& tree = doc->GetPageTree();
        ASErrorCode error = 0;
        try {
            // The dictionary must be fetched before the removal; afterwards the number belongs to
            // the next page.
            const CosObj dict = VqPDDocGetPageObjByNum(doc, pageNum);
            if (!tree.RemovePageFromTree(pageNum)) {
                error = LastCode();
            } else if (!tree.InsertPageInTree(dict, to)) {
                // Saved before the page is put back, so the caller learns why the move failed
                // whatever the second insertion does.
                error = LastCode();
                // The page must not drop out of the document: back where it was.
                tree.InsertPageInTree(dict, pageNum);
            }
        } catch (const CVqException& e) {
            error = e.Code();
        }
        notify.Raise(6, doc, moveAfterPage, pageNum, to, error);
        notify.Raise(10, doc, kPageMoved, moveAfterPage + 1, pageNum, error);
        if (error != 0)
            VqRaise(error);
    });
}

// Copies numPages pages of srcDoc, starting at lFirstPage, behind afterPage. Source pages are
// collected first, then copied and inserted, then their additional actions, annotations and form
// fields follow, and bookmarks come last if asked for. The first error skips the later stages, but
// pages already inserted stay in the document. The two documents may be the same.
void VqPDDocInsertPages(PDDoc doc, ASInt32 afterPage, PDDoc srcDoc, ASInt32 lFirstPage, ASInt32 numPages,
                        ASUns16 insertFlags, ASProgressMonitor progress, void* progressData, PDCancelProc cancelProc,
                        void* cancelData)
{
    VQ_SERVICE("VqPDDocInsertPages", [&]() {
        CVqPDDocManagement& registry = CVqPDDocManagement::Instance();
        if (!registry.IsValidDoc(doc) || !registry.IsValidDoc(srcDoc))
            VQ_BAD_PARAM("VqPDDocInsertPages");
        // Every argument is checked before listeners hear of a change, so a
        // refused call leaves no opening notification without its closing one.
        if (afterPage < -2)
            VQ_BAD_PARAM("VqPDDocInsertPages");
        // Only the page count and the monitor are checked here. Whether the source pages exist
        // shows when they are acquired.
        CheckRange(doc, 0, numPages < 1 ? -1 : 0, progress,
                   "lFirstPage is higher as lLastPage in function VqPDDocInsertPages.",
                   "Bad progress monitor in function VqPDDocInsertPages.", false);
        // The end of the source range must be a number.
        if (lFirstPage > std::numeric_limits<ASInt32>::max() - numPages)
            VQ_BAD_PARAM("VqPDDocInsertPages");
        // Pages that would come over as noise, or whose document forbids it,
        // are refused before anything changes.
        if (srcDoc != doc)
            srcDoc->RequirePagesCanLeave();
        // Taken before the notifications because it can raise, and because the insertion point
        // must rest on the list as it was before the change.
        const ASInt32 count = PageCount(doc);

        PDPageInsertionRec rec = InsertionRecord(doc, afterPage, lFirstPage + numPages);
        rec.sourceDoc = srcDoc;
        rec.firstSourcePage = lFirstPage;
        rec.insertFlags = insertFlags;
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(1, doc, afterPage, srcDoc, lFirstPage, lFirstPage + numPages);
        notify.Raise(57, &rec);
        notify.Raise(9, doc, kPagesInserted, afterPage, numPages);

        // afterPage is at least -2 here, so the index is never -1. With five pages and afterPage 1
        // it is 2, and three new pages go to 2, 3 and 4.
        const ASInt32 at = InsertionIndex(afterPage, count);
        RangeProgress monitor(progress, progressData);
        monitor.Begin(numPages);
        ASErrorCode error = 0;
        CopiedPageList pages;
        // The session stands outside the stages below, so pages, actions, annotations and
        // bookmarks are all copied within the same one.
        CVqPDDoc::CopySession session(doc, srcDoc);
        try {
            // Every source page is taken before the first insertion: inserting
            // into the source itself moves the pages behind the insertion point.
            for (ASInt32 i = 0; i < numPages; ++i) {
                // Cancelling is not an error. It ends only the collecting, and the pages already
                // taken still go in.
                if (CancelRequested(cancelProc, cancelData)) {
                    monitor.End();
                    break;
                }
                CopiedPageData data;
                try {
                    data.sourcePage = VqPDDocAcquirePage(srcDoc, lFirstPage + i);
                } catch (const CVqException& e) {
                    // The pages taken so far are still inserted, but the stored error keeps their
                    // actions, annotations and bookmarks from being copied, and it is raised at
                    // the end.
                    error = e.Code();
                    monitor.End();
                    break;
                }
                pages.push_back(data);
            }
            ASInt32 inserted = 0;
            for (CopiedPageData& data : pages) {
                CosObj dict;
                if (!doc->CopyPage(&dict, data.sourcePage->GetCosObj()) ||
                    !doc->GetPageTree().InsertPageInTree(dict, at + inserted)) {
                    // This page has no newPage yet, which marks its record as not done for the
                    // later stages.
                    error = LastCode();
                    monitor.End();
                    break;
                }
                try {
                    data.newPage = VqPDDocAcquirePage(doc, at + inserted);
                } catch (const CVqException& e) {
                    error = e.Code();
                    monitor.End();
                    break;
                }
                // Raised only after a complete insertion, so the new pages lie next to each other
                // without gaps.
                ++inserted;
                monitor.PageDone();
            }
            // Records whose page did not go in take no part in what follows.
            CopiedPageList done;
            for (const CopiedPageData& data : pages)
                if (data.newPage)
                    done.push_back(data);

            if (error == 0) {
                try {
                    for (const CopiedPageData& data : done) {
                        // A cancel leaves the remaining pages without their additional actions.
                        // The error stays 0, so the annotation stage still starts and asks again
                        // for itself.
                        if (CancelRequested(cancelProc, cancelData)) {
                            monitor.End();
                            break;
                        }
                        const CosObj aa = VqCosDictGet(data.sourcePage->GetCosObj(), VqAtom(VqPredefinedAtom::AA));
                        if (VqCosObjGetType(aa) == CosDict)
                            VqCosDictPut(data.newPage->GetCosObj(), VqAtom(VqPredefinedAtom::AA),
                                         CVqPDDoc::CopyAdditionalActions(aa, srcDoc, doc, done));
                    }
                } catch (const CVqException& e) {
                    error = e.Code();
                    monitor.End();
                }
            }
            if (error == 0) {
                CopiedAnnotList annots;
                // One form copy and one annotation list serve all pages, so each annotation is
                // copied with knowledge of those before it.
                CVqFormCopy fields(srcDoc, doc);
                try {
                    for (const CopiedPageData& data : done) {
                        if (CancelRequested(cancelProc, cancelData)) {
                            monitor.End();
                            break;
                        }
                        const ASInt32 n = VqPDPageGetNumAnnots(data.sourcePage);
                        for (ASInt32 i = 0; i < n; ++i) {
                            const PDAnnot annot = VqPDPageGetAnnot(data.sourcePage, i);
                            // An entry that is no dictionary would come over as an
                            // empty annotation.
                            if (VqCosObjGetType(annot) != CosDict)
                                continue;
                            const CosObj copy =
                                CVqPDDoc::CopyAnnot(annot, srcDoc, doc, data.newPage, annots, done, &fields);
                            // A null copy means that this annotation does not come over; it is
                            // skipped without an error.
                            if (!CosObjIsNull(copy))
                                VqPDPageAddAnnot(data.newPage, -2, copy);
                        }
                    }
                } catch (const CVqException& e) {
                    error = e.Code();
                    monitor.End();
                }
                // The widgets that came over are fields of the target's form.
                fields.Finish();
            }
            // Bookmarks need another source document, bit 0 of the flags and no error so far. The
            // copying stands last in the condition, so it runs only when all of these hold.
            if (doc != srcDoc && (insertFlags & 1) != 0 && error == 0 && !doc->CopyBookmarksFrom(srcDoc, done))
                error = LastCode();
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Not eught memory to allocate data for copyed page.", kVqErrOutOfMemory, 0);
            error = kVqErrOutOfMemory;
        }
        monitor.End();
        // Releases go through the full list, not through `done`, so that source pages which were
        // never inserted are let go too. Each pointer may be null after an early stop.
        for (const CopiedPageData& data : pages) {
            if (data.sourcePage)
                data.sourcePage->Release();
            if (data.newPage)
                data.newPage->Release();
        }

        ASInt32 after = 0;
        // Counted after failures as well, since part of the pages may be in. The first error keeps
        // its place.
        if (!doc->GetPageTree().CountPages(&after) && error == 0)
            error = LastCode();
        rec.error = error;
        notify.Raise(2, doc, afterPage, srcDoc, lFirstPage, lFirstPage + numPages, error);
        notify.Raise(56, &rec);
        notify.Raise(10, doc, kPagesInserted, afterPage, after, error);
        notify.Raise(11, doc);
        if (error != 0)
            VqRaise(error);
    });
}

void VqPDDocDeleteThumbs(PDDoc doc, ASInt32 firstPage, ASInt32 lastPage, ASProgressMonitor monitor,
                         void* monitorData)
{
    VQ_SERVICE("VqPDDocDeleteThumbs", [&]() {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc)) {
            VQ_REPORT("Bad input param in function VqPDDocDeleteThumbs", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
        CheckRange(doc, firstPage, lastPage, monitor,
                   "firstPage is higher as lastPage in funciton VqPDDocDeleteThumbs.",
                   "Bad progress monitor in function VqPDDocDeleteThumbs.");
        RangeProgress progress(monitor, monitorData);
        progress.Begin(lastPage - firstPage + 1);
        ASErrorCode error = 0;
        for (ASInt32 i = firstPage; i <= lastPage; ++i) {
            // The first failure ends the loop. Thumbnails deleted before it stay deleted, and the
            // notification below goes out in either case.
            if (!doc->DeleteThumb(i)) {
                error = LastCode();
                progress.End();
                break;
            }
            progress.PageDone();
        }
        CVqCoreNotifications::Instance().Raise(11, doc);
        if (error != 0)
            VqRaise(error);
    });
}

// Gives back one reference of VqPDDocAcquire and nothing more: even at 0 the document stays open
// until VqPDDocClose.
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

// Searches the registry from the start and returns the first document on the same Cos document. No
// reference is added for the caller. If none matches, the call raises instead of returning null.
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
            // A registered document can be without a Cos document, for example while it is being
            // opened, and is passed over.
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

// Reads the catalog's Version name as major << 16 | minor, so that versions compare as plain
// numbers: 1.7 gives 65543 and 2.0 gives 131072. A missing or malformed entry gives 0, which is
// lower than any real version.
ASUns32 PDCatalogVersion(CosObj catalog)
{
    const CosObj name = VqCosDictGet(catalog, VqASAtomFromString("Version"));
    if (VqCosObjGetType(name) != CosName)
        return 0;
    ASInt32 length = 0;
    const char* bytes = VqCosNameGetBytes(name, &length);
    const std::string_view text(bytes, static_cast<std::size_t>(length));
    const std::size_t dot = text.find('.');
    if (dot == text.npos)
        return 0;
    unsigned major = 0;
    unsigned minor = 0;
    const char* end = text.data() + text.size();
    const auto [majorEnd, majorError] = std::from_chars(text.data(), text.data() + dot, major);
    const auto [minorEnd, minorError] = std::from_chars(text.data() + dot + 1, end, minor);
    // Both numbers must use up their text completely, so "1.", ".7", "1.7a" and "1.4.2" are
    // refused. The limit of 0xFFFF keeps each number in its own half of the result.
    if (majorError != std::errc() || majorEnd != text.data() + dot || minorError != std::errc() || minorEnd != end ||
        major > 0xFFFF || minor > 0xFFFF)
        return 0;
    return major << 16 | minor;
}

void VqPDDocGetVersion(PDDoc doc, ASInt16* major, ASInt16* minor)
{
    VQ_SERVICE("VqPDDocGetVersion", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocGetVersion");
        if (!major || !minor)
            VQ_BAD_PARAM("VqPDDocGetVersion");
        // A catalog's Version later than the header's is the file's version:
        // an appended save cannot rewrite the header.
        CosDoc cosDoc = doc->GetCosDoc();
        ASUns32 version = VqCosDocGetPDFVersion(cosDoc);
        try {
            // With a header of 1.4 and a catalog entry of 1.7 this compares 65540 with 65543 and
            // reports 1.7. An unusable entry counts as 0 and leaves the header's version.
            version = std::max(version, PDCatalogVersion(VqCosDocGetRoot(cosDoc)));
        } catch (const CVqException&) {
            // No readable catalog: the header's version stands.
        }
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
        // A null value is allowed with length 0 and stores an empty string. The length bounds the
        // value, not a terminating zero.
        if (!key || !*key || length < 0 || (!value && length > 0))
            VQ_BAD_PARAM("VqPDDocSetInfo");
        CosDoc cosDoc = doc->GetCosDoc();
        CosObj info = VqCosDocGetInfoDict(cosDoc);
        // A document without an info dictionary gets one, linked from the trailer so that it
        // belongs to the file.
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
        // The bits pass unchanged into the signed type of the service, so callers should test
        // single bits and not the sign.
        return static_cast<ASInt32>(flags);
    });
}

void VqPDDocRemoveNameTree(PDDoc doc, ASAtom kind)
{
    VQ_SERVICE("VqPDDocRemoveNameTree", [&]() {
        VQ_REQUIRE_DOC(doc, "VqPDDocRemoveNameTree");
        // Succeeds as well when the tree does not exist.
        doc->RemoveNameTree(kind);
    });
}
