/*
 * Inflates zlib data on read and deflates it on write. Decode calls Inflate directly, or lets
 * mPredictor pull inflated bytes through a callback when a predictor is set. Inflate feeds zlib
 * from the base's input block and records its outcome in mStreamEnded, mCut and mZlibFailed, which
 * Decode and the base Read turn into failures. Encode and FinishEncoding share Deflate, which
 * sends output to the destination through the block mOut.
 */
#include "core/cos/filters/CVqFlateDecodeStream.h"

#include <zlib.h>

#include <new>

#include "core/as/CVqLibError.h"

namespace {

// zlib counts in 32 bits; larger requests go in pieces of this size.
constexpr ASInt64 kZlibChunk = 1 << 30;
constexpr std::size_t kFlateEncodeBlock = 16384;

const char* const kInflateFailed = "An unexpected error while reading a stream (Flatdecode).";

}  // namespace

CVqFlateDecodeStream::CVqFlateDecodeStream(VqASStm stm, ASInt32 mode, const VqFlateParams* params)
    : CVqFilterStream(stm, mode)
{
    if (params)
        mParams = *params;
    // The parentheses zero the structure, which makes zlib use its default allocator and start
    // without input.
    mZ = new (std::nothrow) z_stream();
    int r = Z_MEM_ERROR;
    if (mZ) {
        if (GetMode() == kDecode) {
            r = inflateInit(mZ);
        } else {
            mOut = new (std::nothrow) unsigned char[kFlateEncodeBlock];
            r = mOut ? deflateInit(mZ, Z_DEFAULT_COMPRESSION) : Z_MEM_ERROR;
        }
    }
    if (r != Z_OK) {
        VQ_REPORT("Error initializing zlib.", 0, 0);
        SetFailed();
        return;
    }
    // Tells the destructor whether zlib holds state that must be ended.
    mZInit = true;
    // Unusable predictor parameters do not clear Ok(); they make the first Decode fail.
    if (GetMode() == kDecode)
        mSetup = mPredictor.Init(mParams);
}

CVqFlateDecodeStream::~CVqFlateDecodeStream()
{
    if (mZInit) {
        const int r = GetMode() == kDecode ? inflateEnd(mZ) : deflateEnd(mZ);
        // Z_DATA_ERROR only says that an encoding was dropped before Flush.
        if (r != Z_OK && r != Z_DATA_ERROR)
            VQ_REPORT("Error uninitializing zlib.", 0, 0);
    }
    delete mZ;
    delete[] mOut;
}

// A failure after some output returns the bytes produced, but mZlibFailed is set as well, so
// Decode still ends in FailDecode.
ASInt64 CVqFlateDecodeStream::Inflate(char* out, ASInt64 want)
{
    if (mZlibFailed)
        return -1;
    ASInt64 done = 0;
    while (done < want && !mStreamEnded) {
        // At the end of the source this gives 0 and inflate is called all the same, because zlib
        // may still hold output that fits the new buffer space.
        const std::size_t avail = FillInput();
        mZ->next_in = const_cast<Bytef*>(InputData());
        mZ->avail_in = static_cast<uInt>(avail);
        const ASInt64 chunk = want - done < kZlibChunk ? want - done : kZlibChunk;
        mZ->next_out = reinterpret_cast<Bytef*>(out + done);
        mZ->avail_out = static_cast<uInt>(chunk);
        const int r = inflate(mZ, Z_NO_FLUSH);
        // avail_in now holds what zlib left over. With 65536 bytes offered and 100 left, 65436 are
        // consumed and the rest stays for the next round.
        ConsumeInput(avail - mZ->avail_in);
        const ASInt64 produced = chunk - static_cast<ASInt64>(mZ->avail_out);
        done += produced;
        if (r == Z_STREAM_END) {
            mStreamEnded = true;
        } else if (r == Z_BUF_ERROR || (r == Z_OK && produced == 0 && avail == mZ->avail_in)) {
            // No progress: the source has ended inside the compressed data.
            // The bytes inflated so far are delivered, and the end then
            // says they are cut short: unless only the checksum after the
            // last block is missing (the data are whole), or there were no
            // bytes at all (an empty stream some writers leave unencoded).
            if (avail != 0) {
                // Input was available and yet nothing moved, so this is not a source that ran out.
                mZlibFailed = true;
                return done > 0 ? done : -1;
            }
            // Bit 64 of data_type marks the last block, and a mark of -65536 means zlib stands
            // outside a block. Together they show that the last block is complete and the trailer
            // is missing.
            const bool onlyChecksumMissing = (mZ->data_type & 64) != 0 && inflateMark(mZ) == -(1L << 16);
            // A source that reported an early end does not count as empty, even if it gave no
            // bytes.
            const bool empty = mZ->total_in == 0 && !SourceShort();
            mCut = !onlyChecksumMissing && !empty;
            mStreamEnded = true;
        } else if (r != Z_OK) {
            mZlibFailed = true;
            return done > 0 ? done : -1;
        }
    }
    return done;
}

ASInt64 CVqFlateDecodeStream::Decode(char* out, ASInt64 want)
{
    ASInt64 got = 0;
    switch (mSetup) {
    case CVqPredictor::Setup::kNone:
        got = Inflate(out, want);
        break;
    case CVqPredictor::Setup::kBadGeometry:
        // With raiseCode 0 the read gives -1 instead of raising.
        return FailDecode({"Cannot use filter to data in FlateDecode stream.", kVqErrInternalError, 0});
    case CVqPredictor::Setup::kReady:
        got = mPredictor.Read(out, want, [this](char* buffer, ASInt64 n) { return Inflate(buffer, n); });
        if (got < 0 && mPredictor.AllocationFailed())
            return FailDecode({"Not enough memory to init filter for FlateDecode stream.", kVqErrOutOfMemory, 0});
        break;
    }
    // Tested after both paths, since the predictor's result alone need not show that zlib failed
    // beneath it.
    if (mZlibFailed)
        return FailDecode({kInflateFailed, 0, kVqErrInternalError});
    return got;
}

// Runs deflate until nothing more is due. Without Z_FINISH, room left in mOut shows that the
// pending input is used up. If a round fills exactly 16384 bytes, another follows; it may give
// Z_BUF_ERROR with no output, which is harmless and ends the loop.
ASInt64 CVqFlateDecodeStream::Deflate(int flush, const char* errorMessage)
{
    ASInt64 written = 0;
    for (;;) {
        mZ->next_out = mOut;
        mZ->avail_out = static_cast<uInt>(kFlateEncodeBlock);
        const int r = deflate(mZ, flush);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            VQ_REPORT(errorMessage, 0, 0);
            VqRaise(kVqErrInternalError);
        }
        const ASInt64 produced = static_cast<ASInt64>(kFlateEncodeBlock - mZ->avail_out);
        if (!WriteToSource(reinterpret_cast<const char*>(mOut), produced)) {
            VQ_REPORT("Error writing data to a stream (Flatdecode).", 0, 0);
            VqRaise(kVqErrInternalError);
        }
        written += produced;
        if (flush == Z_FINISH) {
            if (r == Z_STREAM_END)
                break;
        } else if (mZ->avail_out != 0) {
            break;
        }
    }
    return written;
}

ASInt64 CVqFlateDecodeStream::Encode(const char* data, ASInt64 count)
{
    if (mFinished) {
        VQ_REPORT("An unexpected error while writing a stream (Flatdecode).", 0, 0);
        VqRaise(kVqErrInternalError);
    }
    ASInt64 written = 0;
    while (count > 0) {
        const ASInt64 chunk = count < kZlibChunk ? count : kZlibChunk;
        mZ->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        mZ->avail_in = static_cast<uInt>(chunk);
        // Deflate returns after zlib has taken the whole chunk, so data can advance by chunk. The
        // sum may be 0 for small writes, because zlib holds output back.
        written += Deflate(Z_NO_FLUSH, "An unexpected error while writing a stream (Flatdecode).");
        data += chunk;
        count -= chunk;
    }
    return written;
}

ASInt64 CVqFlateDecodeStream::FinishEncoding()
{
    if (mFinished)
        return 0;
    mZ->next_in = nullptr;
    mZ->avail_in = 0;
    // Z_FINISH must be repeated until Z_STREAM_END, which Deflate does. mFinished is set
    // afterwards, so it stays false if this raises.
    const ASInt64 written = Deflate(Z_FINISH, "An unexpected error while writing a stream (Flatedecode).");
    mFinished = true;
    // A finished encoder stays on as its stream's pass-through to the data;
    // zlib's state (a quarter of a megabyte) goes now.
    if (deflateEnd(mZ) != Z_OK)
        VQ_REPORT("Error uninitializing zlib.", 0, 0);
    // Keeps the destructor from ending zlib twice; it still frees the z_stream itself.
    mZInit = false;
    delete[] mOut;
    mOut = nullptr;
    return written;
}
