#include "render/CVqPageDrawer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/CVqContentDrawer.h"
#include "render/CVqRenderCache.h"
#include "render/CVqRenderFont.h"
#include "render/VqRenderCore.h"
#include "render/VqRenderSyntax.h"
#include "render/paint/VqPaintCache.h"
#include "render/paint/VqPaintCos.h"

namespace vq::render {

namespace {

constexpr std::size_t kMaxPageContent = 256u << 20;
// Operators a vector surface (printing) is given for one page, each form
// counted at every use. cairo keeps about a kilobyte per painted path until
// the page ends, so a page past this prints as an image.
constexpr long long kMaxVectorOperators = 500'000;
// Pixels of such an image: a Letter page at 300 dpi is 8.4 million.
constexpr double kMaxPageImagePixels = 64e6;
constexpr int kMaxFormNesting = 16;

double FixedToDouble(ASFixed f)
{
    return static_cast<double>(f) / 65536.0;
}

// Page space to the rectangle: the crop box's corner at the rectangle's
// corner, turned clockwise by quarter turns.
cairo_matrix_t PageMatrix(const ASFixedRect& box, int turns, int left, int top, int width, int height)
{
    const double x0 = FixedToDouble(std::min(box.left, box.right));
    const double x1 = FixedToDouble(std::max(box.left, box.right));
    const double y0 = FixedToDouble(std::min(box.bottom, box.top));
    const double y1 = FixedToDouble(std::max(box.bottom, box.top));
    const double cw = std::max(x1 - x0, 1e-3), ch = std::max(y1 - y0, 1e-3);
    const bool sideways = turns % 2 == 1;
    const double sx = width / (sideways ? ch : cw);
    const double sy = height / (sideways ? cw : ch);
    cairo_matrix_t m;
    switch (turns) {
    case 1:
        cairo_matrix_init(&m, 0, sy, sx, 0, left - y0 * sx, top - x0 * sy);
        break;
    case 2:
        cairo_matrix_init(&m, -sx, 0, 0, sy, left + x1 * sx, top - y0 * sy);
        break;
    case 3:
        cairo_matrix_init(&m, 0, -sy, -sx, 0, left + y1 * sx, top + x1 * sy);
        break;
    default:
        cairo_matrix_init(&m, sx, 0, 0, -sy, left - x0 * sx, top + y1 * sy);
        break;
    }
    return m;
}

// The page's content streams joined; false when it has content and none of
// it can be read.
bool PageContent(CosObj page, std::string& content)
{
    const CosObj contents = vr::Get(page, "Contents");
    std::vector<CosObj> streams;
    if (vr::TypeOf(contents) == CosStream) {
        streams.push_back(contents);
    } else if (vr::TypeOf(contents) == CosArray) {
        const int n = std::min(vr::Length(contents), 1 << 16);
        for (int i = 0; i < n; ++i)
            streams.push_back(vr::At(contents, i));
    } else {
        return vr::IsNull(contents);
    }
    bool any = streams.empty();
    for (CosObj s : streams) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!vr::ReadStream(s, true, kMaxPageContent - std::min(content.size(), kMaxPageContent), &bytes, &error) &&
            bytes.empty())
            continue;
        any = true;
        content.append(bytes.begin(), bytes.end());
        content += '\n';
    }
    return any;
}

void Draw(cairo_t* cr, VqRenderDocument& doc, CosObj resources, const std::string& content, CosObj form)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    DrawShared shared;
    shared.cr = cr;
    shared.docKey = &doc;
    shared.paint = doc.paint.get();
    shared.images = doc.cache.get();
    // The groups the default configuration turns off.
    const CosObj off = vr::Get(vr::Get(vr::Get(vq::hft::VqCosDocGetRoot(doc.cosDoc), "OCProperties"), "D"), "OFF");
    for (int i = 0, n = std::min(vr::Length(off), 1 << 16); i < n; ++i) {
        const CosObj g = vr::At(off, i);
        try {
            if (vq::hft::VqCosObjIsIndirect(g))
                shared.hiddenGroups.push_back(vq::hft::VqCosObjGetID(g));
        } catch (const CVqException&) {
        }
    }
    CVqContentDrawer drawer(shared, resources);
    if (vr::IsNull(form))
        drawer.Run(content);
    else
        drawer.DrawForm(form, true);
}

// Counts a content's operators, each form drawn through Do with the
// operators of its own content, up to limit (a little past it at most).
class WorkCounter {
public:
    explicit WorkCounter(long long limit) : limit_(limit) {}

    long long CountForm(CosObj form) { return FormCount(form, CosObj{}, 0); }

    long long Count(const std::string& content, CosObj resources, int depth)
    {
        long long count = 0;
        vq::syntax::CVqOperandReader reader(content, kDrawingSyntax);
        Operand operand, last;
        std::string op;
        while (count <= limit_ && reader.Next(operand, op)) {
            if (op.empty()) {
                last = std::move(operand);
                continue;
            }
            ++count;
            if (op == "ID")
                reader.InlineImageData();
            else if (op == "Do" && last.kind == Operand::Name)
                count += FormCount(vr::Get(vr::Get(resources, "XObject"), last.text.c_str()), resources, depth);
            last = Operand();
        }
        return count;
    }

private:
    long long FormCount(CosObj form, CosObj outer, int depth)
    {
        if (depth >= kMaxFormNesting || !IsFormXObject(form))
            return 0;
        std::uint32_t id = 0;
        try {
            if (vq::hft::VqCosObjIsIndirect(form))
                id = vq::hft::VqCosObjGetID(form);
        } catch (const CVqException&) {
        }
        if (id) {
            const auto known = counted_.find(id);
            if (known != counted_.end())
                return known->second;
            counted_[id] = 0;  // a form that draws itself is drawn once
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        vr::ReadStream(form, true, kMaxPageContent, &bytes, &error);
        const CosObj own = vr::Get(form, "Resources");
        const long long n =
            Count(std::string(bytes.begin(), bytes.end()), vr::IsNull(own) ? outer : own, depth + 1);
        if (id)
            counted_[id] = n;
        return n;
    }

    long long limit_;
    std::unordered_map<std::uint32_t, long long> counted_;
};

// Surfaces that keep what is drawn as vectors until the page ends.
bool VectorTarget(cairo_t* cr)
{
    switch (cairo_surface_get_type(cairo_get_target(cr))) {
    case CAIRO_SURFACE_TYPE_PDF:
    case CAIRO_SURFACE_TYPE_PS:
    case CAIRO_SURFACE_TYPE_SVG:
    case CAIRO_SURFACE_TYPE_SCRIPT:
    case CAIRO_SURFACE_TYPE_RECORDING:
        return true;
    default:
        return false;
    }
}

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void DrawPageContent(cairo_t* cr, const VqRenderPage& page, const std::string& content, CosObj resources,
                     int left, int top, int width, int height, int quarterTurns)
{
    const int turns = (((page.rotate / 90 + quarterTurns) % 4) + 4) % 4;
    const cairo_matrix_t m = PageMatrix(page.cropBox, turns, left, top, width, height);
    cairo_save(cr);
    cairo_transform(cr, &m);
    const ASFixedRect& b = page.cropBox;
    // In doubles: a box across the whole fixed range is wider than a fixed.
    cairo_rectangle(cr, FixedToDouble(b.left), FixedToDouble(b.bottom), FixedToDouble(b.right) - FixedToDouble(b.left),
                    FixedToDouble(b.top) - FixedToDouble(b.bottom));
    // The crop box: a page whose size in pixels is fractional shows its
    // content in its last row and column, not a faint blend of it with what
    // lies under the page.
    ClipOnWholePixels(cr);
    Draw(cr, *page.doc, resources, content, CosObj{});
    cairo_restore(cr);
}

// Draws the page into an image at the surface's fallback resolution (the
// resolution cairo itself rasterises at) and paints that into the rectangle.
void DrawPageAsImage(cairo_t* cr, const VqRenderPage& page, const std::string& content, CosObj resources, int left,
                     int top, int width, int height, int quarterTurns)
{
    double resX = 300, resY = 300;
    cairo_surface_get_fallback_resolution(cairo_get_target(cr), &resX, &resY);
    double wx = width, wy = 0, hx = 0, hy = height;
    cairo_user_to_device_distance(cr, &wx, &wy);
    cairo_user_to_device_distance(cr, &hx, &hy);
    double pw = std::hypot(wx, wy) * std::clamp(resX, 1.0, 2400.0) / 72;
    double ph = std::hypot(hx, hy) * std::clamp(resY, 1.0, 2400.0) / 72;
    if (!(pw * ph <= kMaxPageImagePixels)) {
        const double shrink = std::sqrt(kMaxPageImagePixels / (pw * ph));
        pw *= shrink;
        ph *= shrink;
    }
    const int iw = static_cast<int>(std::clamp(std::ceil(pw), 1.0, 32767.0));
    const int ih = static_cast<int>(std::clamp(std::ceil(ph), 1.0, 32767.0));
    std::unique_ptr<cairo_surface_t, SurfaceCloser> image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, iw, ih));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        RaiseCode(kVqErrOutOfMemory);
    {
        std::unique_ptr<cairo_t, ContextCloser> ic(cairo_create(image.get()));
        cairo_set_source_rgb(ic.get(), 1, 1, 1);
        cairo_paint(ic.get());
        DrawPageContent(ic.get(), page, content, resources, 0, 0, iw, ih, quarterTurns);
    }
    cairo_surface_flush(image.get());
    cairo_save(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, static_cast<double>(width) / iw, static_cast<double>(height) / ih);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

void DrawPage(cairo_t* cr, const VqRenderPage& page, int left, int top, int width, int height, int quarterTurns)
{
    std::string content;
    if (!PageContent(page.pageDict, content))
        Raise(Failure::PageUnreadable);
    const CosObj resources = vq::hft::VqPDPageGetResources(page.page);
    if (width != 0 && height != 0 && VectorTarget(cr) &&
        WorkCounter(kMaxVectorOperators).Count(content, resources, 0) > kMaxVectorOperators)
        DrawPageAsImage(cr, page, content, resources, left, top, width, height, quarterTurns);
    else
        DrawPageContent(cr, page, content, resources, left, top, width, height, quarterTurns);
}

namespace {

// Draws the form (whose space the context's matrix maps to the device) into
// an image of the part of the device its box covers, at the surface's
// fallback resolution, and paints that image there.
void DrawFormAsImage(cairo_t* cr, const VqRenderForm& form)
{
    std::vector<double> box, mv;
    if (!vr::Numbers(vr::Get(form.form, "BBox"), &box, 4) || box.size() != 4)
        return;
    cairo_matrix_t fm;
    cairo_matrix_init_identity(&fm);
    if (vr::Numbers(vr::Get(form.form, "Matrix"), &mv, 6) && mv.size() == 6)
        cairo_matrix_init(&fm, mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]);
    cairo_matrix_t ctm, toDevice;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&toDevice, &fm, &ctm);
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const auto& [bx, by] : {std::pair{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}}) {
        double x = bx, y = by;
        cairo_matrix_transform_point(&toDevice, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    double resX = 300, resY = 300;
    cairo_surface_get_fallback_resolution(cairo_get_target(cr), &resX, &resY);
    double sx = std::clamp(resX, 1.0, 2400.0) / 72, sy = std::clamp(resY, 1.0, 2400.0) / 72;
    const double w = (x1 - x0) * sx, h = (y1 - y0) * sy;
    if (!(w >= 1 && h >= 1 && std::isfinite(w * h)))
        return;
    if (w * h > kMaxPageImagePixels) {
        const double shrink = std::sqrt(kMaxPageImagePixels / (w * h));
        sx *= shrink;
        sy *= shrink;
    }
    const int iw = static_cast<int>(std::clamp(std::ceil((x1 - x0) * sx), 1.0, 32767.0));
    const int ih = static_cast<int>(std::clamp(std::ceil((y1 - y0) * sy), 1.0, 32767.0));
    std::unique_ptr<cairo_surface_t, SurfaceCloser> image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        RaiseCode(kVqErrOutOfMemory);
    {
        std::unique_ptr<cairo_t, ContextCloser> ic(cairo_create(image.get()));
        cairo_scale(ic.get(), sx, sy);
        cairo_translate(ic.get(), -x0, -y0);
        cairo_transform(ic.get(), &ctm);
        Draw(ic.get(), *form.doc, vr::Get(form.form, "Resources"), std::string(), form.form);
    }
    cairo_surface_flush(image.get());
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, x0, y0);
    cairo_scale(cr, 1 / sx, 1 / sy);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

void DrawFormAt(cairo_t* cr, const VqRenderForm& form, const float m[6])
{
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m[0], m[1], m[2], m[3], m[4], m[5]);
    const double det = cm.xx * cm.yy - cm.yx * cm.xy;
    if (!(std::abs(det) > 1e-12))
        return;  // a form squeezed to nothing draws nothing
    cairo_save(cr);
    cairo_transform(cr, &cm);
    if (VectorTarget(cr) && WorkCounter(kMaxVectorOperators).CountForm(form.form) > kMaxVectorOperators)
        DrawFormAsImage(cr, form);
    else
        Draw(cr, *form.doc, vr::Get(form.form, "Resources"), std::string(), form.form);
    cairo_restore(cr);
}

bool IsFormXObject(CosObj obj)
{
    return vr::TypeOf(obj) == CosStream && vr::IsName(vr::Get(obj, "Subtype"), "Form");
}

void ReleaseFontCache()
{
    DropFonts();
}

}  // namespace vq::render
