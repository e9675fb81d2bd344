/*
 * Shows a painted picture with temporary marks over it, keeping the two apart so that marks can
 * come and go without painting the picture again. OverlayView holds the picture in an off-screen
 * cairo surface and the marks in an overlay list; OnPaint runs the painter only when mStale is
 * set, copies the picture to the screen and draws the marks there. Marks that work on pixels go
 * through cairo in DrawInversions, the others through DrawShape afterwards, and Compose repeats
 * that order for an image. The functions at the end ask GTK, looked up at run time, for a widget's
 * layout and minimum size.
 */
#include "platform/ui/VqUiPageView.h"

#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/settings.h>

namespace vq::ui {
namespace {

wxColour ViewColour(std::uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Both corners belong to the rectangle and may come in either order: (10,20) and (4,25) give x 4,
// y 20, width 7, height 6.
wxRect Normalised(const OverlayShape& s)
{
    const int left = std::min(s.x0, s.x1);
    const int top = std::min(s.y0, s.y1);
    return wxRect(left, top, std::abs(s.x1 - s.x0) + 1, std::abs(s.y1 - s.y0) + 1);
}

void DrawShape(wxDC& dc, const OverlayShape& s)
{
    wxPen pen(ViewColour(s.rgb), std::max(1, s.penWidth), s.kind == OverlayKind::DottedFrame ? wxPENSTYLE_DOT : wxPENSTYLE_SOLID);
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
    case OverlayKind::InvertedRegion:
    case OverlayKind::InvertedPolygon:
    case OverlayKind::InvertedQuads:
    case OverlayKind::TranslucentPolygon:
    case OverlayKind::StippledPolyline:
        break;  // done on the pixels before drawing
    }
}

// Must name the same kinds that DrawShape skips and DrawInversions paints; Compose relies on it,
// through HasShapes, to decide whether a wxDC pass is needed.
bool OnPixels(OverlayKind kind)
{
    return kind == OverlayKind::Inverted || kind == OverlayKind::InvertedRegion ||
           kind == OverlayKind::InvertedPolygon || kind == OverlayKind::InvertedQuads ||
           kind == OverlayKind::TranslucentPolygon ||
           kind == OverlayKind::StippledPolyline;
}

// Strokes the polyline with a source that is rgb on every other pixel of an
// 8 by 8 checker and transparent on the rest.
void StrokeStippled(cairo_t* cr, const OverlayShape& s)
{
    if (s.points.size() < 2)
        return;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    // Cairo requires a flush before its pixels are written directly and a mark_dirty afterwards,
    // else it may work from stale contents.
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < 8; ++x)
            row[x] = (x + y) % 2 == 0 ? (0xFF000000u | (s.rgb & 0xFFFFFFu)) : 0u;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Nearest keeps the checker's pixels either full or empty; a smoothing filter could blend
    // them.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_new_path(cr);
    // The half pixel puts the line on pixel centres, so a horizontal or vertical line of width 1
    // covers one row or column fully instead of two by half.
    for (std::size_t i = 0; i < s.points.size(); ++i)
        i == 0 ? cairo_move_to(cr, s.points[i].x + 0.5, s.points[i].y + 0.5)
               : cairo_line_to(cr, s.points[i].x + 0.5, s.points[i].y + 0.5);
    cairo_set_source(cr, pattern);
    cairo_set_line_width(cr, std::max(1, s.penWidth));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    // The context holds its own reference to the pattern, and the pattern one to the tile, so both
    // can be given up here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
}

bool HasShapes(const OverlayList& list)
{
    return std::any_of(list.Shapes().begin(), list.Shapes().end(),
                       [](const OverlayShape& s) { return !OnPixels(s.kind); });
}

void FillGround(cairo_t* cr)
{
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
    cairo_set_source_rgb(cr, ground.Red() / 255.0, ground.Green() / 255.0, ground.Blue() / 255.0);
    cairo_paint(cr);
}

// Inverts the union of quads (points four a quad, in order around each)
// once.
void InvertQuadUnion(cairo_t* cr, const std::vector<OverlayPoint>& points)
{
    // Each quad fills its own mask alternately; the masks' union is then
    // inverted once, however the quads overlap or turn.
    cairo_save(cr);
    // The quads are collected in an alpha-only group, not on the target: inverting them one by one
    // would turn overlapping parts back to their old colours.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Points left over after the last full quad are ignored: 10 points give the quads at 0 and 4,
    // and the last two are not used.
    for (std::size_t i = 0; i + 3 < points.size(); i += 4) {
        cairo_new_path(cr);
        for (std::size_t k = 0; k < 4; ++k)
            k == 0 ? cairo_move_to(cr, points[i].x, points[i].y)
                   : cairo_line_to(cr, points[i + k].x, points[i + k].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_pattern_t* mask = cairo_pop_group(cr);
    // Difference with white turns each channel c into 255 - c, so 32 becomes 223, and a second
    // pass gives 32 again. The mask limits this to the pixels the quads covered.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_restore(cr);
}

}  // namespace

// Paints the pixel kinds in three passes whatever their order in the list: inversions first, then
// translucent polygons, then stippled lines, so the later passes are not inverted. It needs the
// picture already on cr, since inverting reads what is there. Separate inverted shapes that
// overlap cancel each other where they meet.
void DrawInversions(cairo_t* cr, const OverlayList& list)
{
    cairo_save(cr);
    // Without this, pixels partly covered at an edge would be only partly inverted and leave a
    // grey seam.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (const OverlayShape& s : list.Shapes()) {
        cairo_new_path(cr);
        switch (s.kind) {
        case OverlayKind::Inverted: {
            // The fill rule left by an earlier shape does not matter here, as a single rectangle
            // fills the same under both rules.
            const wxRect r = Normalised(s);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            break;
        }
        case OverlayKind::InvertedRegion:
            // Rectangles of one orientation: the winding rule fills their
            // union once.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            // Points come in pairs, top left and bottom right, the second corner being exclusive:
            // (2,3) and (5,7) fill 3 by 4 pixels. Empty or reversed pairs are skipped, since a
            // rectangle running the other way round could cancel another under the winding rule.
            for (std::size_t i = 0; i + 1 < s.points.size(); i += 2) {
                const OverlayPoint& a = s.points[i];
                const OverlayPoint& b = s.points[i + 1];
                if (b.x > a.x && b.y > a.y)
                    cairo_rectangle(cr, a.x, a.y, b.x - a.x, b.y - a.y);
            }
            break;
        case OverlayKind::InvertedPolygon:
            // Where the outline crosses itself, parts enclosed twice stay as they were.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            for (std::size_t i = 0; i < s.points.size(); ++i)
                i == 0 ? cairo_move_to(cr, s.points[i].x, s.points[i].y)
                       : cairo_line_to(cr, s.points[i].x, s.points[i].y);
            cairo_close_path(cr);
            break;
        case OverlayKind::InvertedQuads:
            InvertQuadUnion(cr, s.points);
            // The union has been painted already, so the common fill below is passed over.
            continue;
        default:
            continue;
        }
        cairo_fill(cr);
    }
    // Back to normal painting; left at difference, the colours below would be subtracted from the
    // picture instead of laid over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const OverlayShape& s : list.Shapes()) {
        if (s.kind != OverlayKind::TranslucentPolygon || s.points.size() < 3)
            continue;
        cairo_new_path(cr);
        for (std::size_t i = 0; i < s.points.size(); ++i)
            i == 0 ? cairo_move_to(cr, s.points[i].x, s.points[i].y)
                   : cairo_line_to(cr, s.points[i].x, s.points[i].y);
        cairo_close_path(cr);
        // The polygon covers at 150 of 255, about 59 percent, so the picture shows through; an rgb
        // of 0xFF8000 gives red 1, green about 0.5 and blue 0.
        cairo_set_source_rgba(cr, ((s.rgb >> 16) & 0xFF) / 255.0, ((s.rgb >> 8) & 0xFF) / 255.0, (s.rgb & 0xFF) / 255.0,
                              150 / 255.0);
        cairo_fill(cr);
    }
    for (const OverlayShape& s : list.Shapes())
        if (s.kind == OverlayKind::StippledPolyline)
            StrokeStippled(cr, s);
    cairo_restore(cr);
}

OverlayView::OverlayView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS)
{
    // The toolkit then erases nothing before a paint, which avoids flicker; OnPaint has to cover
    // the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &OverlayView::OnPaint, this);
}

OverlayView::~OverlayView()
{
    if (mPicture)
        cairo_surface_destroy(mPicture);
}

// Returns the surface at the client size, replacing it when the size has changed. The view keeps
// ownership, and a pointer kept across a size change may refer to a destroyed surface. The size is
// at least 1 by 1 so that an empty window still has a surface to draw on.
cairo_surface_t* OverlayView::Picture()
{
    const wxSize size = GetClientSize();
    const int w = std::max(1, size.x), h = std::max(1, size.y);
    if (mPicture && cairo_image_surface_get_width(mPicture) == w && cairo_image_surface_get_height(mPicture) == h)
        return mPicture;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(fresh);
    FillGround(cr);
    // What was shown stays where it was until the painter has painted.
    if (mPicture) {
        cairo_set_source_surface(cr, mPicture, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(mPicture);
    }
    cairo_destroy(cr);
    mPicture = fresh;
    // The copied contents only bridge the gap: the next paint runs the painter at the new size.
    mStale = true;
    return mPicture;
}

// Replaces the picture by image, unscaled at the top left with the ground colour around it; a
// bitmap that is not valid leaves just the ground.
void OverlayView::SetImage(const wxBitmap& image)
{
    cairo_t* cr = cairo_create(Picture());
    FillGround(cr);
    if (image.IsOk()) {
        const wxImage pixels = image.ConvertToImage();
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels.GetWidth(), pixels.GetHeight());
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* rgb = pixels.GetData();
        for (int y = 0; y < pixels.GetHeight(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            // wxImage packs three bytes a pixel without row padding, while cairo rows are stride
            // bytes apart and hold one 32-bit value a pixel: bytes 0x12, 0x34, 0x56 become
            // 0xFF123456.
            for (int x = 0; x < pixels.GetWidth(); ++x, rgb += 3)
                row[x] = 0xFF000000u | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
        }
        cairo_surface_mark_dirty(s);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(s);
    }
    cairo_destroy(cr);
    // Cleared last because Picture sets it when it makes a new surface; left set, the painter
    // would paint over the image in the repaint below.
    mStale = false;
    RepaintNow();
}

// The rectangles limit only what is refreshed on the screen. The painter still gets the whole
// picture without a clip, and an empty list refreshes the whole window.
void OverlayView::Invalidate(const std::vector<wxRect>& rects)
{
    mStale = true;
    if (rects.empty()) {
        Refresh(false);
        return;
    }
    for (const wxRect& r : rects)
        RefreshRect(r, false);
}

void OverlayView::PaintNow()
{
    mStale = true;
    RepaintNow();
}

// For drawing on the picture outside a paint. Each context must go back through ReleaseContext,
// and soon: after a size change in between, it would still draw on the replaced surface.
cairo_t* OverlayView::AcquireContext() { return cairo_create(Picture()); }

void OverlayView::ReleaseContext(cairo_t* cr)
{
    if (!cr)
        return;
    cairo_destroy(cr);
    cairo_surface_flush(mPicture);
    // Shown as it is now: the drawing is not painted over by this paint.
    Refresh(false);
    Update();
}

bool OverlayView::ToggleOverlay(const OverlayShape& shape)
{
    const bool shown = mOverlays.Toggle(shape);
    RepaintNow();
    return shown;
}

void OverlayView::AddOverlay(const OverlayShape& shape)
{
    // The painter may call this too. OnPaint draws the list after the painter returns, so the mark
    // needs no repaint of its own, which would ask for a paint inside a paint.
    mOverlays.Add(shape);
    // Drawn while the picture is painted, it shows with this paint.
    if (!mPainting)
        RepaintNow();
}

void OverlayView::ClearOverlays()
{
    mOverlays.Clear();
    RepaintNow();
}

// Refresh only marks the window and Update has it painted before returning, so a change shows at
// once even while the caller keeps the event loop waiting. mStale is left alone: a change of
// overlays alone does not run the painter.
void OverlayView::RepaintNow()
{
    Refresh(false);
    Update();
}

// Builds what the window shows as an image, without running the painter: a stale picture is taken
// as it is, and the ground stands in where there is none.
wxImage OverlayView::Compose() const
{
    const wxSize size = GetClientSize();
    const int w = std::max(1, size.x), h = std::max(1, size.y);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(copy);
    FillGround(cr);
    if (mPicture) {
        cairo_set_source_surface(cr, mPicture, 0, 0);
        cairo_paint(cr);
    }
    DrawInversions(cr, mOverlays);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    wxImage image(w, h, false);
    const unsigned char* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            *rgb++ = static_cast<unsigned char>(row[x] >> 16);
            *rgb++ = static_cast<unsigned char>(row[x] >> 8);
            *rgb++ = static_cast<unsigned char>(row[x]);
        }
    }
    cairo_surface_destroy(copy);
    // Only marks drawn through a wxDC need the detour over a bitmap.
    if (!HasShapes(mOverlays))
        return image;
    wxBitmap withShapes(image);
    {
        // The inner block ends the DC, and with it the hold on the bitmap, before the bitmap is
        // read back.
        wxMemoryDC dc(withShapes);
        for (const OverlayShape& s : mOverlays.Shapes())
            DrawShape(dc, s);
    }
    return withShapes.ConvertToImage();
}

void OverlayView::OnPaint(wxPaintEvent&)
{
    // Comes before the test of mStale, because a changed size sets it.
    cairo_surface_t* picture = Picture();
    if (mStale && mPainter) {
        // What was drawn until this repaint goes; the painter may draw anew.
        mOverlays.DropUntilRepaint();
        cairo_t* cr = cairo_create(picture);
        mPainting = true;
        const bool painted = mPainter(cr);
        mPainting = false;
        // A painter that answers false leaves the picture stale, so the next paint calls it again.
        if (painted)
            mStale = false;
        cairo_destroy(cr);
        cairo_surface_flush(picture);
    }
    wxPaintDC dc(this);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* screen = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    // Without a cairo context to draw on, the same result is composed off screen and copied over.
    if (!screen) {
        dc.DrawBitmap(wxBitmap(Compose()), 0, 0);
        return;
    }
    cairo_save(screen);
    cairo_set_source_surface(screen, picture, 0, 0);
    cairo_paint(screen);
    // Inverts the copy on the screen, never mPicture, so taking a mark away needs no more than
    // another paint.
    DrawInversions(screen, mOverlays);
    cairo_restore(screen);
    for (const OverlayShape& s : mOverlays.Shapes())
        DrawShape(dc, s);
}

// Hands the widget the allocation it already has, so that a layout it still owes happens now
// rather than with the next frame. Does nothing when GTK's functions are not found or the window
// is not on the screen.
void LayOutNow(wxWindow* window)
{
    // Must match GtkAllocation, four ints in this order, since GTK reads and writes it through a
    // plain pointer.
    struct Allocation {
        int x, y, width, height;
    };
    using GetAllocation = void (*)(void*, Allocation*);
    using SizeAllocate = void (*)(void*, Allocation*);
    static const auto get = reinterpret_cast<GetAllocation>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
    static const auto allocate = reinterpret_cast<SizeAllocate>(dlsym(RTLD_DEFAULT, "gtk_widget_size_allocate"));
    if (!get || !allocate || !window || !window->GetHandle() || !window->IsShownOnScreen())
        return;
    Allocation a{};
    get(window->GetHandle(), &a);
    // Smaller than the toolkit's minimum, the allocation is not one a
    // layout made (a bar just shown has none yet): the next frame lays the
    // window out at its size, and an allocation below the minimum now would
    // only be refused.
    const wxSize minimum = ToolkitMinimumSize(window);
    if (a.width > 0 && a.height > 0 && a.width >= minimum.x && a.height >= minimum.y)
        allocate(window->GetHandle(), &a);
}

wxSize ToolkitMinimumSize(wxWindow* window)
{
    using SizeRequest = void (*)(void*, int, int);
    using GetSizeRequest = void (*)(void*, int*, int*);
    using Preferred = void (*)(void*, int*, int*);
    static const auto getRequest = reinterpret_cast<GetSizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_size_request"));
    static const auto setRequest = reinterpret_cast<SizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
    static const auto width = reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
    static const auto height = reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
    // Zero means no known minimum, so callers compare against nothing. It is not stored, and a
    // window asked before it has a handle is measured properly later.
    if (!getRequest || !setRequest || !width || !height || !window || !window->GetHandle())
        return {0, 0};
    // The toolkit answers with the size the program asked for last (the
    // window's own size) where that is larger: the widget's own minimum is
    // read without it. It depends on the kind of window and its style alone
    // (a bar's direction), so it is read once for each.
    static std::map<std::pair<std::string, long>, wxSize> known;
    const std::pair<std::string, long> kind{wxString(window->GetClassInfo()->GetClassName()).utf8_string(),
                                            window->GetWindowStyleFlag()};
    if (const auto found = known.find(kind); found != known.end())
        return found->second;
    void* widget = window->GetHandle();
    // GTK uses -1 for no size requested. The request is saved, lifted while the minimum is read,
    // and put back, so the window keeps the size the program asked for.
    int requestedWidth = -1, requestedHeight = -1;
    getRequest(widget, &requestedWidth, &requestedHeight);
    setRequest(widget, -1, -1);
    int minimumWidth = 0, minimumHeight = 0, natural = 0;
    width(widget, &minimumWidth, &natural);
    height(widget, &minimumHeight, &natural);
    setRequest(widget, requestedWidth, requestedHeight);
    const wxSize minimum(std::max(0, minimumWidth), std::max(0, minimumHeight));
    known.emplace(kind, minimum);
    return minimum;
}

// Grows the rectangle to the right and downwards only: 20 by 10 with a minimum of 34 by 16 becomes
// 34 by 16 at the same x and y.
wxRect AtLeastToolkitMinimum(wxWindow* window, wxRect rect)
{
    const wxSize minimum = ToolkitMinimumSize(window);
    rect.width = std::max(rect.width, minimum.x);
    rect.height = std::max(rect.height, minimum.y);
    return rect;
}

}  // namespace vq::ui
