/*
 * Turns libjpeg scanlines into a byte stream that the core reads on demand. Start fills the row
 * buffer once before opening the stream, so an unreadable image already fails in the constructor.
 * After that the core calls ReadProc, which passes to Serve; Serve empties the buffer and refills
 * it through ReadBatch. The decompressor is only pointed to, so it must be started beforehand and
 * stay alive while the stream is read.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPJPEGSampleStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

CBPJPEGSampleStream::CBPJPEGSampleStream(j_decompress_ptr decompressor, CBPProgress* progress)
    : mProgress(progress)
{
    Start(decompressor);
}

CBPJPEGSampleStream::~CBPJPEGSampleStream()
{
    // End is called only if Begin was; the progress object must outlive this one.
    if (mProgress && mProgressBegun)
        mProgress->End();
}

bool CBPJPEGSampleStream::ReadBatch(JDIMENSION& rows)
{
    // libjpeg may return fewer rows than asked for, so rows, not mBatchRows, tells how much of the
    // buffer is valid.
    rows = 0;
    j_decompress_ptr d = mDecompressor;
    JSAMPARRAY pointers = mRowPointers;
    const auto wanted = static_cast<JDIMENSION>(mBatchRows);
    return BPJpegStep(reinterpret_cast<j_common_ptr>(d),
                      [&rows, d, pointers, wanted] { rows = jpeg_read_scanlines(d, pointers, wanted); });
}

void CBPJPEGSampleStream::Start(j_decompress_ptr decompressor)
{
    mDecompressor = decompressor;
    // One byte a sample: 100 pixels of 3 components make rows of 300 bytes, and a batch of 4 rows
    // takes 1200.
    mRowBytes = static_cast<std::size_t>(decompressor->output_width) *
                static_cast<std::size_t>(decompressor->output_components);
    mBatchRows = std::clamp(decompressor->rec_outbuf_height, 1, kBPJpegMaxBatchRows);
    try {
        mRows.assign(mRowBytes * static_cast<std::size_t>(mBatchRows), 0);
    } catch (const std::bad_alloc&) {
        gBPErrors.StoreError(kBPMsgNoMemory);
        BPThrow(kBPErrCreate);
    }
    // These pointers lead into mRows, which must not be resized from here on.
    for (int r = 0; r < mBatchRows; ++r)
        mRowPointers[r] = mRows.data() + mRowBytes * static_cast<std::size_t>(r);

    JDIMENSION rows = 0;
    if (!ReadBatch(rows))
        BPThrow(kBPErrCreate);
    if (rows == 0) {
        gBPErrors.StoreError(kBPMsgImageDataShort);
        BPThrow(kBPErrCreate);
    }
    mLeft = rows * mRowBytes;
    mPosition = 0;
    if (mProgress) {
        mProgress->Begin(static_cast<ASInt32>(decompressor->output_height));
        mProgressBegun = true;
    }
    mBatches = 0;
    Attach(nullptr);
    // The core keeps this as client data, so the object must stay at its address while the stream
    // is open.
    VqASStm stm = hft::VqASProcStmOpen(&CBPJPEGSampleStream::ReadProc, this);
    if (!stm)
        BPThrow(kBPErrStreamOpen);
    Attach(stm);
}

ASInt32 CBPJPEGSampleStream::ReadProc(char* buffer, ASInt32 count, void* clientData)
{
    return static_cast<CBPJPEGSampleStream*>(clientData)->Serve(buffer, count);
}

ASInt32 CBPJPEGSampleStream::Serve(char* buffer, ASInt32 count)
{
    std::size_t delivered = 0;
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    while (delivered < wanted) {
        // With 1200 bytes buffered, a request for 1000 leaves 200; the next one takes those,
        // refills and takes 800 more. Once all scanlines are read, the count falls short or is 0.
        if (mLeft == 0) {
            mPosition = 0;
            if (mDecompressor->output_scanline >= mDecompressor->output_height)
                break;
            JDIMENSION rows = 0;
            if (!ReadBatch(rows))
                hft::VqASRaiseError(kVqErrCosReadError);  // libjpeg's message is stored
            ++mBatches;
            if (mProgress)
                mProgress->SetValue(mBatches);
            if (rows == 0) {
                gBPErrors.StoreError(kBPMsgImageDataShort);
                hft::VqASRaiseError(kVqErrCosReadError);
            }
            mLeft = rows * mRowBytes;
        }
        const std::size_t n = std::min(mLeft, wanted - delivered);
        std::memcpy(buffer + delivered, mRows.data() + mPosition, n);
        // Complements the delivered copy, not mRows, so SetInvert must come before the first read
        // to cover the whole image.
        if (mInvert) {
            for (std::size_t i = 0; i < n; ++i)
                buffer[delivered + i] = static_cast<char>(~static_cast<unsigned char>(buffer[delivered + i]));
        }
        delivered += n;
        mPosition += n;
        mLeft -= n;
    }
    return static_cast<ASInt32>(delivered);
}

}  // namespace ZURID_NS
