/*
 * Turns hit tests, focus changes and clicks on drawn shapes into edits of the annotation's Rect,
 * InkList, L or Vertices. A click procedure begins with ClickStart, lets a drag service or the
 * vertex editor follow the mouse in device pixels, then converts the result to page space and
 * writes it back. Lines, polygons and polylines depend on shared state: a GetFocus procedure must
 * have put an editor for the same view and annotation into CurrentVertexEditor() before
 * VertexClick can drag anything. The hit tests change nothing in the document.
 */
#include "plugins/V5Annots/ShapeHandlers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/VertexEditor.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// Windows' point-in-rectangle: right and bottom are outside.
bool Contains(const AVDevRect& r, ASInt32 x, ASInt32 y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
// A negative amount shrinks. Shrinking by more than half the size leaves left at or past right,
// and Contains then finds no point inside.
AVDevRect Grown(const AVDevRect& r, ASInt32 by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }
bool Same(const AVDevRect& a, const AVDevRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

AVDevRect DeviceRect(AVPageView view, CosObj annot)
{
    AVDevRect r{};
    VqAVPageViewGetAnnotRect(view, annot, &r);
    return r;
}

// The rectangle without the RD margins. r already holds the full rectangle when the inner call
// receives it.
AVDevRect ShapeRect(AVPageView view, CosObj annot)
{
    AVDevRect r = DeviceRect(view, annot);
    AnnotGetInnerDeviceRect(view, annot, &r);
    return r;
}

// The first steps every click shares: an invalid annotation is not taken;
// the annotation gets the focus; a double click opens or closes its pop-up.
// Answers -1 when the click goes on.
ASInt32 ClickStart(CosObj annot, AVPageView view, AVMouseEvent event)
{
    if (!VqPDAnnotIsValid(annot))
        return 0;
    VqAVPageViewSetFocusAnnot(view, annot, 0);
    if (event && event->clickCount == 2) {
        VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
        return 1;
    }
    return -1;
}

// RD as four numbers; false without a readable RD.
bool ReadRD(CosObj annot, ASFixed (&d)[4])
{
    const ASAtom key = Atom("RD");
    if (!VqCosDictKnown(annot, key))
        return false;
    const CosObj rd = VqCosDictGet(annot, key);
    // The length must be exactly four. A member that makes VqCosFixedValue raise is not handled
    // here: the exception goes on to the caller's catch.
    if (VqCosObjGetType(rd) != CosArray || VqCosArrayLength(rd) != 4)
        return false;
    for (ASInt32 i = 0; i < 4; ++i)
        d[i] = VqCosFixedValue(VqCosArrayGet(rd, i));
    return true;
}

void RepaintRects(AVPageView view, std::initializer_list<AVDevRect> rects)
{
    for (const AVDevRect& r : rects)
        VqAVPageViewInvalidateRect(view, &r);
    VqAVPageViewFlushInvalidRects(view);
}

// The points of a number array read pairwise.
std::vector<ASFixedPoint> PagePoints(CosObj array)
{
    std::vector<ASFixedPoint> points;
    // The integer division drops an unpaired last number: five numbers give two points.
    const ASInt32 n = VqCosArrayLength(array) / 2;
    for (ASInt32 i = 0; i < n; ++i)
        points.push_back({VqCosFixedValue(VqCosArrayGet(array, 2 * i)), VqCosFixedValue(VqCosArrayGet(array, 2 * i + 1))});
    return points;
}

std::vector<VertexPoint> DevicePoints(AVPageView view, const std::vector<ASFixedPoint>& points)
{
    std::vector<VertexPoint> out;
    for (const ASFixedPoint& p : points) {
        VertexPoint d;
        VqAVPageViewPointToDevice(view, &p, &d.x, &d.y);
        out.push_back(d);
    }
    return out;
}

bool IsSubtype(CosObj annot, const char* name)
{
    const ASAtom subtype = VqPDAnnotGetSubtype(annot);
    return subtype != ASAtomNull && std::strcmp(VqASAtomGetString(subtype), name) == 0;
}

// The focus of a line (L) or polygon (Vertices): a new vertex editor over
// its points in device coordinates.
void VertexFocus(AVAnnotHandler handler, CosObj annot, AVPageView view, const char* key, bool closed)
{
    try {
        // The cast fixes the signature ShowProperties is called with, so whatever is stored in
        // that handler field must take exactly these three arguments.
        if (handler && handler->ShowProperties && VqAVAppGetObjPropsDialog(static_cast<ASAtom>(0xFFFF), CosObj{}, 1))
            reinterpret_cast<void (*)(AVAnnotHandler, CosObj, AVPageView)>(handler->ShowProperties)(handler, annot,
                                                                                                   view);
        // The editor of the annotation that had the focus goes first, so a
        // shape without points is left without one.
        CurrentVertexEditor().reset();
        const ASAtom k = Atom(key);
        if (!VqCosDictKnown(annot, k))
            return;
        std::vector<ASFixedPoint> points = PagePoints(VqCosDictGet(annot, k));
        // Only the first two points of L count. VertexClick writes at most two back for a line, so
        // the editor must not offer more.
        if (std::strcmp(key, "L") == 0 && points.size() > 2)
            points.resize(2);
        // The editor is complete before it goes into the shared slot. If building it raises, the
        // slot stays empty from the reset above.
        auto editor = std::make_unique<VertexEditor>(view, DevicePoints(view, points), annot);
        editor->SetClosed(closed);
        CurrentVertexEditor() = std::move(editor);
        const AVDevRect rect = DeviceRect(view, annot);
        VqAVPageViewInvalidateRectEdges(view, &rect, 1);
        VqAVPageViewFlushInvalidRects(view);
    } catch (...) {
    }
}

}  // namespace

// Drags the inner rectangle, not Rect itself, so the handles sit on the visible shape. The result
// becomes a new Rect, with the RD margins put back after a resize.
ASBool ShapeClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    const ASInt32 start = ClickStart(annot, view, event);
    if (start >= 0)
        return start;
    try {
        if (!event || !AnnotIsEditable(annot))
            return 1;
        const AVDevRect s = ShapeRect(view, annot);
        const ASInt16 handle = VqAVRectGetGrabHandle(&s, 1, event->x, event->y);
        // Inside RD but outside the shape: nothing to grab.
        if (handle < 0)
            return 1;
        AVDevRect n = s;
        VqAVPageViewDragRect(view, event->x, event->y, &s, &n, handle, nullptr);
        if (Same(n, s))
            return 1;
        ASFixedRect r = MovedAnnotRect(view, annot, s, n);
        ASFixed d[4];
        // Unchanged width and height mean a move, anything else a resize. After a resize n frames
        // the shape without its margins, so RD is added outwards: with 5 on each side, a page span
        // of 100 to 200 becomes 95 to 205. Page y grows upwards, which is why top gains and bottom
        // loses.
        const bool moved = n.right - n.left == s.right - s.left && n.bottom - n.top == s.bottom - s.top;
        if (!moved && ReadRD(annot, d)) {
            r.left -= d[0];
            r.top += d[1];
            r.right += d[2];
            r.bottom -= d[3];
        }
        // Read before Rect changes. Afterwards the place the shape has left could no longer be
        // found for the repaint.
        const AVDevRect old = DeviceRect(view, annot);
        VqPDAnnotSetRect(annot, &r);
        RepaintRects(view, {old});
    } catch (...) {
    }
    return 1;
}

ASBool SquareHitTest(AVAnnotHandler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y)
{
    try {
        const AVDevRect outer = Grown(ShapeRect(view, annot), 1);
        if (!Contains(outer, x, y))
            return 0;
        // Only the presence of IC is tested, not its value.
        if (VqCosDictKnown(annot, Atom("IC")))
            return 1;
        // The band is what remains of the outer rectangle once 7 pixels are taken off each side. A
        // shape from 100 to 200 has an outer span of 99 to 201 and a hole from 106 to 194: x = 103
        // hits, x = 150 misses. A shape 12 pixels wide or less has no hole and is hit everywhere.
        return Contains(Grown(outer, -7), x, y) ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

ASBool InkHitTest(AVAnnotHandler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y)
{
    try {
        if (!Contains(Grown(DeviceRect(view, annot), 1), x, y))
            return 0;
        // With the focus the whole rectangle counts, so that the grab handles, which may lie far
        // from any stroke, can be reached.
        if (VqAVPageViewIsFocusAnnot(view, annot))
            return 1;
        const CosObj inkList = VqCosDictGet(annot, Atom("InkList"));
        const ASInt32 paths = VqCosArrayLength(inkList);
        for (ASInt32 i = 0; i < paths; ++i) {
            for (const ASFixedPoint& p : PagePoints(VqCosArrayGet(inkList, i))) {
                ASInt32 vx = 0, vy = 0;
                VqAVPageViewPointToDevice(view, &p, &vx, &vy);
                // A window of 16 pixels around each recorded point, open at the right and bottom:
                // a point at x = 50 takes 42 to 57.
                if (x >= vx - 8 && x < vx + 8 && y >= vy - 8 && y < vy + 8)
                    return 1;
            }
        }
    } catch (...) {
    }
    return 0;
}

// r and n are the old and new rectangles in device pixels, p and q the same two in page space. The
// scale comes from the device pair, while the move and the anchor are in page units because
// MapInkPoint works on page coordinates.
InkMapping ComputeInkMapping(const AVDevRect& r, const AVDevRect& n, const ASFixedRect& p, const ASFixedRect& q)
{
    InkMapping m;
    const double rw = r.right - r.left, rh = r.bottom - r.top;
    // A drawing without width or height cannot be scaled: it moves.
    if (rw != 0 && rh != 0) {
        m.sx = (n.right - n.left) / rw;
        m.sy = (n.bottom - n.top) / rh;
    }
    // The factors still have their default of 1 when r has no width or height, so that case
    // arrives here too.
    if (m.sx == 1 && m.sy == 1) {
        m.dx = FixedToDouble(q.left) - FixedToDouble(p.left);
        m.dy = FixedToDouble(q.bottom) - FixedToDouble(p.bottom);
        return m;
    }
    m.move = false;
    struct Corner {
        bool left;
        bool bottom;
    };
    // Looks for a corner of r that lies on a corner of n; that point is fixed while the rest
    // scales. Dragging the right edge from 100 to 200 with left at 0 matches the left corner with
    // xStays, so ex = 1 and sx = 2. Dragging it past the left edge to -50 makes n span -50 to 0:
    // the old left is now the right edge, so xFlips holds, ex = -1 and sx = 0.5.
    for (const Corner c : {Corner{true, true}, Corner{false, true}, Corner{false, false}, Corner{true, false}}) {
        const ASInt32 rx = c.left ? r.left : r.right;
        const ASInt32 ry = c.bottom ? r.bottom : r.top;
        const bool xStays = rx == (c.left ? n.left : n.right), xFlips = rx == (c.left ? n.right : n.left);
        const bool yStays = ry == (c.bottom ? n.bottom : n.top), yFlips = ry == (c.bottom ? n.top : n.bottom);
        // Staying is tried before flipping, so a corner that satisfies both is not mirrored.
        for (const auto& [xs, ys] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
            if (!((xs ? xStays : xFlips) && (ys ? yStays : yFlips)))
                continue;
            m.ax = FixedToDouble(c.left ? p.left : p.right);
            m.ay = FixedToDouble(c.bottom ? p.bottom : p.top);
            m.ex = xs ? 1 : -1;
            m.ey = ys ? 1 : -1;
            return m;
        }
    }
    m.keep = true;
    return m;
}

// Scales the distance from the anchor, with the sign deciding the side. With ax = 10, ex = -1 and
// sx = 0.5, x = 30 lies 20 to the right and lands at 10 - 20 * 0.5 = 0.
ASFixedPoint MapInkPoint(const InkMapping& m, ASFixedPoint point)
{
    const double x = FixedToDouble(point.h), y = FixedToDouble(point.v);
    if (m.keep)
        return point;
    if (m.move)
        return {FloatToFixed(x + m.dx), FloatToFixed(y + m.dy)};
    return {FloatToFixed(m.ax + m.ex * (x - m.ax) * m.sx), FloatToFixed(m.ay + m.ey * (y - m.ay) * m.sy)};
}

ASBool InkClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    const ASInt32 start = ClickStart(annot, view, event);
    if (start >= 0)
        return start;
    try {
        if (!event || !AnnotIsEditable(annot))
            return 1;
        const AVDevRect r = DeviceRect(view, annot);
        ASFixedRect p{};
        VqPDAnnotGetRect(annot, &p);
        const ASInt16 handle = VqAVRectGetGrabHandle(&r, 1, event->x, event->y);
        if (handle < 0)
            return 1;
        AVDevRect box{};
        VqAVPageViewGetPageBox(view, &box);
        // The page box, widened to take in the drawing's present rectangle. A drawing that already
        // reaches over the page edge thus starts inside its own bounds.
        const AVDevRect bounds{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                               std::max(box.bottom, r.bottom)};
        AVDevRect n = r;
        VqAVPageViewDragRect(view, event->x, event->y, &r, &n, handle, &bounds);
        if (Same(n, r))
            return 1;
        ASFixedRect q{};
        VqAVPageViewDeviceRectToPage(view, &n, &q);
        const ASAtom key = Atom("InkList");
        if (!VqCosDictKnown(annot, key))
            return 1;
        const InkMapping mapping = ComputeInkMapping(r, n, p, q);
        const CosObj inkList = VqCosDictGet(annot, key);
        const CosDoc doc = VqCosObjGetDoc(annot);
        const ASInt32 paths = VqCosArrayLength(inkList);
        // The new paths are built in full before the annotation is touched, so a failure during
        // the loop leaves the old InkList in place.
        const CosObj mapped = VqCosNewArray(doc, 0, paths);
        for (ASInt32 i = 0; i < paths; ++i) {
            const std::vector<ASFixedPoint> points = PagePoints(VqCosArrayGet(inkList, i));
            const CosObj path = VqCosNewArray(doc, 0, static_cast<ASInt32>(2 * points.size()));
            ASInt32 k = 0;
            for (const ASFixedPoint& pt : points) {
                const ASFixedPoint to = MapInkPoint(mapping, pt);
                VqCosArrayPut(path, k++, VqCosNewFixed(doc, 0, to.h));
                VqCosArrayPut(path, k++, VqCosNewFixed(doc, 0, to.v));
            }
            VqCosArrayPut(mapped, i, path);
        }
        // The two notices must enclose the write. InkList is the only entry this method puts
        // itself.
        VqPDAnnotNotifyWillChange(annot, key);
        VqCosDictPut(annot, key, mapped);
        VqPDAnnotNotifyDidChange(annot, key, 0);
    } catch (...) {
    }
    return 1;
}

void LineGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view) { VertexFocus(handler, annot, view, "L", false); }

void PolygonGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view)
{
    VertexFocus(handler, annot, view, "Vertices", true);
}

void PolyLineGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view)
{
    VertexFocus(handler, annot, view, "Vertices", true);
    // There is no editor when the annotation lacks Vertices or setting one up failed.
    if (VertexEditor* editor = CurrentVertexEditor().get())
        editor->SetClosed(false);
}

// The vertex editor follows the drag and holds the new points. They replace L for a line and
// Vertices for any other subtype.
ASBool VertexClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    const ASInt32 start = ClickStart(annot, view, event);
    if (start >= 0)
        return start;
    AVDevRect kept{};
    try {
        if (!event || !AnnotIsEditable(annot))
            return 1;
        VertexEditor* editor = CurrentVertexEditor().get();
        // An editor left from another annotation or view must not be used, since its points would
        // be written into this one. The click is then answered as not taken.
        if (!editor || !editor->IsFor(view, annot))
            return 0;
        kept = DeviceRect(view, annot);
        if (editor->Track(event->x, event->y)) {
            const std::vector<VertexPoint> points = editor->Points();
            const bool line = IsSubtype(annot, "Line");
            const ASAtom key = Atom(line ? "L" : "Vertices");
            // A line keeps two points and so four numbers; a polygon of three vertices gets six.
            const std::size_t count = line ? std::min<std::size_t>(points.size(), 2) : points.size();
            const CosDoc doc = VqCosObjGetDoc(annot);
            const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(2 * count));
            for (std::size_t i = 0; i < count; ++i) {
                ASFixedPoint p{};
                VqAVPageViewDevicePointToPage(view, points[i].x, points[i].y, &p);
                VqCosArrayPut(array, static_cast<ASInt32>(2 * i), VqCosNewFixed(doc, 0, p.h));
                VqCosArrayPut(array, static_cast<ASInt32>(2 * i + 1), VqCosNewFixed(doc, 0, p.v));
            }
            VqPDAnnotNotifyWillChange(annot, key);
            if (VqCosDictKnown(annot, key))
                VqCosDictRemove(annot, key);
            VqCosDictPut(annot, key, array);
            VqPDAnnotNotifyDidChange(annot, key, 0);
        }
    } catch (...) {
    }
    // Has its own try, so the screen is refreshed even after the write failed or the drag changed
    // nothing. kept was read before the drag, so both the old and the new place are covered.
    try {
        RepaintRects(view, {kept, DeviceRect(view, annot)});
    } catch (...) {
    }
    return 1;
}

ASBool LineHitTest(AVAnnotHandler, AVPageView view, CosObj annot, ASInt32 x, ASInt32 y)
{
    try {
        if (!Contains(Grown(DeviceRect(view, annot), 1), x, y))
            return 0;
        std::vector<ASFixedPoint> points = PagePoints(VqCosDictGet(annot, Atom("L")));
        // Without two points there is no segment to measure, so the whole rectangle counts as the
        // line.
        if (points.size() < 2)
            return 1;
        points.resize(2);
        // A temporary editor used only for its hit test. The shared one, which may belong to
        // another annotation, stays untouched.
        VertexEditor probe(view, DevicePoints(view, points), annot);
        const ASInt32 hit = probe.HitTest(x, y);
        return hit == kVertexFirst || hit == kVertexLast || hit == kVertexInner || hit == kVertexSegment;
    } catch (...) {
        // A failure counts as a hit here, unlike in the square and ink tests.
        return 1;
    }
}

}  // namespace v5annots
