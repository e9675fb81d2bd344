#pragma once
// The drawing surface of a page view: a retained picture of what the view
// shows (a cairo image surface the size of the window), with the overlay
// list drawn on top of it at every paint. The picture is painted again by
// the view's painter when it was invalidated; drawing outside a paint goes
// into the picture and shows at once, until the next paint covers it.
// Toggling an overlay shape repaints at once, as the XOR drawing it stands
// for would show at once. It takes every key, Tab and the arrows included,
// so the view decides what they do.

#include <functional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/ui/model/VqUiOverlay.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vq::ui {

class OverlayView : public wxWindow {
public:
    OverlayView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~OverlayView() override;

    // Paints the picture (a context over it, the window's size); false
    // leaves the picture as it was.
    using Painter = std::function<bool(cairo_t* cr)>;
    void SetPainter(Painter painter) { mPainter = std::move(painter); }

    // The picture becomes image (shared drawing, not kept).
    void SetImage(const wxBitmap& image);
    // The picture is out of date: these window rectangles (all of it when
    // none are given) repaint at the next paint.
    void Invalidate(const std::vector<wxRect>& rects = {});
    // Invalidates everything and paints before returning.
    void PaintNow();

    // A context over the picture for drawing outside a paint; releasing it
    // shows the drawing at once.
    cairo_t* AcquireContext();
    void ReleaseContext(cairo_t* cr);

    // Adds or removes shape (see OverlayList::Toggle) and repaints now.
    bool ToggleOverlay(const OverlayShape& shape);
    // Adds a drawn shape (untilRepaint) and shows it: at once, or with the
    // paint under way when the painter draws it.
    void AddOverlay(const OverlayShape& shape);
    void ClearOverlays();
    const OverlayList& Overlays() const { return mOverlays; }

    // What a paint shows: the picture with the overlays on it, the size of
    // the client area.
    wxImage Compose() const;

private:
    void OnPaint(wxPaintEvent& event);
    void RepaintNow();
    // The picture at the client size (a new one is filled with the ground).
    cairo_surface_t* Picture();

    Painter mPainter;
    cairo_surface_t* mPicture = nullptr;
    bool mStale = true;
    bool mPainting = false;
    OverlayList mOverlays;
};

// Inverts, on cr, the pixels the inverted overlays of list cover, lays the
// translucent ones over them and strokes the stippled ones.
void DrawInversions(cairo_t* cr, const OverlayList& list);

// Lays window out now as the toolkit's next frame would, where it has a
// layout pending (a scroll bar whose thumb moved). A paint forced before
// that frame draws every invalid part of the frame with the layout made
// last: the thumb where it was, and nothing draws it again after.
void LayOutNow(wxWindow* window);

// The smallest size the toolkit lays window out at, whatever size the
// program gave it (0 by 0 where the toolkit does not tell). Given less, a
// scroll bar is laid out wrong and the toolkit complains
// ("gtk_box_gadget_distribute: assertion 'size >= 0' failed").
wxSize ToolkitMinimumSize(wxWindow* window);
// rect, grown where it is smaller than window's toolkit minimum; its
// top-left corner stays. What lies outside the parent is cut off there.
wxRect AtLeastToolkitMinimum(wxWindow* window, wxRect rect);

}  // namespace vq::ui
