/*
 * Feeds the decoded strips of a TIFF to the core as one continuous run of bytes, decoding a strip
 * only when the reader reaches it. Open sizes the buffer, resets the read state and opens a
 * procedure stream whose callback, ReadProc, leads to Serve; Serve refills the buffer through
 * libtiff and Deliver copies out of it. The callback is given this object's address, so the object
 * must stay in place while the stream is read. Sample swapping happens as a strip is read and
 * inversion as bytes are copied, so both are chosen before reading starts.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPTiffStripStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/pdf/BPLibError.h"
#include "Libraries/ZURid/Utilities/pdf/BPTiff.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Progress counts in ASInt32, so a byte count above 2147483647 is held at that value.
ASInt32 ClampedStrip(ASInt64 value)
{
    return static_cast<ASInt32>(std::min<ASInt64>(value, std::numeric_limits<ASInt32>::max()));
}

}  // namespace

CBPTiffStripStream::CBPTiffStripStream() = default;

CBPTiffStripStream::CBPTiffStripStream(TIFF* tiff, CBPProgress* progress) : mProgress(progress)
{
    Open(tiff);
}

CBPTiffStripStream::~CBPTiffStripStream()
{
    // End answers only a Begin that Open has made; a progress object that was never begun is left
    // alone.
    if (mProgress && mProgressBegun)
        mProgress->End();
}

void CBPTiffStripStream::SetInvert()
{
    mInvert = true;
}

void CBPTiffStripStream::SetSixteenBitSamples()
{
    mSixteenBit = true;
}

void CBPTiffStripStream::SetColormap(std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue)
{
    mColormap[0] = red;
    mColormap[1] = green;
    mColormap[2] = blue;
    if (!red || !green || !blue)
        return;
    // One entry above 255 in whichever table marks all three as 16-bit, so they are scaled
    // together: 65535 becomes 255, 32768 becomes 127.
    bool wide = false;
    for (std::uint16_t* table : mColormap)
        wide = wide || std::any_of(table, table + 256, [](std::uint16_t v) { return v > 255; });
    if (!wide)
        return;
    for (std::uint16_t* table : mColormap)
        std::transform(table, table + 256, table,
                       [](std::uint16_t v) { return static_cast<std::uint16_t>(v * 255u / 65535u); });
}

void CBPTiffStripStream::Open(TIFF* tiff)
{
    if (!tiff)
        BPThrow(kBPErrCreate);
    mTiff = tiff;
    mStripCount = BPTiff().numberOfStrips(tiff);
    const tmsize_t stripSize = BPTiff().stripSize(tiff);
    if (stripSize <= 0 || stripSize > kBPMaxStripBytes)
        BPThrow(kBPErrCreate);
    try {
        // The new buffer is complete before it is swapped in, so a failed allocation leaves the
        // old one as it was.
        std::vector<ASUns8>(static_cast<std::size_t>(stripSize)).swap(mStrip);
    } catch (const std::bad_alloc&) {
        BPThrow(kBPErrCreate);
    }
    mMustRead = true;
    if (mProgress) {
        mProgress->Begin(ClampedStrip(static_cast<ASInt64>(mStripCount) * stripSize));
        mProgressBegun = true;
    }
    // The state is reset before the stream is opened, so the first callback starts at strip 0 with
    // a read due.
    mCurrentStrip = 0;
    mReadPosition = 0;
    mBytesInStrip = 0;
    mTotal = 0;
    VqASStm stm = hft::VqASProcStmOpen(&CBPTiffStripStream::ReadProc, this);
    if (!stm)
        BPThrow(kBPErrStreamOpen);
    Attach(stm);
}

ASInt32 CBPTiffStripStream::ReadProc(char* buffer, ASInt32 count, void* clientData)
{
    return static_cast<CBPTiffStripStream*>(clientData)->Serve(buffer, count);
}

void CBPTiffStripStream::Deliver(char* to, std::size_t count)
{
    std::memcpy(to, mStrip.data() + mReadPosition, count);
    if (mInvert) {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = static_cast<char>(~static_cast<unsigned char>(to[i]));
    }
}

ASInt32 CBPTiffStripStream::Serve(char* buffer, ASInt32 count)
{
    if (count <= 0)
        return 0;
    std::size_t delivered = 0;
    const std::size_t wanted = static_cast<std::size_t>(count);
    while (mCurrentStrip < mStripCount && delivered < wanted) {
        if (mMustRead) {
            // The count tells whether the failed read stored an error itself; the general message
            // is added only when it did not.
            const ASInt32 stored = gBPErrors.GetCount();
            const tmsize_t got = BPTiff().readEncodedStrip(mTiff, mCurrentStrip, mStrip.data(),
                                                      static_cast<tmsize_t>(mStrip.size()));
            if (got < 0) {
                // A damaged strip must not end the image quietly: the reading
                // call fails, and with it the stream being made from it.
                if (gBPErrors.GetCount() == stored) {
                    const std::string text = "Cannot read strip " + std::to_string(mCurrentStrip) + ".";
                    gBPErrors.StoreError(kBPMsgTiffError, text.c_str());
                }
                hft::VqASRaiseError(kVqErrCosReadError);
            }
            mBytesInStrip = std::min(static_cast<std::size_t>(got), mStrip.size());
            // The whole strip is swapped right after decoding, so a request may end between the
            // two bytes of a sample: 0x1234 lies as 34 12 and goes out as 12 34.
            if (mSixteenBit && std::endian::native == std::endian::little)
                BPTiff().swabArrayOfShort(reinterpret_cast<std::uint16_t*>(mStrip.data()),
                                     static_cast<tmsize_t>(mBytesInStrip / 2));
            mReadPosition = 0;
            mMustRead = false;
        }
        const std::size_t left = mBytesInStrip - mReadPosition;
        const std::size_t want = wanted - delivered;
        // With strips of 100 bytes, a request for 150 takes all of strip 0 and returns here with
        // position 50 in strip 1. A following request for 50 equals what is left, so it goes on
        // below and marks the strip as finished.
        if (want < left) {
            // The request ends inside the strip.
            Deliver(buffer + delivered, want);
            mReadPosition += want;
            return count;
        }
        Deliver(buffer + delivered, left);
        delivered += left;
        ++mCurrentStrip;
        mReadPosition = 0;
        mMustRead = true;
    }
    mTotal += static_cast<ASInt64>(delivered);
    if (mProgress)
        mProgress->SetValue(ClampedStrip(mTotal));
    return static_cast<ASInt32>(delivered);
}

}  // namespace ZURID_NS
