/*
 * Shows a selected image with an outline and handles, and lets the mouse move, resize or rotate
 * it. The image is the unit square under its page matrix; ComputeShapes maps that square to device
 * points, which hit testing, the cursor and the drags then read, so the shapes must be computed
 * first. A drag changes only a working quad, shown as a band, and keeps the starting quad beside
 * it. ApplyTransform then turns the two quads into a new page matrix and commits the page content.
 * The selection server handles ownership and repainting.
 */
#include "plugins/V5ObjectTool/ImageSelection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/HandleSelectionServer.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// The side of a handle in device pixels, whatever the zoom.
constexpr double kImageHandlePixels = 8.0;
constexpr ASUns16 kShiftModifier = 1;

// The point passes through fixed-point page coordinates, then is placed in the device pixels of
// the view.
QuadPoint UnitToDevice(AVPageView view, const DMatrix& m, double u, double v)
{
    double x = 0, y = 0;
    m.Apply(u, v, &x, &y);
    const ASFixedPoint p{ToFixed(x), ToFixed(y)};
    QuadPoint d;
    VqAVPageViewPointToDevice(view, &p, &d.x, &d.y);
    return d;
}

void DevicePointToPageD(AVPageView view, QuadPoint d, double* x, double* y)
{
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(view, d.x, d.y, &p);
    *x = ToDouble(p.h);
    *y = ToDouble(p.v);
}

double ScreenDistance(QuadPoint a, QuadPoint b) { return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y); }

// What the mouse callback needs between calls. The quads belong to the caller of RunQuadDrag; only
// work is written. While shown is true, the band on screen is the one drawn from the present work.
struct QuadDragLoop {
    AVPageView view = nullptr;
    DragQuad* work = nullptr;
    const DragQuad* start = nullptr;
    QuadPoint press{};
    QuadPoint last{};
    QuadPoint centre{};
    ASInt32 handle = 0;
    bool rotate = false;
    double angle = 0;
    bool shown = false;
};

// Drawing the same points a second time takes the band away, so work must not change between the
// two calls.
void ToggleBand(QuadDragLoop& d)
{
    const ASInt32 points[] = {(*d.work)[0].x, (*d.work)[0].y, (*d.work)[1].x, (*d.work)[1].y,
                              (*d.work)[2].x, (*d.work)[2].y, (*d.work)[3].x, (*d.work)[3].y};
    VqAVPageViewToggleOutline(d.view, points, 4, 1);
    d.shown = !d.shown;
}

void QuadDragMoved(ASInt32 x, ASInt32 y, void* data)
{
    auto& d = *static_cast<QuadDragLoop*>(data);
    const QuadPoint now{x, y};
    // Since last begins at the press point, no band appears until the pointer really moves.
    if (now == d.last)
        return;
    d.last = now;
    // The old band has to go before work is overwritten, as its points are then lost.
    if (d.shown)
        ToggleBand(d);
    if (d.rotate) {
        // Both branches start from the quad at the press and the whole movement since, so rounding
        // does not add up from one move to the next.
        d.angle = RotateQuad(*d.start, *d.work, d.centre, d.press, now);
    } else {
        bool keepRatio = false;
        // Read at each move, so Shift can be pressed or let go during the drag.
        plugshell::Quietly([&] { keepRatio = (VqAVSysGetModifiers() & kShiftModifier) != 0; });
        ResizeQuad(*d.start, *d.work, d.handle, x - d.press.x, y - d.press.y, keepRatio);
    }
    ToggleBand(d);
}

}  // namespace

// Runs the view's mouse loop over a quad drag; on Escape or a lost loop
// the working quad goes back to the start and the angle to 0.
ASInt32 RunQuadDrag(AVPageView view, const DragQuad& start, DragQuad& work, ASInt32 handle, bool rotate,
                    QuadPoint centre, double* angle)
{
    QuadDragLoop d;
    d.view = view;
    d.work = &work;
    d.start = &start;
    d.handle = handle;
    d.rotate = rotate;
    d.centre = centre;
    // Anything but a release counts as a cancelled drag, including a failure before the loop
    // starts.
    ASInt32 end = kAVTrackMouseQuit;
    try {
        VqAVPageViewGetMousePosition(view, &d.press.x, &d.press.y);
        d.last = d.press;
        end = VqAVPageViewTrackMouse(view, &QuadDragMoved, &d);
    } catch (...) {
        end = kAVTrackMouseQuit;
    }
    // The band is erased before work is reset below, because the toggle needs the points it was
    // drawn with.
    plugshell::Quietly([&] {
        if (d.shown)
            ToggleBand(d);
    });
    if (end != kAVTrackMouseReleased) {
        work = start;
        d.angle = 0;
    }
    if (angle)
        *angle = d.angle;
    return end;
}

// Fills a polygon of four device points red (handles) or outlines it.
void DrawQuadShape(AVPageView view, const DragQuad& q, bool filled)
{
    const ASInt32 xs[] = {q[0].x, q[1].x, q[2].x, q[3].x};
    const ASInt32 ys[] = {q[0].y, q[1].y, q[2].y, q[3].y};
    if (filled)
        VqAVPageViewDrawPolygon(view, xs, ys, 4);
    else
        VqAVPageViewDrawPolygonOutline(view, xs, ys, 4);
}

void UseRed(AVPageView view)
{
    PDColorValue red{};
    red.space = 1;
    red.value[0] = ToFixed(1.0);
    VqAVPageViewSetColor(view, &red);
}

// The corners may come in any order, as they do for a rotated or mirrored image.
AVDevRect QuadBounds(const DragQuad& q)
{
    AVDevRect r{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const QuadPoint& p : q) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

bool ShowStandardCursor(ASInt32 id)
{
    bool shown = false;
    plugshell::Quietly([&] {
        if (const AVCursor cursor = VqAVSysGetStandardCursor(id)) {
            VqAVSysSetCursor(cursor);
            shown = true;
        }
    });
    return shown;
}

// Built on the first call and kept. A failed attempt is remembered too, so later calls return null
// at once and SetCursor shows the arrow.
AVCursor RotateCursor()
{
    static AVCursor cursor = nullptr;
    static bool tried = false;
    if (tried)
        return cursor;
    tried = true;
    // A ring with a gap and an arrowhead, 17 pixels square.
    constexpr int kSide = 17;
    std::vector<ASUns8> rgba(kSide * kSide * 4, 0);
    auto put = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kSide || y >= kSide)
            return;
        ASUns8* p = &rgba[static_cast<std::size_t>((y * kSide + x) * 4)];
        // Only alpha is set; the colour bytes stay 0, so the drawn pixels are black and the others
        // transparent.
        p[3] = 255;
    };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double r = std::hypot(x - 8.0, y - 8.0);
            const double a = std::atan2(y - 8.0, x - 8.0);
            // The angle runs from -pi to pi with y pointing down, so the ring is open from the
            // left side over the top to a little right of it.
            if (r >= 5.0 && r <= 7.0 && a > -1.2)
                put(x, y);
        }
    // The arrowhead's rows are 1, 3, 5 and 7 pixels wide, with its tip at (13, 2).
    for (int i = 0; i < 4; ++i)
        for (int j = -i; j <= i; ++j)
            put(13 + j, 2 + i);
    plugshell::Quietly([&] { cursor = VqAVSysCursorFromImage(rgba.data(), kSide, kSide, 8, 8); });
    return cursor;
}

// True means the outline is usable, even when hasHandles is false. The outline's corners follow
// the unit square: (0, 0), (1, 0), (1, 1), (0, 1).
bool CVqImageSelection::ComputeShapes(AVPageView view)
{
    if (!view || !entry || !entry->element)
        return false;
    try {
        DMatrix m;
        if (!entry->PageMatrix(&m))
            return false;
        outline = {UnitToDevice(view, m, 0, 0), UnitToDevice(view, m, 1, 0), UnitToDevice(view, m, 1, 1),
                   UnitToDevice(view, m, 0, 1)};
        centre = UnitToDevice(view, m, 0.5, 0.5);
        const double width = ScreenDistance(outline[0], outline[1]);
        const double height = ScreenDistance(outline[0], outline[3]);
        // An edge of no length on screen has no place for a handle.
        hasHandles = width >= 1.0 && height >= 1.0;
        if (!hasHandles)
            return true;
        // Handle sizes are converted to fractions of the edges, so the handles turn with the
        // image. On an image 200 by 100 pixels, q is 0.04 and r is 0.08; the middle handles then
        // run from 0.48 to 0.52 along the long edges.
        const double q = kImageHandlePixels / width;
        const double r = kImageHandlePixels / height;
        const double lo = (1 - q) / 2, hi = (1 + q) / 2, rlo = (1 - r) / 2, rhi = (1 + r) / 2;
        // Handles 0 to 7 go round from corner (0, 0), corners even and edge middles odd. Handle 8,
        // for rotation, lies beyond the edge v = 1, one handle's height away from it.
        // HandleHitTest and ApplyTransform rely on this order.
        const double shapes[9][4][2] = {
            {{0, 0}, {q, 0}, {q, r}, {0, r}},
            {{lo, 0}, {hi, 0}, {hi, r}, {lo, r}},
            {{1 - q, 0}, {1, 0}, {1, r}, {1 - q, r}},
            {{1 - q, rlo}, {1, rlo}, {1, rhi}, {1 - q, rhi}},
            {{1 - q, 1 - r}, {1, 1 - r}, {1, 1}, {1 - q, 1}},
            {{lo, 1 - r}, {hi, 1 - r}, {hi, 1}, {lo, 1}},
            {{0, 1 - r}, {q, 1 - r}, {q, 1}, {0, 1}},
            {{0, rlo}, {q, rlo}, {q, rhi}, {0, rhi}},
            {{lo, 1 + r}, {hi, 1 + r}, {hi, 1 + 2 * r}, {lo, 1 + 2 * r}},
        };
        for (int i = 0; i < 9; ++i)
            for (int k = 0; k < 4; ++k)
                handles[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] =
                    UnitToDevice(view, m, shapes[i][k][0], shapes[i][k][1]);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

ASInt32 CVqImageSelection::HandleHitTest(ASInt32 x, ASInt32 y) const
{
    // Handles come before the inside, because the first eight lie within the outline. Where they
    // overlap on a small image, the lowest number wins.
    if (hasHandles)
        for (int i = 0; i < 9; ++i)
            if (PointInQuad(handles[static_cast<std::size_t>(i)], x, y))
                return kHitFirstHandle + i;
    return PointInQuad(outline, x, y) ? kHitInside : kHitNothing;
}

void CVqImageSelection::SetCursor(ASInt32 x, ASInt32 y) const
{
    const ASInt32 code = HandleHitTest(x, y);
    if (code <= kHitNothing) {
        ShowStandardCursor(kArrowCursor);
    } else if (code == kHitInside) {
        ShowStandardCursor(kSizeAllCursor);
    } else if (code == kHitRotation) {
        if (const AVCursor rotate = RotateCursor())
            plugshell::Quietly([&] { VqAVSysSetCursor(rotate); });
        else
            ShowStandardCursor(kArrowCursor);
    } else {
        ShowStandardCursor(HandleSizingCursor(outline[0], outline[1], code));
    }
}

void CVqImageSelection::Draw(bool on)
{
    plugshell::Quietly([&] {
        const AVPageView view = VqAVDocGetPageView(doc);
        if (!view)
            return;
        if (on) {
            // Computed anew at each drawing, so the shapes follow scrolling, zooming and changes
            // of the matrix.
            if (!ComputeShapes(view))
                return;
            UseRed(view);
            if (hasHandles)
                for (const DragQuad& h : handles)
                    DrawQuadShape(view, h, true);
            DrawQuadShape(view, outline, false);
            return;
        }
        // The last shapes drawn and the image's box, whichever holds more.
        AVDevRect box = QuadBounds(outline);
        if (entry && entry->element) {
            ASFixedRect page{};
            entry->GetBox(&page);
            AVDevRect d{};
            VqAVPageViewRectToDevice(view, &page, &d);
            box = AVDevRect{std::min(box.left, d.left), std::min(box.top, d.top), std::max(box.right, d.right),
                            std::max(box.bottom, d.bottom)};
        }
        // The margin covers the outline's own pixels on the box's edge.
        const AVDevRect grown = GrowRect(box, 2, 2);
        VqAVPageViewInvalidateRect(view, &grown);
        // The rotation handle stands outside the image's box and needs a rectangle of its own.
        if (hasHandles) {
            const AVDevRect rotation = GrowRect(QuadBounds(handles[8]), 2, 2);
            VqAVPageViewInvalidateRect(view, &rotation);
        }
        VqAVPageViewFlushInvalidRects(view);
    });
}

ASInt32 CVqImageSelection::DragHandle(AVPageView view, ASInt32 code)
{
    // Takes a move as well as the eight sizing handles; rotation goes through DragRotation.
    if (code < kHitInside || code > kHitRotation - 1)
        return kAVTrackMouseQuit;
    // ApplyTransform compares these two quads later, so both must be set from the current outline
    // before each drag.
    saved = outline;
    work = outline;
    return RunQuadDrag(view, saved, work, code - kHitFirstHandle, false, centre, nullptr);
}

ASInt32 CVqImageSelection::DragRotation(AVPageView view)
{
    saved = outline;
    work = outline;
    // The handle number is not used while rotating. The angle is not asked for, since
    // ApplyTransform reads the rotation from the corners.
    return RunQuadDrag(view, saved, work, 0, true, centre, nullptr);
}

void CVqImageSelection::ApplyTransform(AVPageView view, ASInt32 code)
{
    if (!entry || !entry->element || code < kHitInside || code > kHitRotation)
        return;
    DMatrix old;
    if (!entry->PageMatrix(&old))
        return;
    const ASFixedMatrix fixedOld = old.Fixed();
    DMatrix n;
    if (code == kHitInside) {
        double x0, y0, x1, y1;
        DevicePointToPageD(view, work[0], &x0, &y0);
        DevicePointToPageD(view, saved[0], &x1, &y1);
        // A move adds only the page distance between the old and new first corner, so size and
        // rotation are not rebuilt from whole pixels. From (100, 200) to (110, 200) the shift is
        // (10, 0).
        n = old.Then(DMatrix{1, 0, 0, 1, x0 - x1, y0 - y1});
    } else {
        double q0x, q0y, q1x, q1y, q2x, q2y;
        DevicePointToPageD(view, work[0], &q0x, &q0y);
        DevicePointToPageD(view, work[1], &q1x, &q1y);
        DevicePointToPageD(view, work[2], &q2x, &q2y);
        // The edges of the dragged quad are the images of the unit vectors, which gives the matrix
        // without its position. Corners (50, 50), (290, 50) and (290, 200) give 240 across and 150
        // up.
        n = DMatrix{q1x - q0x, q1y - q0y, q2x - q1x, q2y - q1y, 0, 0};
        // The corner or edge opposite the dragged handle keeps its place,
        // the centre for a rotation.
        const ASInt32 h = code - kHitFirstHandle;
        // The fixed point in unit coordinates. Dragging corner 2, at (1, 0), holds (0, 1); an edge
        // handle holds a corner of the opposite edge.
        double ax = 0.5, ay = 0.5;
        switch (h) {
        case 0: case 1: case 7: ax = 1; ay = 1; break;
        case 2: ax = 0; ay = 1; break;
        case 3: case 4: case 5: ax = 0; ay = 0; break;
        case 6: ax = 1; ay = 0; break;
        default: break;
        }
        double ox, oy, nx, ny;
        old.Apply(ax, ay, &ox, &oy);
        n.Apply(ax, ay, &nx, &ny);
        // Shifts the new matrix so that the fixed point lands where the old one put it. If the old
        // matrix puts (0, 0) at (50, 50) and the new one at (0, 0), the shift is (50, 50).
        n.h = ox - nx;
        n.v = oy - ny;
        // An outline without area (an edge dragged onto its opposite, or
        // an image of no width) would be a matrix without inverse.
        const double det = n.Determinant();
        // Going back to the old matrix makes the comparison below equal, so nothing is written or
        // committed.
        if (!std::isfinite(det) || std::fabs(det) < 1e-9 || !std::isfinite(n.h) || !std::isfinite(n.v))
            n = old;
    }
    ASFixedRect before{};
    // Taken before the matrix changes, since afterwards the old place could no longer be asked
    // for.
    entry->GetBox(&before);
    AVDevRect beforeDevice{};
    VqAVPageViewRectToDevice(view, &before, &beforeDevice);
    const ASFixedMatrix fixedNew = n.Fixed();
    // A handle pressed and let go where it was changes nothing.
    if (std::memcmp(&fixedNew, &fixedOld, sizeof fixedNew) == 0)
        return;
    if (!entry->SetPageMatrix(n))
        return;
    // Sixteen pixels reach the far side of the rotation handle: a gap of 8 and the handle's own 8.
    const AVDevRect grownBefore = GrowRect(beforeDevice, 16, 16);
    VqAVPageViewInvalidateRect(view, &grownBefore);
    CommitPageContent("Transform Image");
    // The edit is already committed here, so a failure while refreshing the box or the view is
    // kept from the caller.
    plugshell::Quietly([&] {
        entry->GetBox(&entry->box);
        AVDevRect after{};
        VqAVPageViewRectToDevice(view, &entry->box, &after);
        const AVDevRect grownAfter = GrowRect(after, 16, 16);
        VqAVPageViewInvalidateRect(view, &grownAfter);
        VqAVPageViewFlushInvalidRects(view);
    });
}

namespace {

using ImageServer = HandleSelectionServer<CVqImageSelection, &kImageSelectionType, kImageObject>;

}  // namespace

ASAtom ImageSelectionType() { return ImageServer::Type(); }

CVqImageSelection* NewImageSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry)
{
    // Not yet the document's selection, and the entry's kind is not checked, unlike in
    // SelectImage. The caller owns it until the document takes it; the server deletes it when it
    // is dropped.
    return new CVqImageSelection(doc, pageNum, entry);
}

// Null when the document's selection is of another type. The pointer must not be kept beyond the
// selection, which the server deletes.
CVqImageSelection* GetImageSelection(AVDoc doc) { return ImageServer::Get(doc); }

CVqImageSelection* SelectImage(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry) { return ImageServer::Select(doc, pageNum, entry); }

AVSelectionServer ImageSelectionServer() { return ImageServer::Server(); }

// Fills the static record whose address ImageSelectionServer returns; until then its callbacks are
// empty.
void RegisterImageSelectionServer() { ImageServer::Register(); }

}  // namespace v5objtool
