#pragma once
// The drawing surface of a page view: a cached image of the page, with the
// overlay list drawn on top of it at every paint. Toggling an overlay shape
// repaints at once, as the XOR drawing it stands for would show at once.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/ui/model/VqUiOverlay.h"

namespace vq::ui {

class OverlayView : public wxWindow {
public:
    OverlayView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The page image drawn under the overlays (shared, not copied).
    void SetImage(const wxBitmap& image);
    // Adds or removes shape (see OverlayList::Toggle) and repaints now.
    bool ToggleOverlay(const OverlayShape& shape);
    void ClearOverlays();
    const OverlayList& Overlays() const { return mOverlays; }

    // What a paint shows: the image with the overlays on it, size of the
    // client area; the background fills where the image does not reach.
    wxImage Compose() const;

private:
    void OnPaint(wxPaintEvent& event);
    void RepaintNow();

    wxBitmap mImage;
    OverlayList mOverlays;
};

}  // namespace vq::ui
