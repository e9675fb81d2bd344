#pragma once
// The core's sequential byte stream: over an open file (writes buffered),
// over a growing block of memory, over a client read procedure, or over a
// procedure record. It is the source of the parser, the target of the
// serializer and the base of the decode filters. A stream never raises:
// every failure is the value -1.
//
// Positions and counts are 64-bit. A memory stream holds at most
// kMaxMemoryBytes; writes and seeks beyond are refused.

#include "core/hft/VqFileTypes.h"

class CVqASStm {
public:
    enum Kind : ASInt32 {
        kKindNone = 0,  // the base of a derived stream
        kKindFile = 1,
        kKindMemory = 2,
        kKindReadProc = 3,
        kKindProcRecord = 4,
    };
    static constexpr ASInt32 kDefaultBufferSize = 32000;
    static constexpr ASInt64 kMemoryGrowStep = 32000;
    static constexpr ASInt64 kMaxMemoryBytes = 0x7FFFFFFF;

    // Frees client data that a kind-3 or kind-4 stream owns.
    using ClientDataDeleter = void (*)(void* clientData);

    // Kind 0: Read gives 0 with a count of 0, every other operation -1.
    CVqASStm();
    // Kind 1 over file, which must outlive the stream or be closed first (the
    // file then detaches the stream, flushing its pending bytes). A buffer
    // size of 0 or less means kDefaultBufferSize.
    CVqASStm(CVqASFile* file, ASInt32 bufferSize);
    // Kind 2 holding a private copy of data (length -1: up to the terminating
    // zero), positioned at its end. Null data makes an empty stream.
    CVqASStm(const char* data, ASInt64 length);
    // Kind 3. A non-null deleter makes the stream own clientData.
    CVqASStm(VqASStmProc readProc, void* clientData, ClientDataDeleter deleter);
    // Kind 4; procs must outlive the stream. Its destroy procedure runs at Release.
    CVqASStm(VqASStmProcs procs, void* clientData, ClientDataDeleter deleter);
    virtual ~CVqASStm();

    CVqASStm(const CVqASStm&) = delete;
    CVqASStm& operator=(const CVqASStm&) = delete;

    // Appends count bytes (-1: strlen). Returns the count written, or -1.
    virtual ASInt64 Write(const char* data, ASInt64 count);
    // Memory streams only: inserts count bytes at position when it lies before
    // the current position, else a plain Write.
    virtual ASInt64 WriteAt(ASInt64 position, const char* data, ASInt64 count);
    // Moves to offset (absolute) or by offset (relative); returns Tell().
    virtual ASInt64 Seek(ASInt64 offset, ASBool absolute);
    virtual ASInt64 Tell();
    // Reads up to *count bytes; *count receives the bytes delivered. Returns
    // the new position (file, memory) or the bytes delivered (procedures);
    // -1 on failure and, for memory, at the end of the data.
    virtual ASInt64 Read(char* buffer, ASInt64* count);
    // Writes the pending bytes of a file stream; returns how many, or -1.
    virtual ASInt64 Flush();
    // Length of the data; for a file stream the file position is left at the end.
    virtual ASInt64 GetLength();

    // First step of closing: flushes a file stream's pending bytes, runs the
    // destroy procedure, frees memory and owned client data. Idempotent.
    void Release();

    ASInt32 GetKind() const { return mKind; }
    CVqASFile* GetFile() const { return mFile; }
    ASInt64 GetCapacity() const { return mCapacity; }
    ASInt64 GetPending() const { return mPending; }
    // The bytes of a memory stream (null before the first write).
    const char* GetData() const { return mData; }

    // Called by the file when it closes or goes away.
    void FileClosing();
    void FileGone() { mFile = nullptr; }

protected:
    // Raw access to the file of a kind-1 stream.
    bool FileRead(char* buffer, ASInt64 want, ASInt64& got);
    bool FileSeek(ASInt64 offset, int origin, ASInt64* newPos);
    ASInt64 FileTell();
    // Flushes the write buffer: the bytes written, or -1 (bytes stay pending).
    ASInt64 FlushBuffer();

private:
    bool GrowMemory(ASInt64 needed, ASInt64 count);
    ASInt64 MemoryWrite(const char* data, ASInt64 count);
    void FreeMemory();

    ASInt32 mKind = kKindNone;
    CVqASFile* mFile = nullptr;  // not owned
    char* mBuffer = nullptr;
    char* mData = nullptr;
    ASInt64 mPosition = 0;
    ASInt64 mLength = 0;
    ASInt64 mCapacity = 0;
    ASInt64 mPending = 0;
    VqASStmProc mReadProc = nullptr;
    VqASStmProcs mProcs = nullptr;
    void* mClientData = nullptr;
    ClientDataDeleter mDeleter = nullptr;
    bool mReleased = false;
};
