#pragma once
// The pages pane's page list without a window: one item per page laid out
// as icons in rows, the selection, the thumbnail size ladder, which items
// are visible and which thumbnails are out of date, and where a drag of the
// selection would drop. Beside it the operations the list runs on the
// document: moving the dragged pages, removing embedded thumbnails, and
// drawing one thumbnail.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"

typedef struct _cairo cairo_t;

namespace pageedit {

struct ThumbRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const ThumbRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class CPageThumbModel {
public:
    // Sizes 24 to 384 pixels, doubling; the level goes with them.
    static constexpr int kDefaultSize = 96;
    static constexpr int kDefaultLevel = 76;
    static constexpr int kSmallestLevel = 19;
    static constexpr int kLargestLevel = 304;

    // Items 0 to count - 1 (item i is page i), none selected, every
    // thumbnail out of date.
    void Fill(int count);
    int Count() const { return static_cast<int>(mSelected.size()); }

    int Size() const { return mSize; }
    int Level() const { return mLevel; }
    bool CanEnlarge() const { return mLevel < kLargestLevel; }
    bool CanReduce() const { return mLevel > kSmallestLevel; }
    // One step up or down; every thumbnail out of date. False at the end.
    bool Enlarge();
    bool Reduce();

    // The client area and the vertical scroll position, in pixels.
    void SetClient(int width, int height);
    void SetScroll(int y);
    int Scroll() const { return mScroll; }
    int ClientWidth() const { return mWidth; }
    int ClientHeight() const { return mHeight; }
    int ContentHeight() const;
    int Columns() const;
    // Where item's icon lies in the client area (its label below it).
    ThumbRect IconRect(int item) const;
    // The item whose icon or label holds the point; -1 for none.
    int ItemAt(int x, int y) const;
    // The first and last item whose icon overlaps the client area; both -1
    // when none does.
    std::pair<int, int> VisibleRange() const;
    bool IsVisible(int item) const;
    // Scrolls so that item is wholly in view.
    void ScrollTo(int item);
    // Brings item into view as soon as the list has a client area (now, or
    // at the SetClient that gives it one), and keeps it there through later
    // changes of the client area while it is in view; makes it the focus the
    // keys move from unless something is selected.
    void Reveal(int item);

    bool IsSelected(int item) const { return item >= 0 && item < Count() && mSelected[item]; }
    std::vector<ASInt32> Selection() const;
    void ClearSelection();
    void Select(int item, bool selected);
    // A click on item with the modifier keys (Shift 1, Control 2): alone it
    // selects only the item; Control turns it over; Shift selects the run
    // from the last item clicked. -1 (no item) clears the selection.
    void Click(int item, ASUns16 modifiers);
    int Focus() const { return mAnchor; }

    // Thumbnails: out of date until drawn; only visible ones are drawn, the
    // first visible out-of-date one next (-1 when none).
    bool Stale(int item) const { return item >= 0 && item < Count() && mStale[item]; }
    void MarkDrawn(int item);
    void MarkStale(int first, int last);
    int NextToDraw() const;

    // A drop of the selection at the point: whether the point is in a drop
    // zone, the page after which the pages go (-1: before the first), and
    // the insertion marker (empty when the drop would leave the pages where
    // they are, and then the drop moves nothing).
    struct Drop {
        bool inZone = false;
        int target = -1;
        ThumbRect marker;
    };
    Drop DropAt(int x, int y) const;

    // The page at from moved to the insertion point (the index it went in
    // before, counted with it still in place): the selection follows the
    // pages, and the items between get out of date.
    void PageMoved(int insertion, int from);

private:
    bool OneRun() const;

    std::vector<std::uint8_t> mSelected;
    std::vector<std::uint8_t> mStale;
    int mSize = kDefaultSize;
    int mLevel = kDefaultLevel;
    int mWidth = 0;
    int mHeight = 0;
    int mScroll = 0;
    int mAnchor = -1;
    int mReveal = -1;    // waiting for a client area
    int mRevealed = -1;  // the item Reveal last brought into view
};

// The moves a drop makes, in order, as (index of the page, page after which
// it goes): the selected pages land after the target in their order.
std::vector<std::pair<int, int>> PlanDrop(const std::vector<ASInt32>& selection, int target);

// Moves the selected pages after target in one undo group "Move pages",
// each move's step added once the move is done. A move the core refuses
// ends the drop with its message shown; the steps of the moves done stay,
// so one Undo gives the order from before the drop. False then.
bool MovePages(PDDoc doc, const std::vector<ASInt32>& selection, int target);

// Asks, then removes every page's embedded thumbnail under the progress
// monitor; nothing without a monitor. Records no undo.
void RemoveEmbeddedThumbs(PDDoc doc);

// Where page's picture lies in a square of size pixels: the crop box in
// whole points fitted by its longer side and centred, turned with the page.
ThumbRect ThumbnailPageRect(PDDoc doc, ASInt32 page, int size);
// Draws page's thumbnail into cr with its square's top-left corner at the
// origin: white, the page outlined in black and drawn inside the outline.
// False when the page could not be drawn (the square stays as it was).
bool DrawThumbnail(PDDoc doc, ASInt32 page, int size, cairo_t* cr);

}  // namespace pageedit
