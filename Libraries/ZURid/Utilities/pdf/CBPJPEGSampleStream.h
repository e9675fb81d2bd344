#pragma once
// Hands the decoded scanlines of a started decompression to the core as a
// readable procedure stream, from which an image stream is made. libjpeg's
// failures and a decoder that runs short (18020) make the reading call
// raise, so an image stream made from it fails instead of holding a part of
// the image.

#include <cstddef>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/BPJpeg.h"
#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"

namespace ZURID_NS {

class CBPProgress;

// Rows read at once at most: the most that libjpeg recommends.
inline constexpr int kBPJpegMaxBatchRows = 4;

class CBPJPEGSampleStream : public CBPASStream {
public:
    // Start(decompressor); progress may be null.
    CBPJPEGSampleStream(j_decompress_ptr decompressor, CBPProgress* progress);
    // Ends the progress and closes the core stream.
    ~CBPJPEGSampleStream();

    // Every byte delivered afterwards is complemented.
    void SetInvert(bool invert) { mInvert = invert; }

private:
    // Reads the first batch of scanlines and opens the core stream. A row
    // buffer that cannot be had throws kBPErrCreate; a libjpeg failure or no
    // rows (18020) throws kBPErrCreate.
    void Start(j_decompress_ptr decompressor);
    // The next batch into the row buffer; false after a libjpeg failure.
    bool ReadBatch(JDIMENSION& rows);
    static ASInt32 ReadProc(char* buffer, ASInt32 count, void* clientData);
    ASInt32 Serve(char* buffer, ASInt32 count);

    j_decompress_ptr mDecompressor = nullptr;
    std::vector<JSAMPLE> mRows;
    std::size_t mRowBytes = 0;
    std::size_t mPosition = 0;
    std::size_t mLeft = 0;
    bool mInvert = false;
    JSAMPROW mRowPointers[kBPJpegMaxBatchRows] = {};
    int mBatchRows = 1;
    CBPProgress* mProgress = nullptr;
    bool mProgressBegun = false;
    ASInt32 mBatches = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPJPEGSampleStream;
