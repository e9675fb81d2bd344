/*
 * Decodes run-length, JPX, JBIG2 and JPEG data held in memory. The first three are single calls
 * that return a whole result, while JpegRows keeps a libjpeg decompressor open between calls: Open
 * must succeed before Row is used. Each library is driven through callbacks defined here: a
 * bounded memory reader for OpenJPEG, a budgeted allocator for jbig2dec and an error handler that
 * jumps back out of libjpeg. Image sizes come from the data itself, so the JPX and JBIG2 paths
 * limit what may be allocated.
 */
#include "render/paint/VqPaintCodecs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jbig2.h>
#include <jpeglib.h>
}

#include "render/paint/VqPaintLibraries.h"

namespace vr {

// A length byte below 128 copies the next len + 1 bytes, one above 128 repeats the next byte 257 -
// len times, and 128 ends the data. So 2 a b c 254 x gives abcxxx.
std::vector<std::uint8_t> RunLengthDecode(const std::uint8_t* data, std::size_t size, std::size_t maxBytes)
{
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < size && out.size() < maxBytes) {
        const int len = data[i++];
        if (len == 128)
            break;
        if (len < 128) {
            // Clipped to the bytes that are left, so cut-off data yields what it has: a length
            // byte of 5 with two bytes after it copies two.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len) + 1, size - i);
            out.insert(out.end(), data + i, data + i + n);
            i += n;
        } else if (i < size) {
            out.insert(out.end(), static_cast<std::size_t>(257 - len), data[i++]);
        }
    }
    // The loop tests the limit only between runs, so the last run can go up to 127 bytes past it.
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return out;
}

// ---------------------------------------------------------------------------
// JPX

namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    // Never exceeds size: the three callbacks below clamp or refuse a move, so size - at cannot
    // wrap.
    std::size_t at;
};

OPJ_SIZE_T JpxRead(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // OpenJPEG takes -1 as the end of the stream; a shorter read before it is normal.
    if (r->at >= r->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t k = std::min<std::size_t>(n, r->size - r->at);
    std::memcpy(buffer, r->data + r->at, k);
    r->at += k;
    return k;
}

OPJ_OFF_T JpxSkip(OPJ_OFF_T n, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    // Moves back no further than the start and reports the distance really moved: -10 at position
    // 4 goes to 0 and returns -4.
    if (n < 0) {
        const std::size_t back = std::min<std::size_t>(static_cast<std::size_t>(-n), r->at);
        r->at -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r->size - r->at);
    r->at += k;
    return static_cast<OPJ_OFF_T>(k);
}

OPJ_BOOL JpxSeek(OPJ_OFF_T to, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    if (to < 0 || static_cast<std::size_t>(to) > r->size)
        return OPJ_FALSE;
    r->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

void JpxQuiet(const char*, void*) {}

}  // namespace

bool DecodeJpx(const std::uint8_t* data, std::size_t size, long maxPixels, bool raw, JpxImage* out,
               std::string* error)
{
    // Also guarantees the 8 bytes that the signature comparison reads.
    if (size < 12) {
        *error = "JPX data too short";
        return false;
    }
    // A JP2 file starts with its signature box; anything else is a bare codestream.
    static const std::uint8_t kJp2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    const OPJ_CODEC_FORMAT format = std::memcmp(data, kJp2, sizeof kJp2) == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
    const OpenJpegApi* opj = OpenJpeg();
    if (!opj) {
        *error = "JPX images cannot be decoded: OpenJPEG is missing";
        return false;
    }
    MemoryReader reader{data, size, 0};
    opj_stream_t* stream = opj->streamDefaultCreate(OPJ_TRUE);
    // The reader lives on this stack frame, so there is nothing to free, and the stream must be
    // destroyed before the function returns.
    opj->streamSetUserData(stream, &reader, nullptr);
    opj->streamSetUserDataLength(stream, size);
    opj->streamSetReadFunction(stream, JpxRead);
    opj->streamSetSkipFunction(stream, JpxSkip);
    opj->streamSetSeekFunction(stream, JpxSeek);
    opj_codec_t* codec = opj->createDecompress(format);
    opj->setInfoHandler(codec, JpxQuiet, nullptr);
    opj->setWarningHandler(codec, JpxQuiet, nullptr);
    opj->setErrorHandler(codec, JpxQuiet, nullptr);
    opj_dparameters_t params;
    opj->setDefaultDecoderParameters(&params);
    opj_image_t* image = nullptr;
    // The order matters: the header can only be read by a decoder that has been set up, and it is
    // what creates the image.
    bool ok = opj->setupDecoder(codec, &params) && opj->readHeader(stream, codec, &image) && image;
    if (ok) {
        // Sizes come from the file: check them before anything is decoded,
        // and decode a huge image at a reduced resolution.
        const double w = static_cast<double>(image->x1) - image->x0, h = static_cast<double>(image->y1) - image->y0;
        if (!(w >= 1 && h >= 1) || image->numcomps < 1 || image->numcomps > 8) {
            ok = false;
            *error = "JPX image with a bad size or component count";
        } else {
            int reduce = 0;
            // Each step halves both sides and so quarters the pixels. For 10000 x 8000 with a
            // limit of 20 million, one step gives exactly 20 million and the loop stops at 1.
            while (w * h / std::ldexp(1.0, 2 * reduce) > static_cast<double>(maxPixels) && reduce < 16)
                ++reduce;
            if (reduce > 0 && !opj->setDecodedResolutionFactor(codec, static_cast<OPJ_UINT32>(reduce))) {
                ok = false;
                *error = "JPX image too large";
            }
        }
        ok = ok && opj->decode(codec, stream, image) && opj->endDecompress(codec, stream);
        // Keeps a more specific message set above.
        if (!ok && error->empty())
            *error = "JPX data cannot be decoded";
    } else {
        *error = "JPX header cannot be read";
    }
    if (ok) {
        // After a reduction the size to use is that of the decoded component, not the image bounds
        // read from the header, so it is checked against the limit once more.
        const opj_image_comp_t& c0 = image->comps[0];
        const int w = static_cast<int>(c0.w), h = static_cast<int>(c0.h);
        const int n = static_cast<int>(image->numcomps);
        if (w < 1 || h < 1 || static_cast<double>(w) * h > static_cast<double>(maxPixels) || !c0.data) {
            ok = false;
            *error = "JPX image too large";
        } else {
            out->width = w;
            out->height = h;
            out->components = n;
            out->bitsPerComponent = static_cast<int>(c0.prec);
            try {
                // Zero-filled, so that a component skipped below for want of data reads as 0. A
                // failed allocation is caught here so that the OpenJPEG objects are still released
                // at the end.
                out->samples.assign(static_cast<std::size_t>(w) * h * n, 0.f);
            } catch (const std::bad_alloc&) {
                ok = false;
                *error = "JPX image too large";
            }
            for (int k = 0; ok && k < n; ++k) {
                const opj_image_comp_t& c = image->comps[k];
                if (!c.data || c.w < 1 || c.h < 1)
                    continue;
                // The largest value of the component, 255 for 8 bits.
                const double maxv = std::ldexp(1.0, static_cast<int>(std::min<OPJ_UINT32>(c.prec, 31))) - 1;
                // Shifts signed samples to start at 0: 8-bit values from -128 to 127 become 0 to
                // 255.
                const double offset = c.sgnd ? std::ldexp(1.0, static_cast<int>(c.prec) - 1) : 0;
                // Subsampled components are read at the first component's grid.
                for (int y = 0; y < h; ++y) {
                    // Nearest-row lookup: with 50 component rows for 100 image rows, row 99 reads
                    // row 49. The minimum keeps the index inside the component.
                    const long sy = std::min<long>(static_cast<long>(c.h) - 1, static_cast<long>(y) * c.h / h);
                    for (int x = 0; x < w; ++x) {
                        const long sx = std::min<long>(static_cast<long>(c.w) - 1, static_cast<long>(x) * c.w / w);
                        const double v = c.data[sy * static_cast<long>(c.w) + sx] + offset;
                        out->samples[(static_cast<std::size_t>(y) * w + x) * n + k] =
                            static_cast<float>(raw ? v : (maxv > 0 ? v / maxv : 0));
                    }
                }
            }
            switch (image->color_space) {
            case OPJ_CLRSPC_GRAY: out->colorSpace = 1; break;
            case OPJ_CLRSPC_SRGB: out->colorSpace = 3; break;
            case OPJ_CLRSPC_CMYK: out->colorSpace = 4; break;
            case OPJ_CLRSPC_SYCC:
            case OPJ_CLRSPC_EYCC:
                // The formula needs three components already scaled to 0..1, so raw values are
                // left alone. Results can leave the range, as 0.5 + 1.402 * 0.5 = 1.201 does,
                // hence the clamps.
                if (n >= 3 && !raw) {
                    // YCbCr to RGB, chroma centred on one half.
                    for (std::size_t p = 0; p < static_cast<std::size_t>(w) * h; ++p) {
                        float* s = &out->samples[p * n];
                        const float yv = s[0], cb = s[1] - 0.5f, cr = s[2] - 0.5f;
                        s[0] = std::clamp(yv + 1.402f * cr, 0.f, 1.f);
                        s[1] = std::clamp(yv - 0.344136f * cb - 0.714136f * cr, 0.f, 1.f);
                        s[2] = std::clamp(yv + 1.772f * cb, 0.f, 1.f);
                    }
                }
                out->colorSpace = 3;
                break;
            default: out->colorSpace = 0; break;
            }
        }
    }
    // Success and failure both come through here once the stream exists; the image may still be
    // null if the header could not be read.
    if (image)
        opj->imageDestroy(image);
    opj->destroyCodec(codec);
    opj->streamDestroy(stream);
    return ok;
}

// ---------------------------------------------------------------------------
// JBIG2

namespace {

// An allocator that refuses to go past a budget, so a hostile page size
// fails inside jbig2dec instead of exhausting memory.
struct BudgetAllocator {
    // Must stay the first member: jbig2dec passes back a pointer to it, which the callbacks cast
    // to the whole struct.
    Jbig2Allocator base;
    // The requested sizes of the live blocks, without their headers; it never exceeds budget.
    std::size_t used;
    std::size_t budget;
};

void* BudgetAlloc(Jbig2Allocator* a, size_t size)
{
    auto* b = reinterpret_cast<BudgetAllocator*>(a);
    // Written as a subtraction because used + size could wrap around.
    if (size > b->budget - b->used)
        return nullptr;
    // The size is stored in front of the block for BudgetFree to read. A header as large as
    // max_align_t keeps the memory after it aligned for any ordinary type.
    auto* p = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!p)
        return nullptr;
    *p = size;
    b->used += size;
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}

void BudgetFree(Jbig2Allocator* a, void* q)
{
    if (!q)
        return;
    auto* b = reinterpret_cast<BudgetAllocator*>(a);
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
    b->used -= *p;
    std::free(p);
}

// Takes a new block before freeing the old one, so both count for a moment: growing 10 MB to 20 MB
// needs 20 MB of unused budget. On failure the old block stays valid, as with realloc.
void* BudgetRealloc(Jbig2Allocator* a, void* q, size_t size)
{
    if (!q)
        return BudgetAlloc(a, size);
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
    const std::size_t old = *p;
    void* fresh = BudgetAlloc(a, size);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, q, std::min(old, size));
    BudgetFree(a, q);
    return fresh;
}

void Jbig2Quiet(void*, const char*, Jbig2Severity, uint32_t) {}

}  // namespace

bool DecodeJbig2(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& globals,
                 std::size_t maxBytes, Jbig2Page* out, std::string* error)
{
    const Jbig2Api* j = Jbig2();
    if (!j) {
        *error = "JBIG2 images cannot be decoded: jbig2dec is missing";
        return false;
    }
    // Limits the memory jbig2dec holds at one time, not the copy placed in out. It must outlive
    // both contexts, which allocate and free through it.
    BudgetAllocator alloc{{BudgetAlloc, BudgetFree, BudgetRealloc}, 0, maxBytes};
    Jbig2Allocator* a = &alloc.base;
    Jbig2GlobalCtx* global = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx* g = j->ctxNewImp(a, JBIG2_OPTIONS_EMBEDDED, nullptr, Jbig2Quiet, nullptr, JBIG2_VERSION_MAJOR,
                                   JBIG2_VERSION_MINOR);
        if (!g) {
            *error = "JBIG2 decoder cannot start";
            return false;
        }
        j->dataIn(g, globals.data(), globals.size());
        // The global context takes over g, so g is not freed separately.
        global = j->makeGlobalCtx(g);
    }
    Jbig2Ctx* ctx = j->ctxNewImp(a, JBIG2_OPTIONS_EMBEDDED, global, Jbig2Quiet, nullptr, JBIG2_VERSION_MAJOR,
                                  JBIG2_VERSION_MINOR);
    bool ok = false;
    if (ctx) {
        j->dataIn(ctx, data, size);
        // Embedded data may lack an end-of-page segment, and without one pageOut would have no
        // finished page to give.
        j->completePage(ctx);
        if (Jbig2Image* page = j->pageOut(ctx)) {
            if (page->width > 0 && page->height > 0 && page->data) {
                out->width = static_cast<int>(page->width);
                out->height = static_cast<int>(page->height);
                out->stride = static_cast<int>(page->stride);
                const std::size_t n = static_cast<std::size_t>(page->stride) * page->height;
                try {
                    // Copied because the page's memory belongs to jbig2dec and goes back to it
                    // just below.
                    out->bits.assign(page->data, page->data + n);
                    // jbig2dec's 1 is black; images read 0 as black.
                    for (std::uint8_t& b : out->bits)
                        b = static_cast<std::uint8_t>(~b);
                    ok = true;
                } catch (const std::bad_alloc&) {
                }
            }
            j->releasePage(ctx, page);
        }
        j->ctxFree(ctx);
    }
    // Freed after the page context, which refers to it while decoding.
    if (global)
        j->globalCtxFree(global);
    if (!ok)
        *error = "JBIG2 data cannot be decoded";
    return ok;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegRows::Impl {
    jpeg_decompress_struct cinfo{};
    struct Error {
        // Must stay first: libjpeg knows only this part, and JpegFail casts its address back to
        // Error.
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    } error{};
    // Set once the decompressor has been created, so the destructor destroys only one that exists.
    bool started = false;
};

namespace {

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// goes to the latest setjmp, so each method that calls into decoding sets its own.
void JpegFail(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<JpegRows::Impl::Error*>(cinfo->err);
    std::longjmp(e->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

}  // namespace

JpegRows::JpegRows() : impl_(new Impl) {}

JpegRows::~JpegRows()
{
    if (impl_->started)
        jpeg_destroy_decompress(&impl_->cinfo);
    delete impl_;
}

bool JpegRows::Open(const std::uint8_t* data, std::size_t size, int scale, std::string* error)
{
    Impl& d = *impl_;
    d.cinfo.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = JpegFail;
    d.error.pub.emit_message = JpegQuiet;
    // Set before the first libjpeg call, since creating the decompressor can already fail. After a
    // jump the destructor does the cleaning up.
    if (setjmp(d.error.jump)) {
        *error = "JPEG header cannot be read";
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    d.started = true;
    jpeg_mem_src(&d.cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = static_cast<unsigned>(std::clamp(scale, 1, 8));
    jpeg_start_decompress(&d.cinfo);
    // The scaled size is read after the start of decompression; libjpeg rounds it up, so a width
    // of 1001 at 1/8 gives 126.
    width_ = static_cast<int>(d.cinfo.output_width);
    height_ = static_cast<int>(d.cinfo.output_height);
    components_ = d.cinfo.output_components;
    if (width_ < 1 || height_ < 1 || components_ < 1) {
        *error = "JPEG image without a size";
        return false;
    }
    row_.assign(static_cast<std::size_t>(width_) * components_, 0);
    return true;
}

// Decodes and overwrites one shared buffer until row y is reached, so the pointer is good only
// until a later row is asked for. Asking for the same row again returns it without decoding.
const std::uint8_t* JpegRows::Row(int y)
{
    Impl& d = *impl_;
    while (next_ <= y) {
        // Counted before anything can fail; otherwise the loop would never end once ended_ is set.
        ++next_;
        if (ended_)
            continue;
        // Set anew here because the frame of Open is gone, and jumping into a function that has
        // returned is undefined.
        if (setjmp(d.error.jump)) {
            ended_ = true;
            // The failed row may be half written, so it is cleared; later rows then stay zero
            // because ended_ stops further decoding.
            std::fill(row_.begin(), row_.end(), 0);
            continue;
        }
        JSAMPROW rows[1] = {row_.data()};
        if (d.cinfo.output_scanline >= d.cinfo.output_height || jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) {
            ended_ = true;
            std::fill(row_.begin(), row_.end(), 0);
        }
    }
    return row_.data();
}

}  // namespace vr
