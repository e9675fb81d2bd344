/*
 * Turns a document's page tree into an array with one entry per page and keeps it in step with
 * Kids, Count and Parent as pages come and go. An entry starts out naming the root and is replaced
 * by nodes further down until it names the page itself, so only branches that are asked for get
 * expanded. live_ owns the page objects, while entries merely point to them. Methods of the tree
 * record a failure and return false, which the services at the end turn into a raise. The free
 * helpers find a kid or an inherited key.
 */
#include "core/pd/CVqPDPageTree.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDDoc.h"
#include "core/pd/CVqPDDocManagement.h"
#include "core/pd/CVqPDPage.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::Atom;

// The code of a page tree that cannot be read. Where the file's
// cross-reference chain broke, the tree is missing for that reason: the
// refusal names the section, not an object the file does have.
ASErrorCode PagesRootError(CosDoc doc)
{
    // An unread section of -1 means the chain was read whole, so the plain bad-root code stands.
    // CountPages relies on this by comparing against that code to tell a broken chain from a
    // catalog that has no pages.
    const CVqXRef* xref = doc ? doc->GetXRef() : nullptr;
    return xref && xref->UnreadSection() != -1 ? CVqXRef::SectionsUnreadableError(xref->UnreadSection())
                                               : kVqErrPDBadPagesRoot;
}

constexpr const char* kIncrementFailure = "Cannot increment counts in parent nodes, due preview error.";
constexpr const char* kDecrementFailure = "Cannot decrement counts in parent nodes, due preview error.";

}  // namespace

// Deletes the pages in live_ whatever their reference count, orphans without a cache entry
// included. A page handle must not be used once the tree is gone.
CVqPDPageTree::~CVqPDPageTree()
{
    for (CVqPDPage* page : live_)
        delete page;
}

CosDoc CVqPDPageTree::GetCosDoc() const { return doc_->GetCosDoc(); }

// Gives each of the count pages the same entry: the root, starting at index 0, with no page
// object. With a Count of 5 all five entries name the root until an acquire expands them. Callers
// pass a count above zero, which the unsigned comparison with the object count depends on.
ASBool CVqPDPageTree::BuildCache(CosObj root, ASInt32 count)
{
    // Every page is an object of its own, so a Count above the number of
    // objects is a lie of the file; it must not size the allocation.
    const CVqXRef* xref = GetCosDoc() ? GetCosDoc()->GetXRef() : nullptr;
    if (xref && static_cast<ASUns32>(count) > xref->GetCount()) {
        VQ_REPORT("Number of pages in document is more than number of objects in it.", kVqErrPDBadPagesRoot, 0);
        return false;
    }
    try {
        entries_.assign(static_cast<std::size_t>(count), Entry{root, 0, nullptr});
    } catch (const std::bad_alloc&) {
        entries_.clear();
        VQ_REPORT("Cannot initialize page array cache, due the preview error.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

// The size of the cache is the answer once there is one. A document with no pages never fills the
// cache, so its catalog is read again at each call.
ASBool CVqPDPageTree::CountPages(ASInt32* count)
{
    if (!entries_.empty()) {
        *count = GetCachedCount();
        return true;
    }
    ASInt32 n = 0;
    CosObj root;
    try {
        root = VqCosDictGet(VqCosDocGetRoot(GetCosDoc()), Atom(VqPredefinedAtom::Pages));
        if (VqCosObjGetType(root) == CosNull) {
            // A catalog without pages has none, unless the chain broke
            // before the file's pages.
            if (const ASErrorCode broken = PagesRootError(GetCosDoc()); broken != kVqErrPDBadPagesRoot) {
                VQ_REPORT("Cannot find the pages, due a cross-reference section was not read.", broken, 0);
                return false;
            }
            *count = 0;
            return true;
        }
        n = VqCosIntegerValue(VqCosDictGet(root, Atom(VqPredefinedAtom::Count)));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get number of pages in document, due the preview error.", PagesRootError(GetCosDoc()), 0);
        return false;
    }
    if (n < 0) {
        VQ_REPORT("Number of pages in document is less or equal zero.", PagesRootError(GetCosDoc()), 0);
        return false;
    }
    // The count is handed out only once the cache stands, so a caller that gets n > 0 can rely on
    // n entries being there.
    if (n > 0 && !BuildCache(root, n))
        return false;
    *count = n;
    return true;
}

// Each turn of the loop looks at the entry afresh and does one thing: hand out its page object,
// make one, or expand the node. For a page two levels below the root, the root is expanded, then
// the node between, the third turn makes the object and the fourth returns it.
ASBool CVqPDPageTree::AcquirePageAt(ASInt32 index, PDPage* page)
{
    if (entries_.empty()) {
        CosObj root;
        ASInt32 n = 0;
        try {
            root = VqCosDictGet(VqCosDocGetRoot(GetCosDoc()), Atom(VqPredefinedAtom::Pages));
            // Stricter than CountPages: a missing root, one of another type or a Count of 0 is a
            // failure here, since there is no page to give.
            if (PageTreeNodeType(root) != Atom(VqPredefinedAtom::Pages)) {
                VQ_REPORT("Root object of pages is not type Pages.", PagesRootError(GetCosDoc()), 0);
                return false;
            }
            n = VqCosIntegerValue(VqCosDictGet(root, Atom(VqPredefinedAtom::Count)));
        } catch (const CVqException&) {
            VQ_REPORT("Cannot get number of pages in document, due the preview error.", PagesRootError(GetCosDoc()), 0);
            return false;
        }
        if (n < 1) {
            VQ_REPORT("Number of pages in document is less or equal zero.", PagesRootError(GetCosDoc()), 0);
            return false;
        }
        if (!BuildCache(root, n))
            return false;
    }
    // Each expansion goes one level down the path to the page; a tree that
    // loops would expand for ever.
    for (ASInt32 expansions = 0;;) {
        if (index < 0 || index >= GetCachedCount()) {
            VQ_REPORT("Page number is out of range.", kVqErrPDBadPageNumber, 0);
            return false;
        }
        // The reference is good for this turn only as a view of the entry's present value:
        // ExpandNode overwrites entries in place without resizing the array, and the next turn
        // reads the result.
        Entry& entry = entries_[static_cast<std::size_t>(index)];
        if (entry.page) {
            if (!entry.page->IncrementRefCount()) {
                VQ_REPORT_PREVIOUS("Cannot acquire page, due the preview error.");
                return false;
            }
            *page = entry.page;
            return true;
        }
        ASAtom type = ASAtomNull;
        try {
            type = PageTreeNodeType(entry.node);
        } catch (const CVqException&) {
            VQ_REPORT("Page tree is corrupted (cannot get type of page).", kVqErrPDBadPageTreeNode, 0);
            return false;
        }
        if (type == Atom(VqPredefinedAtom::Page)) {
            // The new page has a count of 0. It gets its first reference on the next turn, through
            // the same branch that serves a page already cached.
            auto* made = new (std::nothrow) CVqPDPage(index);
            if (!made) {
                VQ_REPORT("Cannot create new PDPage.", kVqErrOutOfMemory, 0);
                return false;
            }
            try {
                // live_ takes the page before the entry points to it, so a failed insert can
                // delete the page without leaving a pointer in the cache.
                live_.insert(made);
            } catch (const std::bad_alloc&) {
                delete made;
                VQ_REPORT("Cannot create new PDPage.", kVqErrOutOfMemory, 0);
                return false;
            }
            made->cosObj_ = entry.node;
            made->cacheIndex_ = index;
            entry.page = made;
        } else if (type == Atom(VqPredefinedAtom::Pages)) {
            if (++expansions > kMaxPageTreeDepth) {
                VQ_REPORT("Page tree is corrupted (nodes nest too deep or loop).", kVqErrPDBadPageTreeNode, 0);
                return false;
            }
            if (!ExpandNode(index))
                return false;
        } else {
            VQ_REPORT("Page tree is corrupted (dict is not type Page or Pages).", kVqErrPDBadPageTreeNode, 0);
            return false;
        }
    }
}

// Replaces the entries of one Pages node by its kids, one level down. The whole range of the node
// is filled, not just the entry asked for, so neighbours under the same node need no second
// expansion. A failure on a later kid leaves the earlier ones in place.
ASBool CVqPDPageTree::ExpandNode(ASInt32 index)
{
    // A copy, because the steps below overwrite this very entry and the end check still needs its
    // old value.
    const Entry at = entries_[static_cast<std::size_t>(index)];
    const ASInt64 size = GetCachedCount();
    CosObj kids;
    ASInt32 kidCount = 0;
    try {
        kids = VqCosDictGet(at.node, Atom(VqPredefinedAtom::Kids));
        kidCount = VqCosArrayLength(kids);
    } catch (const CVqException&) {
        VQ_REPORT("Page tree is corrupted (cannot access Kids dict).", kVqErrPDBadPageTreeNode, 0);
        return false;
    }
    ASInt32 nodeCount = 0;
    try {
        nodeCount = VqCosIntegerValue(VqCosDictGet(at.node, Atom(VqPredefinedAtom::Count)));
    } catch (const CVqException&) {
        VQ_REPORT("Cannot get number of pages in node, due the preview error.", kVqErrPDBadPageTreeNode, 0);
        return false;
    }
    // Kids that describe more pages than the node's Count are cut at its
    // range, so that one node never overwrites the entries of its neighbours.
    const ASInt64 end = std::min<ASInt64>(size, static_cast<ASInt64>(at.firstIndex) + std::max(nodeCount, 0));
    const auto take = [this](ASInt64 at, CosObj node, ASInt32 firstIndex) {
        Entry& e = entries_[static_cast<std::size_t>(at)];
        // Only an entry outside a consistent range can hold a page here.
        if (e.page)
            e.page->cacheIndex_ = -1;
        e = Entry{node, firstIndex, nullptr};
    };
    // For a node that starts at 4 with a Count of 3, end is 7. If its kids are a page and a Pages
    // node claiming 5 pages, the page takes entry 4, the node takes 5 and 6, and p moves to 10,
    // which ends the loop.
    ASInt64 p = at.firstIndex;
    for (ASInt32 k = 0; k < kidCount && p < end; ++k) {
        CosObj kid;
        ASAtom type = ASAtomNull;
        try {
            kid = VqCosArrayGet(kids, k);
            type = PageTreeNodeType(kid);
        } catch (const CVqException&) {
            VQ_REPORT("Page tree is corrupted (one page node is corrupted).", kVqErrPDBadPageTreeNode, 0);
            return false;
        }
        if (type == Atom(VqPredefinedAtom::Page)) {
            // A page keeps the start index already in the entry, that of the node being expanded.
            // Only a Pages entry has its start used for expansion, so it alone needs one of its
            // own.
            take(p, kid, entries_[static_cast<std::size_t>(p)].firstIndex);
            ++p;
        } else if (type == Atom(VqPredefinedAtom::Pages)) {
            ASInt32 n = 0;
            try {
                n = VqCosIntegerValue(VqCosDictGet(kid, Atom(VqPredefinedAtom::Count)));
            } catch (const CVqException&) {
                VQ_REPORT("Cannot get number of pages in node, due the preview error.", kVqErrPDBadPageTreeNode, 0);
                return false;
            }
            // A Count of 0 passes: such a kid fills no entry and p stays where it is for the next
            // kid.
            if (n < 0) {
                VQ_REPORT("Number of pages in node is less or equal zero.", kVqErrPDBadPageTreeNode, 0);
                return false;
            }
            // Every entry of the kid's range records the same start p, so whichever of them is
            // asked for first, the expansion fills the range from its beginning.
            for (ASInt64 q = p; q < std::min<ASInt64>(end, p + n); ++q)
                take(q, kid, static_cast<ASInt32>(p));
            p += n;
        } else {
            VQ_REPORT("Page tree is corrupted (dict is not type Page or Pages).", kVqErrPDBadPageTreeNode, 0);
            return false;
        }
    }
    // Kids that describe fewer pages than the Count leave the entry as it
    // was: expanding it again would never end.
    const Entry& now = entries_[static_cast<std::size_t>(index)];
    // The start index alone does not prove a standstill: a first kid of type Pages begins at the
    // same index as its parent. Only the same start together with the same node means that nothing
    // was gained.
    ASBool same = 0;
    if (now.firstIndex == at.firstIndex && CosObjEqual(now.node, at.node, &same) && same) {
        VQ_REPORT("Page tree is corrupted (node has fewer pages than its Count).", kVqErrPDBadPageTreeNode, 0);
        return false;
    }
    return true;
}

// Climbs from a page to the root, noting at each level the parent, its Kids and where the lower
// node stands in them. The front of the chain is the direct parent, the back the topmost node. The
// climb ends at the first Parent that is not a Pages dictionary, so a page without a parent gives
// true and an empty chain, which callers must test for.
ASBool CVqPDPageTree::ParentChain(CosObj pageDict, const char* cosFailure, std::vector<Level>* chain)
{
    chain->clear();
    try {
        CosObj node = pageDict;
        for (;;) {
            const CosObj parent = VqCosDictGet(node, Atom(VqPredefinedAtom::Parent));
            if (PageTreeNodeType(parent) != Atom(VqPredefinedAtom::Pages))
                return true;
            if (static_cast<ASInt32>(chain->size()) >= kMaxPageTreeDepth) {
                VQ_REPORT("Page tree is corrupted (Parent chain is too long or loops).", kVqErrPDBadPageTreeNode, 0);
                return false;
            }
            const CosObj kids = VqCosDictGet(parent, Atom(VqPredefinedAtom::Kids));
            const ASInt32 position = PageTreeFindKid(kids, node);
            // A Parent whose Kids do not list the node is refused, since an edit there would
            // change the wrong array or the wrong Counts.
            if (position < 0) {
                VQ_REPORT("Parent node not contains kid.", kVqErrPDBadPageTreeNode, 0);
                return false;
            }
            chain->push_back(Level{parent, kids, position});
            node = parent;
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS(cosFailure);
        return false;
    } catch (const std::bad_alloc&) {
        VQ_REPORT(cosFailure, kVqErrOutOfMemory, 0);
        return false;
    }
}

// Makes the Parent links agree with the Kids arrays before an edit climbs them. It works from the
// top down, trusting Kids over Parent, and reports nothing: links it cannot mend are left for
// ParentChain to refuse.
void CVqPDPageTree::RepairParents()
{
    if (parentsRepaired_)
        return;
    // Set before the work, so that a failed pass is not tried again at each edit. DropPageCache
    // clears it.
    parentsRepaired_ = true;
    const ASAtom parentKey = Atom(VqPredefinedAtom::Parent);
    const ASAtom pagesType = Atom(VqPredefinedAtom::Pages);
    try {
        const CosObj root = VqCosDictGet(VqCosDocGetRoot(GetCosDoc()), pagesType);
        if (PageTreeNodeType(root) != pagesType)
            return;
        // A root that names a parent would make every climb go past it.
        if (PageTreeNodeType(VqCosDictGet(root, parentKey)) == pagesType)
            VqCosDictRemove(root, parentKey);
        // The root counts as seen from the start, so a kid that points back to it is neither given
        // a parent nor walked again.
        std::unordered_set<ASUns32> seen{VqCosObjGetID(root)};
        std::vector<std::pair<CosObj, ASInt32>> pending{{root, 0}};
        while (!pending.empty()) {
            // Copied out by value, because pop_back destroys the element it came from.
            const auto [node, depth] = pending.back();
            pending.pop_back();
            const CosObj kids = VqCosDictGet(node, Atom(VqPredefinedAtom::Kids));
            if (VqCosObjGetType(kids) != CosArray)
                continue;
            const ASInt32 length = VqCosArrayLength(kids);
            for (ASInt32 i = 0; i < length; ++i) {
                // Caught for each kid, so that one damaged kid does not keep its siblings from
                // being mended.
                try {
                    const CosObj kid = VqCosArrayGet(kids, i);
                    // A kid listed twice keeps the first node that lists it.
                    if (!VqCosObjIsIndirect(kid) || !seen.insert(VqCosObjGetID(kid)).second)
                        continue;
                    const ASAtom type = PageTreeNodeType(kid);
                    if (type != pagesType && type != Atom(VqPredefinedAtom::Page))
                        continue;
                    // Written only when it differs, so links that are already right cause no edit
                    // to the document.
                    if (!VqCosObjEqual(VqCosDictGet(kid, parentKey), node))
                        VqCosDictPut(kid, parentKey, node);
                    // Nodes at the depth limit still get their Parent set but are not walked
                    // further.
                    if (type == pagesType && depth + 1 < kMaxPageTreeDepth)
                        pending.emplace_back(kid, depth + 1);
                } catch (const CVqException&) {
                }
            }
        }
    } catch (const CVqException&) {
    } catch (const std::bad_alloc&) {
    }
}

// Adds delta to the Count of every level from the direct parent up, because each Count covers all
// pages below its node. If a level fails, the levels before it keep their new Counts.
ASBool CVqPDPageTree::AddToCounts(const std::vector<Level>& chain, ASInt32 delta, const char* cosFailure)
{
    try {
        for (const Level& level : chain) {
            const ASInt32 count = VqCosIntegerValue(VqCosDictGet(level.parent, Atom(VqPredefinedAtom::Count)));
            VqCosDictPut(level.parent, Atom(VqPredefinedAtom::Count),
                         VqCosNewInteger(GetCosDoc(), 0, static_cast<ASInt32>(static_cast<ASInt64>(count) + delta)));
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS(cosFailure);
        return false;
    }
    return true;
}

// Puts the page before the one now at index, or after the last when index equals the page count.
// The order is fixed: find the place, set the Parent, reserve cache room, change Kids, then the
// Counts and the cache.
ASBool CVqPDPageTree::InsertPageInTree(CosObj pageDict, ASInt32 index)
{
    if (!IsValidPageObj(pageDict)) {
        VQ_REPORT("Inserted page is not valid.", kVqErrCosOperationNotPossible, 0);
        return false;
    }
    ASInt32 n = 0;
    if (!CountPages(&n)) {
        VQ_REPORT_PREVIOUS("Cannot insert page, due cannot acquire page.");
        return false;
    }
    // The cache steps below assume an index within the pages or just after
    // the last; anything else would write past the cache.
    if (index < 0 || index > n) {
        VQ_REPORT("Cannot insert page, due page index is out of range.", kVqErrBadParameter, 0);
        return false;
    }
    const bool before = index < n;
    const CosDoc cosDoc = GetCosDoc();
    std::vector<Level> chain;
    CosObj newRoot;
    CosObj kids;
    ASInt32 position = 0;
    // The neighbour shows which Kids array to use. With 5 pages, index 2 takes page 2 and its own
    // position, while index 5 takes page 4 and the position after it. Acquiring it also expands
    // its entry down to a page, so any node still unexpanded further on starts after index and can
    // simply be shifted below.
    if (n > 0) {
        RepairParents();
        PDPage neighbour = nullptr;
        if (!AcquirePageAt(before ? index : n - 1, &neighbour)) {
            VQ_REPORT_PREVIOUS("Cannot insert page, due cannot acquire page.");
            return false;
        }
        const ASBool walked = ParentChain(neighbour->GetCosObj(), kIncrementFailure, &chain);
        if (!neighbour->Release() || !walked)
            return false;
        // An empty chain means the neighbour names no Pages parent, so there is no Kids array to
        // insert into, and chain.front() below would be undefined.
        if (chain.empty()) {
            VQ_REPORT("Cannot find parent object to insert page.", kVqErrPDBadPageTreeNode, 0);
            return false;
        }
        kids = chain.front().kids;
        position = chain.front().position + (before ? 0 : 1);
    }
    try {
        // The first page gets a new root whose Count is already 1, which is why this case skips
        // AddToCounts. Kids is read back through the root so that the insert works on the array as
        // the root has it.
        if (n == 0) {
            newRoot = VqCosNewDict(cosDoc, 1, 3);
            VqCosDictPut(newRoot, Atom(VqPredefinedAtom::Count), VqCosNewInteger(cosDoc, 0, 1));
            kids = VqCosNewArray(cosDoc, 0, 1);
            VqCosDictPut(newRoot, Atom(VqPredefinedAtom::Kids), kids);
            VqCosDictPut(newRoot, Atom(VqPredefinedAtom::Type), VqCosNewName(cosDoc, 0, Atom(VqPredefinedAtom::Pages)));
            kids = VqCosDictGet(newRoot, Atom(VqPredefinedAtom::Kids));
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot create new page tree, due the preview error.");
        return false;
    }
    try {
        VqCosDictPut(pageDict, Atom(VqPredefinedAtom::Parent), n == 0 ? newRoot : chain.front().parent);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot prepage new page, due the preview error.");
        return false;
    }
    // Room in the cache first, so that once the Kids array has the page
    // nothing can fail between it, the Counts and the cache.
    try {
        entries_.reserve(entries_.size() + 1);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot reinitialize page array cache, due the preview error.", kVqErrOutOfMemory, 0);
        return false;
    }
    try {
        VqCosArrayInsert(kids, position, pageDict);
        // The catalog gets the new root only once the page is in its Kids, so a failed insert does
        // not leave it naming an empty tree.
        if (n == 0)
            VqCosDictPut(VqCosDocGetRoot(cosDoc), Atom(VqPredefinedAtom::Pages), newRoot);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("Cannot insert page, due preview error.");
        return false;
    }
    if (n == 0) {
        entries_.push_back(Entry{pageDict, 0, nullptr});
        return true;
    }
    // The result is kept rather than returned at once: Kids already has the page, so the cache
    // must take it in even when a Count could not be written.
    const ASBool counted = AddToCounts(chain, 1, kIncrementFailure);
    const std::size_t k = static_cast<std::size_t>(index);
    const ASInt32 first = before ? entries_[k].firstIndex : entries_[k - 1].firstIndex + 1;
    entries_.insert(entries_.begin() + index, Entry{pageDict, first, nullptr});
    // Later entries stand one further on, so both their start indexes and the back links of their
    // page objects move by one. A stale back link would make DestroyPage refuse the page.
    for (std::size_t j = k + 1; j < entries_.size(); ++j) {
        ++entries_[j].firstIndex;
        if (entries_[j].page)
            entries_[j].page->cacheIndex_ = static_cast<ASInt32>(j);
    }
    return counted;
}

// Takes the page out of its parent's Kids, then out of the cache, then lowers the Counts. The
// reference acquired here keeps the page object alive throughout, so each way out after the
// acquire must release it.
ASBool CVqPDPageTree::RemovePageFromTree(ASInt32 index)
{
    ASInt32 n = 0;
    PDPage page = nullptr;
    if (!CountPages(&n) || !AcquirePageAt(index, &page)) {
        VQ_REPORT_PREVIOUS("Cannot delete page, due cannot acquire page.");
        return false;
    }
    RepairParents();
    std::vector<Level> chain;
    if (!ParentChain(page->GetCosObj(), kDecrementFailure, &chain) || chain.empty()) {
        if (chain.empty())
            VQ_REPORT("Cannot find parent object to delete page.", kVqErrPDBadPageTreeNode, 0);
        page->Release();
        return false;
    }
    try {
        VqCosArrayRemoveNth(chain.front().kids, chain.front().position);
    } catch (const CVqException&) {
        page->Release();
        VQ_REPORT_PREVIOUS("Cannot delete page, due preview error.");
        return false;
    }
    // The entry goes now; a page still held elsewhere lives on as an orphan
    // and our own release below deletes it only when it was the last.
    const std::size_t k = static_cast<std::size_t>(index);
    // Must come before the release: the slot now belongs to the next page or to none, and
    // DestroyPage would compare it with this page and refuse.
    page->cacheIndex_ = -1;
    entries_.erase(entries_.begin() + index);
    // After the last page the cache is empty, so the next call reads the Count from the document
    // again.
    if (entries_.empty()) {
        entries_.shrink_to_fit();
    } else {
        for (std::size_t j = k; j < entries_.size(); ++j) {
            --entries_[j].firstIndex;
            if (entries_[j].page)
                entries_[j].page->cacheIndex_ = static_cast<ASInt32>(j);
        }
    }
    // Both results are collected before returning, so the reference is dropped even when the
    // Counts fail.
    const ASBool counted = AddToCounts(chain, -1, kDecrementFailure);
    const ASBool released = page->Release();
    return counted && released;
}

// Cuts the held pages loose before their entries go. They stay in live_ and remain usable, but a
// later acquire of the same index makes a second object for the same page.
void CVqPDPageTree::ClearEntries()
{
    for (Entry& e : entries_)
        if (e.page)
            e.page->cacheIndex_ = -1;
    entries_.clear();
    entries_.shrink_to_fit();
}

// For use when the tree may have changed by other means than the insert and remove above: the next
// call reads it anew and the next edit checks the Parent links again.
ASBool CVqPDPageTree::DropPageCache()
{
    ClearEntries();
    parentsRepaired_ = false;
    return true;
}

// Deletes the object without looking at its reference count, so the caller must hold the last
// reference. An orphan, with a cache index of -1, has no entry to clear; for others the entry must
// point back to this page.
ASBool CVqPDPageTree::DestroyPage(PDPage page)
{
    if (!page || !Holds(page)) {
        VQ_REPORT("Cannot destroy PDPage, due it's not in pages array.", kVqErrInternalError, 0);
        return false;
    }
    const ASInt32 at = page->cacheIndex_;
    if (at >= 0) {
        if (at >= GetCachedCount() || entries_[static_cast<std::size_t>(at)].page != page) {
            VQ_REPORT("Cannot destroy PDPage, due it's not in pages array.", kVqErrInternalError, 0);
            return false;
        }
        // The entry keeps its node, so the next acquire makes a new object without expanding the
        // tree again.
        entries_[static_cast<std::size_t>(at)].page = nullptr;
    }
    live_.erase(page);
    delete page;
    return true;
}

// Makes a page dictionary with only Type and MediaBox; InsertPageInTree adds the Parent. The
// caller's object is set last, so it stays untouched on failure.
ASBool CVqPDPageTree::PrepareNewPage(CosObj* pageDict, const ASFixedRect& box)
{
    if (Atom(VqPredefinedAtom::Type) == ASAtomNull || Atom(VqPredefinedAtom::MediaBox) == ASAtomNull) {
        VQ_REPORT("Cannot initialize atoms.", kVqErrInternalError, 0);
        return false;
    }
    try {
        const CosDoc cosDoc = GetCosDoc();
        const CosObj type = VqCosNewName(cosDoc, 0, Atom(VqPredefinedAtom::Page));
        const CosObj mediaBox = VqCosNewArray(cosDoc, 0, 4);
        const ASFixed values[4] = {box.left, box.bottom, box.right, box.top};
        for (ASInt32 i = 0; i < 4; ++i)
            VqCosArrayPut(mediaBox, i, VqCosNewFixed(cosDoc, 0, values[i]));
        const CosObj dict = VqCosNewDict(cosDoc, 1, 2);
        VqCosDictPut(dict, Atom(VqPredefinedAtom::Type), type);
        VqCosDictPut(dict, Atom(VqPredefinedAtom::MediaBox), mediaBox);
        *pageDict = dict;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot prepare new page, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    }
    return true;
}

// Accepts an indirect dictionary of type Page with a MediaBox of four numbers, its own or
// inherited. A page not yet in a tree has no Parent to inherit from, so it must carry the box
// itself.
ASBool CVqPDPageTree::IsValidPageObj(CosObj obj)
{
    // Every test looks at the type before reading, so that a page that is
    // not valid leaves no report behind.
    try {
        if (!CosObjIsValid(obj) || !VqCosObjIsIndirect(obj) || VqCosObjGetType(obj) != CosDict ||
            PageTreeNodeType(obj) != Atom(VqPredefinedAtom::Page))
            return false;
        CosObj node;
        if (!PageTreeFindInherited(obj, Atom(VqPredefinedAtom::MediaBox), &node) || CosObjIsNull(node))
            return false;
        const CosObj box = VqCosDictGet(node, Atom(VqPredefinedAtom::MediaBox));
        if (VqCosObjGetType(box) != CosArray || VqCosArrayLength(box) != 4)
            return false;
        for (ASInt32 i = 0; i < 4; ++i) {
            const CosType t = VqCosObjGetType(VqCosArrayGet(box, i));
            if (t != CosInteger && t != CosFixed)
                return false;
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// Helpers of the page tree walks.

ASAtom PageTreeNodeType(CosObj node)
{
    if (VqCosObjGetType(node) != CosDict)
        return ASAtomNull;
    // A missing Type, or one that is not a name, gives the null atom, so callers can compare the
    // result directly without testing the node first.
    const CosObj type = VqCosDictGet(node, VqAtom(VqPredefinedAtom::Type));
    return VqCosObjGetType(type) == CosName ? VqCosNameValue(type) : ASAtomNull;
}

ASInt32 PageTreeFindKid(CosObj kids, CosObj node)
{
    const ASInt32 length = VqCosArrayLength(kids);
    // Kids hold references: comparing them by number needs no object loaded.
    // A direct dictionary (as VqCosDocGetObjByID gives it) is compared by
    // the object each kid stands for.
    const bool byReference = VqCosObjIsIndirect(node);
    CosObj target = node;
    for (ASInt32 i = 0; i < length; ++i) {
        const CosObj kid = VqCosArrayGet(kids, i);
        ASBool same = 0;
        if (byReference) {
            same = VqCosObjEqual(kid, target);
        } else {
            CosObj direct;
            if (CosObjResolve(kid, &direct))
                same = direct.id == target.id && direct.doc == target.doc;
        }
        if (same)
            return i;
    }
    return -1;
}

namespace {

// Shorter Kids arrays are scanned: their index would cost more than it saves.
constexpr ASInt32 kIndexedKids = 32;
// Indexes kept at once; the least recently used gives way.
constexpr std::size_t kKidsIndexes = 8;

// One Kids array of one state of its document: where each referenced kid
// first stands, and the pages before each position, filled as far as asked.
struct KidsIndex {
    // serial and edits tell which document state the slot describes; a serial of 0 marks a slot
    // that is not filled. before[i] is the number of pages ahead of kid i, so kids of 3, 5 and 1
    // pages give 0, 3, 8.
    CosObj kids{};
    ASUns64 serial = 0;
    ASUns64 edits = 0;
    ASUns64 used = 0;
    std::unordered_map<ASUns64, ASInt32> positions;
    std::vector<ASInt64> before;
};

struct KidsIndexes {
    std::vector<KidsIndex> slots;
    ASUns64 clock = 0;
    ASUns64 read = 0;
};

KidsIndexes& Indexes()
{
    // One set serves all documents, which is why slots are matched by store serial as well as by
    // the Kids object.
    static KidsIndexes indexes;
    return indexes;
}

// The number fills the upper 32 bits and the generation the lower, so two different references
// never share a key.
ASUns64 ReferenceKey(ASUns32 number, ASUns32 generation) { return static_cast<ASUns64>(number) << 32 | generation; }

// The pages a kid holds, as the page-number walk counts them.
ASInt64 PagesOfKid(CosObj kid)
{
    return PageTreeNodeType(kid) == Atom(VqPredefinedAtom::Page)
               ? 1
               : VqCosIntegerValue(VqCosDictGet(kid, Atom(VqPredefinedAtom::Count)));
}

// The index of kids in the document's present state, made when missing.
KidsIndex& IndexOf(CosObj kids, ASInt32 length, const CVqCosManagement& store)
{
    KidsIndexes& all = Indexes();
    KidsIndex* slot = nullptr;
    for (KidsIndex& at : all.slots)
        if (at.serial == store.GetSerial() && at.kids.id == kids.id && at.kids.doc == kids.doc)
            slot = &at;
    // After any counted edit of the document the slot is stale, whether or not the edit touched
    // this array, and it is refilled in place below.
    if (slot && slot->edits != store.GetEditCount())
        slot->serial = 0;
    if (!slot || slot->serial == 0) {
        if (!slot) {
            if (all.slots.size() < kKidsIndexes)
                slot = &all.slots.emplace_back();
            else
                slot = &*std::min_element(all.slots.begin(), all.slots.end(),
                                          [](const KidsIndex& a, const KidsIndex& b) { return a.used < b.used; });
        }
        // Stays 0 until the slot is complete, so an exception during the fill cannot leave a
        // half-filled index that a later call would match.
        slot->serial = 0;
        slot->positions.clear();
        slot->before.assign(1, 0);
        slot->positions.reserve(static_cast<std::size_t>(length));
        for (ASInt32 i = 0; i < length; ++i) {
            const CosObj kid = VqCosArrayGet(kids, i);
            CosType type = CosNull;
            ASUns32 number = 0;
            ASUns32 generation = 0;
            // emplace keeps the entry already there, so a kid listed twice is found at its first
            // position, as the scan in PageTreeFindKid finds it.
            if (CosObjGetOwnType(kid, &type) && type == CosReference && CosReferenceGetValue(kid, &number, &generation))
                slot->positions.emplace(ReferenceKey(number, generation), i);
        }
        all.read += static_cast<ASUns64>(length);
        slot->kids = kids;
        slot->serial = store.GetSerial();
        slot->edits = store.GetEditCount();
    }
    slot->used = ++all.clock;
    return *slot;
}

}  // namespace

// Gives the position of node in kids, or -1, and the number of pages in the kids ahead of it. Long
// arrays are answered from an index, so asking for many kids of one array does not scan it each
// time.
ASInt32 PageTreeKidPosition(CosObj kids, CosObj node, ASInt64* before)
{
    *before = 0;
    KidsIndexes& all = Indexes();
    const ASInt32 length = VqCosArrayLength(kids);
    const CVqCosManagement* store = CosDocStore(kids.doc);
    ASUns32 number = 0;
    ASUns32 generation = 0;
    // A direct dictionary, a short array or a store that cannot be asked: the
    // kids are read one by one.
    if (length < kIndexedKids || !store || !VqCosObjIsIndirect(node) ||
        !CosReferenceGetValue(node, &number, &generation)) {
        const ASInt32 position = PageTreeFindKid(kids, node);
        all.read += static_cast<ASUns64>(position < 0 ? length : position + 1);
        for (ASInt32 i = 0; i < position; ++i)
            *before += PagesOfKid(VqCosArrayGet(kids, i));
        all.read += static_cast<ASUns64>(std::max<ASInt32>(position, 0));
        return position;
    }
    // References are keyed by number and generation alone, so a node of another document could
    // match by chance.
    if (node.doc != kids.doc)
        return -1;
    KidsIndex& index = IndexOf(kids, length, *store);
    const auto found = index.positions.find(ReferenceKey(number, generation));
    if (found == index.positions.end())
        return -1;
    const ASInt32 position = found->second;
    // Earlier siblings are read the first time a later kid is asked for, as
    // the walk without an index reads them, so a damaged one fails the same.
    while (static_cast<ASInt32>(index.before.size()) <= position) {
        // The last known total belongs to kid i, and adding that kid's pages gives the total for i
        // + 1. For kids of 1, 4 and 2 pages, asking for position 2 grows before from 0 to 0, 1, 5
        // and returns 5; position 1 then needs no read.
        const ASInt32 i = static_cast<ASInt32>(index.before.size()) - 1;
        const ASInt64 pages = PagesOfKid(VqCosArrayGet(kids, i));
        index.before.push_back(index.before.back() + pages);
        ++all.read;
    }
    *before = index.before[static_cast<std::size_t>(position)];
    return position;
}

// A running total over all documents of the kids read by PageTreeKidPosition and its index, which
// shows how much work the index saves.
ASUns64 PageTreeKidsRead() { return Indexes().read; }

// Looks for the key in the dictionary and then up its Parent chain, giving the dictionary that has
// it rather than the value. True with a null node means the chain ended without the key; false
// means it passed the depth limit. Callers have to test both.
ASBool PageTreeFindInherited(CosObj dict, ASAtom key, CosObj* node)
{
    CosObj at = dict;
    for (ASInt32 depth = 0;; ++depth) {
        if (VqCosDictKnown(at, key)) {
            *node = at;
            return true;
        }
        if (depth >= kMaxPageTreeDepth)
            return false;
        at = VqCosDictGet(at, VqAtom(VqPredefinedAtom::Parent));
        if (VqCosObjGetType(at) != CosDict) {
            *node = CosObj{};
            return true;
        }
    }
}

// Table services.

ASInt32 VqPDDocGetNumPages(PDDoc doc)
{
    return VQ_SERVICE("VqPDDocGetNumPages", [&]() -> ASInt32 {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc))
            VQ_BAD_PARAM("VqPDDocGetNumPages");
        // CountPages has recorded the reason when it returns false, and RaiseLast passes that on
        // to the caller.
        ASInt32 count = 0;
        if (!doc->GetPageTree().CountPages(&count))
            CVqLibError::RaiseLast();
        return count;
    });
}

PDPage VqPDDocAcquirePage(PDDoc doc, ASInt32 pageNum)
{
    return VQ_SERVICE("VqPDDocAcquirePage", [&]() -> PDPage {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || pageNum < 0)
            VQ_BAD_PARAM("VqPDDocAcquirePage");
        PDPage page = nullptr;
        if (!doc->GetPageTree().AcquirePageAt(pageNum, &page))
            CVqLibError::RaiseLast();
        return page;
    });
}

CosObj VqPDDocGetPageObjByNum(PDDoc doc, ASInt32 pageNum)
{
    return VQ_SERVICE("VqPDDocGetPageObjByNum", [&]() -> CosObj {
        if (!CVqPDDocManagement::Instance().IsValidDoc(doc) || pageNum < 0)
            VQ_BAD_PARAM("VqPDDocGetPageObjByNum");
        PDPage page = nullptr;
        if (!doc->GetPageTree().AcquirePageAt(pageNum, &page)) {
            // A number past the last page gives a null object instead of a raise; other failures
            // still raise.
            const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
            if (last && last->Code() == kVqErrPDBadPageNumber)
                return CosObj{};
            CVqLibError::RaiseLast();
        }
        // Read before the release, which deletes the page object when no one else holds it.
        const CosObj obj = page->GetCosObj();
        if (!page->Release())
            CVqLibError::RaiseLast();
        return obj;
    });
}
