#include "render/paint/VqPaintImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "render/paint/VqPaintCache.h"
#include "render/paint/VqPaintCodecs.h"
#include "render/paint/VqPaintColorSpace.h"
#include "render/paint/VqPaintCos.h"
#include "render/paint/VqPaintFunction.h"
#include "platform/sys/VqSysMemory.h"
#include "syntax/VqFilterNames.h"

namespace vr {

namespace {

using namespace vq::hft;

constexpr int kMaxFilters = 8;
constexpr std::size_t kMaxJbig2Memory = 256u << 20;

struct Filter {
    std::string name;
    CosObj params;
};

std::string FullFilterName(const std::string& n) { return std::string(vq::syntax::FullFilterName(n)); }

bool IsCoreFilter(const std::string& n)
{
    return n == "FlateDecode" || n == "LZWDecode" || n == "ASCIIHexDecode" || n == "ASCII85Decode" ||
           n == "CCITTFaxDecode" || n == "DCTDecode";
}

bool Filters(CosObj dict, std::vector<Filter>* out, std::string* error)
{
    const CosObj f = Get(dict, "Filter", "F");
    const CosObj p = Get(dict, "DecodeParms", "DP");
    if (TypeOf(f) == CosName) {
        out->push_back({FullFilterName(NameOf(f)), TypeOf(p) == CosArray ? At(p, 0) : p});
    } else if (TypeOf(f) == CosArray) {
        const int n = Length(f);
        if (n > kMaxFilters) {
            *error = "image with too many filters";
            return false;
        }
        for (int i = 0; i < n; ++i)
            out->push_back({FullFilterName(NameOf(At(f, i))), TypeOf(p) == CosArray ? At(p, i) : CosObj{}});
    }
    for (const Filter& x : *out) {
        if (x.name.empty()) {
            *error = "image filter is no name";
            return false;
        }
    }
    return true;
}

// Core filters applied to bytes that are no stream of the file, through a
// temporary stream of the cache's scratch document.
bool CoreDecode(PaintCache& cache, const std::vector<std::uint8_t>& in, const std::vector<Filter>& run,
                std::size_t maxBytes, std::vector<std::uint8_t>* out, std::string* error)
{
    out->clear();
    if (in.empty())
        return true;
    const CosDoc doc = cache.ScratchDoc();
    if (!doc) {
        *error = "no scratch document for image filters";
        return false;
    }
    const ASInt32 size = static_cast<ASInt32>(std::min<std::size_t>(in.size(), 0x7FFFFFFF));
    CosObj stream{};
    bool ok = false;
    try {
        const CosObj dict = VqCosNewDict(doc, false, 3);
        const CosObj names = VqCosNewArray(doc, false, static_cast<ASInt32>(run.size()));
        const CosObj params = VqCosNewArray(doc, false, static_cast<ASInt32>(run.size()));
        for (std::size_t i = 0; i < run.size(); ++i) {
            const auto at = static_cast<ASInt32>(i);
            VqCosArrayInsert(names, at, VqCosNewName(doc, false, Atom(run[i].name.c_str())));
            VqCosArrayInsert(params, at,
                             TypeOf(run[i].params) == CosDict ? VqCosObjCopy(run[i].params, doc, true) : VqCosNewNull());
        }
        VqCosDictPut(dict, Atom("Filter"), names);
        VqCosDictPut(dict, Atom("DecodeParms"), params);
        VqCosDictPut(dict, Atom("Length"), VqCosNewInteger(doc, false, size));
        VqASStm source = VqASMemStmOpen(reinterpret_cast<const char*>(in.data()), size);
        try {
            stream = VqCosInitializeStream(doc, false, source, 0, false, dict, VqCosNewNull(), size);
        } catch (const CVqException&) {
            VqASStmClose(source);
            throw;
        }
        VqASStmClose(source);
        ok = ReadStream(stream, true, maxBytes, out, error);
    } catch (const CVqException&) {
        *error = LastCoreError();
    }
    if (!IsNull(stream)) {
        try {
            VqCosObjDestroy(stream);
        } catch (const CVqException&) {
        }
    }
    return ok;
}

// The image's bytes after every filter but a final JPX or JBIG2 one, whose
// name `codec` receives (with its parameters).
bool ReadData(PaintCache& cache, const ImageInput& in, CosObj dict, std::size_t need, std::vector<std::uint8_t>* out,
              Filter* codec, std::string* error)
{
    std::vector<Filter> filters;
    if (!Filters(dict, &filters, error))
        return false;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string& n = filters[i].name;
        if ((n == "JPXDecode" || n == "JBIG2Decode") && i + 1 != filters.size()) {
            *error = "image codec filter followed by another filter";
            return false;
        }
        if (n == "Crypt")
            filters.erase(filters.begin() + static_cast<std::ptrdiff_t>(i--));  // the document's own decryption applies
        else if (!IsCoreFilter(n) && n != "RunLengthDecode" && n != "JPXDecode" && n != "JBIG2Decode") {
            *error = "image with an unknown filter " + n;
            return false;
        }
    }
    if (!filters.empty() && (filters.back().name == "JPXDecode" || filters.back().name == "JBIG2Decode")) {
        *codec = filters.back();
        filters.pop_back();
        need = static_cast<std::size_t>(kMaxImageSourceBytes);  // the coded size is not the image's
    }
    const bool allCore = std::all_of(filters.begin(), filters.end(), [](const Filter& f) { return IsCoreFilter(f.name); });
    if (!IsNull(in.stream) && allCore && codec->name.empty())
        return ReadStream(in.stream, true, need, out, error) || !out->empty();
    std::vector<std::uint8_t> bytes;
    if (!IsNull(in.stream)) {
        if (!ReadStream(in.stream, false, static_cast<std::size_t>(kMaxImageSourceBytes), &bytes, error))
            return false;
    } else {
        bytes.assign(in.inlineData, in.inlineData + in.inlineSize);
    }
    // Runs of core filters go through the core, RunLength through ours.
    std::size_t i = 0;
    while (i < filters.size()) {
        std::vector<std::uint8_t> next;
        if (filters[i].name == "RunLengthDecode") {
            next = RunLengthDecode(bytes.data(), bytes.size(), static_cast<std::size_t>(kMaxImageSourceBytes));
            ++i;
        } else {
            std::vector<Filter> run;
            while (i < filters.size() && IsCoreFilter(filters[i].name))
                run.push_back(filters[i++]);
            const std::size_t limit = i == filters.size() && codec->name.empty()
                                          ? need
                                          : static_cast<std::size_t>(kMaxImageSourceBytes);
            if (!CoreDecode(cache, bytes, run, limit, &next, error) && next.empty())
                return false;
        }
        bytes.swap(next);
    }
    *out = std::move(bytes);
    return true;
}

// Output size: every n-th sample in each direction when the image is
// larger than the bounds allow.
// `pixelCost` (the colour conversion's work per pixel) lowers the bound.
void Reduce(int w, int h, int* stepX, int* stepY, long pixelCost = 1)
{
    const double most = std::min<double>(kMaxImagePixels, static_cast<double>(kMaxColourWork) / std::max(1L, pixelCost));
    int f = 1;
    const double px = static_cast<double>(w) * h;
    if (px > most)
        f = static_cast<int>(std::ceil(std::sqrt(px / most)));
    while (std::ceil(static_cast<double>(w) / f) * std::ceil(static_cast<double>(h) / f) > most)
        ++f;
    *stepX = std::max(f, (w + kMaxImageSide - 1) / kMaxImageSide);
    *stepY = std::max(f, (h + kMaxImageSide - 1) / kMaxImageSide);
}

// How many source samples one output sample averages along a side drawn
// `target` device pixels long (0: drawn at full resolution).
int Factor(int source, int target)
{
    return target > 0 ? std::max(1, source / target) : 1;
}

// Set bits in [x0, x1) of a packed row of `have` bytes; bits past its end
// count as `missing`.
int CountOnes(const std::uint8_t* row, std::size_t have, int x0, int x1, int missing)
{
    int ones = 0;
    for (int x = x0; x < x1;) {
        const std::size_t at = static_cast<std::size_t>(x) >> 3;
        const int bit = x & 7;
        const int take = std::min(8 - bit, x1 - x);
        if (!row || at >= have)
            ones += missing * take;
        else
            ones += __builtin_popcount(((static_cast<unsigned>(row[at]) << bit) & 0xFFu) >> (8 - take));
        x += take;
    }
    return ones;
}

// Packed samples of `n` components of `bpc` bits, rows padded to bytes.
class Samples {
public:
    Samples(const std::uint8_t* data, std::size_t size, int w, int n, int bpc)
        : data_(data), size_(size), n_(n), bpc_(bpc),
          rowBytes_((static_cast<std::size_t>(w) * n * bpc + 7) / 8)
    {
    }
    std::size_t RowBytes() const { return rowBytes_; }
    // Sample k of pixel x in row y; missing data reads as 0.
    unsigned Get(int x, int y, int k) const
    {
        const std::size_t row = static_cast<std::size_t>(y) * rowBytes_;
        const std::size_t index = static_cast<std::size_t>(x) * n_ + k;
        if (bpc_ == 8) {
            const std::size_t at = row + index;
            return at < size_ ? data_[at] : 0;
        }
        if (bpc_ == 16) {
            const std::size_t at = row + 2 * index;
            return at + 1 < size_ ? (data_[at] << 8) | data_[at + 1] : 0;
        }
        const std::size_t bit = index * bpc_;
        const std::size_t at = row + bit / 8;
        if (at >= size_)
            return 0;
        return (data_[at] >> (8 - bpc_ - bit % 8)) & ((1u << bpc_) - 1);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    int n_, bpc_;
    std::size_t rowBytes_;
};

struct LargePixels {
    void* data;
    std::size_t bytes;
};

const cairo_user_data_key_t kLargePixelsKey{};

void FreeLargePixels(void* p)
{
    auto* pixels = static_cast<LargePixels*>(p);
    vq::sys::FreeLargeBuffer(pixels->data, pixels->bytes);
    delete pixels;
}

// An image surface of the size of an image or more: its pixels are written
// once from end to end, and in memory that huge pages can back that costs
// a few page faults instead of one for every 4 KB. The pixels go with the
// surface.
cairo_surface_t* ImageSurface(cairo_format_t format, int w, int h)
{
    constexpr std::size_t kLargeBytes = std::size_t{2} << 20;
    const int stride = cairo_format_stride_for_width(format, w);
    const std::size_t bytes = stride > 0 && h > 0 ? static_cast<std::size_t>(stride) * h : 0;
    if (bytes >= kLargeBytes) {
        if (void* data = vq::sys::AllocateLargeBuffer(bytes)) {
            cairo_surface_t* s =
                cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format, w, h, stride);
            auto* pixels = new (std::nothrow) LargePixels{data, bytes};
            if (pixels && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                cairo_surface_set_user_data(s, &kLargePixelsKey, pixels, FreeLargePixels) == CAIRO_STATUS_SUCCESS)
                return s;
            cairo_surface_destroy(s);
            delete pixels;
            vq::sys::FreeLargeBuffer(data, bytes);
        }
    }
    return cairo_image_surface_create(format, w, h);
}

cairo_surface_t* NewSurface(cairo_format_t format, int w, int h, std::string* error)
{
    cairo_surface_t* s = ImageSurface(format, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        *error = "no memory for the image";
        return nullptr;
    }
    return s;
}

struct SurfaceOwner {
    cairo_surface_t* s = nullptr;
    ~SurfaceOwner()
    {
        if (s)
            cairo_surface_destroy(s);
    }
    cairo_surface_t* Release()
    {
        cairo_surface_t* r = s;
        s = nullptr;
        return r;
    }
};

struct Header {
    CosObj dict;
    int w = 0, h = 0, bpc = 0;
    bool stencil = false;
    bool interpolate = false;
    std::vector<double> decode;
};

bool ReadHeader(const ImageInput& in, bool forceStencil, Header* hd, std::string* error)
{
    hd->dict = IsNull(in.stream) ? in.inlineDict : in.stream;
    hd->w = IntOr(Get(hd->dict, "Width", "W"), 0);
    hd->h = IntOr(Get(hd->dict, "Height", "H"), 0);
    if (hd->w < 1 || hd->h < 1) {
        *error = "image without a usable Width and Height";
        return false;
    }
    hd->stencil = forceStencil || BoolOr(Get(hd->dict, "ImageMask", "IM"), false);
    hd->bpc = IntOr(Get(hd->dict, "BitsPerComponent", "BPC"), hd->stencil ? 1 : 0);
    hd->interpolate = BoolOr(Get(hd->dict, "Interpolate", "I"), false);
    Numbers(Get(hd->dict, "Decode", "D"), &hd->decode, 2 * kMaxColorComponents);
    return true;
}

// The image's data of `rowBytes` a row, refused before reading when the
// file's size would pass the bound.
bool ReadRows(PaintCache& cache, const ImageInput& in, const Header& hd, std::size_t rowBytes,
              std::vector<std::uint8_t>* data, Filter* codec, std::string* error)
{
    if (static_cast<double>(rowBytes) * hd.h > static_cast<double>(kMaxImageSourceBytes)) {
        *error = "image too large";
        return false;
    }
    if (!ReadData(cache, in, hd.dict, rowBytes * hd.h, data, codec, error))
        return false;
    // Short data reads as zeros past its end; no data at all is a broken image.
    if (data->empty()) {
        if (error->empty())
            *error = "image data cannot be decoded";
        return false;
    }
    return true;
}

bool Jbig2(const Filter& codec, const std::vector<std::uint8_t>& data, Jbig2Page* page, std::string* error)
{
    std::vector<std::uint8_t> globals;
    const CosObj g = Get(codec.params, "JBIG2Globals");
    if (!IsNull(g))
        ReadStream(g, true, kMaxJbig2Memory, &globals, error);
    return DecodeJbig2(data.data(), data.size(), globals, kMaxJbig2Memory, page, error);
}

// Rows of an image XObject read one at a time from the core's decoded
// stream, so that a large image never holds all its samples at once.
class StreamRows {
public:
    StreamRows() = default;
    StreamRows(const StreamRows&) = delete;
    StreamRows& operator=(const StreamRows&) = delete;
    ~StreamRows()
    {
        if (stm_) {
            try {
                VqASStmClose(stm_);
            } catch (const CVqException&) {
            }
        }
    }
    bool Open(CosObj stream, std::size_t rowBytes, std::string* error)
    {
        try {
            stm_ = VqCosStreamOpenStm(stream, 2);
        } catch (const CVqException&) {
            *error = LastCoreError();
            return false;
        }
        row_.assign(rowBytes, 0);
        return true;
    }
    // Row `y` (rows only move forward); past the data's end rows read as zeros.
    const std::uint8_t* Row(int y)
    {
        while (next_ <= y) {
            std::size_t have = 0;
            while (!ended_ && have < row_.size()) {
                ASUns32 got = 0;
                try {
                    got = VqASStmRead(reinterpret_cast<char*>(row_.data() + have), 1,
                                      static_cast<ASUns32>(row_.size() - have), stm_);
                } catch (const CVqException&) {
                }
                if (got == 0)
                    ended_ = true;
                have += got;
            }
            std::fill(row_.begin() + static_cast<std::ptrdiff_t>(have), row_.end(), 0);
            if (next_ == 0)
                empty_ = have == 0;
            ++next_;
        }
        return row_.data();
    }
    bool Empty() const { return empty_; }

private:
    VqASStm stm_ = nullptr;
    std::vector<std::uint8_t> row_;
    int next_ = 0;
    bool ended_ = false;
    bool empty_ = false;
};

// A stencil mask as an A8 surface: 255 where the mask paints.
cairo_surface_t* DecodeStencil(PaintCache& cache, const ImageInput& in, const Header& hd, DecodedImage* out,
                               std::string* error)
{
    if (hd.bpc != 1) {
        *error = "image mask with more than one bit per sample";
        return nullptr;
    }
    const bool invert = hd.decode.size() >= 2 && hd.decode[0] > hd.decode[1];
    const std::size_t rowBytes = (static_cast<std::size_t>(hd.w) + 7) / 8;
    std::vector<std::uint8_t> data;
    Filter codec;
    if (!ReadRows(cache, in, hd, rowBytes, &data, &codec, error))
        return nullptr;
    int w = hd.w, h = hd.h;
    std::size_t stride = rowBytes;
    if (codec.name == "JBIG2Decode") {
        Jbig2Page page;
        if (!Jbig2(codec, data, &page, error))
            return nullptr;
        data.swap(page.bits);
        w = page.width;
        h = page.height;
        stride = static_cast<std::size_t>(page.stride);
    } else if (!codec.name.empty()) {
        *error = "image mask coded as JPX";
        return nullptr;
    }
    int sx = 1, sy = 1;
    Reduce(w, h, &sx, &sy);
    sx = std::max(sx, Factor(w, in.targetWidth));
    sy = std::max(sy, Factor(h, in.targetHeight));
    const int ow = (w + sx - 1) / sx, oh = (h + sy - 1) / sy;
    SurfaceOwner s{NewSurface(CAIRO_FORMAT_A8, ow, oh, error)};
    if (!s.s)
        return nullptr;
    unsigned char* px = cairo_image_surface_get_data(s.s);
    const int pstride = cairo_image_surface_get_stride(s.s);
    // Each output sample covers sx x sy samples: its coverage is the share
    // of them that paint (sample 0 paints unless Decode is [1 0]).
    std::vector<int> ones(static_cast<std::size_t>(ow));
    for (int y = 0; y < oh; ++y) {
        std::fill(ones.begin(), ones.end(), 0);
        const int y0 = y * sy, y1 = std::min(h, y0 + sy);
        for (int yy = y0; yy < y1; ++yy) {
            const std::size_t at = static_cast<std::size_t>(yy) * stride;
            const std::uint8_t* row = at < data.size() ? data.data() + at : nullptr;
            const std::size_t have = row ? std::min(stride, data.size() - at) : 0;
            for (int x = 0; x < ow; ++x)
                ones[static_cast<std::size_t>(x)] += CountOnes(row, have, x * sx, std::min(w, x * sx + sx), 1);
        }
        for (int x = 0; x < ow; ++x) {
            const int count = (std::min(w, x * sx + sx) - x * sx) * (y1 - y0);
            const int set = ones[static_cast<std::size_t>(x)];
            const int paint = invert ? set : count - set;
            px[static_cast<std::ptrdiff_t>(y) * pstride + x] = static_cast<unsigned char>((paint * 255 + count / 2) / count);
        }
    }
    cairo_surface_mark_dirty(s.s);
    out->width = ow;
    out->height = oh;
    out->sourceWidth = hd.w;
    out->sourceHeight = hd.h;
    return s.Release();
}

// The image's colours at its output size, and whether each pixel survives
// a colour-key mask. Rows are written once each, in any order: an opaque
// image with no mask (`direct`) goes row by row straight into its ARGB32
// surface, with no copy of the whole image in between.
struct Raster {
    int w = 0, h = 0;
    std::unique_ptr<std::uint8_t[]> rgb;  // 3 per pixel, not zeroed: every row is written
    std::vector<std::uint8_t> alpha;      // 1 per pixel; empty: opaque
    ColorSpacePtr cs;
    bool direct = false;
    SurfaceOwner surface;  // direct: the image
    std::vector<std::uint8_t> line;

    bool Start(int width, int height, std::string* error)
    {
        w = width;
        h = height;
        if (direct) {
            surface.s = NewSurface(CAIRO_FORMAT_ARGB32, w, h, error);
            line.resize(static_cast<std::size_t>(w) * 3);
            return surface.s != nullptr;
        }
        rgb.reset(new std::uint8_t[static_cast<std::size_t>(w) * h * 3]);
        return true;
    }
    // Where row y's RGB triples go; Done(y) once they are there.
    std::uint8_t* Row(int y) { return direct ? line.data() : &rgb[static_cast<std::size_t>(y) * w * 3]; }
    void Done(int y)
    {
        if (!direct)
            return;
        auto* dst = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.s) +
                                                     static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.s));
        const std::uint8_t* src = line.data();
        for (int x = 0; x < w; ++x, src += 3)
            dst[x] = 0xFF000000u | static_cast<std::uint32_t>(src[0]) << 16 | static_cast<std::uint32_t>(src[1]) << 8 | src[2];
    }
};

bool DecodeColour(PaintCache& cache, const ImageInput& in, const Header& hd, Raster* r, std::string* error,
                  std::vector<float>* jpxExtra = nullptr)
{
    const CosObj csObj = Get(hd.dict, "ColorSpace", "CS");
    if (!IsNull(csObj)) {
        r->cs = LoadColorSpace(cache, csObj, in.resources, error);
        if (!r->cs)
            return false;
        if (r->cs->Family() == ColorFamily::Pattern) {
            *error = "image in a Pattern colour space";
            return false;
        }
    }
    std::vector<Filter> filters;
    if (!Filters(hd.dict, &filters, error))
        return false;
    const bool jpx = !filters.empty() && filters.back().name == "JPXDecode";
    if (!jpx) {
        if (!r->cs) {
            *error = "image without a colour space";
            return false;
        }
        if (hd.bpc != 1 && hd.bpc != 2 && hd.bpc != 4 && hd.bpc != 8 && hd.bpc != 16) {
            *error = "image with bad BitsPerComponent";
            return false;
        }
    }
    int n = r->cs ? r->cs->Components() : 0;
    int w = hd.w, h = hd.h, bpc = hd.bpc;
    std::size_t rowBytes = (static_cast<std::size_t>(w) * std::max(n, 1) * std::max(bpc, 1) + 7) / 8;
    std::vector<std::uint8_t> data;
    Filter codec;
    // A JPEG drawn at half its size or less is decoded by libjpeg at a
    // fraction of it; an image XObject of the core's filters streams its
    // rows; the rest is read whole first.
    JpegRows jpegRows;
    bool jpeg = false;
    const int scale = std::min(Factor(w, in.targetWidth), Factor(h, in.targetHeight));
    if (!IsNull(in.stream) && filters.size() == 1 && filters[0].name == "DCTDecode" && bpc == 8 && scale >= 2) {
        if (ReadStream(in.stream, false, static_cast<std::size_t>(kMaxImageSourceBytes), &data, error) &&
            jpegRows.Open(data.data(), data.size(), scale >= 8 ? 8 : scale >= 4 ? 4 : 2, error) &&
            jpegRows.Components() == n) {
            jpeg = true;
            w = jpegRows.Width();
            h = jpegRows.Height();
            rowBytes = static_cast<std::size_t>(w) * n;
        }
        error->clear();
    }
    StreamRows streamRows;
    const bool streamed = !jpeg && !IsNull(in.stream) && std::all_of(filters.begin(), filters.end(), [](const Filter& f) {
        return IsCoreFilter(f.name);
    });
    if (jpeg) {
        // Rows come from jpegRows.
    } else if (streamed) {
        if (static_cast<double>(rowBytes) * hd.h > static_cast<double>(kMaxImageSourceBytes)) {
            *error = "image too large";
            return false;
        }
        if (!streamRows.Open(in.stream, rowBytes, error))
            return false;
        streamRows.Row(0);
        if (streamRows.Empty()) {
            *error = "image data cannot be decoded";
            return false;
        }
    } else if (!ReadRows(cache, in, hd, rowBytes, &data, &codec, error)) {
        return false;
    }

    if (codec.name == "JPXDecode") {
        const bool indexed = r->cs && r->cs->Family() == ColorFamily::Indexed;
        JpxImage img;
        if (!DecodeJpx(data.data(), data.size(), kMaxImagePixels, indexed, &img, error))
            return false;
        if (!r->cs) {
            // Without a space of its own, the colour channels are those not taken by SMaskInData's alpha.
            const int colour = img.components - (jpxExtra && img.components > 1 ? 1 : 0);
            const int guess = img.colorSpace ? img.colorSpace : (colour >= 4 ? 4 : (colour >= 3 ? 3 : 1));
            r->cs = DeviceSpace(guess);
        }
        const int cn = r->cs->Components();
        if (img.components < cn) {
            *error = "JPX image with fewer components than its colour space";
            return false;
        }
        int sx = 1, sy = 1;
        Reduce(img.width, img.height, &sx, &sy, r->cs->PixelCost());
        if (!r->Start((img.width + sx - 1) / sx, (img.height + sy - 1) / sy, error))
            return false;
        std::vector<float> row(static_cast<std::size_t>(r->w) * cn);
        const bool extra = jpxExtra && img.components > cn;
        if (extra)
            jpxExtra->resize(static_cast<std::size_t>(r->w) * r->h);
        for (int y = 0; y < r->h; ++y) {
            for (int x = 0; x < r->w; ++x) {
                const float* s = &img.samples[(static_cast<std::size_t>(y) * sy * img.width + x * sx) * img.components];
                std::copy(s, s + cn, &row[static_cast<std::size_t>(x) * cn]);
                if (extra)
                    (*jpxExtra)[static_cast<std::size_t>(y) * r->w + x] = s[cn];
            }
            r->cs->RowToRgb(row.data(), r->w, r->Row(y));
            r->Done(y);
        }
        return true;
    }
    if (!codec.name.empty()) {
        *error = "JBIG2 data in a colour image";
        if (codec.name != "JBIG2Decode" || n != 1 || hd.bpc != 1)
            return false;
        Jbig2Page page;
        if (!Jbig2(codec, data, &page, error))
            return false;
        // Rows of the page repacked at the image's width.
        std::vector<std::uint8_t> packed(rowBytes * hd.h, 0xFF);
        for (int y = 0; y < std::min(hd.h, page.height); ++y)
            std::memcpy(&packed[static_cast<std::size_t>(y) * rowBytes],
                        &page.bits[static_cast<std::size_t>(y) * page.stride],
                        std::min<std::size_t>(rowBytes, static_cast<std::size_t>(page.stride)));
        data.swap(packed);
    }

    // Decode ranges as tables per component for 8 bits or fewer.
    std::vector<double> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        r->cs->DefaultDecode(k, bpc, &lo[k], &hi[k]);
        if (static_cast<int>(hd.decode.size()) >= 2 * n) {
            lo[k] = hd.decode[2 * k];
            hi[k] = hd.decode[2 * k + 1];
        }
    }
    const double maxv = std::ldexp(1.0, bpc) - 1;
    std::vector<float> table;
    if (bpc <= 8) {
        table.resize(static_cast<std::size_t>(n) * 256);
        for (int k = 0; k < n; ++k)
            for (int v = 0; v <= static_cast<int>(maxv); ++v)
                table[static_cast<std::size_t>(k) * 256 + v] = static_cast<float>(lo[k] + v * (hi[k] - lo[k]) / maxv);
    }
    const auto value = [&](int k, unsigned v) {
        return bpc <= 8 ? table[static_cast<std::size_t>(k) * 256 + v]
                        : static_cast<float>(lo[k] + v * (hi[k] - lo[k]) / maxv);
    };
    // Colour-key masking: ranges of raw sample values that are not painted.
    std::vector<double> key;
    const CosObj mask = Get(hd.dict, "Mask");
    if (TypeOf(mask) == CosArray && (!Numbers(mask, &key, 2 * n) || static_cast<int>(key.size()) != 2 * n))
        key.clear();

    int sx = 1, sy = 1;
    Reduce(w, h, &sx, &sy, r->cs->PixelCost());
    sx = std::max(sx, Factor(w, in.targetWidth));
    sy = std::max(sy, Factor(h, in.targetHeight));
    if (!r->Start((w + sx - 1) / sx, (h + sy - 1) / sy, error))
        return false;
    if (!key.empty())
        r->alpha.assign(static_cast<std::size_t>(r->w) * r->h, 255);
    const auto rowAt = [&](int yy, std::size_t* have) -> const std::uint8_t* {
        *have = rowBytes;
        if (jpeg)
            return jpegRows.Row(yy);
        if (streamed)
            return streamRows.Row(yy);
        const std::size_t at = static_cast<std::size_t>(yy) * rowBytes;
        if (at >= data.size()) {
            *have = 0;
            return nullptr;
        }
        *have = std::min(rowBytes, data.size() - at);
        return data.data() + at;
    };
    std::vector<float> row(static_cast<std::size_t>(r->w) * n);
    if (sx == 1 && sy == 1) {
        // Bytes read through [0 1] convert without the floats when the
        // space can (the same colours).
        bool bytes = bpc == 8 && key.empty();
        for (int k = 0; k < n; ++k)
            bytes = bytes && lo[k] == 0 && hi[k] == 1;
        for (int y = 0; y < r->h; ++y) {
            std::size_t have = 0;
            const std::uint8_t* src = rowAt(y, &have);
            if (bytes && src && have >= static_cast<std::size_t>(w) * n) {
                if (r->cs->Row8ToRgb(src, r->w, r->Row(y))) {
                    r->Done(y);
                    continue;
                }
                bytes = false;
            }
            const Samples samples(src, have, w, n, bpc);
            for (int x = 0; x < r->w; ++x) {
                bool keyed = !key.empty();
                for (int k = 0; k < n; ++k) {
                    const unsigned v = samples.Get(x, 0, k);
                    row[static_cast<std::size_t>(x) * n + k] = value(k, v);
                    keyed = keyed && v >= key[2 * k] && v <= key[2 * k + 1];
                }
                if (keyed)
                    r->alpha[static_cast<std::size_t>(y) * r->w + x] = 0;
            }
            r->cs->RowToRgb(row.data(), r->w, r->Row(y));
            r->Done(y);
        }
        return true;
    }

    // Each output pixel averages the sx x sy samples it covers: components
    // for most spaces, colours for Indexed ones (an average of indices is
    // no colour of the palette); keyed samples make it partly transparent.
    const bool indexed = r->cs->Family() == ColorFamily::Indexed;
    const bool bits = bpc == 1 && n == 1 && !indexed && key.empty();
    std::vector<double> sum(static_cast<std::size_t>(r->w) * (indexed ? 3 : n));
    std::vector<int> keyedCount(key.empty() ? 0 : static_cast<std::size_t>(r->w));
    std::vector<float> whole(indexed ? static_cast<std::size_t>(w) : 0);
    std::vector<std::uint8_t> wholeRgb(indexed ? static_cast<std::size_t>(w) * 3 : 0);
    for (int y = 0; y < r->h; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(keyedCount.begin(), keyedCount.end(), 0);
        const int y0 = y * sy, y1 = std::min(h, y0 + sy);
        for (int yy = y0; yy < y1; ++yy) {
            std::size_t have = 0;
            const std::uint8_t* src = rowAt(yy, &have);
            if (bits) {
                for (int x = 0; x < r->w; ++x)
                    sum[static_cast<std::size_t>(x)] += CountOnes(src, have, x * sx, std::min(w, x * sx + sx), 0);
                continue;
            }
            const Samples samples(src, have, w, n, bpc);
            if (indexed) {
                for (int xs = 0; xs < w; ++xs)
                    whole[static_cast<std::size_t>(xs)] = value(0, samples.Get(xs, 0, 0));
                r->cs->RowToRgb(whole.data(), w, wholeRgb.data());
                for (int xs = 0; xs < w; ++xs)
                    for (int c = 0; c < 3; ++c)
                        sum[static_cast<std::size_t>(xs / sx) * 3 + c] += wholeRgb[static_cast<std::size_t>(xs) * 3 + c];
                if (!key.empty())
                    for (int xs = 0; xs < w; ++xs) {
                        const unsigned v = samples.Get(xs, 0, 0);
                        keyedCount[static_cast<std::size_t>(xs / sx)] += v >= key[0] && v <= key[1];
                    }
                continue;
            }
            for (int xs = 0; xs < w; ++xs) {
                bool keyed = !key.empty();
                double* out = &sum[static_cast<std::size_t>(xs / sx) * n];
                for (int k = 0; k < n; ++k) {
                    const unsigned v = samples.Get(xs, 0, k);
                    out[k] += value(k, v);
                    keyed = keyed && v >= key[2 * k] && v <= key[2 * k + 1];
                }
                if (keyed)
                    ++keyedCount[static_cast<std::size_t>(xs / sx)];
            }
        }
        std::uint8_t* rgb = r->Row(y);
        for (int x = 0; x < r->w; ++x) {
            const int count = (std::min(w, x * sx + sx) - x * sx) * (y1 - y0);
            if (!key.empty())
                r->alpha[static_cast<std::size_t>(y) * r->w + x] =
                    static_cast<std::uint8_t>(255 - (keyedCount[static_cast<std::size_t>(x)] * 255 + count / 2) / count);
            if (indexed) {
                for (int c = 0; c < 3; ++c)
                    rgb[3 * x + c] = static_cast<std::uint8_t>(sum[static_cast<std::size_t>(x) * 3 + c] / count + 0.5);
            } else if (bits) {
                const double ones = sum[static_cast<std::size_t>(x)];
                row[static_cast<std::size_t>(x)] = static_cast<float>((table[0] * (count - ones) + table[1] * ones) / count);
            } else {
                for (int k = 0; k < n; ++k)
                    row[static_cast<std::size_t>(x) * n + k] = static_cast<float>(sum[static_cast<std::size_t>(x) * n + k] / count);
            }
        }
        if (!indexed)
            r->cs->RowToRgb(row.data(), r->w, rgb);
        r->Done(y);
    }
    return true;
}

// Nearest sample of a w x h plane at the position of (x, y) in a tw x th grid.
inline std::size_t Nearest(int x, int y, int w, int h, int tw, int th)
{
    const long sx = static_cast<long>(x) * w / tw, sy = static_cast<long>(y) * h / th;
    return static_cast<std::size_t>(sy) * w + sx;
}

// The soft mask's values (0..255) on its own grid, and its Matte colour.
// A mask that many images share is decoded once for the size they are
// drawn at and kept in the cache.
bool DecodeSoftMask(PaintCache& cache, CosObj smask, const ImageInput& parentInput, const ColorSpace* parent,
                    std::vector<std::uint8_t>* values, int* w, int* h, bool* hasMatte, Rgb* matte, std::string* error)
{
    ImageInput in;
    in.stream = smask;
    in.targetWidth = parentInput.targetWidth;
    in.targetHeight = parentInput.targetHeight;
    std::vector<double> m;
    *hasMatte = parent && Numbers(Get(smask, "Matte"), &m, kMaxColorComponents) &&
                static_cast<int>(m.size()) == parent->Components();
    if (*hasMatte)
        *matte = parent->ToRgb(m.data());
    ASInt32 length = 0;
    try {
        length = VqCosStreamLength(smask);
    } catch (const CVqException&) {
    }
    const PaintCache::MaskKey key{smask.doc, ObjectNumber(smask), length, in.targetWidth, in.targetHeight};
    if (const auto kept = key.id ? cache.FindMask(key) : nullptr) {
        *w = kept->width;
        *h = kept->height;
        *values = kept->values;
        return true;
    }
    Header hd;
    if (!ReadHeader(in, false, &hd, error))
        return false;
    Raster r;
    if (!DecodeColour(cache, in, hd, &r, error))
        return false;
    auto made = std::make_shared<PaintCache::Mask>();
    made->width = r.w;
    made->height = r.h;
    made->values.resize(static_cast<std::size_t>(r.w) * r.h);
    for (std::size_t i = 0; i < made->values.size(); ++i)
        made->values[i] = r.rgb[3 * i];
    *w = r.w;
    *h = r.h;
    *values = made->values;
    if (key.id)
        cache.KeepMask(key, std::move(made));
    return true;
}

}  // namespace

bool DecodeImage(PaintCache& cache, const ImageInput& in, DecodedImage* out, std::string* error)
{
    *out = DecodedImage{};
    try {
        Header hd;
        if (!ReadHeader(in, false, &hd, error))
            return false;
        out->interpolate = hd.interpolate;
        out->sourceWidth = hd.w;
        out->sourceHeight = hd.h;
        if (hd.stencil) {
            out->surface = DecodeStencil(cache, in, hd, out, error);
            out->stencil = true;
            return out->surface != nullptr;
        }
        std::vector<float> jpxAlpha;
        const int smaskInData = IntOr(Get(hd.dict, "SMaskInData"), 0);
        const CosObj smask = Get(hd.dict, "SMask");
        const CosObj mask = Get(hd.dict, "Mask");
        Raster r;
        r.direct = !smaskInData && IsNull(mask) && (TypeOf(smask) != CosStream || IsNull(in.stream));
        if (!DecodeColour(cache, in, hd, &r, error, smaskInData ? &jpxAlpha : nullptr))
            return false;
        if (r.direct) {
            cairo_surface_mark_dirty(r.surface.s);
            out->surface = r.surface.Release();
            out->width = r.w;
            out->height = r.h;
            return true;
        }

        // Alpha from a soft mask, a stencil mask stream, JPX data or a colour key.
        int tw = r.w, th = r.h;
        std::vector<std::uint8_t> alpha;
        int aw = 0, ah = 0;
        bool hasMatte = false;
        Rgb matte;
        std::string maskError;
        if (TypeOf(smask) == CosStream && !IsNull(in.stream)) {
            if (DecodeSoftMask(cache, smask, in, r.cs.get(), &alpha, &aw, &ah, &hasMatte, &matte, &maskError)) {
                tw = std::max(tw, aw);
                th = std::max(th, ah);
            }
        } else if (TypeOf(mask) == CosStream && !IsNull(in.stream)) {
            ImageInput mi;
            mi.stream = mask;
            mi.targetWidth = in.targetWidth;
            mi.targetHeight = in.targetHeight;
            Header mh;
            DecodedImage m;
            if (ReadHeader(mi, true, &mh, &maskError)) {
                if (cairo_surface_t* ms = DecodeStencil(cache, mi, mh, &m, &maskError)) {
                    // A stencil paints where the mask is opaque; a Mask stream shows the image there.
                    aw = m.width;
                    ah = m.height;
                    alpha.resize(static_cast<std::size_t>(aw) * ah);
                    cairo_surface_flush(ms);
                    const unsigned char* d = cairo_image_surface_get_data(ms);
                    const int st = cairo_image_surface_get_stride(ms);
                    for (int y = 0; y < ah; ++y)
                        for (int x = 0; x < aw; ++x)
                            alpha[static_cast<std::size_t>(y) * aw + x] = d[static_cast<std::ptrdiff_t>(y) * st + x];
                    cairo_surface_destroy(ms);
                    tw = std::max(tw, aw);
                    th = std::max(th, ah);
                }
            }
        } else if (!jpxAlpha.empty()) {
            aw = r.w;
            ah = r.h;
            alpha.resize(jpxAlpha.size());
            for (std::size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = ToByte(jpxAlpha[i]);
        }
        if (static_cast<double>(tw) * th > kMaxImagePixels || tw > kMaxImageSide || th > kMaxImageSide) {
            tw = r.w;
            th = r.h;
        }
        SurfaceOwner s{NewSurface(CAIRO_FORMAT_ARGB32, tw, th, error)};
        if (!s.s)
            return false;
        unsigned char* px = cairo_image_surface_get_data(s.s);
        const int stride = cairo_image_surface_get_stride(s.s);
        const int mr = ToByte(matte.r), mg = ToByte(matte.g), mb = ToByte(matte.b);
        for (int y = 0; y < th; ++y) {
            auto* dst = reinterpret_cast<std::uint32_t*>(px + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < tw; ++x) {
                const std::size_t i = tw == r.w && th == r.h ? static_cast<std::size_t>(y) * r.w + x
                                                             : Nearest(x, y, r.w, r.h, tw, th);
                int red = r.rgb[3 * i], green = r.rgb[3 * i + 1], blue = r.rgb[3 * i + 2];
                int a = r.alpha.empty() ? 255 : r.alpha[i];
                if (!alpha.empty())
                    a = a * alpha[aw == tw && ah == th ? static_cast<std::size_t>(y) * aw + x
                                                       : Nearest(x, y, aw, ah, tw, th)] / 255;
                if (hasMatte && a > 0) {
                    // Colours were premultiplied against the matte: undo it.
                    const auto un = [a](int c, int m) { return std::clamp(m + (c - m) * 255 / a, 0, 255); };
                    red = un(red, mr);
                    green = un(green, mg);
                    blue = un(blue, mb);
                }
                dst[x] = (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(red * a / 255) << 16) |
                         (static_cast<std::uint32_t>(green * a / 255) << 8) | static_cast<std::uint32_t>(blue * a / 255);
            }
        }
        cairo_surface_mark_dirty(s.s);
        out->surface = s.Release();
        out->width = tw;
        out->height = th;
        return true;
    } catch (const CVqException&) {
        *error = LastCoreError();
    } catch (const std::bad_alloc&) {
        *error = "no memory for the image";
    }
    if (out->surface) {
        cairo_surface_destroy(out->surface);
        out->surface = nullptr;
    }
    return false;
}

namespace {

// On pixels, an upright image (however thin) covers every whole
// pixel from the one its near edge falls in to the one its far edge falls
// in, a far edge on a pixel boundary taking the pixel past it (as poppler
// places images, scans above all). Left to right, the samples are spread
// over those pixels; mirrored left to right or turned, they keep their place
// and the edge samples fill the pixels left over. Sets *clip to the device
// pixels to cover, and *spread when the samples go over all of them.
bool GridFit(cairo_t* cr, double clip[4], bool* spread)
{
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool straight = m.xy == 0 && m.yx == 0, turned = m.xx == 0 && m.yy == 0;
    if (!straight && !turned)
        return false;
    // Device extents of the unit square.
    const double ax = m.x0, bx = m.x0 + m.xx + m.xy, ay = m.y0, by = m.y0 + m.yx + m.yy;
    const double width = std::abs(bx - ax), height = std::abs(by - ay);
    if (!(width > 1e-3 && height > 1e-3 && width < 1e7 && height < 1e7))
        return false;
    constexpr double kSlack = 1e-4;
    const double left = std::floor(std::min(ax, bx) + kSlack), top = std::floor(std::min(ay, by) + kSlack);
    const double right = std::floor(std::max(ax, bx) + kSlack) + 1, bottom = std::floor(std::max(ay, by) + kSlack) + 1;
    clip[0] = left;
    clip[1] = top;
    clip[2] = right;
    clip[3] = bottom;
    double l = left, r = right, t = top, b = bottom;
    *spread = straight && bx > ax;
    if (!*spread) {
        // Samples stay in place: edges inside pixels go out to those pixels' edges.
        r = std::ceil(std::max(ax, bx) - kSlack);
        b = std::ceil(std::max(ay, by) - kSlack);
    }
    const double x0 = bx > ax ? l : r, sx = bx > ax ? r - l : l - r;
    const double y0 = by > ay ? t : b, sy = by > ay ? b - t : t - b;
    cairo_matrix_t fitted;
    if (straight)
        cairo_matrix_init(&fitted, sx, 0, 0, sy, x0, y0);
    else
        cairo_matrix_init(&fitted, 0, sy, sx, 0, x0, y0);
    cairo_set_matrix(cr, &fitted);
    return true;
}

// One device pixel's samples along an axis: `count` samples from `first`
// averaged, or (count 1) the sample at `first` blended by `frac` with the
// next.
struct Tap {
    int first = 0, count = 1;
    double frac = 0;
};

// How `samples` go onto `pixels` along an axis, as poppler spreads them:
// fewer pixels take whole runs of samples, the runs' lengths dealt out
// evenly from the first sample on; more pixels repeat each sample (again
// dealt out evenly) or, when smooth, blend the samples at i * samples /
// pixels.
std::vector<Tap> AxisTaps(int samples, int pixels, bool smooth)
{
    std::vector<Tap> taps(static_cast<std::size_t>(pixels));
    if (pixels <= samples) {
        const int q = samples / pixels, r = samples % pixels;
        int at = 0, carry = 0;
        for (Tap& tap : taps) {
            tap.first = at;
            tap.count = q;
            if ((carry += r) >= pixels) {
                carry -= pixels;
                ++tap.count;
            }
            at += tap.count;
        }
    } else if (smooth) {
        for (int i = 0; i < pixels; ++i) {
            const double at = static_cast<double>(i) * samples / pixels;
            const int k = std::min(static_cast<int>(at), samples - 1);
            taps[static_cast<std::size_t>(i)].first = k;
            taps[static_cast<std::size_t>(i)].frac = k + 1 < samples ? at - k : 0;
        }
    } else {
        const int q = pixels / samples, r = pixels % samples;
        int i = 0, carry = 0;
        for (int k = 0; k < samples; ++k) {
            int n = q;
            if ((carry += r) >= samples) {
                carry -= samples;
                ++n;
            }
            for (; n > 0 && i < pixels; --n)
                taps[static_cast<std::size_t>(i++)].first = k;
        }
    }
    return taps;
}

// One channel of a line of pixels `step` bytes apart, through a tap.
inline int Apply(const Tap& tap, const unsigned char* line, std::ptrdiff_t step, int c)
{
    if (tap.count > 1) {
        int sum = 0;
        for (int k = 0; k < tap.count; ++k)
            sum += line[(tap.first + k) * step + c];
        return sum / tap.count;
    }
    const int a = line[tap.first * step + c];
    if (tap.frac == 0)
        return a;
    const int b = line[(tap.first + 1) * step + c];
    return static_cast<int>(a + (b - a) * tap.frac + 0.5);
}

// The image resampled onto `wide` x `high` device pixels (rows in the
// image's order, bottom up when `mirrored`), or null when too big.
cairo_surface_t* Resample(const DecodedImage& image, int wide, int high, bool mirrored, bool smooth)
{
    constexpr double kMaxPixels = 16.0 * 1024 * 1024;
    if (static_cast<double>(wide) * high > kMaxPixels || static_cast<double>(wide) * image.height > kMaxPixels)
        return nullptr;
    cairo_surface_t* src = image.surface;
    const cairo_format_t format = cairo_image_surface_get_format(src);
    if (format != CAIRO_FORMAT_A8 && format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    const int channels = format == CAIRO_FORMAT_A8 ? 1 : 4;
    cairo_surface_flush(src);
    const unsigned char* sd = cairo_image_surface_get_data(src);
    const int ss = cairo_image_surface_get_stride(src);
    const int w = image.width, h = image.height;
    const std::vector<Tap> xt = AxisTaps(w, wide, smooth), yt = AxisTaps(h, high, smooth);
    // Across first, into rows of the device width; then down. Rows made
    // across are kept in a ring as deep as the deepest tap down, made as
    // the rows down first need them (taps only move down).
    const auto depth = [](const Tap& t) { return t.count > 1 ? t.count : t.frac != 0 ? 2 : 1; };
    int span = 1;
    for (const Tap& t : yt)
        span = std::max(span, depth(t));
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(wide) * channels;
    std::unique_ptr<unsigned char[]> ring(new (std::nothrow) unsigned char[static_cast<std::size_t>(span) * rowStep]);
    if (!ring)
        return nullptr;
    const auto across = [&](int y) { return ring.get() + static_cast<std::ptrdiff_t>(y % span) * rowStep; };
    cairo_surface_t* dst = ImageSurface(format, wide, high);
    if (cairo_surface_status(dst) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(dst);
        return nullptr;
    }
    unsigned char* dd = cairo_image_surface_get_data(dst);
    const int ds = cairo_image_surface_get_stride(dst);
    int made = 0;  // rows below this one are made (the last `span` of them kept)
    std::vector<int> sum(span > 1 ? static_cast<std::size_t>(rowStep) : 0);
    for (int y = 0; y < high; ++y) {
        const Tap& tap = yt[static_cast<std::size_t>(y)];
        const int rows = depth(tap);
        if (made > tap.first + span || made < tap.first)
            made = tap.first;
        for (; made < tap.first + rows; ++made) {
            const unsigned char* line = sd + static_cast<std::ptrdiff_t>(made) * ss;
            unsigned char* out = across(made);
            if (channels == 4) {
                // The four channels of a pixel at once.
                for (int x = 0; x < wide; ++x) {
                    const Tap& t = xt[static_cast<std::size_t>(x)];
                    const unsigned char* in = line + static_cast<std::ptrdiff_t>(t.first) * 4;
                    unsigned char* o = out + static_cast<std::ptrdiff_t>(x) * 4;
                    if (t.count > 1) {
                        int sum[4] = {0, 0, 0, 0};
                        for (int k = 0; k < t.count; ++k, in += 4)
                            for (int c = 0; c < 4; ++c)
                                sum[c] += in[c];
                        for (int c = 0; c < 4; ++c)
                            o[c] = static_cast<unsigned char>(sum[c] / t.count);
                    } else if (t.frac == 0) {
                        std::memcpy(o, in, 4);
                    } else {
                        for (int c = 0; c < 4; ++c)
                            o[c] = static_cast<unsigned char>(static_cast<int>(in[c] + (in[c + 4] - in[c]) * t.frac + 0.5));
                    }
                }
            } else {
                for (int x = 0; x < wide; ++x)
                    for (int c = 0; c < channels; ++c)
                        out[x * channels + c] =
                            static_cast<unsigned char>(Apply(xt[static_cast<std::size_t>(x)], line, channels, c));
            }
        }
        unsigned char* out = dd + static_cast<std::ptrdiff_t>(mirrored ? high - 1 - y : y) * ds;
        if (tap.count > 1) {
            std::fill(sum.begin(), sum.end(), 0);
            for (int k = 0; k < tap.count; ++k) {
                const unsigned char* in = across(tap.first + k);
                for (std::ptrdiff_t i = 0; i < rowStep; ++i)
                    sum[static_cast<std::size_t>(i)] += in[i];
            }
            for (std::ptrdiff_t i = 0; i < rowStep; ++i)
                out[i] = static_cast<unsigned char>(sum[static_cast<std::size_t>(i)] / tap.count);
        } else if (tap.frac == 0) {
            std::memcpy(out, across(tap.first), static_cast<std::size_t>(rowStep));
        } else {
            const unsigned char* a = across(tap.first);
            const unsigned char* b = across(tap.first + 1);
            for (std::ptrdiff_t i = 0; i < rowStep; ++i)
                out[i] = static_cast<unsigned char>(static_cast<int>(a[i] + (b[i] - a[i]) * tap.frac + 0.5));
        }
    }
    cairo_surface_mark_dirty(dst);
    return dst;
}

}  // namespace

void PaintImage(cairo_t* cr, const DecodedImage& image)
{
    if (!image.surface || image.width < 1 || image.height < 1)
        return;
    cairo_save(cr);
    double pixels[4];
    bool spread = false;
    if (GridFit(cr, pixels, &spread)) {
        // Decoded with every sample, the samples are spread sample by sample
        // as poppler spreads them and drawn 1:1 on the pixels. (An image
        // decoded at a reduced size is left to cairo's filter: spreading
        // reduced samples again strays further from poppler.)
        const bool whole = image.width == image.sourceWidth && image.height == image.sourceHeight;
        if (spread && whole) {
            cairo_matrix_t fitted;
            cairo_get_matrix(cr, &fitted);
            const int wide = static_cast<int>(pixels[2] - pixels[0]), high = static_cast<int>(pixels[3] - pixels[1]);
            const bool upscaled = fitted.xx / image.width >= 4 || std::abs(fitted.yy) / image.height >= 4;
            const bool smooth = !image.stencil && (!upscaled || image.interpolate);
            if (cairo_surface_t* device = Resample(image, wide, high, fitted.yy > 0, smooth)) {
                cairo_identity_matrix(cr);
                if (image.stencil) {
                    cairo_mask_surface(cr, device, pixels[0], pixels[1]);
                } else {
                    cairo_set_source_surface(cr, device, pixels[0], pixels[1]);
                    cairo_paint(cr);
                }
                cairo_surface_destroy(device);
                cairo_restore(cr);
                return;
            }
        }
        cairo_matrix_t fitted;
        cairo_get_matrix(cr, &fitted);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, pixels[0], pixels[1], pixels[2] - pixels[0], pixels[3] - pixels[1]);
        cairo_set_matrix(cr, &fitted);
    } else {
        cairo_rectangle(cr, 0, 0, 1, 1);
    }
    cairo_clip(cr);
    // Image space: the first row on top, one unit per sample.
    cairo_matrix_t flip;
    cairo_matrix_init(&flip, 1.0 / image.width, 0, 0, -1.0 / image.height, 0, 1);
    cairo_transform(cr, &flip);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface);
    // Padding keeps the edges sharp under the clip. An image enlarged less
    // than four times is smoothed (as poppler does it); from four device
    // pixels a sample on, samples stay square unless the file asks for
    // interpolation.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    double ux = 1, uy = 0, vx = 0, vy = 1;
    cairo_user_to_device_distance(cr, &ux, &uy);
    cairo_user_to_device_distance(cr, &vx, &vy);
    const bool upscaled = std::hypot(ux, uy) >= 4 || std::hypot(vx, vy) >= 4;
    cairo_pattern_set_filter(p, upscaled && !image.interpolate ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (image.stencil) {
        cairo_mask(cr, p);
    } else {
        cairo_set_source(cr, p);
        cairo_paint(cr);
    }
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

}  // namespace vr
