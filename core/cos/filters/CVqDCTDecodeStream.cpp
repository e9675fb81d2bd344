/*
 * Decodes JPEG data to scanlines and encodes scanlines to JPEG by driving a C library that calls
 * back into the stream for its input and output. The constructor makes one library object, chosen
 * by the mode, and Decode or Encode then moves rows through it. An exception raised inside
 * ReadProc or WriteProc is kept in mCaught and raised again after the library has returned. mRows,
 * mRowPos and mRowLen carry a partial row from one call to the next, so callers may read and write
 * in pieces that ignore row borders.
 */
#include "core/cos/filters/CVqDCTDecodeStream.h"

#include <cstring>
#include <new>
#include <string>

#include "core/as/CVqLibError.h"

namespace {

// Scanlines asked of the library per call when they go straight to the caller.
constexpr unsigned kRowsPerBatch = 16;

}  // namespace

CVqDCTDecodeStream::CVqDCTDecodeStream(VqASStm stm, ASInt32 mode, const VqDCTEncodeParams* params)
    : CVqFilterStream(stm, mode)
{
    if (GetMode() == kDecode) {
        mDecoder = VqJpegDecoderCreate(&ReadProc, &MessageProc, this);
        if (!mDecoder) {
            VQ_REPORT("Not enough memory to init filter for DCTDecode stream.", kVqErrOutOfMemory, 0);
            SetFailed();
            return;
        }
        // The start already pulls source bytes through ReadProc. A source exception caught here is
        // not raised by the constructor: the base Read raises kVqErrInternalError later because
        // Ok() is false.
        if (!VqJpegDecoderStart(mDecoder)) {
            SetFailed();
            return;
        }
        // The geometry comes from the header, so this must follow a successful start. An image 600
        // wide with 3 components gives mRowBytes = 1800.
        VqJpegDecoderGeometry(mDecoder, &mWidth, &mHeight, &mComponents, &mRowsPerCall);
        mRowBytes = static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mComponents);
        return;
    }
    mEncoder = VqJpegEncoderCreate(&WriteProc, &MessageProc, this);
    if (!mEncoder) {
        VQ_REPORT("Not enough memory to init filter for DCTDecode stream.", kVqErrOutOfMemory, 0);
        SetFailed();
        return;
    }
    VqDCTEncodeParams p;
    if (params)
        p = *params;
    // Negative sizes become 0, which the library refuses with its own message.
    mWidth = p.columns > 0 ? static_cast<unsigned>(p.columns) : 0;
    mHeight = p.rows > 0 ? static_cast<unsigned>(p.rows) : 0;
    mComponents = p.colors > 0 ? p.colors : 0;
    if (!VqJpegEncoderStart(mEncoder, mWidth, mHeight, mComponents)) {
        SetFailed();
        return;
    }
    mRowBytes = static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mComponents);
}

CVqDCTDecodeStream::~CVqDCTDecodeStream()
{
    // At least one of the two pointers is null here, so the destroy calls must accept null. This
    // body runs before the base destructor, so the source is still open while the library objects
    // go.
    VqJpegDecoderDestroy(mDecoder);
    VqJpegEncoderDestroy(mEncoder);
}

// Runs beneath C frames, which an exception must not cross: the code is stored and -1 tells the
// library to stop. ReadSource turns an early end of the source into 0, so the library sees that as
// a plain end of input.
long CVqDCTDecodeStream::ReadProc(void* client, unsigned char* buffer, long size) noexcept
{
    auto* self = static_cast<CVqDCTDecodeStream*>(client);
    try {
        return static_cast<long>(self->ReadSource(reinterpret_cast<char*>(buffer), size));
    } catch (const CVqException& e) {
        self->mCaught = e.Code();
    } catch (...) {
        self->mCaught = kVqErrInternalError;
    }
    self->mCaughtSomething = true;
    return -1;
}

long CVqDCTDecodeStream::WriteProc(void* client, const unsigned char* data, long size) noexcept
{
    auto* self = static_cast<CVqDCTDecodeStream*>(client);
    try {
        // A short or failed write without an exception gives -1 and leaves mCaughtSomething false,
        // so RaiseFailure then falls back to kVqErrInternalError.
        return self->WriteToSource(reinterpret_cast<const char*>(data), size) ? size : -1;
    } catch (const CVqException& e) {
        self->mCaught = e.Code();
    } catch (...) {
        self->mCaught = kVqErrInternalError;
    }
    self->mCaughtSomething = true;
    return -1;
}

void CVqDCTDecodeStream::MessageProc(void*, const char* text) noexcept
{
    // Building the string can throw, and an exception leaving a noexcept function would end the
    // process.
    try {
        const std::string message = std::string("DCTDecode error: ") + text;
        VQ_REPORT(message.c_str(), 0, 0);
    } catch (...) {
        // Out of memory while reporting: the failure itself still surfaces.
    }
}

void CVqDCTDecodeStream::RaiseFailure()
{
    VqRaise(mCaughtSomething ? mCaught : kVqErrInternalError);
}

// Fills the caller's buffer from leftover bytes first, then from the library. With 1800-byte rows
// and want = 4000, two rows (3600 bytes) are decoded in place; the next row goes to mRows, 400
// bytes of it are copied, and 1400 wait for the next read.
ASInt64 CVqDCTDecodeStream::Decode(char* out, ASInt64 want)
{
    ASInt64 done = 0;
    while (done < want) {
        if (mRowPos < mRowLen) {
            std::size_t n = mRowLen - mRowPos;
            if (static_cast<ASInt64>(n) > want - done)
                n = static_cast<std::size_t>(want - done);
            std::memcpy(out + done, mRows.data() + mRowPos, n);
            mRowPos += n;
            done += static_cast<ASInt64>(n);
            continue;
        }
        // Reaching the image height is the normal end. The zero test also protects the division by
        // mRowBytes below.
        if (mRowBytes == 0 || VqJpegDecoderRowsDone(mDecoder) >= mHeight)
            break;
        unsigned char* rows[kRowsPerBatch];
        unsigned count = 0;
        const ASInt64 wholeRows = (want - done) / static_cast<ASInt64>(mRowBytes);
        if (wholeRows > 0) {
            // Whole rows go straight into the caller's buffer.
            count = wholeRows < kRowsPerBatch ? static_cast<unsigned>(wholeRows) : kRowsPerBatch;
            for (unsigned i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<unsigned char*>(out + done) + i * mRowBytes;
        } else {
            // The remainder is smaller than a row, so decoding goes through mRows. The count is
            // capped because the rows array has kRowsPerBatch entries.
            count = static_cast<unsigned>(mRowsPerCall) < kRowsPerBatch ? static_cast<unsigned>(mRowsPerCall)
                                                                        : kRowsPerBatch;
            if (mRows.size() < count * mRowBytes)
                mRows.resize(count * mRowBytes);
            for (unsigned i = 0; i < count; ++i)
                rows[i] = mRows.data() + i * mRowBytes;
        }
        const long got = VqJpegDecoderReadRows(mDecoder, rows, count);
        if (got < 0)
            return FailDecode({nullptr, 0, mCaughtSomething ? mCaught : kVqErrInternalError});
        // Rows were still due according to the test above, so a count of 0 is a failure and not
        // the end of the image.
        if (got == 0)
            return FailDecode({"DCTDecode buffer underflow error.", 0, kVqErrInternalError});
        if (wholeRows > 0) {
            // The library may return fewer rows than asked, so progress follows got and not count.
            done += static_cast<ASInt64>(got) * static_cast<ASInt64>(mRowBytes);
        } else {
            mRowPos = 0;
            mRowLen = static_cast<std::size_t>(got) * mRowBytes;
        }
    }
    return done;
}

void CVqDCTDecodeStream::WriteRows(unsigned char** rows, unsigned count)
{
    while (count > 0) {
        const long taken = VqJpegEncoderWriteRows(mEncoder, rows, count);
        if (taken < 0)
            RaiseFailure();
        // Without this exit, an encoder that takes no rows would keep the loop running forever.
        if (taken == 0) {
            VQ_REPORT("An unexpected error while writing a stream (DCTDecode).", 0, 0);
            VqRaise(kVqErrInternalError);
        }
        rows += taken;
        count -= static_cast<unsigned>(taken);
    }
}

// The result is the growth of the library's output counter, not the input size. With 300-byte
// rows, a write of 700 passes two rows on and keeps 100 bytes; a following write of 250 completes
// that row with 200 and keeps 50.
ASInt64 CVqDCTDecodeStream::Encode(const char* data, ASInt64 count)
{
    if (mFinished) {
        VQ_REPORT("An unexpected error while writing a stream (DCTDecode).", 0, 0);
        VqRaise(kVqErrInternalError);
    }
    const long before = VqJpegEncoderWritten(mEncoder);
    if (mRows.size() < mRowBytes)
        mRows.resize(mRowBytes);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    while (count > 0) {
        // The direct path needs an empty partial row, otherwise the new bytes would overtake those
        // waiting in mRows.
        if (mRowLen == 0 && static_cast<std::size_t>(count) >= mRowBytes) {
            // Whole rows of the caller go to the library as they are; it
            // only reads them.
            unsigned char* rows[kRowsPerBatch];
            const ASInt64 whole = count / static_cast<ASInt64>(mRowBytes);
            const unsigned n = whole < kRowsPerBatch ? static_cast<unsigned>(whole) : kRowsPerBatch;
            for (unsigned i = 0; i < n; ++i)
                rows[i] = const_cast<unsigned char*>(p) + i * mRowBytes;
            WriteRows(rows, n);
            p += n * mRowBytes;
            count -= static_cast<ASInt64>(n * mRowBytes);
            continue;
        }
        std::size_t n = mRowBytes - mRowLen;
        if (static_cast<ASInt64>(n) > count)
            n = static_cast<std::size_t>(count);
        std::memcpy(mRows.data() + mRowLen, p, n);
        mRowLen += n;
        p += n;
        count -= static_cast<ASInt64>(n);
        if (mRowLen == mRowBytes) {
            unsigned char* row = mRows.data();
            WriteRows(&row, 1);
            mRowLen = 0;
        }
    }
    return VqJpegEncoderWritten(mEncoder) - before;
}

ASInt64 CVqDCTDecodeStream::FinishEncoding()
{
    if (mFinished)
        return 0;
    const long before = VqJpegEncoderWritten(mEncoder);
    // Set before the finish call, so a failed finish is not tried again: a later Flush gives 0 and
    // a later Encode raises.
    mFinished = true;
    if (!VqJpegEncoderFinish(mEncoder))
        RaiseFailure();
    // The counter lives in the encoder and must be read before the encoder is destroyed.
    const long written = VqJpegEncoderWritten(mEncoder) - before;
    // A finished encoder stays on as its stream's pass-through to the data;
    // the library's compressor goes now.
    VqJpegEncoderDestroy(mEncoder);
    // Cleared so that the destructor does not destroy the encoder a second time.
    mEncoder = nullptr;
    // Swapping with an empty vector releases the memory, whereas clear() would keep the capacity.
    std::vector<unsigned char>().swap(mRows);
    return written;
}
