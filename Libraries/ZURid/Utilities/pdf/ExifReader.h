#pragma once
// Scans the header sections of a JPEG file, keeps them in memory, and takes
// camera and image facts from its Exif segment and frame header into an
// ExifInfo record. Every failure sets the message text and answers false;
// the sections read so far stay kept until the reader goes.
//
// The Exif segment is file data: every offset is checked against the
// segment in 64-bit arithmetic, directories already visited are not parsed
// again, and links nest at most kExifMaxDirectoryDepth deep.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

struct ExifInfo {
    char version[5];        // tag 0x9000, 4 bytes
    char cameraMake[32];    // tag 271
    char cameraModel[40];   // tag 272
    char dateTime[20];      // tag 36867
    std::int32_t height;    // frame header
    std::int32_t width;     // frame header
    std::int32_t orientation;  // tag 274, 1 to 8; anything else 0
    std::int32_t isColor;   // frame header has 3 components
    std::int32_t process;   // the frame marker
    std::int32_t flashUsed;
    float focalLength;
    float exposureTime;
    float aperture;
    float distance;
    float ccdWidth;         // sensor width, computed
    float exposureBias;
    std::int32_t lightSource;
    std::int32_t meteringMode;
    std::int32_t exposureProgram;
    std::int32_t isoEquivalent;
    std::int32_t compressionLevel;
    float focalPlaneXRes;
    float focalPlaneYRes;
    float focalPlaneUnits;  // inches per unit
    float xResolution;      // tag 282
    float yResolution;      // tag 283
    float resolutionUnit;   // inches per unit of tag 296
    float brightness;
    char comments[1000];
    const unsigned char* thumbnail;  // into the kept Exif segment
    std::int32_t thumbnailSize;
    unsigned char exifPresent;
};

// How deep directory links may nest (the first directory is level 1): real
// files use three levels (the first, the Exif and the interoperability
// directory).
inline constexpr int kExifMaxDirectoryDepth = 8;
// Sections a scan keeps at most.
inline constexpr int kExifMaxSections = 20;
// 0xFF bytes read in front of a marker code at most.
inline constexpr int kExifMaxMarkerPadding = 6;

class ExifReader {
public:
    // info null: the reader makes and owns a zero-filled record.
    explicit ExifReader(ExifInfo* info);
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;
    ~ExifReader();

    // Reads the sections up to the start of the image data: true when it got
    // there.
    bool ScanSections(std::FILE* file);
    // segment: the bytes of an APP1 segment after its length field;
    // itemLength: how many there are. The result is also the record's
    // Exif-present byte.
    bool ParseExifSegment(const unsigned char* segment, int itemLength);

    ExifInfo& Info() { return *mInfo; }
    // The last message; "" when there is none.
    const char* GetMessage() const { return mMessage; }
    int GetSectionCount() const { return static_cast<int>(mSections.size()); }

private:
    struct Section {
        std::vector<unsigned char> data;  // the two length bytes, then the segment
        int marker;
        int length;
    };

    bool Fail(const char* message);
    void ParseComment(const std::vector<unsigned char>& data);
    void ParseFrame(const std::vector<unsigned char>& data, int marker);
    bool ParseDirectory(std::int64_t start, int depth);
    void StoreTag(int tag, int format, const unsigned char* value, std::int64_t byteCount);
    unsigned Get16(const unsigned char* p) const;
    std::uint32_t Get32(const unsigned char* p) const;
    double Convert(const unsigned char* value, int format, std::int64_t byteCount) const;

    ExifInfo* mInfo;
    std::unique_ptr<ExifInfo> mOwned;
    char mMessage[256] = {};
    bool mMotorola = false;
    int mLargestDimension = 0;
    std::vector<Section> mSections;
    // During ParseExifSegment: the TIFF header, the bytes after it, and the
    // directories met.
    const unsigned char* mBase = nullptr;
    std::int64_t mBound = 0;
    std::int64_t mThumbnailOffset = 0;
    std::int64_t mThumbnailLength = 0;
    std::set<std::int64_t> mVisited;
};

}  // namespace ZURID_NS

using ZURID_NS::ExifInfo;
using ZURID_NS::kExifMaxDirectoryDepth;
using ZURID_NS::kExifMaxMarkerPadding;
using ZURID_NS::kExifMaxSections;
using ZURID_NS::ExifReader;
