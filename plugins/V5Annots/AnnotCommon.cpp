/*
 * Handles drawing, cursor, menus, keys, hover text and focus for page annotations, and moves them
 * by a device offset. The handlers that take an AVAnnotHandler or AVTool catch CVqException
 * themselves, while helpers such as AnnotMoveBy and AnnotRunMenu let it through to them. The
 * vertex editor held by CurrentVertexEditor is shared state: drawing shows it, the cursor handler
 * asks it, a move gives it new points and losing focus destroys it. Gaining and losing focus only
 * invalidate the area of the frame; AnnotCommonDraw then paints the annotation with or without it.
 */
#include "plugins/V5Annots/AnnotCommon.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/VertexEditor.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

bool Is(ASAtom subtype, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (subtype == Atom(n))
            return true;
    return false;
}

void SetCursor(ASInt32 id) { VqAVSysSetCursor(VqAVSysGetStandardCursor(id)); }

void* VisiblePropertiesSheet()
{
    return VqAVAppGetObjPropsDialog(static_cast<ASAtom>(0xFFFF), CosObj{}, 1);
}

// Converts the annotation's own page rectangle, whereas AnnotDeviceRect takes the rectangle the
// page view reports for it.
AVDevRect DeviceRectOf(AVPageView view, CosObj annot)
{
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    AVDevRect device{};
    VqAVPageViewRectToDevice(view, &rect, &device);
    return device;
}

AVDevRect AnnotDeviceRect(AVPageView view, CosObj annot)
{
    AVDevRect rect{};
    VqAVPageViewGetAnnotRect(view, annot, &rect);
    return rect;
}

// Starts from the whole rectangle because AnnotGetInnerDeviceRect leaves its argument alone when
// there is no RD entry or reading it throws.
AVDevRect InnerDeviceRect(AVPageView view, CosObj annot)
{
    AVDevRect rect = AnnotDeviceRect(view, annot);
    AnnotGetInnerDeviceRect(view, annot, &rect);
    return rect;
}

// A copy of a number array with each (x, y) pair moved by (dx, dy) page
// units, as fixed numbers of the array's document.
CosObj MovedPoints(CosObj points, ASFixed dx, ASFixed dy)
{
    const CosDoc doc = VqCosObjGetDoc(points);
    const ASInt32 n = VqCosArrayLength(points);
    // The source array is not touched, so the annotation does not change until ReplacePoints puts
    // the copy in place between its notices.
    const CosObj moved = VqCosNewArray(doc, 0, n);
    for (ASInt32 i = 0; i < n; ++i) {
        const ASFixed value = VqCosFixedValue(VqCosArrayGet(points, i));
        // Even indexes hold x and odd ones y: [10 20 30 40] moved by (1, 2) becomes [11 22 31 42].
        VqCosArrayPut(moved, i, VqCosNewFixed(doc, 0, value + (i % 2 == 0 ? dx : dy)));
    }
    return moved;
}

// Replaces the array under key by `moved`, between the change notices.
void ReplacePoints(CosObj annot, const char* key, CosObj moved)
{
    const ASAtom name = Atom(key);
    VqPDAnnotNotifyWillChange(annot, name);
    VqCosDictPut(annot, name, moved);
    VqPDAnnotNotifyDidChange(annot, name, 0);
}

}  // namespace

void AnnotGetInnerDeviceRect(AVPageView view, CosObj annot, AVDevRect* rect)
{
    try {
        const ASAtom rdKey = Atom("RD");
        if (!VqCosDictKnown(annot, rdKey))
            return;
        const CosObj rd = VqCosDictGet(annot, rdKey);
        ASFixed d[4] = {};
        // The insets are read as left, top, right, bottom, and all four are read before the
        // rectangle is worked out.
        for (ASInt32 i = 0; i < 4; ++i)
            d[i] = VqCosFixedValue(VqCosArrayGet(rd, i));
        ASFixedRect r{};
        VqPDAnnotGetRect(annot, &r);
        // Page y grows upwards, so the top inset is subtracted and the bottom one added. Left 100,
        // top 200, right 300, bottom 100 with insets 5, 6, 7, 8 gives 105, 194, 293, 108.
        const ASFixedRect inner{r.left + d[0], r.top - d[1], r.right - d[2], r.bottom + d[3]};
        VqAVPageViewRectToDevice(view, &inner, rect);
    } catch (const CVqException&) {
    }
}

// Draws an annotation from its dictionary entries instead of a stored appearance. Without a box
// the drawing's own box, converted to device units, is the target; when no drawing can be made
// from the entries, nothing is painted.
void AnnotDrawFromEntries(AVPageView view, CosObj annot, const AVDevRect* box)
{
    const std::optional<vq::appearance::SynthesizedAppearance> drawing = vq::appearance::SynthesizeAppearance(annot);
    if (!drawing)
        return;
    // The form drawn below belongs to this object, so it has to live until the draw call is done.
    const vq::appearance::ScratchForm scratch(*drawing);
    AVDevRect target{};
    if (box)
        target = *box;
    else
        VqAVPageViewRectToDevice(view, &scratch.Box(), &target);
    VqAVPageViewDrawCosObjEx(view, scratch.Form(), &target, &kIdentityMatrix);
}

// Paints the appearance first and the focus frame over it. The answer is 1 even after an
// exception, which just ends the painting early.
ASBool AnnotCommonDraw(AVAnnotHandler, CosObj annot, AVPageView view, AVDevRect* rect)
{
    try {
        const bool focus = VqAVPageViewIsFocusAnnot(view, annot) != 0;
        const ASAtom apKey = Atom("AP");
        CosObj form{};
        if (VqCosDictKnown(annot, apKey)) {
            const CosObj ap = VqCosDictGet(annot, apKey);
            const ASAtom down = Atom("D");
            // The D appearance is used only with focus and when present; otherwise N is taken.
            form = focus && VqCosDictKnown(ap, down) ? VqCosDictGet(ap, down) : VqCosDictGet(ap, Atom("N"));
        }
        *rect = AnnotDeviceRect(view, annot);
        // Anything but a stream, be it no AP at all or an N entry of another type, is drawn from
        // the annotation's entries instead.
        if (VqCosObjGetType(form) == CosStream) {
            const AVDevRect target = DeviceRectOf(view, annot);
            ASFixedMatrix matrix{};
            VqAVPageViewGetAppearanceMatrix(view, VqPDAnnotGetFlags(annot), form, &matrix);
            VqAVPageViewDrawCosObjEx(view, form, &target, &matrix);
        } else {
            AnnotDrawFromEntries(view, annot);
        }
        // What follows is only the frame of the focused annotation.
        if (!focus)
            return 1;
        PDColorValue black{};
        black.space = 1;
        VqAVPageViewSetColor(view, &black);
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        // These subtypes get a plain outline, and their points are shown by the vertex editor if
        // there is one. Subtypes in none of the three lists, such as Text and FreeText, get no
        // frame here.
        if (Is(subtype, {"Highlight", "Underline", "StrikeOut", "Line", "Polygon", "PolyLine"})) {
            VqAVPageViewDrawRectOutline(view, rect, 1, nullptr, 0);
            VertexEditor* editor = CurrentVertexEditor().get();
            // There is one editor at a time, so it must be checked against this view and
            // annotation, or another shape's points would be shown.
            if (editor && editor->IsFor(view, annot))
                editor->Show(true);
        } else if (Is(subtype, {"Stamp"})) {
            VqAVPageViewDrawRectWithHandles(view, rect, 1, 1, nullptr, 0);
        } else if (Is(subtype, {"Square", "Ink", "Circle"})) {
            const AVDevRect inner = InnerDeviceRect(view, annot);
            VqAVPageViewDrawRectWithHandles(view, &inner, 1, 1, nullptr, 0);
        }
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool AnnotCommonAdjustCursor(AVAnnotHandler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y)
{
    try {
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        VertexEditor* editor = CurrentVertexEditor().get();
        // Where an editor is active for this annotation, it alone decides the cursor and the
        // answer.
        if (!Is(subtype, {"Square", "Circle", "Ink", "FreeText"}) && editor && editor->IsFor(view, annot))
            return editor->AdjustCursor(x, y);
        ASInt32 cursor = kCursorPointer;
        // With flag 0x80 set, the handles are not looked at and the cursor stays the pointer.
        if ((VqPDAnnotGetFlags(annot) & 0x80) == 0 && Is(subtype, {"Square", "Circle", "Ink", "FreeText"})) {
            const AVDevRect rect =
                Is(subtype, {"Square", "Circle"}) ? InnerDeviceRect(view, annot) : AnnotDeviceRect(view, annot);
            // Without focus no handles are offered, so 0 is used and the pointer stays.
            const ASInt16 handle = VqAVPageViewIsFocusAnnot(view, annot) ? VqAVRectGetGrabHandle(&rect, 1, x, y) : 0;
            // Opposite handles share a cursor: 1 with 3, 2 with 4, 5 with 7 and 6 with 8.
            switch (handle) {
            case 1: case 3: cursor = kCursorResizeNWSE; break;
            case 5: case 7: cursor = kCursorResizeNS; break;
            case 6: case 8: cursor = kCursorResizeWE; break;
            case 2: case 4: cursor = kCursorResizeNESW; break;
            default: break;
            }
        }
        SetCursor(cursor);
    } catch (const CVqException&) {
    }
    return 1;
}

// Answers false without a menu, before the focus is touched, so the caller can still leave the
// click to the host. Otherwise the answer is true, even when the menu is closed without a choice.
bool AnnotRunMenu(AVMenu menu, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y, bool alwaysFocus)
{
    if (!menu)
        return false;
    // The focus moves before the menu opens, so the chosen command runs with this annotation
    // focused. alwaysFocus sets it again even when it is already there.
    if (alwaysFocus || !VqAVPageViewIsFocusAnnot(view, annot))
        VqAVPageViewSetFocusAnnot(view, annot, 0);
    if (const AVMenuItem item = VqAVPageViewDoPopupMenu(view, menu, x, y))
        VqAVMenuItemExecute(item);
    return true;
}

namespace {

// The markup menu, or the attachment menu for a file attachment; null while
// the plug-in has not built it.
AVMenu CommonMenuFor(CosObj annot)
{
    return VqPDAnnotGetSubtype(annot) == Atom("FileAttachment") ? Globals().attachMenu : Globals().markupMenu;
}

}  // namespace

ASBool AnnotCommonRightClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        // Without a menu of ours the host's own menu is better than none.
        return AnnotRunMenu(CommonMenuFor(annot), annot, view, event->x, event->y, false) ? 1 : 0;
    } catch (const CVqException&) {
    }
    // After an exception the click counts as handled, so the host does not open its own menu as
    // well.
    return 1;
}

ASBool AnnotShowContextMenu(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        CosObj annot{};
        // Validity is tested before the subtype is read. An empty spot, an annotation no longer
        // valid, a subtype that is not markup and a missing menu all answer 0.
        if (!VqAVPageViewIsAnnotAtPoint(view, x, y, &annot) || !VqPDAnnotIsValid(annot))
            return 0;
        if (!IsMarkupAnnotSubtype(VqPDAnnotGetSubtype(annot)))
            return 0;
        return AnnotRunMenu(CommonMenuFor(annot), annot, view, x, y, false) ? 1 : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

// Answers 1 for a key used up here and 0 for one passed on. Arrow and Delete keys are used up even
// when the annotation may not be changed; other keys and exceptions give 0.
ASBool AnnotCommonKeyDown(AVAnnotHandler, CosObj annot, AVPageView view, ASUns16 key, ASInt16)
{
    try {
        const bool editable = AnnotIsEditable(annot);
        // Text markup lies over the words it marks, so the arrow keys do not move it, though
        // Delete still removes it.
        const bool movable =
            editable && !Is(VqPDAnnotGetSubtype(annot), {"Highlight", "Underline", "StrikeOut"});
        switch (key) {
        case kAVKeyLeft: case kAVKeyRight: case kAVKeyUp: case kAVKeyDown: {
            if (!movable)
                return 1;
            const ASInt32 dx = key == kAVKeyLeft ? -1 : key == kAVKeyRight ? 1 : 0;
            // Device y grows downwards, so Up is -1; each press moves by one device unit.
            const ASInt32 dy = key == kAVKeyUp ? -1 : key == kAVKeyDown ? 1 : 0;
            AnnotMoveBy(annot, view, dx, dy);
            return 1;
        }
        case kAVKeyDelete: {
            if (!editable)
                return 1;
            const PDPage page = VqAVPageViewGetPage(view);
            // A negative index means the annotation is not on this page, so there is nothing to
            // remove.
            if (VqPDPageGetAnnotIndex(page, annot) < 0)
                return 1;
            // The rectangle is taken while the annotation is still on the page, since it is needed
            // for the repaint after the removal.
            const AVDevRect rect = AnnotDeviceRect(view, annot);
            RemoveAnnotAsUndoStep(page, annot);
            VqAVPageViewInvalidateRect(view, &rect);
            VqAVPageViewFlushInvalidRects(view);
            return 1;
        }
        default:
            return 0;
        }
    } catch (const CVqException&) {
        return 0;
    }
}

// Moves an annotation by (dx, dy) device units. Shapes made of points get a moved copy of their
// point array, the others a new rectangle. Whether the annotation may be edited is not checked
// here, so the caller does that first, as AnnotCommonKeyDown does.
void AnnotMoveBy(CosObj annot, AVPageView view, ASInt32 dx, ASInt32 dy)
{
    const AVDevRect before = DeviceRectOf(view, annot);
    const AVDevRect after{before.left + dx, before.top + dy, before.right + dx, before.bottom + dy};
    ASFixedRect from{};
    ASFixedRect to{};
    VqAVPageViewDeviceRectToPage(view, &before, &from);
    VqAVPageViewDeviceRectToPage(view, &after, &to);
    const ASAtom subtype = VqPDAnnotGetSubtype(annot);
    if (Is(subtype, {"Line", "Polygon", "PolyLine", "Ink"})) {
        // The device offset as a page-space offset: both rectangles are the
        // same shape, so their normalised corners differ by just that, at
        // any zoom and rotation.
        const ASFixed px = to.left - from.left;
        // Unrotated at two device units per page unit, dx 4 and dy 2 give px 2 and py -1 page
        // units, the sign of y turning with the direction of the axis.
        const ASFixed py = to.bottom - from.bottom;
        if (subtype == Atom("Line")) {
            ReplacePoints(annot, "L", MovedPoints(VqCosDictGet(annot, Atom("L")), px, py));
        } else if (subtype == Atom("Ink")) {
            const CosObj strokes = VqCosDictGet(annot, Atom("InkList"));
            const ASInt32 n = VqCosArrayLength(strokes);
            // InkList is an array of strokes, each a point array of its own. All are copied into a
            // new outer array first, so the entry is replaced once, with one pair of notices.
            const CosObj moved = VqCosNewArray(VqCosObjGetDoc(annot), 0, n);
            for (ASInt32 i = 0; i < n; ++i)
                VqCosArrayPut(moved, i, MovedPoints(VqCosArrayGet(strokes, i), px, py));
            ReplacePoints(annot, "InkList", moved);
        } else {
            ReplacePoints(annot, "Vertices", MovedPoints(VqCosDictGet(annot, Atom("Vertices")), px, py));
        }
        // The vertex editor of the shape keeps its points on the moved ones.
        VertexEditor* editor = CurrentVertexEditor().get();
        // Ink is left out because its strokes are not under either key read below.
        if (subtype != Atom("Ink") && editor && editor->IsFor(view, annot)) {
            const CosObj points = VqCosDictGet(annot, Atom(subtype == Atom("Line") ? "L" : "Vertices"));
            std::vector<VertexPoint> device;
            // The points are read back from the entry just replaced. The i + 1 test drops a last
            // number without a partner, so five numbers give two points.
            for (ASInt32 i = 0; i + 1 < VqCosArrayLength(points); i += 2) {
                const ASFixedPoint p{VqCosFixedValue(VqCosArrayGet(points, i)), VqCosFixedValue(VqCosArrayGet(points, i + 1))};
                VertexPoint d;
                VqAVPageViewPointToDevice(view, &p, &d.x, &d.y);
                device.push_back(d);
            }
            editor->SetPoints(std::move(device));
        }
    } else {
        // The remaining subtypes are placed by their rectangle alone, worked out from the device
        // rectangles before and after.
        const ASFixedRect moved = MovedAnnotRect(view, annot, before, after);
        VqPDAnnotSetRect(annot, &moved);
    }
    // Both places are repainted: without the first, the old picture would stay on the page.
    VqAVPageViewInvalidateRect(view, &before);
    VqAVPageViewInvalidateRect(view, &after);
    VqAVPageViewFlushInvalidRects(view);
}

// Collects a title and a text for the hover box. Markup annotations give their T entry and
// contents, file attachments the name of their file, and other subtypes open no box.
void AnnotCommonMouseEnter(AVAnnotHandler, CosObj annot, AVPageView view)
{
    std::string title;
    std::string text;
    bool hasTitle = false;
    bool hasText = false;
    try {
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        if (IsMarkupAnnotSubtype(subtype)) {
            // An annotation that is open gets no hover box.
            if (VqPDAnnotIsOpen(annot))
                return;
            const ASInt32 length = VqPDAnnotGetContents(annot, nullptr, 0);
            // The call above with a null buffer gives the length, and a negative one counts as 0.
            // The two extra zero bytes keep the text terminated when it is read as a C string.
            std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 2, '\0');
            VqPDAnnotGetContents(annot, buffer.data(), static_cast<ASInt32>(buffer.size()));
            text = buffer.data();
            hasText = true;
            const ASAtom tKey = Atom("T");
            if (VqCosDictKnown(annot, tKey)) {
                const CosObj t = VqCosDictGet(annot, tKey);
                if (VqCosObjGetType(t) == CosString) {
                    // The converted string is a separate allocation: it is copied into title and
                    // then has to be released with VqASMemFree.
                    char* utf8 = CosStringToAnsi(t);
                    title = utf8;
                    VqASMemFree(utf8);
                    hasTitle = true;
                }
            }
        } else if (subtype == Atom("FileAttachment")) {
            // FS may be a file specification dictionary or a plain string, and the two are read
            // differently; any other type leaves the text unset.
            const CosObj fs = VqCosDictGet(annot, Atom("FS"));
            if (VqCosObjGetType(fs) == CosDict) {
                text = attachsvc::FileSpecName(fs);
                hasText = !text.empty();
            } else if (VqCosObjGetType(fs) == CosString) {
                char* utf8 = CosStringToAnsi(fs);
                text = utf8;
                VqASMemFree(utf8);
                hasText = true;
            }
        } else {
            return;
        }
        ASInt32 x = 0;
        ASInt32 y = 0;
        VqAVPageViewGetMousePosition(view, &x, &y);
        // The box opens 30 device units below the pointer, so it does not cover the spot pointed
        // at. A missing title or text goes as null, while empty contents of a markup annotation go
        // as an empty string.
        VqAVPageViewOpenTextBox(view, x, y + 30, hasTitle ? title.c_str() : nullptr, hasText ? text.c_str() : nullptr,
                                0);
    } catch (const CVqException&) {
    }
}

void AnnotCommonMouseLeave(AVAnnotHandler, CosObj, AVPageView view)
{
    try {
        VqAVPageViewHideTextBox(view);
    } catch (const CVqException&) {
    }
}

// Drops what belonged to the focus, then invalidates the area its frame covered so that the next
// draw removes it.
void AnnotCommonLoseFocus(AVAnnotHandler, CosObj annot, AVPageView view)
{
    try {
        std::unique_ptr<VertexEditor>& editor = CurrentVertexEditor();
        // The editor is destroyed here, so a raw pointer taken from CurrentVertexEditor must not
        // be kept across a loss of focus.
        if (editor && editor->IsFor(nullptr, annot))
            editor.reset();
        // The sheet is reset only while visible, and its pages are disabled before that.
        if (void* sheet = VisiblePropertiesSheet()) {
            DisablePropertyPages();
            VqAVObjPropsDlgReset(sheet);
        }
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        if (Is(subtype, {"Circle", "Square", "Ink", "FreeText"})) {
            // Without an RD entry this is the whole rectangle, as can be the case for any of the
            // four subtypes.
            const AVDevRect inner = InnerDeviceRect(view, annot);
            VqAVPageViewInvalidateRectHandles(view, &inner, 1, 1);
        } else if (Is(subtype, {"Stamp"})) {
            // Its frame has handles, which reach past its rectangle.
            const AVDevRect rect = AnnotDeviceRect(view, annot);
            VqAVPageViewInvalidateRectHandles(view, &rect, 1, 1);
        } else {
            const AVDevRect rect = AnnotDeviceRect(view, annot);
            VqAVPageViewInvalidateRect(view, &rect);
        }
        VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
}

void AnnotCommonGetFocus(AVAnnotHandler handler, CosObj annot, AVPageView view)
{
    try {
        // Runs only when the sheet is already visible, so that it follows the focus to this
        // annotation; the handler may have no ShowProperties. The cast fixes the signature such a
        // function must have.
        if (handler->ShowProperties && VisiblePropertiesSheet())
            reinterpret_cast<void (*)(AVAnnotHandler, CosObj, AVPageView)>(handler->ShowProperties)(handler, annot,
                                                                                                   view);
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        // AnnotCommonDraw gives these five no handles, so their plain rectangle is enough; the
        // others are invalidated with room for handles.
        if (Is(subtype, {"Text", "Highlight", "Underline", "StrikeOut", "FileAttachment"})) {
            const AVDevRect rect = AnnotDeviceRect(view, annot);
            VqAVPageViewInvalidateRect(view, &rect);
        } else {
            const AVDevRect rect =
                Is(subtype, {"Square", "Ink", "Circle"}) ? InnerDeviceRect(view, annot) : AnnotDeviceRect(view, annot);
            VqAVPageViewInvalidateRectHandles(view, &rect, 1, 1);
        }
        VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
}

}  // namespace v5annots
