/*
 * Treats a text element as a list of runs and answers questions about it by run or by byte offset
 * across all runs. Locate turns either kind of index into a run and a byte inside it, and the
 * measuring methods work from there; boxes are built from quads, and quads from the run's text
 * matrix and widths. Edits by byte split or trim runs so that whole runs can be inserted or
 * removed. Methods signal failure with false, null or -1, which most services turn into a raised
 * error.
 */
#include "core/pde/CVqPDEText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "core/as/CVqFixed.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::D;
using vq::core::F;

// The flags are compared as a whole, not bit by bit: any value other than exactly kPDETextRun
// means that the index is a byte offset.
bool ByRun(ASUns32 flags) { return flags == kPDETextRun; }

void ReportNoRun() { VQ_REPORT("Cannot fetch an element with specific index.", kVqErrInternalError, 0); }

}  // namespace

CVqPDETextItem* CVqPDEText::Run(ASInt32 index)
{
    CVqPDEElement* child = GetChild(index);
    if (!child)
        return nullptr;
    // The type check is what makes the cast below valid, since the child list deals in plain
    // elements.
    if (child->GetType() != kTextItem) {
        ReportNoRun();
        return nullptr;
    }
    return static_cast<CVqPDETextItem*>(child);
}

ASInt32 CVqPDEText::NumBytes()
{
    // Lengths are added in 64 bits so that a total beyond ASInt32 is detected rather than
    // overflowing; an empty text gives 0, and -1 is left to mean failure.
    std::int64_t total = 0;
    for (ASInt32 i = 0; i < NumRuns(); ++i) {
        CVqPDETextItem* run = Run(i);
        if (!run)
            return -1;
        total += run->GetTextLength();
    }
    if (total > std::numeric_limits<ASInt32>::max()) {
        VQ_REPORT("Cannot get the number of elements.", kVqErrInternalError, 0);
        return -1;
    }
    return static_cast<ASInt32>(total);
}

ASInt32 CVqPDEText::RunOffset(ASInt32 index)
{
    // An index equal to the number of runs is allowed and gives the total length: with runs of 3
    // and 5 bytes, indexes 0, 1 and 2 give 0, 3 and 8.
    if (index < 0 || index > NumRuns()) {
        ReportNoRun();
        return -1;
    }
    std::int64_t offset = 0;
    for (ASInt32 i = 0; i < index; ++i) {
        CVqPDETextItem* run = Run(i);
        if (!run)
            return -1;
        offset += run->GetTextLength();
    }
    if (offset > std::numeric_limits<ASInt32>::max()) {
        ReportNoRun();
        return -1;
    }
    return static_cast<ASInt32>(offset);
}

// Finds the run that holds a byte and the byte's place inside it. With runs of 3 and 5 bytes,
// offset 4 passes the first end at 3, stops at the second end at 8, and gives run 1 with inner 4 -
// (8 - 5) = 1. An offset equal to the total lies in no run and fails, leaving inner untouched.
ASInt32 CVqPDEText::RunForChar(ASInt32 offset, ASInt32* inner)
{
    if (offset >= 0) {
        std::int64_t end = 0;
        for (ASInt32 i = 0; i < NumRuns(); ++i) {
            CVqPDETextItem* run = Run(i);
            if (!run)
                return -1;
            end += run->GetTextLength();
            // The strict comparison steps over empty runs, whose end never exceeds an offset that
            // the runs before them did not reach.
            if (end > offset) {
                *inner = static_cast<ASInt32>(offset - (end - run->GetTextLength()));
                return i;
            }
        }
    }
    ReportNoRun();
    return -1;
}

// The common entry for both ways of indexing: a run index yields the run with inner 0, its first
// byte, while a byte offset also yields the position within the run. Null means that nothing was
// found.
CVqPDETextItem* CVqPDEText::Locate(ASUns32 flags, ASInt32 index, ASInt32* inner)
{
    *inner = 0;
    if (ByRun(flags))
        return Run(index);
    const ASInt32 r = RunForChar(index, inner);
    return r < 0 ? nullptr : Run(r);
}

ASBool CVqPDEText::MatrixOf(ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix)
{
    ASInt32 inner = 0;
    CVqPDETextItem* run = Locate(flags, index, &inner);
    return run && run->GetMatrixAt(inner, matrix);
}

ASBool CVqPDEText::TextMatrixOf(ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix)
{
    ASInt32 inner = 0;
    CVqPDETextItem* run = Locate(flags, index, &inner);
    return run && run->GetTextMatrixAt(inner, matrix);
}

ASBool CVqPDEText::AdvanceOf(ASUns32 flags, ASInt32 index, ASFixedPoint* advance)
{
    ASInt32 inner = 0;
    CVqPDETextItem* run = Locate(flags, index, &inner);
    if (!run)
        return false;
    // A character is the whole code that begins at its byte: a composite
    // font's code of two bytes measures as one glyph, never as halves.
    const ASInt32 n = ByRun(flags) ? run->GetTextLength() : run->CodeLengthAt(inner);
    double w = 0.0;
    ASInt32 s = 0;
    ASInt32 codes = 0;
    // Besides the width, GetWidth fills the two counts that multiply the character and word
    // spacing; the vertical part of the advance is always 0.
    if (!run->GetWidth(inner, n, &w, &s, &codes))
        return false;
    const PDETextStateRecord& ts = run->TextState();
    *advance = {F(w + codes * D(ts.charSpacing) + s * D(ts.wordSpacing)), 0};
    return true;
}

// Builds the corners in the space of the text matrix at the first byte, then maps each one through
// that matrix, so rotated or skewed text gives a true quad rather than an upright box.
ASBool CVqPDEText::QuadOf(ASUns32 flags, ASInt32 index, ASFixedQuad* quad)
{
    ASInt32 inner = 0;
    CVqPDETextItem* run = Locate(flags, index, &inner);
    ASFixedMatrix m;
    if (!run || !run->GetTextMatrixAt(inner, &m))
        return false;
    const ASInt32 n = ByRun(flags) ? run->GetTextLength() : run->CodeLengthAt(inner);
    ASFixedRect box;
    double w = 0.0;
    ASInt32 s = 0;
    ASInt32 codes = 0;
    // Only the top and bottom of this box are used; the quad runs from 0 to the measured width,
    // whatever the box's own left and right are.
    if (!run->GetCharBox(n, &box) || !run->GetWidth(inner, n, &w, &s, &codes))
        return false;
    if (ByRun(flags)) {
        // The spacing lies in unscaled text space while the matrix scales by
        // the font size: divided by it, the quad ends where the next run's
        // text would start.
        const PDETextStateRecord& ts = run->TextState();
        const double size = D(ts.fontSize);
        // A font size of 0 would divide by zero, so the spacing is then left out. Otherwise a
        // width of 1.2 with two codes, character spacing 1, no word spacing and size 10 becomes
        // 1.2 + 2 / 10 = 1.4.
        if (size != 0.0)
            w += (codes * D(ts.charSpacing) + s * D(ts.wordSpacing)) / size;
    }
    const ASFixed right = F(w);
    const ASFixedPoint corners[4] = {{0, box.top}, {right, box.top}, {0, box.bottom}, {right, box.bottom}};
    ASFixedPoint* out[4] = {&quad->tl, &quad->tr, &quad->bl, &quad->br};
    for (int i = 0; i < 4; ++i)
        VqASFixedMatrixTransform(out[i], &m, &corners[i]);
    return true;
}

ASBool CVqPDEText::BBoxOf(ASUns32 flags, ASInt32 index, ASFixedRect* rect)
{
    ASFixedQuad q;
    if (!QuadOf(flags, index, &q))
        return false;
    // Under a rotation or a flip any corner can be outermost, so the extremes are taken over all
    // four instead of trusting the corner names.
    const ASFixed xs[4] = {q.tl.h, q.tr.h, q.bl.h, q.br.h};
    const ASFixed ys[4] = {q.tl.v, q.tr.v, q.bl.v, q.br.v};
    *rect = {*std::min_element(xs, xs + 4), *std::max_element(ys, ys + 4), *std::max_element(xs, xs + 4),
             *std::min_element(ys, ys + 4)};
    return true;
}

ASBool CVqPDEText::GetBBox(ASFixedRect* rect)
{
    // Starting from the first run keeps the box free of an arbitrary origin. It also means that a
    // text without runs has no box and answers false.
    if (!BBoxOf(kPDETextRun, 0, rect))
        return false;
    for (ASInt32 i = 1; i < NumRuns(); ++i) {
        ASFixedRect r;
        if (!BBoxOf(kPDETextRun, i, &r))
            return false;
        rect->left = std::min(rect->left, r.left);
        rect->right = std::max(rect->right, r.right);
        rect->top = std::max(rect->top, r.top);
        rect->bottom = std::min(rect->bottom, r.bottom);
    }
    return true;
}

ASBool CVqPDEText::IsAtPoint(ASUns32 flags, ASInt32 index, ASFixed x, ASFixed y)
{
    // A byte is tested by its run, whereas a whole run is tested below against its upright box
    // with all edges included, so a point beside rotated text can still count as a hit.
    if (!ByRun(flags)) {
        ASInt32 inner = 0;
        CVqPDETextItem* run = Locate(flags, index, &inner);
        if (!run) {
            VQ_REPORT("IsAtPoint error.", kVqErrInternalError, 0);
            return false;
        }
        return run->IsAtPoint(inner, x, y);
    }
    ASFixedRect r;
    return BBoxOf(flags, index, &r) && r.left <= x && x <= r.right && r.bottom <= y && y <= r.top;
}

// Copies without a size limit of its own: the buffer needs one byte for a byte offset, or the
// run's full length for a run index. Answers the bytes copied, or -1.
ASInt32 CVqPDEText::TextOf(ASUns32 flags, ASInt32 index, ASUns8* buffer)
{
    ASInt32 inner = 0;
    CVqPDETextItem* run = Locate(flags, index, &inner);
    if (!run)
        return -1;
    if (!ByRun(flags))
        return run->CopyTextFrom(inner, buffer, 1);
    // An empty run answers 0 here, so that it is not taken for a failed copy.
    return run->GetTextLength() == 0 ? 0 : run->CopyTextFrom(0, buffer, run->GetTextLength());
}

// Inserts a run before the given run or byte. With one run of 5 bytes and index 2, the run is
// split after byte 1 into pieces of 2 and 3 bytes, and the new run goes between them at index 1.
ASBool CVqPDEText::Add(ASUns32 flags, ASInt32 index, CVqPDETextItem* run)
{
    if (ByRun(flags))
        return InsertChild(index, run);
    const ASInt32 total = NumBytes();
    if (total < 0)
        return false;
    // An offset at or past the end appends. This also covers an empty text, where RunForChar would
    // find nothing.
    if (index >= total)
        return InsertChild(kLastIndex, run);
    ASInt32 inner = 0;
    const ASInt32 r = RunForChar(index, &inner);
    if (r < 0)
        return false;
    // The byte already starts a run, so no split is needed.
    if (inner == 0)
        return InsertChild(r, run);
    // SplitRunAt takes the last byte of the front piece, hence index - 1; as inner is above 0,
    // that byte lies in the same run r.
    return SplitRunAt(index - 1) && InsertChild(r + 1, run);
}

// Ends a run after the byte at this offset and moves what follows into a new run just behind it.
// In a run of 5 bytes, k = 2 leaves 3 bytes and moves 2.
ASBool CVqPDEText::SplitRunAt(ASInt32 offset)
{
    ASInt32 k = 0;
    const ASInt32 r = RunForChar(offset, &k);
    CVqPDETextItem* run = r < 0 ? nullptr : Run(r);
    if (!run)
        return false;
    const ASInt32 tailLength = run->GetTextLength() - k - 1;
    // The byte is already the last of its run, so the boundary exists and no empty run is created.
    if (tailLength == 0)
        return true;

    // The tail goes into the list before the run loses it, so a failure
    // leaves the text as it was.
    std::vector<ASUns8> tail;
    ASFixedMatrix at;
    PDEGState gstate;
    try {
        tail.resize(static_cast<std::size_t>(tailLength));
    } catch (const std::bad_alloc&) {
        VQ_REPORT("CopyTextFromPosition error.", kVqErrOutOfMemory, 0);
        return false;
    }
    // The matrix is read at the tail's first byte, so the new run starts where that text already
    // stood; font, graphics state and text state come from the old run.
    if (run->CopyTextFrom(k + 1, tail.data(), tailLength) != tailLength || !run->GetMatrixAt(k + 1, &at) ||
        !run->GetGState(&gstate, sizeof gstate))
        return false;
    auto* next = new (std::nothrow) CVqPDETextItem();
    if (!next) {
        VQ_REPORT("Out of memory.", kVqErrOutOfMemory, 0);
        return false;
    }
    const PDETextStateRecord state = run->TextState();
    if (!next->Init(tail.data(), tailLength, run->GetFont(), &gstate, sizeof gstate, &state, sizeof state, &at) ||
        !InsertChild(r + 1, next)) {
        // The new run still has count 0 and this method as its one owner, so it is deleted
        // directly.
        delete next;
        return false;
    }
    // The list now holds the only lasting reference.
    ReleaseRef(next);
    return run->RemoveChars(k + 1, tailLength);
}

// Removes whole runs, or a range of bytes that may cross runs. For runs of 3, 5 and 4 bytes, index
// 2 and count 7 give end 9: one byte leaves the front of the last run, the middle run goes
// entirely, and the first run loses its third byte.
ASBool CVqPDEText::Remove(ASUns32 flags, ASInt32 index, ASInt32 count)
{
    if (ByRun(flags))
        return RemoveChildren(index, count);
    // Removing nothing succeeds before the index is looked at, so even an offset outside the text
    // is accepted.
    if (count == 0)
        return true;
    // The end is computed in 64 bits, so a large index plus count is refused instead of wrapping.
    const std::int64_t end = std::int64_t{index} + count;
    if (count < 0 || end > std::numeric_limits<ASInt32>::max()) {
        ReportNoRun();
        return false;
    }
    ASInt32 inner = 0;
    const ASInt32 first = RunForChar(index, &inner);
    // Both ends are located before anything is changed, so a range that reaches past the text
    // fails with the text intact. The value of inner is not needed here.
    const ASInt32 last = first < 0 ? -1 : RunForChar(static_cast<ASInt32>(end - 1), &inner);
    if (last < 0)
        return false;
    // From the last run back, so the indexes ahead stay valid.
    const ASInt32 lastStart = RunOffset(last);
    if (lastStart < 0)
        return false;
    std::int64_t start = lastStart;
    for (ASInt32 i = last; i >= first; --i) {
        CVqPDETextItem* run = Run(i);
        if (!run)
            return false;
        // A run starts its own length before the run behind it, so the start is carried backwards
        // without summing the list again or depending on runs already removed.
        if (i < last)
            start -= run->GetTextLength();
        const ASInt32 length = run->GetTextLength();
        // The range is cut to this run: from is clamped at its first byte and to at its length,
        // both counted from the run's start.
        const auto from = static_cast<ASInt32>(std::max<std::int64_t>(index - start, 0));
        const auto to = static_cast<ASInt32>(std::min<std::int64_t>(end - start, length));
        // A fully covered run is taken out of the list rather than left behind empty; empty runs
        // between the first and the last go the same way.
        const bool ok = from == 0 && to == length ? RemoveChildren(i, 1) : run->RemoveChars(from, to - from);
        if (!ok)
            return false;
    }
    return true;
}

// Table services.

namespace {

// Raises for a null handle or another kind of object, so the services can use the result at once.
CVqPDEText* TextOfHandle(PDEText text)
{
    VqPDECheckType(text, CVqPDEObject::kText);
    return text;
}

}  // namespace

ASInt32 VqPDETextGetNumBytes(PDEText text)
{
    return VQ_SERVICE("VqPDETextGetNumBytes", [&]() {
        const ASInt32 n = TextOfHandle(text)->NumBytes();
        VqPDERaiseUnless(n >= 0);
        return n;
    });
}

ASInt32 VqPDETextGetNumRuns(PDEText text)
{
    return VQ_SERVICE("VqPDETextGetNumRuns", [&]() { return TextOfHandle(text)->NumRuns(); });
}

ASInt32 VqPDETextGetRunOffset(PDEText text, ASInt32 runIndex)
{
    return VQ_SERVICE("VqPDETextGetRunOffset", [&]() {
        const ASInt32 n = TextOfHandle(text)->RunOffset(runIndex);
        VqPDERaiseUnless(n >= 0);
        return n;
    });
}

ASInt32 VqPDETextGetRunForChar(PDEText text, ASInt32 charOffset)
{
    return VQ_SERVICE("VqPDETextGetRunForChar", [&]() {
        ASInt32 inner = 0;
        // The place inside the run is dropped; a caller gets it by subtracting the run's offset
        // from charOffset.
        const ASInt32 r = TextOfHandle(text)->RunForChar(charOffset, &inner);
        VqPDERaiseUnless(r >= 0);
        return r;
    });
}

ASInt32 VqPDETextGetRunNumBytes(PDEText text, ASInt32 runIndex)
{
    return VQ_SERVICE("VqPDETextGetRunNumBytes", [&]() {
        CVqPDETextItem* run = TextOfHandle(text)->Run(runIndex);
        // The next line uses run, so it relies on a null being raised here; the same pattern
        // guards the other services that fetch a run.
        VqPDERaiseUnless(run != nullptr);
        return run->GetTextLength();
    });
}

ASBool VqPDETextGetBBox(PDEText text, ASUns32 flags, ASInt32 index, ASFixedRect* bbox)
{
    return VQ_SERVICE("VqPDETextGetBBox", [&]() {
        // The handle is checked before the output pointer, so a wrong object is reported first
        // when both are bad.
        CVqPDEText* t = TextOfHandle(text);
        if (!bbox)
            VQ_BAD_PARAM("VqPDETextGetBBox");
        return VqPDERaiseUnless(t->BBoxOf(flags, index, bbox));
    });
}

ASBool VqPDETextGetGState(PDEText text, ASUns32 flags, ASInt32 index, PDEGState* buffer, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextGetGState", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!buffer)
            VQ_BAD_PARAM("VqPDETextGetGState");
        ASInt32 inner = 0;
        CVqPDETextItem* run = t->Locate(flags, index, &inner);
        // The state belongs to the run as a whole, so every byte offset within one run gives the
        // same answer and inner goes unused.
        return VqPDERaiseUnless(run && run->GetGState(buffer, size));
    });
}

PDEFont VqPDETextGetFont(PDEText text, ASUns32 flags, ASInt32 index)
{
    return VQ_SERVICE("VqPDETextGetFont", [&]() {
        ASInt32 inner = 0;
        CVqPDETextItem* run = TextOfHandle(text)->Locate(flags, index, &inner);
        VqPDERaiseUnless(run != nullptr);
        return run->GetFont();
    });
}

ASBool VqPDETextGetTextMatrix(PDEText text, ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextGetTextMatrix", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!matrix)
            VQ_BAD_PARAM("VqPDETextGetTextMatrix");
        return VqPDERaiseUnless(t->TextMatrixOf(flags, index, matrix));
    });
}

ASBool VqPDETextGetAdvance(PDEText text, ASUns32 flags, ASInt32 index, ASFixedPoint* advance)
{
    return VQ_SERVICE("VqPDETextGetAdvance", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!advance)
            VQ_BAD_PARAM("VqPDETextGetAdvance");
        return VqPDERaiseUnless(t->AdvanceOf(flags, index, advance));
    });
}

ASInt32 VqPDETextGetText(PDEText text, ASUns32 flags, ASInt32 index, ASUns8* buffer)
{
    return VQ_SERVICE("VqPDETextGetText", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!buffer)
            VQ_BAD_PARAM("VqPDETextGetText");
        // No buffer size is passed in, so the caller has to provide room beforehand, for a run by
        // asking VqPDETextGetRunNumBytes.
        const ASInt32 n = t->TextOf(flags, index, buffer);
        VqPDERaiseUnless(n >= 0);
        return n;
    });
}

ASBool VqPDETextGetQuad(PDEText text, ASUns32 flags, ASInt32 index, ASFixedQuad* quad)
{
    return VQ_SERVICE("VqPDETextGetQuad", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!quad)
            VQ_BAD_PARAM("VqPDETextGetQuad");
        return VqPDERaiseUnless(t->QuadOf(flags, index, quad));
    });
}

ASBool VqPDETextIsAtPoint(PDEText text, ASUns32 flags, ASInt32 index, ASFixed x, ASFixed y)
{
    // False is an ordinary answer here, so it is returned rather than raised, even when the index
    // names no text.
    return VQ_SERVICE("VqPDETextIsAtPoint",
                      [&]() -> ASBool { return TextOfHandle(text)->IsAtPoint(flags, index, x, y); });
}

ASBool VqPDETextIsInRect(PDEText text, ASUns32 flags, ASInt32 index, ASFixedRect rect)
{
    // No rectangle test of text is offered: every answer is no.
    (void)text;
    (void)flags;
    (void)index;
    (void)rect;
    // The handle is not checked either, so a null or wrong object also gets this answer and no
    // error.
    return false;
}

ASBool VqPDETextGetTextState(PDEText text, ASUns32 flags, ASInt32 index, PDETextStateRecord* state, ASInt32 size)
{
    return VQ_SERVICE("VqPDETextGetTextState", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!state)
            VQ_BAD_PARAM("VqPDETextGetTextState");
        ASInt32 inner = 0;
        CVqPDETextItem* run = t->Locate(flags, index, &inner);
        return VqPDERaiseUnless(run && run->GetTextState(state, size));
    });
}

ASBool VqPDETextGetMatrix(PDEText text, ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextGetMatrix", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        if (!matrix)
            VQ_BAD_PARAM("VqPDETextGetMatrix");
        return VqPDERaiseUnless(t->MatrixOf(flags, index, matrix));
    });
}

PDETextItem VqPDETextGetItem(PDEText text, ASInt32 index)
{
    return VQ_SERVICE("VqPDETextGetItem", [&]() {
        CVqPDETextItem* run = TextOfHandle(text)->Run(index);
        VqPDERaiseUnless(run != nullptr);
        // No reference is acquired for the caller, who must acquire one to keep the run beyond its
        // life in the list.
        return run;
    });
}

ASBool VqPDETextAdd(PDEText text, ASUns32 flags, ASInt32 index, const ASUns8* bytes, ASInt32 length, PDEFont font,
                    const PDEGState* gstate, ASInt32 gstateSize, const PDETextStateRecord* textState,
                    ASInt32 textStateSize, const ASFixedMatrix* matrix, const void* /*unused*/)
{
    return VQ_SERVICE("VqPDETextAdd", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        PDETextItem run =
            VqPDETextItemCreate(bytes, length, font, gstate, gstateSize, textState, textStateSize, matrix);
        // The outcome is held until the reference has been given back; raising at once would skip
        // that release and leak the run.
        const bool added = t->Add(flags, index, run);
        // Gives back the creation's reference: the run then lives in the
        // list, or is gone.
        CVqPDEObject::ReleaseRef(run);
        return VqPDERaiseUnless(added);
    });
}

ASBool VqPDETextRemove(PDEText text, ASUns32 flags, ASInt32 index, ASInt32 count)
{
    return VQ_SERVICE("VqPDETextRemove",
                      [&]() { return VqPDERaiseUnless(TextOfHandle(text)->Remove(flags, index, count)); });
}

PDEText VqPDETextCreate()
{
    return VQ_SERVICE("VqPDETextCreate",
                      [&]() { return VqPDENewObject<CVqPDEText>([](CVqPDEText* t) { return t->Init(); }); });
}

ASBool VqPDETextSplitRunAt(PDEText text, ASInt32 charOffset)
{
    return VQ_SERVICE("VqPDETextSplitRunAt",
                      [&]() { return VqPDERaiseUnless(TextOfHandle(text)->SplitRunAt(charOffset)); });
}

ASBool VqPDETextRunSetMatrix(PDEText text, ASInt32 runIndex, const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDETextRunSetMatrix", [&]() {
        CVqPDETextItem* run = TextOfHandle(text)->Run(runIndex);
        VqPDERaiseUnless(run != nullptr);
        // The matrix is passed on unchecked, leaving a null to the item's own service.
        return VqPDETextItemSetMatrix(run, matrix);
    });
}

ASBool VqPDETextAddItem(PDEText text, ASInt32 index, PDETextItem item)
{
    return VQ_SERVICE("VqPDETextAddItem", [&]() {
        CVqPDEText* t = TextOfHandle(text);
        VqPDECheckType(item, CVqPDEObject::kTextItem);
        // The caller's own reference is not given back here, unlike in VqPDETextAdd, so the caller
        // still has to release the item.
        return VqPDERaiseUnless(t->InsertChild(index, item));
    });
}

ASBool VqPDETextRemoveItems(PDEText text, ASInt32 index, ASInt32 count)
{
    return VQ_SERVICE("VqPDETextRemoveItems",
                      [&]() { return VqPDERaiseUnless(TextOfHandle(text)->RemoveChildren(index, count)); });
}
