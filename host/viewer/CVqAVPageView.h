#pragma once
// The view of an open document: one record per page, laid out in a plane of
// device pixels by the layout mode, fit mode, zoom and view rotation;
// conversions between page space, device coordinates (relative to a page),
// layout coordinates and window coordinates; painting through the renderer
// into a page cache with the annotation handlers and plug-in drawing
// procedures on top; scrolling; the reactions to document changes; and the
// drawing services plug-ins call. The view belongs to its document and
// lives as long as the document's frame; its window (CVqAVPageViewWindow)
// is attached by the window layer, and every call works without one.
//
// Units: device coordinates are integers relative to the top-left corner of
// the page of the active record (m_activePage), y down; page space is PDF
// points, y up; layout = device + the record's (x, y); window = layout - the
// scroll position.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/CBPArray.h"
#include "core/hft/VqTypes.h"
#include "host/viewer/CVqAVPageCache.h"
#include "host/viewer/CVqAVPageViewScrollBar.h"
#include "host/viewer/CVqAVPageViewSite.h"
#include "host/viewer/CVqAVPageViewWindow.h"
#include "host/viewer/PageViewScroller.h"
#include "render/VqRenderApi.h"

class CVqAVApp;
class CVqAVDoc;

enum AVLayoutMode : ASInt32 {
    kAVLayoutSinglePage = 1,
    kAVLayoutOneColumn = 2,
    kAVLayoutTwoColumnLeft = 3,
    kAVLayoutTwoColumnRight = 4,
    kAVLayoutTwoPageLeft = 5,
    kAVLayoutTwoPageRight = 6,
};

enum AVFitMode : ASInt32 { kAVFitNone = 0, kAVFitPage = 1, kAVFitWidth = 2, kAVFitHeight = 3 };

// Flags of the page-view change notification (1015).
enum AVPageViewChange : ASUns16 {
    kAVViewRelayoutSameZoom = 0,
    kAVViewScrolled = 1,
    kAVViewPageChanged = 2,
    kAVViewZoomChanged = 8,
    kAVViewCreated = 15,
};

// One page of the view, owned by the view's page list.
struct PageViewPage {
    PDPage page = nullptr;          // acquired, released with the record
    VFRPage renderPage = nullptr;   // the renderer's page, null until painted
    double widthPts = 0;            // crop box in points, turned by the page's Rotate
    double heightPts = 0;
    ASInt32 cx = 0;                 // device size at the zoom and view rotation
    ASInt32 cy = 0;
    ASInt32 x = 0;                  // top-left corner in layout coordinates
    ASInt32 y = 0;
    AVDevRect cell{};               // the page with its margins, relative to (x, y)
    ASFixedMatrix deviceToPage{};
    ASFixedMatrix pageToDevice{};
    // The rest of the page cache: the page drawn at its size and rotation,
    // and a drawing that failed, not tried again until the page changes.
    CVqAVPageImage image;
    bool renderFailed = false;
};

class CVqAVPageView {
public:
    // Timer ids of the view's window.
    static constexpr unsigned kRepaintTimer = 1;
    static constexpr unsigned kHistoryTimer = 2;
    // Scroll codes of the scroll bars and the wheel.
    enum ScrollCode : ASInt32 {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
        kWheelUp = 1001,
        kWheelDown = 1002,
    };
    // The vertical scroll bar's width and the horizontal one's height.
    static constexpr ASInt32 kBarSize = 16;

    explicit CVqAVPageView(CVqAVPageViewSite& site);
    ~CVqAVPageView();
    CVqAVPageView(const CVqAVPageView&) = delete;
    CVqAVPageView& operator=(const CVqAVPageView&) = delete;

    AVPageView Handle() { return reinterpret_cast<AVPageView>(this); }
    CVqAVPageViewSite& Site() const { return mSite; }
    // The main program's document of the view (its views are all made on
    // one); defined by the main program.
    CVqAVDoc& Document() const;
    // The live view of a handle; null for null or a view that is gone.
    static CVqAVPageView* Find(AVPageView handle);

    // The window layer attaches the view's window before the initial update
    // and detaches it (null) before the window goes.
    void AttachWindow(CVqAVPageViewWindow* window);
    CVqAVPageViewWindow* Window() const { return mWindow; }

    // The view's life, as the window layer delivers it.
    void OnInitialUpdate();
    bool IsInitialized() const { return m_initialized; }
    void OnSize(ASInt32 cx, ASInt32 cy);
    // Paints the window into dc; false when it painted nothing (no pages,
    // or a repaint is pending).
    bool OnDraw(cairo_t* dc);
    void OnTimer(unsigned id);
    void OnVScroll(ASInt32 code);
    void OnHScroll(ASInt32 code);
    void OnMouseWheel(ASInt32 delta);

    // The page list.
    void BuildPageList();
    void ReleasePages();
    bool InitPageRecord(PageViewPage& record, ASInt32 index);
    void ReleasePageRecord(PageViewPage& record);
    // Records from..to take their pages again after the page list changed.
    void RefreshPageHandles(ASInt32 from, ASInt32 to);
    // The record showing page, null when none.
    PageViewPage* RecordOfPage(PDPage page) const;
    ASInt32 PageCount() const { return m_pages.GetCount(); }
    // The record of a page, null outside the list.
    PageViewPage* Record(ASInt32 index) const;
    // The page whose cell holds a layout point (binary search), -1 when none.
    ASInt32 FindPageAt(ASInt32 x, ASInt32 y) const;

    // The layout.
    void Relayout();
    void ComputePageSize(PageViewPage& record);
    void ApplyFitZoom(double& width, double& height);
    void ComputePageMatrix(PageViewPage& record);
    bool UpdateCurrentPage();
    void PositionScrollBars();

    // Navigation. GoToPage raises 0x40060003 for an index outside the pages.
    void GoToPage(ASInt32 index);
    void ScrollToPoint(AVDevPoint layoutPoint);
    void ScrollToPagePoint(ASInt32 dx, ASInt32 dy);
    AVDevPoint GetScrollPosition() const { return m_scroller.GetPosition(); }
    void GetAperture(AVDevRect* out);
    void BroadcastViewChange(ASUns16 flags);
    void RecordViewHistory(ASInt32 reason);
    // Called before a change that RecordViewHistory then records: the site
    // may keep the view as it stands.
    void NoteViewLeaving();
    void RestartRepaintTimer();
    // Layout mode 1 to 6 (others are refused); once the view is laid out it
    // relayouts and goes to the current page.
    void SetLayoutMode(ASInt32 mode);
    // The active page, without moving; raises 0x40060003 outside the pages.
    ASInt32 SetPageNum(ASInt32 page);
    // The fit mode and the zoom (used in FitNone); the page point under the
    // window's centre stays there.
    void ZoomTo(ASInt32 fitMode, double zoom);
    // Degrees, folded into 0 to 359; quarter turns count.
    void SetRotation(ASInt32 degrees);
    // GoToPage, and a history entry when the page changed.
    void GoTo(ASInt32 page);
    // The view's rotation matrix for rect on the active page; false without
    // an active record. Null arguments raise 0x40060003.
    bool GetRotationMatrix(const ASFixedRect* rect, ASFixedMatrix* out);

    // View definitions and destinations. AcquireViewDef hands out a record
    // the caller gives back with ReleaseViewDef (null without a current
    // page); UseViewDef raises 0x40060003 for a null record or a wrong size
    // word and ignores fit types it does not know.
    PageViewDef* AcquireViewDef(ASAtom fitType);
    void UseViewDef(const PageViewDef* def);
    // Raises 0x40060003 for a null record or a wrong size word, and then
    // frees nothing.
    static void ReleaseViewDef(PageViewDef* def);
    // Goes to a destination of the view's document at zoom (the
    // destination's own zoom is not read); nothing for one that does not
    // resolve to a destination.
    void UseDest(CosObj dest, ASFixed zoom);
    // A destination of fit type at the visible area of the active page.
    CosObj ToViewDest(ASAtom fitType);

    // Device coordinates of the active page and window (client)
    // coordinates; nothing is written without an active record. Null
    // pointers raise 0x40060003.
    void DevicePointToWindow(ASInt32 x, ASInt32 y, ASInt32* wx, ASInt32* wy);
    void WindowPointToDevice(ASInt32 x, ASInt32 y, ASInt32* dx, ASInt32* dy);
    void DeviceRectToWindow(const AVDevRect* rect, AVDevRect* out);
    void WindowRectToDevice(const AVDevRect* rect, AVDevRect* out);
    // Adds the four edge strips of width w of rect (device coordinates) to
    // the pending invalid rectangles, and with handles its grab handles.
    void InvalidateRectEdges(const AVDevRect* rect, ASInt32 width);
    void InvalidateRectHandles(const AVDevRect* rect, ASInt32 width, bool midpoints);

    ASInt32 GetLayoutMode() const { return m_layoutMode; }
    ASInt32 GetFitMode() const { return m_fitMode; }
    double GetZoom() const { return m_zoom; }
    // The zoom rounded to 16.16, halves away from zero.
    ASFixed GetZoomFixed() const;
    ASInt32 GetRotationDegrees() const { return m_rotation * 90; }
    ASInt32 GetPageNum() const { return m_activePage; }
    ASInt32 CurrentPage() const { return m_currentPage; }
    ASInt32 FirstVisible() const { return m_firstVisible; }
    ASInt32 LastVisible() const { return m_lastVisible; }
    double MaxPageWidth() const { return m_maxPageWidth; }
    double MaxPageHeight() const { return m_maxPageHeight; }
    const PageViewScroller& Scroller() const { return m_scroller; }
    const CVqAVPageViewScrollBar& HorzBar() const { return m_horzBar; }
    const CVqAVPageViewScrollBar& VertBar() const { return m_vertBar; }
    VFRDocument RenderDocument() const { return m_renderDoc; }
    bool RepaintPending() const { return m_repaintTimer != 0; }
    ASInt32 SuspendCount() const { return m_suspendCount; }
    CVqAVPageCache& PageCache() { return mCache; }

    // Conversions on the active record; nothing without one. Null outputs
    // raise 0x40060003.
    void DevicePointToPage(ASInt32 x, ASInt32 y, ASFixedPoint* out);
    void PagePointToDevice(const ASFixedPoint* point, ASInt32* x, ASInt32* y);
    void DeviceRectToPage(const AVDevRect* rect, ASFixedRect* out);
    void PageRectToDevice(const ASFixedRect* rect, AVDevRect* out);
    void DevicePointToLayout(ASInt32 x, ASInt32 y, ASFixedPoint* out);
    void LayoutPointToDevice(const ASFixedPoint* point, ASInt32* x, ASInt32* y);
    void LayoutPointToPage(const ASFixedPoint* point, ASFixedPoint* out);
    void PagePointToLayout(const ASFixedPoint* point, ASFixedPoint* out);

    // Drawing services (device rectangles of the active page).
    void DrawRect(const AVDevRect* rect);
    void DrawRectOutline(const AVDevRect* rect, ASInt32 width, const ASFixed* dashes, ASInt32 dashCount);
    void DrawRectWithHandles(const AVDevRect* rect, bool midpoints, bool thin, const ASFixed* dashes,
                             ASInt32 dashCount);
    void DrawPolygon(const ASInt32* xs, const ASInt32* ys, ASInt32 count, bool outline);
    void InvertRect(const AVDevRect* rect);
    void InvertRectOutline(const AVDevRect* rect);
    void InvertQuad(const ASFixedQuad* quad);
    void NudgeRectImage(const AVDevRect* rect, bool down);
    void InvalidateRect(const AVDevRect* rect);
    void FlushInvalidRects();
    void HighlightText(PDTextSelect selection);
    void InvalidateText(PDTextSelect selection);
    void DrawCosObj(CosObj form, const AVDevRect* rect);
    void DrawCosObjEx(CosObj form, const AVDevRect* rect, const ASFixedMatrix* matrix);
    void GetAppearanceMatrix(ASInt32 flags, CosObj form, ASFixedMatrix* out);
    AVMachinePort AcquireMachinePort();
    void ReleaseMachinePort(AVMachinePort port);
    void SuspendNotifications() { ++m_suspendCount; }
    void ResumeNotifications();
    void GetPageBox(AVDevRect* out);
    PDPage GetPage() const;
    bool GetFocusAnnot(CosObj* out) const;
    bool IsFocusAnnot(CosObj annot) const;
    bool ClearFocusAnnot();
    // The drawing colour (gray or RGB; other spaces draw black).
    void SetColor(const PDColorValue& color) { m_color = color; }

    // Input, as the window layer delivers it: clicks are offered to the
    // registered click procedures, then the active tool, then the
    // annotation under the pointer (the focus annotation first) through its
    // handler; keys to the tool, then the focus annotation's handler, then
    // the view's own navigation. What a plug-in's procedure raises ends only
    // its own call, which counts as not handled, and is logged.
    // The cursor; 1 when a tool or handler set it, else the arrow is set.
    ASInt32 OnSetCursor();
    void OnLButtonDown();
    void OnLButtonDblClk();
    void OnLButtonTripleClk();
    void OnRButtonDown();
    void OnMButtonDown();
    // A key by its virtual key number; true when it was used.
    bool OnKeyDown(ASInt32 virtualKey);
    void OnKeyUp() { OnSetCursor(); }
    // A typed character (a UTF-16 unit); true when a tool or handler used it.
    bool OnChar(ASUns16 character);
    // A pointer move to a client point. The pop-up note window forwards its
    // moves with kMoveFromPopup as the key state.
    static constexpr ASUns16 kMoveFromPopup = 255;
    void OnMouseMove(ASInt32 x, ASInt32 y, ASUns16 keyState = 0);
    void OnMouseLeave();
    // The pointer in device coordinates of the active page; nothing without
    // an active record.
    void GetMousePosition(ASInt32* x, ASInt32* y);
    bool IsTracking() const { return m_tracking; }
    CosObj HoverAnnot() const { return m_hoverAnnot; }
    // The pointer is over the hover annotation no more: its handler's
    // mouse-left procedure runs while the annotation is still valid (it
    // takes down what its mouse-entered showed), and the view holds none.
    // One that went without being left (it is not valid any more) cannot be
    // asked: the text box it may have opened is hidden.
    void LeaveHoverAnnot();
    // The view's "AVTool" menu, made once and listed first in the
    // application's menus; the main program's (it defines it).
    void BuildToolMenu();

    // Tracking and hit testing, in device coordinates of the active page.
    // The loops end when the button is released, or on Escape, which leaves
    // what they tracked as it was before.
    // Moves (kind 0) or resizes the rectangle by a corner or edge inside
    // bounds (null: the visible area), scrolling a wheel notch while the
    // pointer is above or below the window during a move; out.
    AVDevRect* DragRect(const AVDevRect* start, AVDevRect* out, ASInt32 kind, const AVDevRect* bounds);
    // Draws the drag frame of draw and takes away that of erase (either may
    // be null, not both).
    void DragRectFeedback(const AVDevRect* draw, const AVDevRect* erase);
    // out = {x, y, x, y}, then the rectangle the user drags from there.
    void TrackRubberBand(ASInt32 x, ASInt32 y, AVDevRect* out);
    // A plug-in's own drag: proc gets the pointer (device coordinates of the
    // page active at the start) whenever it moves, until the button is
    // released or Escape is pressed; answers how the loop ended.
    AVTrackMouseEnd TrackMouse(AVTrackMouseProc proc, void* data);
    // Adds, or removes when the same lines are shown, the lines through
    // count device points (x, y pairs) of the active page, back to the first
    // when closed: the plug-ins' XOR outlines.
    void ToggleOutline(const ASInt32* points, ASInt32 count, bool closed);
    // The same for the union of count quads (four device points each, in
    // order around the quad) inverted once: selected characters.
    void ToggleInvertedQuads(const ASInt32* points, ASInt32 count);
    // Lines through count device points of the active page, width pixels
    // wide in colour rgb (0xRRGGBB) and style (AVPolylineStyle), drawn on
    // the view until it next repaints (a page or a drawing procedure draws
    // them again if they are to stay).
    void DrawPolyline(const ASInt32* points, ASInt32 count, ASInt32 width, ASUns32 rgb, ASInt32 style);
    // Pixels per inch across and down.
    void GetResolution(ASInt32* dpiX, ASInt32* dpiY) const;
    // The device rectangle of an annotation of the active page.
    bool GetAnnotRect(CosObj annot, AVDevRect* out);
    // The visible annotation under a point: the focus annotation first, then
    // the page's from the topmost down; a handler's hit test decides, else
    // the rectangle enlarged by a pixel.
    bool IsAnnotAtPoint(ASInt32 x, ASInt32 y, CosObj* out);
    // The annotation of subtype under a point; a hit of another subtype ends
    // the search unless deeper is set.
    bool FindAnnotAtPoint(ASInt32 x, ASInt32 y, ASAtom subtype, bool deeper, CosObj* out);
    bool PointInText(ASInt32 x, ASInt32 y, PDTextSelect selection);
    // Tracks menu at a device point; the item chosen, null when none.
    AVMenuItem DoPopupMenu(AVMenu menu, ASInt32 x, ASInt32 y);
    // The words the user drags across from the pointer, on the active page;
    // null after Escape.
    PDTextSelect TrackText();
    // Moves the rectangle, or resizes it by a corner keeping its
    // proportions, inside bounds (null: the active page's box), turning
    // pages while the pointer is above or below the window during a move.
    void DragRectSnapped(const AVDevRect* start, AVDevRect* out, ASInt32 handle, const AVDevRect* bounds);
    // Gives annot the focus (the old focus is deselected first); false, and
    // nothing changes, for an annotation that is not valid.
    bool SetFocusAnnot(CosObj annot);

    // The text box at a device point of the active page; true when shown.
    bool OpenTextBox(ASInt32 x, ASInt32 y, const char* title, const char* body);
    void HideTextBox();

    // The notifications the views follow, registered once for all views
    // (36, 1008, 9, 10, 38, 18, 19, 23) with the application as owner; the
    // main program's (it defines it). Other programs call the handlers.
    static void RegisterNotifications(CVqAVApp& app, bool doRegister);
    // The handlers, callable with a view for tests.
    void OnPageContentsChanged(PDPage page, bool redraw);
    void OnPagesWillChange(ASInt32 code, ASInt32 first, ASInt32 last);
    void OnPagesDidChange(ASInt32 code, ASInt32 first, ASInt32 last, ASErrorCode error);
    void OnDocWillSave();
    void OnDocDidSave();
    void OnAnnotWillBeRemoved(PDPage page, ASInt32 index);

private:
    CVqAVRenderer& Renderer() const;
    // Steps of ZoomTo without the history entry; false when nothing changed.
    bool ZoomSteps(ASInt32 fitMode, double zoom);
    // The view definition's fit-type step.
    void UseViewDefFit(const PageViewDef& def);
    ASInt32 Dpi(bool across) const;
    AVDevSize ClientSize() const;
    // (w, h) of a record in points at 100 %, swapped for an odd rotation.
    void PageSizeTurned(const PageViewPage& record, double& w, double& h) const;
    void SetTimer(unsigned id);
    // Paints one page; false without a record.
    bool DrawPage(cairo_t* dc, ASInt32 index);
    // Draws the page's picture into dc at the window rectangle, from the
    // cache or through the renderer.
    void PaintPageImage(cairo_t* dc, PageViewPage& record, ASInt32 index, const AVDevRect& rect);
    bool DrawPageAnnots(ASInt32 index);
    // An annotation no handler draws: its normal appearance in its
    // rectangle, else a drawing of its entries; a pop-up shows nothing of
    // its own. Raises the core's errors.
    void DrawAnnotAppearance(CosObj annot);
    void CallDrawingProcs();
    void ReportRenderFailure(ASInt32 index);
    void DropRenderPage(PageViewPage& record);
    // Window rectangle of a device rectangle of the active record.
    AVDevRect DeviceToWindow(const AVDevRect& rect) const;
    // A context to draw on: the paint's, or one over the window's picture.
    class DrawContext;
    void InvertWindowRects(const std::vector<AVDevRect>& rects);
    std::vector<AVDevRect> TextRects(PDTextSelect selection);
    void ReleaseAllPorts();

    // Input helpers.
    ASInt16 Modifiers() const;
    void SetArrowCursor();
    // m_activePage becomes the visible page whose rectangle, 4 pixels
    // larger on every side, holds the client point.
    void PickActivePage(AVDevPoint client);
    // The left button with click count 1 or 2.
    void LeftClick(ASInt16 clickCount);
    // Offers a click to the annotation under (x, y); true when its handler
    // took it.
    bool ClickAnnot(ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount, bool right);
    ASAtom ActiveToolType();
    // A window point as device coordinates of the record at index, and back.
    AVDevPoint WindowToDevice(AVDevPoint window, ASInt32 index) const;
    AVDevRect DeviceToWindowOf(const AVDevRect& rect, ASInt32 index) const;
    // One drag loop for both rectangle drags.
    bool RunRectDrag(const AVDevRect& start, AVDevRect* out, ASInt32 kind, const AVDevRect* bounds, bool snapped);
    void ToggleDragFrame(const AVDevRect& windowRect);
    bool HitAnnot(CosObj annot, ASInt32 x, ASInt32 y, bool& hasHitTest);

    // Layouts of the effective modes; each sets v, u, the extents and
    // (for SinglePage and TwoPage) the allowed vertical range.
    struct LayoutResult {
        double v = 0;
        double u = 0;
        ASInt32 extentX = 0;
        ASInt32 extentY = 0;
        bool hasYRange = false;
        ASInt32 ymin = 0;
        ASInt32 ymax = 0;
    };
    bool LayoutSinglePage(LayoutResult& r);
    void LayoutOneColumn(LayoutResult& r);
    void LayoutTwoColumn(LayoutResult& r, bool firstLeft);
    bool LayoutTwoPage(LayoutResult& r, bool firstLeft);
    // Centres a short column vertically and sets the extents.
    void FinishColumns(LayoutResult& r, double bottom, double width);

    CVqAVPageViewSite& mSite;
    CVqAVPageViewWindow* mWindow = nullptr;

    VFRDocument m_renderDoc = nullptr;
    CVqAVPageViewScrollBar m_horzBar{false};
    CVqAVPageViewScrollBar m_vertBar{true};
    PageViewScroller m_scroller;
    bool mHorzBarShown = false;
    bool m_initialized = false;
    bool m_drawnOnce = false;
    bool m_tracking = false;
    ASInt32 m_suspendCount = 0;
    CBPArray m_pages;
    ASInt32 m_currentPage = -1;
    ASInt32 m_firstVisible = -1;
    ASInt32 m_lastVisible = -1;
    ASInt32 m_activePage = -1;
    double m_maxPageWidth = 0;
    double m_maxPageHeight = 0;
    unsigned m_repaintTimer = 0;
    unsigned m_historyTimer = 0;
    std::vector<AVDevRect> m_invalidRects;  // layout coordinates
    ASInt32 m_layoutMode = kAVLayoutSinglePage;
    ASInt32 m_fitMode = kAVFitWidth;
    double m_zoom = 1.0;
    ASInt32 m_rotation = 0;  // quarter turns clockwise
    CosObj m_focusAnnot{};
    CosObj m_hoverAnnot{};
    PDColorValue m_color{1, {0, 0, 0, 0}};
    AVDevSize m_lastSize;
    cairo_t* m_drawDC = nullptr;

    CVqAVPageCache mCache;
    // Machine ports handed out, with the context each fetched outside a
    // paint (null when it borrowed the paint's).
    std::map<AVMachinePort, cairo_t*> mPorts;
    // The plug-ins' outlines shown: their device points (closed outlines end
    // with the first point again) and the overlay each was shown as, so
    // that one is taken away where it was shown after a scroll or a change
    // of page.
    std::vector<std::pair<std::vector<ASInt32>, vq::ui::OverlayShape>> mOutlines;
    // The inverted quads shown, kept the same way.
    std::vector<std::pair<std::vector<ASInt32>, vq::ui::OverlayShape>> mInvertedQuads;
};
