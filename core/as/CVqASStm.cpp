/*
 * Implements one stream class over four sources: a file, a block of memory, a read callback and a
 * record of callbacks. File streams collect small writes in a buffer that is flushed before seeks,
 * position queries and length queries; memory streams own a growing block into which writes
 * insert; callback streams only read. Each stream enters itself in a set of live streams when
 * constructed and leaves it when destroyed, and the service functions look a handle up there
 * before using it. Failures are return values, mostly -1 in the class, which the services
 * translate into 0, null or 1.
 */
#include "core/as/CVqASStm.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>

#include "core/as/CVqASFile.h"
#include "core/hft/VqServices.h"

namespace {

// Filled by the constructors and emptied by the destructor. A new constructor must insert as well,
// or the services will treat its streams as dead.
std::unordered_set<const CVqASStm*>& LiveStreams()
{
    static std::unordered_set<const CVqASStm*> streams;
    return streams;
}

// Streams never raise, so a service handed something that is not a live
// stream answers with its failure value.
bool IsLive(const CVqASStm* stm)
{
    return stm && LiveStreams().count(stm) != 0;
}

// Bytes of nItems items of itemSize, or -1 when that is beyond 64 bits.
ASInt64 ItemBytes(ASUns32 itemSize, ASUns32 nItems)
{
    // Two 32-bit factors cannot overflow the unsigned 64-bit product, so only the signed limit
    // needs a test. 4 x 1000 gives 4000; 0xFFFFFFFF x 0xFFFFFFFF fits unsigned but not signed and
    // gives -1.
    const ASUns64 bytes = static_cast<ASUns64>(itemSize) * nItems;
    return bytes > static_cast<ASUns64>(std::numeric_limits<ASInt64>::max()) ? -1 : static_cast<ASInt64>(bytes);
}

// A count of -1 means zero-terminated text, and the terminator is not counted: "abc" with -1 gives
// 3.
ASInt64 TextLength(const char* data, ASInt64 count)
{
    return count == -1 ? static_cast<ASInt64>(std::strlen(data)) : count;
}

}  // namespace

CVqASStm::CVqASStm()
{
    LiveStreams().insert(this);
}

CVqASStm::CVqASStm(CVqASFile* file, ASInt32 bufferSize) : mKind(kKindFile), mFile(file)
{
    LiveStreams().insert(this);
    // For a file stream mCapacity is the size of mBuffer; for a memory stream it is the size of
    // mData.
    mCapacity = bufferSize > 0 ? bufferSize : kDefaultBufferSize;
    mBuffer = new (std::nothrow) char[static_cast<std::size_t>(mCapacity)];
    // The stream still exists without a buffer, but Write and FlushBuffer refuse to work when
    // mBuffer is null.
    if (!mBuffer)
        mCapacity = 0;
    if (mFile)
        mFile->AttachStream(this);
}

// Copies the bytes, so the caller may drop its data afterwards. Null data gives an empty stream.
CVqASStm::CVqASStm(const char* data, ASInt64 length) : mKind(kKindMemory)
{
    LiveStreams().insert(this);
    if (data)
        Write(data, length);
}

CVqASStm::CVqASStm(VqASStmProc readProc, void* clientData, ClientDataDeleter deleter)
    : mKind(kKindReadProc), mReadProc(readProc), mClientData(clientData), mDeleter(deleter)
{
    LiveStreams().insert(this);
}

CVqASStm::CVqASStm(VqASStmProcs procs, void* clientData, ClientDataDeleter deleter)
    : mKind(kKindProcRecord), mProcs(procs), mClientData(clientData), mDeleter(deleter)
{
    LiveStreams().insert(this);
}

// Leaves the live set first, so callbacks run by Release can no longer reach this stream through
// the services. Release must precede the delete of mBuffer, because it may still flush from it.
CVqASStm::~CVqASStm()
{
    LiveStreams().erase(this);
    Release();
    FreeMemory();
    delete[] mBuffer;
}

void CVqASStm::Release()
{
    // VqASStmClose calls Release and the destructor calls it again; the flag makes destroy and the
    // deleter run once. It is set before the work, so a call coming back in from a callback
    // returns at once.
    if (mReleased)
        return;
    mReleased = true;
    // Closing a file stream writes what is still buffered: dropping it would
    // silently cut the file short.
    if (mKind == kKindFile && mFile) {
        FlushBuffer();
        mFile->DetachStream(this);
        mFile = nullptr;
    }
    if (mKind == kKindProcRecord && mProcs && mProcs->destroy)
        mProcs->destroy(mClientData);
    if (mKind == kKindMemory)
        FreeMemory();
    // Runs after destroy, which is handed the same client data; the deleter must therefore be the
    // last to touch it.
    if ((mKind == kKindReadProc || mKind == kKindProcRecord) && mDeleter && mClientData)
        mDeleter(mClientData);
    mClientData = nullptr;
}

// Writes the pending bytes but keeps mFile; detaching is left to Release.
void CVqASStm::FileClosing()
{
    FlushBuffer();
}

void CVqASStm::FreeMemory()
{
    std::free(mData);
    mData = nullptr;
    // Other kinds keep their numbers, since mCapacity describes mBuffer for a file stream.
    if (mKind == kKindMemory) {
        mPosition = mLength = mCapacity = 0;
    }
}

// ---------------------------------------------------------------------------
// Memory

bool CVqASStm::GrowMemory(ASInt64 newCapacity, ASInt64 /*count*/)
{
    // Only changes the capacity. When realloc fails the old block stays valid and mData still
    // points to it, so the stream loses nothing.
    if (newCapacity > kMaxMemoryBytes)
        return false;
    if (newCapacity <= mCapacity && mData)
        return true;
    // The room past the length stays untouched (a large block is never
    // paged in for bytes nobody writes): a seek past the end zeroes what it
    // adds.
    char* grown = static_cast<char*>(std::realloc(mData, static_cast<std::size_t>(newCapacity)));
    if (!grown)
        return false;
    mData = grown;
    mCapacity = newCapacity;
    return true;
}

// Writes at the position. Bytes after the position move up, so a write after
// a backward seek inserts rather than overwrites, and length counts exactly
// the bytes held.
ASInt64 CVqASStm::MemoryWrite(const char* data, ASInt64 count)
{
    // Checked before anything moves, so a refused write leaves data, length and position as they
    // were.
    if (count < 0 || mPosition + count > kMaxMemoryBytes || mLength + count > kMaxMemoryBytes)
        return -1;
    // A first block holds at least the step, even for a write of zero bytes, so the copy below has
    // a real block to work on.
    const ASInt64 step = count > kMemoryGrowStep ? count : kMemoryGrowStep;
    if (!mData) {
        if (!GrowMemory(step, count))
            return -1;
    } else if (mLength + count > mCapacity) {
        // At least the step, and at least half again what is held: a stream
        // written a piece at a time then moves its bytes a few dozen times,
        // not once per step (copying a 40 MB stream some 1,300 times). When
        // the larger block cannot be had, the step alone is tried.
        const ASInt64 needed = (mPosition > mLength ? mPosition : mLength) + step;
        // With a full block of 40 MB, ahead is 60 MB, and that is requested unless the step needs
        // more.
        const ASInt64 ahead = mCapacity + mCapacity / 2;
        const ASInt64 wanted = ahead > needed ? ahead : needed;
        // Both sizes are cut to the maximum. That still leaves enough room, because the test at
        // the top has limited length plus count to the same maximum.
        if (!GrowMemory(wanted > kMaxMemoryBytes ? kMaxMemoryBytes : wanted, count) &&
            (wanted == needed || !GrowMemory(needed > kMaxMemoryBytes ? kMaxMemoryBytes : needed, count)))
            return -1;
    }
    // Opens the gap before the copy; memmove is needed since source and target overlap. Seek keeps
    // the position at or below the length, so no unwritten hole can arise.
    if (mPosition < mLength)
        std::memmove(mData + mPosition + count, mData + mPosition,
                     static_cast<std::size_t>(mLength - mPosition));
    std::memcpy(mData + mPosition, data, static_cast<std::size_t>(count));
    mPosition += count;
    mLength += count;
    return count;
}

// ---------------------------------------------------------------------------
// Operations

ASInt64 CVqASStm::Write(const char* data, ASInt64 count)
{
    if (!data || count < -1)
        return -1;
    if (mKind == kKindMemory) {
        count = TextLength(data, count);
        return MemoryWrite(data, count);
    }
    if (mKind != kKindFile || !mFile || !mBuffer)
        return -1;
    count = TextLength(data, count);
    if (count < mCapacity) {
        // Flushes only when the new bytes would not fit. With a capacity of 4096 and 4000 pending,
        // 96 more bytes just fit and stay pending, while 200 more force a flush first.
        if (mPending + count > mCapacity && FlushBuffer() == -1)
            return -1;
        std::memcpy(mBuffer + mPending, data, static_cast<std::size_t>(count));
        mPending += count;
        return count;
    }
    // Data as large as the buffer or larger bypasses it, so the older pending bytes must reach the
    // file first to keep the order.
    if (FlushBuffer() == -1)
        return -1;
    ASInt64 written = 0;
    if (!mFile->StmWrite(data, count, written))
        return 0;
    return written;
}

// Inserts into a memory stream before the current position and keeps that position on the same
// byte. With "abcdef" and position 6, inserting "XY" at 2 gives "abXYcdef" and position 8.
ASInt64 CVqASStm::WriteAt(ASInt64 position, const char* data, ASInt64 count)
{
    if (mKind != kKindMemory || !data || count < -1)
        return -1;
    // A position at or after the current one becomes a plain write at the current position.
    if (position >= mPosition || !mData)
        return Write(data, count);
    count = TextLength(data, count);
    if (position < 0)
        position = 0;
    // Inserting before the position: the bytes from the insert position on
    // move up by count, up to the end of the data.
    const ASInt64 saved = mPosition;
    mPosition = position;
    const ASInt64 r = MemoryWrite(data, count);
    // MemoryWrite has moved mPosition to the end of the insert, so it is set back, shifted by
    // count on success.
    mPosition = r == -1 ? saved : saved + count;
    return r;
}

ASInt64 CVqASStm::Flush()
{
    if (mKind == kKindMemory)
        return 0;
    return FlushBuffer();
}

// Returns the bytes written, 0 when nothing was pending and -1 on failure, which includes streams
// that have no file.
ASInt64 CVqASStm::FlushBuffer()
{
    if (mKind != kKindFile || !mFile || !mBuffer)
        return -1;
    if (mPending == 0)
        return 0;
    ASInt64 written = 0;
    if (!mFile->StmWrite(mBuffer, mPending, written) || written != mPending) {
        // Keep whatever did not reach the file for the next attempt.
        if (written > 0 && written < mPending) {
            std::memmove(mBuffer, mBuffer + written, static_cast<std::size_t>(mPending - written));
            mPending -= written;
        }
        return -1;
    }
    mPending = 0;
    return written;
}

ASInt64 CVqASStm::Seek(ASInt64 offset, ASBool absolute)
{
    if (mKind == kKindMemory) {
        const ASInt64 target = absolute ? offset : mPosition + offset;
        if (target < 0 || target > kMaxMemoryBytes)
            return -1;
        if (target > mCapacity || !mData) {
            // Asks for at least one byte, because realloc with size 0 may return null and look
            // like a failure.
            if (!GrowMemory(target > 0 ? target : 1, 0))
                return -1;
        }
        // Seeking past the end extends the data with zero bytes.
        if (target > mLength) {
            std::memset(mData + mLength, 0, static_cast<std::size_t>(target - mLength));
            mLength = target;
        }
        mPosition = target;
        return Tell();
    }
    if (mKind != kKindFile || !mFile)
        return -1;
    // Pending bytes belong at the old file position, so they must be written before it moves. A
    // relative seek also counts from the place after them.
    if (FlushBuffer() == -1)
        return -1;
    if (!FileSeek(offset, absolute ? 0 : 1, nullptr))
        return -1;
    return Tell();
}

ASInt64 CVqASStm::Tell()
{
    if (mKind == kKindMemory)
        return mPosition;
    if (mKind != kKindFile || !mFile)
        return -1;
    // Pending bytes are not yet part of the file position; flushing first makes the answer include
    // them.
    if (FlushBuffer() == -1)
        return -1;
    return FileTell();
}

// On entry count holds the bytes wanted, on return the bytes delivered. The result is the new
// position for file and memory streams, the number of bytes for callback streams, and -1 on
// failure.
ASInt64 CVqASStm::Read(char* buffer, ASInt64* count)
{
    if (!buffer || !count)
        return -1;
    const ASInt64 want = *count;
    *count = 0;
    if (want < 0)
        return -1;
    switch (mKind) {
    case kKindFile: {
        if (!mFile)
            return -1;
        ASInt64 got = 0;
        if (!FileRead(buffer, want, got))
            return -1;
        *count = got;
        return FileTell();
    }
    case kKindMemory: {
        // The end of the data is reported as -1, not as an empty read. Before it, reads are cut
        // short: with length 10 and position 8, asking for 5 gives 2.
        if (mPosition >= mLength)
            return -1;
        const ASInt64 n = want < mLength - mPosition ? want : mLength - mPosition;
        std::memcpy(buffer, mData + mPosition, static_cast<std::size_t>(n));
        mPosition += n;
        *count = n;
        return mPosition;
    }
    case kKindReadProc: {
        if (!mReadProc)
            return -1;
        // The callback takes a 32-bit size, so a larger request is shortened and the caller gets
        // fewer bytes than it wanted.
        const ASInt32 ask = want > std::numeric_limits<ASInt32>::max() ? std::numeric_limits<ASInt32>::max()
                                                                        : static_cast<ASInt32>(want);
        const ASInt32 got = mReadProc(buffer, ask, mClientData);
        // Zero or less from a plain read callback is a failed read, while a callback record below
        // turns a negative result into a successful read of 0 bytes.
        if (got <= 0)
            return -1;
        *count = got > ask ? ask : got;
        return *count;
    }
    case kKindProcRecord: {
        if (!mProcs || !mProcs->read)
            return -1;
        const ASInt32 ask = want > std::numeric_limits<ASInt32>::max() ? std::numeric_limits<ASInt32>::max()
                                                                        : static_cast<ASInt32>(want);
        ASInt32 got = mProcs->read(buffer, ask, mClientData);
        if (got < 0)
            got = 0;
        *count = got > ask ? ask : got;
        return *count;
    }
    default:
        return 0;
    }
}

ASInt64 CVqASStm::GetLength()
{
    if (mKind == kKindMemory)
        return mLength;
    if (mKind != kKindFile || !mFile)
        return -1;
    // Without this flush the end of the file would not include the bytes still pending.
    if (FlushBuffer() == -1)
        return -1;
    ASInt64 end = 0;
    if (!FileSeek(0, 2, &end))
        return -1;
    return end;
}

// ---------------------------------------------------------------------------
// Raw file access

bool CVqASStm::FileRead(char* buffer, ASInt64 want, ASInt64& got)
{
    got = 0;
    return mFile && mFile->StmRead(buffer, want, got);
}

bool CVqASStm::FileSeek(ASInt64 offset, int origin, ASInt64* newPos)
{
    return mFile && mFile->StmSeek(offset, origin, newPos);
}

ASInt64 CVqASStm::FileTell()
{
    ASInt64 pos = 0;
    if (!mFile || !mFile->StmTell(pos))
        return 0;
    return pos;
}

// ---------------------------------------------------------------------------
// Table services. Streams never raise: failures are 0 items (read, write),
// null (open) or 1 (flush).

VqASStm VqASFileStmOpen(VqASFile file, ASUns16 bufSize)
{
    if (!CVqASFile::IsLive(file))
        return nullptr;
    return new (std::nothrow) CVqASStm(file, bufSize);
}

VqASStm VqASFileStmOpenAlt(VqASFile file, ASUns16 bufSize)
{
    return VqASFileStmOpen(file, bufSize);
}

VqASStm VqASMemStmOpen(const char* data, ASInt32 length)
{
    return new (std::nothrow) CVqASStm(data, static_cast<ASInt64>(length));
}

VqASStm VqASProcStmOpen(VqASStmProc readProc, void* clientData)
{
    return new (std::nothrow) CVqASStm(readProc, clientData, nullptr);
}

ASUns32 VqASStmRead(char* ptr, ASUns32 itemSize, ASUns32 nItems, VqASStm stm)
{
    if (itemSize == 0 || !IsLive(stm))
        return 0;
    ASInt64 count = ItemBytes(itemSize, nItems);
    if (count < 0 || stm->Read(ptr, &count) == -1)
        return 0;
    // Only whole items count: 10 bytes read with an item size of 4 give 2. The early test for size
    // 0 protects this division.
    return static_cast<ASUns32>(count / itemSize);
}

ASUns32 VqASStmWrite(const char* ptr, ASUns32 itemSize, ASUns32 nItems, VqASStm stm)
{
    if (itemSize == 0 || !IsLive(stm))
        return 0;
    const ASInt64 bytes = ItemBytes(itemSize, nItems);
    // An oversized request must not reach Write, where -1 would mean zero-terminated text and
    // start a strlen.
    const ASInt64 written = bytes < 0 ? -1 : stm->Write(ptr, bytes);
    if (written == -1)
        return 0;
    return static_cast<ASUns32>(written / itemSize);
}

// A handle no longer in the live set is ignored, so closing a stream again after it was destroyed
// does nothing.
void VqASStmClose(VqASStm stm)
{
    if (!IsLive(stm))
        return;
    stm->Release();
    delete stm;
}

ASInt32 VqASStmFlush(VqASStm stm)
{
    if (!IsLive(stm))
        return 1;
    // Memory streams succeed with nothing to do; callback streams have no buffer to flush and
    // answer 1.
    return stm->Flush() == -1 ? 1 : 0;
}
