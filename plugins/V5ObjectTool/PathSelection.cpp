/*
 * Shows a path selected on the page and lets the user move, scale or rotate it. The path's page
 * box and data points become device shapes, which drawing and hit testing then use. A drag starts
 * from the outline last computed, keeps that as the starting quad beside a working one, and the
 * transform step turns the difference between the two (or the angle) into a new page matrix. So
 * shapes must be computed before a hit test or a drag, and a drag must come before the transform.
 * The matrix is tried on the path first, and its forms are written and the page committed only if
 * it really changed.
 */
#include "plugins/V5ObjectTool/PathSelection.h"

#include <cmath>
#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/HandleSelectionServer.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// Sizes in device units, so handles and marks look the same at any zoom. A point mark reaches 2
// each way from its point and is 4 across.
constexpr ASInt32 kPathHandle = 8;
constexpr ASInt32 kPathHalf = 4;
constexpr ASInt32 kPointMark = 2;

QuadPoint PageToDevicePoint(AVPageView view, ASFixed h, ASFixed v)
{
    const ASFixedPoint p{h, v};
    QuadPoint d;
    VqAVPageViewPointToDevice(view, &p, &d.x, &d.y);
    return d;
}

void DeviceToPageD(AVPageView view, QuadPoint d, double* x, double* y)
{
    ASFixedPoint p{};
    VqAVPageViewDevicePointToPage(view, d.x, d.y, &p);
    *x = ToDouble(p.h);
    *y = ToDouble(p.v);
}

// Callers add and subtract in long long, and the result is clamped here, so a far off-screen shape
// at high zoom sticks at the 32-bit limit instead of wrapping round.
QuadPoint PathPt(long long x, long long y)
{
    auto clamp = [](long long v) {
        return static_cast<ASInt32>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, v)));
    };
    return QuadPoint{clamp(x), clamp(y)};
}

// Corners run in the order of the outline: along the y0 edge, then back along the y1 edge. Callers
// pass the lower screen edge, the larger y, as y0.
DragQuad PathSquare(long long x0, long long y0, long long x1, long long y1)
{
    return DragQuad{PathPt(x0, y0), PathPt(x1, y0), PathPt(x1, y1), PathPt(x0, y1)};
}

}  // namespace

// Walks path data laid out as an operator word followed by its operands and gathers the points
// where segments end, leaving curve control points out. A null array gives no points, and a
// segment cut short ends the walk with the points gathered so far.
std::vector<ASFixedPoint> ReadPathPoints(const ASInt32* words, std::size_t count)
{
    std::vector<ASFixedPoint> out;
    if (!words)
        return out;
    // Words before the first operator in 0 to 5 are skipped. Since i never passes count, the
    // subtraction below cannot wrap, and 3 words are the least that can yield a point.
    std::size_t i = 0;
    while (i < count && (words[i] < 0 || words[i] > 5))
        ++i;
    if (count - i < 3)
        return out;
    while (i < count) {
        const ASInt32 op = words[i];
        const std::size_t left = count - i;
        switch (op) {
        case 0:
        case 1:
            if (left < 3)
                return out;
            out.push_back({words[i + 1], words[i + 2]});
            i += 3;
            break;
        case 2:
            if (left < 7)
                return out;
            // The first two pairs are control points; the curve ends at the third pair, words 5
            // and 6 after the operator.
            out.push_back({words[i + 5], words[i + 6]});
            i += 7;
            break;
        case 3:
        case 4:
            if (left < 5)
                return out;
            // Both operators carry two pairs, and the last one is the end point.
            out.push_back({words[i + 3], words[i + 4]});
            i += 5;
            break;
        case 5: {
            if (left < 5)
                return out;
            const ASFixed x = words[i + 1], y = words[i + 2], w = words[i + 3], h = words[i + 4];
            // Adding as doubles keeps x + w from overflowing a 32-bit integer. A rectangle at (1,
            // 2) sized 3 by 4 gives (1, 2), (4, 2), (4, 6) and (1, 6).
            auto add = [](ASFixed a, ASFixed b) { return ToFixed(ToDouble(a) + ToDouble(b)); };
            out.push_back({x, y});
            out.push_back({add(x, w), y});
            out.push_back({add(x, w), add(y, h)});
            out.push_back({x, add(y, h)});
            i += 5;
            break;
        }
        case 6:
            i += 1;
            break;
        // The length of an unknown operator is unknown too, so the next one cannot be found.
        default:
            return out;
        }
    }
    return out;
}

// Fills the outline, centre, handles and points from the entry as it is now. False can come after
// some of these were already replaced, so callers should not draw then.
bool CVqPathSelection::ComputeShapes(AVPageView view)
{
    if (!view || !entry || !entry->element)
        return false;
    try {
        ASFixedRect b{};
        if (!entry->GetBox(&b))
            return false;
        // The order is bottom left, bottom right, top right, top left in page terms.
        // ApplyTransform relies on it: corners 0 and 1 give the width, 0 and 2 the height.
        outline = {PageToDevicePoint(view, b.left, b.bottom), PageToDevicePoint(view, b.right, b.bottom),
                   PageToDevicePoint(view, b.right, b.top), PageToDevicePoint(view, b.left, b.top)};
        const DragQuad& o = outline;
        centre = PathPt((static_cast<long long>(o[0].x) + o[1].x) / 2, (static_cast<long long>(o[0].y) + o[2].y) / 2);
        const long long mx = (static_cast<long long>(o[0].x) + o[1].x) / 2;
        const long long my1 = (static_cast<long long>(o[1].y) + o[2].y) / 2;
        const long long my0 = (static_cast<long long>(o[0].y) + o[3].y) / 2;
        const long long s = kPathHandle, half = kPathHalf;
        // Handles 0 to 7 run from the bottom left corner along the bottom, up the right side, back
        // along the top and down the left, all inside the outline. The ninth floats above the top
        // edge. For an upright outline with x 100 to 200 and y 200 (top) to 300, handle 0 covers x
        // 100 to 108 and y 292 to 300, the ninth x 146 to 154 and y 184 to 192.
        handles = {
            PathSquare(o[0].x, o[0].y, o[0].x + s, o[0].y - s),
            PathSquare(mx - half, o[1].y, mx + half, o[1].y - s),
            PathSquare(o[1].x - s, o[1].y, o[1].x, o[1].y - s),
            PathSquare(o[1].x - s, my1 + half, o[1].x, my1 - half),
            PathSquare(o[2].x - s, o[2].y + s, o[2].x, o[2].y),
            PathSquare(mx - half, o[2].y + s, mx + half, o[2].y),
            PathSquare(o[3].x, o[2].y + s, o[3].x + s, o[2].y),
            PathSquare(o[0].x, my0 + half, o[0].x + s, my0 - half),
            PathSquare(mx - half, o[2].y - s, mx + half, o[2].y - 2 * s),
        };
        // Every point the data keeps, however many.
        points.clear();
        const auto path = reinterpret_cast<PDEPath>(entry->element);
        // The first call, with no buffer, asks for the size in bytes; the second fills the words,
        // which are then cut to the count it reports.
        const ASInt32 bytes = VqPDEPathGetData(path, nullptr, 0);
        if (bytes > 0) {
            std::vector<ASInt32> words(static_cast<std::size_t>(bytes) / sizeof(ASInt32));
            const ASInt32 got = VqPDEPathGetData(path, words.data(), static_cast<ASUns32>(words.size() * sizeof(ASInt32)));
            words.resize(static_cast<std::size_t>(std::max<ASInt32>(0, got)) / sizeof(ASInt32));
            DMatrix m;
            if (!entry->PageMatrix(&m))
                return false;
            // The data is in the path's own space, so each point goes through the page matrix
            // before it is turned into device units.
            for (const ASFixedPoint& p : ReadPathPoints(words.data(), words.size())) {
                double x = 0, y = 0;
                m.Apply(ToDouble(p.h), ToDouble(p.v), &x, &y);
                points.push_back(PageToDevicePoint(view, ToFixed(x), ToFixed(y)));
            }
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

ASInt32 CVqPathSelection::HandleHitTest(ASInt32 x, ASInt32 y) const
{
    // Handles go before the outline because eight of them lie inside it and would otherwise read
    // as a hit on the inside. Where handles overlap on a small box, the lowest index wins.
    for (int i = 0; i < 9; ++i)
        if (PointInQuad(handles[static_cast<std::size_t>(i)], x, y))
            return kHitFirstHandle + i;
    return PointInQuad(outline, x, y) ? kHitInside : kHitNothing;
}

void CVqPathSelection::Draw(bool on)
{
    plugshell::Quietly([&] {
        const AVPageView view = VqAVDocGetPageView(doc);
        if (!view)
            return;
        if (on) {
            if (!ComputeShapes(view))
                return;
            UseRed(view);
            for (const DragQuad& h : handles)
                DrawQuadShape(view, h, true);
            DrawQuadShape(view, outline, false);
            for (const QuadPoint& p : points)
                DrawQuadShape(view,
                              PathSquare(static_cast<long long>(p.x) - kPointMark, static_cast<long long>(p.y) + kPointMark,
                                     static_cast<long long>(p.x) + kPointMark, static_cast<long long>(p.y) - kPointMark),
                              false);
            return;
        }
        // The last outline serves as a fallback when the entry is gone or its box cannot be read.
        AVDevRect box = QuadBounds(outline);
        if (entry && entry->element) {
            ASFixedRect page{};
            if (entry->GetBox(&page))
                VqAVPageViewRectToDevice(view, &page, &box);
        }
        AVDevRect grown = GrowRect(box, 2, 2);
        // Only the top takes the extra 16 units, which is how far the ninth handle reaches above
        // the box (twice the handle size).
        grown.top = GrowRect(grown, 0, 16).top;
        VqAVPageViewInvalidateRect(view, &grown);
        VqAVPageViewFlushInvalidRects(view);
    });
}

ASInt32 CVqPathSelection::DragHandle(AVPageView view, ASInt32 code)
{
    if (code < kHitInside || code >= kHitRotation)
        return kAVTrackMouseQuit;
    // ApplyTransform later compares these two quads, so both must start equal.
    saved = outline;
    work = outline;
    return RunQuadDrag(view, saved, work, code - kHitFirstHandle, false, centre, nullptr);
}

ASInt32 CVqPathSelection::DragRotation(AVPageView view)
{
    saved = outline;
    work = outline;
    // A zero angle makes ApplyTransform leave the path alone, so one left from an earlier drag
    // must not survive.
    angle = 0;
    return RunQuadDrag(view, saved, work, 0, true, centre, &angle);
}

// Applies the drag that just ended; code must be the one that drag was for. The box and page
// matrix taken first are the reference for every case, and the matrix is also what gets restored
// on failure.
void CVqPathSelection::ApplyTransform(AVPageView view, ASInt32 code)
{
    if (!entry || !entry->element || code < kHitInside || code > kHitRotation)
        return;
    ASFixedRect e{};
    DMatrix old;
    if (!entry->GetBox(&e) || !entry->PageMatrix(&old))
        return;
    AVDevRect before{};
    VqAVPageViewRectToDevice(view, &e, &before);
    // The path's matrix as the page sees it; its forms are written once,
    // when the change is kept.
    auto set = [&](const DMatrix& m) { entry->SetPageMatrix(m, false); };
    if (code == kHitInside) {
        double wx, wy, ox, oy;
        // Both corners are converted to page space before subtracting, so the step is in page
        // units whatever the zoom.
        DeviceToPageD(view, work[0], &wx, &wy);
        DeviceToPageD(view, saved[0], &ox, &oy);
        set(old.Then(DMatrix{1, 0, 0, 1, wx - ox, wy - oy}));
    } else if (code < kHitRotation) {
        // An axis of no extent on screen (a horizontal or vertical line, a
        // dot) keeps its scale: only the other one follows the handle.
        const double ow = static_cast<double>(saved[1].x) - saved[0].x;
        const double oh = static_cast<double>(saved[2].y) - saved[0].y;
        // A width dragged from 100 to 150 gives 1.5.
        const double sx = ow != 0 ? (static_cast<double>(work[1].x) - work[0].x) / ow : 1.0;
        const double sy = oh != 0 ? (static_cast<double>(work[2].y) - work[0].y) / oh : 1.0;
        // This scales about the page origin, so the path also shifts. It is set once to measure
        // its new box, then again with a translation that puts the fixed edges back. With a box
        // from 100 to 200 and a scale of 1.5, the new one spans 150 to 300; holding the left edge
        // adds -50, giving 100 to 250.
        const DMatrix n1 = old.Then(DMatrix{ToDouble(ToFixed(sx)), 0, 0, ToDouble(ToFixed(sy)), 0, 0});
        set(n1);
        ASFixedRect n{};
        entry->GetBox(&n);
        double tx = 0, ty = 0;
        // The edges facing the dragged handle stay put: handles 0, 1 and 7 hold the right and top,
        // 2 the left and top, 6 the right and bottom, and 3 to 5 the left and bottom.
        switch (code - kHitFirstHandle) {
        case 0: case 1: case 7: tx = ToDouble(e.right) - ToDouble(n.right); ty = ToDouble(e.top) - ToDouble(n.top); break;
        case 2: tx = ToDouble(e.left) - ToDouble(n.left); ty = ToDouble(e.top) - ToDouble(n.top); break;
        case 6: tx = ToDouble(e.right) - ToDouble(n.right); ty = ToDouble(e.bottom) - ToDouble(n.bottom); break;
        default: tx = ToDouble(e.left) - ToDouble(n.left); ty = ToDouble(e.bottom) - ToDouble(n.bottom); break;
        }
        set(n1.Then(DMatrix{1, 0, 0, 1, tx, ty}));
    } else if (angle != 0 && std::isfinite(angle)) {
        // Clockwise on the screen is counter-clockwise on the page; the
        // rotation acts in the path's own space first.
        const double c = std::cos(-angle), s = std::sin(-angle);
        // Turning about the origin of the path's own space swings the box away, so the translation
        // below brings the new box's centre back onto the old one.
        const DMatrix n1 = DMatrix{c, s, -s, c, 0, 0}.Then(old);
        set(n1);
        ASFixedRect n{};
        entry->GetBox(&n);
        const double tx = (ToDouble(e.left) + ToDouble(e.right)) / 2 - (ToDouble(n.left) + ToDouble(n.right)) / 2;
        const double ty = (ToDouble(e.top) + ToDouble(e.bottom)) / 2 - (ToDouble(n.top) + ToDouble(n.bottom)) / 2;
        set(n1.Then(DMatrix{1, 0, 0, 1, tx, ty}));
    }
    // A handle pressed and let go where it was changes nothing. The page
    // matrix tells: a path that is all its form shows moves the form.
    DMatrix now;
    // Comparing in fixed point ignores differences too small for a stored matrix to hold.
    const ASFixedMatrix fixedWas = old.Fixed();
    if (!entry->PageMatrix(&now))
        return;
    const ASFixedMatrix fixedNew = now.Fixed();
    if (std::memcmp(&fixedNew, &fixedWas, sizeof fixedNew) == 0)
        return;
    // If the forms cannot be written, the old matrix goes back and nothing is committed.
    if (!entry->WriteForms()) {
        entry->SetPageMatrix(old, false);
        return;
    }
    // The area the path left needs repainting as well as the one it now covers; the margin takes
    // in the handles and marks.
    const AVDevRect grownBefore = GrowRect(before, 2, 16);
    VqAVPageViewInvalidateRect(view, &grownBefore);
    CommitPageContent("Transform Path");
    plugshell::Quietly([&] {
        // The entry is still used after the commit, so committing must not rebuild the page object
        // list. Its stored box is refreshed here to match the new place.
        entry->GetBox(&entry->box);
        AVDevRect after{};
        VqAVPageViewRectToDevice(view, &entry->box, &after);
        const AVDevRect grownAfter = GrowRect(after, 2, 16);
        VqAVPageViewInvalidateRect(view, &grownAfter);
        VqAVPageViewFlushInvalidRects(view);
    });
}

namespace {

using PathServer = HandleSelectionServer<CVqPathSelection, &kPathSelectionType, kPathObject>;

}  // namespace

// This and the functions below forward to one server instantiation, which ties this selection
// class to its type name and to path entries.
ASAtom PathSelectionType() { return PathServer::Type(); }

// Allocates with new and does not check the entry; the methods above test it for null before use.
CVqPathSelection* NewPathSelection(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry)
{
    return new CVqPathSelection(doc, pageNum, entry);
}

CVqPathSelection* GetPathSelection(AVDoc doc) { return PathServer::Get(doc); }

CVqPathSelection* SelectPath(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry) { return PathServer::Select(doc, pageNum, entry); }

AVSelectionServer PathSelectionServer() { return PathServer::Server(); }

void RegisterPathSelectionServer() { PathServer::Register(); }

}  // namespace v5objtool
