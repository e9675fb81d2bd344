/*
 * Runs the window of one popup note on a page: hit-testing, dragging, passing clicks on, and
 * following changes of its annotation. Create makes the window and registers two notifications
 * with this object as their client data; the destructor unregisters them before anything else
 * goes. Drags are worked out in window coordinates, and StoreRect turns the final rectangle into
 * page coordinates. The close box only changes the annotation's open state; OnAnnotChanged hears
 * of that and hides the window.
 */
#include "host/dialogs/CVqPopupView.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

// A failed comparison counts as different, so the notification handlers leave the note alone in
// that case.
bool Same(CosObj a, CosObj b)
{
    try {
        return VqPDAnnotEqual(a, b) != 0;
    } catch (...) {
        return false;
    }
}

// The right and bottom edges are outside: an extent from 2 to 18 covers 2 to 17.
bool Contains(const AVDevRect& r, AVDevPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The view of the active document, which need not be the document this note belongs to; PageView
// gives the latter.
CVqAVPageView* ActiveView()
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    return doc ? doc->GetPageView() : nullptr;
}

}  // namespace

CVqPopupView::CVqPopupView(CVqAVDoc& doc, PDPage page, CosObj popup) : mDoc(doc), mPopup(popup)
{
    // The note keeps its page while it lives: the view may let go of its own.
    VqAVGuardedCall([&] { mPage = VqPDDocAcquirePage(VqPDPageGetDoc(page), VqPDPageGetNumber(page)); });
}

CVqPopupView::~CVqPopupView()
{
    Register(false);
    mWindow.reset();
    if (mPage)
        VqAVGuardedCall([&] { VqPDPageRelease(mPage); });
}

void CVqPopupView::Create(CVqAVPageView& view)
{
    // Set before the notifications are registered, because OnAnnotChanged compares against it.
    mParent = GetAnnotParent(mPopup);
    if (CVqAVPageViewWindow* parent = view.Window())
        mWindow = parent->CreatePopupWindow(*this);
    Register(true);
}

void CVqPopupView::Register(bool on)
{
    // Calls that repeat the present state do nothing, so the handlers are not registered twice.
    if (on == mRegistered)
        return;
    mRegistered = on;
    CVqAVApp* app = CVqAVApp::Current();
    void* owner = app ? app->Owner() : nullptr;
    // Unregistering must pass the same number, owner, procedure and client data as registering,
    // since these identify the entry to remove. The casts drop the real signatures, so each
    // handler's parameters must match what its notification sends.
    const auto removed = reinterpret_cast<VqAVNotificationProc>(&OnAnnotRemoved);
    const auto changed = reinterpret_cast<VqAVNotificationProc>(&OnAnnotChanged);
    VqAVGuardedCall([&] {
        on ? VqAVAppRegisterNotification(23, owner, removed, this) : VqAVAppUnregisterNotification(23, owner, removed, this);
    });
    VqAVGuardedCall([&] {
        on ? VqAVAppRegisterNotification(27, owner, changed, this) : VqAVAppUnregisterNotification(27, owner, changed, this);
    });
}

CVqAVPageView* CVqPopupView::PageView() const { return mDoc.GetPageView(); }

CVqPopupView::HitArea CVqPopupView::HitTest(AVDevSize c, AVDevPoint p)
{
    // The areas have fixed sizes measured from the window's edges, and the rest of the note moves
    // it. In a 200 by 100 window the close box covers x 182 to 197 and y 2 to 17, and the point
    // (190, 90) falls in the right resize corner.
    if (Contains({c.cx - 18, 2, c.cx - 2, 18}, p))
        return HitArea::Close;
    if (Contains({c.cx - 15, c.cy - 15, c.cx - 2, c.cy - 2}, p))
        return HitArea::ResizeRight;
    if (Contains({2, c.cy - 15, 15, c.cy - 2}, p))
        return HitArea::ResizeLeft;
    return HitArea::Move;
}

// The result is worked out from the starting rectangle and the whole offset each time, so limiting
// one step does not distort the next.
AVDevRect CVqPopupView::DragRect(HitArea mode, const AVDevRect& o, AVDevPoint d, const AVDevRect& a)
{
    AVDevRect n = o;
    switch (mode) {
    case HitArea::ResizeRight:
        n.right = std::min(o.right + d.x, a.right);
        n.bottom = std::min(o.bottom + d.y, a.bottom);
        break;
    case HitArea::ResizeLeft:
        // The left edge stops at the area's left side, and on the other side early enough to leave
        // the minimum width before the area's right side.
        n.left = std::min(std::max(o.left + d.x, a.left), a.right - kMinWidth);
        n.bottom = std::min(o.bottom + d.y, a.bottom);
        break;
    default: {
        n = {o.left + d.x, o.top + d.y, o.right + d.x, o.bottom + d.y};
        // A move keeps the size and shifts the note back inside. In an area ending at 500, a note
        // moved to 430..530 gets dx = -30 and lands on 400..500. If it is wider than the area, the
        // later right-edge test wins over the left one.
        ASInt32 dx = 0, dy = 0;
        if (n.left < a.left)
            dx = a.left - n.left;
        if (n.top < a.top)
            dy = a.top - n.top;
        if (n.right > a.right)
            dx = a.right - n.right;
        if (n.bottom > a.bottom)
            dy = a.bottom - n.bottom;
        n = {n.left + dx, n.top + dy, n.right + dx, n.bottom + dy};
        break;
    }
    }
    // Applied last, so the minimum size takes precedence over the limits of the area.
    if (n.right - n.left < kMinWidth)
        n.right = n.left + kMinWidth;
    if (n.bottom - n.top < kMinHeight)
        n.bottom = n.top + kMinHeight;
    return n;
}

void CVqPopupView::StoreRect(CVqAVPageView& view, CosObj popup, const AVDevRect& r)
{
    AVDevRect device{};
    view.WindowRectToDevice(&r, &device);
    ASFixedPoint corner{};
    view.DevicePointToPage(device.left, device.top, &corner);
    // The size is kept in points at the screen's resolution, without the
    // zoom: that is how a note's size is read back.
    CVqAVPageViewWindow* window = view.Window();
    // Without a window or a usable resolution, 96 dots per inch is assumed. At that value a note
    // 192 pixels wide is stored as 144 points, whatever the zoom.
    const double dpiX = window && window->DpiX() > 0 ? window->DpiX() : 96;
    const double dpiY = window && window->DpiY() > 0 ? window->DpiY() : 96;
    const double left = corner.h / 65536.0, top = corner.v / 65536.0;
    const double right = left + (r.right - r.left) * 72.0 / dpiX;
    // Subtracted because page coordinates grow upward while window coordinates grow downward.
    const double bottom = top - (r.bottom - r.top) * 72.0 / dpiY;
    // The cast cuts toward zero, so half a unit is added away from zero first: -2.6 becomes -3.1
    // and is stored as -3.
    auto fixed = [](double v) { return static_cast<ASFixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); };
    ASFixedRect rect{};
    rect.left = corner.h;
    rect.top = corner.v;
    rect.right = fixed(right);
    rect.bottom = fixed(bottom);
    VqPDAnnotSetRect(popup, &rect);
}

void CVqPopupView::OnLButtonDown(AVDevPoint p)
{
    if (CVqAVPageView* active = ActiveView())
        ErasePopupConnector(*active, false);
    if (!mWindow)
        return;
    mWindow->SetShown(CVqPopupViewWindow::Show::Top);
    const AVDevRect start = mWindow->Rect();
    const HitArea mode = HitTest({start.right - start.left, start.bottom - start.top}, p);
    if (mode == HitArea::Close) {
        VqAVGuardedCall([&] { VqPDAnnotSetOpen(mPopup, 0); });
        return;
    }
    CVqAVPageView* view = PageView();
    if (!view)
        return;
    AVDevRect aperture{}, box{}, area{};
    bool ok = VqAVGuardedCall([&] {
        view->GetAperture(&aperture);
        view->GetPageBox(&box);
    });
    // The note may move only within the visible part of the page, the overlap of the aperture and
    // the page box. Both are device rectangles, so the overlap is converted to the window
    // coordinates that start uses. An empty overlap means no drag.
    const AVDevRect both{std::max(aperture.left, box.left), std::max(aperture.top, box.top),
                         std::min(aperture.right, box.right), std::min(aperture.bottom, box.bottom)};
    if (!ok || both.right <= both.left || both.bottom <= both.top)
        return;
    view->DeviceRectToWindow(&both, &area);
    // While this is set, OnMouseMove lets moves with the button held through.
    mDragging = true;
    bool moved = false;
    AVDevRect last = start;
    // The callback refers to local variables, so TrackDrag must be done with it before it returns.
    // A zero offset is ignored, which lets a plain click leave the annotation's rectangle
    // unwritten.
    mWindow->TrackDrag([&](AVDevPoint d) {
        if (d.x == 0 && d.y == 0)
            return;
        last = DragRect(mode, start, d, area);
        mWindow->Place(last, CVqPopupViewWindow::Show::Keep);
        moved = true;
    });
    if (moved)
        VqAVGuardedCall([&] { StoreRect(*view, mPopup, last); });
    mDragging = false;
}

void CVqPopupView::OnRButtonDown()
{
    CVqAVPageView* view = ActiveView();
    if (!view)
        return;
    VqAVGuardedCall([&] {
        // Focus and click both go to the parent annotation, and its subtype, not the popup's,
        // selects the handler.
        view->SetFocusAnnot(mParent);
        ASInt32 x = 0, y = 0;
        view->GetMousePosition(&x, &y);
        CVqAVApp* app = CVqAVApp::Current();
        AVAnnotHandler handler = app ? app->Registries().GetAnnotHandlerByType(VqPDAnnotGetSubtype(mParent)) : nullptr;
        if (!handler || !handler->RightClick)
            return;
        // The event is built by hand because the click arrived in the note's own window. The
        // handler expects a position in the page view, so that is taken from the view's mouse
        // position.
        AVMouseEventRec click{};
        click.size = sizeof(AVMouseEventRec);
        click.x = x;
        click.y = y;
        click.flags = ModifierMask(app->Ui().ModifierKeys());
        click.clickCount = 1;
        reinterpret_cast<AVAnnotHandlerClickProc>(handler->RightClick)(handler, mParent, view->Handle(), &click);
    });
}

void CVqPopupView::OnMouseMove(AVDevPoint p, bool buttonDown)
{
    // A button held without a drag of this note is ignored, so such a move neither reaches the
    // page view nor raises the note.
    if (buttonDown && !mDragging)
        return;
    if (CVqAVPageView* view = PageView())
        VqAVGuardedCall([&] { view->OnMouseMove(p.x, p.y, CVqAVPageView::kMoveFromPopup); });
    if (mWindow)
        mWindow->SetShown(CVqPopupViewWindow::Show::Top);
}

void CVqPopupView::OnAnnotRemoved(PDPage page, ASInt32 index, void* clientData)
{
    auto* self = static_cast<CVqPopupView*>(clientData);
    if (!self)
        return;
    VqAVGuardedCall([&] {
        // Notifications arrive for other documents too, so the page's document is compared before
        // the index is looked up. After RemovePopupWindow nothing here may touch self.
        if (VqPDPageGetDoc(page) != self->mDoc.GetPDDoc())
            return;
        if (Same(VqPDPageGetAnnot(page, index), self->mPopup))
            RemovePopupWindow(&self->mDoc, self->mPopup);  // destroys self
    });
}

void CVqPopupView::OnAnnotChanged(CosObj annot, ASAtom key, ASErrorCode, void* clientData)
{
    auto* self = static_cast<CVqPopupView*>(clientData);
    if (!self || !self->mWindow)
        return;
    VqAVGuardedCall([&] {
        if (VqCosObjGetDoc(annot) != VqCosObjGetDoc(self->mPopup))
            return;
        // Opening and closing act on the popup's own "Open" key, whoever changed it. A change to
        // any key of the parent only repaints the note.
        if (Same(annot, self->mPopup) && key == VqASAtomFromString("Open")) {
            if (VqPDAnnotIsOpen(self->mPopup)) {
                self->mWindow->SetShown(CVqPopupViewWindow::Show::Top);
                self->mWindow->FocusText();
            } else {
                self->mWindow->SetShown(CVqPopupViewWindow::Show::Hide);
            }
        }
        if (Same(annot, self->mParent))
            self->mWindow->Invalidate();
    });
}
