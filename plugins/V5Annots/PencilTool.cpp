/*
 * Turns a drag of the held left button into a path of an Ink annotation, and hands clicks, cursor
 * changes and keys that concern an existing annotation to the Ink handler. PencilToolClick picks
 * the annotation to grow and the pen, TrackStroke gathers page points while the mouse is tracked,
 * and AddStroke writes them out as an undo step. The strokes are tied together by gCurrent, which
 * AddStroke sets and which activation, deactivation and the removal notice empty, so that the next
 * stroke starts a new annotation.
 */
#include "plugins/V5Annots/PencilTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// Emptied by assigning CosObj{} and tested with IsNullInk, so the code relies on a zeroed object
// reading as CosNull.
CosObj gCurrent{};
bool gPencilWatching = false;

bool IsNullInk(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

// Registering and unregistering both take the pointer from here, so the two calls name the same
// procedure.
VqAVNotificationProc WillBeRemovedProc() { return reinterpret_cast<VqAVNotificationProc>(&PencilAnnotWillBeRemoved); }

// The current annotation when the stroke is drawn on its own page: an
// annotation of another page or document is never grown by a stroke drawn
// elsewhere (its Rect would span both places and its points belong to
// another page's space).
CosObj ReusableCurrent(PDPage page)
{
    if (IsNullInk(gCurrent))
        return gCurrent;
    try {
        if (VqPDAnnotIsValid(gCurrent) && VqPDPageGetAnnotIndex(page, gCurrent) >= 0)
            return gCurrent;
    } catch (const CVqException&) {
    }
    // Reached when the annotation is invalid, is not on this page, or a check raised. gCurrent
    // itself is kept, so a stroke elsewhere that proves too short does not end the drawing.
    return VqCosNewNull();
}

// The width is in device pixels, already scaled to the view, and rgb is packed as 0xRRGGBB.
struct Pen {
    ASInt32 width = 1;
    ASUns32 rgb = 0;
};

// The pen of the stroke: the current annotation's own properties when the
// stroke joins it, else the Ink section's defaults.
Pen StrokePen(AVPageView view, CosObj current)
{
    Pen pen;
    // Declared outside the try so that it is destroyed after a raise too. Only this cabinet is
    // owned here; the preference section is borrowed and must not be destroyed.
    ASCab temporary = nullptr;
    try {
        ASCab source = nullptr;
        if (!IsNullInk(current)) {
            temporary = VqASCabNew();
            AnnotReadAppearanceProps(current, temporary);
            source = temporary;
        } else {
            source = PreferenceSection(kInkSection);
        }
        // Clamps a colour part to 0..1 and cuts it to a whole number: 0.5 gives 127, 1.0 gives
        // 255. With no colour stored, the fallbacks 1, 1, 0 make 0xFFFF00, yellow.
        const auto byte = [&](const char* key, double fallback) {
            return static_cast<ASUns32>(std::clamp(VqASCabGetDouble(source, key, fallback), 0.0, 1.0) * 255);
        };
        pen.width = ViewPenWidth(view, VqASCabGetInt(source, kPropThickness, 2));
        pen.rgb = byte(kPropRed, 1.0) << 16 | byte(kPropGreen, 1.0) << 8 | byte(kPropBlue, 0.0);
    } catch (const CVqException&) {
        // A half-read pen is dropped whole: the stroke previews in black at thickness 2, or one
        // pixel wide if the view cannot be measured either.
        pen = Pen{};
        try {
            pen.width = ViewPenWidth(view, 2);
        } catch (const CVqException&) {
        }
    }
    if (temporary)
        VqASCabDestroy(temporary);
    return pen;
}

// One stroke while the button is held.
struct Stroke {
    AVPageView view;
    Pen pen;
    ASInt32 lastX, lastY;  // the last position read
    ASInt32 fromX, fromY;  // where the next preview line starts
    std::vector<ASFixedPoint> points;
    // Set once a callback raised. Later moves are then ignored, while the points gathered so far
    // still count as the stroke.
    bool failed = false;
};

void TrackStroke(ASInt32 x, ASInt32 y, void* data)
{
    auto& s = *static_cast<Stroke*>(data);
    // The last position starts as the press point, so holding the mouse still adds nothing and a
    // plain click stays at one point.
    if (s.failed || (x == s.lastX && y == s.lastY))
        return;
    try {
        // The preview starts once the stroke has three points, from the
        // press point, then runs from point to point.
        if (s.points.size() > 2) {
            // The size is tested before this position is added: the press and two moves make three
            // points, so the first line is drawn on the third move.
            const ASInt32 line[] = {s.fromX, s.fromY, x, y};
            VqAVPageViewDrawPolyline(s.view, line, 2, s.pen.width, s.pen.rgb, kAVPolylineSolid);
            s.fromX = x;
            s.fromY = y;
        }
        ASFixedPoint p{};
        VqAVPageViewDevicePointToPage(s.view, x, y, &p);
        s.points.push_back(p);
        s.lastX = x;
        s.lastY = y;
    } catch (const CVqException&) {
        s.failed = true;
    }
}

// Page space runs upwards, so bottom takes the smaller v and top the larger.
void Widen(ASFixedRect& box, ASFixedPoint p)
{
    box.left = std::min(box.left, p.h);
    box.right = std::max(box.right, p.h);
    box.bottom = std::min(box.bottom, p.v);
    box.top = std::max(box.top, p.v);
}

// Needs at least one point, since points[0] seeds the box. For an existing annotation its own Rect
// replaces that seed, so the box can grow but not shrink.
void AddStroke(AVPageView view, CosObj current, const std::vector<ASFixedPoint>& points)
{
    const PDPage page = VqAVPageViewGetPage(view);
    ASFixedRect box{points[0].h, points[0].v, points[0].h, points[0].v};
    if (!IsNullInk(current))
        VqPDAnnotGetRect(current, &box);
    for (const ASFixedPoint& p : points)
        Widen(box, p);
    const CosDoc cos = IsNullInk(current) ? VqPDDocGetCosDoc(VqPDPageGetDoc(page)) : VqCosObjGetDoc(current);
    // A flat list of h, v pairs, so three points give six numbers. It is complete before the
    // annotation is touched, and a raise while building it leaves the old drawing as it was.
    const CosObj path = VqCosNewArray(cos, 0, static_cast<ASInt32>(2 * points.size()));
    ASInt32 i = 0;
    for (const ASFixedPoint& p : points) {
        VqCosArrayPut(path, i++, VqCosNewFixed(cos, 0, p.h));
        VqCosArrayPut(path, i++, VqCosNewFixed(cos, 0, p.v));
    }
    if (!IsNullInk(current)) {
        // A stroke added to the drawing is an undo step of its own: the
        // strokes go into a new list, and the step keeps the old one.
        ChangeCommentAsUndoStep(current, GetCommentTypeName(GetCommentType(current)), nullptr, [&] {
            const CosObj list = CopyInkList(VqCosDictGet(current, Atom("InkList")));
            VqCosArrayPut(list, VqCosArrayLength(list), path);
            // Must precede the Rect, whose notice would otherwise rebuild the appearance without
            // the new path.
            VqCosDictPut(current, Atom("InkList"), list);
            // The Rect's change notice rewrites the appearance with every path.
            VqPDAnnotSetRect(current, &box);
        });
        return;
    }
    const CosObj annot = VqPDPageCreateAnnot(page, Atom("Ink"), &box);
    gCurrent = annot;
    WriteNewCommentEntries(annot, "Pencil");
    const CosObj list = VqCosNewArray(cos, 0, 1);
    VqCosArrayPut(list, 0, path);
    VqCosDictPut(annot, Atom("InkList"), list);
    const ASCab section = PreferenceSection(kInkSection);
    AnnotWriteColor(annot, section);
    AnnotWriteBorderProps(annot, section, false);
    // The last writer is the one passed true, so the appearance is built with path, colour and
    // border already in place.
    AnnotWriteOpacity(annot, section, true);
    AddCommentAsUndoStep(page, -2, annot);
}

AVAnnotHandler InkHandler() { return AnnotHandlerRecord("Ink"); }

}  // namespace

// Both levels are rebuilt, the outer list and each stroke's numbers, so neither appending to the
// copy nor editing a stroke in it reaches the old list.
CosObj CopyInkList(CosObj list)
{
    const CosDoc cos = VqCosObjGetDoc(list);
    const ASInt32 count = VqCosArrayLength(list);
    const CosObj copy = VqCosNewArray(cos, 0, count);
    for (ASInt32 k = 0; k < count; ++k) {
        const CosObj stroke = VqCosArrayGet(list, k);
        const ASInt32 n = VqCosArrayLength(stroke);
        const CosObj numbers = VqCosNewArray(cos, 0, n);
        for (ASInt32 i = 0; i < n; ++i)
            VqCosArrayPut(numbers, i, VqCosNewFixed(cos, 0, VqCosFixedValue(VqCosArrayGet(stroke, i))));
        VqCosArrayPut(copy, k, numbers);
    }
    return copy;
}

ASInt32 ViewPenWidth(AVPageView view, double thickness)
{
    ASInt32 dpiX = 96, dpiY = 96;
    VqAVPageViewGetResolution(view, &dpiX, &dpiY);
    // The zoom is a 16.16 fixed number, 65536 being 100%. At 96 dpi and that zoom a thickness of 2
    // gives 2.67 and so 3 pixels; at 150% it gives exactly 4.
    const double zoom = VqAVPageViewGetZoom(view) / 65536.0;
    const double scale = (dpiX + dpiY) / 2.0 / 72.0 * zoom;
    // Rounded to the pixel first, so that 3 x 96 / 72 is 4 and not 5.
    const double width = std::ceil(std::round(thickness * scale * 1e6) / 1e6);
    // Thickness 0 or a tiny zoom still gives a visible pen of one pixel.
    return static_cast<ASInt32>(std::clamp(width, 1.0, 1000.0));
}

void PencilToolActivate(AVTool, ASBool)
{
    // Registered once, however often the tool is activated.
    if (!gPencilWatching) {
        // The flag is set only after the call succeeded, so a failed registration is tried again
        // at the next activation.
        try {
            VqAVAppRegisterNotification(23, PlugInIdentity(), WillBeRemovedProc(), nullptr);
            gPencilWatching = true;
        } catch (const CVqException&) {
        }
    }
    gCurrent = CosObj{};
}

void PencilToolDeactivate(AVTool)
{
    if (gPencilWatching) {
        gPencilWatching = false;
        try {
            VqAVAppUnregisterNotification(23, PlugInIdentity(), WillBeRemovedProc(), nullptr);
        } catch (const CVqException&) {
        }
    }
    gCurrent = CosObj{};
}

// Page and index are not looked at: the removal of another annotation also ends the current
// drawing, and the next stroke makes a new one.
void PencilAnnotWillBeRemoved(PDPage, ASInt32, void*) { gCurrent = CosObj{}; }

// Answers 0 when there is no Ink click handler or the stroke has under three points, and otherwise
// 1, even after a raise; over an annotation the handler's own answer is passed on.
ASBool PencilToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount)
{
    try {
        CosObj under{};
        if (VqAVPageViewIsAnnotAtPoint(view, x, y, &under)) {
            // The pencil never draws on an annotation: the Ink handler's
            // click focuses, moves or resizes it, whatever its subtype.
            const AVAnnotHandler handler = InkHandler();
            if (!handler || !handler->Click)
                return 0;
            AVMouseEventRec event{};
            event.size = sizeof(AVMouseEventRec);
            event.x = x;
            event.y = y;
            event.flags = static_cast<ASUns16>(modifiers);
            event.clickCount = clickCount;
            event.toolType = tool && tool->GetType ? tool->GetType(tool) : ASAtomNull;
            return reinterpret_cast<AVAnnotHandlerClickProc>(handler->Click)(handler, under, view, &event);
        }
        CosObj focus{};
        if (VqAVPageViewGetFocusAnnot(view, &focus)) {
            AVDevRect r{};
            // Read before the focus is cleared, then repainted with 4 pixels more on each side, so
            // that anything drawn just outside the rectangle is refreshed too.
            VqAVPageViewGetAnnotRect(view, focus, &r);
            const AVDevRect wider{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4};
            VqAVPageViewClearFocusAnnot(view);
            VqAVPageViewInvalidateRect(view, &wider);
        }
        // Chosen once, before tracking, and used for both the pen and AddStroke, so the preview
        // matches the annotation the stroke joins.
        const CosObj current = ReusableCurrent(VqAVPageViewGetPage(view));
        Stroke stroke{view, StrokePen(view, current), x, y, x, y, {}, false};
        ASFixedPoint press{};
        VqAVPageViewDevicePointToPage(view, x, y, &press);
        stroke.points.push_back(press);
        VqAVPageViewTrackMouse(view, &TrackStroke, &stroke);
        // The press and at least two moves are needed. Below that no preview line was drawn, so it
        // is enough to flush the repaint asked for above.
        if (stroke.points.size() < 3) {
            VqAVPageViewFlushInvalidRects(view);
            return 0;
        }
        try {
            AddStroke(view, current, stroke.points);
        } catch (const CVqException&) {
            // What was written stays; the preview stays until the repaint.
        }
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool PencilToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 count)
{
    return RightClickWithToolMenu(tool, view, x, y, modifiers, count, Globals().pencilMenu);
}

ASBool RightClickWithToolMenu(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 count,
                              AVMenu menu)
{
    try {
        CosObj under{};
        if (VqAVPageViewIsAnnotAtPoint(view, x, y, &under))
            return AnnotShowContextMenu(tool, view, x, y, modifiers, count);
        // Without a menu, or when it is closed with nothing chosen, the click still counts as
        // handled.
        if (menu) {
            const AVMenuItem chosen = VqAVPageViewDoPopupMenu(view, menu, x, y);
            if (chosen)
                VqAVMenuItemExecute(chosen);
        }
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool PencilToolAdjustCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        CosObj under{};
        // The same test as in PencilToolClick, so the cursor agrees with what a press at this
        // point would do.
        if (VqAVPageViewIsAnnotAtPoint(view, x, y, &under))
            return AnnotCommonAdjustCursor(InkHandler(), under, view, x, y);
        VqAVSysSetCursor(VqAVSysGetStandardCursor(221));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool PencilToolKeyDown(AVTool, ASUns16 key, ASInt16 modifiers)
{
    try {
        // A key comes without a view, so the active document's view supplies the focused
        // annotation. With no document, view or focus the key is left unhandled.
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        CosObj focus{};
        if (!view || !VqAVPageViewGetFocusAnnot(view, &focus))
            return 0;
        return AnnotCommonKeyDown(InkHandler(), focus, view, key, modifiers);
    } catch (const CVqException&) {
        return 0;
    }
}

CosObj CurrentPencilAnnot() { return gCurrent; }

void ResetPencilTool()
{
    gCurrent = CosObj{};
    gPencilWatching = false;
}

}  // namespace v5annots
