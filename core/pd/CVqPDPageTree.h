#pragma once
// A document's page tree and its page array cache: counting pages, finding
// page i by expanding only the Pages nodes on its path, the tree changes that
// every page operation rests on, and the page objects the cache makes.
//
// Every operation records its failure and returns false; none raises.

#include <unordered_set>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqPDPage;

class CVqPDPageTree {
public:
    explicit CVqPDPageTree(PDDoc doc) : doc_(doc) {}
    // Deletes every page object still held: their handles go stale with the
    // document and are refused from then on.
    ~CVqPDPageTree();
    CVqPDPageTree(const CVqPDPageTree&) = delete;
    CVqPDPageTree& operator=(const CVqPDPageTree&) = delete;

    ASBool CountPages(ASInt32* count);
    // Page `index`, its count raised by one; the caller gives it back with
    // CVqPDPage::Release.
    ASBool AcquirePageAt(ASInt32 index, PDPage* page);
    // Inserts an indirect page dictionary at `index` (0 to the page count).
    ASBool InsertPageInTree(CosObj pageDict, ASInt32 index);
    // Takes page `index` out of its parent's Kids; the dictionary stays.
    ASBool RemovePageFromTree(ASInt32 index);
    // Forgets the cache (every save does). Pages still held live on and are
    // deleted quietly by their last release.
    ASBool DropPageCache();
    // Deletes a page object whose count fell to 0: the cache entry that
    // holds it is cleared, an orphaned page (see DropPageCache) just goes.
    ASBool DestroyPage(PDPage page);
    // A new indirect page dictionary {Type Page, MediaBox [left bottom right
    // top]}, not yet in the tree.
    ASBool PrepareNewPage(CosObj* pageDict, const ASFixedRect& box);
    // Whether a Cos object is a usable page dictionary: an indirect
    // dictionary of Type Page whose own or inherited MediaBox is four
    // numbers. Never reports.
    static ASBool IsValidPageObj(CosObj obj);

    // Whether `page` is a live page object of this document.
    bool Holds(PDPage page) const { return live_.count(page) != 0; }

    // Entries in the cache (0 when there is none); for tests.
    ASInt32 GetCachedCount() const { return static_cast<ASInt32>(entries_.size()); }

private:
    struct Entry {
        // The page's dictionary once resolved, else the Pages node covering it.
        CosObj node;
        // For a Pages node: the index of the first page below it.
        ASInt32 firstIndex;
        CVqPDPage* page;
    };

    CosDoc GetCosDoc() const;
    ASBool BuildCache(CosObj root, ASInt32 count);
    ASBool ExpandNode(ASInt32 index);
    // Forgets every entry; the pages they held become orphans.
    void ClearEntries();
    // The chain from a page dictionary up to the root: for each Parent that
    // is a Pages node, the node, its Kids and the child's position there.
    struct Level {
        CosObj parent;
        CosObj kids;
        ASInt32 position;
    };
    // A Cos error is reported with `cosFailure`.
    ASBool ParentChain(CosObj pageDict, const char* cosFailure, std::vector<Level>* chain);
    ASBool AddToCounts(const std::vector<Level>& chain, ASInt32 delta, const char* cosFailure);
    // Points the Parent of every node at the node whose Kids list it, once
    // per cache: edits climb Parent links, and a file whose links disagree
    // with its Kids (readers go by Kids) must still take them and be written
    // consistent. Never fails; what cannot be read is left as it is.
    void RepairParents();

    PDDoc doc_;  // not owned: the document that owns this tree
    std::vector<Entry> entries_;
    bool parentsRepaired_ = false;
    std::unordered_set<CVqPDPage*> live_;  // owned: every page object not yet deleted
};

// Walks shared by the page tree and the pages; each raises on Cos errors.

// The Type name of a page-tree node, or ASAtomNull when it is no dictionary
// or has no Type name.
ASAtom PageTreeNodeType(CosObj node);
// The position of `node` in a Kids array, or -1.
ASInt32 PageTreeFindKid(CosObj kids, CosObj node);
// The position of `node` in a Kids array (-1 when absent) and, in *before,
// the pages its earlier siblings hold (a page 1, a Pages node its Count).
// Long arrays are indexed once per state of their document (any change to
// it drops the index), so numbering every page of a flat tree takes time
// linear in its pages, not quadratic.
ASInt32 PageTreeKidPosition(CosObj kids, CosObj node, ASInt64* before);
// Kids entries PageTreeKidPosition has read in this process: the work that
// tests hold against the number of pages.
ASUns64 PageTreeKidsRead();
// The first node from `dict` up its Parent chain that has `key`, or the null
// object when the chain ends first (no Parent, or one that is no
// dictionary). False when the chain goes beyond kMaxPageTreeDepth: it loops.
ASBool PageTreeFindInherited(CosObj dict, ASAtom key, CosObj* node);
