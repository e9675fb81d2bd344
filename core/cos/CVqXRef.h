#pragma once
// The object table of one Cos document: one entry per object number, binding
// the number to the element of its direct object, and the reader that fills
// it from a file. It gives out the numbers of new objects.
//
// Reading: at open, ReadTrailer finds "startxref", parses the newest trailer
// and sizes the table; ReadSections reads the section it names and every
// older one reached through Prev, newest first, whatever each is: a classic
// table (with the cross-reference stream its trailer names through XRefStm,
// a hybrid file) or a cross-reference stream, whose dictionary stands for
// the trailer. Writers mix them: a viewer that saves a form appends a stream
// section to a file of classic tables. Objects are read only when
// first asked for (LoadObject), from their file offset or from the decoded
// data of an object stream, and kept for the document's life.
//
// Every offset taken from the file counts from the "%PDF-" header (the header
// offset); offsets inside an object stream's data do not.
//
// Hostile files: the table never holds more entries than the file could
// describe (MaxCount), chains of sections stop at an offset already read,
// and objects that load one another (an indirect Length, an object stream)
// do so only up to kMaxLoadDepth deep and never re-enter an object being read.
//
// A section that cannot be read fails the open where it is the newest one or
// is reached through the Prev of classic tables alone; behind a stream
// section (and for the streams XRefStm names) the chain ends there instead,
// with the objects read so far, and the reader remembers the section
// (UnreadSection), so that an object then missing is put down to it.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqPDFStream;

// One object number.
struct XRefEntry {
    ASInt64 offset;        // file position of the object, or its index in its object stream; -1 not set
    ASUns32 objectIndex;   // element of the loaded or bound object; kNoObject when none
    ASUns32 objStmNumber;  // object stream holding the object; kNoObject when none
    ASUns16 used;          // 1 in use, 0 free or unknown
    ASUns16 inObjStm;
    ASUns16 generation;
    ASUns16 loading;       // 1 while the object is being read
    ASUns16 freed;         // 1 once taken out of use: a save into the file lists it free
};

class CVqXRef {
public:
    static constexpr ASUns32 kNoObject = 0xFFFFFFFFu;
    // Object numbers stay below this, so that a count always fits in 32 bits
    // and a number never reads as negative where a signed word carries it.
    static constexpr ASUns32 kMaxObjectCount = 0x7FFFFFFFu;
    // A table read from a file holds at most max(file length + 1, this)
    // entries: every object in use costs at least a byte of the file, and
    // the floor leaves room for sparse numbering in small files.
    static constexpr ASUns32 kMinTableBound = 0x100000;
    // Objects that need other objects while they are read (an indirect
    // Length, the object stream around an object) nest at most this deep.
    static constexpr int kMaxLoadDepth = 32;
    // The decoded data of one object stream may not exceed this.
    static constexpr std::size_t kMaxObjectStreamBytes = 64u << 20;
    // Decoded object streams kept for further objects, in bytes; the least
    // recently used are dropped (their index of objects is kept).
    static constexpr std::size_t kObjectStreamCacheBytes = 64u << 20;
    // The stream sections of one file list at most this many entries per
    // object the table may hold: a file whose every update lists every
    // object is read, one that repeats entries without end is not.
    static constexpr ASInt64 kStreamEntriesPerObject = 8;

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
    // entry not in use and for a number beyond the table (a dangling
    // reference reads as null).
    ASBool LoadObject(ASUns32 number, ASUns16 generation, CosObj* out);
    // The object when loaded or bound, else the null object; never loads.
    ASBool GetObject(ASUns32 number, CosObj* out);
    // Binds a direct object to an entry in use of that generation.
    ASBool SetObject(ASUns32 number, ASUns16 generation, CosObj obj);
    // Takes an object in use out of it (its element is the caller's): the
    // number reads as free, and the next save into the file lists it free
    // so that no reader takes the object the file held under it. False
    // (reported) for a number not in use under that generation.
    ASBool FreeObject(ASUns32 number, ASUns16 generation);
    // After a save into the file listed it free.
    void ClearFreed(ASUns32 number)
    {
        if (number < entries_.size())
            entries_[number].freed = 0;
    }
    // The element bound to the entry, kNoObject when none.
    ASBool GetObjectIndex(ASUns32 number, ASUns32* index);
    // The entry's used flag; 0 (with a report) for a number out of range.
    ASBool IsUsed(ASUns32 number);
    // The entry of a number, or null beyond the table; for inspection.
    const XRefEntry* PeekEntry(ASUns32 number) const
    {
        return number < entries_.size() ? &entries_[number] : nullptr;
    }

    ASInt64 GetHeaderOffset() const { return headerOffset_; }
    // The length of the file read at open; 0 for a document made in memory.
    ASInt64 GetFileLength() const { return fileLength_; }
    ASInt64 GetXRefOffset() const { return xrefOffset_; }
    // The newest section's offset, which the next incremental save links
    // its Prev to; an incremental save sets it to the section it wrote.
    void SetXRefOffset(ASInt64 offset) { xrefOffset_ = offset; }

    // At open: finds startxref, parses the newest trailer into *trailer and
    // makes Size fresh entries (bounded by the file's length). Raises.
    void ReadTrailer(CosObj* trailer, ASInt64 headerOffset);
    // At open, after ReadTrailer: every section into the table. Raises.
    void ReadSections();
    // The offset (as the file gives it) of the first section the chain
    // could not read, or -1 when every section it names was read.
    ASInt64 UnreadSection() const { return unreadSection_; }
    // The error of a chain that breaks at `offset`: a text of its own
    // naming the offset, so that a refusal says which section failed rather
    // than which object it left missing.
    static ASErrorCode SectionsUnreadableError(ASInt64 offset);

protected:
    // Reads an object in use that nothing is bound to yet.
    ASBool LoadFromFile(ASUns32 number, XRefEntry& entry, CosObj* out);
    // The entry of a number, or null with "XRef: incorrect ID." recorded.
    XRefEntry* EntryFor(ASUns32 number);
    static XRefEntry FreshEntry();

    ASInt64 xrefOffset_ = -1;
    std::vector<XRefEntry> entries_;
    CosDoc doc_;
    ASInt64 headerOffset_ = 0;

private:
    // The decoded data of an object stream and where its objects begin.
    struct ObjectStream {
        std::unique_ptr<CVqPDFStream> data;  // null once dropped from the cache
        std::size_t bytes = 0;
        ASInt64 first = 0;
        // Object number -> offset after First, the first pair of a number winning.
        std::unordered_map<ASUns32, ASInt64> offsets;
        ASUns64 lastUse = 0;
    };

    CVqPDFStream* Stream() const;
    bool FindStartXRef();
    bool FindTrailer(ASInt64 offset);
    bool ReadSection(ASInt64 offset);
    // Whether the section at `offset` is a classic table ("xref"); also true
    // when nothing can be read there, so that the classic reader says why.
    bool ClassicSectionAt(ASInt64 offset);
    // Whether a cross-reference stream stands at `offset`, with its
    // dictionary as read when dict is given; nothing recorded.
    bool StreamSectionAt(ASInt64 offset, CosObj* dict);
    // The dictionary of the cross-reference stream at `offset` as a trailer:
    // a direct dictionary without the stream's own keys. False (recorded)
    // when no cross-reference stream stands there.
    bool ReadStreamTrailer(ASInt64 offset, CosObj* trailer);
    // Whether the keyword "xref" stands at `offset` (after white space);
    // the stream then stands after it. Nothing recorded.
    bool AtXRefKeyword(ASInt64 offset);
    // Reads a classic section from after its keyword up to its trailer
    // keyword, where the stream is left: subsection headers and entries as
    // tokens apart by any white space, into the table when keep is set (else
    // only past them). False (recorded) when the section does not read.
    bool ReadClassicSection(bool keep);
    // Puts one entry read into the table; false when the table cannot grow.
    bool KeepEntry(ASInt64 number, ASInt64 offset, ASInt64 generation, char type, bool& warned);
    // The stream a hybrid trailer names through XRefStm and the streams its
    // own Prev leads to; the chain ends at a section already read, at one
    // that is no cross-reference stream and at one that does not read.
    void ReadXRefStream(ASInt64 offset);
    // The entries of the cross-reference stream at `offset`, and its Prev
    // (-1 without one). False, recorded, when no cross-reference stream
    // stands there or its entries cannot be read.
    bool ReadStreamSection(ASInt64 offset, ASInt64* prev);
    // Remembers the first section that could not be read.
    void NoteUnread(ASInt64 offset);
    // Grows the table to cover `number`; false when the number is beyond
    // what the file can describe.
    bool Cover(ASUns32 number);
    // The object stream `number`, decoded and indexed; null on failure.
    ObjectStream* OpenObjectStream(ASUns32 number);
    void TrimObjectStreamCache();

    ASUns32 maxCount_ = kMaxObjectCount;
    // The sections read at open, by offset: each is read once.
    std::unordered_set<ASInt64> sectionsRead_;
    ASInt64 unreadSection_ = -1;
    // Entries of the stream sections of one chain; every valid number
    // appears once in a section, so more than the table can hold means a
    // hostile file.
    ASInt64 streamEntryBudget_ = 0;
    ASInt64 fileLength_ = 0;  // read once at open: asking the file moves it
    int loadDepth_ = 0;
    // Objects whose bytes did not parse, with the error they gave: a page
    // that names a damaged object thousands of times read and reported it
    // each time. Loads refused for nesting (depth, an object needed while
    // it is read) are counted and never remembered: they depend on the path.
    std::unordered_map<ASUns32, ASErrorCode> unreadable_;
    unsigned long long refusals_ = 0;
    std::unordered_map<ASUns32, ObjectStream> objectStreams_;
    std::size_t cachedBytes_ = 0;
    ASUns64 useClock_ = 0;
};
