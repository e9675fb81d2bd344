#pragma once
// Editing the vertices of a focused Line, Polygon or PolyLine annotation:
// the editor keeps the vertices in device coordinates of the view's page,
// shows them as an outline (an overlay of the view that showing again
// removes, as XOR drawing would), classifies the pointer (a vertex's
// handle, a segment or nothing) and drags a vertex or the whole shape in
// the view's modal mouse loop. It never changes the document itself: the
// handlers write its points back into "L" or "Vertices".

#include <memory>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5annots {

struct VertexPoint {
    ASInt32 x = 0;
    ASInt32 y = 0;
    bool operator==(const VertexPoint&) const = default;
};

// What the pointer is over.
enum VertexHit : ASInt32 {
    kVertexNone = -1,
    kVertexFirst = 0,    // the first vertex's handle
    kVertexLast = 2,     // the last vertex's handle
    kVertexInner = 4,    // an inner vertex's handle
    kVertexSegment = 8,  // on a segment: the whole shape moves
};

// Host cursor ids the editor sets.
inline constexpr ASInt32 kCursorMoveAll = 226;
inline constexpr ASInt32 kCursorNothing = 232;
inline constexpr ASInt32 kCursorDragCross = 221;

// The vertices a drag of kind shows with the pointer at m, pressed at start:
// the first, the last or vertex hitIndex + 1 follows the pointer, or every
// vertex moves by the pointer's travel. Another kind changes nothing.
std::vector<VertexPoint> VertexDragStep(const std::vector<VertexPoint>& points, ASInt32 kind, ASInt32 hitIndex,
                                        VertexPoint start, VertexPoint m);

class VertexEditor {
public:
    // Both record the view's current page; closed is false.
    VertexEditor(AVPageView view, CosObj annot);
    VertexEditor(AVPageView view, std::vector<VertexPoint> points, CosObj annot);
    // Takes its outline off the view.
    ~VertexEditor();
    VertexEditor(const VertexEditor&) = delete;
    VertexEditor& operator=(const VertexEditor&) = delete;

    // Whether the editor is the one of annot in view (a null view matches
    // any) and the view still shows the editor's page. Errors give false.
    bool IsFor(AVPageView view, CosObj annot) const;

    const std::vector<VertexPoint>& Points() const { return points_; }
    // The shape moved: its points are these now (the outline follows at
    // the next Show).
    void SetPoints(std::vector<VertexPoint> points) { points_ = std::move(points); }
    AVPageView View() const { return view_; }
    CosObj Annot() const { return annot_; }
    bool Closed() const { return closed_; }
    void SetClosed(bool closed) { closed_ = closed; }
    ASInt32 HitIndex() const { return hitIndex_; }
    // Forgets the outline shown, leaving it to the view.
    void ForgetShown() { shown_.clear(); }

    // kVertexFirst, kVertexLast, kVertexInner (hitIndex + 1 is the vertex),
    // kVertexSegment or kVertexNone; none for fewer than two points. A
    // segment of no length is tested by its vertex handles only.
    ASInt32 HitTest(ASInt32 x, ASInt32 y);
    // Sets the cursor for what the pointer is over; 1.
    ASBool AdjustCursor(ASInt32 x, ASInt32 y);
    // Shows the outline of the points, or takes it away.
    void Show(bool show);
    // A drag from (x, y): 1 when it changed the points.
    ASBool Track(ASInt32 x, ASInt32 y);
    // Appends (x, y) twice and drags the new last point, with an arrow head
    // at the first point when asked: 1 when it changed the points.
    ASBool TrackNewEnd(ASInt32 x, ASInt32 y, bool arrow);
    // How the last drag ended: kAVTrackMouseReleased, kAVTrackMouseCancelled
    // (Escape or the right button), or kAVTrackMouseQuit (no loop could run,
    // or no drag yet), so a caller can tell a cancelled drag from one that
    // ended where it began.
    ASInt32 LastDragEnd() const { return lastEnd_; }

private:
    ASBool Drag(ASInt32 x, ASInt32 y, ASInt32 kind, bool arrow);
    // Adds or removes the outline of points (and of an arrow's wings).
    void ToggleOutline(const std::vector<VertexPoint>& points, const std::vector<VertexPoint>& head) const;

    AVPageView view_ = nullptr;
    ASInt32 pageNum_ = -1;
    CosObj annot_{};
    ASInt32 hitIndex_ = 0;
    bool closed_ = false;
    ASInt32 tolerance_ = 10;
    std::vector<VertexPoint> points_;
    std::vector<VertexPoint> shown_;
    ASInt32 lastEnd_ = kAVTrackMouseQuit;
};

// The plug-in's one editor, of the focused line, polygon or polyline. It
// lives until the plug-in drops it (never past the host: it is not
// destroyed at exit).
std::unique_ptr<VertexEditor>& CurrentVertexEditor();
// Drops the editor without asking the host to take its outline away.
void ForgetVertexEditor();

}  // namespace v5annots
