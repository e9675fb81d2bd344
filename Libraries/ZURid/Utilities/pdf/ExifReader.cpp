/*
 * Collects camera and picture data from the header of a JPEG file into an ExifInfo. ScanSections
 * walks the marker sections up to the start of the image data and passes comments, frame headers
 * and the Exif segment to their parsers. ParseExifSegment settles the byte order and the base for
 * offsets, then ParseDirectory follows the linked directories and hands their entries to StoreTag,
 * which converts and files the values. The byte order, base and bound are members that Get16,
 * Get32 and ParseDirectory rely on, so they must be set before a directory is read. Failures leave
 * a text in mMessage, and values stored before a failure remain.
 */
#include "Libraries/ZURid/Utilities/pdf/ExifReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace ZURID_NS {

namespace {

// Bytes of one component of each TIFF format, 1 to 12.
constexpr int kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// These codes also index kFormatBytes. Formats 2 and 7 have no name here because Convert gives 0
// for them; text fields are copied from the raw bytes instead.
enum : int {
    kFormatByte = 1,
    kFormatShort = 3,
    kFormatLong = 4,
    kFormatRational = 5,
    kFormatSByte = 6,
    kFormatSShort = 8,
    kFormatSLong = 9,
    kFormatSRational = 10,
    kFormatFloat = 11,
    kFormatDouble = 12,
};

// The byte that follows 0xFF in a JPEG marker.
enum : int {
    kMarkerSOF0 = 0xC0,
    kMarkerSOI = 0xD8,
    kMarkerEOI = 0xD9,
    kMarkerSOS = 0xDA,
    kMarkerAPP0 = 0xE0,
    kMarkerAPP1 = 0xE1,
    kMarkerCOM = 0xFE,
};

// The two directory tags are followed by ParseDirectory and do not reach StoreTag.
enum : int {
    kTagMake = 271,
    kTagModel = 272,
    kTagOrientation = 274,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagResolutionUnit = 296,
    kTagThumbnailOffset = 513,
    kTagThumbnailLength = 514,
    kTagExposureTime = 33434,
    kTagFNumber = 33437,
    kTagExposureProgram = 34850,
    kTagIsoEquivalent = 34855,
    kTagExifDirectory = 34665,
    kTagExifVersion = 0x9000,
    kTagDateTimeOriginal = 36867,
    kTagCompressionLevel = 37122,
    kTagShutterSpeed = 37377,
    kTagApertureValue = 37378,
    kTagBrightness = 37379,
    kTagExposureBias = 37380,
    kTagMaxAperture = 37381,
    kTagSubjectDistance = 37382,
    kTagMeteringMode = 37383,
    kTagLightSource = 37384,
    kTagFlash = 37385,
    kTagFocalLength = 37386,
    kTagUserComment = 37510,
    kTagExifImageWidth = 40962,
    kTagExifImageLength = 40963,
    kTagInteropDirectory = 40965,
    kTagFocalPlaneXRes = 41486,
    kTagFocalPlaneYRes = 41487,
    kTagFocalPlaneUnit = 41488,
};

// Where the Exif segment keeps what (offsets in the segment).
constexpr std::int64_t kTiffHeaderAt = 6;
// The 6 bytes of "Exif" and its two zeros, plus the 8 bytes of the TIFF header.
constexpr std::int64_t kFirstDirectoryAt = 14;
// Tag 2 bytes, format 2, component count 4, value or offset 4.
constexpr int kDirectoryEntryBytes = 12;
constexpr int kLongestUserComment = 199;
// Counts the section's two length bytes as well, so at most 998 characters are stored.
constexpr std::size_t kLongestComment = 1000;

bool IsFrameMarker(int marker)
{
    // 0xC4, 0xC8 and 0xCC lie in the same range but do not start a frame, so they must not be read
    // as holding a picture size.
    switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3:
    case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB:
    case 0xCD: case 0xCE: case 0xCF:
        return true;
    default:
        return false;
    }
}

// Inches per unit of a TIFF resolution unit, as 32-bit floats; other units
// leave factor as it is.
void SetUnitFactor(float& factor, int unit)
{
    switch (unit) {
    case 1:
    case 2:
        factor = 1.0f;
        break;
    case 3:
        // One centimetre is 1 / 2.54 inch; the next two cases are the millimetre and the
        // micrometre.
        factor = 0.3937007784843445f;
        break;
    case 4:
        factor = 0.03937007859349251f;
        break;
    case 5:
        factor = 3.937007932108827e-05f;
        break;
    default:
        break;
    }
}

// Copies at most limit characters of a value of byteCount bytes, stopping
// at a zero byte, into a terminated field.
template <std::size_t N>
void CopyText(char (&field)[N], const unsigned char* value, std::int64_t byteCount, std::size_t limit)
{
    std::size_t n = 0;
    // The smallest of the three bounds wins: N - 1 leaves room for the closing zero, and a
    // negative byte count becomes 0, which gives an empty text.
    const std::size_t most = std::min<std::size_t>({limit, N - 1, static_cast<std::size_t>(std::max<std::int64_t>(byteCount, 0))});
    while (n < most && value[n] != 0) {
        field[n] = static_cast<char>(value[n]);
        ++n;
    }
    field[n] = 0;
}

// An integer field's value: the converted value truncated, kept inside the
// 32-bit range (a file may hold anything).
std::int32_t ToInt(double v)
{
    // Only NaN differs from itself, and converting it to an integer would be undefined. For the
    // rest, 4294967295 for example becomes 2147483647.
    if (!(v == v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

ExifReader::ExifReader(ExifInfo* info) : mInfo(info)
{
    // Without a record from the caller the reader owns a zeroed one. A caller's record is not
    // cleared here, and it should come in zeroed: StoreTag takes an aperture or exposure time of 0
    // to mean not yet set.
    if (!mInfo) {
        mOwned = std::make_unique<ExifInfo>();
        std::memset(mOwned.get(), 0, sizeof(ExifInfo));
        mInfo = mOwned.get();
    }
}

ExifReader::~ExifReader() = default;

// Returns false so that callers can fail in one statement. A later message replaces an earlier
// one, and a long one is cut to the size of mMessage.
bool ExifReader::Fail(const char* message)
{
    std::snprintf(mMessage, sizeof mMessage, "%s", message);
    return false;
}

// Returns true only when the start of the image data is reached. Kept sections stay in mSections,
// each with its two length bytes in front, so their content starts at data[2].
bool ExifReader::ScanSections(std::FILE* file)
{
    if (!file)
        return false;
    // The opening marker has no length field and so cannot go through the loop below.
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != kMarkerSOI)
        return false;
    for (;;) {
        // Counts kept sections only; dropped ones do not use up the limit.
        if (static_cast<int>(mSections.size()) >= kExifMaxSections)
            return Fail("Too many sections in jpg file");
        int marker = 0;
        // Fill bytes of 0xFF may stand before a marker code; the first other byte is taken as the
        // code.
        for (int a = 0;; ++a) {
            marker = std::fgetc(file);
            if (marker != 0xFF)
                break;
            if (a >= kExifMaxMarkerPadding)
                return Fail("too many padding unsigned chars");
        }
        const int high = std::fgetc(file);
        const int low = std::fgetc(file);
        if (marker == EOF || high == EOF || low == EOF)
            return Fail("Premature end of file?");
        // The length is big-endian and includes its own two bytes, so it cannot be below 2: bytes
        // 00 10 mean 16, with 14 bytes of content to follow.
        const int length = (high << 8) | low;
        if (length < 2)
            return Fail("invalid marker");
        Section section;
        section.marker = marker;
        section.length = length;
        try {
            section.data.resize(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            return Fail("Could not allocate memory");
        }
        section.data[0] = static_cast<unsigned char>(high);
        section.data[1] = static_cast<unsigned char>(low);
        const std::size_t want = static_cast<std::size_t>(length - 2);
        if (std::fread(section.data.data() + 2, 1, want, file) != want)
            return Fail("Premature end of file?");

        switch (marker) {
        // Compressed data without section lengths follow this header, so the walk has to end here.
        case kMarkerSOS:
            mSections.push_back(std::move(section));
            return true;
        case kMarkerEOI:
            mSections.push_back(std::move(section));
            return Fail("No image in jpeg!");
        case kMarkerAPP0:
            break;  // dropped
        case kMarkerAPP1:
            // The 6 bytes are the length field and the four letters. Other uses of this marker are
            // dropped.
            if (length >= 6 && std::memcmp(section.data.data() + 2, "Exif", 4) == 0) {
                // Kept before it is parsed, because the thumbnail pointer in the info will point
                // into these bytes and is good only while mSections holds them.
                mSections.push_back(std::move(section));
                const Section& kept = mSections.back();
                // The result is not tested: a damaged Exif segment leaves its message, but the
                // scan goes on to find the picture size.
                ParseExifSegment(kept.data.data() + 2, kept.length - 2);
            }
            break;
        case kMarkerCOM: {
            const bool first = std::none_of(mSections.begin(), mSections.end(),
                                            [](const Section& s) { return s.marker == kMarkerCOM; });
            // Only the first comment section is used; later ones are neither stored nor kept.
            if (first) {
                ParseComment(section.data);
                mSections.push_back(std::move(section));
            }
            break;
        }
        default:
            if (IsFrameMarker(marker))
                ParseFrame(section.data, marker);
            mSections.push_back(std::move(section));
            break;
        }
    }
}

void ExifReader::ParseComment(const std::vector<unsigned char>& data)
{
    const std::size_t end = std::min(data.size(), kLongestComment);
    std::size_t n = 0;
    // Starts behind the length bytes. A carriage return before a line feed is dropped, while one
    // on its own becomes a question mark like other control characters: "a\r\nb" is stored as
    // "a\nb".
    for (std::size_t a = 2; a < end; ++a) {
        const unsigned char c = data[a];
        if (c == '\r' && a + 1 < data.size() && data[a + 1] == '\n')
            continue;
        mInfo->comments[n++] = (c >= 32 || c == '\n' || c == '\t') ? static_cast<char>(c) : '?';
    }
    mInfo->comments[n] = 0;
}

// Behind the length come the sample precision at 2, the height at 3, the width at 5 and the
// component count at 7, big-endian whatever the Exif byte order: 04 38 is 1080. Three components
// count as colour; one or four do not.
void ExifReader::ParseFrame(const std::vector<unsigned char>& data, int marker)
{
    if (data.size() < 8)
        return;  // too short to hold the size
    mInfo->height = (data[3] << 8) | data[4];
    mInfo->width = (data[5] << 8) | data[6];
    mInfo->isColor = data[7] == 3 ? 1 : 0;
    mInfo->process = marker;
}

// Bytes 01 02 read as 0x0102 in Motorola order and as 0x0201 otherwise. The caller must make sure
// that both bytes exist.
unsigned ExifReader::Get16(const unsigned char* p) const
{
    return mMotorola ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
}

std::uint32_t ExifReader::Get32(const unsigned char* p) const
{
    // Widened to unsigned before shifting, as a first byte of 0x80 or more would not fit a signed
    // int.
    if (mMotorola)
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

double ExifReader::Convert(const unsigned char* value, int format, std::int64_t byteCount) const
{
    // A value shorter than one component (a count of 0) reads as 0.
    if (format < 1 || format > 12 || byteCount < kFormatBytes[format])
        return 0;
    switch (format) {
    case kFormatByte:
        return value[0];
    case kFormatShort:
        return Get16(value);
    case kFormatLong:
        return Get32(value);
    case kFormatRational:
    case kFormatSRational: {
        const auto num = static_cast<std::int32_t>(Get32(value));
        const auto den = static_cast<std::int32_t>(Get32(value + 4));
        // A zero denominator gives 0 instead of a division by zero; 28 over 10 gives 2.8.
        return den == 0 ? 0 : static_cast<double>(num) / den;
    }
    case kFormatSByte:
        return static_cast<signed char>(value[0]);
    case kFormatSShort:
        return static_cast<std::int16_t>(Get16(value));
    case kFormatSLong:
        return static_cast<std::int32_t>(Get32(value));
    case kFormatFloat: {
        float f;
        std::memcpy(&f, value, sizeof f);
        return f;
    }
    case kFormatDouble: {
        double d;
        std::memcpy(&d, value, sizeof d);
        return d;
    }
    default:
        return 0;
    }
}

// Expects the segment from its "Exif" letters on, without the section's length bytes. Each length
// test stands before the read it covers, so the order of the checks matters.
bool ExifReader::ParseExifSegment(const unsigned char* segment, int itemLength)
{
    // Results of an earlier segment are reset, and a comment already read from a comment section
    // is dropped. A comment section that comes later overwrites the user comment in turn.
    mInfo->exifPresent = 0;
    mInfo->flashUsed = 0;
    mInfo->comments[0] = 0;
    mLargestDimension = 0;
    mVisited.clear();
    mThumbnailOffset = 0;
    mThumbnailLength = 0;
    const std::int64_t length = itemLength;
    if (!segment || length < 6 || std::memcmp(segment, "Exif\0\0", 6) != 0)
        return Fail("Incorrect Exif header");
    if (length < 8)
        return Fail("Invalid Exif alignment marker.");
    if (std::memcmp(segment + 6, "II", 2) == 0)
        mMotorola = false;
    else if (std::memcmp(segment + 6, "MM", 2) == 0)
        mMotorola = true;
    else
        return Fail("Invalid Exif alignment marker.");
    // 42 is the fixed number of a TIFF header; reading it correctly also confirms the byte order
    // just chosen.
    if (length < 10 || Get16(segment + 8) != 42)
        return Fail("Invalid Exif start (1)");
    if (length < kFirstDirectoryAt)
        return Fail("Suspicious offset of first IFD value");
    const std::uint32_t firstOffset = Get32(segment + 10);
    if (firstOffset < 8 || firstOffset > 16)
        return Fail("Suspicious offset of first IFD value");

    // Exif offsets count from the TIFF header, 6 bytes into the segment. With this base they can
    // be used as they stand: offset 8 is segment byte 14.
    mBase = segment + kTiffHeaderAt;
    mBound = length - kTiffHeaderAt;
    // The first directory is read right behind the header, whatever the offset says.
    const bool ok = ParseDirectory(kFirstDirectoryAt - kTiffHeaderAt, 1);
    // Done after all directories, since the tags may come in any order. 4000 pixels at 2000 per
    // centimetre are 2 cm, times 0.3937 gives a width of 0.787 inch.
    if (ok && mInfo->focalPlaneXRes != 0)
        mInfo->ccdWidth = static_cast<float>(mLargestDimension * mInfo->focalPlaneUnits / mInfo->focalPlaneXRes);
    mBase = nullptr;
    mInfo->exifPresent = ok ? 1 : 0;
    return ok;
}

// Reads one directory and calls itself for subdirectories and for the next one in the chain, so
// both kinds of link count towards the depth. Returns false on the first error, which ends the
// whole walk.
bool ExifReader::ParseDirectory(std::int64_t start, int depth)
{
    if (depth > kExifMaxDirectoryDepth)
        return Fail("Too deeply nested EXIF directories");
    // A directory met before (a link back, or two links to one) is not parsed again.
    if (!mVisited.insert(start).second)
        return true;
    if (start < 0 || start + 2 > mBound)
        return Fail("Illegally sized directory");
    const std::int64_t count = Get16(mBase + start);
    // A directory at 8 with 10 entries ends at 8 + 2 + 120 = 130. Checking the end once lets the
    // loop read its entries without further tests.
    const std::int64_t entriesEnd = start + 2 + kDirectoryEntryBytes * count;
    if (entriesEnd > mBound)
        return Fail("Illegally sized directory");

    for (std::int64_t i = 0; i < count; ++i) {
        const unsigned char* entry = mBase + start + 2 + kDirectoryEntryBytes * i;
        const int tag = static_cast<int>(Get16(entry));
        const int format = static_cast<int>(Get16(entry + 2));
        const std::int64_t components = Get32(entry + 4);
        if (format < 1 || format > 12)
            return Fail("Illegal format code in EXIF dir");
        // The 64-bit product cannot overflow: the count is below 2^32 and a component has at most
        // 8 bytes.
        const std::int64_t byteCount = components * kFormatBytes[format];
        const unsigned char* value = entry + 8;
        // Values of up to 4 bytes sit in the entry itself; longer ones, such as an 8-byte
        // rational, are found through an offset, which must keep the whole value within the
        // segment.
        if (byteCount > 4) {
            const std::int64_t offset = Get32(entry + 8);
            if (offset + byteCount > mBound)
                return Fail("Illegal pointer offset value in EXIF.");
            value = mBase + offset;
        }

        if (tag == kTagExifDirectory || tag == kTagInteropDirectory) {
            // Too short to hold a link, so the entry is passed over without failing the directory.
            if (byteCount < 4)
                continue;
            const std::int64_t sub = Get32(value);
            if (sub >= mBound)
                return Fail("Illegal subdirectory link");
            if (!ParseDirectory(sub, depth + 1))
                return false;
            continue;
        }
        StoreTag(tag, format, value, byteCount);
    }

    // Behind the entries, the link to the next directory (the thumbnail's).
    if (entriesEnd + 4 <= mBound) {
        const std::int64_t next = Get32(mBase + entriesEnd);
        if (next != 0) {
            if (next >= mBound)
                return Fail("Illegal subdirectory link");
            if (!ParseDirectory(next, depth + 1))
                return false;
        }
    }

    // Checked after the entries because offset and length are separate tags in no certain order.
    // The info gets a pointer into the segment, not a copy.
    if (mThumbnailOffset > 0 && mThumbnailLength > 0 && mThumbnailOffset + mThumbnailLength <= mBound) {
        mInfo->thumbnail = mBase + mThumbnailOffset;
        mInfo->thumbnailSize = static_cast<std::int32_t>(mThumbnailLength);
    }
    return true;
}

// Relies on ParseDirectory having checked that byteCount bytes can be read at value. Unknown tags
// are ignored.
void ExifReader::StoreTag(int tag, int format, const unsigned char* value, std::int64_t byteCount)
{
    ExifInfo& info = *mInfo;
    const double v = Convert(value, format, byteCount);
    const float ln2 = std::log(2.0f);
    switch (tag) {
    case kTagMake:
        CopyText(info.cameraMake, value, byteCount, 31);
        break;
    case kTagModel:
        CopyText(info.cameraModel, value, byteCount, 39);
        break;
    case kTagDateTimeOriginal:
        CopyText(info.dateTime, value, byteCount, 19);
        break;
    case kTagExifVersion: {
        // At most four characters and a closing zero are written; the value need not bring its
        // own.
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(byteCount, 4));
        std::memcpy(info.version, value, n);
        info.version[n] = 0;
        break;
    }
    case kTagUserComment: {
        std::string text(reinterpret_cast<const char*>(value), static_cast<std::size_t>(byteCount));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        std::size_t from = 0;
        bool found = true;
        // The text may start with an 8-byte character code. For "ASCII", three zeros and "Hello",
        // the search from byte 5 stops at 8, so "Hello" is stored. If bytes 5 to 9 hold nothing
        // but zeros and blanks, the comment already there is left alone.
        if (text.size() >= 5 && text.compare(0, 5, "ASCII") == 0) {
            found = false;
            for (std::size_t a = 5; a < 10 && a < text.size(); ++a) {
                if (text[a] != 0 && text[a] != ' ') {
                    from = a;
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            CopyText(info.comments, reinterpret_cast<const unsigned char*>(text.data()) + from,
                     static_cast<std::int64_t>(text.size() - from), kLongestUserComment);
        }
        break;
    }
    case kTagFNumber:
        // Stored without a test, so the F-number wins over the two aperture tags below whichever
        // comes first.
        info.aperture = static_cast<float>(v);
        break;
    case kTagApertureValue:
    case kTagMaxAperture:
        // Used only while no aperture is known. The value is logarithmic, f = 2^(v / 2): 4 gives
        // f/4 and 5 about f/5.7.
        if (info.aperture == 0)
            info.aperture = static_cast<float>(std::exp(v * ln2 * 0.5));
        break;
    case kTagFocalLength:
        info.focalLength = static_cast<float>(v);
        break;
    case kTagSubjectDistance:
        info.distance = static_cast<float>(v);
        break;
    case kTagExposureTime:
        info.exposureTime = static_cast<float>(v);
        break;
    case kTagShutterSpeed:
        // A fallback like the aperture, with the time 1 / 2^v: 7 gives 1/128 second. A plain
        // exposure time replaces it even if it comes later.
        if (info.exposureTime == 0)
            info.exposureTime = static_cast<float>(1 / std::exp(v * ln2));
        break;
    case kTagFlash:
        // Only the low three bits count: 25 gives 1, while 16 and 24 give 0.
        info.flashUsed = (ToInt(v) & 7) ? 1 : 0;
        break;
    case kTagOrientation:
        info.orientation = ToInt(v);
        if (info.orientation < 1 || info.orientation > 8) {
            // Leaves a message but does not stop the parsing; 0 then stands for an unknown
            // rotation.
            Fail("Undefined rotation value");
            info.orientation = 0;
        }
        break;
    case kTagExifImageWidth:
    case kTagExifImageLength:
        // Keeps the larger side in whichever order the two tags come; ParseExifSegment needs it
        // for ccdWidth.
        mLargestDimension = std::max(mLargestDimension, ToInt(v));
        break;
    case kTagFocalPlaneXRes:
        info.focalPlaneXRes = static_cast<float>(v);
        break;
    case kTagFocalPlaneYRes:
        info.focalPlaneYRes = static_cast<float>(v);
        break;
    case kTagFocalPlaneUnit:
        SetUnitFactor(info.focalPlaneUnits, ToInt(v));
        break;
    case kTagXResolution:
        info.xResolution = static_cast<float>(v);
        break;
    case kTagYResolution:
        info.yResolution = static_cast<float>(v);
        break;
    case kTagResolutionUnit:
        SetUnitFactor(info.resolutionUnit, ToInt(v));
        break;
    case kTagExposureBias:
        info.exposureBias = static_cast<float>(v);
        break;
    case kTagBrightness:
        info.brightness = static_cast<float>(v);
        break;
    case kTagLightSource:
        info.lightSource = ToInt(v);
        break;
    case kTagMeteringMode:
        info.meteringMode = ToInt(v);
        break;
    case kTagExposureProgram:
        info.exposureProgram = ToInt(v);
        break;
    case kTagIsoEquivalent:
        info.isoEquivalent = ToInt(v);
        // Small numbers are taken as a coded scale: 2 becomes 400, while 100 stays. The product is
        // formed as a double so that ToInt can limit it.
        if (info.isoEquivalent < 50)
            info.isoEquivalent = ToInt(info.isoEquivalent * 200.0);
        break;
    case kTagCompressionLevel:
        info.compressionLevel = ToInt(v);
        break;
    case kTagThumbnailOffset:
        // Held in members until ParseDirectory has both offset and length and can check them
        // against the segment.
        mThumbnailOffset = ToInt(v);
        break;
    case kTagThumbnailLength:
        mThumbnailLength = ToInt(v);
        break;
    default:
        break;
    }
}

}  // namespace ZURID_NS
