/*
 * Implements the viewer's built-in hand, zoom, select and snapshot tools, their context menus and
 * a cache of each page's words. RegisterBuiltInTools stores the application, loads the cursors,
 * builds the menus and registers one record of callbacks per tool; the host then calls these with
 * view handles, and a callback returns 1 when it has dealt with the event. Right clicks leave
 * their position in shared variables, which the menu commands read when they place a note. The
 * select tool asks CVqAVPageTextCache whether the pointer is over text, and core notifications
 * drop cached pages that have changed.
 */
#include "host/viewer/CVqAVTools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <cairo.h>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqLinksServices.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCoreBinding.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVAlert.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVPageViewWindow.h"
#include "platform/sys/VqSysPdfText.h"
#include "platform/sys/VqSysText.h"

using namespace vq::hft;

namespace vq::tools {

namespace {

// Must stay in ascending order: ZoomStepIn and ZoomStepOut look for the neighbouring pair that
// encloses the zoom.
constexpr double kSteps[] = {0.125, 0.25, 0.333, 0.5, 0.667, 0.75, 1.0, 1.25,
                             1.5,   2.0,  3.0,   4.0, 6.0,   8.0,  12.0, 16.0};
// In device units; a rubber band narrower or lower than this counts as a click.
constexpr ASInt32 kBandClick = 16;

// Permission bits of the core document.
constexpr ASInt32 kPermChange = 0x08;
constexpr ASInt32 kPermAnnotate = 0x20;

// Plug-in services of the base table: comments (1 a note at a point, 2 a
// markup over a text selection), bookmarks (2 a new bookmark) and links (1
// a link over a device rectangle).
constexpr int kCommentsEntry = kCommentServicesEntry;
constexpr int kBookmarksEntry = kBookmarkServicesEntry;
constexpr int kLinksEntry = kLinksServicesEntry;

// The zoom tool's own mode, 1 to zoom in and 2 to zoom out. Holding Control swaps it for a single
// event without changing this value.
ASInt32 gZoomMode = 1;
// Where the last right click fell, relative to the active page; the note
// commands of the hand and select menus put their note there.
ASInt32 gRightClickX = 0;
ASInt32 gRightClickY = 0;
// Set first thing in RegisterBuiltInTools. App() dereferences it without a test, so no callback or
// helper that uses App() may run before that.
CVqAVApp* gApp = nullptr;

}  // namespace

// Brings a zoom that lost a little in storage back to the exact table value: 0.33299 becomes
// floor(332.99 + 0.5) / 1000 = 0.333, which then compares equal to the step.
double RoundedZoom(double zoom) { return std::floor(zoom * 1000.0 + 0.5) / 1000.0; }

// Takes the upper end of the interval that holds the zoom, so 1.0 and 1.1 both give 1.25. A zoom
// below 0.125, or of 16 and more, lies in no interval and gives none.
std::optional<double> ZoomStepIn(double zoom)
{
    const double z = RoundedZoom(zoom);
    for (std::size_t i = 0; i + 1 < std::size(kSteps); ++i)
        if (kSteps[i] <= z && z < kSteps[i + 1])
            return kSteps[i + 1];
    return std::nullopt;
}

std::optional<double> ZoomStepOut(double zoom)
{
    const double z = RoundedZoom(zoom);
    for (std::size_t i = 0; i + 1 < std::size(kSteps); ++i)
        if (kSteps[i] < z && z <= kSteps[i + 1])
            return kSteps[i];
    return std::nullopt;
}

// One short side is enough: a band of 200 by 10 is a click, because zooming to such a sliver is
// not what a slightly moved press means.
bool BandIsClick(const AVDevRect& band)
{
    return band.right - band.left < kBandClick || band.bottom - band.top < kBandClick;
}

// The smaller ratio wins, so the whole band stays visible. An aperture of 800 by 600 and a band of
// 200 by 100 give ratios 4 and 6; at zoom 1.5 the result is 1.5 * 4 = 6, then kept within the zoom
// limits.
double BandZoom(double zoom, const AVDevRect& aperture, const AVDevRect& band)
{
    // At least 1 each way, so that an empty band cannot divide by zero.
    const double bw = std::max(1, band.right - band.left), bh = std::max(1, band.bottom - band.top);
    const double factor = std::min((aperture.right - aperture.left) / bw, (aperture.bottom - aperture.top) / bh);
    return std::clamp(zoom * factor, kMinZoom, kMaxZoom);
}

// Permissions of -1 mean that everything is granted. Otherwise the only bit of flags tested here
// is 0x20: flags 0x28 against permissions 0x08 fail because the annotation bit is missing.
bool PermissionTest(bool hasDoc, ASInt32 perms, ASInt32 flags)
{
    if (!hasDoc)
        return false;
    if (perms == -1)
        return true;
    return !((flags & kPermAnnotate) && !(perms & kPermAnnotate));
}

// Adds two conditions to PermissionTest: some text must be selected, and when flags carry 0x10 the
// permissions must carry it too.
bool SelectionTest(bool hasDoc, ASInt32 perms, bool hasTextSelection, ASInt32 flags)
{
    if (!PermissionTest(hasDoc, perms, flags) || !hasTextSelection)
        return false;
    return perms == -1 || !((flags & 0x10) && !(perms & 0x10));
}

// The limit is 1024 UTF-16 units, not bytes, so the UTF-8 result may be longer. A failed
// conversion gives an empty title.
std::string BookmarkTitle(std::u16string_view text)
{
    if (text.size() > 1024)
        text = text.substr(0, 1024);
    std::string utf8;
    if (!vq::sys::Utf16ToUtf8(text, utf8))
        return {};
    return utf8;
}

// For multiples of 90. One full turn at most is taken off or added, so the sum has to lie between
// -360 and 630 to end up within 0 to 270: 270 + 90 gives 0, and 0 - 90 gives 270.
ASInt32 TurnedRotation(ASInt32 degrees, ASInt32 angle)
{
    auto r = static_cast<ASInt16>(degrees + angle);
    if (r > 270)
        r = static_cast<ASInt16>(r - 360);
    if (r < 0)
        r = static_cast<ASInt16>(r + 360);
    return r;
}

// An annotation that is not on the current page has a negative index; it is left alone and only
// its area is redrawn. An exception from the removal goes on to the caller, which has to guard the
// call as HandKey does.
void RemoveAnnot(CVqAVPageView& v, CosObj annot)
{
    // The rectangle is read while the annotation still exists, since the redraw at the end needs
    // it.
    AVDevRect rect{};
    v.GetAnnotRect(annot, &rect);
    v.ClearFocusAnnot();
    PDPage page = v.GetPage();
    const ASInt32 index = VqPDPageGetAnnotIndex(page, annot);
    if (index >= 0) {
        // One step under the title of the command that deletes it, so the
        // annotation and its pop-up can be brought back.
        CVqAVUndoManager& undo = v.Document().GetUndoManager();
        undo.BeginGroup(kRemoveAnnotTitle);
        // Recorded before the removal, while the annotation is still on the page.
        undo.AddAnnotRemovedStep(VqPDPageGetCosObj(page), annot);
        try {
            VqPDPageRemoveAnnot(page, index);
        } catch (...) {
            // Takes back the opened group, so a failed removal leaves no undo entry for something
            // that never happened.
            undo.CancelGroup();
            throw;
        }
        undo.CloseGroup();
    }
    v.InvalidateRect(&rect);
    v.FlushInvalidRects();
}

bool SetZoomToolMode(ASInt32 mode)
{
    // Other values are refused and the current mode stays, so the rest of the code can count on 1
    // or 2.
    if (mode != 1 && mode != 2)
        return false;
    gZoomMode = mode;
    return true;
}

ASInt32 GetZoomToolMode() { return gZoomMode; }

namespace {

CVqAVApp& App() { return *gApp; }

CVqAVPageView* ViewOf(AVPageView handle) { return CVqAVPageView::Find(handle); }

AVCursor StandardCursor(ASInt32 id)
{
    CVqAVAppUi& ui = App().Ui();
    return ui.Cursor(StandardCursorSpec(id));
}

void SetCursor(AVCursor cursor)
{
    // Setting the same cursor again is skipped, as the callbacks run with every pointer move; a
    // null cursor is ignored.
    if (cursor && cursor != App().Ui().CurrentCursor())
        App().Ui().SetCursor(cursor);
}

// A hit test that fails counts as no annotation, and annot is written only on a hit.
bool AnnotAt(CVqAVPageView& v, ASInt32 x, ASInt32 y, CosObj* annot = nullptr)
{
    CosObj found{};
    const bool hit = VqAVLoggedCall("The annotation hit test failed", false, [&] { return v.IsAnnotAtPoint(x, y, &found); });
    if (hit && annot)
        *annot = found;
    return hit;
}

// Gives 0, no permission at all, when there is no document or the call fails. That differs from
// -1, which grants everything.
ASInt32 Permissions(CVqAVDoc* doc)
{
    if (!doc || !doc->GetPDDoc())
        return 0;
    ASInt32 p = 0;
    VqAVGuardedCall([&] { p = VqPDDocGetPermissions(doc->GetPDDoc()); });
    return p;
}

// The document's text selection; null when its selection is of another type.
PDTextSelect TextSelection(CVqAVDoc& doc)
{
    if (doc.GetSelectionType() != VqASAtomFromString("Text"))
        return nullptr;
    return static_cast<PDTextSelect>(doc.GetSelection());
}

void ShowMenu(CVqAVPageView& v, const char* name, ASInt32 x, ASInt32 y)
{
    CVqAVMenuList& menus = App().Menus();
    // A name without a menu shows nothing. The chosen item is executed before this returns, so the
    // right-click position stored by the caller still belongs to this menu.
    AVMenu menu = menus.FindMenu(VqASAtomFromString(name));
    if (!menu)
        return;
    if (AVMenuItem chosen = v.DoPopupMenu(menu, x, y))
        menus.Execute(chosen);
}

// ---- Hand ----------------------------------------------------------------

AVCursor gHandOpen = nullptr;
AVCursor gHandClosed = nullptr;

ASAtom HandType(AVTool) { return VqASAtomFromString("Hand"); }
void EmptyActivate(AVTool, ASBool) {}
void EmptyDeactivate(AVTool) {}

// Returns 0 over an annotation, leaving the cursor there to others. A held left or middle button
// shows the closed hand.
ASBool HandCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v || AnnotAt(*v, x, y))
        return 0;
    SetCursor(App().Ui().MouseIsDown() || App().Ui().MiddleButtonIsDown() ? gHandClosed : gHandOpen);
    return 1;
}

// Notifications are held back for the whole drag, and one view change is broadcast afterwards,
// only if the drag ended on another page. The history gets a single record either way, with a
// different code for each case.
void Pan(CVqAVPageView& v)
{
    CVqAVPageViewWindow* window = v.Window();
    if (!window)
        return;
    const ASInt32 startPage = v.CurrentPage();
    // Has to come before the first scroll, while the view is still at the place being left.
    v.NoteViewLeaving();
    v.ClearFocusAnnot();
    v.Document().ClearSelection(1);
    AVDevPoint previous = window->PointerPosition();
    SetCursor(gHandClosed);
    v.SuspendNotifications();
    window->TrackMouse(
        [&](AVDevPoint p) {
            const AVDevPoint scroll = v.GetScrollPosition();
            // The page follows the pointer, so the scroll moves the opposite way: from scroll
            // (100, 300), a move from (50, 50) to (40, 70) gives (110, 280).
            const AVDevPoint next{scroll.x + previous.x - p.x, scroll.y + previous.y - p.y};
            if (!(next == scroll)) {
                v.ScrollToPoint(next);
                // Each step is measured from the last handled point, because the scroll position
                // read above already contains the earlier steps.
                previous = p;
            }
        },
        0);
    v.ResumeNotifications();
    if (v.CurrentPage() == startPage) {
        v.RecordViewHistory(3);
    } else {
        v.BroadcastViewChange(2);
        v.RecordViewHistory(2);
    }
}

ASBool HandClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    // The view hands a press on an annotation to its handler itself.
    if (AnnotAt(*v, x, y))
        return 0;
    Pan(*v);
    return 1;
}

ASBool HandRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    // Kept before the menu opens, since HandAddNote runs from inside ShowMenu and puts its note
    // here.
    gRightClickX = x;
    gRightClickY = y;
    if (AnnotAt(*v, x, y))
        return 0;
    v->ClearFocusAnnot();
    ShowMenu(*v, "AVToolHand", x, y);
    return 1;
}

ASBool HandKey(AVTool, ASUns16 key, ASInt16)
{
    // The key callback is given no view, so it goes by the active document. Only Delete with a
    // focused annotation is taken; other keys return 0.
    CVqAVDoc* doc = App().ActiveDocument();
    CVqAVPageView* v = doc ? doc->GetPageView() : nullptr;
    if (!v || key != kAVKeyDelete)
        return 0;
    CosObj annot{};
    if (!v->GetFocusAnnot(&annot))
        return 0;
    // Set as the last step inside the guarded call, so if the removal raises an error it stays
    // false and the key is reported as not handled.
    bool removed = false;
    VqAVGuardedCall([&] {
        // A locked annotation stays, and the key is used up.
        if (VqPDAnnotGetFlags(annot) & 0x80) {
            removed = true;
            return;
        }
        RemoveAnnot(*v, annot);
        removed = true;
    });
    return removed ? 1 : 0;
}

// ---- Zoom ----------------------------------------------------------------

AVCursor gZoomIn = nullptr;
AVCursor gZoomOut = nullptr;
AVCursor gZoomNone = nullptr;

ASAtom ZoomType(AVTool) { return VqASAtomFromString("Zoom"); }

// Control reverses the mode for as long as it is held. The cursor and the click both ask here, so
// they agree.
ASInt32 EffectiveZoomMode()
{
    ASInt32 mode = gZoomMode;
    if (ModifierMask(App().Ui().ModifierKeys()) & kAVModControl)
        mode = mode == 1 ? 2 : 1;
    return mode;
}

ASBool ZoomCursor(AVTool, AVPageView view, ASInt32, ASInt32)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    const double z = RoundedZoom(v->GetZoom());
    const ASInt32 mode = EffectiveZoomMode();
    // At the end of the range in the current direction the neutral cursor shows, matching
    // ZoomClick, which does nothing there.
    SetCursor(mode == 1 && z < kMaxZoom ? gZoomIn : mode == 2 && z > kMinZoom ? gZoomOut : gZoomNone);
    return 1;
}

// Zooms to zoom keeping the page point under (x, y) at the aperture's centre.
void ZoomAround(CVqAVPageView& v, ASInt32 x, ASInt32 y, double zoom, const AVDevRect& aperture)
{
    // The point is noted in page units before zooming, because its device coordinates change with
    // the zoom.
    ASFixedPoint p{};
    v.DevicePointToPage(x, y, &p);
    v.ZoomTo(kAVFitNone, zoom);
    ASInt32 dx = 0, dy = 0;
    v.PagePointToDevice(&p, &dx, &dy);
    // Moves the origin half an aperture back from the point: if it lands at (900, 700) and the
    // aperture is 800 by 600, the scroll target is (500, 400).
    v.ScrollToPagePoint(dx - (aperture.right - aperture.left) / 2, dy - (aperture.bottom - aperture.top) / 2);
}

// Zooming in tracks a rubber band and either steps at the point or fills the aperture with the
// band. Zooming out takes one step at the point without tracking. A press at the limit is used up
// but changes nothing.
ASBool ZoomClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    const double z = RoundedZoom(v->GetZoom());
    const ASInt32 mode = EffectiveZoomMode();
    if ((mode == 1 && z >= kMaxZoom) || (mode == 2 && z <= kMinZoom))
        return 1;
    AVDevRect aperture{};
    v->GetAperture(&aperture);
    if (mode == 1) {
        const ASInt32 page = v->GetPageNum();
        AVDevRect band{};
        v->TrackRubberBand(x, y, &band);
        // Sets the page of the press again, so that the conversions below refer to it even if
        // tracking moved to another one.
        v->SetPageNum(page);
        if (BandIsClick(band)) {
            if (const auto step = ZoomStepIn(z))
                ZoomAround(*v, x, y, *step, aperture);
        } else {
            ASFixedRect pageBand{};
            // The band is kept in page units across the zoom and turned back into device units
            // afterwards, when its size and place have changed.
            v->DeviceRectToPage(&band, &pageBand);
            v->ZoomTo(kAVFitNone, BandZoom(v->GetZoom(), aperture, band));
            AVDevRect r{};
            v->PageRectToDevice(&pageBand, &r);
            // Device rectangles of the page run top down whatever the
            // page's own orientation.
            if (r.top > r.bottom)
                std::swap(r.top, r.bottom);
            if (r.left > r.right)
                std::swap(r.left, r.right);
            // Centres the band by half of the space left over. With r.left 1000, a band 600 wide
            // and an aperture 800 wide, (800 - 600) / 2 = 100 goes to each side and the target is
            // 900; the vertical direction works alike.
            v->ScrollToPagePoint(r.left - (aperture.right + r.left - aperture.left - r.right) / 2,
                                 r.top - (aperture.bottom + r.top - aperture.top - r.bottom) / 2);
        }
    } else if (const auto step = ZoomStepOut(z)) {
        // Reached in mode 2 only; with no lower step nothing happens, but the click still counts
        // as handled.
        ZoomAround(*v, x, y, *step, aperture);
    }
    return 1;
}

ASBool ZoomRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    if (CVqAVPageView* v = ViewOf(view))
        ShowMenu(*v, "AVToolZoom", x, y);
    return 1;
}

ASBool NoKey(AVTool, ASUns16, ASInt16) { return 0; }

// ---- Snapshot --------------------------------------------------------------

ASAtom SnapshotType(AVTool) { return VqASAtomFromString("Snapshot"); }

ASBool SnapshotCursor(AVTool, AVPageView, ASInt32, ASInt32)
{
    SetCursor(StandardCursor(221));
    return 1;
}

// The view's own picture of r (device coordinates) onto the clipboard.
bool CopyArea(CVqAVPageView& v, const AVDevRect& r)
{
    CVqAVPageViewWindow* window = v.Window();
    if (!window)
        return false;
    const AVDevSize size = window->ClientSize();
    AVDevRect w{};
    // The surface drawn below starts at the window's corner, so the area is needed in window
    // coordinates.
    v.DeviceRectToWindow(&r, &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    if (size.cx <= 0 || size.cy <= 0 || width <= 0 || height <= 0)
        return false;
    // Every surface and context made here goes before returning.
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.cx, size.cy);
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    bool copied = false;
    if (cairo_surface_status(whole) == CAIRO_STATUS_SUCCESS && cairo_surface_status(part) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(whole);
        // The view paints its full window into one surface, and the wanted part is then cut out of
        // it.
        v.OnDraw(cr);
        cairo_destroy(cr);
        cr = cairo_create(part);
        // The negative offset shifts the area's corner to (0, 0): with w.left = 30, column 30 of
        // the whole picture becomes column 0 of the part.
        cairo_set_source_surface(cr, whole, -w.left, -w.top);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixels are read directly, or pending drawing could be
        // missing from them.
        cairo_surface_flush(part);
        // The pixel pointer belongs to the surface, so the clipboard call has to finish before the
        // surfaces are destroyed below.
        copied = App().Ui().SetClipboardImage(width, height, cairo_image_surface_get_data(part),
                                              cairo_image_surface_get_stride(part));
    }
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
    return copied;
}

ASBool SnapshotClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    AVDevRect a{};
    v->GetAperture(&a);
    a.bottom -= 1;
    AVDevRect r{};
    v->TrackRubberBand(x, y, &r);
    // The band can be dragged past the visible area, so it is cut to the aperture. A band entirely
    // outside turns inside out here and is caught by the emptiness test.
    r = {std::max(r.left, a.left), std::max(r.top, a.top), std::min(r.right, a.right), std::min(r.bottom, a.bottom)};
    // An empty area has nothing to copy: the clipboard keeps what it held.
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    if (!CopyArea(*v, r)) {
        App().Ui().AlertNote("The selected area could not be copied to your Clipboard");
        return 1;
    }
    // Flashes the copied area: inverting it twice restores the original pixels. Pending redraws
    // are flushed first, because one that fell between the two inversions would leave the area
    // inverted.
    VqAVGuardedCall([&] {
        v->SuspendNotifications();
        v->FlushInvalidRects();
        v->InvertRect(&r);
        std::this_thread::sleep_for(std::chrono::milliseconds(167));
        v->InvertRect(&r);
        v->ResumeNotifications();
    });
    RunAlert(App(), AlertRequest(3, "The selected area has been copied to your Clipboard", "OK", nullptr, nullptr), true);
    return 1;
}

// ---- Select ----------------------------------------------------------------

AVCursor gTextCursor = nullptr;
AVCursor gOtherCursor = nullptr;
AVCursor gSelectionCursor = nullptr;
// The cursor chosen by the last move without a button down; it stays for the length of a drag.
AVCursor gLastSelectCursor = nullptr;

ASAtom SelectType(AVTool) { return VqASAtomFromString("Select"); }

// Makes the selection type Text with no data, so TextSelection returns null until something is
// really selected.
void SelectActivate(AVTool, ASBool)
{
    if (CVqAVDoc* doc = App().ActiveDocument())
        doc->SetSelection(VqASAtomFromString("Text"), nullptr, 1);
}

void SelectDeactivate(AVTool)
{
    if (CVqAVDoc* doc = App().ActiveDocument())
        doc->ClearSelection(1);
}

// The page is compared first, because a selection on another page could cover the same
// coordinates.
bool InSelection(CVqAVPageView& v, ASInt32 x, ASInt32 y)
{
    PDTextSelect s = TextSelection(v.Document());
    if (!s)
        return false;
    bool in = false;
    VqAVGuardedCall([&] { in = VqPDTextSelectGetPageNumber(s) == v.GetPageNum() && v.PointInText(x, y, s); });
    return in;
}

// Asks for the page's words through the cache, so the first pointer move over a page builds them
// and later moves reuse them. A page without words counts as not over text.
bool OverWords(CVqAVPageView& v, ASInt32 x, ASInt32 y)
{
    PDTextSelect words = CVqAVPageTextCache::Instance().Lookup(v.Document().GetPDDoc(), v.GetPageNum());
    bool in = false;
    if (words)
        VqAVGuardedCall([&] { in = v.PointInText(x, y, words); });
    return in;
}

ASBool SelectCursor(AVTool, AVPageView view, ASInt32 x, ASInt32 y)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v || AnnotAt(*v, x, y))
        return 0;
    // An existing selection goes before words, and words before the plain cursor. Nothing is
    // chosen anew while the button is down, so the cursor does not flicker as a drag crosses text
    // and gaps.
    if (!App().Ui().MouseIsDown())
        gLastSelectCursor = InSelection(*v, x, y) ? gSelectionCursor : OverWords(*v, x, y) ? gTextCursor : gOtherCursor;
    SetCursor(gLastSelectCursor ? gLastSelectCursor : gTextCursor);
    return 1;
}

// A press over words selects along the text; a press elsewhere draws a band and selects the text
// inside it. Presses on an annotation or inside the current selection return 0 and keep that
// selection.
ASBool SelectClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v || AnnotAt(*v, x, y) || InSelection(*v, x, y))
        return 0;
    CVqAVDoc& doc = v->Document();
    // The old selection goes before tracking starts, so a plain click in an empty place just
    // deselects.
    doc.ClearSelection(1);
    PDTextSelect s = nullptr;
    if (OverWords(*v, x, y)) {
        s = v->TrackText();
    } else {
        AVDevRect band{};
        v->TrackRubberBand(x, y, &band);
        // An empty band selects nothing, but the click has been dealt with.
        if (band.right == band.left || band.bottom == band.top)
            return 1;
        ASFixedRect area{};
        v->DeviceRectToPage(&band, &area);
        VqAVGuardedCall([&] { s = VqPDDocCreateTextSelect(doc.GetPDDoc(), v->GetPageNum(), &area); });
    }
    if (s)
        doc.SetSelection(VqASAtomFromString("Text"), s, 0);
    return 1;
}

ASBool SelectRightClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    CVqAVPageView* v = ViewOf(view);
    if (!v)
        return 0;
    gRightClickX = x;
    gRightClickY = y;
    // The menu with copy and markup entries appears only when the click falls inside the
    // selection.
    ShowMenu(*v, InSelection(*v, x, y) ? "AVToolTextSelectMenuSel" : "AVToolTextSelectMenu", x, y);
    return 1;
}

// ---- Menu commands -------------------------------------------------------

ASBool PermissionEnabled(void* data)
{
    CVqAVDoc* doc = App().ActiveDocument();
    return PermissionTest(doc != nullptr, Permissions(doc), static_cast<ASInt32>(reinterpret_cast<intptr_t>(data)));
}

ASBool SelectionEnabled(void* data)
{
    CVqAVDoc* doc = App().ActiveDocument();
    return SelectionTest(doc != nullptr, Permissions(doc), doc && TextSelection(*doc),
                         static_cast<ASInt32>(reinterpret_cast<intptr_t>(data)));
}

// The hand menu's note: enabled with the comments service and a document
// that may be changed or commented.
ASBool HandNoteEnabled(void*)
{
    CVqAVDoc* doc = App().ActiveDocument();
    if (!Slot(kCommentsEntry, 1) || !doc || !doc->GetPDDoc())
        return 0;
    const ASInt32 p = Permissions(doc);
    return p == -1 || (p & (kPermChange | kPermAnnotate));
}

// Returns a default CosObj when the service is missing, and callers pass the result through a
// validity test before using it.
CosObj NoteAtRightClick(CVqAVPageView& v)
{
    auto newNote = reinterpret_cast<CommentAddNoteProc>(Slot(kCommentsEntry, kCommentAddNoteSel));
    return newNote ? newNote(v.Handle(), gRightClickX, gRightClickY) : CosObj{};
}

void OpenIfValid(CosObj annot)
{
    if (VqPDAnnotIsValid(annot))
        VqPDAnnotSetOpen(annot, 1);
}

void HandAddNote(void*)
{
    CVqAVDoc* doc = App().ActiveDocument();
    if (!doc || !doc->GetPageView() || !Slot(kCommentsEntry, 1))
        return;
    VqAVGuardedCall([&] { OpenIfValid(NoteAtRightClick(*doc->GetPageView())); });
}

// The item's data picks the action: 0, 1 and 2 mark the selected text with the matching subtype, 3
// adds a note. With text selected, that note is a yellow highlight that is opened; without, it is
// a note at the last right click. Other values return before the selection is cleared.
void MarkupCommand(void* data)
{
    const auto c = static_cast<ASInt32>(reinterpret_cast<intptr_t>(data));
    CVqAVDoc* doc = App().ActiveDocument();
    auto newMarkup = reinterpret_cast<CommentMarkupSelectionProc>(Slot(kCommentsEntry, kCommentMarkupSelectionSel));
    if (!doc || !doc->GetPageView() || !Slot(kCommentsEntry, 1))
        return;
    CVqAVPageView& v = *doc->GetPageView();
    PDTextSelect s = TextSelection(*doc);
    static const char* const kSubtypes[] = {"Highlight", "Underline", "StrikeOut"};
    if (c >= 0 && c <= 2) {
        if (s && newMarkup)
            newMarkup(v.Handle(), s, VqASAtomFromString(kSubtypes[c]));
    } else if (c == 3) {
        if (s && newMarkup) {
            const CosObj annot = newMarkup(v.Handle(), s, VqASAtomFromString("Highlight"));
            if (VqPDAnnotIsValid(annot)) {
                PDColorValue yellow{};
                yellow.space = 1;  // RGB
                // Colour parts are 16.16 fixed point, so 0x10000 is 1.0: full red and green with
                // no blue.
                yellow.value[0] = yellow.value[1] = 0x10000;
                yellow.value[2] = 0;
                VqPDAnnotSetColor(annot, &yellow);
                VqPDAnnotSetOpen(annot, 1);
            }
        } else if (!s) {
            OpenIfValid(NoteAtRightClick(v));
        }
    } else {
        return;
    }
    doc->ClearSelection(1);
}

// One link covers the bounding box of the whole selection, so text running over several lines gets
// a single rectangle. The box is converted because the service takes device coordinates.
void LinkFromSelection(void*)
{
    auto newLink = reinterpret_cast<CreateLinkFromRectProc>(Slot(kLinksEntry, kLinksCreateLinkFromRectSel));
    CVqAVDoc* doc = App().ActiveDocument();
    if (!newLink || !doc || !doc->GetPageView())
        return;
    PDTextSelect s = TextSelection(*doc);
    if (!s)
        return;
    ASFixedRect box{};
    VqPDTextSelectGetBoundingRect(s, &box);
    AVDevRect r{};
    doc->GetPageView()->PageRectToDevice(&box, &r);
    newLink(doc->GetPageView()->Handle(), &r);
    doc->ClearSelection(1);
}

// Receives the text piece by piece and appends to the string in clientData; returning 1 asks for
// the next piece. An odd last byte is dropped.
ASBool CollectText(void* clientData, PDFont, ASFixed, PDColorValue, const char* text, ASInt32 length)
{
    auto& out = *static_cast<std::u16string*>(clientData);
    // UCS-2 big-endian pairs.
    for (ASInt32 i = 0; i + 1 < length; i += 2)
        out.push_back(static_cast<char16_t>((static_cast<unsigned char>(text[i]) << 8) | static_cast<unsigned char>(text[i + 1])));
    return 1;
}

// The bookmark leads to the current view, not to the selected text, which only supplies the title.
// Without a selection the service gets an empty title; a selection that yields no text stops the
// command.
void BookmarkFromSelection(void*)
{
    auto newBookmark = reinterpret_cast<BookmarkAddFromHostProc>(Slot(kBookmarksEntry, kBookmarkAddFromHostSel));
    CVqAVDoc* doc = App().ActiveDocument();
    if (!newBookmark || !doc || !doc->GetPDDoc() || !doc->GetPageView())
        return;
    std::string title;
    if (PDTextSelect s = TextSelection(*doc)) {
        std::u16string text;
        VqPDTextSelectEnumTextUCS(s, &CollectText, &text);
        if (text.empty())
            return;
        title = BookmarkTitle(text);
    }
    // The service takes the viewer document, whose tree shows the bookmark.
    const PDBookmark bookmark = newBookmark(doc->Handle(), title.data(), static_cast<ASInt32>(title.size()));
    if (VqCosObjGetType(bookmark) == CosNull)
        return;
    // The target is attached afterwards as an action built from the view's present position, and
    // only when the service really returned a bookmark.
    const CosObj dest = doc->GetPageView()->ToViewDest(VqASAtomFromString("XYZ"));
    const PDAction action = VqPDActionNewFromDest(doc->GetPDDoc(), dest, doc->GetPDDoc());
    VqPDBookmarkSetAction(bookmark, action);
}

// ---- Menus ---------------------------------------------------------------

struct MenuRow {
    const char* title;  // "-" a separator; empty: the command's own text
    const char* name;
    ASInt32 command;  // 0: a procedure item
    AVExecuteProc execute = nullptr;
    AVComputeEnabledProc enabled = nullptr;
    ASInt32 data = 0;   // the execute procedure's client data
    ASInt32 flags = 0;  // the enabled procedure's
    const char* copyOf = nullptr;  // a copy of the application's item
};

// Does nothing when a menu of that name exists, so registering the tools a second time keeps the
// first menus. Rows become items in order.
void BuildMenu(const char* name, const std::vector<MenuRow>& rows)
{
    CVqAVMenuList& menus = App().Menus();
    if (menus.FindMenu(VqASAtomFromString(name)))
        return;
    AVMenu menu = menus.NewMenu(name, name, App().Owner());
    if (!menu)
        return;
    ASInt32 index = 0;
    for (const MenuRow& row : rows) {
        AVMenuItem item = nullptr;
        if (row.copyOf) {
            AVMenuItem original = menus.FindItemByName(VqASAtomFromString(row.copyOf));
            // A copy needs the application's own item to exist already. If it does not, the row is
            // left out and the index does not advance, so no gap appears.
            item = original ? menus.CopyItem(original) : nullptr;
        } else if (row.command) {
            item = menus.NewItem(row.title, row.name, nullptr, 0, 0, nullptr, App().Owner(), row.command);
        } else {
            item = menus.NewItem(row.title, row.name, nullptr, 0, 0, nullptr, App().Owner(), -1);
            // Separators have neither a command nor a procedure and stay as plain items.
            if (item && row.execute) {
                item->execute = row.execute;
                // The small integers travel inside the pointers; MarkupCommand and the enabled
                // procedures cast them back in the same way.
                item->executeData = reinterpret_cast<void*>(static_cast<intptr_t>(row.data));
                item->computeEnabled = row.enabled;
                item->enabledData = reinterpret_cast<void*>(static_cast<intptr_t>(row.flags));
            }
        }
        if (!item)
            continue;
        menus.InsertItem(menu, item, index++);
        // Gives up the reference held since the item was created, now that it is in the menu; the
        // menu itself is treated alike below.
        --item->refCount;
    }
    menus.Add(menu, 0);
    --menu->refCount;
}

// The numbers after each pair of procedures are the data for the first and the flags for the
// second. Copied rows look up application items by name, so those items have to exist before this
// runs.
void BuildMenus()
{
    const std::vector<MenuRow> hand = {
        {"Zoom In ", "Zoom_In", 33013},
        {"Zoom Out", "Zoom_Out", 33014},
        {"-", "Sep2", 0},
        {"&Next Page", "Next_Page", 32855},
        {"Pre&vious Page", "Previous_Page", 32853},
        {"-", "Sep3", 0},
        {"Add No&te", "AddNote", 0, &HandAddNote, &HandNoteEnabled, 0, 0},
        {"Add Book&mark", "Add_Bookmark", 115},
        {"-", "Sep4", 0},
        {"&Print", "Print", 57607},
        {"&Find", "Find", 33091},
        {"-", "sep5", 0},
        {"&Document Properties...", "Document_Properties", 57666},
    };
    BuildMenu("AVToolHand", hand);
    std::vector<MenuRow> zoom = {
        {"Hand", "sAVToolZoomMenu_Hand", 33093},
        {"-", "sAVToolZoomMenu_Sep1", 0},
        {"Zoom In ", "sAVToolZoomMenu_ZoomIn", 33013},
        {"Zoom Out", "sAVToolZoomMenu_ZoomOut", 33014},
        {"-", "sAVToolZoomMenu_Sep2", 0},
    };
    static const char* const kPercents[] = {"1600%", "800%", "400%", "200%", "150%", "125%",
                                            "100%",  "75%",  "50%",  "25%",  "12.5%"};
    static const char* const kPercentNames[] = {
        "sAVToolZoomMenu_1600", "sAVToolZoomMenu_800", "sAVToolZoomMenu_400", "sAVToolZoomMenu_200",
        "sAVToolZoomMenu_150",  "sAVToolZoomMenu_125", "sAVToolZoomMenu_100", "sAVToolZoomMenu_75",
        "sAVToolZoomMenu_50",   "sAVToolZoomMenu_25",  "sAVToolZoomMenu_12.5"};
    // Command 33051 + i has to agree with the order of both arrays and with the status bar's
    // preset table: i = 3 is "200%", command 33054, zoom 2.
    for (int i = 0; i < 11; ++i)
        zoom.push_back({kPercents[i], kPercentNames[i], 33051 + i});
    zoom.insert(zoom.end(), {
                                {"-", "sAVToolZoomMenu_Sep3", 0},
                                {"Fit Page", "sAVToolZoomMenu_Fit_Page", 33022},
                                {"Actual Size", "sAVToolZoomMenu_Actual_Size", 33021},
                                {"Fit Width", "sAVToolZoomMenu_Fit_Width", 33023},
                                {"-", "sAVToolZoomMenu_Sep4", 0},
                                {"&Document Properties...", "Document_Properties", 57666},
                            });
    BuildMenu("AVToolZoom", zoom);
    const std::vector<MenuRow> select = {
        {"Hand", "Hand", 33093},
        {"-", "", 0},
        {"Zoom In ", "ZoomIn", 33013},
        {"Zoom Out", "ZoomOut", 33014},
        {"-", "", 0},
        {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, "Selection:SelectAll"},
        {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, "Selection:DeselectAll"},
        {"-", "", 0},
        {"&Next Page", "NextPage", 32855},
        {"Pre&vious Page", "PreviousPage", 32853},
        {"-", "", 0},
        {"Add No&te", "AddNote", 0, &MarkupCommand, &PermissionEnabled, 3, 8},
        {"Add Book&mark", "AddBookmark", 0, &BookmarkFromSelection, &PermissionEnabled, 0, 8},
        {"-", "", 0},
        {"&Print", "Print", 57607},
        {"&Find", "Search", 33091},
        {"-", "sAVToolZoomMenu_Sep3", 0},
        {"&Document Properties...", "Document_Properties", 57666},
    };
    BuildMenu("AVToolTextSelectMenu", select);
    // The markup rows pass 0 to 3 to MarkupCommand, where 0 to 2 index its subtype list. Their
    // flags 0x28 include the annotation bit that PermissionTest checks.
    const std::vector<MenuRow> selected = {
        {"Hand", "Hand", 33093},
        {"-", "", 0},
        {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, "Selection:Copy"},
        {"-", "", 0},
        {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, "Selection:SelectAll"},
        {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, "Selection:DeselectAll"},
        {"-", "", 0},
        {"&Highlight Text", "HighlightText", 0, &MarkupCommand, &SelectionEnabled, 0, 0x28},
        {"&Underline Text", "UnderlineText", 0, &MarkupCommand, &SelectionEnabled, 1, 0x28},
        {"Cross Ou&t Text", "CrossOutText", 0, &MarkupCommand, &SelectionEnabled, 2, 0x28},
        {"Add Note To Text", "AddNoteToText", 0, &MarkupCommand, &SelectionEnabled, 3, 0x28},
        {"-", "", 0},
        {"Add Book&mark", "AddBookmark", 0, &BookmarkFromSelection, &SelectionEnabled, 0, 8},
        {"Cre&ate Link", "CreateLink", 0, &LinkFromSelection, &SelectionEnabled, 0, 8},
        {"-", "sAVToolZoomMenu_Sep3", 0},
        {"&Document Properties...", "Document_Properties", 57666},
    };
    BuildMenu("AVToolTextSelectMenuSel", selected);
}

// Registration hands over the addresses of these records, so they live at file scope and not
// inside the function that fills them.
AVToolRec gHand{}, gZoom{}, gSelect{}, gSnapshot{};

// The cast switches off the compiler's check of the signature. A callback must have exactly the
// parameters that its slot in AVToolRec is called with.
template <typename Proc>
AVRecordProc Rec(Proc proc)
{
    return reinterpret_cast<AVRecordProc>(proc);
}

}  // namespace

void RegisterBuiltInTools(CVqAVApp& app)
{
    // Has to come first, as the cursor and menu helpers below all go through App().
    gApp = &app;
    gHandOpen = StandardCursor(232);
    gHandClosed = StandardCursor(225);
    gZoomIn = StandardCursor(260);
    gZoomOut = StandardCursor(212);
    gZoomNone = StandardCursor(261);
    gTextCursor = StandardCursor(239);
    gOtherCursor = StandardCursor(215);
    gSelectionCursor = StandardCursor(250);
    gLastSelectCursor = gTextCursor;
    BuildMenus();

    // Starting from an empty record leaves the callbacks that are not assigned null, also when the
    // tools are registered again.
    gHand = AVToolRec{};
    gHand.size = sizeof(AVToolRec);
    gHand.GetType = &HandType;
    gHand.Activate = &EmptyActivate;
    gHand.DoClick = Rec(&HandClick);
    gHand.DoRightClick = Rec(&HandRightClick);
    gHand.AdjustCursor = Rec(&HandCursor);
    gHand.DoKeyDown = Rec(&HandKey);

    gZoom = AVToolRec{};
    gZoom.size = sizeof(AVToolRec);
    gZoom.GetType = &ZoomType;
    gZoom.Activate = &EmptyActivate;
    gZoom.DoClick = Rec(&ZoomClick);
    gZoom.DoRightClick = Rec(&ZoomRightClick);
    gZoom.AdjustCursor = Rec(&ZoomCursor);
    gZoom.DoKeyDown = Rec(&NoKey);

    gSelect = AVToolRec{};
    gSelect.size = sizeof(AVToolRec);
    gSelect.GetType = &SelectType;
    gSelect.Activate = &SelectActivate;
    gSelect.Deactivate = &SelectDeactivate;
    gSelect.DoClick = Rec(&SelectClick);
    gSelect.DoRightClick = Rec(&SelectRightClick);
    gSelect.AdjustCursor = Rec(&SelectCursor);

    gSnapshot = AVToolRec{};
    gSnapshot.size = sizeof(AVToolRec);
    gSnapshot.GetType = &SnapshotType;
    gSnapshot.Activate = &EmptyActivate;
    gSnapshot.Deactivate = &EmptyDeactivate;
    gSnapshot.DoClick = Rec(&SnapshotClick);
    gSnapshot.AdjustCursor = Rec(&SnapshotCursor);

    for (AVToolRec* tool : {&gHand, &gZoom, &gSelect, &gSnapshot})
        app.Registries().RegisterTool(tool);
    CVqAVPageTextCache::Instance().Register(app, true);
}

// Empties the cache now, because the cache is a static object whose destructor does not run until
// the program exits.
void UnregisterBuiltInTools(CVqAVApp& app)
{
    CVqAVPageTextCache::Instance().Register(app, false);
    CVqAVPageTextCache::Instance().Clear();
    gZoomMode = 1;
}

}  // namespace vq::tools

// ---- The page-text cache ---------------------------------------------------

namespace {

// A change to one page's contents makes only that page's words out of date, so the other entries
// stay.
void OnPageContents(PDPage page, void*)
{
    VqAVGuardedCall([&] { CVqAVPageTextCache::Instance().Drop(VqPDPageGetDoc(page), VqPDPageGetNumber(page)); });
}

// Inserted, deleted and moved pages shift the numbers of those after them:
// the document's entries go.
void OnPagesChanged(PDDoc doc, ASUns16, ASInt32, ASInt32, ASErrorCode, void*)
{
    CVqAVPageTextCache::Instance().Drop(doc, -1);
}

// Entries are matched by document handle, so they go with the document; otherwise a later one
// given the same handle could find words that are not its own.
void OnFrameClosing(AVDoc handle, void*)
{
    if (CVqAVDoc* doc = reinterpret_cast<CVqAVDoc*>(handle))
        CVqAVPageTextCache::Instance().Drop(doc->GetPDDoc(), -1);
}

using CoreRegister = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);

}  // namespace

CVqAVPageTextCache& CVqAVPageTextCache::Instance()
{
    static CVqAVPageTextCache cache;
    return cache;
}

CVqAVPageTextCache::~CVqAVPageTextCache() { Clear(); }

// The cache keeps ownership of the words returned. Callers must not destroy them or hold on to
// them past a point where Drop or Clear may run.
PDTextSelect CVqAVPageTextCache::Lookup(PDDoc doc, ASInt32 page)
{
    if (!doc || page < 0)
        return nullptr;
    for (const Entry& e : mEntries)
        if (e.doc == doc && e.page == page)
            return e.words;
    PDTextSelect words = nullptr;
    VqAVGuardedCall([&] {
        // Each resource is acquired in one guarded call and used in a nested one, so the release
        // that follows the inner call is still reached when the inner work raises an error. This
        // holds for the word finder, its word list and the page.
        PDWordFinder finder = VqPDDocCreateWordFinder(doc, nullptr, nullptr, nullptr, 0, 4, nullptr);
        VqAVGuardedCall([&] {
            PDWord* list = nullptr;
            ASInt32 count = 0;
            VqPDWordFinderAcquireWordList(finder, page, nullptr, &list, nullptr, &count);
            VqAVGuardedCall([&] {
                if (count > 0) {
                    PDPage p = VqPDDocAcquirePage(doc, page);
                    VqAVGuardedCall([&] {
                        // Ranges count words in 16 bits: a page of more
                        // words keeps its first 65535.
                        const PDTextSelectShortRange range{0, static_cast<ASUns16>(std::min(count, 0xFFFF))};
                        words = VqPDTextSelectCreateWordRanges(p, &range, 1);
                    });
                    VqPDPageRelease(p);
                }
            });
            VqPDWordFinderReleaseWordList(finder, page);
        });
        VqPDWordFinderDestroy(finder);
    });
    // A null result is stored as well, so a page without words, or one that failed, is not
    // analysed again at each pointer move; it is tried again once Drop has removed the entry.
    mEntries.push_back({doc, page, words});
    return words;
}

// A page of -1 drops all entries of the document.
void CVqAVPageTextCache::Drop(PDDoc doc, ASInt32 page)
{
    // Runs backwards so that erasing does not shift the entries still to be visited.
    for (std::size_t i = mEntries.size(); i-- > 0;) {
        // A copy, because the erase below would leave a reference pointing at another entry or
        // past the end.
        const Entry e = mEntries[i];
        if (e.doc != doc || (page != -1 && e.page != page))
            continue;
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
        if (e.words)
            VqAVGuardedCall([&] { VqPDTextSelectDestroy(e.words); });
        // Lookup adds an entry only when none matches, so a document and page pair occurs once and
        // the search can stop.
        if (page != -1)
            return;
    }
}

void CVqAVPageTextCache::Clear()
{
    for (const Entry& e : mEntries)
        if (e.words)
            VqAVGuardedCall([&] { VqPDTextSelectDestroy(e.words); });
    mEntries.clear();
}

// The flag makes repeated calls harmless: a second registration, or removing what was never
// registered, returns at once.
void CVqAVPageTextCache::Register(CVqAVApp& app, bool doRegister)
{
    if (doRegister == mRegistered)
        return;
    mRegistered = doRegister;
    VqAVGuardedCall([&] {
        auto proc = reinterpret_cast<VqAVNotificationProc>(&OnFrameClosing);
        if (doRegister)
            app.Notifications().Register(1008, app.Owner(), proc, this);
        else
            app.Notifications().Unregister(1008, app.Owner(), proc, this);
    });
    const std::pair<ASInt32, VqAVNotificationProc> core[] = {
        {20, reinterpret_cast<VqAVNotificationProc>(&OnPageContents)},
        {10, reinterpret_cast<VqAVNotificationProc>(&OnPagesChanged)},
    };
    // Both core functions are called through the same signature, so one loop serves registering
    // and unregistering. Each entry has its own guarded call, so a failure of the first does not
    // keep the second from being tried.
    auto call = doRegister ? CVqAVCoreBinding::CoreRegisterNotification() : CVqAVCoreBinding::CoreUnregisterNotification();
    if (!call)
        return;
    // Named by their members: clang before 16 captures no structured binding.
    for (const auto& entry : core)
        VqAVGuardedCall([&] { reinterpret_cast<CoreRegister>(call)(entry.first, app.Owner(), entry.second, this); });
}
