#pragma once
// A PD document: a Cos document seen as pages, bookmarks and the rest. Made
// and deleted only by the PD document registry (CVqPDDocManagement); a PDDoc
// handle is the address of one.
//
// The security glue lives in CVqPDDocSecurity.cpp and the save in
// CVqPDDocSave.cpp; both work on this record.

#include <compare>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/hft/VqTypes.h"
#include "core/pd/CVqPDFontManagement.h"
#include "core/pd/CVqPDPageTree.h"

class CVqSecurity;
class CVqFormCopy;

// The version a catalog's Version names ("1.6" as 1 << 16 | 6); 0 when it
// has none or none that reads as a version. Readers take it over the
// header's when it is later.
ASUns32 PDCatalogVersion(CosObj catalog);

// One page copied by VqPDDocInsertPages: the source page and its copy, both
// held (acquired) until the call ends. Destinations copied during the call
// are re-pointed through the list of these, so they can only reach pages the
// call inserted.
struct CopiedPageData {
    PDPage sourcePage = nullptr;
    PDPage newPage = nullptr;
};
using CopiedPageList = std::vector<CopiedPageData>;

// An indirect annotation already copied in one page insertion: its source
// numbers and its copy, so that every annotation reached through Annots,
// Popup or Parent is copied once.
struct CopiedAnnotData {
    ASUns32 oldNum;
    ASUns16 oldGen;
    CosObj copy;
};
using CopiedAnnotList = std::vector<CopiedAnnotData>;

class CVqPDDoc {
public:
    // The highest acquire count.
    static constexpr ASInt32 kMaxRefCount = 0xFFFF;
    // The length of a file identifier element that MakeFileID makes.
    static constexpr ASInt32 kFileIDLength = 16;

    // An empty document: no Cos document yet, not acquired.
    CVqPDDoc() = default;
    // Does not close the Cos document: VqPDDocClose does, and clears it first.
    ~CVqPDDoc();
    CVqPDDoc(const CVqPDDoc&) = delete;
    CVqPDDoc& operator=(const CVqPDDoc&) = delete;

    // The document's Cos document (owned: closed by VqPDDocClose, swapped by
    // the reopen after a save), or null.
    CosDoc GetCosDoc() const { return cosDoc_; }
    void SetCosDoc(CosDoc doc) { cosDoc_ = doc; }

    // The document's PD fonts, deleted with the document and when its Cos
    // document is replaced.
    CVqPDFontManagement& Fonts() { return fonts_; }

    ASInt32 GetRefCount() const { return refCount_; }
    // Each records its failure and returns false; neither raises.
    ASBool IncrementRefCount();
    ASBool DecrementRefCount();

    // Sets bit value 1 of *flags when the trailer or an object of the Cos
    // document is marked changed; false (recorded) when it cannot tell.
    ASBool GetChangeFlags(ASUns32* flags);
    // The catalog's Outlines, made (Type Outlines, Count 0) when absent, and
    // kept; raises what the Cos layer raises.
    CosObj GetBookmarkRoot();
    // Before a save: a root GetBookmarkRoot made that is still empty leaves
    // the catalog (asking for the root is no edit, and an empty outline is
    // nothing to write), and a catalog without a page tree gets an empty one,
    // which every PDF must have. Raises what the Cos layer raises.
    void PrepareCatalogForSave();
    // Removes the kind's entry of the catalog's Names dictionary; raises what
    // the Cos layer raises.
    void RemoveNameTree(ASAtom kind);

    // The page tree and page cache; the page objects it made go with it.
    CVqPDPageTree& GetPageTree() { return pageTree_; }
    // Drops the page cache. Every save calls it, so that nothing read before
    // the save outlives it; pages still held live on until their last release.
    void DropPageCache();
    // Forgets every cached value of the Cos document (page cache, bookmark
    // root, catalog, page-label tree, PD fonts), before its Cos document is
    // replaced.
    void DropCosCaches();
    // Catalog values kept from their first use: the catalog and its
    // PageLabels tree (the null object until then).
    CosObj& CatalogCache() { return catalog_; }
    CosObj& PageLabelsTreeCache() { return pageLabelsTree_; }

    // --- Copying between documents (CVqPDDocCopy.cpp) ---
    // None of these raises: each reports its failure and gives the null
    // object (or false).

    // A destination array or dictionary rebuilt in `target`, its page
    // re-pointed through `pages`; a page not among them becomes null when
    // nullIfPageMissing is 1, else a reference with the same numbers.
    static CosObj CopyDest(CosObj dest, CosDoc target, const CopiedPageList& pages, ASBool nullIfPageMissing);
    // A GoTo, GoToR or URI action (with its Next chain) rebuilt in `target`;
    // any other action gives the null object.
    static PDAction CopyAction(PDAction action, PDDoc source, PDDoc target, const CopiedPageList& pages);
    // An additional-actions dictionary with the entries CopyAction copies.
    static CosObj CopyAdditionalActions(CosObj actions, PDDoc source, PDDoc target, const CopiedPageList& pages);
    // A new indirect page dictionary in this document copied from a source
    // page dictionary, with its inherited attributes of its own; without
    // Parent, Annots and AA, which the insertion sets or copies later.
    ASBool CopyPage(CosObj* out, CosObj sourcePage);
    // An annotation copied onto `newPage` of `target`, with Popup and Parent
    // copied through `annots` and its actions and destination re-pointed.
    // A widget's field comes through `fields` when one is given.
    static CosObj CopyAnnot(CosObj annot, PDDoc source, PDDoc target, PDPage newPage, CopiedAnnotList& annots,
                            const CopiedPageList& pages, CVqFormCopy* fields = nullptr);
    // Appends the source's whole outline under this document's outline root.
    ASBool CopyBookmarksFrom(PDDoc source, const CopiedPageList& pages);

    // Names the document's current Cos document for the life of the process:
    // never given to another one, and renewed when the Cos document is
    // replaced (whose object numbers may then differ).
    ASUns64 Serial() const { return serial_; }
    // The form field nodes and widgets of other documents copied into this
    // one (CVqFormCopy), by the source's serial and object numbers, so that
    // pages of one source inserted by separate calls share their fields.
    // Forgotten with the Cos document.
    struct CopiedFieldKey {
        ASUns64 source;
        ASUns32 num;
        ASUns16 gen;
        auto operator<=>(const CopiedFieldKey&) const = default;
    };
    std::map<CopiedFieldKey, CosObj>& CopiedFields() { return copiedFields_; }

    // One map for every deep copy an insertion makes of its source's objects
    // (page values, annotations, fields, the form's resources), so an object
    // that many pages, widgets or appearances name comes over once. Between
    // two documents the map outlives the insertion, by the source's serial
    // and until the Cos document goes, so pages of one source inserted by
    // several calls share those objects too, as they did in the source; a
    // source changed since (its objects' edit count) is copied anew.
    // A map takes a source's (number << 32 | generation) to the number of
    // its copy here.
    using CopyNumbers = std::unordered_map<ASUns64, ASUns32>;
    struct KeptCopies {
        CopyNumbers numbers;
        ASUns64 sourceEdits = 0;
    };
    class CopySession {
    public:
        CopySession(CVqPDDoc* target, CVqPDDoc* source);
        ~CopySession();
        CopySession(const CopySession&) = delete;
        CopySession& operator=(const CopySession&) = delete;
        // The copy made of a page of the source is where the source's own
        // references to that page lead.
        void NotePage(CosObj sourcePage, CosObj copy);

    private:
        CVqPDDoc* target_;
        CVqPDDoc* source_;
        KeptCopies* kept_ = nullptr;  // null: nothing is kept
        CopyNumbers own_;  // the map when nothing is kept
        CopySession* outerSession_;
        CopyNumbers* outerNumbers_;
        CosDoc outerSource_;
    };
    // A copy of value with every indirect object it reaches, in this
    // document: through the running session's map when value is the
    // session source's, else on its own (VqCosObjCopy). Raises.
    CosObj DeepCopy(CosObj value);

    // --- Security (CVqPDDocSecurity.cpp) ---

    // The authorization step of opening: for an encrypted file whose
    // dictionary the handler reads, the empty password, then the procedure.
    // Raises 0x40030027 when access is not granted or no procedure is given.
    void AuthorizeOnOpen(PDAuthProc proc, void* clientData);
    // Whether the empty password grants owner or user access.
    ASBool TryEmptyPassword(void* clientData);
    // Raises, before anything changes, when this document cannot give its
    // pages to another one: 0x40030027 when it was opened without its
    // password (its content would come out as noise), 0x40030028 when its
    // security forbids assembling or copying (VqPageCopyRights.h).
    void RequirePagesCanLeave() const;
    // The handler for the next save: ASAtomNull none, Standard or PubSec;
    // false (recorded, 0x40030029) for any other type.
    ASBool SetNewCryptHandler(ASAtom type);
    // The Cos document's current and pending handler, or null.
    CVqSecurity* GetCurrentHandler() const;
    CVqSecurity* GetPendingHandler() const;
    // The pending handler's type atom, or ASAtomNull without one.
    ASAtom GetPendingHandlerType() const;
    // The pending handler's type atom, or the atom None.
    ASAtom GetSecurityTypeAtom() const;
    // When the pending handler is also the current one, gives the pending
    // slot a copy of its own, so that changing what the next save encrypts
    // with never changes the key the document is read with. False (recorded)
    // when the copy cannot be made.
    ASBool SeparatePendingHandler();
    // The current or pending handler as a security record (a header and its
    // state), kept by the document until the next call for the same slot or
    // until the document goes; null without a handler. *size is the record's
    // size, the size of a password handler's record when there is none.
    const void* GetSecurityObject(bool pending, ASInt32* size);
    // The document's handler that a caller names: by its address, or by a
    // record GetSecurityObject handed out for it; null for anything else.
    CVqSecurity* HandlerNamedBy(const void* name) const;
    // Puts a security record back into the current or pending slot (null
    // empties the slot) and gives the handler the access flag. False
    // (recorded) for a record no handler takes.
    ASBool SetSecurityObject(bool pending, const void* record, ASBool flag);
    ASBool SetCurrentSecurityObject(const void* record, ASBool flag) { return SetSecurityObject(false, record, flag); }
    ASBool SetPendingSecurityObject(const void* record, ASBool flag) { return SetSecurityObject(true, record, flag); }
    // Element 0 or 1 of the file identifier, cached on first request: its
    // length, 0 when there is none or for another element. With a buffer,
    // copies at most bufferSize bytes of it.
    ASInt32 GetID(ASInt32 which, void* buffer, ASInt32 bufferSize);
    // Replaces the cached element 0 or 1; false (recorded) on failure.
    ASBool SetID(ASInt32 which, const void* bytes, ASInt32 length);
    // Forgets the cached element 1, which a save of changes renews in the
    // trailer; the next request reads it there.
    void ForgetSecondID()
    {
        fileIdCopy_.clear();
        hasFileIdCopy_ = false;
    }
    // kFileIDLength fresh bytes from the system's secure generator, so that
    // no two documents share an identifier (and so a key for one password);
    // answers kFileIDLength, or 0 (recorded) when the generator fails.
    static ASInt32 MakeFileID(ASUns8* buffer);
    // Looks at the user's certificate store "MY"; answers 0.
    ASInt32 ProbeCertificateStore();
    // Hands the certificate list to the pending handler.
    void SetCertificates(ASCab certificates);
    // A copy of the password the current password handler was opened with
    // (VqASMemAlloc; the caller frees it), null when empty or for another
    // handler.
    char* GetSecurityPassword() const;
    // Removes page `index`'s Thumb entry and destroys the thumbnail it named;
    // a page without one is left alone.
    ASBool DeleteThumb(ASInt32 index);

private:
    static ASUns64 NewSerial();

    CosDoc cosDoc_ = nullptr;
    ASUns64 serial_ = NewSerial();
    std::map<CopiedFieldKey, CosObj> copiedFields_;
    // The running session's map, and the maps kept by source serial.
    CopySession* copySession_ = nullptr;
    CopyNumbers* copyNumbers_ = nullptr;
    CosDoc copySource_ = nullptr;
    std::map<ASUns64, KeptCopies> copiedObjects_;
    ASInt32 refCount_ = 0;
    CosObj pageLabelsTree_{};
    CosObj catalog_{};
    CosObj bookmarkRoot_{};
    // The root GetBookmarkRoot made itself, if it did.
    CosObj madeBookmarkRoot_{};
    // Element 1 of the file identifier, with its own length.
    std::vector<ASUns8> fileIdCopy_;
    bool hasFileIdCopy_ = false;
    // The records last handed out for the current and pending handlers.
    std::vector<ASUns8> currentRecord_;
    std::vector<ASUns8> pendingRecord_;
    CVqPDFontManagement fonts_;
    CVqPDPageTree pageTree_{this};
};

// Raises the acquire count; raises on an unregistered document or a count
// at its limit. No table slot offers it.
ASBool VqPDDocAcquire(PDDoc doc);
