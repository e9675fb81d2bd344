/*
 * Shrinks an image element with a chosen filter, first along the rows and then along the columns,
 * and makes a new image element from the result. ResampleImage copies the dictionary, opens the
 * decoded source and calls Setup, which checks the sizes, allocates one buffer and runs both
 * passes. HorizontalPass fills that buffer with narrowed source rows; VerticalPass reduces them
 * into its first rows, so the order of the passes is fixed. Both take their weights from
 * BuildContributions. The result is then written to a new Cos stream in the target document.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPZoomImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"
#include "Libraries/ZURid/Utilities/pdf/BPPDEReference.h"
#include "Libraries/ZURid/Utilities/pdf/BPPlugInModule.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "Libraries/ZURid/Utilities/pdf/CCosSubsampledStream.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// The value of pi in the Lanczos window, as the method defines it.
constexpr double kSincPi = 3.14159265359;
// Output columns the vertical pass reduces together: their slices of the
// intermediate rows are read as short runs instead of one byte a row.
constexpr ASInt32 kColumnBlock = 64;

double Sinc(double x)
{
    // The limit at 0 is 1; the formula itself would divide 0 by 0. Sinc(0.5) is 1 / 1.5708, about
    // 0.637.
    if (x == 0)
        return 1;
    x *= kSincPi;
    return std::sin(x) / x;
}

ASAtom ZoomKey(const char* name)
{
    return hft::VqASAtomFromString(name);
}

// The Mitchell and Lanczos filters have negative weights, so a sum can fall below 0 or rise above
// 255 beside a sharp edge and is held to the range of a byte. In between, the fraction is cut off:
// 127.9 gives 127.
unsigned char ToSample(double sum)
{
    if (sum <= 0)
        return 0;
    if (sum >= 255)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(sum));
}

// The contributions of every output position in one run: the entries of
// position i are [start[i], start[i + 1]). Zero weights are left out: they
// add nothing to a sum.
struct Packed {
    std::vector<ASInt32> start;
    std::vector<ASInt32> index;
    std::vector<double> weight;
};

Packed Pack(const std::vector<std::vector<BPContribution>>& lists)
{
    Packed p;
    p.start.reserve(lists.size() + 1);
    p.start.push_back(0);
    for (const auto& list : lists) {
        for (const BPContribution& c : list) {
            if (c.weight != 0) {
                p.index.push_back(c.index);
                p.weight.push_back(c.weight);
            }
        }
        // Pushed for an empty list too, so that start has one entry more than there are positions
        // and start[i + 1] can be read for the last one. Lists of 2 and 3 nonzero weights give 0,
        // 2, 5.
        p.start.push_back(static_cast<ASInt32>(p.index.size()));
    }
    return p;
}

// One output pixel: its sums over its contributions, in their order.
template <int B>
void ReducePixel(const double* source, const Packed& p, ASInt32 x, int n, unsigned char* out)
{
    // A fixed array on the stack, so n may not exceed kBPMaxImageComponents; Setup refuses images
    // with more.
    double sums[kBPMaxImageComponents];
    for (int c = 0; c < n; ++c)
        sums[c] = 0;
    for (ASInt32 k = p.start[x]; k < p.start[x + 1]; ++k) {
        const double* s = source + static_cast<std::size_t>(p.index[k]) * n;
        const double w = p.weight[k];
        for (int c = 0; c < n; ++c)
            sums[c] += s[c] * w;
    }
    unsigned char* o = out + static_cast<std::size_t>(x) * n;
    for (int c = 0; c < n; ++c)
        o[c] = ToSample(sums[c]);
}

// One source row (as doubles) into one intermediate row of bytes. B is the
// number of samples of a pixel, or 0 for a count known only at run time.
// Two neighbours with as many contributions are summed side by side: each
// sum still adds its terms in their order, but the two chains of additions
// no longer wait for each other.
template <int B>
void ReduceRow(const double* source, const Packed& p, ASInt32 newWidth, ASInt32 bytesPerPixel, unsigned char* out)
{
    const int n = B ? B : bytesPerPixel;
    ASInt32 x = 0;
    if constexpr (B > 0) {
        // Reading start[x + 2] stays in range: x + 1 is below newWidth, and start has newWidth + 1
        // entries.
        for (; x + 1 < newWidth; x += 2) {
            const ASInt32 first = p.start[x];
            const ASInt32 count = p.start[x + 1] - first;
            const ASInt32 second = p.start[x + 1];
            // Neighbours can differ in the number of source samples their filters reach, and the
            // shared loop below needs one count for both. Such a pair is reduced one pixel at a
            // time.
            if (p.start[x + 2] - second != count) {
                ReducePixel<B>(source, p, x, n, out);
                ReducePixel<B>(source, p, x + 1, n, out);
                continue;
            }
            double a[B] = {};
            double b[B] = {};
            for (ASInt32 k = 0; k < count; ++k) {
                const double* sa = source + static_cast<std::size_t>(p.index[first + k]) * B;
                const double* sb = source + static_cast<std::size_t>(p.index[second + k]) * B;
                const double wa = p.weight[first + k];
                const double wb = p.weight[second + k];
                for (int c = 0; c < B; ++c) {
                    a[c] += sa[c] * wa;
                    b[c] += sb[c] * wb;
                }
            }
            unsigned char* o = out + static_cast<std::size_t>(x) * B;
            for (int c = 0; c < B; ++c) {
                o[c] = ToSample(a[c]);
                o[B + c] = ToSample(b[c]);
            }
        }
    }
    // Takes the last column of an odd width, or every column when B is 0.
    for (; x < newWidth; ++x)
        ReducePixel<B>(source, p, x, n, out);
}

}  // namespace

CBPZoomImage::CBPZoomImage(PDEImage image) : mElement(image) {}

CBPZoomImage::~CBPZoomImage() = default;

// The distance from the centre, in filter units, beyond which FilterWeight gives 0 for the named
// filters. BuildContributions divides it by the scale, so the reach grows as the image shrinks. It
// must agree with the ranges in FilterWeight, or samples that carry weight would be left out.
double CBPZoomImage::GetFilterSupport() const
{
    switch (mFilter) {
    case kBPFilterBox:
        return 0.5;
    case kBPFilterTriangle:
    case kBPFilterHermite:
        return 1;
    case kBPFilterBell:
        return 1.5;
    case kBPFilterBSpline:
    case kBPFilterMitchell:
        return 2;
    case kBPFilterLanczos:
        return 3;
    default:
        return 0;
    }
}

double CBPZoomImage::FilterWeight(double t) const
{
    const double a = std::fabs(t);
    switch (mFilter) {
    case kBPFilterBox:
        // Open at one end and closed at the other, so a sample exactly halfway between two
        // positions counts for one of them and not for both.
        return (t > -0.5 && t <= 0.5) ? 1 : 0;
    case kBPFilterTriangle:
        return a < 1 ? 1 - a : 0;
    case kBPFilterHermite:
        return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case kBPFilterBell:
        // The pieces of the curve meet without a step: at 0.5 both give 0.5. For the B-spline both
        // give 1/6 at 1, and for Mitchell both give 1/18 at 1.
        if (a < 0.5)
            return 0.75 - a * a;
        if (a < 1.5)
            return 0.5 * (a - 1.5) * (a - 1.5);
        return 0;
    case kBPFilterBSpline:
        if (a < 1)
            return 0.5 * a * a * a - a * a + 2.0 / 3.0;
        if (a < 2)
            return (2 - a) * (2 - a) * (2 - a) / 6;
        return 0;
    case kBPFilterMitchell:
        if (a < 1)
            return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
        if (a < 2)
            return (-7.0 / 3.0 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
        return 0;
    case kBPFilterLanczos:
        return a < 3 ? Sinc(a) * Sinc(a / 3) : 0;
    default:
        return 1;
    }
}

// Lists, for each output position, the source samples it draws on and their weights. From 100 to
// 50 samples with the triangle filter, the scale is 0.5 and the reach 2: position 10 has its
// centre at 20 and takes samples 18 to 22 with weights 0, 0.25, 0.5, 0.25 and 0. A size below 1,
// or a new size above the source size, gives empty lists.
std::vector<std::vector<BPContribution>> CBPZoomImage::BuildContributions(ASInt32 sourceSize, ASInt32 newSize) const
{
    std::vector<std::vector<BPContribution>> lists(static_cast<std::size_t>(std::max(newSize, 0)));
    if (sourceSize < 1 || newSize < 1 || newSize > sourceSize)
        return lists;
    const double scale = static_cast<double>(newSize) / sourceSize;
    const double width = GetFilterSupport() / scale;
    const double fscale = 1 / scale;
    for (ASInt32 i = 0; i < newSize; ++i) {
        const double center = i / scale;
        const auto left = static_cast<ASInt64>(std::ceil(center - width));
        const auto right = static_cast<ASInt64>(std::floor(center + width));
        auto& list = lists[static_cast<std::size_t>(i)];
        list.reserve(static_cast<std::size_t>(std::max<ASInt64>(right - left + 1, 0)));
        for (ASInt64 j = left; j <= right; ++j) {
            // The distance is brought back to filter units, and the division by fscale makes up
            // for the larger number of samples, so that the weights add up to about 1 and
            // brightness is kept.
            const double weight = FilterWeight((center - static_cast<double>(j)) / fscale) / fscale;
            // Mirrored at the borders; a filter wider than a small source
            // would mirror past the far border, so the index is held inside.
            ASInt64 n = j;
            // The two borders mirror differently. On the left -1 becomes 1, so sample 0 is not
            // repeated; on the right, with 100 samples, 100 becomes 99 and 101 becomes 98, so the
            // last sample is.
            if (j < 0)
                n = -j;
            else if (j >= sourceSize)
                n = 2 * static_cast<ASInt64>(sourceSize) - j - 1;
            // With 2 samples reduced to 1 by the Lanczos filter, j runs from -6 to 6: -6 mirrors
            // to 6 and is held at 1, and 6 mirrors to -3 and is held at 0.
            n = std::clamp<ASInt64>(n, 0, sourceSize - 1);
            list.push_back({static_cast<ASInt32>(n), weight});
        }
    }
    return lists;
}

void CBPZoomImage::StepProgress()
{
    if (mProgress)
        mProgress->Advance(1);
}

void CBPZoomImage::ReadSourceRow(std::vector<unsigned char>& row)
{
    const auto size = static_cast<ASInt32>(row.size());
    ASInt32 filled = 0;
    // A read may give fewer bytes than asked for, so it is repeated until the row is full or the
    // source gives nothing more.
    while (filled < size) {
        const ASInt32 got = mSource.Read(row.data() + filled, 1, size - filled);
        if (got <= 0)
            break;
        filled += got;
    }
    // Data that end early read as zero samples, not as the row before.
    std::fill(row.begin() + filled, row.end(), static_cast<unsigned char>(0));
}

void CBPZoomImage::Setup(ASInt32 newWidth, ASInt32 newHeight, ASInt32 sourceWidth, ASInt32 sourceHeight,
                         ASInt32 components, ASInt32 bitsPerComponent)
{
    // The passes treat each byte as one sample, hence 8 bits only, and a pixel has as many bytes
    // as components.
    if (components <= 0 || components > kBPMaxImageComponents || bitsPerComponent != 8)
        BPThrow(kBPErrImageData);
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);
    // The buffer holds the intermediate image (new width by source height)
    // and the result in its first rows: a larger result would not fit.
    if (sourceWidth < 1 || sourceHeight < 1 || sourceWidth > kBPMaxImageWidth || newWidth > sourceWidth ||
        newHeight > sourceHeight)
        BPThrow(kBPErrImageData);
    // Multiplied in 64 bits, so that a size too large for ASInt32 is noticed: 30000 x 30000 x 3 is
    // 2700000000 and is refused.
    const ASInt64 bufferSize = static_cast<ASInt64>(newWidth) * sourceHeight * components;
    if (bufferSize > std::numeric_limits<ASInt32>::max())
        BPThrow(kBPErrCreate);
    // Both passes read their sizes from these members, so they are set before the passes run.
    mNewWidth = newWidth;
    mNewHeight = newHeight;
    mSourceWidth = sourceWidth;
    mSourceHeight = sourceHeight;
    mComponents = components;
    mBytesPerPixel = components;
    mImage.Allocate(static_cast<ASInt32>(bufferSize));
    if (!mImage.GetData())
        BPThrow(kBPErrCreate);
    HorizontalPass();
    VerticalPass();
}

void CBPZoomImage::HorizontalPass()
{
    const Packed p = Pack(BuildContributions(mSourceWidth, mNewWidth));
    const auto rowBytes = static_cast<std::size_t>(mSourceWidth) * mBytesPerPixel;
    const auto newRowBytes = static_cast<std::size_t>(mNewWidth) * mBytesPerPixel;
    std::vector<unsigned char> row(rowBytes);
    std::vector<double> samples(rowBytes);
    auto* image = static_cast<unsigned char*>(mImage.GetData());
    // The source is a stream read from front to back, so every row is read once and in order, and
    // only one source row is held at a time.
    for (ASInt32 y = 0; y < mSourceHeight; ++y) {
        ReadSourceRow(row);
        // Converted once for each row, because a sample usually counts towards several output
        // pixels.
        std::copy(row.begin(), row.end(), samples.begin());
        unsigned char* out = image + static_cast<std::size_t>(y) * newRowBytes;
        // The usual sample counts get loops of fixed length, which also reduce pixels in pairs;
        // other counts take the general path.
        switch (mBytesPerPixel) {
        case 1:
            ReduceRow<1>(samples.data(), p, mNewWidth, 1, out);
            break;
        case 3:
            ReduceRow<3>(samples.data(), p, mNewWidth, 3, out);
            break;
        case 4:
            ReduceRow<4>(samples.data(), p, mNewWidth, 4, out);
            break;
        default:
            ReduceRow<0>(samples.data(), p, mNewWidth, mBytesPerPixel, out);
            break;
        }
        StepProgress();
    }
}

// Works through the columns in blocks: a new width of 150 is done as 64, 64 and 22. Each output
// row of a block is a weighted sum of whole slices of intermediate rows.
void CBPZoomImage::VerticalPass()
{
    const Packed p = Pack(BuildContributions(mSourceHeight, mNewHeight));
    const auto newRowBytes = static_cast<std::size_t>(mNewWidth) * mBytesPerPixel;
    auto* image = static_cast<unsigned char*>(mImage.GetData());
    const ASInt32 block = std::min(kColumnBlock, mNewWidth);
    const std::size_t blockBytes = static_cast<std::size_t>(block) * mBytesPerPixel;
    std::vector<double> sums(blockBytes);
    // The block's result, written back once all its output rows are made:
    // they overwrite intermediate rows that later output rows still read.
    std::vector<unsigned char> result(static_cast<std::size_t>(mNewHeight) * blockBytes);
    for (ASInt32 x0 = 0; x0 < mNewWidth; x0 += block) {
        const ASInt32 columns = std::min(block, mNewWidth - x0);
        const std::size_t bytes = static_cast<std::size_t>(columns) * mBytesPerPixel;
        const unsigned char* slice = image + static_cast<std::size_t>(x0) * mBytesPerPixel;
        for (ASInt32 y = 0; y < mNewHeight; ++y) {
            double* s = sums.data();
            std::fill(s, s + bytes, 0.0);
            for (ASInt32 k = p.start[y]; k < p.start[y + 1]; ++k) {
                const unsigned char* in = slice + static_cast<std::size_t>(p.index[k]) * newRowBytes;
                const double w = p.weight[k];
                for (std::size_t q = 0; q < bytes; ++q)
                    s[q] += in[q] * w;
            }
            // Rows are packed by the width of the current block, so a narrower last block uses
            // only the front of result.
            unsigned char* out = result.data() + static_cast<std::size_t>(y) * bytes;
            for (std::size_t q = 0; q < bytes; ++q)
                out[q] = ToSample(s[q]);
        }
        // Only this block's columns are overwritten; the blocks to the right still find their
        // intermediate rows intact.
        for (ASInt32 y = 0; y < mNewHeight; ++y)
            std::memcpy(image + static_cast<std::size_t>(y) * newRowBytes + static_cast<std::size_t>(x0) * mBytesPerPixel,
                        result.data() + static_cast<std::size_t>(y) * bytes, bytes);
        for (ASInt32 c = 0; c < columns; ++c)
            StepProgress();
    }
}

// Answers null for an inline image, for a size larger than the source, and when the final image
// element cannot be made, which also shows an alert. Failures while reading and resampling are
// thrown to the caller instead.
PDEImage CBPZoomImage::ResampleImage(CosDoc doc, ASUns32 filter, ASInt32 newWidth, ASInt32 newHeight,
                                     CBPProgress* progress)
{
    mProgress = progress;
    SetFilter(filter);
    CosObj image{};
    hft::VqPDEImageGetCosObj(mElement, &image);
    // An inline image has no stream to copy.
    if (hft::VqCosObjGetType(image) != CosStream)
        return nullptr;
    if (!doc)
        doc = hft::VqCosObjGetDoc(image);
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);

    PDEImageAttrs attrs{};
    hft::VqPDEImageGetAttrs(mElement, &attrs, static_cast<ASInt32>(sizeof attrs));
    if (newWidth > attrs.width || newHeight > attrs.height)
        return nullptr;

    const CosDoc sourceDoc = hft::VqCosObjGetDoc(image);
    CBPCosDict sourceDict(doc, hft::VqCosStreamDict(image));
    // Objects the dictionary refers to are shared within one document.
    CBPCosDict copy(doc, sourceDict.Copy(false, sourceDoc == doc));
    // These entries describe the old data. Width and Height are put back with the new size, and
    // the length is handed over when the new stream is made.
    copy.Remove(ZoomKey("Length"), false);
    copy.Remove(ZoomKey("Width"), false);
    copy.Remove(ZoomKey("Height"), false);
    // The new data are encoded without a predictor: the source's decode
    // parameters would misread them.
    copy.Remove(ZoomKey("DecodeParms"), false);
    copy.PutInteger(ZoomKey("Width"), newWidth, false);
    copy.PutInteger(ZoomKey("Height"), newHeight, false);

    mSource.Attach(hft::VqCosStreamOpenStm(image, kBPStreamDecoded));
    if (!mSource.GetStm())
        BPThrow(kBPErrStreamOpen);
    // Without a colour space the component count is 0, which Setup refuses with kBPErrImageData.
    const BPPDEReference space = BPPDEReference::Adopt(hft::VqPDEImageGetColorSpace(mElement));
    const ASInt32 components =
        space.Get() ? hft::VqPDEColorSpaceGetNumComps(reinterpret_cast<PDEColorSpace>(space.Get())) : 0;
    // The passes step once for each source row and once for each output column. The new width is
    // at most the old one, so the steps never exceed this length.
    if (mProgress)
        mProgress->Begin(attrs.width + attrs.height);
    // Whatever is thrown, the progress is ended and the source closed before it goes on to the
    // caller; otherwise the busy cursor would stay.
    try {
        Setup(newWidth, newHeight, attrs.width, attrs.height, components,
              copy.GetInteger(ZoomKey("BitsPerComponent"), false));
    } catch (...) {
        if (mProgress)
            mProgress->End();
        mSource.Close();
        throw;
    }
    if (mProgress)
        mProgress->End();
    mSource.Close();

    // The result is the front part of the buffer, no larger than the size Setup has checked, so
    // this product fits ASInt32.
    const ASInt32 length = mNewWidth * mNewHeight * mBytesPerPixel;
    CBPASStream memory(mImage.GetData(), length);
    const CosObj parms = MakeDecodeParms(copy);
    CBPCosStream made(doc, memory.GetStm(), 0, true, copy.GetObj(), parms, length);
    try {
        const CosObj spaceObj = copy.Get(ZoomKey("ColorSpace"), false);
        const BPPDEReference newSpace = BPPDEReference::Adopt(hft::VqPDEColorSpaceCreateFromCosObj(&spaceObj));
        ASFixedMatrix matrix{};
        // The source's matrix is reused: it maps the whole image to its place on the page, so
        // fewer pixels still cover the same area.
        hft::VqPDEElementGetMatrix(reinterpret_cast<PDEElement>(mElement), &matrix);
        const CosObj madeObj = made.GetObj();
        return hft::VqPDEImageCreateFromCosObj(&madeObj, &matrix, reinterpret_cast<PDEColorSpace>(newSpace.Get()),
                                               nullptr);
    } catch (const CVqException& e) {
        // The stream no image stands for is not left in the document.
        try {
            if (hft::VqCosObjGetType(made.GetObj()) != CosNull)
                hft::VqCosObjDestroy(made.GetObj());
        } catch (const CVqException&) {
        }
        char text[1024] = {};
        // Fetching the text can raise too; the alert is then shown with an empty text. The host's
        // last error is preferred, and the code of the caught raise serves when that is 0.
        try {
            ASErrorCode code = hft::VqASGetLastErrorCode();
            if (!code)
                code = e.Code();
            if (!hft::VqASGetErrorString(code, text, static_cast<ASInt32>(sizeof text)))
                text[0] = 0;
        } catch (const CVqException&) {
            text[0] = 0;
        }
        // Keeps the text terminated even if it fills the whole buffer.
        text[sizeof text - 1] = 0;
        BPAlertNote(text);
        return nullptr;
    }
}

}  // namespace ZURID_NS
