#pragma once
// A page object: the handle through which callers work on one page of an open
// document. Made and deleted only by its document's page tree
// (CVqPDPageTree); everything the page says about itself is read from its
// page dictionary at each call.

#include <vector>

#include "core/hft/VqTypes.h"

class CVqPDPageTree;

class CVqPDPage {
public:
    static constexpr ASInt32 kMaxRefCount = 0xFFFF;

    CVqPDPage(const CVqPDPage&) = delete;
    CVqPDPage& operator=(const CVqPDPage&) = delete;

    // Each records its failure and returns false; neither raises.
    ASBool IncrementRefCount();
    ASBool DecrementRefCount();
    ASInt32 GetRefCount() const { return refCount_; }
    // The index the page had when its object was made; later insertions and
    // removals do not renumber it.
    ASInt32 GetNumber() const { return pageNum_; }
    CosObj GetCosObj() const { return cosObj_; }
    // The document whose page tree made this page, or null for an address
    // that no open document knows (nothing is read through it then).
    static PDDoc FindDoc(PDPage page);

    // Drops one reference; at 0 the document deletes the object. Records its
    // failure and returns false.
    ASBool Release();

    // The page's cached content (not owned outright: the page holds one
    // reference, see the destructor), or null. The page takes over the
    // reference of the caller.
    PDEContent GetContent() const { return content_; }
    void HoldContent(PDEContent content);

    // The bridge to the page's parsed content. The first acquire parses the
    // page's Contents with its inherited Resources and caches the result;
    // later ones share it. Both raise.
    PDEContent AcquirePDEContent();
    // The content's count after this release; 0 also when the last holder
    // let it go (the cache is cleared then) or when nothing is cached.
    ASInt32 ReleasePDEContent();
    // Writes the cached content back as a new content stream and resources
    // dictionary: both are made before the page changes, and a failure while
    // the page changes puts its old Contents and Resources back. True with
    // nothing cached. Records its failure and returns false.
    ASBool SetPDEContent(ASUns32 flags);

    // What writes a content object: its stream's bytes and a new indirect
    // resources dictionary in `cosDoc`: the content layer's writer unless
    // another is set; while none is, writing back fails. Records its failure.
    using ContentWriterProc = bool (*)(PDEContent content, CosDoc cosDoc, std::vector<char>* bytes,
                                       CosObj* resources);
    static void SetContentWriter(ContentWriterProc proc);
    static ContentWriterProc DefaultContentWriter();

    // The box `key` of a dictionary, normalised (left <= right, bottom <=
    // top); false when the dictionary lacks the key. Raises on Cos errors.
    static ASBool ReadBox(CosObj dict, ASAtom key, ASFixedRect* box);
    // Replaces the box `key` of a dictionary by [left bottom right top] as
    // given. Raises on Cos errors.
    static void WriteBox(CosObj dict, ASAtom key, const ASFixedRect& box);

private:
    friend class CVqPDPageTree;

    explicit CVqPDPage(ASInt32 pageNum) : pageNum_(pageNum) {}
    // Drops the page's reference to its content: the content goes with the
    // page only when no one else holds it.
    ~CVqPDPage();

    CosObj cosObj_{};
    ASInt32 refCount_ = 0;
    ASInt32 pageNum_;
    PDEContent content_ = nullptr;
    // Where the page tree keeps the page: its entry in the cache, or -1 once
    // the entry went (the page was removed or moved, or the cache dropped)
    // while the page was still held.
    ASInt32 cacheIndex_ = -1;
};

// The walks over Parent chains and down the page tree stop at this depth
// with a page-tree error: no valid tree comes near it, and a chain that
// loops reaches it after a bounded number of steps.
inline constexpr ASInt32 kMaxPageTreeDepth = 1024;
