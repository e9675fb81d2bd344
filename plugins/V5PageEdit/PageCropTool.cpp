#include "plugins/V5PageEdit/PageCropTool.h"

#include <algorithm>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PageRequests.h"

namespace pageedit {

namespace {

using namespace vq::hft;

// A document's rectangle; an all-zero rectangle shows nothing.
struct CropRecord {
    AVDoc doc;
    ASFixedRect rect;
    ASInt32 page;
};

struct ToolState {
    std::vector<CropRecord> records;
    bool registered = false;
};
ToolState gState;
AVToolRec gTool{};

// The grab handle's reach beyond the rectangle, in pixels: what a repaint
// takes in with it.
constexpr ASInt32 kHandleReach = 4;

bool Empty(const ASFixedRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

template <class F>
void Quietly(F&& f)
{
    try {
        f();
    } catch (...) {
    }
}

CropRecord* Find(AVDoc doc)
{
    for (CropRecord& r : gState.records)
        if (r.doc == doc)
            return &r;
    return nullptr;
}

// The document's record, made empty on the page shown when missing.
CropRecord& RecordOf(AVDoc doc, AVPageView view)
{
    if (CropRecord* r = Find(doc))
        return *r;
    gState.records.push_back(CropRecord{doc, ASFixedRect{}, VqAVPageViewGetPageNum(view)});
    return gState.records.back();
}

AVDevRect DeviceRect(AVPageView view, const ASFixedRect& r)
{
    AVDevRect d{};
    VqAVPageViewRectToDevice(view, &r, &d);
    return d;
}

// Repaints the rectangle with its handles, on the page the view stands on.
void Repaint(AVPageView view, const AVDevRect& d)
{
    const AVDevRect grown{d.left - kHandleReach, d.top - kHandleReach, d.right + kHandleReach,
                          d.bottom + kHandleReach};
    VqAVPageViewInvalidateRect(view, &grown);
}

// Repaints the record's rectangle on its own page, then the view stands on
// the page it stood on.
void Erase(AVPageView view, const CropRecord& r)
{
    if (Empty(r.rect))
        return;
    const ASInt32 shown = VqAVPageViewGetPageNum(view);
    VqAVPageViewSetPageNum(view, r.page);
    try {
        Repaint(view, DeviceRect(view, r.rect));
        VqAVPageViewFlushInvalidRects(view);
    } catch (...) {
        VqAVPageViewSetPageNum(view, shown);
        throw;
    }
    VqAVPageViewSetPageNum(view, shown);
}

// Forgets the document's rectangle; with a view it is erased first.
void Forget(AVDoc doc, AVPageView view)
{
    auto& records = gState.records;
    for (auto it = records.begin(); it != records.end();) {
        if (it->doc != doc) {
            ++it;
            continue;
        }
        if (view)
            Quietly([&] { Erase(view, *it); });
        it = records.erase(it);
    }
}

void ForgetActive()
{
    Quietly([] {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (doc)
            Forget(doc, VqAVDocGetPageView(doc));
    });
}

ASAtom ToolType(AVTool) { return plugshell::Atom("CropPage"); }
void ToolActivate(AVTool, ASBool) { ForgetActive(); }
void ToolDeactivate(AVTool) { ForgetActive(); }

void DrawRect(AVPageView view, void*, void*)
{
    Quietly([&] {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        if (!doc)
            return;
        const CropRecord& r = RecordOf(doc, view);
        if (Empty(r.rect) || r.page != VqAVPageViewGetPageNum(view))
            return;
        PDColorValue black{};
        black.space = 1;
        VqAVPageViewSetColor(view, &black);
        const AVDevRect d = DeviceRect(view, r.rect);
        VqAVPageViewDrawRectWithHandles(view, &d, 1, 0, nullptr, 0);
    });
}

// The handle of the record's rectangle under the point (0 inside, -1 when
// outside or the rectangle is not on the page shown) and its device
// rectangle.
ASInt16 HandleAt(AVPageView view, const CropRecord& r, ASInt32 x, ASInt32 y, AVDevRect* d)
{
    *d = AVDevRect{};
    if (Empty(r.rect) || r.page != VqAVPageViewGetPageNum(view))
        return -1;
    *d = DeviceRect(view, r.rect);
    return VqAVRectGetGrabHandle(d, 1, x, y);
}

// The request from the rectangle on the page shown, the dialog, and on OK
// the crop and the default tool. The rectangle goes either way.
void OpenCropRequest(AVDoc doc, AVPageView view, ASFixedRect keep)
{
    const PDDoc pdDoc = VqAVDocGetPDDoc(doc);
    const ASCab request = pdDoc ? VqAVAppGetPreferenceSection(kSectionCrop) : nullptr;
    if (!request) {
        Forget(doc, view);
        return;
    }
    const ASInt32 shown = VqAVPageViewGetPageNum(view);
    VqASCabPutInt(request, kPageKeyDestPagesCount, VqPDDocGetNumPages(pdDoc));
    VqASCabPutInt(request, kPageKeyCurrentPage, shown);
    VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, kRangeCurrent);
    VqASCabPutBool(request, kPageKeyCropToolUsed, 1);
    // The preview shows the page the rectangle was drawn on, not one
    // remembered from an earlier run.
    VqASCabPutInt(request, kPageKeyPageToPreview, shown);
    ASFixedRect media{};
    VqPDPageGetMediaBox(VqAVPageViewGetPage(view), &media);
    StoreCropMargins(request, media, keep);
    bool ok = false;
    try {
        ok = ShowCropDialog(request, pdDoc);
        if (ok)
            CropPages(pdDoc, request);
    } catch (...) {
        Forget(doc, view);
        throw;
    }
    if (ok)
        VqAVDocSetActiveTool(doc, VqAVAppGetDefaultTool(), 1);
    Forget(doc, view);
}

}  // namespace

ASBool CropToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16 clickCount)
{
    try {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        if (!doc)
            return 1;
        CropRecord& r = RecordOf(doc, view);
        AVDevRect d{};
        const ASInt16 handle = HandleAt(view, r, x, y, &d);
        if (handle < 0) {
            // A new rectangle: the old one goes from its own page first.
            Erase(view, r);
            r.rect = ASFixedRect{};
            AVDevRect band{};
            VqAVPageViewTrackRubberBand(view, x, y, &band);
            if (band.right == band.left || band.bottom == band.top)
                return 1;
            CropRecord& now = RecordOf(doc, view);
            VqAVPageViewDeviceRectToPage(view, &band, &now.rect);
            now.page = VqAVPageViewGetPageNum(view);
            Repaint(view, DeviceRect(view, now.rect));
            VqAVPageViewFlushInvalidRects(view);
        } else if (handle == 0 && clickCount >= 2) {
            OpenCropRequest(doc, view, r.rect);
        } else {
            // Moved or resized within the page's crop box.
            ASFixedRect crop{};
            VqPDPageGetCropBox(VqAVPageViewGetPage(view), &crop);
            const AVDevRect bounds = DeviceRect(view, crop);
            AVDevRect out = d;
            VqAVPageViewDragRect(view, x, y, &d, &out, handle, &bounds);
            CropRecord& now = RecordOf(doc, view);
            VqAVPageViewDeviceRectToPage(view, &out, &now.rect);
            Repaint(view, d);
            Repaint(view, out);
            VqAVPageViewFlushInvalidRects(view);
        }
    } catch (...) {
        // The click is the tool's whatever went wrong.
    }
    return 1;
}

ASBool CropToolAdjustCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    Quietly([&] {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        if (!doc)
            return;
        AVDevRect d{};
        const ASInt16 handle = HandleAt(view, RecordOf(doc, view), x, y, &d);
        ASInt32 id = 218;
        switch (handle) {
        case 0: id = 244; break;
        case 2:
        case 4: id = 228; break;
        case 1:
        case 3: id = 231; break;
        case 5:
        case 7: id = 230; break;
        case 6:
        case 8: id = 229; break;
        default: break;
        }
        VqAVSysSetCursor(VqAVSysGetStandardCursor(id));
    });
    return 1;
}

namespace {

void OnFrameClosing(AVDoc doc, void*) { Forget(doc, nullptr); }
void OnShutdown(void*);

const plugshell::Notification kToolNotifications[] = {
    {1008, plugshell::NotificationProc(&OnFrameClosing)},
    {1002, plugshell::NotificationProc(&OnShutdown)},
};

void OnShutdown(void*)
{
    if (!gState.registered)
        return;
    gState.registered = false;
    plugshell::UnregisterNotifications(kToolNotifications, PlugInIdentity());
    Quietly([] { VqAVAppUnregisterForPageViewDrawing(&DrawRect); });
}

}  // namespace

void RegisterCropTool()
{
    plugshell::RegisterNotifications(kToolNotifications, PlugInIdentity());
    VqAVAppRegisterForPageViewDrawing(&DrawRect, nullptr);
    gState.registered = true;
    gTool = AVToolRec{};
    gTool.size = sizeof(AVToolRec);
    gTool.GetType = &ToolType;
    gTool.Activate = &ToolActivate;
    gTool.Deactivate = &ToolDeactivate;
    gTool.DoClick = reinterpret_cast<AVRecordProc>(&CropToolClick);
    gTool.AdjustCursor = reinterpret_cast<AVRecordProc>(&CropToolAdjustCursor);
    VqAVAppRegisterTool(&gTool);
}

void UnregisterCropTool() { OnShutdown(nullptr); }

AVTool CropTool() { return &gTool; }

void ActivateCropTool(void*)
{
    try {
        if (const AVDoc doc = VqAVAppGetActiveDoc())
            VqAVDocSetActiveTool(doc, &gTool, 1);
    } catch (const CVqException&) {
    }
}

bool CropToolRect(AVDoc doc, ASFixedRect* rect, ASInt32* page)
{
    const CropRecord* r = Find(doc);
    if (!r || Empty(r->rect))
        return false;
    *rect = r->rect;
    *page = r->page;
    return true;
}

void ResetCropTool()
{
    gState = ToolState{};
    gTool = AVToolRec{};
}

}  // namespace pageedit
