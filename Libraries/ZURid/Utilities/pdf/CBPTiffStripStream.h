#pragma once
// Serves the decoded strips of a TIFF file, strip by strip through one
// buffer, as a core procedure stream from which an image stream is made.

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"

namespace ZURID_NS {

class CBPProgress;

// Largest decoded strip the stream takes on; a TIFF that claims more is
// refused (kBPErrCreate) before anything is allocated.
inline constexpr tmsize_t kBPMaxStripBytes = tmsize_t{1} << 28;

class CBPTiffStripStream : public CBPASStream {
public:
    CBPTiffStripStream();
    // Open(tiff); progress, when given, is told the bytes delivered.
    CBPTiffStripStream(TIFF* tiff, CBPProgress* progress);
    ~CBPTiffStripStream();

    // Every byte delivered afterwards is complemented.
    void SetInvert();
    // The strips hold 16-bit samples, which libtiff gives in the machine's
    // byte order: they are delivered high byte first, as PDF keeps them.
    void SetSixteenBitSamples();
    // The three 256-entry tables of a palette TIFF, kept for the caller; when
    // any entry exceeds 255 every entry is brought down in place to
    // entry x 255 / 65535.
    void SetColormap(std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue);
    // Starts serving tiff's strips from the first. A strip buffer that cannot
    // be had throws kBPErrCreate; a stream the core does not open,
    // kBPErrStreamOpen. A strip that libtiff cannot decode while the stream
    // is read stores 18025 and makes the reading call raise (so an image
    // stream made from it fails instead of holding a part of the image).
    void Open(TIFF* tiff);

private:
    static ASInt32 ReadProc(char* buffer, ASInt32 count, void* clientData);
    ASInt32 Serve(char* buffer, ASInt32 count);
    void Deliver(char* to, std::size_t count);

    TIFF* mTiff = nullptr;
    std::uint32_t mStripCount = 0;
    std::vector<ASUns8> mStrip;
    std::uint32_t mCurrentStrip = 0;
    std::size_t mReadPosition = 0;
    std::size_t mBytesInStrip = 0;
    bool mMustRead = true;
    bool mInvert = false;
    bool mSixteenBit = false;
    std::uint16_t* mColormap[3] = {};
    CBPProgress* mProgress = nullptr;
    bool mProgressBegun = false;
    ASInt64 mTotal = 0;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPTiffStripStream;
