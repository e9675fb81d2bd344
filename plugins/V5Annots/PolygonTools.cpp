#include "plugins/V5Annots/PolygonTools.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

struct DevicePoint {
    ASInt32 x = 0;
    ASInt32 y = 0;
    bool operator==(const DevicePoint&) const = default;
};

// The rubber band as it is shown: a view's outline from the anchor to the
// pointer, toggled like an XOR line. It is kept apart from the shape so
// that it is taken away from the view it was drawn on, whatever that view
// shows by then (an outline stays until it is toggled again).
struct Band {
    AVPageView view = nullptr;
    DevicePoint from;
    DevicePoint to;
    bool shown = false;
};

struct Shape {
    std::vector<ASFixedPoint> vertices;
    ASInt32 page = -1;
    DevicePoint anchor;   // the last placed vertex
    DevicePoint pointer;  // where the band was last drawn to
    Band band;
};

Shape gShape;
AVMenu gMenu = nullptr;
// The notification and drawing procedures are registered once, however
// often the tools are activated.
bool gRegistered = false;

void ToggleBand(const Band& band)
{
    const ASInt32 points[] = {band.from.x, band.from.y, band.to.x, band.to.y};
    VqAVPageViewToggleOutline(band.view, points, 2, 0);
}

void HideBand()
{
    if (!gShape.band.shown)
        return;
    gShape.band.shown = false;
    try {
        ToggleBand(gShape.band);
    } catch (const CVqException&) {
        // The view went away, and its outlines with it.
    }
}

// A band of no length draws nothing, as a line of one point.
void ShowBand(AVPageView view, DevicePoint from, DevicePoint to)
{
    HideBand();
    if (from == to)
        return;
    gShape.band = Band{view, from, to, false};
    ToggleBand(gShape.band);
    gShape.band.shown = true;
}

void Clear()
{
    HideBand();
    gShape.vertices.clear();
    gShape.page = -1;
}

bool ShowsShapePage(AVPageView view)
{
    return view && !gShape.vertices.empty() && VqAVPageViewGetPageNum(view) == gShape.page;
}

ASFixedRect BoundingBox(const std::vector<ASFixedPoint>& points)
{
    ASFixedRect box{points[0].h, points[0].v, points[0].h, points[0].v};
    for (const ASFixedPoint& p : points) {
        box.left = std::min(box.left, p.h);
        box.right = std::max(box.right, p.h);
        box.bottom = std::min(box.bottom, p.v);
        box.top = std::max(box.top, p.v);
    }
    return box;
}

std::size_t DistinctCount(const std::vector<ASFixedPoint>& points)
{
    std::set<std::pair<ASFixed, ASFixed>> seen;
    for (const ASFixedPoint& p : points)
        seen.emplace(p.h, p.v);
    return seen.size();
}

// The page difference taken to the nearest whole unit, halves upwards.
double RoundHalfUp(double d) { return std::floor(d + 0.5); }

void EndCreation()
{
    try {
        ReturnToDefaultTool();
    } catch (const CVqException&) {
    }
}

enum class Kind { Polygon, Cloud, PolyLine };

Kind KindOf(AVTool tool)
{
    if (IsCommentTool(tool, "PolyLine"))
        return Kind::PolyLine;
    return IsCommentTool(tool, "Cloud") ? Kind::Cloud : Kind::Polygon;
}

// Makes the annotation of the shape in progress, then hands back to the
// default tool. A closed shape needs three distinct vertices and an open
// one two; with fewer the shape is abandoned and nothing is made (a lone
// vertex would make an annotation of no area, and a cloud border of it
// could not be computed).
void Finish(Kind kind, AVPageView view)
{
    HideBand();
    const std::vector<ASFixedPoint> vertices = gShape.vertices;
    const std::size_t needed = kind == Kind::PolyLine ? 2 : 3;
    if (!vertices.empty() && DistinctCount(vertices) >= needed) {
        try {
            ASFixedRect box = BoundingBox(vertices);
            const PDPage page = VqAVPageViewGetPage(view);
            const CosObj annot =
                VqPDPageAddNewAnnot(page, -2, Atom(kind == Kind::PolyLine ? "PolyLine" : "Polygon"), &box);
            RecordCommentAdded(page, annot);
            WriteNewCommentEntries(annot, kind == Kind::PolyLine ? "Polygon Line" : "Polygon", true,
                                   kind == Kind::Cloud ? "PolygonCloud" : nullptr);
            const CosDoc cos = VqCosObjGetDoc(annot);
            const CosObj list = VqCosNewArray(cos, 0, static_cast<ASInt32>(2 * vertices.size()));
            ASInt32 i = 0;
            for (const ASFixedPoint& p : vertices) {
                VqCosArrayPut(list, i++, VqCosNewFixed(cos, 0, p.h));
                VqCosArrayPut(list, i++, VqCosNewFixed(cos, 0, p.v));
            }
            VqCosDictPut(annot, Atom("Vertices"), list);
            const ASCab section = PreferenceSection(kind == Kind::PolyLine ? kPolylineSection
                                                    : kind == Kind::Cloud  ? kCloudSection
                                                                           : kPolygonSection);
            AnnotWriteColor(annot, section);
            AnnotWriteFillColor(annot, section, false);
            AnnotWriteBorderProps(annot, section, false);
            // The last writer's change notice builds the appearance.
            if (kind == Kind::PolyLine) {
                AnnotWriteOpacity(annot, section, false);
                AnnotWriteLineEndings(annot, section, true);
            } else {
                AnnotWriteOpacity(annot, section, false);
                AnnotWriteBorderEffect(annot, section, true);
            }
        } catch (const CVqException&) {
            // What was written stays; nothing is shown.
        }
    }
    // Handing back deactivates the tool, which abandons the shape; the shape
    // is dropped here too, should the tool not be the active one.
    EndCreation();
    RefreshPolygonToolArea(nullptr);
    Clear();
}

// The device rectangle around the placed vertices, a pixel wider on every
// side than the line through them.
AVDevRect VerticesRect(AVPageView view)
{
    AVDevRect r{};
    bool first = true;
    for (const ASFixedPoint& p : gShape.vertices) {
        ASInt32 x = 0, y = 0;
        VqAVPageViewPointToDevice(view, &p, &x, &y);
        if (first) {
            r = AVDevRect{x, y, x, y};
            first = false;
        }
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x);
        r.bottom = std::max(r.bottom, y);
    }
    return AVDevRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
}

template <class Proc>
VqAVNotificationProc N(Proc proc)
{
    return reinterpret_cast<VqAVNotificationProc>(proc);
}

}  // namespace

void PolygonToolActivate(AVTool, ASBool)
{
    Clear();
    if (gRegistered)
        return;
    void* owner = PlugInIdentity();
    try {
        VqAVAppRegisterNotification(1015, owner, N(&PolygonToolViewChanged), nullptr);
        try {
            VqAVAppRegisterNotification(1007, owner, N(&PolygonToolDocDeactivated), nullptr);
        } catch (const CVqException&) {
        }
    } catch (const CVqException&) {
    }
    try {
        VqAVAppRegisterForPageViewDrawing(&PolygonToolDrawing, nullptr);
    } catch (const CVqException&) {
    }
    gRegistered = true;
}

void PolygonToolDeactivate(AVTool)
{
    try {
        RefreshPolygonToolArea(nullptr);
    } catch (const CVqException&) {
    }
    // Without an active document the abandon step leaves the shape; the
    // band must not outlive the tool all the same.
    HideBand();
    if (!gRegistered)
        return;
    gRegistered = false;
    void* owner = PlugInIdentity();
    try {
        VqAVAppUnregisterForPageViewDrawing(&PolygonToolDrawing);
    } catch (const CVqException&) {
    }
    try {
        VqAVAppUnregisterNotification(1015, owner, N(&PolygonToolViewChanged), nullptr);
    } catch (const CVqException&) {
    }
    try {
        VqAVAppUnregisterNotification(1007, owner, N(&PolygonToolDocDeactivated), nullptr);
    } catch (const CVqException&) {
    }
}

ASBool PolygonToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clickCount)
{
    try {
        const Kind kind = KindOf(tool);
        const ASInt32 n = VqAVPageViewGetPageNum(view);
        if (gShape.vertices.empty())
            gShape.page = n;
        else if (gShape.page != n)
            return 0;
        const std::size_t count = gShape.vertices.size();
        if (clickCount == 2 && (kind == Kind::PolyLine ? count >= 1 : count > 2)) {
            Finish(kind, view);
            return 1;
        }
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(view, x, y, &p);
        if (kind != Kind::PolyLine && count > 0) {
            const ASFixedPoint& first = gShape.vertices.front();
            const double dx = RoundHalfUp((p.h - static_cast<double>(first.h)) / 65536.0);
            const double dy = RoundHalfUp((p.v - static_cast<double>(first.v)) / 65536.0);
            if (std::fabs(dx) < 10 && std::fabs(dy) < 10) {
                Finish(kind, view);
                return 1;
            }
        }
        // The band from the old anchor gives way to the placed edge.
        HideBand();
        gShape.vertices.push_back(p);
        gShape.anchor = gShape.pointer = DevicePoint{x, y};
        DrawPolygonInProgress(view);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool PolygonToolRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        if (!ShowsShapePage(view))
            return 0;
        if (!gMenu)
            return 1;
        const AVMenuItem chosen = VqAVPageViewDoPopupMenu(view, gMenu, x, y);
        if (chosen)
            VqAVMenuItemExecute(chosen);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool PolygonToolAdjustCursor(AVTool, AVPageView view, ASInt32, ASInt32)
{
    try {
        VqAVSysSetCursor(VqAVSysGetStandardCursor(221));
        if (ShowsShapePage(view))
            XorDrawPolygonRubberBand(view, true);
    } catch (const CVqException&) {
    }
    return 1;
}

void PolygonToolViewChanged(AVPageView view, ASUns32 flags, void*)
{
    if (!(flags & 2))
        return;
    try {
        if (ShowsShapePage(view))
            XorDrawPolygonRubberBand(view, false);
    } catch (const CVqException&) {
    }
    Clear();
}

void PolygonToolDocDeactivated(AVDoc, void*)
{
    try {
        RefreshPolygonToolArea(nullptr);
    } catch (const CVqException&) {
    }
}

void PolygonToolDrawing(AVPageView view, void*, void*)
{
    try {
        if (ShowsShapePage(view))
            DrawPolygonInProgress(view);
    } catch (const CVqException&) {
    }
}

void DrawPolygonInProgress(AVPageView view)
{
    // A single vertex draws nothing, as a polyline of one point.
    if (gShape.vertices.size() < 2)
        return;
    std::vector<ASInt32> points;
    points.reserve(2 * gShape.vertices.size());
    for (const ASFixedPoint& p : gShape.vertices) {
        ASInt32 x = 0, y = 0;
        VqAVPageViewPointToDevice(view, &p, &x, &y);
        points.push_back(x);
        points.push_back(y);
    }
    VqAVPageViewDrawPolyline(view, points.data(), static_cast<ASInt32>(gShape.vertices.size()), 1, 0x000000,
                             kAVPolylineSolid);
}

void XorDrawPolygonRubberBand(AVPageView view, bool move)
{
    if (gShape.vertices.empty())
        return;
    if (!move) {
        HideBand();
        return;
    }
    DevicePoint mouse;
    VqAVPageViewGetMousePosition(view, &mouse.x, &mouse.y);
    ShowBand(view, gShape.anchor, mouse);
    gShape.pointer = mouse;
}

void RefreshPolygonToolArea(void*)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (!doc || !VqAVDocGetActiveTool(doc))
        return;
    const AVPageView view = VqAVDocGetPageView(doc);
    try {
        if (ShowsShapePage(view)) {
            XorDrawPolygonRubberBand(view, false);
            const AVDevRect area = VerticesRect(view);
            VqAVPageViewInvalidateRect(view, &area);
            VqAVPageViewFlushInvalidRects(view);
        }
    } catch (const CVqException&) {
    }
    Clear();
}

void CreatePolygonToolMenu()
{
    try {
        void* owner = PlugInIdentity();
        const AVMenu menu = VqAVMenuNew("AVToolPolygonMenu", "AVToolPolygonMenu", owner);
        if (!menu)
            return;
        gMenu = menu;
        const AVMenuItem complete =
            VqAVMenuItemNew(AnnotsString(kStrComplete), "Complete", nullptr, 0, 2, nullptr, owner);
        VqAVMenuAddMenuItem(menu, complete, 0);
        VqAVMenuItemSetExecuteProc(complete, &PolygonMenuComplete, nullptr);
        VqAVMenuItemSetComputeEnabledProc(complete, &PolygonMenuCompleteEnabled, nullptr);
        VqAVMenuItemRelease(complete);
        const AVMenuItem cancel = VqAVMenuItemNew(AnnotsString(kStrCancel), "Cancel", nullptr, 0, 2, nullptr, owner);
        VqAVMenuAddMenuItem(menu, cancel, 1);
        VqAVMenuItemSetExecuteProc(cancel, &RefreshPolygonToolArea, nullptr);
        VqAVMenuItemRelease(cancel);
        VqAVAppAddMenu(menu, 9999);
        VqAVMenuRelease(menu);
    } catch (const CVqException&) {
    }
}

ASBool PolygonMenuCompleteEnabled(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVTool tool = doc ? VqAVDocGetActiveTool(doc) : nullptr;
        if (!tool || !ShowsShapePage(VqAVDocGetPageView(doc)))
            return 0;
        if (IsCommentTool(tool, "Polygon"))
            return gShape.vertices.size() >= 3 ? 1 : 0;
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void PolygonMenuComplete(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVTool tool = doc ? VqAVDocGetActiveTool(doc) : nullptr;
        if (!tool)
            return;
        const AVPageView view = VqAVDocGetPageView(doc);
        if (IsCommentTool(tool, "Polygon") || IsCommentTool(tool, "Cloud") || IsCommentTool(tool, "PolyLine"))
            Finish(KindOf(tool), view);
    } catch (const CVqException&) {
    }
}

PolygonShapeView PolygonShapeInProgress() { return PolygonShapeView{gShape.vertices, gShape.page}; }

void ResetPolygonTools()
{
    gShape = Shape{};
    gMenu = nullptr;
    gRegistered = false;
}

}  // namespace v5annots
