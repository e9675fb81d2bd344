/*
 * Edits the vertices of one line, polygon or polyline annotation with the mouse, in the device
 * coordinates of a view. HitTest classifies the pointer and leaves the segment's number in
 * hitIndex_; Track passes both to Drag, which runs the host's modal mouse loop with DragMoved as
 * its procedure and VertexDragStep for the arithmetic. Outlines are toggled, so one that was drawn
 * must be toggled again with the same points and the same closed_ to disappear: shown_ remembers
 * the outline Show drew, DragState the one of a running drag. A drag writes points_ only once its
 * loop has ended without being cancelled.
 */
#include "plugins/V5Annots/VertexEditor.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Libraries/AnnotAppearance/CurveGeometry.h"
#include "Libraries/AnnotAppearance/LineEndings.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"

namespace v5annots {

namespace {

using namespace vq::hft;

// The 8 by 8 pixel handle around a vertex.
bool InHandle(VertexPoint v, ASInt32 x, ASInt32 y) { return x >= v.x - 4 && x < v.x + 4 && y >= v.y - 4 && y < v.y + 4; }

// The wings and tip of an arrow at points[0] coming from points[1] (size 1);
// empty when the two points coincide.
std::vector<VertexPoint> ArrowHead(const std::vector<VertexPoint>& points)
{
    if (points.size() < 2)
        return {};
    DPoint head[3];
    if (!ComputeArrowHead(DPoint(points[0].x, points[0].y), DPoint(points[1].x, points[1].y), 1, false, head))
        return {};
    auto at = [](DPoint p) {
        return VertexPoint{static_cast<ASInt32>(std::lround(p.x)), static_cast<ASInt32>(std::lround(p.y))};
    };
    // head[0] goes in the middle, so the open outline through the three points runs from one side
    // to the other by way of it.
    return {at(head[1]), at(head[0]), at(head[2])};
}

void SetVertexCursor(ASInt32 id)
{
    if (Slot(kAVHFT, 160) && Slot(kAVHFT, 161))
        VqAVSysSetCursor(VqAVSysGetStandardCursor(id));
}

// What the mouse loop's procedure works on.
struct DragState {
    VertexEditor* editor;
    ASInt32 kind;
    ASInt32 hitIndex;
    VertexPoint start;
    // Points at the editor's own vertices, which the loop leaves alone, so each step starts from
    // the original shape and no error adds up.
    const std::vector<VertexPoint>* points;
    // With oldHead, the outline now on the view: what the next step, or the end of the drag, has
    // to toggle off.
    std::vector<VertexPoint> oldPoints;
    std::vector<VertexPoint> oldHead;
    bool arrow;
    bool clamp;
    AVDevRect bounds;
    std::function<void(const std::vector<VertexPoint>&, const std::vector<VertexPoint>&)> toggle;
};

void DragMoved(ASInt32 x, ASInt32 y, void* data)
{
    auto& s = *static_cast<DragState*>(data);
    try {
        // The pointer cannot be held inside the view as the cursor was
        // confined on other desktops; the points are kept inside instead.
        VertexPoint m{x, y};
        if (s.clamp) {
            // std::clamp needs a lower bound no greater than the upper, which max ensures. With
            // bounds from 0 to 800, a pointer at 950 counts as 800.
            m.x = std::clamp(m.x, s.bounds.left, std::max(s.bounds.left, s.bounds.right));
            m.y = std::clamp(m.y, s.bounds.top, std::max(s.bounds.top, s.bounds.bottom));
        }
        std::vector<VertexPoint> next = VertexDragStep(*s.points, s.kind, s.hitIndex, s.start, m);
        // Toggling the same outline on and off again would only flicker.
        if (next == s.oldPoints)
            return;
        std::vector<VertexPoint> head = s.arrow ? ArrowHead(next) : std::vector<VertexPoint>{};
        // The new outline goes on before the old one comes off, and the record changes only after
        // both calls have succeeded.
        s.toggle(next, head);
        s.toggle(s.oldPoints, s.oldHead);
        s.oldPoints = std::move(next);
        s.oldHead = std::move(head);
    } catch (...) {
        // A step that fails leaves the outline where it was.
    }
}

}  // namespace

std::vector<VertexPoint> VertexDragStep(const std::vector<VertexPoint>& points, ASInt32 kind, ASInt32 hitIndex,
                                        VertexPoint start, VertexPoint m)
{
    std::vector<VertexPoint> next = points;
    if (next.empty())
        return next;
    switch (kind) {
    case kVertexFirst:
        next.front() = m;
        break;
    case kVertexLast:
        next.back() = m;
        break;
    case kVertexInner:
        // The hit index names the segment that ends at the vertex, hence the + 1: hit index 1
        // moves points[2]. An index outside the list moves nothing.
        if (hitIndex + 1 >= 0 && static_cast<std::size_t>(hitIndex + 1) < next.size())
            next[static_cast<std::size_t>(hitIndex + 1)] = m;
        break;
    case kVertexSegment:
        // The travel is added to the original points, not to the last step: pressed at (10, 10)
        // with the pointer now at (15, 8), each vertex lies 5 to the right and 2 up from where it
        // began.
        for (std::size_t i = 0; i < next.size(); ++i)
            next[i] = {points[i].x + (m.x - start.x), points[i].y + (m.y - start.y)};
        break;
    default:
        break;
    }
    return next;
}

VertexEditor::VertexEditor(AVPageView view, CosObj annot) : view_(view), annot_(annot)
{
    // If the host's call fails, pageNum_ keeps -1, and IsFor accepts a view only if it reports
    // that same number.
    try {
        pageNum_ = VqAVPageViewGetPageNum(view);
    } catch (...) {
    }
}

VertexEditor::VertexEditor(AVPageView view, std::vector<VertexPoint> points, CosObj annot)
    : VertexEditor(view, annot)
{
    points_ = std::move(points);
}

VertexEditor::~VertexEditor()
{
    // Show calls the host and may throw, and an exception leaving a destructor would end the
    // program.
    try {
        Show(false);
    } catch (...) {
    }
}

bool VertexEditor::IsFor(AVPageView view, CosObj annot) const
{
    try {
        if (view && (view != view_ || VqAVPageViewGetPageNum(view) != pageNum_))
            return false;
        return VqPDAnnotEqual(annot, annot_) != 0;
    } catch (...) {
        return false;
    }
}

ASInt32 VertexEditor::HitTest(ASInt32 x, ASInt32 y)
{
    const std::size_t n = points_.size();
    if (n < 2)
        return kVertexNone;
    const std::size_t segments = closed_ ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const bool closing = i == n - 1;
        // Set before the tests, so it names the segment that was hit when the method returns. The
        // closing segment of a closed shape, from the last vertex back to the first, counts as 0.
        hitIndex_ = closing ? 0 : static_cast<ASInt32>(i);
        const VertexPoint a = points_[i];
        const VertexPoint b = points_[closing ? 0 : i + 1];
        if (InHandle(a, x, y))
            return i == 0 ? kVertexFirst : kVertexInner;
        // The start of a later segment was already tested as the end of the one before, so an
        // inner hit comes from here and its vertex is hitIndex_ + 1.
        if (InHandle(b, x, y))
            return !closing && n == i + 2 ? kVertexLast : kVertexInner;
        const ASInt32 left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        const ASInt32 top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
        // A cheap test first: the pointer must lie in the segment's box widened by the tolerance
        // either sideways or up and down.
        const bool across = x >= left - tolerance_ && x <= right + tolerance_ && y >= top && y <= bottom;
        const bool along = x >= left && x <= right && y >= top - tolerance_ && y <= bottom + tolerance_;
        if (!across && !along)
            continue;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // A segment of no length has no direction: its handles decided.
        if (length == 0)
            continue;
        const double px = x - a.x, py = y - a.y;
        // t is the distance along the segment and u the distance from its line. From (0, 0) to
        // (100, 0) with the pointer at (50, 7), t is 50 and u is 7, within the tolerance of 10, so
        // the segment is hit.
        const double t = (px * dx + py * dy) / length;
        const double u = (py * dx - px * dy) / length;
        if (t >= 0 && t <= length && u >= -tolerance_ && u <= tolerance_)
            return kVertexSegment;
    }
    return kVertexNone;
}

ASBool VertexEditor::AdjustCursor(ASInt32 x, ASInt32 y)
{
    try {
        // Compared with its own view and annotation, what the editor learns is whether the view
        // still shows its page.
        if (!IsFor(view_, annot_)) {
            SetVertexCursor(kCursorNothing);
            return 1;
        }
        const ASInt32 hit = HitTest(x, y);
        SetVertexCursor(hit == kVertexSegment ? 250 : hit == kVertexNone ? kCursorNothing : kCursorMoveAll);
    } catch (...) {
    }
    return 1;
}

void VertexEditor::ToggleOutline(const std::vector<VertexPoint>& points, const std::vector<VertexPoint>& head) const
{
    auto toggle = [&](const std::vector<VertexPoint>& line, bool closed) {
        if (line.size() < 2)
            return;
        std::vector<ASInt32> xy;
        for (const VertexPoint& p : line) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        // The count is of points, not of numbers: two points give four numbers and a count of 2.
        VqAVPageViewToggleOutline(view_, xy.data(), static_cast<ASInt32>(line.size()), closed ? 1 : 0);
    };
    if (!Slot(kReservedHFT, 4))
        return;
    toggle(head, false);
    toggle(points, closed_);
}

void VertexEditor::Show(bool show)
{
    // Toggling an outline that is already shown would remove it.
    if (show && (shown_ == points_ || !IsFor(view_, annot_)))
        return;
    // What was shown goes even when the view has moved to another page.
    if (!shown_.empty()) {
        // The record is emptied before the host is called, so an outline whose removal fails is
        // not toggled a second time by the destructor.
        const std::vector<VertexPoint> shown = std::move(shown_);
        shown_.clear();
        ToggleOutline(shown, {});
    }
    if (show) {
        ToggleOutline(points_, {});
        shown_ = points_;
    }
}

ASBool VertexEditor::Track(ASInt32 x, ASInt32 y)
{
    if (!IsFor(view_, annot_))
        return 0;
    return Drag(x, y, HitTest(x, y), false);
}

ASBool VertexEditor::TrackNewEnd(ASInt32 x, ASInt32 y, bool arrow)
{
    if (!IsFor(view_, annot_))
        return 0;
    // The first copy stays as the anchor and the second follows the pointer. In an empty editor, a
    // press at (50, 60) dragged to (90, 60) leaves exactly those two points.
    points_.push_back({x, y});
    points_.push_back({x, y});
    return Drag(x, y, kVertexLast, arrow);
}

ASBool VertexEditor::Drag(ASInt32 x, ASInt32 y, ASInt32 kind, bool arrow)
{
    if (kind != kVertexFirst && kind != kVertexLast && kind != kVertexInner && kind != kVertexSegment)
        return 0;
    AVCursor previous = nullptr;
    try {
        previous = VqAVSysGetCursor();
    } catch (...) {
    }
    SetVertexCursor(kCursorDragCross);

    DragState s{this, kind, hitIndex_, {x, y}, &points_, points_, {}, arrow, false, {}, {}};
    // DragMoved is a free function and cannot call the private ToggleOutline, so it goes through
    // this.
    s.toggle = [this](const std::vector<VertexPoint>& points, const std::vector<VertexPoint>& head) {
        ToggleOutline(points, head);
    };
    if (Slot(kAVHFT, 406)) {
        try {
            VqAVPageViewGetAperture(view_, &s.bounds);
            // An empty rectangle would squeeze the points onto one edge, so it does not limit the
            // drag.
            s.clamp = s.bounds.right > s.bounds.left && s.bounds.bottom > s.bounds.top;
        } catch (...) {
        }
    }
    // The drag's outline starts from the points as they are, whatever the
    // view showed before, and goes when the loop ends: the caller repaints.
    Show(false);
    if (arrow)
        s.oldHead = ArrowHead(points_);
    ASInt32 end = kAVTrackMouseQuit;
    try {
        ToggleOutline(s.oldPoints, s.oldHead);
        end = Slot(kReservedHFT, 3) ? VqAVPageViewTrackMouse(view_, &DragMoved, &s) : kAVTrackMouseQuit;
        // DragMoved has kept oldPoints and oldHead equal to what is on the view, so this takes the
        // last outline off.
        ToggleOutline(s.oldPoints, s.oldHead);
    } catch (...) {
        end = kAVTrackMouseCancelled;
    }
    try {
        if (previous)
            VqAVSysSetCursor(previous);
    } catch (...) {
    }
    lastEnd_ = end;
    // points_ still holds the shape from before the drag, so a cancelled one needs no undoing.
    if (end == kAVTrackMouseCancelled || s.oldPoints == points_)
        return 0;
    points_ = s.oldPoints;
    return 1;
}

std::unique_ptr<VertexEditor>& CurrentVertexEditor()
{
    static auto* editor = new std::unique_ptr<VertexEditor>();
    return *editor;
}

void ForgetVertexEditor()
{
    std::unique_ptr<VertexEditor>& editor = CurrentVertexEditor();
    if (editor)
        editor->ForgetShown();
    // With shown_ emptied, the destructor's Show(false) finds nothing to toggle.
    editor.reset();
}

void VertexEditorPageViewDidChange(AVPageView view, ASUns32 flags, void*)
{
    try {
        std::unique_ptr<VertexEditor>& editor = CurrentVertexEditor();
        if (!editor || editor->View() != view)
            return;
        // A new page: the editor's points belong to the old one.
        if (flags & 2) {
            editor.reset();
            return;
        }
        CosObj focus{};
        if (!Slot(kAVHFT, 337) || !VqAVPageViewGetFocusAnnot(view, &focus) || !editor->IsFor(view, focus))
            return;
        // Tested before scrolling, so a change that is both a zoom and a scroll is handled once,
        // as a zoom.
        if (flags & (8 | 4)) {
            // A new zoom: focusing again rebuilds the editor at the new
            // scale.
            editor->Show(false);
            // Setting the focus may replace or drop the current editor, so it is looked up again
            // afterwards.
            VqAVPageViewSetFocusAnnot(view, focus, 0);
            if (CurrentVertexEditor())
                CurrentVertexEditor()->Show(true);
        } else if (flags & 1) {
            // Scrolled: the outline follows the page.
            editor->Show(false);
            // Without the Show(false) before it this would return at once, as shown_ would still
            // equal points_.
            editor->Show(true);
        }
    } catch (...) {
    }
}

}  // namespace v5annots
