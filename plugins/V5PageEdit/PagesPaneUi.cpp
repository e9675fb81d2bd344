/*
 * Shows the pane's current list in a wx window and turns mouse, wheel, scroll bar and key events
 * into calls on the pane. The window itself holds only the state of a press or drag; selection,
 * scroll position, marker and images stay in the object ThumbnailsPane returns. When the pane
 * reports a change, ListChanged sets the scroll bar and asks for a paint, and OnPaint reads the
 * list afresh. Idle events have the pane draw out-of-date thumbnails one by one until none is
 * left.
 */
#include "plugins/V5PageEdit/PagesPaneUi.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/window.h>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PagesPane.h"

namespace pageedit {

namespace {

// Pixels the mouse goes with the button down before a press becomes a drag.
constexpr int kDragStart = 4;
const wxColour kMarkerColour(150, 180, 250);
const wxColour kSelectionColour(51, 153, 255);

// Packs the keys into the bits the pane expects; Shift and Control together give 3.
ASUns16 Modifiers(const wxKeyboardState& s)
{
    return static_cast<ASUns16>((s.ShiftDown() ? 1 : 0) | (s.ControlDown() ? 2 : 0));
}

// The list of the current document in its own window: it paints what the
// pane's list holds, hands the input over and draws the thumbnails at idle
// time, one at a time, so a scroll, click or key is handled first.
class CPageThumbView : public wxWindow, public CPagesPane::Window {
public:
    // wxWANTS_CHARS brings keys such as Enter and the arrows to the list instead of to dialog
    // navigation. wxALWAYS_SHOW_SB disables an unneeded scroll bar rather than hiding it, so the
    // client width does not jump.
    CPageThumbView(wxWindow* parent, const char* caption)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 400),
                   wxVSCROLL | wxALWAYS_SHOW_SB | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE)
    {
        SetName(wxString::FromUTF8(caption));
        // wxAutoBufferedPaintDC needs this style; OnPaint then clears the whole background itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPageThumbView::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            const wxSize size = GetClientSize();
            // The pane's SetClient reports no change, so the scroll bar and the paint are asked
            // for here.
            ThumbnailsPane().SetClient(size.x, size.y);
            ListChanged();
            e.Skip();
        });
        Bind(wxEVT_LEFT_DOWN, &CPageThumbView::OnLeftDown, this);
        // A press soon after a click comes as a double click: it starts a
        // drag all the same.
        Bind(wxEVT_LEFT_DCLICK, &CPageThumbView::OnLeftDown, this);
        Bind(wxEVT_LEFT_UP, &CPageThumbView::OnLeftUp, this);
        Bind(wxEVT_MOTION, &CPageThumbView::OnMotion, this);
        // Once the capture is lost the button's release may never arrive, so the press ends here.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { CancelDrag(); });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
            // One notch scrolls 60 pixels: a rotation of -120 with a delta of 120 gives 1 * 3 *
            // 20, towards the end. The max prevents a division by zero.
            if (!mDragging)
                ScrollBy(-e.GetWheelRotation() / std::max(1, e.GetWheelDelta()) * 3 * 20);
        });
        Bind(wxEVT_SCROLLWIN_TOP, [this](wxScrollWinEvent&) { ThumbnailsPane().ScrollTo(0); });
        // A huge position asks for the end, so the content height need not be worked out here.
        Bind(wxEVT_SCROLLWIN_BOTTOM, [this](wxScrollWinEvent&) { ThumbnailsPane().ScrollTo(1 << 30); });
        Bind(wxEVT_SCROLLWIN_LINEUP, [this](wxScrollWinEvent&) { ScrollBy(-20); });
        Bind(wxEVT_SCROLLWIN_LINEDOWN, [this](wxScrollWinEvent&) { ScrollBy(20); });
        Bind(wxEVT_SCROLLWIN_PAGEUP, [this](wxScrollWinEvent&) { ScrollBy(-GetClientSize().y); });
        Bind(wxEVT_SCROLLWIN_PAGEDOWN, [this](wxScrollWinEvent&) { ScrollBy(GetClientSize().y); });
        Bind(wxEVT_SCROLLWIN_THUMBTRACK, [this](wxScrollWinEvent& e) { ThumbnailsPane().ScrollTo(e.GetPosition()); });
        Bind(wxEVT_SCROLLWIN_THUMBRELEASE,
             [this](wxScrollWinEvent& e) { ThumbnailsPane().ScrollTo(e.GetPosition()); });
        Bind(wxEVT_KEY_DOWN, &CPageThumbView::OnKey, this);
        Bind(wxEVT_CONTEXT_MENU, &CPageThumbView::OnContextMenu, this);
        Bind(wxEVT_IDLE, &CPageThumbView::OnIdle, this);
        ThumbnailsPane().SetWindow(this);
    }
    // The pane is static and holds a plain pointer, which would otherwise be left pointing at a
    // destroyed window.
    ~CPageThumbView() override { ThumbnailsPane().SetWindow(nullptr); }

    void ListChanged() override
    {
        const PageList* list = ThumbnailsPane().Current();
        // Without a list the range equals the thumb size, which leaves nothing to scroll.
        if (list)
            SetScrollbar(wxVERTICAL, list->model.Scroll(), list->model.ClientHeight(), list->model.ContentHeight());
        else
            SetScrollbar(wxVERTICAL, 0, 1, 1);
        Refresh(false);
    }

private:
    void ScrollBy(int dy)
    {
        if (const PageList* list = ThumbnailsPane().Current())
            ThumbnailsPane().ScrollTo(list->model.Scroll() + dy);
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const PageList* list = ThumbnailsPane().Current();
        if (!list)
            return;
        const CPageThumbModel& m = list->model;
        const int size = m.Size();
        const auto [first, last] = m.VisibleRange();
        dc.SetFont(GetFont());
        // A range that starts below zero paints nothing.
        for (int i = first; i >= 0 && i <= last; ++i) {
            const ThumbRect r = m.IconRect(i);
            const auto& pixels = list->images[i];
            // An image is used only if it fits the current size, 10000 pixels for size 100. An
            // empty one, not drawn yet, gets a grey square.
            if (pixels.size() == static_cast<std::size_t>(size) * size) {
                wxImage image(size, size, false);
                unsigned char* rgb = image.GetData();
                // Splits each pixel into the three bytes wxImage stores: 0x3399FF becomes 0x33,
                // 0x99, 0xFF.
                for (std::uint32_t p : pixels) {
                    *rgb++ = static_cast<unsigned char>(p >> 16);
                    *rgb++ = static_cast<unsigned char>(p >> 8);
                    *rgb++ = static_cast<unsigned char>(p);
                }
                dc.DrawBitmap(wxBitmap(image), r.left, r.top);
            } else {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
                dc.DrawRectangle(r.left, r.top, size, size);
            }
            const wxString label = wxString::Format("%d", i + 1);
            const wxSize extent = dc.GetTextExtent(label);
            // Centres the page number under the picture: left 10, right 110 and a text width of 20
            // give lx = 50.
            const int lx = (r.left + r.right - extent.x) / 2, ly = r.bottom + 4;
            if (m.IsSelected(i)) {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(kSelectionColour, 3));
                dc.DrawRectangle(r.left - 2, r.top - 2, size + 4, size + 4);
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(kSelectionColour));
                dc.DrawRectangle(lx - 3, ly - 1, extent.x + 6, extent.y + 2);
                dc.SetTextForeground(*wxWHITE);
            } else {
                dc.SetTextForeground(*wxBLACK);
            }
            dc.DrawText(label, lx, ly);
        }
        // Painted last, so that it lies over the thumbnails.
        const ThumbRect marker = ThumbnailsPane().Marker();
        if (!marker.Empty()) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kMarkerColour));
            dc.DrawRectangle(marker.left, marker.top, marker.right - marker.left, marker.bottom - marker.top);
        }
    }

    void OnLeftDown(wxMouseEvent& e)
    {
        SetFocus();
        mDown = true;
        mDragging = false;
        mStart = e.GetPosition();
        // The permission is read once for each press, not at every mouse move.
        mCanDrag = ThumbnailsPane().CanDrag();
        // With the mouse captured, the release arrives here even when it happens outside the
        // window.
        if (!HasCapture())
            CaptureMouse();
        ThumbnailsPane().Press(e.GetX(), e.GetY(), Modifiers(e));
    }

    void OnMotion(wxMouseEvent& e)
    {
        if (!mDown || !mCanDrag || !e.LeftIsDown())
            return;
        const PageList* list = ThumbnailsPane().Current();
        if (!mDragging) {
            const wxPoint d = e.GetPosition() - mStart;
            // The distance is the sum of both axes: 2 across and 1 down is still a click, 2 and 2
            // start a drag. An empty selection leaves nothing to drag.
            if (std::abs(d.x) + std::abs(d.y) < kDragStart || !list || list->model.Selection().empty())
                return;
            mDragging = true;
        }
        if (!GetClientRect().Contains(e.GetPosition())) {
            // Out of the list: the drag ends with nothing moved.
            CancelDrag();
            return;
        }
        const bool several = list && list->model.Selection().size() > 1;
        SetCursor(wxCursor(several ? wxCURSOR_SIZING : wxCURSOR_HAND));
        ThumbnailsPane().DragOver(e.GetX(), e.GetY());
    }

    void OnLeftUp(wxMouseEvent& e)
    {
        if (HasCapture())
            ReleaseMouse();
        SetCursor(wxNullCursor);
        // The flags are copied and reset before the pane is called, so anything handled during the
        // drop sees no drag in progress.
        const bool wasDown = mDown, dragged = mDragging;
        mDown = mDragging = false;
        // After CancelDrag has cleared mDown, the button's release does nothing.
        if (!wasDown)
            return;
        if (dragged)
            ThumbnailsPane().DropAt(e.GetX(), e.GetY());
        else
            ThumbnailsPane().Release(e.GetX(), e.GetY());
    }

    void CancelDrag()
    {
        // When the capture is already lost there is none to release.
        if (HasCapture())
            ReleaseMouse();
        SetCursor(wxNullCursor);
        const bool dragged = mDragging;
        mDown = mDragging = false;
        if (dragged)
            ThumbnailsPane().EndDrag();
    }

    void OnKey(wxKeyEvent& e)
    {
        ASUns16 key = 0;
        switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: key = kAVKeyReturn; break;
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE: key = kAVKeyDelete; break;
        case WXK_LEFT: key = kAVKeyLeft; break;
        case WXK_RIGHT: key = kAVKeyRight; break;
        case WXK_UP: key = kAVKeyUp; break;
        case WXK_DOWN: key = kAVKeyDown; break;
        case WXK_HOME: key = kAVKeyHome; break;
        case WXK_END: key = kAVKeyEnd; break;
        case WXK_PAGEUP: key = kAVKeyPageUp; break;
        case WXK_PAGEDOWN: key = kAVKeyPageDown; break;
        // Keys the list does not use go on to wx for its own handling.
        default: e.Skip(); return;
        }
        ThumbnailsPane().Key(key, Modifiers(e));
    }

    void OnContextMenu(wxContextMenuEvent& e)
    {
        wxPoint at = e.GetPosition();
        // wx gives this position when the menu was asked for from the keyboard; the client area's
        // top left corner stands in for it.
        if (at == wxDefaultPosition)
            at = ClientToScreen(wxPoint(0, 0));
        // The event carries screen coordinates, which the popup below takes as they are, but
        // ContextClick needs client ones.
        const wxPoint local = ScreenToClient(at);
        const bool onThumbnail = ThumbnailsPane().ContextClick(local.x, local.y);
        // The thumbnail clicked shows selected before the menu holds the screen.
        Update();
        try {
            if (const AVMenu menu = ThumbMenu(onThumbnail))
                vq::hft::VqAVMenuDoPopUp(menu, at.x, at.y);
        } catch (...) {
        }
    }

    void OnIdle(wxIdleEvent& e)
    {
        // A hidden list costs no rendering, and a drag is not slowed by it.
        if (!IsShownOnScreen() || mDragging)
            return;
        bool drawn = false;
        // An exception leaves drawn false, so no further idle event is asked for and a failing
        // page cannot keep the loop running.
        try {
            drawn = ThumbnailsPane().DrawNext();
        } catch (...) {
        }
        if (drawn) {
            Refresh(false);
            // Without this, the next thumbnail would wait until some other event brought idle time
            // again.
            e.RequestMore();
        }
    }

    // True from a press in this window until its release or CancelDrag; mDragging is set only
    // while this holds.
    bool mDown = false;
    bool mDragging = false;
    bool mCanDrag = false;
    wxPoint mStart;
};

}  // namespace

// Returns null when no window can be made for the parent. Otherwise parent has to be a wxWindow,
// since the cast checks nothing, and that parent destroys the new window along with itself.
void* MakePagesPaneWindow(void* parent, const char* caption)
{
    if (!plugshell::CanMakeWindow(parent))
        return nullptr;
    return new CPageThumbView(static_cast<wxWindow*>(parent), caption);
}

}  // namespace pageedit
