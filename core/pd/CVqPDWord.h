#pragma once
// A word of the word finder: its text bytes (host encoding, or UTF-16 code
// units), one quad in user space and one style copy per piece of text added.

#include <vector>

#include "core/hft/VqTypes.h"

class CVqPDStyle;

class CVqPDWord {
public:
    explicit CVqPDWord(ASInt32 index);
    ~CVqPDWord();
    CVqPDWord(const CVqPDWord&) = delete;
    CVqPDWord& operator=(const CVqPDWord&) = delete;

    // Empty text, no styles, no quad yet; the index stays.
    void Clear();
    // Appends a piece: a copy of `style` (whose text matrix is where the
    // piece begins), the bytes, and the piece's box widening the quad.
    // `width` is the piece's advance in text space.
    ASBool AddText(const ASUns8* bytes, ASInt32 count, const CVqPDStyle& style, double width);

    ASInt32 GetNumQuads() const { return 1; }
    void GetQuad(ASFixedQuad* quad) const { *quad = quad_; }
    // The style of the n-th piece, or null.
    CVqPDStyle* GetStyle(ASInt32 n) const;
    ASInt32 GetNumStyles() const { return static_cast<ASInt32>(styles_.size()); }

    ASInt32 Index() const { return index_; }
    ASInt32 Length() const { return static_cast<ASInt32>(text_.size()); }
    const ASUns8* Text() const { return text_.data(); }
    // Copies min(length, size) bytes, then a 0 byte when there is room.
    void GetString(char* buffer, ASInt32 size) const;

private:
    ASInt32 index_;
    std::vector<ASUns8> text_;
    std::vector<CVqPDStyle*> styles_;
    ASFixedQuad quad_{};
    // Whether quad_ holds a piece's corners: a corner at 0 is a real place.
    bool hasQuad_ = false;
};
