#pragma once
// The object table of one Cos document: one entry per object number, binding
// the number to the element of its direct object. It gives out the numbers of
// new objects. Reading the table from a file extends this class.

#include <vector>

#include "core/hft/VqTypes.h"

// One object number.
struct XRefEntry {
    ASInt64 offset;        // file position of the object, or its index in its object stream; -1 not set
    ASUns32 objectIndex;   // element of the loaded or bound object; kNoObject when none
    ASUns32 objStmNumber;  // object stream holding the object; kNoObject when none
    ASUns16 used;          // 1 in use, 0 free or unknown
    ASUns16 inObjStm;
    ASUns16 generation;
};

class CVqXRef {
public:
    static constexpr ASUns32 kNoObject = 0xFFFFFFFFu;
    // Object numbers stay below this, so that a count always fits in 32 bits
    // and a number never reads as negative where a signed word carries it.
    static constexpr ASUns32 kMaxObjectCount = 0x7FFFFFFFu;

    explicit CVqXRef(CosDoc doc);
    virtual ~CVqXRef();
    CVqXRef(const CVqXRef&) = delete;
    CVqXRef& operator=(const CVqXRef&) = delete;

    // Drops every entry, then makes `count` fresh ones (not set, not in use).
    ASBool Reset(ASUns32 count);
    // Appends an entry in use and returns its number; 0 on failure.
    ASUns32 NewObjectNumber();
    ASUns32 GetCount() const { return static_cast<ASUns32>(entries_.size()); }

    // The object of a number, loaded on first use; the null object for an
    // entry not in use.
    ASBool LoadObject(ASUns32 number, ASUns16 generation, CosObj* out);
    // The object when loaded or bound, else the null object; never loads.
    ASBool GetObject(ASUns32 number, CosObj* out);
    // Binds a direct object to an entry in use of that generation.
    ASBool SetObject(ASUns32 number, ASUns16 generation, CosObj obj);
    // The element bound to the entry, kNoObject when none.
    ASBool GetObjectIndex(ASUns32 number, ASUns32* index);
    // The entry's used flag; 0 (with a report) for a number out of range.
    ASBool IsUsed(ASUns32 number);

    ASInt64 GetHeaderOffset() const { return headerOffset_; }
    ASInt64 GetXRefOffset() const { return xrefOffset_; }

protected:
    // Reads an object in use that nothing is bound to yet: the file half of
    // the table. Fails when the document has no file.
    ASBool LoadFromFile(ASUns32 number, ASUns16 generation, XRefEntry& entry, CosObj* out);
    // The entry of a number, or null with "XRef: incorrect ID." recorded.
    XRefEntry* EntryFor(ASUns32 number);
    static XRefEntry FreshEntry();

    ASInt64 xrefOffset_ = -1;
    std::vector<XRefEntry> entries_;
    CosDoc doc_;
    ASInt64 headerOffset_ = 0;
};
