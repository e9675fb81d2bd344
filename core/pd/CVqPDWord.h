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
    // Where a character of a piece ends: its last byte's end in the piece's
    // bytes, and its advance from the piece's start in text space.
    struct CharEnd {
        ASInt32 byteEnd;
        float advance;
    };
    // Appends a piece: a copy of `style` (whose text matrix is where the
    // piece begins), the bytes, and the piece's box widening the quad.
    // `width` is the piece's advance in text space; `chars`, when given,
    // where each of its characters ends.
    ASBool AddText(const ASUns8* bytes, ASInt32 count, const CVqPDStyle& style, double width,
                   const CharEnd* chars = nullptr, ASInt32 charCount = 0);

    ASInt32 GetNumQuads() const { return 1; }
    void GetQuad(ASFixedQuad* quad) const { *quad = quad_; }
    // The quad of the text's bytes [from, to): from the start of the
    // character that holds byte `from` to the end of the one that holds
    // byte to - 1, so a highlight covers part of a word ("trees" of
    // "trees."). The whole quad when the range holds no character.
    void GetQuadOfBytes(ASInt32 from, ASInt32 to, ASFixedQuad* quad) const;
    // The style of the n-th piece, or null.
    CVqPDStyle* GetStyle(ASInt32 n) const;
    ASInt32 GetNumStyles() const { return static_cast<ASInt32>(pieces_.size()); }

    ASInt32 Index() const { return index_; }
    ASInt32 Length() const { return static_cast<ASInt32>(text_.size()); }
    const ASUns8* Text() const { return text_.data(); }
    // Copies min(length, size) bytes, then a 0 byte when there is room.
    void GetString(char* buffer, ASInt32 size) const;
    // Overwrites the text's last count bytes (its last character) with
    // bytes; nothing when the text is shorter.
    void ReplaceLastChar(const ASUns8* bytes, ASInt32 count);

private:
    static void Widen(ASFixedQuad& quad, const ASFixedQuad& more);
    // The quad of piece k from x0 to x1 along it.
    ASFixedQuad PieceQuad(std::size_t k, double x0, double x1) const;

    ASInt32 index_;
    std::vector<ASUns8> text_;
    ASFixedQuad quad_{};
    // Each piece: its style copy (owned), its end in the text, its advance
    // and its characters' ends (chars_ from firstChar on, charCount of
    // them), in the order added.
    struct Piece {
        CVqPDStyle* style;
        ASInt32 end;
        float width;
        ASInt32 firstChar;
        ASInt32 charCount;
    };
    std::vector<Piece> pieces_;
    std::vector<CharEnd> chars_;
    // Whether quad_ holds a piece's corners: a corner at 0 is a real place.
    bool hasQuad_ = false;
};
