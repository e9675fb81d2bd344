#pragma once
// A font's ToUnicode map: a tree with one level per byte of a character
// code. Each node holds the text of the code that ends at it and, when longer
// codes pass through it, a map of 256 child nodes. The table itself is the
// root node. The CMap is read with the CMap reader the core shares with the
// renderer; only its bfchar and bfrange sections are kept, and code lengths
// follow from the codes they map.

#include "core/hft/VqTypes.h"

class CVqASStm;
struct VqOneByteMap;

class CVqToUnicodeTable {
public:
    // Units of a code's text, the terminating zero included.
    static constexpr int kTextUnits = 16;
    // Bytes of a ReadLine buffer: at most 255 characters and a zero.
    static constexpr int kLineSize = 256;
    // The longest code the reader accepts, as CMaps allow.
    static constexpr int kMaxCodeBytes = 4;
    // The most child maps (10 KB each) one table may make: a CMap naming
    // ever new long codes would otherwise exhaust memory.
    static constexpr int kMaxMaps = 4096;

    // An empty node: no text, no children.
    CVqToUnicodeTable();
    ~CVqToUnicodeTable();
    CVqToUnicodeTable(const CVqToUnicodeTable&) = delete;
    CVqToUnicodeTable& operator=(const CVqToUnicodeTable&) = delete;

    // Empties the node: its text and its children, all the way down.
    void Clear();

    // Reads the bfchar and bfrange entries of a CMap stream (a later entry of
    // a code wins). False, with the failure recorded, for a null stream or
    // when memory (or the map limit) runs out; what was read stays in the
    // table. With `oneByteCodes` (the map of a simple font, whose codes are
    // single bytes whatever the CMap spells them as) a code is kept by its
    // value, and codes above 255 are dropped.
    ASBool Load(CVqASStm* stm, bool oneByteCodes = false);

    // The text of `count` bytes (-1: up to the first zero byte), cut into
    // codes by walking the tree; every code takes at least one byte. Writes as
    // much as fits in `length` units with a terminating zero (nothing without
    // a buffer) and gives the units of the whole text, or -1 when recorded.
    ASInt32 ToUnicode(const ASUns8* bytes, ASInt32 count, ASUns16* buffer, ASInt32 length) const;

    // Bytes of the first code of `count` bytes (-1: up to the first zero):
    // at least 1 when there is a byte, 0 for none; -1 when recorded.
    ASInt32 GetCIDLength(const ASUns8* bytes, ASInt32 count) const;

    // Reads up to a CR or LF (consumed, not stored), keeping the first 255
    // bytes and terminating `line`. False at the end of the stream (or a read
    // error), with what was read terminated.
    static ASBool ReadLine(char line[kLineSize], CVqASStm* stm);

    // Calls visit(bytes, count, text) for every code the map gives text,
    // in the order of their bytes; text is zero-terminated.
    template <class Visit>
    void ForEachCode(Visit&& visit) const;

    // The node's text, zero-terminated.
    const ASUns16* Text() const { return text_; }
    ASBool HasChildren() const { return children_ != nullptr; }

private:
    template <class Visit>
    void VisitCodes(ASUns8 (&bytes)[kMaxCodeBytes], int depth, Visit& visit) const;

    // The node that ends the code at bytes[*pos], advancing *pos past it.
    const CVqToUnicodeTable& Walk(const ASUns8* bytes, ASInt32 count, ASInt32* pos) const;

    ASUns16 text_[kTextUnits];
    VqOneByteMap* children_;
};

// The next level of a node: one node per value of the next byte.
struct VqOneByteMap {
    CVqToUnicodeTable nodes[256];
};

template <class Visit>
void CVqToUnicodeTable::ForEachCode(Visit&& visit) const
{
    ASUns8 bytes[kMaxCodeBytes] = {};
    VisitCodes(bytes, 0, visit);
}

template <class Visit>
void CVqToUnicodeTable::VisitCodes(ASUns8 (&bytes)[kMaxCodeBytes], int depth, Visit& visit) const
{
    if (depth > 0 && text_[0])
        visit(static_cast<const ASUns8*>(bytes), depth, static_cast<const ASUns16*>(text_));
    if (!children_ || depth >= kMaxCodeBytes)
        return;
    for (int b = 0; b < 256; ++b) {
        bytes[depth] = static_cast<ASUns8>(b);
        children_->nodes[b].VisitCodes(bytes, depth + 1, visit);
    }
}
