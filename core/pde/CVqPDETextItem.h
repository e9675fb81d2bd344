#pragma once
// One run of shown text: the bytes of one string as they stand in the content
// stream, with the font, text state and text matrix in force when it starts
// (the element matrix, the CTM already applied) and its graphics state.
// Offsets and counts are in bytes of the string, whatever the font's codes.

#include <cstddef>
#include <cstdint>

#include "core/pde/CVqPDEElement.h"

// A run's bytes. The strings of a page are mostly a word or a few: those stay
// in place, and only longer ones take memory of their own.
class CVqPDERunBytes {
public:
    CVqPDERunBytes() = default;
    CVqPDERunBytes(const CVqPDERunBytes&) = delete;
    CVqPDERunBytes& operator=(const CVqPDERunBytes&) = delete;
    ~CVqPDERunBytes() { Free(); }

    const ASUns8* data() const { return OnHeap() ? heap_ : inPlace_; }
    ASUns8* data() { return OnHeap() ? heap_ : inPlace_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Raises std::bad_alloc, the bytes then as they were.
    void Assign(const ASUns8* bytes, std::size_t count);
    // Drops count bytes at offset; both within the bytes.
    void Erase(std::size_t offset, std::size_t count);

private:
    static constexpr std::size_t kInPlace = 16;
    bool OnHeap() const { return size_ > kInPlace; }
    void Free();

    union {
        ASUns8 inPlace_[kInPlace];
        ASUns8* heap_;
    };
    std::uint32_t size_ = 0;
};

class CVqPDETextItem : public CVqPDEElement {
public:
    CVqPDETextItem() : CVqPDEElement(kTextItem) {}
    ~CVqPDETextItem() override;

    // True when the run has text; reported otherwise.
    ASBool IsValid() override;

    // The creation steps in order: text, font, graphics state (a null record
    // keeps the library default), text state, matrix (null keeps identity).
    ASBool Init(const ASUns8* bytes, ASInt32 length, CVqPDEFont* font, const void* gstate, ASInt32 gstateSize,
                const void* textState, ASInt32 textStateSize, const ASFixedMatrix* matrix);

    // Replaces the bytes by a copy (no text for a null or empty string).
    ASBool SetText(const ASUns8* bytes, ASInt32 length);
    // Acquires the new font (null allowed: such a run cannot be measured)
    // and releases the old one.
    ASBool SetFont(CVqPDEFont* font);
    // Copies up to the record's 28 bytes; a null record or size 0 changes
    // nothing.
    ASBool SetTextState(const void* record, ASInt32 size);
    ASBool GetTextState(void* record, ASInt32 size) const;

    ASInt32 GetTextLength() const { return static_cast<ASInt32>(text_.size()); }
    const ASUns8* Text() const { return text_.data(); }
    // Borrowed.
    CVqPDEFont* GetFont() const { return font_; }
    const PDETextStateRecord& TextState() const { return textState_; }

    // Copies min(size, length) bytes from the start; the count copied.
    ASInt32 CopyText(ASUns8* buffer, ASInt32 size) const;
    // Copies at most `size` bytes from `offset`, never past the end; -1,
    // reported, for an offset outside the text.
    ASInt32 CopyTextFrom(ASInt32 offset, ASUns8* buffer, ASInt32 size) const;

    // Width, for a font of size 1 and no spacing, of `count` bytes from
    // `offset`, the count of one-byte spaces among them and (when asked)
    // the count of the font's codes, which character spacing follows.
    ASBool GetWidth(ASInt32 offset, ASInt32 count, double* width, ASInt32* spaces, ASInt32* codes = nullptr);
    // Horizontal distance in text space from the run's start to `offset`
    // (offset == length is the end of the run): widths at the font size,
    // character and word spacing, horizontal scaling.
    ASBool GetOffsetShift(ASInt32 offset, double* shift);
    // The text matrix at `offset`: the run's matrix moved along by the shift.
    ASBool GetMatrixAt(ASInt32 offset, ASFixedMatrix* matrix);
    // The text rendering matrix at `offset` (font size and horizontal
    // scaling applied; the rise is not).
    ASBool GetTextMatrixAt(ASInt32 offset, ASFixedMatrix* matrix);
    // The font's box for size 1 in text space, the same for every
    // character; refused when count exceeds the length.
    ASBool GetCharBox(ASInt32 count, ASFixedRect* box);
    // The character box mapped through the text rendering matrix at offset.
    ASBool GetCharBBox(ASInt32 offset, ASInt32 count, ASFixedRect* rect);
    // Whether (x, y) lies in the box of the character at offset, edges
    // included; a failed test answers false.
    ASBool IsAtPoint(ASInt32 offset, ASFixed x, ASFixed y);
    // Bytes of the font's code that begins at offset (1 for a font that
    // cannot say, never past the end); 0 at or past the end.
    ASInt32 CodeLengthAt(ASInt32 offset);

    // Removes up to `count` bytes from `offset` (cut at the end).
    ASBool RemoveChars(ASInt32 offset, ASInt32 count);
    // Overwrites up to `count` bytes from `offset` (cut at the end); the
    // bytes after them stay.
    ASBool ReplaceChars(ASInt32 offset, const ASUns8* bytes, ASInt32 count);
    // Makes the first `count` bytes the whole text; never longer than it was.
    ASBool ReplaceText(const ASUns8* bytes, ASInt32 count);

private:
    CVqPDERunBytes text_;
    PDETextStateRecord textState_{};
    CVqPDEFont* font_ = nullptr;
};

// For the text slots: true, or raises the last recorded error when `ok` is
// false.
inline ASBool VqPDERaiseUnless(bool ok)
{
    if (!ok)
        CVqLibError::RaiseLast();
    return true;
}
