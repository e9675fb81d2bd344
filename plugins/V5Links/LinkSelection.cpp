/*
 * Keeps the list of selected links and carries out the geometry commands on it. A command changes
 * the rectangles held in the nodes, and each changed node then goes through one write-back step
 * that records an undo step and sets the link's Rect. Links are matched by object number, and page
 * coordinates have y growing upwards. The nodes are copies of what the links held when last read,
 * so callers refresh the list before a command if undo or redo may have moved links meanwhile.
 * Painting is not done here: marks are shown or dropped by repainting their area.
 */
#include "plugins/V5Links/LinkSelection.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkUndo.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using namespace vq::hft;

constexpr ASInt32 kHandle = 6;

}  // namespace

// Each square shares one corner with r and grows inwards. For r with left 10, top 20, right 110,
// bottom 70 the bottom-right square is 104, 64, 110, 70. Device y grows downwards, so top is the
// smaller value.
void CornerHandleRects(const AVDevRect& r, AVDevRect out[4])
{
    out[0] = AVDevRect{r.left, r.top, r.left + kHandle, r.top + kHandle};
    out[1] = AVDevRect{r.right - kHandle, r.top, r.right, r.top + kHandle};
    out[2] = AVDevRect{r.left, r.bottom - kHandle, r.left + kHandle, r.bottom};
    out[3] = AVDevRect{r.right - kHandle, r.bottom - kHandle, r.right, r.bottom};
}

void DrawLinkSelectionMarks(AVPageView view, const AVDevRect& r)
{
    PDColorValue red{};
    red.space = 1;
    red.value[0] = ASFixedOne;
    VqAVPageViewSetColor(view, &red);
    VqAVPageViewDrawRectOutline(view, &r, 2, nullptr, 0);
    PDColorValue blue{};
    blue.space = 1;
    blue.value[2] = ASFixedOne;
    VqAVPageViewSetColor(view, &blue);
    AVDevRect corners[4];
    // The corner squares are filled after the frame, so they cover it at the corners.
    CornerHandleRects(r, corners);
    for (const AVDevRect& c : corners)
        VqAVPageViewDrawRect(view, &c);
}

LinkSelection::LinkSelection(AVDoc doc, ASInt32 page) : mDoc(doc), mPage(page)
{
    // Without a document the handles keep their null defaults, and the methods that need a view or
    // a PDDoc test for that.
    if (!doc)
        return;
    mPD = VqAVDocGetPDDoc(doc);
    mCos = mPD ? VqPDDocGetCosDoc(mPD) : nullptr;
    mView = VqAVDocGetPageView(doc);
}

CosObj LinkSelection::LinkOf(const LinkNode& node) const { return node.link; }

// The pointer points into the vector, so adding or removing a node makes it invalid.
LinkNode* LinkSelection::FindNode(CosObj link)
{
    const ASUns32 id = VqCosObjGetID(link);
    for (LinkNode& n : mNodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

// The cast only lets the const method share FindNode, which changes nothing itself.
bool LinkSelection::Contains(CosObj link) const { return const_cast<LinkSelection*>(this)->FindNode(link) != nullptr; }

bool LinkSelection::AddOrRemove(CosObj link, bool remove)
{
    if (LinkNode* n = FindNode(link)) {
        // The distance from the start of the vector turns the node pointer into an iterator for
        // erase.
        if (remove)
            mNodes.erase(mNodes.begin() + (n - mNodes.data()));
        return false;
    }
    LinkNode node;
    node.link = link;
    node.id = VqCosObjGetID(link);
    // The rectangle is read once here; later commands work from this copy until Refresh reads it
    // again.
    VqPDAnnotGetRect(link, &node.rect);
    mNodes.push_back(node);
    return true;
}

bool LinkSelection::GetAnnot(int n, CosObj* link) const
{
    // Positions count from 1, so n = 1 gives mNodes[0], and 0 or Count() + 1 is refused.
    if (n < 1 || n > Count())
        return false;
    *link = LinkOf(mNodes[static_cast<std::size_t>(n - 1)]);
    return true;
}

void LinkSelection::Select(CosObj link, bool toggle)
{
    // The view's page wins over the stored one. After Clear the stored page is -1, so the next
    // selection takes up the current page here.
    const ASInt32 page = mView ? VqAVPageViewGetPageNum(mView) : mPage;
    if (page != mPage) {
        mNodes.clear();
        mPage = page;
    }
    // A separate copy of the node is needed for the repaint below, because a toggle may already
    // have erased the one in the list.
    LinkNode node;
    node.link = link;
    node.id = VqCosObjGetID(link);
    VqPDAnnotGetRect(link, &node.rect);
    const bool added = AddOrRemove(link, toggle);
    if (added)
        ShowMarks(node, true);
    else if (toggle)
        ShowMarks(node, false);
}

// Marks are drawn by the selection's drawing procedure at every paint of
// the view: showing or dropping one repaints its area.
void LinkSelection::ShowMarks(const LinkNode& node, bool)
{
    if (!mView)
        return;
    // The corner squares lie inside the rectangle, the frame and the
    // link's border over its edges.
    RepaintLink(mView, node.link, DeviceRect(mView, node.rect));
}

void LinkSelection::ShowMarks(bool show)
{
    for (auto it = mNodes.rbegin(); it != mNodes.rend(); ++it)
        ShowMarks(*it, show);
}

// Reads the page membership first and the rectangles second, so that no rectangle is asked of a
// link that is no longer valid. Does nothing for an empty list or a list without a page.
void LinkSelection::Refresh()
{
    if (mNodes.empty() || !mPD || mPage < 0)
        return;
    const PDPage page = VqPDDocAcquirePage(mPD, mPage);
    try {
        std::erase_if(mNodes, [&](const LinkNode& n) {
            // Validity is tested before the index lookup, so a dead link is never searched for on
            // the page. A negative index means the link is not on this page.
            return !VqPDAnnotIsValid(n.link) || VqPDPageGetAnnotIndex(page, n.link) < 0;
        });
        for (LinkNode& n : mNodes)
            VqPDAnnotGetRect(n.link, &n.rect);
    } catch (...) {
        // The acquired page is released on the error path too, and the error goes on to the
        // caller.
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
}

void LinkSelection::Clear()
{
    if (mNodes.empty())
        return;
    mNodes.clear();
    // Page -1 means no page yet; Refresh stops at it and Select replaces it.
    mPage = -1;
}

ASFixedRect LinkSelection::GetBounds() const
{
    // Starts from the first node and not from a zero rectangle, which would stretch the bounds to
    // the page origin. An empty list gives a zero rectangle.
    ASFixedRect b = mNodes.empty() ? ASFixedRect{} : mNodes.front().rect;
    for (const LinkNode& n : mNodes) {
        b.left = std::min(b.left, n.rect.left);
        b.bottom = std::min(b.bottom, n.rect.bottom);
        b.right = std::max(b.right, n.rect.right);
        b.top = std::max(b.top, n.rect.top);
    }
    return b;
}

// The old rectangle comes from the link, since the node already holds the new one. It must be read
// before VqPDAnnotSetRect overwrites it, or undo would have nothing to go back to.
void LinkSelection::ApplyNodeRect(const LinkNode& node)
{
    const CosObj link = LinkOf(node);
    ASFixedRect old{};
    VqPDAnnotGetRect(link, &old);
    AddMoveLinkStep(link, old, node.rect);
    VqPDAnnotSetRect(link, &node.rect);
}

void LinkSelection::MoveBy(ASFixed dx, ASFixed dy)
{
    VqAVDocBeginUndoGroup(LinksString(kStrUndoMoveLink));
    for (LinkNode& n : mNodes) {
        n.rect.left += dx;
        n.rect.right += dx;
        n.rect.top += dy;
        n.rect.bottom += dy;
        ApplyNodeRect(n);
    }
}

// The left and top edges stay fixed. As y grows upwards, a height moves the bottom edge: top 700
// and height 20 give bottom 680.
void LinkSelection::SetSize(ASFixed width, ASFixed height)
{
    VqAVDocBeginUndoGroup(LinksString(kStrUndoMoveLink));
    for (LinkNode& n : mNodes) {
        if (width)
            n.rect.right = n.rect.left + width;
        if (height)
            n.rect.bottom = n.rect.top - height;
        ApplyNodeRect(n);
    }
}

void LinkSelection::RecordResize(CosObj link, const ASFixedRect& before)
{
    VqAVDocBeginUndoGroup(LinksString(kStrUndoResizeLink));
    // The link already holds its new Rect at this point, so the current value is the end of the
    // step and before is its start.
    ASFixedRect now{};
    VqPDAnnotGetRect(link, &now);
    AddMoveLinkStep(link, before, now);
    if (LinkNode* n = FindNode(link))
        n->rect = now;
}

// Runs change on each node with the reference's rectangle, then writes the node back. A reference
// that is not in the list ends the command before an undo group is opened.
template <class Change>
void LinkSelection::Align(CosObj reference, Change change)
{
    const LinkNode* ref = FindNode(reference);
    if (!ref)
        return;
    // A copy, because the loop also passes the reference's own node to change; all nodes are
    // measured against the same values.
    const ASFixedRect r = ref->rect;
    VqAVDocBeginUndoGroup(LinksString(kStrUndoMoveLink));
    for (LinkNode& n : mNodes) {
        change(n.rect, r);
        ApplyNodeRect(n);
    }
}

namespace {
// Moves a rectangle so that one of its edges lands at value, keeping its size.
void PutLeft(ASFixedRect& r, ASFixed left)
{
    // The far edge is computed first, while r.left still holds the old value. For 100 to 150 moved
    // to left 300, right becomes 300 + 50 = 350. The sum is in 64 bits and saturated, so at the
    // end of the fixed range the rectangle gets narrower and does not wrap round.
    r.right = VqFixedSaturate(left + (static_cast<long long>(r.right) - r.left));
    r.left = left;
}
void PutBottom(ASFixedRect& r, ASFixed bottom)
{
    r.top = VqFixedSaturate(bottom + (static_cast<long long>(r.top) - r.bottom));
    r.bottom = bottom;
}
}  // namespace

void LinkSelection::AlignLeft(CosObj ref)
{
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) { PutLeft(r, to.left); });
}
void LinkSelection::AlignRight(CosObj ref)
{
    // The left edge is placed so that the right edges meet: reference right 500 and width 60 give
    // left 440.
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) { PutLeft(r, to.right - (r.right - r.left)); });
}
void LinkSelection::AlignTop(CosObj ref)
{
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) { PutBottom(r, to.top - (r.top - r.bottom)); });
}
void LinkSelection::AlignBottom(CosObj ref)
{
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) { PutBottom(r, to.bottom); });
}
// Brings the horizontal centres onto one vertical line. A reference from 100 to 200 has its centre
// at 150, so a link 40 wide goes to 130 to 170; the y values stay.
void LinkSelection::AlignVertically(CosObj ref)
{
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) {
        const ASFixed c = to.left + ((to.right - to.left) >> 1);
        PutLeft(r, c - ((r.right - r.left) >> 1));
    });
}
// The same on the other axis: the vertical centres meet on one horizontal line and the x values
// stay.
void LinkSelection::AlignHorizontally(CosObj ref)
{
    Align(ref, [](ASFixedRect& r, const ASFixedRect& to) {
        const ASFixed c = to.bottom + ((to.top - to.bottom) >> 1);
        PutBottom(r, c - ((r.top - r.bottom) >> 1));
    });
}

void LinkSelection::Center(bool horizontally, bool vertically)
{
    if (mNodes.empty() || !mPD)
        return;
    const PDPage page = VqPDDocAcquirePage(mPD, mPage);
    ASFixedRect crop{};
    VqPDPageGetCropBox(page, &crop);
    VqPDPageRelease(page);
    // The bounds are taken once, before any node moves; the links are centred as one block and
    // keep their distances from each other.
    const ASFixedRect b = GetBounds();
    VqAVDocBeginUndoGroup(LinksString(kStrUndoMoveLink));
    // In 64 bits: a crop box across the whole fixed range is wider than a fixed.
    const ASFixed ox = VqFixedSaturate(crop.left + ((static_cast<long long>(crop.right) - crop.left -
                                                     (static_cast<long long>(b.right) - b.left)) >> 1));
    const ASFixed oy = VqFixedSaturate(crop.bottom + ((static_cast<long long>(crop.top) - crop.bottom -
                                                       (static_cast<long long>(b.top) - b.bottom)) >> 1));
    // Each node keeps its offset inside the block. With a crop box from 0 to 600 and bounds from
    // 100 to 300, ox is 200, so a link with left 150 goes to 150 - 100 + 200 = 250.
    for (LinkNode& n : mNodes) {
        if (horizontally)
            PutLeft(n.rect, VqFixedSaturate(static_cast<long long>(n.rect.left) - b.left + ox));
        if (vertically)
            PutBottom(n.rect, VqFixedSaturate(static_cast<long long>(n.rect.bottom) - b.bottom + oy));
        ApplyNodeRect(n);
    }
}

void LinkSelection::CenterHorizontally() { Center(true, false); }
void LinkSelection::CenterVertically() { Center(false, true); }
void LinkSelection::CenterBoth() { Center(true, true); }

// Places the centres of the links between the two outer ones at equal steps from the lowest edge
// to the highest edge. With spans 0 to 20, 30 to 50 and 90 to 110, one link moves, the step is 110
// / 2 = 55, and the middle link goes to 45 to 65.
void LinkSelection::Distribute(bool horizontally)
{
    // Below three links there is nothing between the outer ones to spread.
    if (mNodes.size() < 3)
        return;
    // low: the first node of the smallest left (bottom); high: the first
    // of the largest right (top); they keep their places.
    auto lowOf = [&](const LinkNode& n) { return horizontally ? n.rect.left : n.rect.bottom; };
    auto highOf = [&](const LinkNode& n) { return horizontally ? n.rect.right : n.rect.top; };
    std::size_t low = 0, high = 0;
    for (std::size_t i = 1; i < mNodes.size(); ++i) {
        if (lowOf(mNodes[i]) < lowOf(mNodes[low]))
            low = i;
        if (highOf(mNodes[i]) > highOf(mNodes[high]))
            high = i;
    }
    // k counts the links that move. One link can be both lowest and highest when it spans the
    // others; then only that one stays in place.
    const int k = static_cast<int>(mNodes.size()) - (low == high ? 1 : 2);
    const ASFixed step = (highOf(mNodes[high]) - lowOf(mNodes[low])) / (k + 1);
    const ASFixed start = lowOf(mNodes[low]);
    VqAVDocBeginUndoGroup(LinksString(kStrUndoMoveLink));
    for (int i = 1; i <= k; ++i) {
        LinkNode* next = nullptr;
        // Picks the unplaced link with the smallest low edge, so the links keep their order along
        // the axis; for equal edges the earlier selected one comes first.
        for (std::size_t j = 0; j < mNodes.size(); ++j) {
            LinkNode& n = mNodes[j];
            if (j == low || j == high || n.placed)
                continue;
            if (!next || lowOf(n) < lowOf(*next))
                next = &n;
        }
        if (!next)
            break;
        // Marks the node before it moves, so its new position cannot get it picked again.
        next->placed = true;
        if (horizontally)
            PutLeft(next->rect, start + i * step - ((next->rect.right - next->rect.left) >> 1));
        else
            PutBottom(next->rect, start + i * step - ((next->rect.top - next->rect.bottom) >> 1));
        ApplyNodeRect(*next);
    }
    // The flags must be cleared, as a later distribute would otherwise skip these links.
    for (LinkNode& n : mNodes)
        n.placed = false;
}

void LinkSelection::DistributeHorizontally() { Distribute(true); }
void LinkSelection::DistributeVertically() { Distribute(false); }

}  // namespace v5links
