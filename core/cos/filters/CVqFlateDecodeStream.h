#pragma once
// FlateDecode over zlib. Decoding inflates straight into the caller's buffer
// and undoes a predictor when DecodeParms give one (see CVqPredictor);
// encoding deflates at the default level without prediction.
//
// Decoding: truncated data give the bytes inflated so far (the last row may
// be short), and the read after them raises kVqErrCosStreamTooShort (see
// CVqFilterStream); data that lack only the checksum after their last
// block are whole. Corrupt data report "An unexpected error while reading a
// stream (Flatdecode)." and raise kVqErrInternalError. Encoding: Write gives
// the compressed bytes it wrote to the destination, Flush finishes the data
// and gives the bytes it wrote then; a failing or short destination write
// reports and raises kVqErrInternalError.

#include "core/cos/filters/CVqFilterStream.h"
#include "core/cos/filters/CVqPredictor.h"

typedef struct z_stream_s z_stream;

// The parameters of FlateDecode: the DecodeParms entries as read, or the
// defaults of absent entries (no prediction).
using VqFlateParams = VqPredictorParams;

class CVqFlateDecodeStream : public CVqFilterStream {
public:
    // Takes ownership of stm. params null means the defaults. A failing zlib
    // set-up is reported ("Error initializing zlib.") and leaves Ok() false.
    CVqFlateDecodeStream(VqASStm stm, ASInt32 mode, const VqFlateParams* params);
    ~CVqFlateDecodeStream() override;

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;
    bool DataEndedShort() const override { return mCut; }
    ASInt64 Encode(const char* data, ASInt64 count) override;
    ASInt64 FinishEncoding() override;

private:
    // Inflates up to want bytes into out: bytes produced, 0 at the end, -1 on
    // a zlib failure (mZlibFailed).
    ASInt64 Inflate(char* out, ASInt64 want);
    // Deflates the pending input with flush; bytes written, or -1 (reported).
    ASInt64 Deflate(int flush, const char* errorMessage);

    z_stream* mZ = nullptr;
    bool mZInit = false;
    VqFlateParams mParams;
    CVqPredictor mPredictor;
    CVqPredictor::Setup mSetup = CVqPredictor::Setup::kNone;
    bool mStreamEnded = false;
    bool mCut = false;  // the compressed data ended before their end
    bool mZlibFailed = false;
    bool mFinished = false;
    unsigned char* mOut = nullptr;  // encoder output block
};
