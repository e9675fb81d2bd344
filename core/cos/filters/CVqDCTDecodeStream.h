#pragma once
// DCTDecode over libjpeg (through VqJpegGlue, which keeps the library's
// fatal-error jumps inside C frames).
//
// Decoding reads the header and starts decompressing when the filter is made
// (an empty or broken header leaves Ok() false); the library's defaults
// choose the output colour space. Reads deliver scanlines of width x
// components bytes.
//
// Encoding compresses rows of Columns x Colors bytes with the library's
// default parameters; Write gives the bytes written to the destination during
// the call, Flush finishes the image and gives the bytes written then.
//
// Every message of the library is reported as "DCTDecode error: <text>" with
// code 0. After a fatal error the read or write raises kVqErrInternalError (or the
// code a failing source raised).

#include <vector>

#include "core/cos/filters/CVqFilterStream.h"
#include "core/cos/filters/VqJpegGlue.h"

// The image an encoder writes: the Columns, Rows and Colors of the stream's
// parameters.
struct VqDCTEncodeParams {
    ASInt32 columns = 0;
    ASInt32 rows = 0;
    ASInt32 colors = 0;
};

class CVqDCTDecodeStream : public CVqFilterStream {
public:
    // Takes ownership of stm. params is read in encode mode only.
    CVqDCTDecodeStream(VqASStm stm, ASInt32 mode, const VqDCTEncodeParams* params);
    ~CVqDCTDecodeStream() override;

protected:
    ASInt64 Decode(char* out, ASInt64 want) override;
    ASInt64 Encode(const char* data, ASInt64 count) override;
    ASInt64 FinishEncoding() override;

private:
    static long ReadProc(void* client, unsigned char* buffer, long size) noexcept;
    static long WriteProc(void* client, const unsigned char* data, long size) noexcept;
    static void MessageProc(void* client, const char* text) noexcept;
    // Raises after a fatal error of the library.
    [[noreturn]] void RaiseFailure();
    // Passes rows to the encoder; raises on failure.
    void WriteRows(unsigned char** rows, unsigned count);

    VqJpegDecoder* mDecoder = nullptr;
    VqJpegEncoder* mEncoder = nullptr;
    // The code of a CVqException that a source or destination raised inside
    // the library; raised again once the library has been left.
    ASErrorCode mCaught = 0;
    bool mCaughtSomething = false;

    unsigned mWidth = 0;
    unsigned mHeight = 0;
    int mComponents = 0;
    int mRowsPerCall = 1;
    std::size_t mRowBytes = 0;
    std::vector<unsigned char> mRows;  // decoded rows not yet delivered, or a row being filled
    std::size_t mRowPos = 0;
    std::size_t mRowLen = 0;
    bool mFinished = false;
};
