#pragma once
// A new image stream that is a reduced (or enlarged) copy of an existing
// image stream, made by sampling: output column i takes source column
// trunc(i x sw/nw), output row r the source row trunc of r additions of
// sh/nh, both scales and the sum in 32-bit floats. Only one source row and
// one output row are held at a time.

#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"

namespace ZURID_NS {

// Widths and components the sampler takes on; more are image data it cannot
// handle (kBPErrImageData). Together they keep a row within 64 MB.
inline constexpr ASInt32 kBPMaxImageWidth = 1 << 20;
inline constexpr ASInt32 kBPMaxImageComponents = 32;

// Serves the sampled rows of a source image as a core procedure stream.
// Samples of 1, 2 and 4 bits are unpacked as packed rows, whatever the
// colour space; every other size must fill whole bytes per pixel.
class CBPSubsamplingSource : public CBPASStream {
public:
    // Opens the source's decoded data, reads its first row and opens the
    // procedure stream; puts the new Width and Height into attributes.
    // Throws a library error value (kBPErrImageData for data it cannot
    // handle or a short first row); the source's data stream is then closed.
    CBPSubsamplingSource(CBPCosStream& source, CBPCosDict& attributes, ASInt32 srcWidth, ASInt32 srcHeight,
                         ASInt32 newWidth, ASInt32 newHeight);
    ~CBPSubsamplingSource();

private:
    static ASInt32 ReadProc(char* buffer, ASInt32 count, void* clientData);
    ASInt32 Serve(char* buffer, ASInt32 count);
    void SetUp(CBPCosDict& attributes);
    bool ReadSourceRow();
    void BuildOutputRow();

    CBPCosStream& mSource;
    ASInt32 mSrcWidth;
    ASInt32 mSrcHeight;
    ASInt32 mBitsPerComponent = 0;

    ASInt32 mComponents = 0;
    std::size_t mSrcRowSize = 0;
    std::size_t mOutRowSize = 0;
    ASInt32 mBitsPerPixel = 0;
    ASInt32 mOutWidth;
    ASInt32 mOutHeight;
    float mHScale = 1;
    float mVScale = 1;
    ASInt32 mOutRow = 0;
    float mVPosition = 0;
    std::size_t mReadPosition = 0;
    std::vector<ASUns8> mSrcRow;
    std::vector<ASUns8> mOutRowData;
    std::vector<std::size_t> mColumns;  // per output column: the source pixel's first bit
    ASInt64 mDelivered = 0;
    bool mEnd = false;
};

class CCosSubsampledStream : public CBPCosStream {
public:
    CCosSubsampledStream();
    CCosSubsampledStream(CBPCosStream& source, ASInt32 newWidth, ASInt32 newHeight);
    // The size for the given resolutions over a placed size in points:
    // trunc(points x (dpi / 72)), the factor as a 32-bit float.
    CCosSubsampledStream(CBPCosStream& source, unsigned dpiX, unsigned dpiY, float widthPoints, float heightPoints);
    ~CCosSubsampledStream() override;

    // A new indirect image stream in the source's document: a direct copy of
    // the source's attributes (indirect objects they refer to are shared,
    // not copied) with the new Width and Height, the sampled data encoded
    // through its Filter. Any failure destroys what was made
    // and throws kBPErrCreate.
    void Create(CBPCosStream& source, ASInt32 newWidth, ASInt32 newHeight);
};

}  // namespace ZURID_NS

using ZURID_NS::CCosSubsampledStream;
