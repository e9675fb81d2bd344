#include "plugins/V5PDF2Word/PagePicture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "core/hft/VqHFTCall.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

constexpr ASInt32 kPDEImageType = 3;

// A document of the core's own for the drawing, never saved: the content
// writer copies the image and what it refers to into it, so the document
// being converted is not changed.
class ScratchDoc {
public:
    ScratchDoc() : doc_(VqPDDocCreate()) {}
    ~ScratchDoc()
    {
        try {
            VqPDDocClose(doc_);
        } catch (const CVqException&) {
        }
    }
    ScratchDoc(const ScratchDoc&) = delete;
    ScratchDoc& operator=(const ScratchDoc&) = delete;
    CosDoc Cos() const { return VqPDDocGetCosDoc(doc_); }

private:
    PDDoc doc_;
};

class ContentHold {
public:
    ContentHold() : content_(VqPDEContentCreate()) {}
    ~ContentHold()
    {
        try {
            VqPDERelease(reinterpret_cast<PDEObject>(content_));
        } catch (const CVqException&) {
        }
    }
    ContentHold(const ContentHold&) = delete;
    ContentHold& operator=(const ContentHold&) = delete;
    PDEContent Get() const { return content_; }

private:
    PDEContent content_;
};

struct Surface {
    cairo_surface_t* s = nullptr;
    cairo_t* cr = nullptr;
    ~Surface()
    {
        if (cr)
            cairo_destroy(cr);
        if (s)
            cairo_surface_destroy(s);
    }
};

CosObj FixedArray(CosDoc doc, std::initializer_list<double> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (double v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, static_cast<ASFixed>(std::lround(v * 65536.0))));
    return array;
}

// The samples of the image's soft mask or stencil mask, which may be finer
// than the image's own (a black image shown through a fine shadow).
void MaskSamples(PDEImage image, int& wide, int& high)
{
    CosObj xobject{};
    try {
        if (!VqPDEImageGetCosObj(image, &xobject) || VqCosObjGetType(xobject) != CosStream)
            return;
        const CosObj dict = VqCosStreamDict(xobject);
        for (const char* key : {"SMask", "Mask"}) {
            const CosObj mask = VqCosDictGet(dict, VqASAtomFromString(key));
            if (VqCosObjGetType(mask) != CosStream)
                continue;
            const CosObj m = VqCosStreamDict(mask);
            const CosObj w = VqCosDictGet(m, VqASAtomFromString("Width"));
            const CosObj h = VqCosDictGet(m, VqASAtomFromString("Height"));
            if (VqCosObjGetType(w) == CosInteger && VqCosObjGetType(h) == CosInteger) {
                wide = std::max(wide, static_cast<int>(VqCosIntegerValue(w)));
                high = std::max(high, static_cast<int>(VqCosIntegerValue(h)));
            }
        }
    } catch (const CVqException&) {
        // An inline image has no object; a mask that cannot be read leaves
        // the image's own samples to count.
    }
}

// The bytes of a stream the content writer made (not encoded).
std::string StreamText(CosObj stream)
{
    std::string text;
    VqASStm stm = VqCosStreamOpenStm(stream, 0);
    if (!stm)
        return text;
    try {
        char buffer[4096];
        for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
            text.append(buffer, n);
    } catch (...) {
        VqASStmClose(stm);
        throw;
    }
    VqASStmClose(stm);
    return text;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PageMatrix PageMatrix::From(const ASFixedMatrix& f)
{
    return {f.a / 65536.0, f.b / 65536.0, f.c / 65536.0, f.d / 65536.0, f.h / 65536.0, f.v / 65536.0};
}

PageMatrix PageMatrix::Then(const PageMatrix& n) const
{
    return {a * n.a + b * n.c,       a * n.b + b * n.d,       c * n.a + d * n.c,
            c * n.b + d * n.d,       h * n.a + v * n.c + n.h, h * n.b + v * n.d + n.v};
}

ASFixedRect PageMatrix::Bounds(const ASFixedRect& box) const
{
    const double xs[2] = {box.left / 65536.0, box.right / 65536.0};
    const double ys[2] = {box.bottom / 65536.0, box.top / 65536.0};
    double left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i & 1] * a + ys[i >> 1] * c + h;
        const double y = xs[i & 1] * b + ys[i >> 1] * d + v;
        left = i ? std::min(left, x) : x;
        right = i ? std::max(right, x) : x;
        bottom = i ? std::min(bottom, y) : y;
        top = i ? std::max(top, y) : y;
    }
    // Kept within what a fixed number holds.
    const auto fixed = [](double p) { return static_cast<ASFixed>(std::clamp(p, -32767.0, 32767.0) * 65536.0); };
    return {fixed(left), fixed(top), fixed(right), fixed(bottom)};
}

void PictureSize(double boxWidth, double boxHeight, int samplesWide, int samplesHigh, double sideU, double sideV,
                 int& width, int& height)
{
    double scale = kMinPictureScale;
    if (sideU > 0)
        scale = std::max(scale, samplesWide / sideU);
    if (sideV > 0)
        scale = std::max(scale, samplesHigh / sideV);
    scale = std::min(scale, kMaxPictureScale);
    const double area = std::max(boxWidth, 0.0) * std::max(boxHeight, 0.0);
    if (area * scale * scale > kMaxPicturePixels)
        scale = std::sqrt(kMaxPicturePixels / area);
    width = std::max(1, static_cast<int>(std::ceil(boxWidth * scale - 0.01)));
    height = std::max(1, static_cast<int>(std::ceil(boxHeight * scale - 0.01)));
}

PagePicture DrawPagePicture(PDEElement element, const PageMatrix& toPage)
{
    PagePicture picture;
    if (!element || VqPDEGetType(reinterpret_cast<PDEObject>(element)) != kPDEImageType)
        return picture;
    const auto image = reinterpret_cast<PDEImage>(element);

    ASFixedRect box{};
    VqPDEElementGetBBox(element, &box);
    const ASFixedRect onPage = toPage.Bounds(box);
    const double boxWidth = (static_cast<double>(onPage.right) - onPage.left) / 65536.0;
    const double boxHeight = (static_cast<double>(onPage.top) - onPage.bottom) / 65536.0;
    if (!(boxWidth > 0) || !(boxHeight > 0))
        return picture;

    PDEImageAttrs attrs{};
    VqPDEImageGetAttrs(image, &attrs, static_cast<ASInt32>(sizeof attrs));
    int wide = std::max<ASInt32>(attrs.width, 1);
    int high = std::max<ASInt32>(attrs.height, 1);
    MaskSamples(image, wide, high);
    ASFixedMatrix placed{};
    VqPDEElementGetMatrix(element, &placed);
    const PageMatrix m = PageMatrix::From(placed).Then(toPage);
    PictureSize(boxWidth, boxHeight, wide, high, std::hypot(m.a, m.b), std::hypot(m.c, m.d), picture.width,
                picture.height);

    // The element alone, with its graphics state and clip, as the content
    // of a form whose box is the picture's place on the page; what maps
    // the element's space onto the page comes first in that content.
    ScratchDoc scratch;
    const CosDoc cos = scratch.Cos();
    CosObj written{};
    CosObj resources{};
    {
        ContentHold content;
        VqPDEContentAddElem(content.Get(), -1, element);
        if (!VqPDEContentToCosObj(content.Get(), 0, nullptr, 0, cos, nullptr, &written, &resources))
            return picture;
    }
    char cm[200];
    std::snprintf(cm, sizeof cm, "q %.6f %.6f %.6f %.6f %.6f %.6f cm\n", toPage.a, toPage.b, toPage.c, toPage.d,
                  toPage.h, toPage.v);
    const std::string text = cm + StreamText(written) + "\nQ\n";
    const CosObj dict = VqCosNewDict(cos, 0, 4);
    VqCosDictPut(dict, VqASAtomFromString("Type"), VqCosNewName(cos, 0, VqASAtomFromString("XObject")));
    VqCosDictPut(dict, VqASAtomFromString("Subtype"), VqCosNewName(cos, 0, VqASAtomFromString("Form")));
    VqCosDictPut(dict, VqASAtomFromString("BBox"),
                 FixedArray(cos, {onPage.left / 65536.0, onPage.bottom / 65536.0, onPage.right / 65536.0,
                                  onPage.top / 65536.0}));
    VqCosDictPut(dict, VqASAtomFromString("Resources"), resources);
    VqASStm source = VqASMemStmOpen(text.data(), static_cast<ASInt32>(text.size()));
    if (!source)
        return picture;
    CBPCosStream made;
    made.SetDoc(cos);
    const bool created = made.Create(source, 0, false, dict, VqCosNewNull(), static_cast<ASInt32>(text.size()));
    VqASStmClose(source);
    if (!created)
        return picture;
    const CosObj form = made.GetObj();

    Surface surface;
    surface.s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS)
        return picture;
    surface.cr = cairo_create(surface.s);
    VqAVDrawAnnotAppearanceToDC(form, surface.cr, 0, 0, picture.width, picture.height);
    cairo_surface_flush(surface.s);

    // What shows: nothing (no picture), everything (no alpha to write), or
    // some of it.
    const unsigned char* data = cairo_image_surface_get_data(surface.s);
    const int stride = cairo_image_surface_get_stride(surface.s);
    bool any = false;
    bool opaque = true;
    for (int y = 0; y < picture.height && (opaque || !any); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t alpha = row[x] >> 24;
            any = any || alpha != 0;
            opaque = opaque && alpha == 0xFF;
        }
    }
    if (!any)
        return picture;
    if (opaque) {
        cairo_surface_t* rgb = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(data), CAIRO_FORMAT_RGB24, picture.width, picture.height, stride);
        cairo_surface_write_to_png_stream(rgb, Append, &picture.png);
        cairo_surface_destroy(rgb);
    } else {
        cairo_surface_write_to_png_stream(surface.s, Append, &picture.png);
    }
    return picture;
}

}  // namespace v5pdf2word
