#include "platform/ui/VqUiPageView.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace vq::ui {
namespace {

wxColour Colour(std::uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

wxRect Normalised(const OverlayShape& s)
{
    const int left = std::min(s.x0, s.x1);
    const int top = std::min(s.y0, s.y1);
    return wxRect(left, top, std::abs(s.x1 - s.x0) + 1, std::abs(s.y1 - s.y0) + 1);
}

// Inverts the pixels of rect inside image, as XOR with white would.
void Invert(wxImage& image, const wxRect& rect)
{
    const wxRect r = rect.Intersect(wxRect(image.GetSize()));
    unsigned char* data = image.GetData();
    for (int y = r.y; y < r.GetBottom() + 1; ++y) {
        unsigned char* p = data + (static_cast<std::size_t>(y) * image.GetWidth() + r.x) * 3;
        for (int x = 0; x < r.width * 3; ++x)
            p[x] = static_cast<unsigned char>(255 - p[x]);
    }
}

void DrawShape(wxDC& dc, const OverlayShape& s)
{
    wxPen pen(Colour(s.rgb), std::max(1, s.penWidth), s.kind == OverlayKind::DottedFrame ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID);
    dc.SetPen(pen);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    switch (s.kind) {
    case OverlayKind::Line:
        dc.DrawLine(s.x0, s.y0, s.x1, s.y1);
        break;
    case OverlayKind::Frame:
    case OverlayKind::DottedFrame:
        dc.DrawRectangle(Normalised(s));
        break;
    case OverlayKind::Ellipse:
        dc.DrawEllipse(Normalised(s));
        break;
    case OverlayKind::Polyline:
        if (s.points.size() >= 2) {
            std::vector<wxPoint> pts;
            for (const OverlayPoint& p : s.points)
                pts.emplace_back(p.x, p.y);
            dc.DrawLines(static_cast<int>(pts.size()), pts.data());
        }
        break;
    case OverlayKind::Inverted:
        break;  // done on the pixels before drawing
    }
}

}  // namespace

OverlayView::OverlayView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &OverlayView::OnPaint, this);
}

void OverlayView::SetImage(const wxBitmap& image)
{
    mImage = image;
    RepaintNow();
}

bool OverlayView::ToggleOverlay(const OverlayShape& shape)
{
    const bool shown = mOverlays.Toggle(shape);
    RepaintNow();
    return shown;
}

void OverlayView::ClearOverlays()
{
    mOverlays.Clear();
    RepaintNow();
}

void OverlayView::RepaintNow()
{
    Refresh(false);
    Update();
}

wxImage OverlayView::Compose() const
{
    const wxSize size = GetClientSize();
    wxBitmap target(std::max(1, size.x), std::max(1, size.y), 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
        dc.Clear();
        if (mImage.IsOk())
            dc.DrawBitmap(mImage, 0, 0);
    }
    wxImage image = target.ConvertToImage();
    for (const OverlayShape& s : mOverlays.Shapes()) {
        if (s.kind == OverlayKind::Inverted)
            Invert(image, Normalised(s));
    }
    wxBitmap withInversions(image);
    {
        wxMemoryDC dc(withInversions);
        for (const OverlayShape& s : mOverlays.Shapes())
            DrawShape(dc, s);
    }
    return withInversions.ConvertToImage();
}

void OverlayView::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(wxBitmap(Compose()), 0, 0);
}

}  // namespace vq::ui
