/*
 * Walks a page's content and turns each shown string into a text run holding the bytes, a copy of
 * the style, a box and its place in the content. The walking itself comes from CVqPDTextWalker,
 * which calls back for strings and XObjects. A form is walked by a child finder that appends to
 * its parent's list, so runs keep the order in which they are shown. Once the page is walked, runs
 * are matched to the elements of the page contents and handed out as pointers. The outermost
 * finder owns the runs until it closes; the services at the end check their arguments and forward.
 */
#include "core/pd/CVqPDTextRunFinder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDContentLink.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::D;
using vq::core::F;

}  // namespace

// `index` counts bytes, not characters: an index anywhere inside a multi-byte code gives the box
// of the whole code. Without a font, or with an index out of range, the result is a box of no
// width at the start of the run, and still true. A width that cannot be had or a failed transform
// gives false.
ASBool CVqPDTextRun::GetCharBBox(ASInt32 index, ASFixedRect* box) const
{
    // The character's advance along the run, at the run's size: the box
    // starts where the codes before it end.
    double start = 0;
    double advance = 0;
    const double size = D(style.fontSize);
    const double scale = D(style.horizScaling) * 0.01;
    const PDEFont font = style.font;
    CVqPDContentLink& link = CVqPDContentLink::Get();
    if (font && index >= 0 && index < Length()) {
        const ASUns8* bytes = text.data();
        for (ASInt32 p = 0; p < Length();) {
            // At least one byte is taken, so the loop moves on even when the font gives no code
            // length.
            ASInt32 n = std::max<ASInt32>(link.GetCodeLength(font, bytes + p, Length() - p), 1);
            ASInt32 spaces = 0;
            const ASInt32 w = link.SumWidths(font, bytes + p, n, &spaces);
            if (w < 0)
                return false;
            // Widths are in thousandths of the font size and the scaling is a percentage. A
            // one-byte code of width 500 at size 12, with no spacing and scaling 100, advances 500
            // * 0.001 * 12 * 1 = 6.
            const double step =
                (w * 0.001 * size + D(style.charSpacing) * n + D(style.wordSpacing) * spaces) * scale;
            // With two-byte codes, index 3 is not below 0 + 2 but is below 2 + 2, so the second
            // code is chosen and `start` holds the first one's advance.
            if (index < p + n) {
                advance = step;
                break;
            }
            start += step;
            p += n;
        }
    }
    // Still in the run's own space, with the start of the string at 0; the text matrix then moves,
    // scales and turns it into place.
    const ASFixedRect local{F(start), F(size * D(style.fontBBox.top)), F(start + advance),
                            F(size * D(style.fontBBox.bottom))};
    try {
        VqASFixedMatrixTransformRect(box, &style.textMatrix, &local);
    } catch (const CVqException&) {
        return false;
    }
    return true;
}

// Tests the box of each byte in turn, edges included, and skips one whose box cannot be had. Each
// box adds up the widths from the start of the run again, so the cost grows with the square of the
// length.
ASBool CVqPDTextRun::ContainsPoint(ASFixed h, ASFixed v) const
{
    for (ASInt32 i = 0; i < Length(); ++i) {
        ASFixedRect box;
        if (!GetCharBBox(i, &box))
            continue;
        // A text matrix that mirrors or turns the text can swap the sides, so they are put in
        // order before the comparison.
        const ASFixed left = std::min(box.left, box.right);
        const ASFixed right = std::max(box.left, box.right);
        const ASFixed bottom = std::min(box.bottom, box.top);
        const ASFixed top = std::max(box.bottom, box.top);
        if (left <= h && h <= right && bottom <= v && v <= top)
            return true;
    }
    return false;
}

// A zero is added just when the text is shorter than the buffer: 5 bytes into a buffer of 6 end in
// a zero, while 5 bytes into 5, or cut to 3, have none. The caller must go by the length in those
// cases.
void CVqPDTextRun::GetText(char* buffer, ASInt32 size) const
{
    if (size <= 0)
        return;
    const ASInt32 n = std::min(Length(), size);
    if (n > 0)
        std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    if (Length() < size)
        buffer[n] = 0;
}

CVqPDTextRunFinder::CVqPDTextRunFinder(PDDoc doc) : CVqPDTextWalker(doc), runs_(&ownRuns_) {}

// The child writes to the parent's list and does not own it, so the parent must outlive it and the
// child's Close leaves the runs alone.
CVqPDTextRunFinder::CVqPDTextRunFinder(CVqPDTextRunFinder& parent, CosObj form)
    : CVqPDTextWalker(parent.doc_), runs_(parent.runs_)
{
    pageNum_ = parent.pageNum_;
    inForm_ = true;
    InheritChain(parent, form);
}

// Stream positions count through all content elements as one sequence; `ends` holds the running
// total after each element. With elements of 100 and 50 bytes the ends are 100 and 150: position
// 99 falls in element 0, and positions 100 and 120 in element 1. Contents that are not an array
// give index 0.
void CVqPDTextRunFinder::PlaceRunsInStreams(CosObj contents)
{
    std::vector<ASInt64> ends;
    if (VqCosObjGetType(contents) == CosArray) {
        ASInt64 total = 0;
        std::vector<char> chunk(16384);
        try {
            for (ASInt32 i = 0; i < VqCosArrayLength(contents); ++i) {
                const CosObj stream = VqCosArrayGet(contents, i);
                if (VqCosObjGetType(stream) == CosStream) {
                    VqASStm stm = VqCosStreamOpenStm(stream, 2);
                    VqASStmCloser closer(stm);
                    while (const ASUns32 got =
                               vq::core::ReadKeepingCut(chunk.data(), static_cast<ASUns32>(chunk.size()), stm))
                        total += got;
                }
                // Added for an element that is not a stream too, so that positions in `ends` stay
                // equal to array indexes. Such an element repeats the total before it and matches
                // no position.
                ends.push_back(total);
            }
        } catch (const CVqException&) {
            // The tokenizer stopped where the elements could not be read:
            // the runs it found stand in the elements counted so far.
        }
    }
    for (CVqPDTextRun* run : *runs_) {
        if (run->contentIndex >= 0)
            continue;
        // The fallback for a position at or past the last end is the last element counted.
        run->contentIndex = ends.empty() ? 0 : static_cast<ASInt32>(ends.size() - 1);
        for (size_t i = 0; i < ends.size(); ++i) {
            if (run->streamPos < ends[i]) {
                run->contentIndex = static_cast<ASInt32>(i);
                break;
            }
        }
    }
}

CVqPDTextRunFinder::~CVqPDTextRunFinder() { CVqPDTextRunFinder::Close(); }

ASBool CVqPDTextRunFinder::Open(const CosObj* content, const CosObj* resources)
{
    if (isOpen_)
        Close();
    return OpenWalk(content, resources);
}

// Deletes the runs if this finder owns the list, which ends the life of every run pointer it
// handed out. The current run and the acquired array point to those runs, so they are cleared as
// well.
ASBool CVqPDTextRunFinder::Close()
{
    if (runs_ == &ownRuns_) {
        for (CVqPDTextRun* run : ownRuns_)
            delete run;
        ownRuns_.clear();
    }
    currentRun_ = nullptr;
    acquired_.clear();
    acquired_.shrink_to_fit();
    return CloseWalk();
}

CVqPDTextWalker::Shown CVqPDTextRunFinder::ShowString(const ASUns8* bytes, ASInt32 length, ASFixed adjustment,
                                                      ASInt64 position, bool inArray)
{
    // With no font set, the string is passed over: no run is made, the origin stays, and the walk
    // goes on.
    const FontInfo* font = CurrentFont();
    if (!font)
        return Shown::kDone;
    ASInt32 width = 0;
    ASInt32 spaces = 0;
    if (!SumWidths(*font, bytes, length, &width, &spaces))
        return Shown::kFailed;
    const double tx = Advance(width, adjustment, length, spaces);

    auto run = std::make_unique<CVqPDTextRun>();
    // Copied because the walk goes on changing the current style, while the run must keep the one
    // it was shown with.
    run->style.CopyFrom(*style_);
    run->text.assign(bytes, bytes + length);
    // -1 marks a run of the page itself, for PlaceRunsInStreams to settle after the walk; runs in
    // a form keep 0.
    run->contentIndex = inForm_ ? 0 : -1;
    run->streamPos = position;
    run->isArrayElement = inArray ? 1 : 0;

    const ASFixedMatrix& m = style_->textMatrix;
    const double size = D(style_->fontSize);
    const double s = size * D(m.a);
    // A string of total width 1000 at size 12, scaling 100 and matrix a of 2 gives 1000 * 0.001 *
    // 12 * 100 / 100 * 2 = 24. Character spacing, word spacing and the adjustment count in the
    // advance but not in this box.
    const double boxWidth = width * 0.001 * size * D(style_->horizScaling) / 100 * D(m.a);
    const double left = D(m.h);
    run->bbox = {F(left), F(D(m.v) + s * D(style_->fontBBox.top)), F(left + boxWidth),
                 F(D(m.v) + s * D(style_->fontBBox.bottom))};
    const ASFixedRect& b = run->bbox;
    run->quad = {{b.left, b.top}, {b.right, b.top}, {b.left, b.bottom}, {b.right, b.bottom}};
    try {
        // The pointer is still held by `run` here, so a list that cannot grow does not leak it;
        // ownership passes to the list after the insertion.
        runs_->push_back(run.get());
    } catch (const std::bad_alloc&) {
        return Shown::kFailed;
    }
    currentRun_ = run.release();
    // Comes last, because the style copy and the box above need the text matrix as it stood at the
    // start of the string.
    AdvanceOrigin(tx);
    return Shown::kDone;
}

ASBool CVqPDTextRunFinder::OpDoXObject()
{
    FormToWalk x;
    if (!LookUpXObject(&x))
        return false;
    if (!x.walk)
        return true;
    // A form that cannot be read loses its own runs only.
    CVqPDTextRunFinder child(*this, x.form);
    if (!child.Open(&x.form, &x.resources))
        return false;
    const bool walked = child.Run(0, &x.ctm);
    // The child's runs are in the shared list already, even when its walk failed. Its current run
    // is taken over so that this finder's still names the latest run made.
    if (child.currentRun_)
        currentRun_ = child.currentRun_;
    return walked;
}

// The array belongs to the finder and holds pointers to its runs; releasing, acquiring again or
// closing makes it invalid. A failure returns 0 and leaves `*runs` unset, and a page without text
// also returns 0.
ASInt32 CVqPDTextRunFinder::AcquireTextRunList(ASInt32 pageNum, PDTextRun** runs)
{
    const bool result = WalkPage(pageNum, "AcquireWordList error, cannot obtain the page.",
                                 "Cannot parse content in VqPDTextRunFinder", [&](PDPage page) {
                                     if (!Run(0, nullptr))
                                         return false;
                                     PlaceRunsInStreams(VqPDPageGetContents(page));
                                     // An empty string shown last leaves no run.
                                     if (currentRun_ && currentRun_->Length() == 0 && !runs_->empty() &&
                                         runs_->back() == currentRun_) {
                                         // Taken off the list before it is deleted, so that the
                                         // list holds no dead pointer; the run before it, if there
                                         // is one, becomes current.
                                         runs_->pop_back();
                                         delete currentRun_;
                                         currentRun_ = runs_->empty() ? nullptr : runs_->back();
                                     }
                                     return true;
                                 });
    if (!result)
        return 0;
    acquired_.assign(runs_->begin(), runs_->end());
    if (runs)
        *runs = acquired_.data();
    return static_cast<ASInt32>(acquired_.size());
}

// Drops just the array of pointers. The runs stay, so GetRunAtPoint and run pointers already held
// go on working until the finder closes.
void CVqPDTextRunFinder::ReleaseTextRunList()
{
    acquired_.clear();
    acquired_.shrink_to_fit();
}

// The first match in list order wins, so where boxes overlap the run shown earlier is returned.
// The edges count as inside.
PDTextRun CVqPDTextRunFinder::GetRunAtPoint(ASFixed h, ASFixed v) const
{
    for (CVqPDTextRun* run : *runs_) {
        const ASFixedRect& b = run->bbox;
        if (b.left <= h && h <= b.right && b.bottom <= v && v <= b.top)
            return run;
    }
    return nullptr;
}

// Table services. A null run or finder is refused rather than read.

PDTextRunFinder VqPDTextRunFinderCreate(PDDoc doc)
{
    // Null when memory for the finder runs out, as this form of new does not throw.
    return VQ_SERVICE("VqPDTextRunFinderCreate", [&]() -> PDTextRunFinder {
        return new (std::nothrow) CVqPDTextRunFinder(doc);
    });
}

ASInt32 VqPDTextRunFinderAcquireTextRunList(PDTextRunFinder finder, ASInt32 pageNum, void*, PDTextRun** runs, void*,
                                            ASInt32* count)
{
    return VQ_SERVICE("VqPDTextRunFinderAcquireTextRunList", [&]() -> ASInt32 {
        if (!finder)
            VQ_BAD_PARAM("VqPDTextRunFinderAcquireTextRunList");
        const ASInt32 n = finder->AcquireTextRunList(pageNum, runs);
        // Optional; it receives the same number that is returned.
        if (count)
            *count = n;
        return n;
    });
}

PDTextRun VqPDTextRunFinderGetRunAtPoint(PDTextRunFinder finder, ASFixed h, ASFixed v)
{
    return VQ_SERVICE("VqPDTextRunFinderGetRunAtPoint", [&]() -> PDTextRun {
        if (!finder)
            VQ_BAD_PARAM("VqPDTextRunFinderGetRunAtPoint");
        return finder->GetRunAtPoint(h, v);
    });
}

void VqPDTextRunFinderReleaseTextRunList(PDTextRunFinder finder, ASInt32)
{
    VQ_SERVICE("VqPDTextRunFinderReleaseTextRunList", [&]() {
        if (!finder)
            VQ_BAD_PARAM("VqPDTextRunFinderReleaseTextRunList");
        finder->ReleaseTextRunList();
    });
}

void VqPDTextRunFinderDestroy(PDTextRunFinder finder)
{
    // A null finder is accepted here, as deleting null does nothing. Runs and styles obtained from
    // the finder go with it.
    VQ_SERVICE("VqPDTextRunFinderDestroy", [&]() { delete finder; });
}

ASBool VqPDTextRunGetQuad(PDTextRun run, ASFixedQuad* quad)
{
    return VQ_SERVICE("VqPDTextRunGetQuad", [&]() -> ASBool {
        if (!run || !quad)
            VQ_BAD_PARAM("VqPDTextRunGetQuad");
        *quad = run->quad;
        return 1;
    });
}

ASBool VqPDTextRunGetBBox(PDTextRun run, ASFixedRect* box)
{
    return VQ_SERVICE("VqPDTextRunGetBBox", [&]() -> ASBool {
        if (!run || !box)
            VQ_BAD_PARAM("VqPDTextRunGetBBox");
        *box = run->bbox;
        return 1;
    });
}

PDStyle VqPDTextRunGetGraphicsState(PDTextRun run)
{
    return VQ_SERVICE("VqPDTextRunGetGraphicsState", [&]() -> PDStyle {
        if (!run)
            VQ_BAD_PARAM("VqPDTextRunGetGraphicsState");
        // Points into the run, not to a copy, so it is valid as long as the run is.
        return &run->style;
    });
}

ASBool VqPDTextRunGetCharBBox(PDTextRun run, ASInt32 index, ASFixedRect* box)
{
    return VQ_SERVICE("VqPDTextRunGetCharBBox", [&]() -> ASBool {
        if (!run || !box)
            VQ_BAD_PARAM("VqPDTextRunGetCharBBox");
        return run->GetCharBBox(index, box);
    });
}

ASUns8 VqPDTextRunGetLength(PDTextRun run)
{
    return VQ_SERVICE("VqPDTextRunGetLength", [&]() -> ASUns8 {
        if (!run)
            VQ_BAD_PARAM("VqPDTextRunGetLength");
        // Capped because the result is one byte: a run of 300 bytes gives 255, where the bare cast
        // would give 44. GetText is not bound by this cap.
        return static_cast<ASUns8>(std::min<ASInt32>(run->Length(), 255));
    });
}

void VqPDTextRunGetText(PDTextRun run, char* buffer, ASInt32 bufferLength)
{
    VQ_SERVICE("VqPDTextRunGetText", [&]() {
        if (!run || !buffer)
            VQ_BAD_PARAM("VqPDTextRunGetText");
        run->GetText(buffer, bufferLength);
    });
}

ASBool VqPDTextRunContainsPoint(PDTextRun run, ASFixed h, ASFixed v)
{
    return VQ_SERVICE("VqPDTextRunContainsPoint", [&]() -> ASBool {
        if (!run)
            VQ_BAD_PARAM("VqPDTextRunContainsPoint");
        return run->ContainsPoint(h, v);
    });
}

ASInt32 VqPDTextRunGetStreamPosition(PDTextRun run)
{
    return VQ_SERVICE("VqPDTextRunGetStreamPosition", [&]() -> ASInt32 {
        if (!run)
            VQ_BAD_PARAM("VqPDTextRunGetStreamPosition");
        // Capped at the largest 32-bit value. For a run of the page itself, the position counts
        // from the start of the whole contents, not of the element in contentIndex.
        return static_cast<ASInt32>(std::min<ASInt64>(run->streamPos, 0x7FFFFFFF));
    });
}

ASInt16 VqPDTextRunIsArrayElement(PDTextRun run)
{
    return VQ_SERVICE("VqPDTextRunIsArrayElement", [&]() -> ASInt16 {
        if (!run)
            VQ_BAD_PARAM("VqPDTextRunIsArrayElement");
        return run->isArrayElement;
    });
}
