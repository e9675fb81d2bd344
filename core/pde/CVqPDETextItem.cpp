/*
 * Stores a run's bytes, measures them through the run's font and maps byte offsets to matrices and
 * boxes. Measuring is layered: GetWidth sums font widths, GetOffsetShift adds size, spacing and
 * scaling, the two matrix getters turn that shift into a matrix, and GetCharBBox puts the font's
 * box through it. Edits touch the bytes alone, so later measurements start from the same matrix.
 * Failing methods report and return false or -1; the service functions check the item's type first
 * and, IsAtPoint aside, turn such a result into a raise.
 */
#include "core/pde/CVqPDETextItem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/as/CVqFixed.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEFont.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::D;
using vq::core::F;

ASDoubleMatrix ToDouble(const ASFixedMatrix& m) { return {D(m.a), D(m.b), D(m.c), D(m.d), D(m.h), D(m.v)}; }

// `first` then the run's matrix, rounded to fixed entries.
ASFixedMatrix FollowedBy(const ASDoubleMatrix& first, const ASFixedMatrix& run)
{
    // The product is taken in double so that rounding to fixed happens once, at the end.
    const ASDoubleMatrix second = ToDouble(run);
    ASDoubleMatrix r;
    ASDoubleMatrixMultiply(&r, &first, &second);
    return {F(r.a), F(r.b), F(r.c), F(r.d), F(r.h), F(r.v)};
}

}  // namespace

void CVqPDERunBytes::Free()
{
    // OnHeap() reads size_, so the block must go before size_ is zeroed; afterwards the union
    // counts as in-place storage.
    if (OnHeap())
        delete[] heap_;
    size_ = 0;
}

void CVqPDERunBytes::Assign(const ASUns8* bytes, std::size_t count)
{
    // size_ has 32 bits; a larger count would be cut and could make a heap block pass for in-place
    // bytes.
    if (count > 0xFFFFFFFFu)
        throw std::bad_alloc();
    if (count > kInPlace) {
        // Allocated and filled before Free(), so a failed allocation leaves the old bytes, and a
        // source inside the old block is still readable while it is copied.
        auto* next = new ASUns8[count];
        std::memcpy(next, bytes, count);
        Free();
        heap_ = next;
    } else {
        // The source may lie in these very bytes.
        ASUns8 next[kInPlace];
        // A count of 0 may come with a null pointer, which memcpy must not be given.
        if (count > 0)
            std::memcpy(next, bytes, count);
        Free();
        if (count > 0)
            std::memcpy(inPlace_, next, count);
    }
    // Set last, because the size also decides which union member is live.
    size_ = static_cast<std::uint32_t>(count);
}

void CVqPDERunBytes::Erase(std::size_t offset, std::size_t count)
{
    // Closes the gap in place and returns to in-place storage once the rest fits. With 20 bytes,
    // erasing 6 at offset 4 moves the last 10 down to offset 4; the 14 left are at most 16, so the
    // heap block is given up. A rest above 16 keeps its block at the old capacity.
    if (count == 0)
        return;
    ASUns8* bytes = data();
    std::memmove(bytes + offset, bytes + offset + count, size_ - offset - count);
    const std::size_t left = size_ - count;
    if (OnHeap() && left <= kInPlace) {
        // inPlace_ and heap_ share storage: copying straight into inPlace_ would overwrite the
        // pointer that still has to be deleted, hence the detour through the stack.
        ASUns8 kept[kInPlace];
        std::memcpy(kept, bytes, left);
        delete[] heap_;
        std::memcpy(inPlace_, kept, left);
    }
    size_ = static_cast<std::uint32_t>(left);
}

// Gives back the reference SetFont took; the bytes are freed by text_ itself.
CVqPDETextItem::~CVqPDETextItem() { ReleaseRef(font_); }

ASBool CVqPDETextItem::IsValid()
{
    // Looks at the bytes alone: a run without a font still passes here, although it cannot be
    // measured.
    if (text_.empty()) {
        VQ_REPORT("The text from a text item is NULL.", kVqErrBadParameter, 0);
        return false;
    }
    return true;
}

ASBool CVqPDETextItem::Init(const ASUns8* bytes, ASInt32 length, CVqPDEFont* font, const void* gstate,
                            ASInt32 gstateSize, const void* textState, ASInt32 textStateSize,
                            const ASFixedMatrix* matrix)
{
    // Stops at the first step that fails and undoes nothing, so a run whose Init failed may
    // already hold text and a font; its destructor releases them.
    if (!SetText(bytes, length) || !SetFont(font))
        return false;
    // A size of 0 or less is skipped like a null record, so it does not count as a failure.
    if (gstate && gstateSize > 0 && !SetGState(gstate, gstateSize))
        return false;
    if (!SetTextState(textState, textStateSize))
        return false;
    return !matrix || SetMatrix(matrix);
}

ASBool CVqPDETextItem::SetText(const ASUns8* bytes, ASInt32 length)
{
    // Refused before the cast to size_t, where -1 would become a huge count.
    if (length < 0) {
        VQ_REPORT("Cannot set the text.", kVqErrInternalError, 0);
        return false;
    }
    try {
        // Null bytes give an empty text whatever the length says.
        text_.Assign(bytes, bytes ? static_cast<std::size_t>(length) : 0);
    } catch (const std::bad_alloc&) {
        // The exception ends here, so callers see only a false result; the old text is still in
        // place.
        VQ_REPORT("Cannot set the text.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDETextItem::SetFont(CVqPDEFont* font)
{
    if (!ReplaceRef(font_, font)) {
        VQ_REPORT("SetFont error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

ASBool CVqPDETextItem::SetTextState(const void* record, ASInt32 size)
{
    if (!record || size == 0)
        return true;
    if (size < 0) {
        VQ_REPORT("SetTextState error.", kVqErrInternalError, 0);
        return false;
    }
    // A shorter record overwrites just the leading bytes and the remaining fields keep their
    // values; a longer one is cut at the record's size.
    std::memcpy(&textState_, record, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof textState_));
    return true;
}

ASBool CVqPDETextItem::GetTextState(void* record, ASInt32 size) const
{
    if (!record || size < 0) {
        VQ_REPORT("GetTextState error.", kVqErrInternalError, 0);
        return false;
    }
    // Bytes of the caller's buffer beyond the record's size are left unwritten.
    std::memcpy(record, &textState_, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof textState_));
    return true;
}

ASInt32 CVqPDETextItem::CopyText(ASUns8* buffer, ASInt32 size) const
{
    if (!buffer || size < 0) {
        VQ_REPORT("CopyText error.", kVqErrInternalError, 0);
        return -1;
    }
    // No terminating zero is added, so the caller needs the returned count.
    const ASInt32 n = std::min(size, GetTextLength());
    if (n > 0)
        std::memcpy(buffer, text_.data(), static_cast<std::size_t>(n));
    return n;
}

ASInt32 CVqPDETextItem::CopyTextFrom(ASInt32 offset, ASUns8* buffer, ASInt32 size) const
{
    // An offset equal to the length is refused as well, so an empty run fails at any offset.
    if (!buffer || size < 0 || offset < 0 || offset >= GetTextLength()) {
        VQ_REPORT("CopyTextFromPosition error.", kVqErrInternalError, 0);
        return -1;
    }
    const ASInt32 n = std::min(size, GetTextLength() - offset);
    std::memcpy(buffer, text_.data() + offset, static_cast<std::size_t>(n));
    return n;
}

ASBool CVqPDETextItem::GetWidth(ASInt32 offset, ASInt32 count, double* width, ASInt32* spaces, ASInt32* codes)
{
    // Compared by subtraction because offset + count could overflow. Offset equal to the length
    // passes with a count of 0.
    if (offset < 0 || count < 0 || count > GetTextLength() - offset) {
        VQ_REPORT("GetWidth error, wrong charOffset param.", kVqErrBadParameter, 0);
        return false;
    }
    *width = 0.0;
    *spaces = 0;
    if (codes)
        *codes = 0;
    // Answered before the font is looked at, so a run without a font still has a width of 0 at its
    // start.
    if (count == 0)
        return true;
    if (!font_) {
        VQ_REPORT("GetWidth error, the text item has no font.", kVqErrInternalError, 0);
        return false;
    }
    const ASUns8* bytes = text_.data() + offset;
    // The sum is in thousandths of the font size: 1500 gives a width of 1.5. A negative sum means
    // failure.
    const ASInt32 sum = font_->SumWidths(bytes, count, spaces);
    if (sum < 0)
        return false;
    *width = sum * 0.001;
    // Stepped as the sum steps: a code that cannot be read counts one byte.
    if (codes && font_->HasOneByteCodes()) {
        *codes = count;
        return true;
    }
    // The minimum of 1 also guarantees that the loop ends. Four bytes of two-byte codes take two
    // steps, so codes becomes 2 while count is 4.
    for (ASInt32 p = 0; codes && p < count; ++*codes)
        p += std::max<ASInt32>(font_->GetCodeLength(bytes + p, count - p), 1);
    return true;
}

ASInt32 CVqPDETextItem::CodeLengthAt(ASInt32 offset)
{
    const ASInt32 left = GetTextLength() - offset;
    if (offset < 0 || left <= 0)
        return 0;
    // At least 1, so that a caller stepping through the text moves on, and at most what is left: a
    // two-byte code cut off at the last byte gives 1. Without a font a code is one byte.
    const ASInt32 n = font_ ? font_->GetCodeLength(text_.data() + offset, left) : 1;
    return std::clamp<ASInt32>(n, 1, left);
}

ASBool CVqPDETextItem::GetOffsetShift(ASInt32 offset, double* shift)
{
    // Measures the bytes before offset. Character spacing counts once per code, word spacing once
    // per space, and hScale is a percentage over the whole sum. With width 1.5, size 12, 3 codes
    // at spacing 1 and 1 space at spacing 2, the shift is 18 + 3 + 2 = 23, or 11.5 at hScale 50.
    double w = 0.0;
    ASInt32 s = 0;
    ASInt32 codes = 0;
    if (!GetWidth(0, offset, &w, &s, &codes))
        return false;
    const PDETextStateRecord& ts = textState_;
    *shift = (w * D(ts.fontSize) + codes * D(ts.charSpacing) + s * D(ts.wordSpacing)) * D(ts.hScale) / 100.0;
    return true;
}

ASBool CVqPDETextItem::GetMatrixAt(ASInt32 offset, ASFixedMatrix* matrix)
{
    // At the start the run's own matrix: the product below gives it back
    // exactly, and every run written asks for it.
    if (offset == 0) {
        *matrix = Matrix();
        return true;
    }
    // The shift is applied before the run's matrix, so it follows the run's own direction and
    // scale: a shift of 10 under a matrix with a = 2 and h = 100 gives h = 120.
    double tx = 0.0;
    if (!GetOffsetShift(offset, &tx)) {
        VQ_REPORT("GetMatrix error.", kVqErrInternalError, 0);
        return false;
    }
    *matrix = FollowedBy({1, 0, 0, 1, tx, 0}, Matrix());
    return true;
}

ASBool CVqPDETextItem::GetTextMatrixAt(ASInt32 offset, ASFixedMatrix* matrix)
{
    // No shortcut at offset 0 as in GetMatrixAt, since font size and scaling must be applied there
    // too.
    double tx = 0.0;
    if (!GetOffsetShift(offset, &tx)) {
        VQ_REPORT("GetTextMatrix error.", kVqErrInternalError, 0);
        return false;
    }
    // Horizontal scaling acts on x alone: size 12 at hScale 50 gives a = 6 and d = 12. The shift
    // already contains both factors and goes in as it is.
    const double size = D(textState_.fontSize);
    *matrix = FollowedBy({size * D(textState_.hScale) / 100.0, 0, 0, size, tx, 0}, Matrix());
    return true;
}

ASBool CVqPDETextItem::GetCharBox(ASInt32 count, ASFixedRect* box)
{
    // The count is only checked; it does not widen the box.
    if (count < 0 || count > GetTextLength()) {
        VQ_REPORT("GetBBox error, wrong charOffset param.", kVqErrBadParameter, 0);
        return false;
    }
    if (!font_) {
        VQ_REPORT("GetBBox error, the text item has no font.", kVqErrInternalError, 0);
        return false;
    }
    // The font's box is in thousandths, so an edge at -200 becomes -0.2.
    ASFixedRect b{};
    if (!font_->GetFontBBox(&b))
        return false;
    *box = {F(D(b.left) * 0.001), F(D(b.top) * 0.001), F(D(b.right) * 0.001), F(D(b.bottom) * 0.001)};
    return true;
}

ASBool CVqPDETextItem::GetCharBBox(ASInt32 offset, ASInt32 count, ASFixedRect* rect)
{
    ASFixedRect box;
    ASFixedMatrix m;
    // The offset is checked by the matrix step, which accepts the length itself and then places
    // the box at the end of the run. The result is one character box even for a larger count.
    if (!GetCharBox(count, &box) || !GetTextMatrixAt(offset, &m))
        return false;
    VqASFixedMatrixTransformRect(rect, &m, &box);
    return true;
}

ASBool CVqPDETextItem::IsAtPoint(ASInt32 offset, ASFixed x, ASFixed y)
{
    ASFixedRect r;
    // The count of 1 makes an empty run fail. False can mean a miss or a failure; only the
    // reported error tells them apart.
    if (!GetCharBBox(offset, 1, &r)) {
        VQ_REPORT("IsAtPoint error.", kVqErrInternalError, 0);
        return false;
    }
    return r.left <= x && x <= r.right && r.bottom <= y && y <= r.top;
}

ASBool CVqPDETextItem::RemoveChars(ASInt32 offset, ASInt32 count)
{
    // The run's matrix is not moved: after removing bytes at the front, the rest is shown from the
    // run's old start. Removing the whole text is allowed and leaves a run that IsValid refuses.
    if (offset < 0 || offset >= GetTextLength() || count < 0) {
        VQ_REPORT("RemoveChars error.", kVqErrInternalError, 0);
        return false;
    }
    // Keeps to Erase's precondition: with 10 bytes, offset 7 and count 9, three bytes go.
    count = std::min(count, GetTextLength() - offset);
    text_.Erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    return true;
}

ASBool CVqPDETextItem::ReplaceChars(ASInt32 offset, const ASUns8* bytes, ASInt32 count)
{
    // A count of 0 is an error here, while RemoveChars accepts it. Code boundaries are not looked
    // at, so with longer codes the caller must replace whole ones.
    if (!bytes || count <= 0 || offset < 0 || offset >= GetTextLength()) {
        VQ_REPORT("ReplaceChars error.", kVqErrInternalError, 0);
        return false;
    }
    count = std::min(count, GetTextLength() - offset);
    // memmove, as the source may be part of this same text.
    std::memmove(text_.data() + offset, bytes, static_cast<std::size_t>(count));
    return true;
}

ASBool CVqPDETextItem::ReplaceText(const ASUns8* bytes, ASInt32 count)
{
    if (!bytes || count <= 0 || count > GetTextLength()) {
        VQ_REPORT("ReplaceText error.", kVqErrInternalError, 0);
        return false;
    }
    // Written before the tail is dropped, because Erase may free the block the source lies in.
    // Replacing 20 bytes by 5 overwrites the first 5, then erases 15 at offset 5.
    std::memmove(text_.data(), bytes, static_cast<std::size_t>(count));
    text_.Erase(static_cast<std::size_t>(count), text_.size() - static_cast<std::size_t>(count));
    return true;
}

// Table services.

namespace {

CVqPDETextItem* ItemOf(PDETextItem item)
{
    // Must run inside a VQ_SERVICE body and before the item is used; its result is not looked at,
    // so a refusal has to leave by a raise.
    VqPDECheckType(item, CVqPDEObject::kTextItem);
    return item;
}

}  // namespace

PDEFont VqPDETextItemGetFont(PDETextItem item)
{
    // No reference is added for the caller, and the result is null for a run created without a
    // font.
    return VQ_SERVICE("VqPDETextItemGetFont", [&]() { return ItemOf(item)->GetFont(); });
}

ASBool VqPDETextItemGetTextMatrix(PDETextItem item, ASInt32 offset, ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextItemGetTextMatrix", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!matrix)
            VQ_BAD_PARAM("VqPDETextItemGetTextMatrix");
        return VqPDERaiseUnless(run->GetTextMatrixAt(offset, matrix));
    });
}

ASBool VqPDETextItemGetTextState(PDETextItem item, PDETextStateRecord* state, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextItemGetTextState", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!state)
            VQ_BAD_PARAM("VqPDETextItemGetTextState");
        return VqPDERaiseUnless(run->GetTextState(state, size));
    });
}

ASInt32 VqPDETextItemGetTextLen(PDETextItem item)
{
    // Counts bytes, not codes of the font.
    return VQ_SERVICE("VqPDETextItemGetTextLen", [&]() { return ItemOf(item)->GetTextLength(); });
}

ASInt32 VqPDETextItemCopyText(PDETextItem item, ASUns8* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextItemCopyText", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!buffer)
            VQ_BAD_PARAM("VqPDETextItemCopyText");
        const ASInt32 n = run->CopyText(buffer, size);
        // Turns the -1 of CopyText into a raise, so a count that reaches the caller is 0 or more.
        VqPDERaiseUnless(n >= 0);
        return n;
    });
}

ASBool VqPDETextItemIsAtPoint(PDETextItem item, ASInt32 offset, ASFixed x, ASFixed y)
{
    // Not wrapped in VqPDERaiseUnless: false is an ordinary answer here, so a failed test is
    // returned and not raised.
    return VQ_SERVICE("VqPDETextItemIsAtPoint", [&]() -> ASBool { return ItemOf(item)->IsAtPoint(offset, x, y); });
}

ASBool VqPDETextItemGetGState(PDETextItem item, PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextItemGetGState", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!buffer)
            VQ_BAD_PARAM("VqPDETextItemGetGState");
        return VqPDERaiseUnless(run->GetGState(buffer, size));
    });
}

ASBool VqPDETextItemGetMatrix(PDETextItem item, ASInt32 offset, ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextItemGetMatrix", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!matrix)
            VQ_BAD_PARAM("VqPDETextItemGetMatrix");
        return VqPDERaiseUnless(run->GetMatrixAt(offset, matrix));
    });
}

void VqPDETextItemGetCharBBox(PDETextItem item, ASInt32 offset, ASInt32 count, ASFixedRect* bbox)
{
    VQ_SERVICE("VqPDETextItemGetCharBBox", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!bbox)
            VQ_BAD_PARAM("VqPDETextItemGetCharBBox");
        // With no return value, a raise is the one sign of failure; bbox is then not filled.
        VqPDERaiseUnless(run->GetCharBBox(offset, count, bbox));
    });
}

PDETextItem VqPDETextItemCreate(const ASUns8* bytes, ASInt32 length, PDEFont font, const PDEGState* gstate,
                                ASInt32 gstateSize, const PDETextStateRecord* textState, ASInt32 textStateSize,
                                const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextItemCreate", [&]() {
        // A null font is allowed at creation, so the type is checked only when there is one.
        if (font)
            VqPDECheckType(font, CVqPDEObject::kFont);
        return VqPDENewObject<CVqPDETextItem>([&](CVqPDETextItem* run) {
            return run->Init(bytes, length, font, gstate, gstateSize, textState, textStateSize, matrix);
        });
    });
}

ASBool VqPDETextItemSetFont(PDETextItem item, PDEFont font)
{
    return VQ_SERVICE("VqPDETextItemSetFont", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        // Unlike creation, a null font is refused, so this service cannot take a run's font away.
        if (!font)
            VQ_BAD_PARAM("VqPDETextItemSetFont");
        VqPDECheckType(font, CVqPDEObject::kFont);
        return VqPDERaiseUnless(run->SetFont(font));
    });
}

ASBool VqPDETextItemSetMatrix(PDETextItem item, const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextItemSetMatrix", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!matrix)
            VQ_BAD_PARAM("VqPDETextItemSetMatrix");
        return VqPDERaiseUnless(run->SetMatrix(matrix));
    });
}

// The same operation under the name callers of the text matrix look for.
ASBool VqPDETextItemSetTextMatrix(PDETextItem item, const ASFixedMatrix* matrix)
{
    // The value expected is that of VqPDETextItemGetMatrix, not of VqPDETextItemGetTextMatrix,
    // which includes font size and scaling. At size 12 and hScale 100, an identity matrix reads
    // there as a = 12; setting that back would make it read 144.
    return VqPDETextItemSetMatrix(item, matrix);
}

ASBool VqPDETextItemSetTextState(PDETextItem item, const PDETextStateRecord* state, ASInt32 size)
{
    // A null state is no error: SetTextState takes it as no change.
    return VQ_SERVICE("VqPDETextItemSetTextState",
                      [&]() { return VqPDERaiseUnless(ItemOf(item)->SetTextState(state, size)); });
}

ASBool VqPDETextItemSetGState(PDETextItem item, const PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextItemSetGState", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        if (!buffer)
            VQ_BAD_PARAM("VqPDETextItemSetGState");
        return VqPDERaiseUnless(run->SetGState(buffer, size));
    });
}

ASBool VqPDETextItemReplaceText(PDETextItem item, const ASUns8* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqPDETextItemReplaceText", [&]() {
        CVqPDETextItem* run = ItemOf(item);
        // Checked ahead of ReplaceText so that null is raised as a bad parameter.
        if (!bytes)
            VQ_BAD_PARAM("VqPDETextItemReplaceText");
        return VqPDERaiseUnless(run->ReplaceText(bytes, length));
    });
}

ASBool VqPDETextItemReplaceChars(PDETextItem item, ASInt32 offset, const ASUns8* bytes, ASInt32 length)
{
    return VQ_SERVICE("VqPDETextItemReplaceChars",
                      [&]() { return VqPDERaiseUnless(ItemOf(item)->ReplaceChars(offset, bytes, length)); });
}

ASBool VqPDETextItemRemoveChars(PDETextItem item, ASInt32 offset, ASInt32 count)
{
    // A count past the end is cut and succeeds; a negative count or an offset outside the text
    // raises.
    return VQ_SERVICE("VqPDETextItemRemoveChars",
                      [&]() { return VqPDERaiseUnless(ItemOf(item)->RemoveChars(offset, count)); });
}
