#pragma once
// What the page view asks of its window: the client area and the screen's
// resolution, the scroll bars and the corner box in the document frame, the
// two one-shot timers, invalidation, a device context outside painting, the
// overlays that stand in for XOR drawing, and the text box. The window layer
// implements it over the toolkit; tests give a window of their own.
//
// Device contexts are cairo_t* of image surfaces. Painting is the window's
// call of CVqAVPageView::OnDraw with the context of what the window shows;
// drawing outside a paint goes into that same picture and shows at once, to
// be painted over by the next paint, as on a screen device context.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/ui/model/VqUiOverlay.h"

typedef struct _cairo cairo_t;
class CVqPopupView;

struct AVDevSize {
    ASInt32 cx = 0;
    ASInt32 cy = 0;
    bool operator==(const AVDevSize&) const = default;
};

struct AVDevPoint {
    ASInt32 x = 0;
    ASInt32 y = 0;
    bool operator==(const AVDevPoint&) const = default;
};

// How a modal mouse loop ended.
enum class AVTrackEnd {
    Released,  // the button went up
    Escape,    // Escape was pressed: the caller undoes what it tracked
    Quit,      // the window went away or no loop could run
};

// What a pop-up note (CVqPopupView) asks of its window, a child of the page
// view's. Rectangles are in the page view's client coordinates.
class CVqPopupViewWindow {
public:
    virtual ~CVqPopupViewWindow() = default;
    // Moves the window to r (nothing when it is there already); shows it on
    // top, hides it, or leaves it as it is.
    enum class Show { Keep, Top, Hide };
    virtual void Place(const AVDevRect& r, Show show) = 0;
    virtual void SetShown(Show show) = 0;
    virtual AVDevRect Rect() = 0;
    virtual bool IsShown() = 0;
    // Paints the title area again (the parent's colour or texts changed).
    virtual void Invalidate() = 0;
    // The note's text takes the keyboard focus, the caret after the text.
    virtual void FocusText() = 0;
    // The move and resize loop: track gets the pointer's travel from the
    // press, in pixels, at every move until the button is released.
    virtual void TrackDrag(const std::function<void(AVDevPoint travel)>& track) = 0;
};

class CVqAVPageViewWindow {
public:
    virtual ~CVqAVPageViewWindow() = default;

    // The view's client area: the document frame's, the scroll bars
    // included (the view keeps its pages clear of them itself).
    virtual AVDevSize ClientSize() = 0;
    virtual bool IsVisible() = 0;
    // Pixels per inch of the screen, across and down.
    virtual ASInt32 DpiX() = 0;
    virtual ASInt32 DpiY() = 0;
    // The window's own handle, for machine ports.
    virtual void* Handle() = 0;

    // Scroll bars (vertical or not) and the corner box between them, placed
    // in the frame's client rectangle and shown or hidden.
    virtual void PlaceScrollBar(bool vertical, const AVDevRect& rect, bool shown) = 0;
    virtual void PlaceCornerBox(const AVDevRect& rect, bool shown) = 0;
    // What a bar shows: range minimum, maximum (page included), page size
    // and position.
    virtual void SetScrollInfo(bool vertical, ASInt32 min, ASInt32 max, ASInt32 page, ASInt32 pos) = 0;
    // Where the user holds or left the bar's thumb.
    virtual ASInt32 ThumbPosition(bool vertical) = 0;

    // The contents move by (dx, dy) pixels; what comes into view is painted
    // at the next paint.
    virtual void ScrollContents(ASInt32 dx, ASInt32 dy) = 0;
    // Invalidates the whole window and paints it before returning.
    virtual void RedrawNow() = 0;
    // Invalidates these window rectangles (right and bottom excluded).
    virtual void Invalidate(const std::vector<AVDevRect>& rects) = 0;

    // One-shot timers of the window by id; a timer set again starts over.
    // When one fires the window calls CVqAVPageView::OnTimer(id).
    virtual void SetTimer(unsigned id, unsigned ms) = 0;
    virtual void KillTimer(unsigned id) = 0;
    // Runs work once the current message (a paint) is over.
    virtual void RunLater(std::function<void()> work) = 0;

    // A context over what the window shows, for drawing outside a paint;
    // released, the drawing shows at once. Null when there is none.
    virtual cairo_t* AcquireDrawContext() = 0;
    virtual void ReleaseDrawContext(cairo_t* cr) = 0;
    // Adds or removes an overlay shape (window coordinates), as drawing the
    // same XOR shape twice would; shows at once.
    virtual void ToggleOverlay(const vq::ui::OverlayShape& shape) = 0;
    // Adds a drawn overlay shape (untilRepaint), shown until the window
    // paints its picture anew.
    virtual void AddOverlay(const vq::ui::OverlayShape& shape) = 0;

    // Input. Where the pointer is, in client coordinates (while the window
    // hands the view a mouse message, the message's point).
    virtual AVDevPoint PointerPosition() = 0;
    // The Shift and Control bits (kAVModShift, kAVModControl) the key
    // message being handed to the view was pressed with; -1 outside one.
    // The display may have let go of Shift by the time the message is
    // handled, so the keys' state read then would be wrong.
    virtual int KeyMessageModifiers() { return -1; }
    virtual AVDevPoint ClientToScreen(AVDevPoint client) = 0;
    // The view takes the keyboard focus.
    virtual void TakeFocus() = 0;
    // Paints whatever is invalid now, before returning.
    virtual void PaintPending() = 0;
    // The modal mouse loop: captures the mouse and calls track with the
    // pointer (client coordinates) whenever it moves, and again every
    // repeatMs while it stays (0: only on moves), until the button is
    // released or Escape is pressed; meanwhile only paints and timers run.
    virtual AVTrackEnd TrackMouse(const std::function<void(AVDevPoint client)>& track, unsigned repeatMs) = 0;

    // The text box at a window point with a bold title and a plain body;
    // true when it shows.
    virtual bool OpenTextBox(ASInt32 x, ASInt32 y, const std::string& title, const std::string& body) = 0;
    virtual void HideTextBox() = 0;

    // The window of a pop-up note: a child of this window, hidden until the
    // note places it. Null where notes have no windows.
    virtual std::unique_ptr<CVqPopupViewWindow> CreatePopupWindow(CVqPopupView& note) { return nullptr; }
};

// The text box's inside: its title and body rectangles and its size, from
// the sizes the two texts measure with word breaks in a 300 by 200 box (an
// empty text measures nothing). Both texts present put the body 5 pixels
// below the title; the box is 6 pixels wider and taller than its texts, at
// least 50 wide, and the texts sit 3 pixels in. Two empty texts give an
// empty box.
struct AVTextBoxLayout {
    AVDevRect title{};
    AVDevRect body{};
    AVDevSize size;
};

inline AVTextBoxLayout LayOutTextBox(AVDevSize title, AVDevSize body)
{
    AVTextBoxLayout l;
    const bool hasTitle = title.cx > 0 && title.cy > 0;
    const bool hasBody = body.cx > 0 && body.cy > 0;
    if (!hasTitle && !hasBody)
        return l;
    if (hasTitle)
        l.title = {0, 0, title.cx, title.cy};
    if (hasBody)
        l.body = {0, 0, body.cx, body.cy};
    if (hasTitle && hasBody) {
        l.body.top += title.cy + 5;
        l.body.bottom += title.cy + 5;
    }
    const ASInt32 width = (title.cx > body.cx ? title.cx : body.cx) + 6;
    l.size.cx = width < 50 ? 50 : width;
    l.size.cy = (l.title.bottom > l.body.bottom ? l.title.bottom : l.body.bottom) + 6;
    for (AVDevRect* r : {&l.title, &l.body}) {
        if (r->right > r->left) {
            r->left += 3;
            r->top += 3;
            r->right += 3;
            r->bottom += 3;
        }
    }
    return l;
}
