/*
 * Makes a resized copy of an image stream by picking source pixels, without blending. Create
 * copies the source's attributes, gives them the new size and sets up a CBPSubsamplingSource,
 * whose procedure stream supplies the data of the new stream. Each read of that stream goes
 * through ReadProc to Serve, which hands out the current output row and moves on through the
 * source as rows are used up. Source rows are read forwards only, so the sampler depends on the
 * source's data stream staying open and otherwise unread until it is done.
 */
#include "Libraries/ZURid/Utilities/pdf/CCosSubsampledStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Libraries/ZURid/Utilities/pdf/BPColorSpace.h"
#include "Libraries/ZURid/Utilities/pdf/BPDecodeParms.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

ASAtom StreamKey(const char* name)
{
    return hft::VqASAtomFromString(name);
}

// Bytes of a row of width pixels of bitsPerPixel bits.
ASInt64 RowBytes(ASInt64 width, ASInt64 bitsPerPixel)
{
    // Rounds up to whole bytes: 10 pixels of 1 bit give 17 / 8 = 2 bytes.
    return (width * bitsPerPixel + 7) / 8;
}

}  // namespace

CBPSubsamplingSource::CBPSubsamplingSource(CBPCosStream& source, CBPCosDict& attributes, ASInt32 srcWidth,
                                           ASInt32 srcHeight, ASInt32 newWidth, ASInt32 newHeight)
    : mSource(source), mSrcWidth(srcWidth), mSrcHeight(srcHeight), mOutWidth(newWidth), mOutHeight(newHeight)
{
    // The destructor does not run when a constructor throws, so the source's data stream has to be
    // closed here.
    try {
        SetUp(attributes);
    } catch (...) {
        mSource.CBPASStream::Close();
        throw;
    }
}

CBPSubsamplingSource::~CBPSubsamplingSource()
{
    // The procedure stream goes first because it draws on the source's data; only then is the
    // source closed.
    try {
        Close();
        mSource.CBPASStream::Close();
    } catch (...) {
        // Nothing to report from a destructor.
    }
}

void CBPSubsamplingSource::SetUp(CBPCosDict& attributes)
{
    mSource.Open(kBPStreamDecoded);
    CBPCosDict& dict = *mSource.GetDict();
    mBitsPerComponent = dict.GetInteger(StreamKey("BitsPerComponent"), true);
    const ASInt32 code = GetColorSpaceCode(dict);
    mComponents = GetComponentCount(code, dict);
    if (mComponents <= 0)
        BPThrow(kBPErrImageData);
    switch (mBitsPerComponent) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        break;
    default:
        BPThrow(kBPErrImageData);
    }
    // These limits come before any size is computed: at most 2^20 pixels x 32 components x 16 bits
    // is 2^29 bits, so a row fits the 32-bit count in ReadSourceRow. Sizes of 0 would divide by
    // zero in the scales.
    if (mSrcWidth <= 0 || mSrcHeight <= 0 || mOutWidth <= 0 || mOutHeight <= 0 || mSrcWidth > kBPMaxImageWidth ||
        mOutWidth > kBPMaxImageWidth || mComponents > kBPMaxImageComponents)
        BPThrow(kBPErrImageData);
    mBitsPerPixel = mComponents * mBitsPerComponent;
    mSrcRowSize = static_cast<std::size_t>(RowBytes(mSrcWidth, mBitsPerPixel));
    mOutRowSize = static_cast<std::size_t>(RowBytes(mOutWidth, mBitsPerPixel));

    mHScale = static_cast<float>(mSrcWidth) / static_cast<float>(mOutWidth);
    mVScale = static_cast<float>(mSrcHeight) / static_cast<float>(mOutHeight);
    try {
        mSrcRow.assign(mSrcRowSize, 0);
        mOutRowData.assign(mOutRowSize, 0);
        mColumns.resize(static_cast<std::size_t>(mOutWidth));
    } catch (const std::bad_alloc&) {
        BPThrow(kBPErrCreate);
    }
    // Computed once: the source column of each output column.
    for (ASInt32 i = 0; i < mOutWidth; ++i) {
        // Going from 10 columns to 4 the scale is 2.5, so columns 0, 2, 5 and 7 are taken; at 24
        // bits per pixel they are kept as bit offsets 0, 48, 120 and 168. The minimum catches a
        // float product rounded up to the source width.
        const float position = static_cast<float>(i) * mHScale;
        const ASInt64 column = std::min<ASInt64>(static_cast<ASInt64>(position), mSrcWidth - 1);
        mColumns[static_cast<std::size_t>(i)] = static_cast<std::size_t>(column * mBitsPerPixel);
    }

    mOutRow = 0;
    mVPosition = 0;
    mReadPosition = 0;
    mDelivered = 0;
    mEnd = false;
    // The first output row must be ready before the stream is opened, since Serve reads the source
    // only after a row has been used up.
    if (!ReadSourceRow())
        BPThrow(kBPErrImageData);
    BuildOutputRow();
    // ReadProc gets this pointer back as its client data, so the object must stay at its address
    // while the stream is open.
    Attach(hft::VqASProcStmOpen(&CBPSubsamplingSource::ReadProc, this));
    if (!mStm)
        BPThrow(kBPErrStreamOpen);

    // Changed last, so that a failure further up leaves the caller's dictionary as it was.
    attributes.Remove(StreamKey("Width"), true);
    attributes.PutInteger(StreamKey("Width"), mOutWidth, false);
    attributes.Remove(StreamKey("Height"), true);
    attributes.PutInteger(StreamKey("Height"), mOutHeight, false);
}

bool CBPSubsamplingSource::ReadSourceRow()
{
    // A partly filled row counts as a failure, not as a row.
    const ASInt32 want = static_cast<ASInt32>(mSrcRowSize);
    return BPReadFully(mSource.GetStm(), mSrcRow.data(), want) == want;
}

void CBPSubsamplingSource::BuildOutputRow()
{
    const ASUns8* src = mSrcRow.data();
    ASUns8* out = mOutRowData.data();
    // Pixels of whole bytes are copied directly, also when several small samples make up the byte,
    // such as two of 4 bits. The bit offsets in mColumns are then multiples of 8.
    if (mBitsPerPixel % 8 == 0) {
        const std::size_t bytes = static_cast<std::size_t>(mBitsPerPixel / 8);
        for (std::size_t i = 0; i < mColumns.size(); ++i)
            std::memcpy(out + i * bytes, src + mColumns[i] / 8, bytes);
        return;
    }
    // Packed samples: bit by bit, from the most significant bit down; the
    // spare bits at the end of the row stay clear.
    std::fill(mOutRowData.begin(), mOutRowData.end(), ASUns8{0});
    const std::size_t bits = static_cast<std::size_t>(mBitsPerPixel);
    // With 4-bit pixels, source column 3 going to output column 1 moves bits 12 to 15 to bits 4 to
    // 7: the low half of source byte 1 becomes the low half of output byte 0. Only set bits are
    // written, which is why the row is cleared first.
    for (std::size_t i = 0; i < mColumns.size(); ++i) {
        const std::size_t from = mColumns[i];
        const std::size_t to = i * bits;
        for (std::size_t b = 0; b < bits; ++b) {
            const std::size_t s = from + b;
            if (src[s >> 3] & (0x80u >> (s & 7))) {
                const std::size_t d = to + b;
                out[d >> 3] = static_cast<ASUns8>(out[d >> 3] | (0x80u >> (d & 7)));
            }
        }
    }
}

ASInt32 CBPSubsamplingSource::ReadProc(char* buffer, ASInt32 count, void* clientData)
{
    return static_cast<CBPSubsamplingSource*>(clientData)->Serve(buffer, count);
}

// Fills the buffer across as many output rows as it needs; mReadPosition keeps the place within a
// row between calls. Returns the bytes copied, 0 once the data have ended.
ASInt32 CBPSubsamplingSource::Serve(char* buffer, ASInt32 count)
{
    if (mEnd || count <= 0)
        return 0;
    ASInt32 copied = 0;
    while (copied < count) {
        if (mReadPosition < mOutRowSize) {
            const std::size_t n =
                std::min(static_cast<std::size_t>(count - copied), mOutRowSize - mReadPosition);
            std::memcpy(buffer + copied, mOutRowData.data() + mReadPosition, n);
            mReadPosition += n;
            copied += static_cast<ASInt32>(n);
            continue;
        }
        // The output row is used up: on to the next.
        if (++mOutRow >= mOutHeight) {
            mEnd = true;
            break;
        }
        const float before = mVPosition;
        mVPosition += mVScale;
        // With 10 rows reduced to 4 the position runs 0, 2.5, 5, 7.5, so 2, 3 and 2 rows are read
        // and the last one of each group is kept. When enlarging, an advance of 0 serves the same
        // output row again without rebuilding it.
        const ASInt64 advance = static_cast<ASInt64>(mVPosition) - static_cast<ASInt64>(before);
        if (advance > 0) {
            for (ASInt64 r = 0; r < advance; ++r) {
                if (!ReadSourceRow()) {
                    // A short source ends the data here.
                    mEnd = true;
                    break;
                }
            }
            // What was copied before the source ran out is still returned; the next call returns
            // 0.
            if (mEnd)
                break;
            BuildOutputRow();
        }
        mReadPosition = 0;
    }
    mDelivered += copied;
    return copied;
}

CCosSubsampledStream::CCosSubsampledStream() = default;

CCosSubsampledStream::CCosSubsampledStream(CBPCosStream& source, ASInt32 newWidth, ASInt32 newHeight)
{
    Create(source, newWidth, newHeight);
}

CCosSubsampledStream::CCosSubsampledStream(CBPCosStream& source, unsigned dpiX, unsigned dpiY, float widthPoints,
                                           float heightPoints)
{
    // 150 dpi over 200 points gives a factor of 2.0833 and 416 pixels. A size that truncates to 0
    // is refused by the sampler and ends as kBPErrCreate.
    const float factorX = static_cast<float>(dpiX / 72.0);
    const float factorY = static_cast<float>(dpiY / 72.0);
    Create(source, static_cast<ASInt32>(widthPoints * factorX), static_cast<ASInt32>(heightPoints * factorY));
}

CCosSubsampledStream::~CCosSubsampledStream() = default;

void CCosSubsampledStream::Create(CBPCosStream& source, ASInt32 newWidth, ASInt32 newHeight)
{
    SetDoc(source.GetDoc() ? source.GetDoc() : hft::VqCosObjGetDoc(source.GetObj()));
    // Both are declared outside the try block so that the handler can still reach them.
    CosObj made{};
    CosObj attributesObj{};
    try {
        CBPCosDict* sourceDict = source.GetDict();
        if (!sourceDict)
            BPThrow(kBPErrCreate);
        // What the source's attributes refer to (an ICC profile, a colour
        // space, a soft mask) stays one object that both images share.
        CBPCosDict attributes(mDoc, sourceDict->Copy(false, true));
        attributesObj = attributes.GetObj();
        attributes.Remove(StreamKey("Length"), true);
        attributes.Remove(StreamKey("Width"), true);
        attributes.Remove(StreamKey("Height"), true);
        // The new data are encoded by the core without a predictor: the
        // source's decode parameters would misread them.
        attributes.Remove(StreamKey("DecodeParms"), true);
        attributes.PutInteger(StreamKey("Width"), newWidth, false);
        attributes.PutInteger(StreamKey("Height"), newHeight, false);
        // Taken from the source's own dictionary, because the copy already holds the new size.
        const ASInt32 srcHeight = sourceDict->GetInteger(StreamKey("Height"), true);
        const ASInt32 srcWidth = sourceDict->GetInteger(StreamKey("Width"), true);

        CBPSubsamplingSource sampler(source, attributes, srcWidth, srcHeight, newWidth, newHeight);
        const CosObj encodeParms = MakeDecodeParms(attributes);
        // The procedure stream cannot seek: it is read from where it stands,
        // which is its start.
        if (!CBPCosStream::Create(sampler.GetStm(), -1, true, attributes.GetObj(), encodeParms, -1))
            BPThrow(kBPErrCreate);
        made = mObj;
    } catch (...) {
        try {
            if (made.doc)
                hft::VqCosObjDestroy(made);
            else if (attributesObj.doc)
                hft::VqCosObjDestroy(attributesObj);
        } catch (const CVqException&) {
            // What could not be destroyed stays unused in the document.
        }
        // Callers see this one value whatever went wrong, including the sampler's kBPErrImageData.
        BPThrow(kBPErrCreate);
    }
}

}  // namespace ZURID_NS
