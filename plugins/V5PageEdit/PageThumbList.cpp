/*
 * Keeps the arithmetic of a scrolling grid of page thumbnails and carries out the page moves that
 * a drag on it asks for. Layout is not stored: each position is computed from the client width,
 * the thumbnail size and the scroll offset, so a change to one of these is followed by a scroll
 * clamp. VisibleRange feeds hit testing, drop zones and the choice of the next thumbnail to draw.
 * A drop runs from DropAt, which gives a target page, through PlanDrop, which turns it into single
 * moves, to MovePages, which performs them with undo steps. PageMoved carries the model's
 * selection and anchor along with a moved page.
 */
#include "plugins/V5PageEdit/PageThumbList.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageProgress.h"

namespace pageedit {

using namespace vq::hft;

namespace {

// The icon view's spacing beyond the thumbnail: across, and down (the
// label's line).
constexpr int kGapX = 10;
// At the default size of 96 the rows are 96 + 30 = 126 pixels apart.
constexpr int kGapY = 30;
constexpr int kMargin = 5;

}  // namespace

// An item waiting in mReveal survives a refill; if its index no longer exists, ScrollTo gets an
// empty rectangle and does nothing. The old scroll position is kept as far as the new content
// height allows.
void CPageThumbModel::Fill(int count)
{
    count = std::max(0, count);
    mSelected.assign(static_cast<std::size_t>(count), 0);
    mStale.assign(static_cast<std::size_t>(count), 1);
    mAnchor = -1;
    SetScroll(mScroll);
}

bool CPageThumbModel::Enlarge()
{
    if (!CanEnlarge())
        return false;
    // Size and level change by the same factor, so the pairs stay 24/19, 48/38, 96/76, 192/152 and
    // 384/304, and halving loses nothing.
    mSize *= 2;
    mLevel *= 2;
    MarkStale(0, Count() - 1);
    SetScroll(mScroll);
    return true;
}

bool CPageThumbModel::Reduce()
{
    if (!CanReduce())
        return false;
    mSize /= 2;
    mLevel /= 2;
    MarkStale(0, Count() - 1);
    SetScroll(mScroll);
    return true;
}

void CPageThumbModel::SetClient(int width, int height)
{
    // Another width can put another number of thumbnails in a row, and
    // every item on another row: the item at the top stays at the top, and
    // the one last brought into view stays in view. A window is often sized
    // more than once before it settles (the pane's first opening).
    const int columns = Columns();
    // The top item, its offset and the visibility of mRevealed must be read before mWidth and
    // mHeight change, since all three are computed from them. Example: at size 96, going from
    // width 800 to 400 takes 7 columns to 3; item 14 at offset 0 moves from row 2 to row 4, and
    // the scroll becomes 4 * 126 + 5 = 509, which puts it at offset 0 again.
    const int top = VisibleRange().first;
    const int topOffset = top >= 0 ? IconRect(top).top : 0;
    const bool keepRevealed = IsVisible(mRevealed);
    mWidth = std::max(0, width);
    mHeight = std::max(0, height);
    if (top >= 0 && Columns() != columns)
        SetScroll(top / Columns() * (mSize + kGapY) + kMargin - topOffset);
    else
        SetScroll(mScroll);
    if (keepRevealed)
        ScrollTo(mRevealed);
    // The request is cleared as it is used, so later size changes do not scroll to it a second
    // time through this path.
    if (mReveal >= 0 && mWidth > 0 && mHeight > 0)
        ScrollTo(std::exchange(mReveal, -1));
}

// At least 1, even with no width yet, because other methods divide by it.
int CPageThumbModel::Columns() const { return std::max(1, mWidth / (mSize + kGapX)); }

int CPageThumbModel::ContentHeight() const
{
    // Rounds up to whole rows: 10 items in 7 columns give (10 + 6) / 7 = 2.
    const int rows = (Count() + Columns() - 1) / Columns();
    return rows * (mSize + kGapY) + kMargin;
}

// Any value may be passed in; calling it with mScroll itself brings the position back into range
// after the content or the window has changed.
void CPageThumbModel::SetScroll(int y) { mScroll = std::clamp(y, 0, std::max(0, ContentHeight() - mHeight)); }

ThumbRect CPageThumbModel::IconRect(int item) const
{
    if (item < 0 || item >= Count())
        return {};
    const int columns = Columns();
    const int left = (item % columns) * (mSize + kGapX) + kMargin;
    const int top = (item / columns) * (mSize + kGapY) + kMargin - mScroll;
    return {left, top, left + mSize, top + mSize};
}

int CPageThumbModel::ItemAt(int x, int y) const
{
    const auto [first, last] = VisibleRange();
    for (int i = std::max(0, first); i >= 0 && i <= last + Columns() && i < Count(); ++i) {
        ThumbRect r = IconRect(i);
        // The label takes 25 of the 30 pixels between rows; a point in the last 5, or in the gap
        // between columns, hits nothing.
        r.bottom += kGapY - kMargin;  // the label
        if (r.Contains(x, y))
            return i;
    }
    return -1;
}

std::pair<int, int> CPageThumbModel::VisibleRange() const
{
    if (Count() == 0 || mHeight <= 0)
        return {-1, -1};
    const int columns = Columns();
    const int rowHeight = mSize + kGapY;
    // An estimate that can be a row early but not late: at scroll 300 and size 96 it gives (300 -
    // 5 - 96) / 126 = 1, whose icons end at -73. The test of r.bottom below then skips that row
    // and starts at row 2.
    const int firstRow = std::max(0, (mScroll - kMargin - mSize) / rowHeight);
    int first = -1, last = -1;
    for (int i = firstRow * columns; i < Count(); ++i) {
        const ThumbRect r = IconRect(i);
        if (r.top >= mHeight)
            break;
        if (r.bottom > 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

bool CPageThumbModel::IsVisible(int item) const
{
    const auto [first, last] = VisibleRange();
    // The test of first keeps item -1, the initial mRevealed, from matching the empty range -1 to
    // -1.
    return item >= first && item <= last && first >= 0;
}

void CPageThumbModel::ScrollTo(int item)
{
    const ThumbRect r = IconRect(item);
    if (r.Empty())
        return;
    // Leaves the margin above the icon, or makes room for the label below it. At scroll 300, item
    // 14 in 7 columns has its top at -43, so the scroll becomes 300 - 43 - 5 = 252.
    if (r.top < 0)
        SetScroll(mScroll + r.top - kMargin);
    else if (r.bottom + kGapY - kMargin > mHeight)
        SetScroll(mScroll + r.bottom + kGapY - kMargin - mHeight);
}

void CPageThumbModel::Reveal(int item)
{
    if (item < 0 || item >= Count())
        return;
    // With a selection present the anchor stays, so a following Shift click still extends from the
    // item clicked last.
    if (std::find(mSelected.begin(), mSelected.end(), 1) == mSelected.end())
        mAnchor = item;
    mReveal = item;
    mRevealed = item;
    if (mWidth > 0 && mHeight > 0)
        ScrollTo(std::exchange(mReveal, -1));
}

std::vector<ASInt32> CPageThumbModel::Selection() const
{
    std::vector<ASInt32> out;
    for (int i = 0; i < Count(); ++i)
        if (mSelected[i])
            out.push_back(i);
    return out;
}

void CPageThumbModel::ClearSelection() { std::fill(mSelected.begin(), mSelected.end(), 0); }

void CPageThumbModel::Select(int item, bool selected)
{
    if (item >= 0 && item < Count())
        mSelected[item] = selected ? 1 : 0;
}

void CPageThumbModel::Click(int item, ASUns16 modifiers)
{
    constexpr ASUns16 kShift = 1, kControl = 2;
    // A click beside the items with Shift or Control held leaves the selection alone.
    if (item < 0 || item >= Count()) {
        if (!(modifiers & (kShift | kControl)))
            ClearSelection();
        return;
    }
    // The anchor does not move here, so repeated Shift clicks span from the same item: a click on
    // 3, then Shift on 7 and Shift on 5, ends with 3 to 5. Control added keeps what was selected
    // before.
    if ((modifiers & kShift) && mAnchor >= 0) {
        if (!(modifiers & kControl))
            ClearSelection();
        for (int i = std::min(mAnchor, item); i <= std::max(mAnchor, item); ++i)
            mSelected[i] = 1;
        return;
    }
    if (modifiers & kControl) {
        mSelected[item] = mSelected[item] ? 0 : 1;
    } else {
        ClearSelection();
        mSelected[item] = 1;
    }
    mAnchor = item;
}

void CPageThumbModel::MarkDrawn(int item)
{
    if (item >= 0 && item < Count())
        mStale[item] = 0;
}

void CPageThumbModel::MarkStale(int first, int last)
{
    // The two ends may come in either order, as PageMoved passes them.
    for (int i = std::max(0, std::min(first, last)); i <= std::max(first, last) && i < Count(); ++i)
        mStale[i] = 1;
}

int CPageThumbModel::NextToDraw() const
{
    const auto [first, last] = VisibleRange();
    for (int i = first; i >= 0 && i <= last; ++i)
        if (mStale[i])
            return i;
    return -1;
}

bool CPageThumbModel::OneRun() const
{
    const std::vector<ASInt32> s = Selection();
    // Relies on Selection being ascending without duplicates: 3, 4, 5 gives 5 - 3 + 1 = 3, its
    // size.
    return !s.empty() && s.back() - s.front() + 1 == static_cast<int>(s.size());
}

CPageThumbModel::Drop CPageThumbModel::DropAt(int x, int y) const
{
    Drop d;
    const auto [first, last] = VisibleRange();
    const int columns = Columns();
    for (int i = first; i >= 0 && i <= last; ++i) {
        const ThumbRect icon = IconRect(i);
        // The zone reaches into the label's space, and the row's outer items extend to the
        // window's edges. The gaps between columns belong to no zone.
        ThumbRect zone{icon.left, icon.top + 2, icon.right, icon.bottom + 28};
        if (i % columns == 0)
            zone.left = 0;
        if (i % columns == columns - 1 || i == Count() - 1)
            zone.right = mWidth;
        if (!zone.Contains(x, y))
            continue;
        const bool right = x >= (icon.left + icon.right) / 2;
        d.inZone = true;
        // The right half drops after the item, the left half before it; the left half of item 0
        // gives -1, the front.
        d.target = right ? i : i - 1;
        const std::vector<ASInt32> s = Selection();
        if (s.empty())
            return d;
        // A run dropped onto itself or beside itself stays where it is.
        if (OneRun() && (IsSelected(i) || (right && i == s.front() - 1) || (!right && i == s.back() + 1)))
            return d;
        int edge = right ? icon.right : icon.left;
        // Only the first column, whose icons start at 5, meets this: its marker covers 8 to 12
        // instead of 3 to 7.
        if (!right && edge - 5 < 0 + 5)
            edge += 5;
        d.marker = {edge - 2, icon.top + mSize / 8, edge + 2, icon.top + 7 * mSize / 8};
        return d;
    }
    return d;
}

void CPageThumbModel::PageMoved(int insertion, int from)
{
    const int n = Count();
    if (from < 0 || from >= n)
        return;
    // Taking the page out shifts a later insertion point down by one: from 2 with insertion 6
    // lands at index 5, and the old items 3 to 5 become 2 to 4.
    const int to = std::clamp(insertion > from ? insertion - 1 : insertion, 0, n - 1);
    const auto moveWith = [&](std::vector<std::uint8_t>& v) {
        const std::uint8_t moved = v[from];
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, moved);
    };
    moveWith(mSelected);
    // The stale flags need no reordering, since every item whose page changed is marked.
    MarkStale(from, to);
    if (mAnchor >= std::min(from, to) && mAnchor <= std::max(from, to))
        mAnchor = mAnchor == from ? to : (from < to ? mAnchor - 1 : mAnchor + 1);
}

// Each move is expressed in the page order left by the moves before it. Selection 1, 2 with target
// 4 gives (1, 4) and again (1, 4), because page 2 has slid to index 1.
std::vector<std::pair<int, int>> PlanDrop(const std::vector<ASInt32>& selection, int target)
{
    std::vector<ASInt32> pages(selection);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // Where each selected page stands as the earlier ones move.
    std::vector<std::pair<int, int>> moves;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        const int c = pages[k];
        moves.emplace_back(c, target);
        const int to = target >= c ? target : target + 1;
        for (std::size_t j = k + 1; j < pages.size(); ++j) {
            int& p = pages[j];
            if (c < p && p <= to)
                --p;
            else if (to <= p && p < c)
                ++p;
        }
        // A page coming from behind the target lands just after it, and the next one must follow
        // that page: 4, 6 with target 1 gives (4, 1), (6, 2). A page from before the target ends
        // at the target index itself, so the target stays.
        if (target < c)
            ++target;
    }
    return moves;
}

namespace {

// A moved page: Undo puts it back at its former index, Redo moves it again.
struct MovedPage {
    // Undo and Redo look up the PDDoc from this each time they run.
    CosDoc cosDoc;
    ASInt32 from;
    ASInt32 after;
};

ASBool UndoMove(void* data)
{
    try {
        const auto* m = static_cast<const MovedPage*>(data);
        const PDDoc doc = VqPDDocFromCosDoc(m->cosDoc);
        // A page moved back lands at index after, otherwise at after + 1. From 1 after 4 it now
        // stands at 4 and goes behind page 0; from 6 after 4 it stands at 5 and goes behind page
        // 6.
        if (m->from <= m->after)
            VqPDDocMovePage(doc, m->from - 1, m->after);
        else
            VqPDDocMovePage(doc, m->from, m->after + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}
ASBool RedoMove(void* data)
{
    try {
        const auto* m = static_cast<const MovedPage*>(data);
        VqPDDocMovePage(VqPDDocFromCosDoc(m->cosDoc), m->after, m->from);
        return 1;
    } catch (...) {
        return 0;
    }
}
void FreeMove(void* data) { delete static_cast<MovedPage*>(data); }

}  // namespace

bool MovePages(PDDoc doc, const std::vector<ASInt32>& selection, int target)
{
    const std::vector<std::pair<int, int>> moves = PlanDrop(selection, target);
    if (moves.empty())
        return true;
    try {
        const CosDoc cosDoc = VqPDDocGetCosDoc(doc);
        VqAVDocBeginUndoGroup(PageEditString(kStrUndoMove));
        for (const auto& [from, after] : moves) {
            VqPDDocMovePage(doc, after, from);
            // The step follows the move: a refused one leaves none that
            // Undo would replay.
            auto step = std::make_unique<MovedPage>(MovedPage{cosDoc, from, after});
            // Once accepted, the step is owned by the undo system and freed through FreeMove; if
            // not accepted, the unique_ptr deletes it.
            if (VqAVDocAddUndoClientStep(&UndoMove, &RedoMove, &FreeMove, step.get()))
                step.release();
        }
    } catch (const CVqException& e) {
        ShowError(e.Code());
        return false;
    }
    return true;
}

void RemoveEmbeddedThumbs(PDDoc doc)
{
    try {
        if (!doc || !VqAVAlertConfirm(PageEditString(kStrConfirmRemoveThumbs)))
            return;
        const ASInt32 count = VqPDDocGetNumPages(doc);
        PageProgress progress(kStrMenuRemove, count);
        if (!progress.Monitor())
            return;
        VqPDDocDeleteThumbs(doc, 0, count - 1, progress.Monitor(), progress.Data());
    } catch (const CVqException& e) {
        ShowError(e.Code());
    }
}

ThumbRect ThumbnailPageRect(PDDoc doc, ASInt32 page, int size)
{
    ASFixedRect crop{};
    ASInt32 rotate = 0;
    const PDPage p = VqPDDocAcquirePage(doc, page);
    try {
        VqPDPageGetCropBox(p, &crop);
        rotate = VqPDPageGetRotate(p);
    } catch (...) {
        VqPDPageRelease(p);
        throw;
    }
    VqPDPageRelease(p);
    // ASFixed holds 16 fraction bits, so 65536 is one point.
    const auto points = [](ASFixed v) { return static_cast<long long>(std::lround(v / 65536.0)); };
    long long w = std::llabs(points(crop.right) - points(crop.left));
    long long h = std::llabs(points(crop.top) - points(crop.bottom));
    // Brings negative rotations into range too: -90 becomes 270, and 270 % 180 is 90, a page on
    // its side.
    if (((rotate % 360) + 360) % 180 == 90)
        std::swap(w, h);
    if (w <= 0 || h <= 0)
        return {0, 0, size, size};
    if (w > h) {
        // A 792 by 612 page at size 96 gets height 74 and top 11, so it spans 11 to 85.
        const int height = static_cast<int>(size * h / w);
        const int top = (size - height) / 2;
        return {0, top, size, top + height};
    }
    if (h > w) {
        const int width = static_cast<int>(size * w / h);
        const int left = (size - width) / 2;
        return {left, 0, left + width, size};
    }
    return {0, 0, size, size};
}

bool DrawThumbnail(PDDoc doc, ASInt32 page, int size, cairo_t* cr)
{
    try {
        const ThumbRect r = ThumbnailPageRect(doc, page, size);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, size, size);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // The half-pixel inset centres the one-pixel line on pixels, which keeps it sharp and
        // inside r.
        cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
        cairo_stroke(cr);
        cairo_restore(cr);
        // One pixel free at the left and top, two at the right and bottom.
        VqAVPageDrawToDC(doc, page, cr, AVDevRect{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2}, 0, 0);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace pageedit
