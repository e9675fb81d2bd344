#pragma once
// The common base of the decode and encode filters: a stream on top of
// another stream. In decode mode a read pulls encoded bytes from the source
// and delivers decoded bytes; in encode mode a write takes plain bytes and
// writes encoded bytes to the destination. Seek and Tell act on the source;
// decoded data cannot be sought.
//
// The filter owns its source: destroying the filter closes it, so closing the
// outermost filter of a chain closes the whole chain.
//
// Decoders read their source in blocks, so a chain costs one virtual call per
// block and filter, never per byte. They may read past the end of their
// encoded data in the source.
//
// Failures: a fault in the data is reported and raised as CVqException
// (kVqErrInternalError unless a filter says otherwise) or gives -1, as each filter
// documents, in the read that meets it; bytes delivered by earlier reads
// stand. A filter whose set-up failed (Ok() false) has reported why; every
// later read or write fails.
//
// Data that end early (a source that ends before its length, or encoded
// data cut before their end) are delivered as far as they go; the read
// after the last byte, which would report the end, raises
// kVqErrCosStreamTooShort instead, and so does every read after it. A
// reader that stops at a short read keeps what there is; one that reads to
// the end learns that the data are not whole.

#include <cstddef>

#include "core/as/CVqASStm.h"

class CVqFilterStream : public CVqASStm {
public:
    enum Mode : ASInt32 {
        kEncode = 0,
        kDecode = 1,
    };

    ~CVqFilterStream() override;

    // Decode mode decodes; encode mode reads from the stream underneath.
    ASInt64 Read(char* buffer, ASInt64* count) override;
    // Encode mode encodes; decode mode writes to the source.
    ASInt64 Write(const char* data, ASInt64 count) override;
    // Encode mode finishes the encoding and gives the bytes it wrote then;
    // decode mode gives 0.
    ASInt64 Flush() override;
    ASInt64 Seek(ASInt64 offset, ASBool absolute) override;
    ASInt64 Tell() override;

    ASInt32 GetMode() const { return mMode; }
    // The stream underneath (owned by this filter).
    VqASStm GetSource() const { return mSource; }
    // False when the set-up of the filter failed; the failure was reported.
    bool Ok() const { return mOk; }

protected:
    // Takes ownership of source (null is allowed: every operation then fails).
    CVqFilterStream(VqASStm source, ASInt32 mode);

    // Decodes up to want bytes into out: the bytes delivered (fewer than
    // want only at the end of the data), or -1. May raise CVqException.
    virtual ASInt64 Decode(char* out, ASInt64 want) = 0;
    // Encodes count bytes: the result the filter's Write gives, or -1.
    virtual ASInt64 Encode(const char* data, ASInt64 count);
    // Finishes an encoding: bytes written, or -1.
    virtual ASInt64 FinishEncoding();

    // What a failure does once it takes effect.
    struct Failure {
        const char* message = nullptr;  // reported with reportCode
        ASErrorCode reportCode = 0;
        ASErrorCode raiseCode = 0;  // raised after the report; 0: the read gives -1
        bool reportPrevious = false;  // report with the code of the last entry instead
    };
    // Ends the data with a failure that takes effect at once (report, then
    // raise or -1) and again at every later read. Bytes decoded by this read
    // are dropped: a short read means the end of the data to callers, so
    // handing them out would hide the failure.
    ASInt64 FailDecode(const Failure& failure);
    // Takes effect of a failure kept by FailDecode; false when there is none.
    // Raises, or returns true when the read must give -1.
    bool TakeFailure();
    // Marks the set-up as failed (the caller has reported why).
    void SetFailed() { mOk = false; }
    // Whether the decoded data ended before their end: by default when the
    // source ended early before the decoder found its end.
    virtual bool DataEndedShort() const { return mSourceShort; }

    // Block input from the source. Ensures at least one unread byte: the
    // number of unread bytes, or 0 at the end of the source.
    std::size_t FillInput();
    const unsigned char* InputData() const { return mIn + mInPos; }
    std::size_t InputAvailable() const { return mInLen - mInPos; }
    void ConsumeInput(std::size_t n) { mInPos += n; }
    // The next source byte, or -1 at the end of the source.
    int GetByte() { return mInPos < mInLen ? mIn[mInPos++] : (FillInput() ? mIn[mInPos++] : -1); }
    // True when the source ended with a failed read rather than at its end.
    bool SourceFailed() const { return mSourceFailed; }
    // True when the source reported that its data end early.
    bool SourceShort() const { return mSourceShort; }

    // Reads up to want bytes from the source, past the input block: the bytes
    // read, 0 at the end of the source (also of one that ends early, which
    // SourceShort then tells), -1 on a failed read.
    ASInt64 ReadSource(char* buffer, ASInt64 want);
    // Writes all of data to the destination; false on a failed or short write.
    bool WriteToSource(const char* data, ASInt64 count);

    // Large enough that zlib's inflate mostly stops for a full output buffer
    // rather than for empty input; each stop costs it a window copy.
    static constexpr std::size_t kInputSize = 65536;

private:
    VqASStm mSource = nullptr;  // owned
    ASInt32 mMode = kDecode;
    bool mOk = true;
    bool mHasFailure = false;
    Failure mFailure;
    unsigned char* mIn = nullptr;
    std::size_t mInPos = 0;
    std::size_t mInLen = 0;
    bool mSourceEnded = false;
    bool mSourceFailed = false;
    bool mSourceShort = false;
};
