// The page view's drawing services for tools, annotation handlers and
// plug-ins. They draw into the paint's device context while the view paints
// and otherwise into what the window shows, which the next paint covers.
// Inverting outside a paint toggles an overlay of the window instead, so
// that inverting twice restores the picture as XOR drawing would.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageDrawnBox.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRenderer.h"

using namespace vq::hft;

namespace {

constexpr ASInt32 kHandleSize = 6;

using AnnotFocusProc = void (*)(AVAnnotHandler handler, CosObj annot, AVPageView view);

// A colour component 0..1 in 16.16 as a byte, truncated.
double ColorChannel(ASFixed value)
{
    const double v = std::trunc(std::clamp(value / 65536.0, 0.0, 1.0) * 255.0);
    return v / 255.0;
}

void Require(const void* pointer)
{
    if (!pointer)
        VqAVRaise(kVqErrViewerBadRecord);
}

// The quarter turns (0 to 3, counter-clockwise) by which a matrix turns
// the x axis, rounded to the nearest.
ASInt32 QuarterTurns(const ASFixedMatrix& m)
{
    if (m.a == 0 && m.b == 0)
        return 0;
    const double turns = std::atan2(static_cast<double>(m.b), static_cast<double>(m.a)) / (std::acos(-1.0) / 2);
    return ((static_cast<ASInt32>(std::lround(turns)) % 4) + 4) % 4;
}

CosObj DictOf(CosObj form)
{
    return VqCosObjGetType(form) == CosStream ? VqCosStreamDict(form) : form;
}

// count numbers of an array entry; false when the entry is not an array of
// at least that many.
bool ReadNumbers(CosObj dict, const char* key, ASFixed* out, int count)
{
    const CosObj array = VqCosDictGet(dict, VqASAtomFromString(key));
    if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) < count)
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = VqCosFixedValue(VqCosArrayGet(array, i));
    return true;
}

// A form's BBox, required, and its Matrix, the identity when absent; false
// when either cannot be read.
bool GetFormBBoxAndMatrix(CosObj form, ASFixedRect* box, ASFixedMatrix* matrix)
{
    try {
        const CosObj dict = DictOf(form);
        ASFixed b[4] = {};
        ASFixed m[6] = {ASFixedOne, 0, 0, ASFixedOne, 0, 0};
        const bool hasMatrix = VqCosDictKnown(dict, VqASAtomFromString("Matrix"));
        if (!ReadNumbers(dict, "BBox", b, 4) || (hasMatrix && !ReadNumbers(dict, "Matrix", m, 6)))
            return false;
        *box = {b[0], b[1], b[2], b[3]};
        *matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Where a service draws: the paint's context, else one over the window's
// picture that shows when the service is done; none without a window.
class CVqAVPageView::DrawContext {
public:
    explicit DrawContext(CVqAVPageView& view) : mView(view)
    {
        if (view.m_drawDC) {
            mCr = view.m_drawDC;
        } else if (view.mWindow) {
            mCr = view.mWindow->AcquireDrawContext();
            mOwned = mCr != nullptr;
        }
        if (mCr) {
            cairo_save(mCr);
            cairo_set_antialias(mCr, CAIRO_ANTIALIAS_NONE);
        }
    }
    ~DrawContext()
    {
        if (!mCr)
            return;
        cairo_restore(mCr);
        if (mOwned)
            mView.mWindow->ReleaseDrawContext(mCr);
    }
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    cairo_t* Get() const { return mCr; }
    void UseColor(const PDColorValue& c) const
    {
        if (c.space == 0)
            cairo_set_source_rgb(mCr, ColorChannel(c.value[0]), ColorChannel(c.value[0]), ColorChannel(c.value[0]));
        else if (c.space == 1)
            cairo_set_source_rgb(mCr, ColorChannel(c.value[0]), ColorChannel(c.value[1]), ColorChannel(c.value[2]));
        else
            cairo_set_source_rgb(mCr, 0, 0, 0);
    }

private:
    CVqAVPageView& mView;
    cairo_t* mCr = nullptr;
    bool mOwned = false;
};

void CVqAVPageView::DrawRect(const AVDevRect* rect)
{
    Require(rect);
    if (!Record(m_activePage))
        return;
    const AVDevRect w = DeviceToWindow(*rect);
    // Right and bottom edges included.
    if (w.right + 1 <= w.left || w.bottom + 1 <= w.top)
        return;
    DrawContext dc(*this);
    if (!dc.Get())
        return;
    dc.UseColor(m_color);
    cairo_rectangle(dc.Get(), w.left, w.top, w.right + 1 - w.left, w.bottom + 1 - w.top);
    cairo_fill(dc.Get());
}

void CVqAVPageView::DrawRectOutline(const AVDevRect* rect, ASInt32 width, const ASFixed* dashes, ASInt32 dashCount)
{
    Require(rect);
    if (dashCount > 0)
        Require(dashes);
    if (width < 1 || !Record(m_activePage))
        return;
    AVDevRect w = DeviceToWindow(*rect);
    if (width == 2) {
        ++w.left;
        ++w.top;
    } else if (width == 3) {
        ++w.left;
        ++w.top;
        --w.right;
        --w.bottom;
    }
    DrawContext dc(*this);
    cairo_t* cr = dc.Get();
    if (!cr)
        return;
    dc.UseColor(m_color);
    cairo_set_line_width(cr, width);
    // A pen of odd width centred on a pixel covers whole pixels.
    const double off = width % 2 ? 0.5 : 0.0;
    const double l = w.left + off, t = w.top + off, r = w.right + off, b = w.bottom + off;
    if (dashCount <= 0) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_move_to(cr, l, t);
        cairo_line_to(cr, r, t);
        cairo_line_to(cr, r, b);
        cairo_line_to(cr, l, b);
        cairo_close_path(cr);
        cairo_stroke(cr);
        return;
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Two edges at a time, from one end, starting with a drawn dash; the
    // dash lengths repeat. A length below one pixel counts as one, so a
    // hostile array cannot stall the walk.
    auto walk = [&](ASInt32 from, ASInt32 to, auto&& segment) {
        ASInt32 pos = from;
        bool drawn = true;
        for (ASInt32 k = 0; pos < to; ++k) {
            const ASInt32 length = std::max<ASInt32>(1, dashes[k % dashCount] / 65536);
            const ASInt32 end = std::min<long long>(static_cast<long long>(pos) + length, to);
            if (drawn)
                segment(pos, end);
            drawn = !drawn;
            pos = end;
        }
    };
    walk(w.left, w.right, [&](ASInt32 a, ASInt32 z) {
        cairo_move_to(cr, a, t);
        cairo_line_to(cr, z, t);
        cairo_move_to(cr, a, b);
        cairo_line_to(cr, z, b);
    });
    walk(w.top, w.bottom, [&](ASInt32 a, ASInt32 z) {
        cairo_move_to(cr, l, a);
        cairo_line_to(cr, l, z);
        cairo_move_to(cr, r, a);
        cairo_line_to(cr, r, z);
    });
    cairo_stroke(cr);
}

void CVqAVPageView::DrawRectWithHandles(const AVDevRect* rect, bool midpoints, bool thin, const ASFixed* dashes,
                                        ASInt32 dashCount)
{
    Require(rect);
    if (!Record(m_activePage))
        return;
    DrawRectOutline(rect, thin ? 1 : 2, dashes, dashCount);
    const ASInt32 l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    const ASInt32 s = kHandleSize;
    std::vector<AVDevRect> handles = {{l, t, l + s, t + s}, {r - s, t, r, t + s}, {l, b - s, l + s, b}, {r - s, b - s, r, b}};
    if (midpoints) {
        const ASInt32 cx = (l + r) / 2, cy = (t + b) / 2;
        handles.insert(handles.end(), {{l, cy - 3, l + s, cy + 3},
                                       {cx - 3, t, cx + 3, t + s},
                                       {r - s, cy - 3, r, cy + 3},
                                       {cx - 3, b - s, cx + 3, b}});
    }
    for (const AVDevRect& h : handles)
        DrawRect(&h);
}

void CVqAVPageView::DrawPolygon(const ASInt32* xs, const ASInt32* ys, ASInt32 count, bool outline)
{
    Require(xs);
    Require(ys);
    if (count <= 0)
        VqAVRaise(kVqErrViewerBadRecord);
    if (!Record(m_activePage))
        return;
    DrawContext dc(*this);
    cairo_t* cr = dc.Get();
    if (!cr)
        return;
    const AVDevRect shift = DeviceToWindow({0, 0, 0, 0});
    for (ASInt32 i = 0; i < count; ++i) {
        const double x = xs[i] + shift.left + 0.5, y = ys[i] + shift.top + 0.5;
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    dc.UseColor(m_color);
    if (outline) {
        // Back to the first point, dashed, one pixel wide, flat ends.
        cairo_line_to(cr, xs[0] + shift.left + 0.5, ys[0] + shift.top + 0.5);
        const double dash[] = {18, 6};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        return;
    }
    // Filled by the alternate rule; the context's pen (black, one pixel)
    // draws the edge.
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void CVqAVPageView::InvertWindowRects(const std::vector<AVDevRect>& rects)
{
    if (rects.empty())
        return;
    if (m_drawDC) {
        DrawContext dc(*this);
        cairo_t* cr = dc.Get();
        for (const AVDevRect& r : rects)
            if (r.right > r.left && r.bottom > r.top)
                cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Rectangles of one orientation fill their union once.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        return;
    }
    if (!mWindow)
        return;
    vq::ui::OverlayShape shape;
    shape.kind = vq::ui::OverlayKind::InvertedRegion;
    for (const AVDevRect& r : rects) {
        shape.points.push_back({r.left, r.top});
        shape.points.push_back({r.right, r.bottom});
    }
    mWindow->ToggleOverlay(shape);
}

void CVqAVPageView::InvertRect(const AVDevRect* rect)
{
    Require(rect);
    if (!Record(m_activePage))
        return;
    InvertWindowRects({DeviceToWindow(*rect)});
}

void CVqAVPageView::InvertRectOutline(const AVDevRect* rect)
{
    Require(rect);
    if (!Record(m_activePage))
        return;
    // The rectangle enlarged by one at right and bottom, less its inside
    // shrunk by one: four strips whose union is the frame.
    const AVDevRect w = DeviceToWindow(*rect);
    const ASInt32 l = w.left, t = w.top, r = w.right, b = w.bottom;
    InvertWindowRects({{l, t, r + 1, t + 1}, {l, b, r + 1, b + 1}, {l, t + 1, l + 1, b}, {r, t + 1, r + 1, b}});
}

void CVqAVPageView::InvertQuad(const ASFixedQuad* quad)
{
    Require(quad);
    if (!Record(m_activePage))
        return;
    // Through the first, second, fourth and third corner: around the quad.
    const ASFixedPoint corners[] = {quad->tl, quad->tr, quad->br, quad->bl};
    std::vector<vq::ui::OverlayPoint> points;
    for (const ASFixedPoint& c : corners) {
        ASInt32 x = 0, y = 0;
        PagePointToDevice(&c, &x, &y);
        const AVDevRect w = DeviceToWindow({x, y, x, y});
        points.push_back({w.left, w.top});
    }
    if (m_drawDC) {
        DrawContext dc(*this);
        cairo_t* cr = dc.Get();
        for (std::size_t i = 0; i < points.size(); ++i)
            i == 0 ? cairo_move_to(cr, points[i].x, points[i].y) : cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        return;
    }
    if (!mWindow)
        return;
    vq::ui::OverlayShape shape;
    shape.kind = vq::ui::OverlayKind::InvertedPolygon;
    shape.points = points;
    mWindow->ToggleOverlay(shape);
}

void CVqAVPageView::NudgeRectImage(const AVDevRect* rect, bool down)
{
    Require(rect);
    if (!Record(m_activePage) || !mWindow)
        return;
    AVDevRect d = *rect;
    ++d.left;
    ++d.top;
    const AVDevRect w = DeviceToWindow(d);
    const ASInt32 width = w.right - w.left, height = w.bottom - w.top;
    if (width <= 0 || height <= 0)
        return;
    // Always on what the window shows: the picture inside the rectangle
    // moves two pixels, and the band it leaves turns black.
    cairo_t* cr = mWindow->AcquireDrawContext();
    if (!cr)
        return;
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* bc = cairo_create(band);
    cairo_set_source_rgb(bc, 0, 0, 0);
    cairo_paint(bc);
    const double shift = down ? 2 : -2;
    // Only the rectangle's own pixels move in.
    cairo_rectangle(bc, shift, shift, width, height);
    cairo_clip(bc);
    cairo_set_source_surface(bc, cairo_get_target(cr), -w.left + shift, -w.top + shift);
    cairo_paint(bc);
    cairo_destroy(bc);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, band, w.left, w.top);
    cairo_rectangle(cr, w.left, w.top, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(band);
    mWindow->ReleaseDrawContext(cr);
}

void CVqAVPageView::InvalidateRect(const AVDevRect* rect)
{
    const PageViewPage* r = Record(m_activePage);
    if (!r)
        return;
    AVDevRect d{};
    if (rect)
        d = *rect;
    else
        GetAperture(&d);
    m_invalidRects.push_back({d.left + r->x, d.top + r->y, d.right + r->x, d.bottom + r->y});
}

void CVqAVPageView::FlushInvalidRects()
{
    std::vector<AVDevRect> pending;
    pending.swap(m_invalidRects);
    if (pending.empty() || !mWindow)
        return;
    const AVDevPoint scroll = GetScrollPosition();
    std::vector<AVDevRect> rects;
    for (const AVDevRect& p : pending)
        rects.push_back({p.left - scroll.x, p.top - scroll.y, p.right + 1 - scroll.x, p.bottom + 1 - scroll.y});
    mWindow->Invalidate(rects);
}

std::vector<AVDevRect> CVqAVPageView::TextRects(PDTextSelect selection)
{
    struct Collect {
        CVqAVPageView* view;
        std::vector<AVDevRect> rects;
    } collect{this, {}};
    auto proc = [](void* clientData, ASInt32, ASFixedQuad quad) -> ASBool {
        auto* c = static_cast<Collect*>(clientData);
        const ASFixedPoint corners[] = {quad.tl, quad.tr, quad.bl, quad.br};
        AVDevRect box{};
        for (int i = 0; i < 4; ++i) {
            ASInt32 x = 0, y = 0;
            c->view->PagePointToDevice(&corners[i], &x, &y);
            box = i == 0 ? AVDevRect{x, y, x, y}
                         : AVDevRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                                     std::max(box.bottom, y)};
        }
        c->rects.push_back(c->view->DeviceToWindow(box));
        return true;
    };
    VqPDTextSelectEnumQuads(selection, proc, &collect);
    return collect.rects;
}

void CVqAVPageView::HighlightText(PDTextSelect selection)
{
    Require(selection);
    if (!Record(m_activePage))
        return;
    InvertWindowRects(TextRects(selection));
}

void CVqAVPageView::InvalidateText(PDTextSelect selection)
{
    Require(selection);
    if (!Record(m_activePage))
        return;
    const std::vector<AVDevRect> rects = TextRects(selection);
    if (!rects.empty() && mWindow)
        mWindow->Invalidate(rects);
}

void CVqAVPageView::DrawCosObj(CosObj form, const AVDevRect* rect)
{
    const ASFixedMatrix identity{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    DrawCosObjEx(form, rect, &identity);
}

void CVqAVPageView::DrawCosObjEx(CosObj form, const AVDevRect* rect, const ASFixedMatrix* matrix)
{
    Require(rect);
    Require(matrix);
    const PageViewPage* record = Record(m_activePage);
    if (!record || !record->page)
        return;
    CVqAVRenderer& renderer = Renderer();
    if (!renderer.loadForm || !renderer.renderForm)
        return;
    DrawContext dc(*this);
    if (!dc.Get())
        return;
    VFRDocument loaded = nullptr;
    VFRForm vform = nullptr;
    try {
        const ASInt32 pageRotate = ((VqPDPageGetRotate(record->page) % 360) + 360) % 360;
        ASFixedRect crop{};
        vq::PageDrawnBox(record->page, &crop);
        AVDevRect D{};
        PageRectToDevice(&crop, &D);
        const CosDoc formDoc = VqCosObjGetDoc(form);
        const bool own = formDoc == VqPDDocGetCosDoc(mSite.ViewPDDoc());
        ASFixedRect bbox{};
        ASFixedMatrix formMatrix{};
        if (!GetFormBBoxAndMatrix(form, &bbox, &formMatrix))
            return;
        ASFixedRect turned{};
        VqASFixedMatrixTransformRect(&turned, &formMatrix, &bbox);
        const ASInt32 a = (pageRotate + GetRotationDegrees()) % 360;
        // A caller's matrix that turns the form back by quarter turns (the
        // appearance matrix of an annotation that does not turn with the
        // page) leaves it turned by what remains: upright when it undoes the
        // page's and the view's turn. The form's box fills the rectangle as
        // it stands then.
        const ASInt32 undone = QuarterTurns(*matrix) * 90;
        const ASInt32 shown = ((a - undone) % 360 + 360) % 360;
        const AVDevRect R = *rect;
        const AVDevPoint scroll = GetScrollPosition();
        ASInt32 ax = record->x - scroll.x, ay = record->y - scroll.y;
        switch (shown) {
        case 90: ax += R.left; ay += R.top; break;
        case 180: ax += R.right; ay += R.top; break;
        case 270: ax += R.right; ay += R.bottom; break;
        default: ax += R.left; ay += R.bottom; break;
        }
        // The box's size on the device, unrounded, so that the form covers
        // the rectangle exactly: scaled by a rounded size it would reach up
        // to a pixel past it, where no repaint of the rectangle reaches.
        const double boxW = std::fabs(static_cast<double>(turned.right) - turned.left) / 65536.0;
        const double boxH = std::fabs(static_cast<double>(turned.top) - turned.bottom) / 65536.0;
        double ew = (a % 180 == 0 ? boxW : boxH) * Dpi(true) * m_zoom / 72.0;
        double eh = (a % 180 == 0 ? boxH : boxW) * Dpi(false) * m_zoom / 72.0;
        if (shown % 180 != a % 180)
            std::swap(ew, eh);  // the box stands the other way round from the page's
        if (!(ew >= 0.5) || !(eh >= 0.5))
            return;
        const double sx = static_cast<double>(R.right - R.left) / ew;
        const double sy = static_cast<double>(R.bottom - R.top) / eh;
        const double kx = Dpi(true) * m_zoom / 72.0 * sx;
        const double ky = Dpi(false) * m_zoom / 72.0 * sy;
        const ASDoubleMatrix caller{matrix->a / 65536.0, matrix->b / 65536.0, matrix->c / 65536.0,
                                    matrix->d / 65536.0, matrix->h / 65536.0, matrix->v / 65536.0};
        const ASDoubleMatrix flip{1, 0, 0, -1, 0, 0};
        ASDoubleMatrix m{};
        VqASDoubleMatrixConcat(&m, &flip, &caller);
        ASDoubleMatrix scaled{};
        VqASDoubleMatrixScale(&scaled, &m, kx, ky);
        ASDoubleMatrix turnedM{};
        VqASDoubleMatrixRotate(&turnedM, &scaled, -a);
        // The BBox's lower-left corner, not the form's origin, goes to the
        // anchor: appearances often have their BBox where Rect is.
        const double bx = std::min(turned.left, turned.right) / 65536.0;
        const double by = std::min(turned.bottom, turned.top) / 65536.0;
        turnedM.h += ax - D.left - (turnedM.a * bx + turnedM.c * by);
        turnedM.v += ay - D.top - (turnedM.b * bx + turnedM.d * by);
        const float values[6] = {static_cast<float>(turnedM.a), static_cast<float>(turnedM.b),
                                 static_cast<float>(turnedM.c), static_cast<float>(turnedM.d),
                                 static_cast<float>(turnedM.h), static_cast<float>(turnedM.v)};
        // The view's own renderer document serves forms of its document;
        // any other is loaded for the drawing and closed after it.
        VFRDocument rdoc = own ? m_renderDoc : nullptr;
        if (!rdoc) {
            if (!renderer.loadDocument)
                return;
            rdoc = loaded = renderer.loadDocument(formDoc);
        }
        vform = renderer.loadForm(rdoc, &form);
        cairo_set_antialias(dc.Get(), CAIRO_ANTIALIAS_DEFAULT);
        renderer.renderForm(dc.Get(), vform, values);
    } catch (...) {
    }
    if (vform && renderer.closeForm)
        VqAVGuardedCall([&] { renderer.closeForm(vform); });
    if (loaded && renderer.closeDocument)
        VqAVGuardedCall([&] { renderer.closeDocument(loaded); });
}

void CVqAVPageView::GetAppearanceMatrix(ASInt32 flags, CosObj form, ASFixedMatrix* out)
{
    Require(out);
    const PageViewPage* record = Record(m_activePage);
    if (!record)
        return;
    ASFixedMatrix result{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    // A form without a readable BBox raises.
    const CosObj box = VqCosDictGet(DictOf(form), VqASAtomFromString("BBox"));
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosFixedValue(VqCosArrayGet(box, i));
    if (flags & 0x10) {
        ASInt32 degrees = (record->page ? VqPDPageGetRotate(record->page) : 0) + GetRotationDegrees();
        if (degrees > 270)
            degrees -= 360;
        const ASFixedMatrix identity = result;
        VqASFixedMatrixRotate(&result, &identity, degrees);
    }
    *out = result;
}

AVMachinePort CVqAVPageView::AcquireMachinePort()
{
    auto port = std::make_unique<AVMachinePortRec>();
    port->window = mWindow ? mWindow->Handle() : nullptr;
    cairo_t* fetched = nullptr;
    if (m_drawDC) {
        port->deviceContext = m_drawDC;
    } else if (mWindow) {
        fetched = mWindow->AcquireDrawContext();
        port->deviceContext = fetched;
    }
    AVMachinePort handle = port.release();
    mPorts[handle] = fetched;
    return handle;
}

void CVqAVPageView::ReleaseMachinePort(AVMachinePort port)
{
    Require(port);
    const auto found = mPorts.find(port);
    // Only ports of this view are freed; anything else would free memory
    // the view never gave out.
    if (found == mPorts.end())
        VqAVRaise(kVqErrViewerBadRecord);
    if (found->second && mWindow)
        mWindow->ReleaseDrawContext(found->second);
    mPorts.erase(found);
    delete port;
}

void CVqAVPageView::ReleaseAllPorts()
{
    for (auto& [port, fetched] : mPorts) {
        if (fetched && mWindow)
            mWindow->ReleaseDrawContext(fetched);
        delete port;
    }
    mPorts.clear();
}

void CVqAVPageView::ResumeNotifications()
{
    if (m_suspendCount > 0)
        --m_suspendCount;
}

void CVqAVPageView::GetPageBox(AVDevRect* out)
{
    Require(out);
    if (const PageViewPage* r = Record(m_activePage))
        *out = r->cell;
}

PDPage CVqAVPageView::GetPage() const
{
    const PageViewPage* r = Record(m_activePage);
    return r ? r->page : nullptr;
}

bool CVqAVPageView::GetFocusAnnot(CosObj* out) const
{
    Require(out);
    try {
        if (!VqPDAnnotIsValid(m_focusAnnot))
            return false;
    } catch (...) {
        return false;
    }
    *out = m_focusAnnot;
    return true;
}

bool CVqAVPageView::IsFocusAnnot(CosObj annot) const
{
    try {
        return VqPDAnnotEqual(annot, m_focusAnnot) != 0;
    } catch (...) {
        return false;
    }
}

bool CVqAVPageView::ClearFocusAnnot()
{
    try {
        if (!VqPDAnnotIsValid(m_focusAnnot))
            return false;
        const CosObj annot = m_focusAnnot;
        AVAnnotHandler handler = mSite.ViewAnnotHandler(VqPDAnnotGetSubtype(annot));
        if (handler && handler->LoseFocus)
            reinterpret_cast<AnnotFocusProc>(handler->LoseFocus)(handler, annot, Handle());
        m_focusAnnot = VqCosNewNull();
        return true;
    } catch (...) {
        return false;
    }
}
