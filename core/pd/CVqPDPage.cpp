/*
 * Reads and changes a page through its Cos dictionary: boxes, rotation, contents, resources,
 * annotations, transition and duration. A service that reads through a page pointer first has the
 * open documents confirm the address, then works on the dictionary directly, so results are not
 * cached between calls. Boxes, Rotate and Resources are looked up the Parent chain, while setters
 * write to the page's own dictionary and leave its ancestors alone. The page object itself holds a
 * reference count and at most one content object, which is acquired, edited by its holders,
 * written back by SetPDEContent and then released. Changes to boxes, rotation, contents, resources
 * and annotations are announced by numbered notifications, some before and some after the change.
 */
#include "core/pd/CVqPDPage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqCoreNotifications.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDContentLink.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPageTree.h"
#include "core/as/VqCoreHelpers.h"

// The page of a table service's argument, refused unless an open document
// made it: the address is looked up before anything is read through it.
#define VQ_CHECK_PAGE(page, serviceName)             \
    do {                                             \
        if (!CVqPDPage::FindDoc(page))               \
            VQ_BAD_PARAM(serviceName);               \
    } while (0)

namespace {

// Page change codes of notifications 9 and 10.
constexpr ASInt32 kRotateChanged = 4;
constexpr ASInt32 kCropBoxChanged = 5;
constexpr ASInt32 kMediaBoxChanged = 10;
constexpr ASInt32 kBleedBoxChanged = 11;
constexpr ASInt32 kTrimBoxChanged = 12;
constexpr ASInt32 kArtBoxChanged = 13;

// The smallest crop box side, in raw 16.16 units.
constexpr ASInt64 kMinCropSide = 72;

using vq::core::Atom;

// The node from the page up that has `key`, or the null object; a Parent
// chain that loops ends in the page-tree error.
CosObj InheritedNode(PDPage page, ASAtom key)
{
    CosObj node;
    // A false answer means a broken chain, not a missing key. A key that no node has leaves `node`
    // null, and callers test for that before reading through it.
    if (!PageTreeFindInherited(page->GetCosObj(), key, &node)) {
        VQ_REPORT("Page tree is corrupted (Parent chain is too long or loops).", kVqErrPDBadPageTreeNode, 0);
        VqRaise(kVqErrPDBadPageTreeNode);
    }
    return node;
}

// Finds the Rotate in force, the page's own or an inherited one, and brings it to 0, 90, 180 or
// 270. A missing or unsuitable value counts as 0 instead of raising; a looping Parent chain still
// raises.
ASInt16 ReadRotate(PDPage page)
{
    const CosObj node = InheritedNode(page, Atom(VqPredefinedAtom::Rotate));
    if (CosObjIsNull(node))
        return 0;
    const CosObj value = VqCosDictGet(node, Atom(VqPredefinedAtom::Rotate));
    // The type is tested before the value is read, so a real number such as 90.0 also leaves the
    // page unturned.
    if (VqCosObjGetType(value) != CosInteger)
        return 0;
    // Any multiple of 90, negative ones too, turns the page as readers
    // turn it: -270 and 450 are 90.
    const ASInt32 angle = VqCosIntegerValue(value);
    if (angle % 90 != 0)
        return 0;
    // The C++ remainder keeps the sign of the dividend, hence the added 360: -90 stays -90,
    // becomes 270 and remains 270, while 720 becomes 0, then 360, then 0 again.
    return static_cast<ASInt16>(((angle % 360) + 360) % 360);
}

// The US Letter page readers give a page without a usable MediaBox.
constexpr ASFixedRect kLetterBox{0, 792 * 65536, 612 * 65536, 0};

// Whether a MediaBox array can stand for a page: four numbers spanning an
// area.
bool UsableBox(CosObj array)
{
    if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) < 4)
        return false;
    ASFixed e[4];
    for (ASInt32 i = 0; i < 4; ++i) {
        // One element of another type, a name or null for instance, makes the whole box unusable
        // before its value is asked for.
        const CosObj n = VqCosArrayGet(array, i);
        if (VqCosObjGetType(n) != CosInteger && VqCosObjGetType(n) != CosFixed)
            return false;
        e[i] = VqCosFixedValue(n);
    }
    // Corners may come in either order, since ReadBox sorts them later: [612 792 0 0] passes,
    // while [0 0 612 0] fails because it has no height.
    return e[0] != e[2] && e[1] != e[3];
}

// Runs a change of the page dictionary, announced after the fact by
// notification 10; a failure is announced with its code and raised again.
template <class Change>
void AnnouncedChange(PDPage page, ASInt32 changeCode, Change&& change)
{
    // Document and number are taken before the change runs, so that the success and the failure
    // notification name the same page whatever the change does.
    const PDDoc doc = CVqPDPage::FindDoc(page);
    const ASInt32 num = page->GetNumber();
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    try {
        change();
    } catch (const CVqException& e) {
        notify.Raise(10, doc, changeCode, num, num, e.Code());
        throw;
    }
    notify.Raise(10, doc, changeCode, num, num, 0);
}

// Runs a change of the page dictionary between notifications 9 and 10.
template <class Change>
void NotifiedChange(PDPage page, ASInt32 changeCode, Change&& change)
{
    const ASInt32 num = page->GetNumber();
    // This goes out before the change and outside the guarded part of AnnouncedChange: if raising
    // it throws, the change does not run and no notification 10 follows.
    CVqCoreNotifications::Instance().Raise(9, CVqPDPage::FindDoc(page), changeCode, num, num);
    AnnouncedChange(page, changeCode, change);
}

// Page change codes of notification 10 for contents and resources.
constexpr ASInt32 kResourceAdded = 6;
constexpr ASInt32 kResourceRemoved = 7;
constexpr ASInt32 kContentsSet = 8;
constexpr ASInt32 kContentsRemoved = 9;

// Write-back flags that make notification 36 say the change was not the
// page's own content.
constexpr ASUns32 kQuietWriteBackFlags = 0x160;

// The content layer's writer, reached through the link.
bool WriteThroughLink(PDEContent content, CosDoc cosDoc, std::vector<char>* bytes, CosObj* resources)
{
    return CVqPDContentLink::Get().WriteContent(content, cosDoc, bytes, resources);
}

// The writer that SetPDEContent calls, shared by the pages of all documents and replaced through
// SetContentWriter. While it is null, write-back fails with a report before the page dictionary is
// touched.
CVqPDPage::ContentWriterProc gContentWriter = &WriteThroughLink;

// A missing key is no error here, so the rollback in SetPDEContent can call this without knowing
// how far the change had got.
void RemovePageKey(CosObj dict, ASAtom key)
{
    if (VqCosDictKnown(dict, key))
        VqCosDictRemove(dict, key);
}

// The page's own Resources, made first when it has none: a page that
// inherits its Resources gets a copy of them, so that what it inherited
// stays reachable and what is added to it changes no other page. Category
// dictionaries are copied, and every entry with them, keeping references:
// the fonts and images stay shared, while direct values (a ProcSet array, an
// inline ExtGState or colour space) get copies of their own, since a direct
// object lives in one container only.
CosObj OwnResources(PDPage page)
{
    const CosObj dict = page->GetCosObj();
    const ASAtom key = Atom(VqPredefinedAtom::Resources);
    CosObj own = VqCosDictGet(dict, key);
    // Later calls end here, since the dictionary made below is stored in the page: the inherited
    // entries are copied once.
    if (VqCosObjGetType(own) != CosNull)
        return own;
    const CosDoc cosDoc = VqCosObjGetDoc(dict);
    const CosObj from = InheritedNode(page, key);
    const CosObj inherited = CosObjIsNull(from) ? CosObj{} : VqCosDictGet(from, key);
    // Inherited Resources that are null or no dictionary leave this one empty, and the caller can
    // still add to it.
    own = VqCosNewDict(cosDoc, 0, 4);
    if (VqCosObjGetType(inherited) == CosDict) {
        for (const auto& [name, value] : CosDictEntries(inherited)) {
            if (VqCosObjGetType(value) != CosDict) {
                VqCosDictPut(own, name, CosObjCopyKeepingReferences(value, cosDoc));
                continue;
            }
            // For an inherited Font category holding F1 as a reference, the page gets a new Font
            // dictionary whose F1 still names the same font object. An F2 added to it later is not
            // seen by sibling pages.
            const std::vector<std::pair<ASAtom, CosObj>> items = CosDictEntries(value);
            const CosObj category = VqCosNewDict(cosDoc, 0, static_cast<ASInt32>(items.size()));
            for (const auto& [itemName, item] : items)
                VqCosDictPut(category, itemName, CosObjCopyKeepingReferences(item, cosDoc));
            VqCosDictPut(own, name, category);
        }
    }
    // Stored only once the copy is complete: a failure on the way leaves the page inheriting its
    // Resources as before.
    VqCosDictPut(dict, key, own);
    return own;
}

// The page's Annots array, or the null object.
CosObj Annots(PDPage page) { return VqCosDictGet(page->GetCosObj(), Atom(VqPredefinedAtom::Annots)); }

// Where the bleed box is looked for, first to last.
constexpr VqPredefinedAtom kBleedBoxOrder[] = {VqPredefinedAtom::BleedBox, VqPredefinedAtom::CropBox,
                                               VqPredefinedAtom::MediaBox};

ASFixedMatrix Matrix(ASFixed a, ASFixed b, ASFixed c, ASFixed d, ASFixed h, ASFixed v)
{
    return ASFixedMatrix{a, b, c, d, h, v};
}

// Unsigned arithmetic gives the lowest 32-bit value a defined result, itself, where plain signed
// negation would overflow. Other values come out as usual: 65536 becomes -65536.
ASFixed Negate(ASFixed value) { return static_cast<ASFixed>(0u - static_cast<ASUns32>(value)); }

}  // namespace

// Gives back the page's reference to its content, if it has one; other holders keep theirs.
CVqPDPage::~CVqPDPage() { HoldContent(nullptr); }

// Replaces the held content and gives back the reference to the former one. The reference that
// comes with `content` is taken over, not added to, so callers must not release it as well.
// Passing the content already held changes nothing.
void CVqPDPage::HoldContent(PDEContent content)
{
    if (content_ == content)
        return;
    // The page holds one reference: other holders keep the content alive,
    // and the last of them frees it.
    CVqPDContentLink::Get().Release(reinterpret_cast<PDEObject>(content_));
    content_ = content;
}

// At kMaxRefCount the count stays as it is and the answer is false, with a report, so the caller
// has gained no reference and must not release one.
ASBool CVqPDPage::IncrementRefCount()
{
    if (refCount_ >= kMaxRefCount) {
        VQ_REPORT("Cannot increment reference count in PDPage.", kVqErrInternalError, 0);
        return false;
    }
    ++refCount_;
    return true;
}

// A count already at 0 is refused and not taken below it. The report left here is the one Release
// adds to and the release service raises.
ASBool CVqPDPage::DecrementRefCount()
{
    if (refCount_ <= 0) {
        VQ_REPORT("Cannot decrement reference count in PDPage.", kVqErrInternalError, 0);
        return false;
    }
    --refCount_;
    return true;
}

// Asks the page tree of one open document after another whether it holds this address, so a
// pointer that none of them knows gives null. VQ_CHECK_PAGE runs this in each service that uses
// it, and services calling one another repeat the search.
PDDoc CVqPDPage::FindDoc(PDPage page)
{
    if (!page)
        return nullptr;
    CVqPDDocManagement& docs = CVqPDDocManagement::Instance();
    for (ASInt32 i = 0; i < docs.GetCount(); ++i) {
        const PDDoc doc = docs.GetDocAt(i);
        if (doc && doc->GetPageTree().Holds(page))
            return doc;
    }
    return nullptr;
}

// Gives back one reference and has the owning document's page tree destroy the page when that was
// the last. From a count of 2 it goes to 1 and the page lives on; from 1 it goes to 0 and the page
// is destroyed. After a true answer the caller must not use the pointer unless it holds another
// reference.
ASBool CVqPDPage::Release()
{
    if (!DecrementRefCount()) {
        VQ_REPORT_PREVIOUS("Cannot release page, due cannot decrement reference count.");
        return false;
    }
    if (refCount_ > 0)
        return true;
    const PDDoc doc = FindDoc(this);
    if (!doc) {
        VQ_REPORT("Cannot destroy page, due preview error.", kVqErrPDNoPDDoc, 0);
        return false;
    }
    // Nothing of the page may be read once this has succeeded, since `this` is the object being
    // destroyed.
    if (!doc->GetPageTree().DestroyPage(this)) {
        VQ_REPORT("Cannot destroy page, due preview error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Reads a box from `dict` itself; following the Parent chain is the caller's work. The corners are
// sorted, so [612 792 0 0] gives left 0, bottom 0, right 612 and top 792. `box` is written after
// all four numbers have been read, so a failure among them leaves it untouched.
ASBool CVqPDPage::ReadBox(CosObj dict, ASAtom key, ASFixedRect* box)
{
    if (!VqCosDictKnown(dict, key))
        return false;
    const CosObj array = VqCosDictGet(dict, key);
    ASFixed e[4];
    for (ASInt32 i = 0; i < 4; ++i)
        e[i] = VqCosFixedValue(VqCosArrayGet(array, i));
    box->left = std::min(e[0], e[2]);
    box->right = std::max(e[0], e[2]);
    box->bottom = std::min(e[1], e[3]);
    box->top = std::max(e[1], e[3]);
    return true;
}

void CVqPDPage::WriteBox(CosObj dict, ASAtom key, const ASFixedRect& box)
{
    if (VqCosDictKnown(dict, key))
        VqCosDictRemove(dict, key);
    const CosDoc cosDoc = VqCosObjGetDoc(dict);
    const CosObj array = VqCosNewArray(cosDoc, 0, 4);
    // A PDF rectangle is stored as left, bottom, right, top, whereas ASFixedRect has top as its
    // second member, so the order is spelled out. The corners are stored as given; ReadBox sorts
    // them on the way back.
    const ASFixed values[4] = {box.left, box.bottom, box.right, box.top};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(array, i, VqCosNewFixed(cosDoc, 0, values[i]));
    VqCosDictPut(dict, key, array);
}

void CVqPDPage::SetContentWriter(ContentWriterProc proc) { gContentWriter = proc; }

// Lets code that has replaced the writer put the standard one back.
CVqPDPage::ContentWriterProc CVqPDPage::DefaultContentWriter() { return &WriteThroughLink; }

// The first call builds the content from the page's Contents and the Resources in force; later
// calls hand out the same object with one more reference. Each successful call needs one
// ReleasePDEContent, and edits made by one holder are seen by the others.
PDEContent CVqPDPage::AcquirePDEContent()
{
    CVqPDContentLink& link = CVqPDContentLink::Get();
    if (content_) {
        // The new caller gets a reference of its own here; if it is refused, no pointer is handed
        // out.
        if (!link.Acquire(reinterpret_cast<PDEObject>(content_)))
            CVqLibError::RaiseLast();
        return content_;
    }
    CosObj contents = VqCosDictGet(cosObj_, Atom(VqPredefinedAtom::Contents));
    const ASAtom key = Atom(VqPredefinedAtom::Resources);
    const CosObj from = InheritedNode(this, key);
    const CosObj resources = CosObjIsNull(from) ? CosObj{} : VqCosDictGet(from, key);
    // A freshly made content has count 0 and one holder: the page keeps it
    // for that holder.
    HoldContent(link.CreateContent(VqCosObjGetType(contents) == CosNull ? nullptr : &contents, &resources));
    return content_;
}

// Gives back one reference obtained from AcquirePDEContent. After three acquires the count is 2,
// and the releases answer 1, 0 and 0. An answer of 0 therefore does not tell whether a holder
// remains: the second leaves one, the third lets the page's content go.
ASInt32 CVqPDPage::ReleasePDEContent()
{
    if (!content_)
        return 0;
    // A count of 0 means one holder left: the page's, given back here.
    CVqPDContentLink& link = CVqPDContentLink::Get();
    const ASInt32 count = link.RefCount(reinterpret_cast<PDEObject>(content_));
    if (count > 0) {
        link.Release(reinterpret_cast<PDEObject>(content_));
        return count - 1;
    }
    HoldContent(nullptr);
    return 0;
}

// Writes the held content back into the page: the writer turns it into bytes and a Resources
// object, the bytes become a new stream, and both then replace the page's entries. Without held
// content there is nothing to write and the answer is true. Library failures and lack of memory
// are reported and answered with false instead of being raised.
ASBool CVqPDPage::SetPDEContent(ASUns32 flags)
{
    if (!content_)
        return true;
    const CosObj dict = cosObj_;
    const ASAtom contentsKey = Atom(VqPredefinedAtom::Contents);
    const ASAtom resourcesKey = Atom(VqPredefinedAtom::Resources);
    // Both old entries are read before anything changes, for the rollback. They are the page's
    // own: a null Resources here means that the page inherits them.
    const CosObj oldContents = VqCosDictGet(dict, contentsKey);
    const CosObj oldResources = VqCosDictGet(dict, resourcesKey);
    // True while the dictionary may be half changed. A failure outside that stretch has nothing to
    // undo, and the handler leaves the entries alone.
    bool changing = false;
    try {
        // Everything the page will name is made first.
        const CosDoc cosDoc = VqCosObjGetDoc(dict);
        std::vector<char> bytes;
        CosObj resources;
        if (!gContentWriter) {
            VQ_REPORT("The content writer is not available.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        if (!gContentWriter(content_, cosDoc, &bytes, &resources))
            CVqLibError::RaiseLast();
        VqASStm source = new CVqASStm(bytes.data(), static_cast<ASInt64>(bytes.size()));
        CosObj stream;
        try {
            source->Seek(0, 1);
            stream = VqCosInitializeStream(cosDoc, 1, source, 0, 0, CosObj{}, CosObj{},
                                           static_cast<ASInt32>(bytes.size()));
        } catch (...) {
            // The source is closed on this path as well, whatever was thrown, before the failure
            // goes on to the outer handlers.
            VqASStmClose(source);
            throw;
        }
        VqASStmClose(source);
        changing = true;
        // Going through the services sends notification 10 twice, with code 9 for the removal and
        // code 8 for the new stream. Listeners called at that point still find the old Resources
        // in the page.
        VqPDPageRemoveContents(this);
        VqPDPageSetContents(this, stream);
        VqCosDictPut(dict, resourcesKey, resources);
        // Cleared before the notification, so that a failure while announcing does not undo a
        // finished change.
        changing = false;
        // Flags of 0 send 1, the page's own content changed. A single bit of the mask is enough to
        // send 0: 0x20 does, while 0x10 lies outside 0x160 and still sends 1.
        CVqCoreNotifications::Instance().Raise(36, this, (flags & kQuietWriteBackFlags) != 0 ? 0 : 1);
        return true;
    } catch (const CVqException& e) {
        if (changing) {
            // The page keeps the contents and resources it had.
            try {
                // The dictionary is put back directly and not through the services, so the
                // rollback sends no notification 10 of its own.
                RemovePageKey(dict, contentsKey);
                if (VqCosObjGetType(oldContents) != CosNull)
                    VqCosDictPut(dict, contentsKey, oldContents);
                // When the page had no Resources of its own the key stays removed, which makes the
                // inherited ones count again.
                RemovePageKey(dict, resourcesKey);
                if (VqCosObjGetType(oldResources) != CosNull)
                    VqCosDictPut(dict, resourcesKey, oldResources);
            } catch (const CVqException&) {
                // The failure reported below is the one that matters.
            }
        }
        VQ_REPORT("SetPDEContent error, due the preview error.", e.Code(), 0);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("SetPDEContent error, due the preview error.", kVqErrOutOfMemory, 0);
    }
    return false;
}

// Table services.

ASInt32 VqPDPageGetNumber(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetNumber", [&]() -> ASInt32 {
        VQ_CHECK_PAGE(page, "VqPDPageGetNumber");
        return page->GetNumber();
    });
}

ASBool VqPDPageRelease(PDPage page)
{
    return VQ_SERVICE("VqPDPageRelease", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageRelease");
        // Release has already reported its failure; raising the last error hands that report to
        // the service's caller.
        if (!page->Release())
            CVqLibError::RaiseLast();
        return 1;
    });
}

PDDoc VqPDPageGetDoc(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetDoc", [&]() -> PDDoc {
        VQ_CHECK_PAGE(page, "VqPDPageGetDoc");
        return CVqPDPage::FindDoc(page);
    });
}

CosObj VqPDPageGetCosObj(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetCosObj", [&]() -> CosObj {
        VQ_CHECK_PAGE(page, "VqPDPageGetCosObj");
        return page->GetCosObj();
    });
}

// Works out a page's zero-based number by climbing from the page to the root and adding, at each
// level, the pages that come before the current node. A page with one page ahead of it in its
// parent, where that parent follows a sibling holding 10 pages, gets 1 + 10 = 11. The null object
// answers -1, while a dictionary that is not a Page raises.
ASInt32 VqPDPageNumberFromCosObj(CosObj pageDict)
{
    return VQ_SERVICE("VqPDPageNumberFromCosObj", [&]() -> ASInt32 {
        if (VqCosObjGetType(pageDict) == CosNull)
            return -1;
        if (PageTreeNodeType(pageDict) != Atom(VqPredefinedAtom::Page)) {
            VQ_REPORT("CosObj is not of type Page.", kVqErrPDBadPage, 0);
            VqRaise(kVqErrPDBadPage);
        }
        // Summed in 64 bits, since damaged counts in a file can add up to more than a page number
        // holds; the range is tested before narrowing.
        ASInt64 total = 0;
        CosObj node = pageDict;
        CosObj parent = VqCosDictGet(node, Atom(VqPredefinedAtom::Parent));
        // The climb ends at the first parent that is not a Pages node, as above the root. A page
        // without such a parent therefore gets number 0.
        for (ASInt32 depth = 0; PageTreeNodeType(parent) == Atom(VqPredefinedAtom::Pages); ++depth) {
            if (depth >= kMaxPageTreeDepth) {
                VQ_REPORT("Page tree is corrupted (Parent chain is too long or loops).", kVqErrPDBadPageTreeNode, 0);
                VqRaise(kVqErrPDBadPageTreeNode);
            }
            const CosObj kids = VqCosDictGet(parent, Atom(VqPredefinedAtom::Kids));
            ASInt64 before = 0;
            // The node must be listed in its parent's Kids: a page that still names a Parent but
            // was taken out of the Kids has no number and raises.
            const ASInt32 position = PageTreeKidPosition(kids, node, &before);
            if (position < 0) {
                VQ_REPORT("Kid is not found in his Parent.", kVqErrPDBadPageTreeNode, 0);
                VqRaise(kVqErrPDBadPageTreeNode);
            }
            total += before;
            node = parent;
            parent = VqCosDictGet(node, Atom(VqPredefinedAtom::Parent));
        }
        if (total < 0 || total > 0x7FFFFFFF) {
            VQ_REPORT("Page tree is corrupted (page counts do not add up).", kVqErrPDBadPageTreeNode, 0);
            VqRaise(kVqErrPDBadPageTreeNode);
        }
        return static_cast<ASInt32>(total);
    });
}

// Goes from dictionary to number to page, so the page must be reachable in the tree of its
// document. The result is acquired, and the caller gives it back with VqPDPageRelease.
PDPage VqPDPageFromCosObj(CosObj pageDict)
{
    return VQ_SERVICE("VqPDPageFromCosObj", [&]() -> PDPage {
        try {
            const ASInt32 index = VqPDPageNumberFromCosObj(pageDict);
            return VqPDDocAcquirePage(VqPDDocFromCosDoc(VqCosObjGetDoc(pageDict)), index);
        } catch (const CVqException&) {
            // Whatever failed inside, callers see the one code kVqErrBadParameter.
            VQ_REPORT("PDPage could not be acquired from this cos object.", kVqErrBadParameter, 0);
            VqRaise(kVqErrBadParameter);
        }
    });
}

ASInt16 VqPDPageGetRotate(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetRotate", [&]() -> ASInt16 {
        VQ_CHECK_PAGE(page, "VqPDPageGetRotate");
        return ReadRotate(page);
    });
}

void VqPDPageSetRotate(PDPage page, ASInt16 angle)
{
    VQ_SERVICE("VqPDPageSetRotate", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageSetRotate");
        const CosObj dict = page->GetCosObj();
        const ASAtom key = Atom(VqPredefinedAtom::Rotate);
        // The old entry goes before notification 9 is sent, so its listeners see the page without
        // a Rotate of its own: an inherited angle, or 0.
        if (VqCosDictKnown(dict, key))
            VqCosDictRemove(dict, key);
        NotifiedChange(page, kRotateChanged, [&]() {
            // Angles are not normalised as they are in ReadRotate: 450 and -90 are stored as 0, so
            // callers must reduce them first. The 0 is written out rather than left away, because
            // a missing key would let an inherited Rotate through.
            const ASInt32 value = angle == 90 || angle == 180 || angle == 270 ? angle : 0;
            VqCosDictPut(dict, key, VqCosNewInteger(VqCosObjGetDoc(dict), 0, value));
        });
    });
}

// The nearest node from the page upward that has the named box supplies it. When none has it the
// answer is 0 and `box` keeps its contents; no default is put in.
ASBool VqPDPageGetBox(PDPage page, ASAtom boxName, ASFixedRect* box)
{
    return VQ_SERVICE("VqPDPageGetBox", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageGetBox");
        if (!box)
            VQ_BAD_PARAM("VqPDPageGetBox");
        const CosObj node = InheritedNode(page, boxName);
        return CosObjIsNull(node) ? 0 : CVqPDPage::ReadBox(node, boxName, box);
    });
}

void VqPDPageSetBox(PDPage page, ASAtom boxName, ASFixedRect box)
{
    VQ_SERVICE("VqPDPageSetBox", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageSetBox");
        // The name is matched to its change code before anything is announced, so an unknown box
        // name is refused without a notification and without a change.
        ASInt32 code = 0;
        if (boxName == Atom(VqPredefinedAtom::MediaBox))
            code = kMediaBoxChanged;
        else if (boxName == Atom(VqPredefinedAtom::CropBox))
            code = kCropBoxChanged;
        else if (boxName == Atom(VqPredefinedAtom::BleedBox))
            code = kBleedBoxChanged;
        else if (boxName == VqASAtomFromString("TrimBox"))
            code = kTrimBoxChanged;
        else if (boxName == VqASAtomFromString("ArtBox"))
            code = kArtBoxChanged;
        else
            VQ_BAD_PARAM("VqPDPageSetBox");
        NotifiedChange(page, code, [&]() { CVqPDPage::WriteBox(page->GetCosObj(), boxName, box); });
    });
}

void VqPDPageGetMediaBox(PDPage page, ASFixedRect* box)
{
    VQ_SERVICE("VqPDPageGetMediaBox", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageGetMediaBox");
        if (!box)
            VQ_BAD_PARAM("VqPDPageGetMediaBox");
        const ASAtom key = Atom(VqPredefinedAtom::MediaBox);
        const CosObj node = InheritedNode(page, key);
        // The nearest node with a MediaBox decides. If that box is unusable the search does not go
        // on to a higher node, and the page gets the default size.
        if (!CosObjIsNull(node) && UsableBox(VqCosDictGet(node, key))) {
            CVqPDPage::ReadBox(node, key, box);
            return;
        }
        // Readers show such a page on US Letter; the report says so.
        VQ_REPORT("The page has no usable MediaBox: it is taken as US Letter (612 x 792).", kVqWarnInternalError, 0);
        *box = kLetterBox;
    });
}

void VqPDPageSetMediaBox(PDPage page, ASFixedRect box) { VqPDPageSetBox(page, Atom(VqPredefinedAtom::MediaBox), box); }

// A missing CropBox means the MediaBox, as PDF defines it. A CropBox inherited from far up still
// goes before the page's own MediaBox, and it is returned without being clipped to the MediaBox.
void VqPDPageGetCropBox(PDPage page, ASFixedRect* box)
{
    if (!VqPDPageGetBox(page, Atom(VqPredefinedAtom::CropBox), box))
        VqPDPageGetMediaBox(page, box);
}

// The sides are computed in 64 bits, because opposite extremes would overflow 32, and their
// absolute values let swapped corners pass. With 65536 raw units to a point, 72 is about a
// thousandth of a point, so what is dropped is flat or nearly so. Such a call returns normally and
// sends no notification.
void VqPDPageSetCropBox(PDPage page, ASFixedRect box)
{
    // A box under 72 raw units a side is dropped silently, before any check.
    if (std::llabs(static_cast<ASInt64>(box.right) - box.left) < kMinCropSide ||
        std::llabs(static_cast<ASInt64>(box.top) - box.bottom) < kMinCropSide)
        return;
    VqPDPageSetBox(page, Atom(VqPredefinedAtom::CropBox), box);
}

ASBool VqPDPageGetBleedBox(PDPage page, ASFixedRect* box)
{
    return VQ_SERVICE("VqPDPageGetBleedBox", [&]() -> ASBool {
        // Each box is searched for up the whole Parent chain before the next one is tried. Unlike
        // VqPDPageGetMediaBox, a page with none of the three raises here instead of being taken as
        // US Letter.
        for (const VqPredefinedAtom key : kBleedBoxOrder)
            if (VqPDPageGetBox(page, Atom(key), box))
                return 1;
        VQ_REPORT("Cannot determine BBox of page, due page not have MediaBox.", kVqErrPDBadMediaBox, 0);
        VqRaise(kVqErrPDBadMediaBox);
    });
}

void VqPDPageGetDefaultMatrix(PDPage page, ASFixedMatrix* matrix)
{
    VQ_SERVICE("VqPDPageGetDefaultMatrix", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageGetDefaultMatrix");
        if (!matrix)
            VQ_BAD_PARAM("VqPDPageGetDefaultMatrix");
        // A page without any box works from an all-zero one.
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        const ASInt16 rotate = ReadRotate(page);
        ASFixedMatrix m;
        VqASFixedMatrixSetIdentity(&m);
        // The shift brings the turned page back to positive coordinates. A clockwise quarter turn
        // alone sends (x, y) to (y, -x), so a box from x = 0 to 612 would end up between -612 and
        // 0; adding crop.right, 612, lifts it to 0 through 612.
        switch (rotate) {
        case 90:
            VqASFixedMatrixTranslate(&m, &m, 0, crop.right);
            break;
        case 180:
            VqASFixedMatrixTranslate(&m, &m, crop.right, crop.top);
            break;
        case 270:
            VqASFixedMatrixTranslate(&m, &m, crop.top, 0);
            break;
        default:
            VqASFixedMatrixTranslate(&m, &m, 0, 0);
            break;
        }
        // Rotate counts clockwise, while a positive angle conventionally turns counter-clockwise,
        // hence the minus sign.
        if (rotate != 0)
            VqASFixedMatrixRotate(&m, &m, -static_cast<double>(rotate));
        *matrix = m;
    });
}

// Gives the matrix that turns `box` by the page's Rotate plus `extraAngle` and puts the turned
// box's lower left corner at the origin. The box is taken as given, so its corners must already be
// in order. A sum that is no multiple of 90 answers 0 and leaves `matrix` untouched.
ASBool VqPDPageGetRotationMatrix(PDPage page, ASFixedRect* box, ASFixedMatrix* matrix, ASInt16 extraAngle)
{
    return VQ_SERVICE("VqPDPageGetRotationMatrix", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageGetRotationMatrix");
        if (!box || !matrix)
            VQ_BAD_PARAM("VqPDPageGetRotationMatrix");
        auto angle = static_cast<ASInt16>(ReadRotate(page) + extraAngle);
        // The two loops bring the sum into 0 to 359: 270 + 180 = 450 becomes 90, and 0 - 90
        // becomes 270. A sum of 300 first drops to -60, returns to 300 and is then refused by the
        // switch.
        while (angle > 270)
            angle = static_cast<ASInt16>(angle - 360);
        while (angle < 0)
            angle = static_cast<ASInt16>(angle + 360);
        const ASFixed l = box->left;
        const ASFixed t = box->top;
        const ASFixed r = box->right;
        const ASFixed b = box->bottom;
        const ASFixed one = ASFixedOne;
        switch (angle) {
        case 0:
            *matrix = Matrix(one, 0, 0, one, Negate(l), Negate(b));
            return 1;
        // Here x' = top - y and y' = x - left. For left 100, bottom 200, right 300, top 500, the
        // upper left corner (100, 500) goes to (0, 0) and the lower right (300, 200) to (300,
        // 200): the box, 200 wide and 300 high, becomes 300 wide and 200 high.
        case 90:
            *matrix = Matrix(0, one, Negate(one), 0, t, Negate(l));
            return 1;
        case 180:
            *matrix = Matrix(Negate(one), 0, 0, Negate(one), r, t);
            return 1;
        // The turn the other way: x' = y - bottom and y' = right - x, so the lower right corner
        // lands on the origin.
        case 270:
            *matrix = Matrix(0, Negate(one), one, 0, Negate(b), r);
            return 1;
        default:
            return 0;
        }
    });
}

// Looks in the page's own dictionary, since Trans is not an attribute that pages inherit.
ASBool VqPDPageHasTransition(PDPage page)
{
    return VQ_SERVICE("VqPDPageHasTransition", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageHasTransition");
        return VqCosDictKnown(page->GetCosObj(), VqASAtomFromString("Trans"));
    });
}

PDTrans VqPDPageGetTransition(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetTransition", [&]() -> PDTrans {
        VQ_CHECK_PAGE(page, "VqPDPageGetTransition");
        const ASAtom key = VqASAtomFromString("Trans");
        if (!VqCosDictKnown(page->GetCosObj(), key))
            return VqPDTransNull();
        return VqPDTransFromCosObj(VqCosDictGet(page->GetCosObj(), key));
    });
}

// The null transition removes the entry, which is how a transition is taken off a page. This
// setter and the duration's send no notifications 9 and 10, unlike those for boxes and rotation.
void VqPDPageSetTransition(PDPage page, PDTrans trans)
{
    VQ_SERVICE("VqPDPageSetTransition", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageSetTransition");
        const ASAtom key = VqASAtomFromString("Trans");
        const CosObj dict = page->GetCosObj();
        if (VqCosDictKnown(dict, key))
            VqCosDictRemove(dict, key);
        if (!VqPDTransEqual(trans, VqPDTransNull()))
            VqCosDictPut(dict, key, VqPDTransGetCosObj(trans));
    });
}

ASFixed VqPDPageGetDuration(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetDuration", [&]() -> ASFixed {
        VQ_CHECK_PAGE(page, "VqPDPageGetDuration");
        const ASAtom key = VqASAtomFromString("Dur");
        // A page without Dur answers -1.0, which keeps "no automatic advance" apart from a
        // duration of 0.
        if (!VqCosDictKnown(page->GetCosObj(), key))
            return Negate(ASFixedOne);
        return VqCosFixedValue(VqCosDictGet(page->GetCosObj(), key));
    });
}

void VqPDPageSetDuration(PDPage page, ASFixed seconds)
{
    VQ_SERVICE("VqPDPageSetDuration", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageSetDuration");
        const ASAtom key = VqASAtomFromString("Dur");
        const CosObj dict = page->GetCosObj();
        if (VqCosDictKnown(dict, key))
            VqCosDictRemove(dict, key);
        VqCosDictPut(dict, key, VqCosNewFixed(VqCosObjGetDoc(dict), 0, seconds));
    });
}

CosObj VqPDPageGetContents(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetContents", [&]() -> CosObj {
        VQ_CHECK_PAGE(page, "VqPDPageGetContents");
        return VqCosDictGet(page->GetCosObj(), Atom(VqPredefinedAtom::Contents));
    });
}

// Changes the dictionary alone: a content object the page already holds is not rebuilt from the
// new stream, and a later SetPDEContent would replace that stream with the held content.
void VqPDPageSetContents(PDPage page, CosObj contents)
{
    VQ_SERVICE("VqPDPageSetContents", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageSetContents");
        AnnouncedChange(page, kContentsSet,
                        [&]() { VqCosDictPut(page->GetCosObj(), Atom(VqPredefinedAtom::Contents), contents); });
    });
}

// A page without Contents is no error, and notification 10 is sent for it all the same.
void VqPDPageRemoveContents(PDPage page)
{
    VQ_SERVICE("VqPDPageRemoveContents", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageRemoveContents");
        AnnouncedChange(page, kContentsRemoved,
                        [&]() { RemovePageKey(page->GetCosObj(), Atom(VqPredefinedAtom::Contents)); });
    });
}

// The result may belong to an ancestor and serve other pages too, so changing it can change them.
// VqPDPageAddResource gives the page a dictionary of its own first.
CosObj VqPDPageGetResources(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetResources", [&]() -> CosObj {
        VQ_CHECK_PAGE(page, "VqPDPageGetResources");
        const ASAtom key = Atom(VqPredefinedAtom::Resources);
        const CosObj node = InheritedNode(page, key);
        return CosObjIsNull(node) ? CosObj{} : VqCosDictGet(node, key);
    });
}

void VqPDPageAddResource(PDPage page, const char* category, const char* name, CosObj object)
{
    VQ_SERVICE("VqPDPageAddResource", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageAddResource");
        if (!category || !name || !*category || !*name || CosObjIsNull(object) || !CosObjIsValid(object))
            VQ_BAD_PARAM("VqPDPageAddResource");
        AnnouncedChange(page, kResourceAdded, [&]() {
            const CosDoc cosDoc = VqCosObjGetDoc(page->GetCosObj());
            // An object of another document is copied into this one, because a reference cannot
            // cross documents. The copy is made before OwnResources runs, so a failed copy leaves
            // the page's Resources as they were.
            const CosObj value = VqCosObjGetDoc(object) != cosDoc ? VqCosObjCopy(object, cosDoc, 1) : object;
            const CosObj resources = OwnResources(page);
            const ASAtom categoryKey = VqASAtomFromString(category);
            CosObj categoryDict = VqCosDictGet(resources, categoryKey);
            if (VqCosObjGetType(categoryDict) == CosNull) {
                categoryDict = VqCosNewDict(cosDoc, 0, 1);
                VqCosDictPut(resources, categoryKey, categoryDict);
            }
            VqCosDictPutByName(categoryDict, name, static_cast<ASInt32>(std::strlen(name)), value);
        });
    });
}

void VqPDPageRemoveResource(PDPage page, const char* category, const char* name)
{
    VQ_SERVICE("VqPDPageRemoveResource", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageRemoveResource");
        if (!category || !name)
            VQ_BAD_PARAM("VqPDPageRemoveResource");
        AnnouncedChange(page, kResourceRemoved, [&]() {
            // Looks at the page's own Resources and not up the chain: an inherited resource stays,
            // since other pages may use it. Finding nothing to remove still ends in notification
            // 10 with code 0.
            const CosObj resources = VqCosDictGet(page->GetCosObj(), Atom(VqPredefinedAtom::Resources));
            if (VqCosObjGetType(resources) != CosDict)
                return;
            const CosObj categoryDict = VqCosDictGet(resources, VqASAtomFromString(category));
            const auto length = static_cast<ASInt32>(std::strlen(name));
            // In PDF a null value equals a missing entry, so storing null removes the name. The
            // test beforehand keeps a name that was not there from being written at all.
            if (VqCosObjGetType(categoryDict) == CosDict &&
                VqCosObjGetType(VqCosDictGetByName(categoryDict, name, length)) != CosNull)
                VqCosDictPutByName(categoryDict, name, length, CosObj{});
        });
    });
}

ASInt32 VqPDPageGetNumAnnots(PDPage page)
{
    return VQ_SERVICE("VqPDPageGetNumAnnots", [&]() -> ASInt32 {
        VQ_CHECK_PAGE(page, "VqPDPageGetNumAnnots");
        const CosObj annots = Annots(page);
        return VqCosObjGetType(annots) == CosNull ? 0 : VqCosArrayLength(annots);
    });
}

PDAnnot VqPDPageGetAnnot(PDPage page, ASInt32 position)
{
    return VQ_SERVICE("VqPDPageGetAnnot", [&]() -> PDAnnot {
        VQ_CHECK_PAGE(page, "VqPDPageGetAnnot");
        return VqCosArrayGet(Annots(page), position);
    });
}

// Finds the first element equal to the annotation, so an annotation listed twice gives its lower
// position. A page without Annots and an annotation not listed both give -1.
ASInt32 VqPDPageGetAnnotIndex(PDPage page, PDAnnot annot)
{
    return VQ_SERVICE("VqPDPageGetAnnotIndex", [&]() -> ASInt32 {
        VQ_CHECK_PAGE(page, "VqPDPageGetAnnotIndex");
        const CosObj annots = Annots(page);
        if (VqCosObjGetType(annots) == CosNull)
            return -1;
        const ASInt32 n = VqCosArrayLength(annots);
        for (ASInt32 i = 0; i < n; ++i)
            if (VqCosObjEqual(VqCosArrayGet(annots, i), annot))
                return i;
        return -1;
    });
}

void VqPDPageAddAnnot(PDPage page, ASInt32 addAfter, PDAnnot annot)
{
    VQ_SERVICE("VqPDPageAddAnnot", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageAddAnnot");
        // An annotation of another document would leave a reference the
        // page's file cannot resolve.
        if (addAfter < -2 || !CosObjIsValid(annot) || VqCosObjGetDoc(annot) != VqCosObjGetDoc(page->GetCosObj()))
            VQ_BAD_PARAM("VqPDPageAddAnnot");
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        // Sent once the arguments are accepted; notification 22 follows with 0 or the error code.
        // Refused arguments send neither.
        notify.Raise(21, page, addAfter, annot);
        try {
            const CosObj dict = page->GetCosObj();
            CosObj annots = Annots(page);
            if (VqCosObjGetType(annots) == CosNull) {
                annots = VqCosNewArray(VqCosObjGetDoc(dict), 1, 1);
                VqCosDictPut(dict, Atom(VqPredefinedAtom::Annots), annots);
            }
            // -2 appends, -1 inserts at the front, and another value inserts after that position.
            // With three annotations present, -2 gives index 3, -1 gives 0 and 0 gives 1.
            VqCosArrayInsert(annots, addAfter == -2 ? VqCosArrayLength(annots) : addAfter + 1, annot);
        } catch (const CVqException& e) {
            notify.Raise(22, page, annot, e.Code());
            throw;
        }
        notify.Raise(22, page, annot, 0);
    });
}

void VqPDPageRemoveAnnot(PDPage page, ASInt32 position)
{
    VQ_SERVICE("VqPDPageRemoveAnnot", [&]() {
        VQ_CHECK_PAGE(page, "VqPDPageRemoveAnnot");
        CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
        notify.Raise(23, page, position);
        try {
            // Takes the entry out of the array, so later annotations move down by one; a loop
            // removing several should run from the end. The annotation object itself is not
            // changed and still names the page under P.
            VqCosArrayRemoveNth(Annots(page), position);
        } catch (const CVqException& e) {
            notify.Raise(24, page, position, e.Code());
            throw;
        }
        notify.Raise(24, page, position, 0);
    });
}

namespace {

// Builds an annotation dictionary with Type, Subtype, Rect and P, but does not enter it in the
// page's Annots. It is made indirect so that the array can refer to it, and P points back to the
// page.
CosObj CreateAnnot(PDPage page, ASAtom subtype, const ASFixedRect& rect)
{
    const CosObj pageDict = page->GetCosObj();
    const CosDoc cosDoc = VqCosObjGetDoc(pageDict);
    const CosObj annot = VqCosNewDict(cosDoc, 1, 4);
    VqCosDictPut(annot, Atom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, VqASAtomFromString("Annot")));
    VqCosDictPut(annot, VqASAtomFromString("Subtype"), VqCosNewName(cosDoc, 0, subtype));
    const CosObj box = VqCosNewArray(cosDoc, 0, 4);
    const ASFixed values[4] = {rect.left, rect.bottom, rect.right, rect.top};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayPut(box, i, VqCosNewFixed(cosDoc, 0, values[i]));
    VqCosDictPut(annot, VqASAtomFromString("Rect"), box);
    VqCosDictPut(annot, VqASAtomFromString("P"), pageDict);
    return annot;
}

}  // namespace

// The annotation is announced by notification 25 but is not on the page yet: it does not count in
// VqPDPageGetNumAnnots until VqPDPageAddAnnot puts it into Annots.
PDAnnot VqPDPageCreateAnnot(PDPage page, ASAtom subtype, ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDPageCreateAnnot", [&]() -> PDAnnot {
        // The page is looked up too: it is read through.
        if (!rect)
            VQ_BAD_PARAM("VqPDPageCreateAnnot");
        VQ_CHECK_PAGE(page, "VqPDPageCreateAnnot");
        const CosObj annot = CreateAnnot(page, subtype, *rect);
        CVqCoreNotifications::Instance().Raise(25, annot, page, 0);
        return annot;
    });
}

PDAnnot VqPDPageAddNewAnnot(PDPage page, ASInt32 addAfter, ASAtom subtype, ASFixedRect* rect)
{
    return VQ_SERVICE("VqPDPageAddNewAnnot", [&]() -> PDAnnot {
        VQ_CHECK_PAGE(page, "VqPDPageAddNewAnnot");
        // The position is tested here as well as in VqPDPageAddAnnot, so that a bad one is refused
        // before a new object is made in the document.
        if (!rect || addAfter < -2)
            VQ_BAD_PARAM("VqPDPageAddNewAnnot");
        const CosObj annot = CreateAnnot(page, subtype, *rect);
        // Sends notifications 21 and 22 from within; notification 25 belongs to
        // VqPDPageCreateAnnot and is not sent on this path.
        VqPDPageAddAnnot(page, addAfter, annot);
        return annot;
    });
}

namespace {

// Only the page's address travels: it is not read, so not looked up.
void NotifyContentsDidChange(PDPage page, ASBool flag)
{
    // Notification 20 goes first and carries no flag; 36 carries it, with 1 for the page's own
    // content as in SetPDEContent.
    CVqCoreNotifications& notify = CVqCoreNotifications::Instance();
    notify.Raise(20, page);
    notify.Raise(36, page, flag);
}

}  // namespace

void VqPDPageNotifyContentsDidChange(PDPage page)
{
    VQ_SERVICE("VqPDPageNotifyContentsDidChange", [&]() { NotifyContentsDidChange(page, 1); });
}

void VqPDPageNotifyContentsDidChangeEx(PDPage page, ASBool flag)
{
    VQ_SERVICE("VqPDPageNotifyContentsDidChangeEx", [&]() { NotifyContentsDidChange(page, flag); });
}

// The page content bridge.

PDEContent VqPDPageAcquirePDEContent(PDPage page, void*)
{
    // The unnamed second argument is ignored here and in the matching release and set services.
    // The pointer stays good until the caller's own release.
    return VQ_SERVICE("VqPDPageAcquirePDEContent", [&]() -> PDEContent {
        VQ_CHECK_PAGE(page, "VqPDPageAcquirePDEContent");
        return page->AcquirePDEContent();
    });
}

ASInt32 VqPDPageReleasePDEContent(PDPage page, void*)
{
    return VQ_SERVICE("VqPDPageReleasePDEContent", [&]() -> ASInt32 {
        VQ_CHECK_PAGE(page, "VqPDPageReleasePDEContent");
        return page->ReleasePDEContent();
    });
}

ASBool VqPDPageSetPDEContent(PDPage page, void*)
{
    return VQ_SERVICE("VqPDPageSetPDEContent", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageSetPDEContent");
        // Writing with flags 0 makes notification 36 report a change of the page's own content. A
        // failure comes back as 0 and is not raised, so callers must test the answer.
        return page->SetPDEContent(0) ? 1 : 0;
    });
}

ASBool VqPDPageSetPDEContentWithFlags(PDPage page, ASUns32 flags)
{
    return VQ_SERVICE("VqPDPageSetPDEContentWithFlags", [&]() -> ASBool {
        VQ_CHECK_PAGE(page, "VqPDPageSetPDEContentWithFlags");
        return page->SetPDEContent(flags) ? 1 : 0;
    });
}

void VqPDPageContentStub4() {}
void VqPDPageContentStub13() {}
void VqPDPageContentStub14() {}
void VqPDPageContentStub15() {}
ASInt32 VqPDPageContentStub9() { return 0; }
ASInt32 VqPDPageContentStub11() { return 0; }
ASInt32 VqPDPageContentStub12() { return 0; }

// Slots kept for their numbers: they do nothing.
void VqPDPageStub150() {}
void VqPDPageStub384() {}
ASInt32 VqPDPageStub270() { return 0; }
ASInt32 VqPDPageStub378() { return 0; }
ASInt32 VqPDPageStub382() { return 0; }
// The Cos object is a plain value: there is nothing to release.
ASInt32 VqPDPageStub271(ASInt32, ASInt32, ASInt32, CosObj) { return 0; }
