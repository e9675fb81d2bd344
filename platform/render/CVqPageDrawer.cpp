#include "platform/render/CVqPageDrawer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/render/CVqContentDrawer.h"
#include "platform/render/CVqRenderCache.h"
#include "platform/render/CVqRenderFont.h"
#include "platform/render/VqRenderCore.h"
#include "platform/render/paint/VqPaintCache.h"
#include "platform/render/paint/VqPaintCos.h"

namespace vq::render {

namespace {

constexpr std::size_t kMaxPageContent = 256u << 20;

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
        drawer.DrawForm(form);
}

// Clips to the crop box, the current path. On pixels, an edge that falls
// inside a pixel (a page whose size in pixels is fractional) takes that
// whole pixel: the page's last row and column show its content, not a faint
// blend of it with what lies under the page.
void ClipToPage(cairo_t* cr)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const bool upright = (ctm.xy == 0 && ctm.yx == 0) || (ctm.xx == 0 && ctm.yy == 0);
    if (!upright || cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_clip(cr);
        return;
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    constexpr double kSlack = 1e-4;  // an edge on a pixel boundary stays there
    const double left = std::floor(std::min(x0, x1) + kSlack), right = std::ceil(std::max(x0, x1) - kSlack);
    const double top = std::floor(std::min(y0, y1) + kSlack), bottom = std::ceil(std::max(y0, y1) - kSlack);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0));
    cairo_set_matrix(cr, &ctm);
    cairo_clip(cr);
}

}  // namespace

void DrawPage(cairo_t* cr, const VqRenderPage& page, int left, int top, int width, int height, int quarterTurns)
{
    std::string content;
    if (!PageContent(page.pageDict, content))
        Raise(Failure::PageUnreadable);
    const CosObj resources = vq::hft::VqPDPageGetResources(page.page);

    const int turns = (((page.rotate / 90 + quarterTurns) % 4) + 4) % 4;
    const cairo_matrix_t m = PageMatrix(page.cropBox, turns, left, top, width, height);
    cairo_save(cr);
    cairo_transform(cr, &m);
    const ASFixedRect& b = page.cropBox;
    // In doubles: a box across the whole fixed range is wider than a fixed.
    cairo_rectangle(cr, FixedToDouble(b.left), FixedToDouble(b.bottom), FixedToDouble(b.right) - FixedToDouble(b.left),
                    FixedToDouble(b.top) - FixedToDouble(b.bottom));
    ClipToPage(cr);
    Draw(cr, *page.doc, resources, content, CosObj{});
    cairo_restore(cr);
}

void DrawFormAt(cairo_t* cr, const VqRenderForm& form, const float m[6])
{
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m[0], m[1], m[2], m[3], m[4], m[5]);
    const double det = cm.xx * cm.yy - cm.yx * cm.xy;
    if (!(std::abs(det) > 1e-12))
        return;  // a form squeezed to nothing draws nothing
    cairo_save(cr);
    cairo_transform(cr, &cm);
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
