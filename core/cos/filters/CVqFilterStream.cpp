/*
 * Checks and routes stream calls for filters that decode on read or encode on write. Read, Write
 * and Flush test the source, the mode and the set-up, then call the virtual Decode, Encode or
 * FinishEncoding; calls against the filter's direction go to the source or do nothing. Derived
 * filters get their input by blocks through FillInput or directly through ReadSource. A failure
 * kept in mFailure takes effect again on later decoding reads, and the end flags stop FillInput
 * from asking a finished source again.
 */
#include "core/cos/filters/CVqFilterStream.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

// A mode other than kEncode becomes kDecode, so mMode holds one of these two values.
CVqFilterStream::CVqFilterStream(VqASStm source, ASInt32 mode)
    : mSource(source), mMode(mode == kEncode ? kEncode : kDecode)
{
}

// Nothing is flushed here, and the derived part is already gone. An encoder's closing bytes need a
// Flush before destruction.
CVqFilterStream::~CVqFilterStream()
{
    delete[] mIn;
    VqASStmClose(mSource);
}

ASInt64 CVqFilterStream::Read(char* buffer, ASInt64* count)
{
    if (!buffer || !count)
        return -1;
    if (mMode == kEncode)
        return mSource ? mSource->Read(buffer, count) : -1;
    const ASInt64 want = *count;
    *count = 0;
    if (want < 0 || !mSource)
        return -1;
    // Comes before the test for an empty request, so even a read of 0 bytes meets a kept failure.
    if (TakeFailure())
        return -1;
    if (!mOk) {
        // The set-up failure was reported when the filter was made.
        VqRaise(kVqErrInternalError);
    }
    if (want == 0)
        return 0;
    ASInt64 got = -1;
    try {
        got = Decode(buffer, want);
    } catch (const std::bad_alloc&) {
        // Reads reach callers through the table without a boundary of their
        // own: only CVqException may leave.
        VQ_REPORT("Not enough memory to decode a stream.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    if (got < 0)
        return -1;
    if (got == 0 && DataEndedShort())
        return FailDecode({"The stream's data end before their end.", kVqErrCosStreamTooShort, kVqErrCosStreamTooShort});
    *count = got;
    return got;
}

ASInt64 CVqFilterStream::Write(const char* data, ASInt64 count)
{
    if (!mSource || !data || count < -1)
        return -1;
    if (mMode == kDecode)
        return mSource->Write(data, count);
    if (!mOk)
        return -1;
    // A count of -1 means text ending in a zero byte. The terminator is not encoded: "abc" gives a
    // count of 3.
    if (count == -1) {
        count = 0;
        while (data[count])
            ++count;
    }
    try {
        return Encode(data, count);
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Not enough memory to encode a stream.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
}

ASInt64 CVqFilterStream::Flush()
{
    if (mMode == kDecode)
        return 0;
    if (!mSource || !mOk)
        return -1;
    try {
        return FinishEncoding();
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Not enough memory to encode a stream.", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
}

ASInt64 CVqFilterStream::Seek(ASInt64 offset, ASBool absolute)
{
    return mSource ? mSource->Seek(offset, absolute) : -1;
}

ASInt64 CVqFilterStream::Tell()
{
    return mSource ? mSource->Tell() : -1;
}

ASInt64 CVqFilterStream::Encode(const char*, ASInt64)
{
    return -1;
}

ASInt64 CVqFilterStream::FinishEncoding()
{
    return 0;
}

ASInt64 CVqFilterStream::FailDecode(const Failure& failure)
{
    // Stored before TakeFailure runs, because that call may raise and later reads must still find
    // the failure.
    mHasFailure = true;
    mFailure = failure;
    TakeFailure();
    return -1;
}

bool CVqFilterStream::TakeFailure()
{
    if (!mHasFailure)
        return false;
    if (mFailure.message) {
        if (mFailure.reportPrevious)
            VQ_REPORT_PREVIOUS(mFailure.message);
        else
            VQ_REPORT(mFailure.message, mFailure.reportCode, 0);
    }
    // The report has to come first, since raising leaves the function. With raiseCode 0 the caller
    // gets true and answers -1. The failure is not cleared, so it is reported again at the next
    // read.
    if (mFailure.raiseCode != 0)
        VqRaise(mFailure.raiseCode);
    return true;
}

std::size_t CVqFilterStream::FillInput()
{
    // Unread bytes are kept and no refill happens until the block is used up, so a decoder must
    // consume input to get more.
    if (mInPos < mInLen)
        return mInLen - mInPos;
    mInPos = mInLen = 0;
    if (mSourceEnded || !mSource)
        return 0;
    // Allocated on first use, so a filter that reads through ReadSource alone never holds this
    // block. A failed allocation is treated like a failed source read.
    if (!mIn) {
        mIn = new (std::nothrow) unsigned char[kInputSize];
        if (!mIn) {
            mSourceEnded = mSourceFailed = true;
            return 0;
        }
    }
    const ASInt64 got = ReadSource(reinterpret_cast<char*>(mIn), static_cast<ASInt64>(kInputSize));
    if (got <= 0) {
        mSourceEnded = true;
        mSourceFailed = got < 0;
        return 0;
    }
    mInLen = static_cast<std::size_t>(got);
    return mInLen;
}

ASInt64 CVqFilterStream::ReadSource(char* buffer, ASInt64 want)
{
    if (!mSource)
        return -1;
    ASInt64 got = want;
    ASInt64 r = 0;
    try {
        r = mSource->Read(buffer, &got);
    } catch (const CVqException& e) {
        // The source's data end early: here that is the end of the input,
        // and the decoder says at its own end whether it missed anything.
        if (e.Code() != kVqErrCosStreamTooShort)
            throw;
        mSourceShort = true;
        return 0;
    }
    if (got > 0)
        return got;
    // Only files and other filters tell a failed read by -1; memory and
    // read-procedure streams answer -1 at their end as well.
    const ASInt32 kind = mSource->GetKind();
    return r == -1 && (kind == kKindFile || kind == kKindNone) ? -1 : 0;
}

bool CVqFilterStream::WriteToSource(const char* data, ASInt64 count)
{
    // An empty write succeeds without touching the destination; Deflate relies on this when a
    // round yields no bytes.
    if (count == 0)
        return true;
    return mSource && mSource->Write(data, count) == count;
}
