#include "plugins/V5Annots/NoteHandlers.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Libraries/AnnotAppearance/IconTemplates.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/Attachments.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

constexpr ASInt32 kNoteBoxWidth = 32;
constexpr ASInt32 kNoteBoxHeight = 28;

bool IsIconSubtype(ASAtom subtype) { return subtype == Atom("Text") || subtype == Atom("FileAttachment"); }

bool SameNoteRect(const AVDevRect& a, const AVDevRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void RepaintBoth(AVPageView view, const AVDevRect& a, const AVDevRect& b)
{
    VqAVPageViewInvalidateRect(view, &a);
    VqAVPageViewInvalidateRect(view, &b);
    VqAVPageViewFlushInvalidRects(view);
}

void RepaintInActiveView(CosObj annot)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
    if (!view)
        return;
    AVDevRect device{};
    VqAVPageViewGetAnnotRect(view, annot, &device);
    VqAVPageViewInvalidateRect(view, &device);
    VqAVPageViewFlushInvalidRects(view);
}

// Whether annot is a Text reply whose IRT is parent.
bool IsReplyTo(CosObj annot, CosObj parent)
{
    if (VqPDAnnotGetSubtype(annot) != Atom("Text") || !AnnotIsReply(annot))
        return false;
    return VqCosObjEqual(VqCosDictGet(annot, Atom("IRT")), parent) != 0;
}

// ---- Reply removal --------------------------------------------------------
// The core raises 23 before it removes the parent by its index and 24
// after. Removing replies on 23 would shift that index (a reply before the
// parent in Annots) and the core would then remove another annotation: the
// parent is noted on 23 and its replies go on 24, when the parent is gone.
// Moves between pages remove and add again; they leave the replies alone.

struct PendingRemoval {
    PDPage page;
    CosObj parent;
};
std::vector<PendingRemoval> gPending;
int gMoving = 0;

void AnnotWillBeRemoved(PDPage page, ASInt32 index, void*)
{
    if (gMoving)
        return;
    CosObj parent = VqCosNewNull();
    try {
        parent = VqPDAnnotGetCosObj(VqPDPageGetAnnot(page, index));
    } catch (const CVqException&) {
    }
    gPending.push_back({page, parent});
}

void AnnotRemoved(PDPage page, ASInt32, ASErrorCode error, void*)
{
    if (gMoving)
        return;
    // The latest notice of this page; notices above it belong to removals
    // that failed before their second notice and are dropped.
    std::size_t i = gPending.size();
    while (i > 0 && gPending[i - 1].page != page)
        --i;
    if (i == 0)
        return;
    const CosObj parent = gPending[i - 1].parent;
    gPending.resize(i - 1);
    if (error != 0 || VqCosObjGetType(parent) != CosDict)
        return;
    try {
        // Each removal raises 23 and 24 again (replies to replies go too)
        // and shifts the indexes: start over after each.
        for (bool removed = true; removed;) {
            removed = false;
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 k = 0; k < n; ++k) {
                if (IsReplyTo(VqPDAnnotGetCosObj(VqPDPageGetAnnot(page, k)), parent)) {
                    VqPDPageRemoveAnnot(page, k);
                    removed = true;
                    break;
                }
            }
        }
    } catch (const CVqException&) {
    }
}

void IconDidChange(PDAnnot annot, ASAtom key, ASErrorCode, void*)
{
    RefreshIconAppearance(VqPDAnnotGetCosObj(annot), key);
}

void UnregisterNoteNotifications(void*);

struct NoteNotification {
    ASInt32 type;
    VqAVNotificationProc proc;
};

template <class Proc>
VqAVNotificationProc NoteProc(Proc proc)
{
    return reinterpret_cast<VqAVNotificationProc>(proc);
}

const NoteNotification kNotifications[] = {
    {27, NoteProc(&IconDidChange)},
    {23, NoteProc(&AnnotWillBeRemoved)},
    {24, NoteProc(&AnnotRemoved)},
    {1002, NoteProc(&UnregisterNoteNotifications)},
};

void UnregisterNoteNotifications(void*)
{
    for (const NoteNotification& n : kNotifications)
        VqAVAppUnregisterNotification(n.type, PlugInIdentity(), n.proc, nullptr);
    gPending.clear();
}

// The page view's crop box of its page, in device space.
AVDevRect CropBoxOnView(AVPageView view)
{
    ASFixedRect crop{};
    VqPDPageGetCropBox(VqAVPageViewGetPage(view), &crop);
    AVDevRect device{};
    VqAVPageViewRectToDevice(view, &crop, &device);
    return device;
}

// Icons that do not turn with the page (NoRotate) stand upright at the
// place of their Rect's upper left corner, as readers draw them.
constexpr ASInt32 kFlagNoRotate = 0x10;

bool Upright(CosObj annot) { return (VqPDAnnotGetFlags(annot) & kFlagNoRotate) != 0; }

// The device box of an upright icon: its corner where the page's turn puts
// the upper left corner of Rect, its sides as long as Rect's on the view.
AVDevRect UprightBox(AVPageView view, const ASFixedRect& r)
{
    const ASFixed left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const ASFixed top = std::max(r.top, r.bottom), bottom = std::min(r.top, r.bottom);
    const ASFixedPoint corners[3] = {{left, top}, {right, top}, {left, bottom}};
    ASInt32 x[3] = {}, y[3] = {};
    for (int i = 0; i < 3; ++i)
        VqAVPageViewPointToDevice(view, &corners[i], &x[i], &y[i]);
    const auto length = [&](int i) {
        return static_cast<ASInt32>(std::lround(std::hypot(x[i] - x[0], y[i] - y[0])));
    };
    return {x[0], y[0], x[0] + length(1), y[0] + length(2)};
}

ASBool ToggleOpen(CosObj annot)
{
    try {
        VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace

AVDevRect NoteViewBox(const AVDevRect& rect)
{
    const ASInt32 w = rect.right - rect.left;
    const ASInt32 h = rect.bottom - rect.top;
    AVDevRect box = rect;
    box.right = rect.left + std::min(kNoteBoxWidth, std::max(w, h));
    box.bottom = rect.top + std::min(kNoteBoxHeight, std::min(w, h));
    return box;
}

ASBool NoteGetViewRect(AVAnnotHandler, AVPageView view, CosObj annot, AVDevRect* rect)
{
    if (!rect)
        return 0;
    try {
        if (VqPDAnnotGetSubtype(annot) == Atom("Text") && AnnotIsReply(annot)) {
            *rect = AVDevRect{};
            return 1;
        }
        ASFixedRect pageRect{};
        VqPDAnnotGetRect(annot, &pageRect);
        AVDevRect device{};
        if (Upright(annot))
            device = UprightBox(view, pageRect);
        else
            VqAVPageViewRectToDevice(view, &pageRect, &device);
        if (VqPDAnnotGetSubtype(annot) == Atom("Text")) {
            *rect = NoteViewBox(device);
        } else {
            // An attachment's icon stands upright (9 by 18): each side is
            // clamped on its own, so the box never turns it on its side.
            *rect = device;
            rect->right = device.left + std::min(kNoteBoxWidth, device.right - device.left);
            rect->bottom = device.top + std::min(kNoteBoxHeight, device.bottom - device.top);
        }
        return 1;
    } catch (const CVqException&) {
        *rect = AVDevRect{};
        return 0;
    }
}

ASBool NoteDraw(AVAnnotHandler, CosObj annot, AVPageView view, AVDevRect* rect)
{
    try {
        if (VqPDAnnotGetSubtype(annot) == Atom("Text") && AnnotIsReply(annot))
            return 1;
        AVDevRect box{};
        VqAVPageViewGetAnnotRect(view, annot, &box);
        if (rect)
            *rect = box;
        CosObj form{};
        const ASAtom apKey = Atom("AP");
        if (VqCosDictKnown(annot, apKey)) {
            const CosObj ap = VqCosDictGet(annot, apKey);
            const ASAtom down = Atom("D");
            form = VqAVPageViewIsFocusAnnot(view, annot) && VqCosDictKnown(ap, down) ? VqCosDictGet(ap, down)
                                                                                       : VqCosDictGet(ap, Atom("N"));
        }
        if (VqCosObjGetType(form) != CosStream) {
            // In the icon's box, as an appearance is: the box is what the
            // view repaints when the icon goes.
            AnnotDrawFromEntries(view, annot, &box);
            return 1;
        }
        ASFixedMatrix matrix{};
        VqAVPageViewGetAppearanceMatrix(view, VqPDAnnotGetFlags(annot), form, &matrix);
        VqAVPageViewDrawCosObjEx(view, form, &box, &matrix);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool NoteAdjustCursor(AVAnnotHandler, CosObj annot, AVPageView, ASInt32, ASInt32)
{
    try {
        if (!AnnotIsReply(annot))
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kCursorPointer));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool NoteClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        if (AnnotIsReply(annot))
            return 1;
        if (!VqPDAnnotIsValid(annot))
            return 0;
        if (!event)
            return 1;
        if (event->clickCount == 1 && AnnotIsEditable(annot))
            DragAnnot(annot, view, event->x, event->y, 0, false, true);
        else if (event->clickCount == 2)
            ToggleOpen(annot);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool AttachmentClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        if (!VqPDAnnotIsValid(annot))
            return 0;
        if (!event)
            return 1;
        if (event->clickCount == 1 && AnnotIsEditable(annot))
            DragAnnot(annot, view, event->x, event->y, 0, false, true);
        else if (event->clickCount == 2)
            OpenAttachment(annot, kNoAssociationDoubleClick);
    } catch (const CVqException&) {
    }
    return 1;
}

bool RefreshIconAppearance(CosObj annot, ASAtom key)
{
    // A reply is shown in its thread only: it gets no icon to draw.
    if (!IsIconSubtype(VqPDAnnotGetSubtype(annot)) || AnnotIsReply(annot))
        return false;
    const ASAtom apKey = Atom("AP");
    const ASAtom n = Atom("N");
    const ASAtom d = Atom("D");
    CosObj ap = VqCosDictKnown(annot, apKey) ? VqCosDictGet(annot, apKey) : VqCosNewNull();
    const bool apIsDict = VqCosObjGetType(ap) == CosDict;
    if (key == Atom("C") || !apIsDict || !VqCosDictKnown(ap, n) || !VqCosDictKnown(ap, d)) {
        std::optional<double> opacity;
        const ASAtom ca = Atom("CA");
        if (VqCosDictKnown(annot, ca))
            opacity = FixedToDouble(VqCosFixedValue(VqCosDictGet(annot, ca)));
        if (!apIsDict) {
            ap = VqCosNewDict(VqCosObjGetDoc(annot), 0, 2);
            VqCosDictPut(annot, apKey, ap);
        }
        std::string normal, down;
        if (BuildIconAppearanceContent(annot, normal, down)) {
            const bool attachment = VqPDAnnotGetSubtype(annot) == Atom("FileAttachment");
            const ASFixedRect bbox{0, FloatToFixed(vq::appearance::kIconHeight),
                                   FloatToFixed(attachment ? vq::appearance::kAttachmentIconWidth
                                                           : vq::appearance::kNoteIconWidth),
                                   0};
            if (!normal.empty())
                AnnotBuildOpacityForm(ap, n, bbox, kIdentityMatrix, normal, true, opacity);
            if (!down.empty())
                AnnotBuildOpacityForm(ap, d, bbox, kIdentityMatrix, down, true, opacity);
        }
    }
    AnnotPutCurrentDate(annot, "M");
    RepaintInActiveView(annot);
    return true;
}

bool MoveAnnotToPage(PDDoc doc, ASInt32 fromPage, ASInt32 toPage, CosObj annot)
{
    PDPage from = nullptr;
    PDPage to = nullptr;
    ++gMoving;
    bool moved = false;
    try {
        from = VqPDDocAcquirePage(doc, fromPage);
        to = VqPDDocAcquirePage(doc, toPage);
        const ASInt32 index = VqPDPageGetAnnotIndex(from, annot);
        if (index >= 0) {
            // What goes along: the annotation, its Popup and its replies,
            // in their order in Annots.
            std::vector<CosObj> group;
            const ASAtom popupKey = Atom("Popup");
            const CosObj popup = VqCosDictKnown(annot, popupKey) ? VqCosDictGet(annot, popupKey) : VqCosNewNull();
            const ASInt32 count = VqPDPageGetNumAnnots(from);
            for (ASInt32 i = 0; i < count; ++i) {
                const CosObj a = VqPDAnnotGetCosObj(VqPDPageGetAnnot(from, i));
                if (VqCosObjEqual(a, annot) || VqCosObjEqual(a, popup) || IsReplyTo(a, annot))
                    group.push_back(a);
            }
            const CosObj pageDict = VqPDPageGetCosObj(to);
            for (const CosObj& a : group) {
                const ASInt32 at = VqPDPageGetAnnotIndex(from, VqPDAnnotFromCosObj(a));
                if (at < 0)
                    continue;
                VqPDPageRemoveAnnot(from, at);
                VqPDPageAddAnnot(to, -2, VqPDAnnotFromCosObj(a));
                VqCosDictPut(a, Atom("P"), pageDict);
            }
            moved = true;
        }
    } catch (const CVqException&) {
        moved = false;
    }
    --gMoving;
    if (from)
        VqPDPageRelease(from);
    if (to)
        VqPDPageRelease(to);
    return moved;
}

void DragAnnot(CosObj annot, AVPageView view, ASInt32 x, ASInt32 y, ASInt32 handle, bool snapped, bool keepSize)
{
    AVDevRect start{};
    VqAVPageViewGetAnnotRect(view, annot, &start);
    const AVDevRect bounds = CropBoxOnView(view);
    const ASInt32 pageBefore = VqAVPageViewGetPageNum(view);
    AVDevRect end = start;
    if (snapped)
        VqAVPageViewDragRectSnapped(view, x, y, &start, &end, handle, &bounds);
    else
        VqAVPageViewDragRect(view, x, y, &start, &end, handle, &bounds);
    const ASInt32 pageAfter = VqAVPageViewGetPageNum(view);
    if (SameNoteRect(start, end) && pageBefore == pageAfter)
        return;

    ASFixedRect moved{};
    VqAVPageViewDeviceRectToPage(view, &end, &moved);
    if (keepSize) {
        // The box may be the icon's clamped one: Rect keeps its size and
        // follows the box's top-left corner, which is Rect's upper left
        // corner for an upright icon at any turn of the page.
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        const ASFixed width = VqFixedSpan(rect.left, rect.right);
        const ASFixed height = VqFixedSpan(rect.bottom, rect.top);
        if (Upright(annot)) {
            ASFixedPoint corner{};
            VqAVPageViewDevicePointToPage(view, end.left, end.top, &corner);
            moved.left = corner.h;
            moved.top = corner.v;
        }
        moved.right = VqFixedSaturate(static_cast<long long>(moved.left) + width);
        moved.bottom = VqFixedSaturate(static_cast<long long>(moved.top) - height);
    }
    VqPDAnnotSetRect(annot, &moved);
    if (pageBefore != pageAfter) {
        const PDDoc doc = VqAVDocGetPDDoc(VqAVPageViewGetAVDoc(view));
        MoveAnnotToPage(doc, pageBefore, pageAfter, annot);
    }
    RepaintBoth(view, start, end);
}

void RegisterNoteNotifications()
{
    for (const NoteNotification& n : kNotifications)
        VqAVAppRegisterNotification(n.type, PlugInIdentity(), n.proc, nullptr);
}

}  // namespace v5annots
