// The viewer table's page-view services: accessors, coordinate
// conversions, scrolling, drawing, invalidation, machine ports, the text
// box, the focus annotation, tracking and hit testing, each forwarding to
// the view. A view handle is checked against the live views before anything
// reads through it; null or unknown raises 0x40060003, as do null pointers
// the service needs.

#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVPageView.h"

namespace {

// Turns a handle into the live view behind it. Find looks the handle up, so nothing is read
// through the handle at this level. VqAVRaise must not return, since the last line dereferences
// view.
CVqAVPageView& View(AVPageView handle)
{
    CVqAVPageView* view = CVqAVPageView::Find(handle);
    if (!view)
        VqAVRaise(kVqErrViewerBadRecord);
    return *view;
}

// The common frame of the services below. The lookup runs inside the body given to VqAVService, so
// a bad handle raises along the same path as an error from the view's own method. The type body
// returns becomes the service's result, and a body without a result makes Serve return nothing.
// The reference is meant for the length of the call; each service looks its view up afresh.
template <class Body>
auto Serve(AVPageView handle, Body&& body)
{
    return VqAVService([&] { return body(View(handle)); });
}

}  // namespace

AVDoc VqAVPageViewGetAVDoc(AVPageView view)
{
    // Plug-ins get the document's handle, not the C++ object that Document() returns.
    return Serve(view, [](CVqAVPageView& v) { return v.Document().Handle(); });
}

PDPage VqAVPageViewGetPage(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.GetPage(); });
}

ASFixed VqAVPageViewGetZoom(AVPageView view)
{
    // ASFixed counts in steps of 1/65536, the scale VqAVPageViewZoomTo takes as well: a zoom of
    // 1.5 is 98304.
    return Serve(view, [](CVqAVPageView& v) { return v.GetZoomFixed(); });
}

ASInt32 VqAVPageViewGetPageNum(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.GetPageNum(); });
}

// Suspending and resuming are separate calls and nothing here ties them together, so the caller
// must see to the matching VqAVPageViewResumeNotifications on its error paths too.
void VqAVPageViewSuspendNotifications(AVPageView view)
{
    Serve(view, [](CVqAVPageView& v) { v.SuspendNotifications(); });
}

void VqAVPageViewResumeNotifications(AVPageView view)
{
    Serve(view, [](CVqAVPageView& v) { v.ResumeNotifications(); });
}

void VqAVPageViewFlushInvalidRects(AVPageView view)
{
    Serve(view, [](CVqAVPageView& v) { v.FlushInvalidRects(); });
}

// The port goes out to the caller, who hands it back with VqAVPageViewReleaseMachinePort on the
// same view.
AVMachinePort VqAVPageViewAcquireMachinePort(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.AcquireMachinePort(); });
}

void VqAVPageViewReleaseMachinePort(AVPageView view, AVMachinePort port)
{
    // The view is looked up again: if it has gone since the port was acquired, this raises and the
    // port does not reach ReleaseMachinePort.
    Serve(view, [&](CVqAVPageView& v) { v.ReleaseMachinePort(port); });
}

void VqAVPageViewHighlightText(AVPageView view, PDTextSelect selection)
{
    // Just the view handle is checked at this level; the selection goes to the view as it came.
    Serve(view, [&](CVqAVPageView& v) { v.HighlightText(selection); });
}

void VqAVPageViewInvalidateText(AVPageView view, PDTextSelect selection)
{
    Serve(view, [&](CVqAVPageView& v) { v.InvalidateText(selection); });
}

ASInt32 VqAVPageViewGetFirstVisiblePageNum(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.FirstVisible(); });
}

ASInt32 VqAVPageViewGetLastVisiblePageNum(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.LastVisible(); });
}

ASInt16 VqAVPageViewGetLayoutMode(AVPageView view)
{
    // Narrowed to the 16 bits of the slot's type, which VqAVPageViewSetLayoutMode takes too.
    return Serve(view, [](CVqAVPageView& v) { return static_cast<ASInt16>(v.GetLayoutMode()); });
}

void VqAVPageViewGetAppearanceMatrix(AVPageView view, ASInt32 flags, CosObj form, ASFixedMatrix* matrix)
{
    Serve(view, [&](CVqAVPageView& v) { v.GetAppearanceMatrix(flags, form, matrix); });
}

ASInt32 VqAVPageViewTrackMouse(AVPageView view, AVTrackMouseProc proc, void* clientData)
{
    // The return type is spelled out so that the slot answers with its own integer type, whatever
    // TrackMouse returns. The ASBool services further on do the same.
    return Serve(view, [&](CVqAVPageView& v) -> ASInt32 { return v.TrackMouse(proc, clientData); });
}

void VqAVPageViewToggleOutline(AVPageView view, const ASInt32* points, ASInt32 count, ASBool closed)
{
    // ASBool is an integer type, so a flag is compared with 0 before it becomes a bool: 1 and 2
    // both mean closed.
    Serve(view, [&](CVqAVPageView& v) { v.ToggleOutline(points, count, closed != 0); });
}

void VqAVPageViewToggleInvertedQuads(AVPageView view, const ASInt32* points, ASInt32 quadCount)
{
    Serve(view, [&](CVqAVPageView& v) { v.ToggleInvertedQuads(points, quadCount); });
}

void VqAVPageViewGetResolution(AVPageView view, ASInt32* dpiX, ASInt32* dpiY)
{
    Serve(view, [&](CVqAVPageView& v) { v.GetResolution(dpiX, dpiY); });
}

void VqAVPageViewDrawPolyline(AVPageView view, const ASInt32* points, ASInt32 count, ASInt32 width, ASUns32 rgb,
                              ASInt32 style)
{
    // The points come as one array, while the polygon services take separate arrays for x and y.
    Serve(view, [&](CVqAVPageView& v) { v.DrawPolyline(points, count, width, rgb, style); });
}

void VqAVPageViewInvertQuad(AVPageView view, const ASFixedQuad* quad)
{
    Serve(view, [&](CVqAVPageView& v) { v.InvertQuad(quad); });
}

// A device point travels as two integers and a layout point as one ASFixedPoint, so the two
// directions differ in signature and a mixed-up call does not compile.
void VqAVPageViewDevicePointToLayout(AVPageView view, ASInt32 x, ASInt32 y, ASFixedPoint* layoutPoint)
{
    Serve(view, [&](CVqAVPageView& v) { v.DevicePointToLayout(x, y, layoutPoint); });
}

void VqAVPageViewLayoutPointToDevice(AVPageView view, const ASFixedPoint* layoutPoint, ASInt32* x, ASInt32* y)
{
    Serve(view, [&](CVqAVPageView& v) { v.LayoutPointToDevice(layoutPoint, x, y); });
}

// Source and result are both ASFixedPoint here and in the reverse conversion. A caller with two
// non-const points gets no help from the compiler, so the order matters: source first, result
// second.
void VqAVPageViewPagePointToLayout(AVPageView view, const ASFixedPoint* pagePoint, ASFixedPoint* layoutPoint)
{
    Serve(view, [&](CVqAVPageView& v) { v.PagePointToLayout(pagePoint, layoutPoint); });
}

void VqAVPageViewLayoutPointToPage(AVPageView view, const ASFixedPoint* layoutPoint, ASFixedPoint* pagePoint)
{
    Serve(view, [&](CVqAVPageView& v) { v.LayoutPointToPage(layoutPoint, pagePoint); });
}

void VqAVPageViewScrollTo(AVPageView view, ASInt32 x, ASInt32 y)
{
    // x and y go to ScrollToPagePoint as ASInt32 values, not as the ASFixedPoint that the
    // page-point conversions use.
    Serve(view, [&](CVqAVPageView& v) { v.ScrollToPagePoint(x, y); });
}

void VqAVPageViewGetAperture(AVPageView view, AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.GetAperture(rect); });
}

void VqAVPageViewInvalidateRect(AVPageView view, const AVDevRect* rect)
{
    // A null rect is not refused at this level; what it means is settled in the view.
    Serve(view, [&](CVqAVPageView& v) { v.InvalidateRect(rect); });
}

void VqAVPageViewInvertRect(AVPageView view, const AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.InvertRect(rect); });
}

void VqAVPageViewDrawRectOutline(AVPageView view, const AVDevRect* rect, ASInt32 width, const ASFixed* dashes,
                                 ASInt32 dashCount)
{
    // The length of the dash array is known from dashCount alone, so the two must be passed on
    // together.
    Serve(view, [&](CVqAVPageView& v) { v.DrawRectOutline(rect, width, dashes, dashCount); });
}

void VqAVPageViewDrawRect(AVPageView view, const AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.DrawRect(rect); });
}

// The source is in page space and the result in device space. Their types differ, so unlike in the
// layout conversions a swapped pair does not compile.
void VqAVPageViewRectToDevice(AVPageView view, const ASFixedRect* pageRect, AVDevRect* deviceRect)
{
    Serve(view, [&](CVqAVPageView& v) { v.PageRectToDevice(pageRect, deviceRect); });
}

void VqAVPageViewDeviceRectToPage(AVPageView view, const AVDevRect* deviceRect, ASFixedRect* pageRect)
{
    Serve(view, [&](CVqAVPageView& v) { v.DeviceRectToPage(deviceRect, pageRect); });
}

void VqAVPageViewDrawCosObj(AVPageView view, CosObj form, const AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.DrawCosObj(form, rect); });
}

void VqAVPageViewNudgeRectImage(AVPageView view, const AVDevRect* rect, ASBool down)
{
    // The direction is a flag: nonzero is down, 0 the other way.
    Serve(view, [&](CVqAVPageView& v) { v.NudgeRectImage(rect, down != 0); });
}

void VqAVPageViewDrawCosObjEx(AVPageView view, CosObj form, const AVDevRect* rect, const ASFixedMatrix* matrix)
{
    // The variant with a matrix has its own method in the view and does not pass through
    // VqAVPageViewDrawCosObj.
    Serve(view, [&](CVqAVPageView& v) { v.DrawCosObjEx(form, rect, matrix); });
}

void VqAVPageViewGetPageBox(AVPageView view, AVDevRect* box)
{
    Serve(view, [&](CVqAVPageView& v) { v.GetPageBox(box); });
}

void VqAVPageViewDrawRectWithHandles(AVPageView view, const AVDevRect* rect, ASBool midpoints, ASBool thin,
                                     const ASFixed* dashes, ASInt32 dashCount)
{
    // midpoints and thin become two bools side by side, so the compiler would not notice them
    // swapped; their order must match that of DrawRectWithHandles.
    Serve(view, [&](CVqAVPageView& v) { v.DrawRectWithHandles(rect, midpoints != 0, thin != 0, dashes, dashCount); });
}

void VqAVPageViewDevicePointToPage(AVPageView view, ASInt32 x, ASInt32 y, ASFixedPoint* pagePoint)
{
    Serve(view, [&](CVqAVPageView& v) { v.DevicePointToPage(x, y, pagePoint); });
}

void VqAVPageViewInvertRectOutline(AVPageView view, const AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.InvertRectOutline(rect); });
}

void VqAVPageViewPointToDevice(AVPageView view, const ASFixedPoint* pagePoint, ASInt32* x, ASInt32* y)
{
    // The input is in page space, although the slot's name does not say so, and the device point
    // comes back as two integers.
    Serve(view, [&](CVqAVPageView& v) { v.PagePointToDevice(pagePoint, x, y); });
}

void VqAVPageViewDrawPolygon(AVPageView view, const ASInt32* xs, const ASInt32* ys, ASInt32 count)
{
    // Shares DrawPolygon with the outline service below; the last argument, false here and true
    // there, is the sole difference.
    Serve(view, [&](CVqAVPageView& v) { v.DrawPolygon(xs, ys, count, false); });
}

void VqAVPageViewDrawPolygonOutline(AVPageView view, const ASInt32* xs, const ASInt32* ys, ASInt32 count)
{
    Serve(view, [&](CVqAVPageView& v) { v.DrawPolygon(xs, ys, count, true); });
}

ASInt32 VqAVPageViewGetRotation(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) { return v.GetRotationDegrees(); });
}

// The last argument has no name: callers pass it, but it does not reach the view.
ASBool VqAVPageViewOpenTextBox(AVPageView view, ASInt32 x, ASInt32 y, const char* title, const char* body, ASInt32)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.OpenTextBox(x, y, title, body); });
}

void VqAVPageViewHideTextBox(AVPageView view)
{
    Serve(view, [](CVqAVPageView& v) { v.HideTextBox(); });
}

// Focus, input, tracking and hit testing.

ASBool VqAVPageViewClearFocusAnnot(AVPageView view)
{
    return Serve(view, [](CVqAVPageView& v) -> ASBool { return v.ClearFocusAnnot(); });
}

ASBool VqAVPageViewIsFocusAnnot(AVPageView view, CosObj annot)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.IsFocusAnnot(annot); });
}

ASBool VqAVPageViewGetAnnotRect(AVPageView view, CosObj annot, AVDevRect* rect)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.GetAnnotRect(annot, rect); });
}

void VqAVPageViewDragRectFeedback(AVPageView view, const AVDevRect* draw, const AVDevRect* erase)
{
    // The rectangle to draw comes before the one to erase. Both have the same type, so swapping
    // them would compile and reverse the feedback.
    Serve(view, [&](CVqAVPageView& v) { v.DragRectFeedback(draw, erase); });
}

void VqAVPageViewGetMousePosition(AVPageView view, ASInt32* x, ASInt32* y)
{
    Serve(view, [&](CVqAVPageView& v) { v.GetMousePosition(x, y); });
}

void VqAVPageViewTrackRubberBand(AVPageView view, ASInt32 x, ASInt32 y, AVDevRect* rect)
{
    Serve(view, [&](CVqAVPageView& v) { v.TrackRubberBand(x, y, rect); });
}

AVDevRect* VqAVPageViewDragRect(AVPageView view, ASInt32, ASInt32, const AVDevRect* start, AVDevRect* out,
                                ASInt32 kind, const AVDevRect* bounds)
{
    // The two unnamed integers are ignored: the view gets the start rectangle, the place for the
    // result, the kind and the bounds. The pointer returned is DragRect's own answer.
    return Serve(view, [&](CVqAVPageView& v) { return v.DragRect(start, out, kind, bounds); });
}

ASBool VqAVPageViewIsAnnotAtPoint(AVPageView view, ASInt32 x, ASInt32 y, CosObj* annot)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.IsAnnotAtPoint(x, y, annot); });
}

PDTextSelect VqAVPageViewTrackText(AVPageView view, ASInt32, ASInt32, PDTextSelect)
{
    // The integers and the selection the caller passes are ignored. TrackText takes no arguments,
    // so they can have no effect on the selection it returns.
    return Serve(view, [](CVqAVPageView& v) { return v.TrackText(); });
}

ASBool VqAVPageViewPointInText(AVPageView view, ASInt32 x, ASInt32 y, PDTextSelect selection)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.PointInText(x, y, selection); });
}

AVMenuItem VqAVPageViewDoPopupMenu(AVPageView view, AVMenu menu, ASInt32 x, ASInt32 y)
{
    // The menu handle is not checked at this level, just the view; DoPopupMenu receives it as it
    // came.
    return Serve(view, [&](CVqAVPageView& v) { return v.DoPopupMenu(menu, x, y); });
}

ASBool VqAVPageViewFindAnnotAtPoint(AVPageView view, ASInt32 x, ASInt32 y, ASAtom subtype, ASBool searchDeeper,
                                    CosObj* annot)
{
    // Any nonzero searchDeeper counts as true. The annotation goes out through annot, apart from
    // the yes or no that is returned.
    return Serve(view, [&](CVqAVPageView& v) -> ASBool {
        return v.FindAnnotAtPoint(x, y, subtype, searchDeeper != 0, annot);
    });
}

void VqAVPageViewDragRectSnapped(AVPageView view, ASInt32, ASInt32, const AVDevRect* start, AVDevRect* out,
                                 ASInt32 handle, const AVDevRect* bounds)
{
    // Here handle is a number that goes with the rectangle, not a view handle. The two unnamed
    // integers are ignored, as in VqAVPageViewDragRect, but this service has no return value and
    // the rectangle goes out through out.
    Serve(view, [&](CVqAVPageView& v) { v.DragRectSnapped(start, out, handle, bounds); });
}

// Navigation, view definitions and destinations, window coordinates.

void VqAVPageViewSetColor(AVPageView view, const PDColorValue* color)
{
    Serve(view, [&](CVqAVPageView& v) {
        // SetColor gets the dereferenced colour, so null has to be caught first. The test is
        // inside the body, after the view lookup, so a bad view raises before a bad colour does,
        // and both raises pass through VqAVService.
        if (!color)
            VqAVRaise(kVqErrViewerBadRecord);
        v.SetColor(*color);
    });
}

void VqAVPageViewGoTo(AVPageView view, ASInt32 pageNum)
{
    Serve(view, [&](CVqAVPageView& v) { v.GoTo(pageNum); });
}

void VqAVPageViewZoomTo(AVPageView view, ASInt32 fitMode, ASFixed zoom)
{
    // Turns ASFixed into a plain factor: 98304 / 65536.0 is 1.5. The divisor must stay a
    // floating-point number, since an integer division would cut that to 1.
    Serve(view, [&](CVqAVPageView& v) { v.ZoomTo(fitMode, zoom / 65536.0); });
}

CosObj VqAVPageViewToViewDest(AVPageView view, ASAtom fitType)
{
    return Serve(view, [&](CVqAVPageView& v) { return v.ToViewDest(fitType); });
}

ASInt32 VqAVPageViewCheckReturnZero(AVPageView view)
{
    // The answer is 0 for any live view, but the call is not empty: Serve still raises for a null
    // or unknown handle.
    return Serve(view, [](CVqAVPageView&) { return ASInt32(0); });
}

ASInt32 VqAVPageViewSetPageNum(AVPageView view, ASInt32 pageNum)
{
    return Serve(view, [&](CVqAVPageView& v) { return v.SetPageNum(pageNum); });
}

void VqAVPageViewSetLayoutMode(AVPageView view, ASInt16 mode)
{
    Serve(view, [&](CVqAVPageView& v) { v.SetLayoutMode(mode); });
}

void VqAVPageViewUseDest(AVPageView view, CosObj dest, ASFixed zoom)
{
    // Unlike in VqAVPageViewZoomTo, zoom stays in fixed point here; UseDest receives the raw
    // ASFixed, so 1.5 arrives as 98304.
    Serve(view, [&](CVqAVPageView& v) { v.UseDest(dest, zoom); });
}

PageViewDef* VqAVPageViewAcquireViewDef(AVPageView view, ASAtom fitType)
{
    // The definition goes out as a raw pointer and nothing at this level frees it.
    // VqAVPageViewUseViewDef takes one back as const.
    return Serve(view, [&](CVqAVPageView& v) { return v.AcquireViewDef(fitType); });
}

void VqAVPageViewUseViewDef(AVPageView view, const PageViewDef* def)
{
    Serve(view, [&](CVqAVPageView& v) { v.UseViewDef(def); });
}

ASBool VqAVPageViewGetFocusAnnot(AVPageView view, CosObj* annot)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.GetFocusAnnot(annot); });
}

ASBool VqAVPageViewSetFocusAnnot(AVPageView view, CosObj annot, ASInt32)
{
    // The trailing integer is ignored and does not reach SetFocusAnnot.
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.SetFocusAnnot(annot); });
}

void VqAVPageViewAnnotNoOp(AVPageView view, CosObj)
{
    // The annotation is ignored; what remains is the view check, so a bad view handle still
    // raises.
    Serve(view, [](CVqAVPageView&) {});
}

void VqAVPageViewCheckOnly(AVPageView view)
{
    // Does nothing for a live view and raises for any other handle.
    Serve(view, [](CVqAVPageView&) {});
}

// Both rectangles are AVDevRect, so window and device coordinates look the same to the compiler
// and a swapped pair can go unnoticed. The source comes first and the result second, here and in
// VqAVPageViewWindowRectToDevice, the way back.
void VqAVPageViewDeviceRectToWindow(AVPageView view, const AVDevRect* deviceRect, AVDevRect* windowRect)
{
    Serve(view, [&](CVqAVPageView& v) { v.DeviceRectToWindow(deviceRect, windowRect); });
}

void VqAVPageViewInvalidateRectEdges(AVPageView view, const AVDevRect* rect, ASInt32 width)
{
    Serve(view, [&](CVqAVPageView& v) { v.InvalidateRectEdges(rect, width); });
}

void VqAVPageViewInvalidateRectHandles(AVPageView view, const AVDevRect* rect, ASInt32 width, ASBool midpoints)
{
    // width and midpoints are both integers in the slot, so mind their order; midpoints becomes a
    // bool on the way to the view.
    Serve(view, [&](CVqAVPageView& v) { v.InvalidateRectHandles(rect, width, midpoints != 0); });
}

void VqAVPageViewWindowRectToDevice(AVPageView view, const AVDevRect* windowRect, AVDevRect* deviceRect)
{
    Serve(view, [&](CVqAVPageView& v) { v.WindowRectToDevice(windowRect, deviceRect); });
}

ASBool VqAVPageViewGetRotationMatrix(AVPageView view, const ASFixedRect* rect, ASFixedMatrix* matrix)
{
    return Serve(view, [&](CVqAVPageView& v) -> ASBool { return v.GetRotationMatrix(rect, matrix); });
}

void VqAVPageViewSetRotation(AVPageView view, ASInt16 degrees)
{
    // Takes 16 bits, while VqAVPageViewGetRotation answers with 32; both go by degrees.
    Serve(view, [&](CVqAVPageView& v) { v.SetRotation(degrees); });
}

void VqAVPageViewDevicePointToWindow(AVPageView view, ASInt32 x, ASInt32 y, ASInt32* windowX, ASInt32* windowY)
{
    // The coordinates are plain integers on both sides: the input comes by value, the result goes
    // out through the two pointers.
    Serve(view, [&](CVqAVPageView& v) { v.DevicePointToWindow(x, y, windowX, windowY); });
}

void VqAVPageViewWindowPointToDevice(AVPageView view, ASInt32 x, ASInt32 y, ASInt32* deviceX, ASInt32* deviceY)
{
    // The reverse conversion, with the window point as input and the device point as result.
    Serve(view, [&](CVqAVPageView& v) { v.WindowPointToDevice(x, y, deviceX, deviceY); });
}
