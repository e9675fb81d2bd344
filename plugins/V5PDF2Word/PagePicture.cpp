/*
 * Turns the text-free part of page content into pixels and cuts PNG files and mean colours from
 * them. DrawPixels sizes the raster with PictureSize, then DrawRegion selects the elements that
 * meet the region, writes them as a form into a scratch document, strips text from nested forms
 * and renders the form with cairo. The result is copied into RegionPixels, which Cut and
 * MeanOverWhite read later without drawing again, so DrawPixels must have filled it first. Page
 * space has y upward while pixel rows run from the top down, so rows are measured from the
 * region's top edge. DrawnColour sends a one-point square through the same DrawRegion.
 */
#include "plugins/V5PDF2Word/PagePicture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/hft/VqHFTCall.h"

namespace v5pdf2word {

using namespace vq::hft;

namespace {

// Strokes reach this far (points) past the boxes of their paths' points.
constexpr double kStrokeReach = 8;

// A document of the core's own for the drawing, never saved: the content
// writer copies what is drawn and what it refers to into it, so the
// document being converted is not changed.
class ScratchDoc {
public:
    ScratchDoc() : doc_(VqPDDocCreate()) {}
    ~ScratchDoc()
    {
        // A destructor that lets an exception out ends the program, so a failed close is swallowed
        // here.
        try {
            VqPDDocClose(doc_);
        } catch (const CVqException&) {
        }
    }
    // A copy would close the same document a second time.
    ScratchDoc(const ScratchDoc&) = delete;
    ScratchDoc& operator=(const ScratchDoc&) = delete;
    CosDoc Cos() const { return VqPDDocGetCosDoc(doc_); }

private:
    PDDoc doc_;
};

// Owns one reference to a content and releases it on leaving scope, also when a core call raises.
// The explicit constructor takes over the reference it is given and may hold null, which the
// destructor skips.
class ContentHold {
public:
    ContentHold() : content_(VqPDEContentCreate()) {}
    explicit ContentHold(PDEContent content) : content_(content) {}
    ~ContentHold()
    {
        try {
            if (content_)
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

// Owns a cairo surface and its context through every early return. Either pointer may be null. To
// hand the surface on, take s and set it to null, as DrawRegion does; the context is still
// destroyed.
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
    // Values are rounded to the nearest 1/65536, so 1.5 is stored as 98304.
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
        // Mask can also be an array of colour ranges, which has no samples of its own; the stream
        // test passes over it.
        for (const char* key : {"SMask", "Mask"}) {
            const CosObj mask = VqCosDictGet(dict, VqASAtomFromString(key));
            if (VqCosObjGetType(mask) != CosStream)
                continue;
            const CosObj m = VqCosStreamDict(mask);
            const CosObj w = VqCosDictGet(m, VqASAtomFromString("Width"));
            const CosObj h = VqCosDictGet(m, VqASAtomFromString("Height"));
            if (VqCosObjGetType(w) == CosInteger && VqCosObjGetType(h) == CosInteger) {
                // Each direction grows on its own and never shrinks: a 100 x 50 image with a 400 x
                // 20 mask counts as 400 x 50.
                wide = std::max(wide, static_cast<int>(VqCosIntegerValue(w)));
                high = std::max(high, static_cast<int>(VqCosIntegerValue(h)));
            }
        }
    } catch (const CVqException&) {
        // An inline image has no object; a mask that cannot be read leaves
        // the image's own samples to count.
    }
}

// Cairo's PNG writer calls this with one chunk after another, so the bytes are appended; closure
// must point to a std::string. Any status but success would stop the writing.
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

// Points are row vectors, so the order matters. Doubling followed by a shift of 10 gives h = 10
// and takes x = 3 to 16; the shift followed by doubling gives h = 20 and takes it to 26.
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
    // The low bit of i picks the x edge and the high bit the y edge, which visits all four
    // corners; two opposite ones would not do under rotation or skew. With a = 0, b = 1, c = -1, d
    // = 0, the box from (0, 0) to (2, 1) becomes x from -1 to 0 and y from 0 to 2. The first
    // corner sets the extremes, so the zeros they start from never count.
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
    // The rectangle's fields run left, top, right, bottom, unlike a PDF array's left, bottom,
    // right, top.
    return {fixed(left), fixed(top), fixed(right), fixed(bottom)};
}

PageMatrix FormMatrix(PDEForm form)
{
    CosObj xobject{};
    if (!VqPDEFormGetCosObj(form, &xobject) || VqCosObjGetType(xobject) != CosStream)
        return {};
    const CosObj array = VqCosDictGet(VqCosStreamDict(xobject), VqASAtomFromString("Matrix"));
    if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) != 6)
        return {};
    double v[6] = {};
    for (ASInt32 i = 0; i < 6; ++i) {
        const CosObj n = VqCosArrayGet(array, i);
        // Integers are whole units while fixed values carry 16 fraction bits, so only the latter
        // are divided. A single entry of another type drops the whole matrix rather than leaving
        // it half read.
        if (VqCosObjGetType(n) == CosInteger)
            v[i] = VqCosIntegerValue(n);
        else if (VqCosObjGetType(n) == CosFixed)
            v[i] = VqCosFixedValue(n) / 65536.0;
        else
            return {};
    }
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

// The element must be an image, since the cast is not checked. The finer of the two directions
// decides: 600 samples across 144 points ask for about 4.17 pixels per point. No limit is applied
// here; PictureSize does that.
double ImageScale(PDEElement element, const PageMatrix& toPage)
{
    const auto image = reinterpret_cast<PDEImage>(element);
    PDEImageAttrs attrs{};
    VqPDEImageGetAttrs(image, &attrs, static_cast<ASInt32>(sizeof attrs));
    int wide = std::max<ASInt32>(attrs.width, 1);
    int high = std::max<ASInt32>(attrs.height, 1);
    MaskSamples(image, wide, high);
    ASFixedMatrix placed{};
    VqPDEElementGetMatrix(element, &placed);
    const PageMatrix m = PageMatrix::From(placed).Then(toPage);
    // An image fills the unit square, so (a, b) is where its width edge lands on the page and (c,
    // d) its height edge. Their lengths hold under rotation too. A side of no length is skipped
    // below to avoid dividing by zero, and if both are, the scale stays 0, which PictureSize
    // raises to its minimum.
    const double sideU = std::hypot(m.a, m.b);
    const double sideV = std::hypot(m.c, m.d);
    double scale = 0;
    if (sideU > 0)
        scale = std::max(scale, wide / sideU);
    if (sideV > 0)
        scale = std::max(scale, high / sideV);
    return scale;
}

void PictureSize(double boxWidth, double boxHeight, double scale, int& width, int& height)
{
    scale = std::clamp(scale, kMinPictureScale, kMaxPictureScale);
    const double area = std::max(boxWidth, 0.0) * std::max(boxHeight, 0.0);
    // The pixel limit is applied after the clamp and wins over the minimum scale. A box of 5000 x
    // 5000 points at scale 1 would need 25 million pixels; the scale falls to 0.8192 and the
    // picture to 4096 x 4096. Passing the test means the area is above zero, so the division
    // holds.
    if (area * scale * scale > kMaxPicturePixels)
        scale = std::sqrt(kMaxPicturePixels / area);
    // The 0.01 keeps rounding noise from adding a pixel: 100.001 gives 100, while 100.5 gives 101.
    // An empty box still gets one pixel, as a surface needs some size.
    width = std::max(1, static_cast<int>(std::ceil(boxWidth * scale - 0.01)));
    height = std::max(1, static_cast<int>(std::ceil(boxHeight * scale - 0.01)));
}

void PictureSize(double boxWidth, double boxHeight, int samplesWide, int samplesHigh, double sideU, double sideV,
                 int& width, int& height)
{
    double scale = 0;
    if (sideU > 0)
        scale = std::max(scale, samplesWide / sideU);
    if (sideV > 0)
        scale = std::max(scale, samplesHigh / sideV);
    PictureSize(boxWidth, boxHeight, scale, width, height);
}

bool ForEachElement(PDEContent content, int depth, const std::function<bool(PDEElement, ASInt32)>& visit)
{
    // Content nested too deep, or null, counts as walked to its end, so the caller goes on with
    // the elements after it.
    if (!content || depth > kMaxContentDepth)
        return true;
    // The count is taken once, so visit must not add or remove elements of the content being
    // walked.
    const ASInt32 count = VqPDEContentGetNumElems(content);
    for (ASInt32 i = 0; i < count; ++i) {
        PDEElement element = VqPDEContentGetElem(content, i);
        if (!element)
            continue;
        const ASInt32 type = VqPDEGetType(reinterpret_cast<PDEObject>(element));
        bool on = true;
        if (type == kPDEContainer)
            on = ForEachElement(VqPDEContainerGetContent(reinterpret_cast<PDEContainer>(element)), depth + 1, visit);
        else if (type == kPDEGroup)
            on = ForEachElement(VqPDEGroupGetContent(reinterpret_cast<PDEGroup>(element)), depth + 1, visit);
        else
            on = visit(element, type);
        // A refusal is passed up through every level of nesting, so nothing after it is visited.
        if (!on)
            return false;
    }
    return true;
}

namespace {

// Adds the element after the content's last (an index of -1 puts it first).
void Append(PDEContent content, PDEElement element)
{
    VqPDEContentAddElem(content, VqPDEContentGetNumElems(content) - 1, element);
}

// Whether two boxes come within slack of each other. Touching edges count, and so do boxes without
// width or height, such as that of a straight horizontal line.
bool Meets(const ASFixedRect& a, const ASFixedRect& b, ASFixed slack)
{
    return a.left <= b.right + slack && b.left <= a.right + slack && a.bottom <= b.top + slack &&
           b.bottom <= a.top + slack;
}

// The elements of content (page space) that may draw into region and that
// keep takes, added to into: text left out, forms whole.
void SelectElements(PDEContent content, PDEContent into, const ASFixedRect& region, const KeepElement& keep)
{
    const ASFixed slack = static_cast<ASFixed>(kStrokeReach * 65536);
    // Members of containers and groups are added one by one, without the container or group around
    // them, since ForEachElement hands over only what lies inside.
    ForEachElement(content, 0, [&](PDEElement element, ASInt32 type) {
        ASFixedRect box{};
        switch (type) {
        case kPDEShading:
            // A shading fills its clip: the figure's box cuts it.
            if (!keep || keep(type, region))
                Append(into, element);
            break;
        case kPDEPath:
        case kPDEImage:
        case kPDEForm:
            VqPDEElementGetBBox(element, &box);
            if (Meets(box, region, slack) && (!keep || keep(type, box)))
                Append(into, element);
            break;
        // Text and the types not named above are left out.
        default:
            break;
        }
        return true;
    });
}

// Whether the content draws text itself (not counting its forms').
bool HasOwnText(PDEContent content)
{
    // The visitor refuses the first text element, which ends the walk early; an unfinished walk
    // therefore means that text was found.
    return !ForEachElement(content, 0, [](PDEElement, ASInt32 type) { return type != kPDEText; });
}

// The content's elements but its text, added to into.
void CopyWithoutText(PDEContent content, PDEContent into)
{
    // Unlike SelectElements, this keeps every other type and tests no region, because the
    // rewritten form must still draw all the rest, in the same order.
    ForEachElement(content, 0, [&](PDEElement element, ASInt32 type) {
        if (type != kPDEText)
            Append(into, element);
        return true;
    });
}

ASBool CollectEntry(CosObj key, CosObj value, void* clientData)
{
    static_cast<std::vector<std::pair<CosObj, CosObj>>*>(clientData)->emplace_back(key, value);
    return true;
}

// The entries are gathered before anyone works on them, so Strip can replace values in the
// dictionary it is going through. What is not a dictionary gives an empty list.
std::vector<std::pair<CosObj, CosObj>> Entries(CosObj dict)
{
    std::vector<std::pair<CosObj, CosObj>> entries;
    if (VqCosObjGetType(dict) == CosDict)
        VqCosObjEnum(dict, CollectEntry, &entries);
    return entries;
}

// Forms in the scratch document drawn through resources, rewritten without
// their text: each form that shows text itself is replaced by a copy that
// draws the rest, and their forms in turn. A form met twice is rewritten
// once.
class FormTextStripper {
public:
    explicit FormTextStripper(CosDoc doc) : doc_(doc) {}

    // Changes the XObject dictionary of resources in place, so it may only be given objects of the
    // scratch document. Each form is looked up in done_, rewritten if new, recorded and put back
    // under its own name, and then its own resources are handled the same way.
    void Strip(CosObj resources, int depth)
    {
        if (depth > kMaxContentDepth || VqCosObjGetType(resources) != CosDict)
            return;
        const CosObj xobjects = VqCosDictGet(resources, VqASAtomFromString("XObject"));
        for (const auto& [key, form] : Entries(xobjects)) {
            if (VqCosObjGetType(key) != CosName || VqCosObjGetType(form) != CosStream)
                continue;
            const CosObj dict = VqCosStreamDict(form);
            const CosObj subtype = VqCosDictGet(dict, VqASAtomFromString("Subtype"));
            // Image XObjects stop here and stay as they are.
            if (VqCosObjGetType(subtype) != CosName || VqCosNameValue(subtype) != VqASAtomFromString("Form"))
                continue;
            if (const CosObj* done = Done(form)) {
                VqCosDictPut(xobjects, VqCosNameValue(key), *done);
                continue;
            }
            CosObj own = VqCosDictGet(dict, VqASAtomFromString("Resources"));
            // A form without resources of its own takes those it is drawn
            // with.
            if (VqCosObjGetType(own) != CosDict)
                own = resources;
            const CosObj made = WithoutText(form, own);
            // Recorded before going down, so a form that reaches itself through its own resources
            // is found by Done and the walk ends.
            done_.emplace_back(form, made);
            if (!VqCosObjEqual(made, form))
                VqCosDictPut(xobjects, VqCosNameValue(key), made);
            // The resources are read from the new form, not the old one, since that is what will
            // be drawn and where nested forms must be replaced.
            const CosObj next = VqCosDictGet(VqCosStreamDict(made), VqASAtomFromString("Resources"));
            Strip(VqCosObjGetType(next) == CosDict ? next : own, depth + 1);
        }
    }

private:
    // The pointer leads into done_ and holds only until the next emplace_back; Strip uses it at
    // once.
    const CosObj* Done(CosObj form) const
    {
        for (const auto& [from, to] : done_)
            if (VqCosObjEqual(from, form))
                return &to;
        return nullptr;
    }

    // The form itself when it shows no text, else a new form without it.
    CosObj WithoutText(CosObj form, CosObj resources)
    {
        // The resources are needed to resolve the names the form's stream uses.
        ContentHold parsed(VqPDEContentCreateFromCosObj(&form, &resources));
        if (!HasOwnText(parsed.Get()))
            return form;
        ContentHold kept;
        CopyWithoutText(parsed.Get(), kept.Get());
        CosObj stream{};
        CosObj made{};
        // If the writer fails, the form is kept as it was, its text included.
        if (!VqPDEContentToCosObj(kept.Get(), 0, nullptr, 0, doc_, nullptr, &stream, &made))
            return form;
        const CosObj dict = VqCosStreamDict(stream);
        // The remaining entries, such as BBox and Matrix, carry over so that the copy is placed
        // and clipped like the original.
        for (const auto& [key, value] : Entries(VqCosStreamDict(form))) {
            if (VqCosObjGetType(key) != CosName)
                continue;
            const ASAtom name = VqCosNameValue(key);
            // The new bytes are stored plain, with the resources they name.
            if (name == VqASAtomFromString("Length") || name == VqASAtomFromString("Filter") ||
                name == VqASAtomFromString("DecodeParms") || name == VqASAtomFromString("Resources"))
                continue;
            // A direct object belongs to one container: the new form takes
            // a copy.
            VqCosDictPut(dict, name, VqCosObjIsIndirect(value) ? value : VqCosObjCopy(value, doc_, 0));
        }
        VqCosDictPut(dict, VqASAtomFromString("Resources"), made);
        return stream;
    }

    CosDoc doc_;
    std::vector<std::pair<CosObj, CosObj>> done_;
};

}  // namespace

namespace {

// What the content draws in region, its text left out, at width x height
// pixels, into a new surface; null when nothing was selected or the surface
// could not be made.
cairo_surface_t* DrawRegion(PDEContent content, const ASFixedRect& region, int width, int height,
                            const KeepElement& keep)
{

    // What draws there, as the content of a form whose box is the region:
    // the content writer copies it and what it refers to into a document of
    // the core's own, whose forms then lose their text.
    ScratchDoc scratch;
    const CosDoc cos = scratch.Cos();
    CosObj form{};
    CosObj resources{};
    {
        // The selection is needed only until it has been written, so it is released before the
        // drawing starts.
        ContentHold selected;
        SelectElements(content, selected.Get(), region, keep);
        // With nothing selected there is no need to render; DrawPixels then leaves its pixels
        // transparent.
        if (VqPDEContentGetNumElems(selected.Get()) == 0)
            return nullptr;
        if (!VqPDEContentToCosObj(selected.Get(), 0, nullptr, 0, cos, nullptr, &form, &resources))
            return nullptr;
    }
    // This has to follow the writing: it alters dictionaries, and only the copies in the scratch
    // document may change.
    FormTextStripper(cos).Strip(resources, 0);
    const CosObj dict = VqCosStreamDict(form);
    // The entries below make the bare stream a form XObject that can be drawn. Its BBox is given
    // in page space, like the elements, and clips whatever reaches past the region.
    VqCosDictPut(dict, VqASAtomFromString("Type"), VqCosNewName(cos, 0, VqASAtomFromString("XObject")));
    VqCosDictPut(dict, VqASAtomFromString("Subtype"), VqCosNewName(cos, 0, VqASAtomFromString("Form")));
    VqCosDictPut(dict, VqASAtomFromString("BBox"),
                 FixedArray(cos, {region.left / 65536.0, region.bottom / 65536.0, region.right / 65536.0,
                                  region.top / 65536.0}));
    VqCosDictPut(dict, VqASAtomFromString("Resources"), resources);

    Surface surface;
    surface.s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through a surface in an error state rather than null, and that surface
    // too is destroyed by the holder.
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    surface.cr = cairo_create(surface.s);
    VqAVDrawAnnotAppearanceToDC(form, surface.cr, 0, 0, width, height);
    // Callers read the surface's bytes directly, which cairo allows only after a flush.
    cairo_surface_flush(surface.s);
    cairo_surface_t* drawn = surface.s;
    // Ownership passes to the caller, who must destroy the surface; left set, the holder would
    // destroy it on return.
    surface.s = nullptr;
    return drawn;
}

// Composites a premultiplied pixel over white: 0..1 components.
void OverWhite(std::uint32_t pixel, double rgb[3])
{
    const double alpha = (pixel >> 24) / 255.0;
    for (int i = 0; i < 3; ++i) {
        const double c = ((pixel >> (16 - 8 * i)) & 0xFF) / 255.0;
        // The colour is already multiplied by alpha, so only white's share is added. For
        // 0x80800000, alpha and red are both 0.502, giving red 1.0 and green and blue 0.498.
        rgb[i] = c + (1 - alpha);
    }
}

}  // namespace

bool DrawPixels(PDEContent content, const ASFixedRect& region, double scale, const KeepElement& keep,
                RegionPixels& out)
{
    // The result is cleared first, so after a false answer it holds no pixels from an earlier
    // drawing.
    out = RegionPixels{};
    // Widened before subtracting, as the difference of two fixed values may not fit in one.
    const double boxWidth = (static_cast<double>(region.right) - region.left) / 65536.0;
    const double boxHeight = (static_cast<double>(region.top) - region.bottom) / 65536.0;
    if (!content || !(boxWidth > 0) || !(boxHeight > 0))
        return false;
    PictureSize(boxWidth, boxHeight, scale, out.width, out.height);
    out.region = region;
    cairo_surface_t* s = DrawRegion(content, region, out.width, out.height, keep);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    if (!s)
        return true;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Copied row by row because cairo may pad its rows, while out.pixels has none: pixel (x, y) is
    // at y * width + x.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width], data + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(out.width) * sizeof(std::uint32_t));
    cairo_surface_destroy(s);
    return true;
}

bool RegionPixels::MeanOverWhite(const ASFixedRect& box, double rgb[3]) const
{
    // No pixels means nothing has been drawn yet; the region may then be empty too, and the scales
    // below would divide by zero.
    if (pixels.empty())
        return false;
    // Worked out from the pixel size actually used, which rounding and the limits of PictureSize
    // can make differ from the scale asked for.
    const double sx = width / ((static_cast<double>(region.right) - region.left) / 65536.0);
    const double sy = height / ((static_cast<double>(region.top) - region.bottom) / 65536.0);
    // Edges round outward, so a partly covered pixel counts and a thin box still finds one: at 2
    // pixels per point, a box from 10.2 to 10.4 points past the region's left edge spans 20.4 to
    // 20.8 and takes column 20. The clamp cuts off what lies outside.
    const int x0 = std::clamp(static_cast<int>(std::floor((box.left - region.left) / 65536.0 * sx)), 0, width);
    const int x1 = std::clamp(static_cast<int>(std::ceil((box.right - region.left) / 65536.0 * sx)), 0, width);
    // Rows count down from the region's top: with the top at 100, a box from 90 down to 80 at 2
    // pixels per point takes rows 20 up to, but not including, 40.
    const int y0 = std::clamp(static_cast<int>(std::floor((region.top - static_cast<double>(box.top)) / 65536.0 * sy)), 0, height);
    const int y1 = std::clamp(static_cast<int>(std::ceil((region.top - static_cast<double>(box.bottom)) / 65536.0 * sy)), 0, height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            double c[3];
            OverWhite(pixels[static_cast<std::size_t>(y) * width + x], c);
            for (int i = 0; i < 3; ++i)
                sum[i] += c[i];
        }
    const double n = static_cast<double>(x1 - x0) * (y1 - y0);
    for (int i = 0; i < 3; ++i)
        rgb[i] = sum[i] / n;
    return true;
}

bool DrawnColour(const PDEColorSpec& fill, double rgb[3])
{
    // A square of the colour, drawn by the renderer as it draws the page.
    ContentHold swatch;
    const PDEPath path = VqPDEPathCreate();
    const ASInt32 rect[] = {5, 0, 0, ASFixedOne, ASFixedOne};
    VqPDEPathSetData(path, rect, sizeof rect);
    VqPDEPathSetPaintOp(path, 2);
    PDEGState gs{};
    VqPDEGStateGetDefault(&gs, static_cast<ASUns32>(sizeof gs));
    // The default's colour spaces are the caller's; the element takes its
    // own references.
    const PDEColorSpace defaultFill = gs.fillColorSpec.space;
    gs.fillColorSpec = fill;
    VqPDEElementSetGState(reinterpret_cast<PDEElement>(path), &gs, static_cast<ASInt32>(sizeof gs));
    for (PDEColorSpace space : {defaultFill, gs.strokeColorSpec.space})
        if (space)
            VqPDERelease(reinterpret_cast<PDEObject>(space));
    VqPDEContentAddElem(swatch.Get(), -1, reinterpret_cast<PDEElement>(path));
    VqPDERelease(reinterpret_cast<PDEObject>(path));
    const ASFixedRect unit{0, ASFixedOne, ASFixedOne, 0};
    // One pixel covers the whole square, so the first four bytes of the surface are the answer.
    cairo_surface_t* s = DrawRegion(swatch.Get(), unit, 1, 1, nullptr);
    if (!s)
        return false;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, cairo_image_surface_get_data(s), sizeof pixel);
    cairo_surface_destroy(s);
    // Alpha 0 means that no paint arrived; over white it would otherwise pass for a white fill.
    if ((pixel >> 24) == 0)
        return false;
    OverWhite(pixel, rgb);
    return true;
}

PagePicture RegionPixels::Cut(const ASFixedRect& box) const
{
    PagePicture picture;
    if (pixels.empty())
        return picture;
    const double sx = width / ((static_cast<double>(region.right) - region.left) / 65536.0);
    const double sy = height / ((static_cast<double>(region.top) - region.bottom) / 65536.0);
    // Here 0.01 of a pixel is forgiven at each edge, unlike in MeanOverWhite, so that rounding
    // does not pull in a neighbour's row or column: a left edge at 19.995 starts at 20 and a right
    // edge at 40.005 ends at 40.
    const int x0 = std::clamp(static_cast<int>(std::floor((box.left - static_cast<double>(region.left)) / 65536.0 * sx + 0.01)), 0, width);
    const int x1 = std::clamp(static_cast<int>(std::ceil((box.right - static_cast<double>(region.left)) / 65536.0 * sx - 0.01)), 0, width);
    const int y0 = std::clamp(static_cast<int>(std::floor((region.top - static_cast<double>(box.top)) / 65536.0 * sy + 0.01)), 0, height);
    const int y1 = std::clamp(static_cast<int>(std::ceil((region.top - static_cast<double>(box.bottom)) / 65536.0 * sy - 0.01)), 0, height);
    if (x1 <= x0 || y1 <= y0)
        return picture;
    // The size is set before it is known whether anything shows, so callers must go by an empty
    // png, not by a zero width.
    picture.width = x1 - x0;
    picture.height = y1 - y0;

    // What shows: nothing (no picture), everything (no alpha to write), or
    // some of it.
    bool any = false;
    bool opaque = true;
    // The scan ends after the row in which both answers are settled: something shows and something
    // is not opaque.
    for (int y = y0; y < y1 && (opaque || !any); ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t alpha = pixels[static_cast<std::size_t>(y) * width + x] >> 24;
            any = any || alpha != 0;
            opaque = opaque && alpha == 0xFF;
        }
    if (!any)
        return picture;
    Surface cut;
    // Both formats use 32 bits a pixel with the colours in the same places, so the same row copy
    // serves either; RGB24 ignores the top byte.
    cut.s = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    if (cairo_surface_status(cut.s) != CAIRO_STATUS_SUCCESS)
        return picture;
    cairo_surface_flush(cut.s);
    unsigned char* data = cairo_image_surface_get_data(cut.s);
    const int stride = cairo_image_surface_get_stride(cut.s);
    for (int y = y0; y < y1; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(y - y0) * stride,
                    &pixels[static_cast<std::size_t>(y) * width + x0],
                    static_cast<std::size_t>(picture.width) * sizeof(std::uint32_t));
    // Cairo has to be told that the bytes were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(cut.s);
    // The callback's type picks the Append that takes a closure over the one that adds elements.
    // Cairo undoes the multiplication by alpha as it writes, since PNG stores plain colours.
    cairo_surface_write_to_png_stream(cut.s, Append, &picture.png);
    return picture;
}

}  // namespace v5pdf2word
