// The Exif reader over crafted segments and files: what it takes from a
// block agrees with libexif's reading of the same bytes, and every way a
// block can be broken ends in a message, never a read outside the segment
// or a loop.

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/ExifReader.h"
#include "tests/support/TempDir.h"
#include "tests/util/ImageTestFiles.h"

namespace {

using imagetest::ExifBlock;
using imagetest::ExifField;

// Feeds crafted bytes to the reader along two paths and checks its Info fields and message
// afterwards. Parse hands a bare segment, "Exif\0\0" onwards, straight to ParseExifSegment; the
// ExifScan fixture puts whole JPEG streams in a file for ScanSections, which has to find the
// segments itself. Expected values come from libexif, through Oracle for segments and from the
// file itself in the last test, while failures are compared with literal message text. Each case
// makes a fresh reader, so no message or section carries over to the next.
bool Parse(ExifReader& reader, const std::string& segment)
{
    return reader.ParseExifSegment(reinterpret_cast<const unsigned char*>(segment.data()),
                                   static_cast<int>(segment.size()));
}

// libexif's reading of a segment, without the tags it would add.
struct Oracle {
    explicit Oracle(const std::string& segment)
    {
        data = exif_data_new();
        // Has to come before the load, because libexif applies this option while it loads the
        // data.
        exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        exif_data_load_data(data, reinterpret_cast<const unsigned char*>(segment.data()),
                            static_cast<unsigned>(segment.size()));
    }
    ~Oracle() { exif_data_unref(data); }
    ::ExifEntry* Find(ExifTag tag) const { return exif_data_get_entry(data, tag); }
    // Decodes the entry's raw bytes in the block's own byte order. A missing tag and a zero
    // denominator both give 0, so a test that must tell them apart checks Find first.
    double Rational(ExifTag tag) const
    {
        ::ExifEntry* e = Find(tag);
        if (!e)
            return 0;
        const ExifRational r = exif_get_rational(e->data, exif_data_get_byte_order(data));
        return r.denominator ? static_cast<double>(r.numerator) / r.denominator : 0;
    }
    int Short(ExifTag tag) const
    {
        ::ExifEntry* e = Find(tag);
        return e ? exif_get_short(e->data, exif_data_get_byte_order(data)) : 0;
    }
    // Owns the entries that Find returns: they are valid only as long as this Oracle lives.
    ExifData* data;
};

// The factor the reader is expected to store for a resolution unit: 3, dots per centimetre, gives
// the inches in a centimetre, anything else 1. The result is compared exactly, so the literal has
// to be the same float as the reader's.
float UnitFactor(int unit)
{
    switch (unit) {
    case 3:
        return 0.3937007784843445f;
    default:
        return 1.0f;
    }
}

TEST(ExifReader, ResolutionsOrientationAndIsoAgreeWithLibexif)
{
    struct Case {
        const char* name;
        bool motorola;
        unsigned xNum, yNum, unit, orientation, iso;
        // The first directory's next link points back at itself; the parse must still end, and
        // succeed.
        bool selfLinked;
    };
    const Case cases[] = {
        {"intel order, dots per inch", false, 300, 300, 2, 1, 100, false},
        {"motorola order, dots per inch", true, 72, 72, 2, 6, 200, false},
        {"dots per centimetre", true, 28, 28, 3, 1, 400, false},
        {"unequal resolutions, no unit", false, 150, 75, 0, 8, 100, false},
        {"an undefined orientation", false, 96, 96, 2, 9, 100, false},
        {"an ISO below 50 counts in steps of 200", true, 72, 72, 2, 1, 2, false},
        {"a directory linked to itself", false, 200, 200, 2, 3, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifBlock b(c.motorola);
        std::vector<ExifField> first = {b.Rational(282, c.xNum, 1), b.Rational(283, c.yNum, 1),
                                        b.Short(274, c.orientation)};
        // Unit 0 leaves the tag out altogether instead of writing a zero, which is what the check
        // for an unset resolutionUnit below needs.
        if (c.unit)
            first.push_back(b.Short(296, c.unit));
        // Build places the ISO entry in an Exif directory linked from the first, so the reader
        // sees it only by following that link. A next of -1 becomes offset 8, where the first
        // directory itself starts.
        const std::string segment =
            b.Build(first, {b.Short(34855, c.iso)}, c.selfLinked ? -1 : 0);

        ExifReader reader(nullptr);
        ASSERT_TRUE(Parse(reader, segment)) << reader.GetMessage();
        const ExifInfo& info = reader.Info();
        EXPECT_EQ(info.exifPresent, 1);

        const Oracle oracle(segment);
        // Oracle gives 0 for a missing tag, so without this check two readings that both failed
        // could agree on 0.
        ASSERT_NE(oracle.Find(EXIF_TAG_X_RESOLUTION), nullptr);
        EXPECT_DOUBLE_EQ(info.xResolution, oracle.Rational(EXIF_TAG_X_RESOLUTION));
        EXPECT_DOUBLE_EQ(info.yResolution, oracle.Rational(EXIF_TAG_Y_RESOLUTION));
        if (c.unit)
            EXPECT_EQ(info.resolutionUnit, UnitFactor(oracle.Short(EXIF_TAG_RESOLUTION_UNIT)));
        else
            EXPECT_EQ(info.resolutionUnit, 0.0f);  // never set: the caller takes inches
        const int orientation = oracle.Short(EXIF_TAG_ORIENTATION);
        // Orientations outside 1 to 8 are reported as 0: the case with 9 expects 0 here and a
        // message below.
        EXPECT_EQ(info.orientation, orientation >= 1 && orientation <= 8 ? orientation : 0);
        const int iso = oracle.Short(EXIF_TAG_ISO_SPEED_RATINGS);
        // An ISO of 2 is expected as 400, while 100 stays 100.
        EXPECT_EQ(info.isoEquivalent, iso < 50 ? iso * 200 : iso);
        // An undefined orientation leaves a message although the parse returned true, so a message
        // alone does not mean failure.
        EXPECT_STREQ(reader.GetMessage(), c.orientation > 8 ? "Undefined rotation value" : "");
    }
}

TEST(ExifReader, BrokenBlocksEndWithTheirMessage)
{
    ExifBlock ii(false);
    ExifBlock mm(true);
    std::string badOrder = ii.Build({ii.Rational(282, 72, 1)});
    // Offsets in these patches count from the segment's start: 6 bytes of Exif header, then the
    // byte order at 6, the magic at 8 and the first directory's offset at 10. Each replacement
    // keeps the length, so nothing after it moves.
    badOrder.replace(6, 2, "XY");
    std::string badMagic = mm.Build({mm.Rational(282, 72, 1)});
    badMagic.replace(8, 2, mm.U16(43));
    std::string farFirst = ii.Build({ii.Rational(282, 72, 1)});
    // The whole segment is only 40 bytes long, so 400 lies well past its end.
    farFirst.replace(10, 4, ii.U32(400));

    // A chain of empty directories, each linking to the next, one deeper
    // than the limit allows.
    std::string chain = std::string("Exif\0\0", 6) + "II" + ii.U16(42) + ii.U32(8);
    // An empty directory takes 6 bytes, a 2-byte count and a 4-byte link, so directory i starts at
    // 8 + 6 * i and the first links to 14. The loop writes kExifMaxDirectoryDepth + 1 of them, the
    // last with link 0.
    for (int i = 0; i <= kExifMaxDirectoryDepth; ++i)
        chain += ii.U16(0) + ii.U32(i < kExifMaxDirectoryDepth ? 8 + 6 * (i + 1) : 0);
    std::string withinLimit = std::string("Exif\0\0", 6) + "II" + ii.U16(42) + ii.U32(8);
    // One directory fewer than above, so the two chains sit on either side of the limit.
    for (int i = 0; i < kExifMaxDirectoryDepth; ++i)
        withinLimit += ii.U16(0) + ii.U32(i + 1 < kExifMaxDirectoryDepth ? 8 + 6 * (i + 1) : 0);

    struct Case {
        const char* name;
        // A std::string rather than a C string, since the segments contain zero bytes that would
        // cut them short.
        std::string segment;
        bool ok;
        const char* message;
    };
    // Sizes behind two of the cases: the cut at 24 bytes falls inside the first entry, which runs
    // from byte 16 to 28. The value at offset 20 starts within the segment, and only its count of
    // 0x40000000 takes it past the end, so checking the offset alone would not catch it.
    const Case cases[] = {
        {"a header other than Exif", ii.Build({}, {}, 0, std::string("Exif\0\1", 6)), false, "Incorrect Exif header"},
        {"a segment shorter than its header", std::string("Exif\0", 5), false, "Incorrect Exif header"},
        {"an unknown byte order", badOrder, false, "Invalid Exif alignment marker."},
        {"a TIFF magic other than 42", badMagic, false, "Invalid Exif start (1)"},
        {"a segment that ends inside the TIFF header", std::string("Exif\0\0II", 8) + ii.U16(42), false,
         "Suspicious offset of first IFD value"},
        {"a first directory far away", farFirst, false, "Suspicious offset of first IFD value"},
        {"an illegal format", ii.Build({{282, 13, 1, ii.U32(0)}}), false, "Illegal format code in EXIF dir"},
        {"a pointer out of bounds", ii.Build({{282, 5, 1, "", 60000}}), false, "Illegal pointer offset value in EXIF."},
        {"a pointer whose value runs past the end", ii.Build({{270, 2, 0x40000000u, "", 20}}), false,
         "Illegal pointer offset value in EXIF."},
        {"more entries than the segment holds", ii.Build({ii.Rational(282, 72, 1)}).substr(0, 24), false,
         "Illegally sized directory"},
        {"an Exif directory outside the segment", ii.Build({{34665, 4, 1, ii.U32(60000)}}), false,
         "Illegal subdirectory link"},
        {"a next directory outside the segment", ii.Build({ii.Rational(282, 72, 1)}, {}, 60000), false,
         "Illegal subdirectory link"},
        {"directories nested past the limit", chain, false, "Too deeply nested EXIF directories"},
        {"directories nested up to the limit", withinLimit, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifReader reader(nullptr);
        EXPECT_EQ(Parse(reader, c.segment), c.ok);
        EXPECT_STREQ(reader.GetMessage(), c.message);
        // A block that fails must not be reported as present, even when the failure comes after
        // its header was accepted.
        EXPECT_EQ(reader.Info().exifPresent, c.ok ? 1 : 0);
    }
}

class ExifScan : public ::testing::Test {
protected:
    // The reader's scan of bytes given as a file.
    bool Scan(ExifReader& reader, const std::string& bytes)
    {
        // Removed by the system when closed, so no scan leaves a file behind.
        std::FILE* f = std::tmpfile();
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // The stream stands at its end after the write; reading has to start from the first byte.
        std::rewind(f);
        const bool ok = reader.ScanSections(f);
        std::fclose(f);
        return ok;
    }
    // Builds a marker segment whose big-endian length counts its own two bytes but not the marker:
    // "note" under 0xFE becomes FF FE 00 06 and the four letters.
    static std::string Segment(int marker, const std::string& body)
    {
        const std::size_t n = body.size() + 2;
        return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} +
               body;
    }
    vqtest::TempDir dir_{"vq-exif"};
};

TEST_F(ExifScan, MarkersTakeSixFillBytesButNotSeven)
{
    const std::string sos = Segment(0xDA, std::string(10, '\0'));
    // 1 is a plain marker, 6 the longest run accepted and 7 the first refused.
    for (int fill : {1, 6, 7}) {
        SCOPED_TRACE(fill);
        // fill 0xFF bytes in all, the marker's own included.
        const std::string bytes = "\xFF\xD8" + std::string(static_cast<std::size_t>(fill - 1), '\xFF') +
                                  Segment(0xFE, "note") + sos;
        ExifReader reader(nullptr);
        EXPECT_EQ(Scan(reader, bytes), fill <= 6);
        EXPECT_STREQ(reader.GetMessage(), fill <= 6 ? "" : "too many padding unsigned chars");
    }
}

TEST_F(ExifScan, OnlyTheFirstCommentIsKept)
{
    // The frame's body is a precision of 8, height 0x0020, width 0x0030 and 3 components, hence
    // the 32, 48 and colour flag expected below. Its length is passed explicitly because of the
    // zero bytes.
    const std::string bytes = "\xFF\xD8" + Segment(0xFE, "first\r\nline\x01") + Segment(0xFE, "second") +
                              Segment(0xC0, std::string("\x08\x00\x20\x00\x30\x03", 6)) +
                              Segment(0xDA, std::string(10, '\0'));
    ExifReader reader(nullptr);
    ASSERT_TRUE(Scan(reader, bytes)) << reader.GetMessage();
    // The carriage return is dropped, the line feed kept, and the control byte 0x01 shown as a
    // question mark.
    EXPECT_STREQ(reader.Info().comments, "first\nline?");
    EXPECT_EQ(reader.GetSectionCount(), 3);  // the first comment, the frame, the scan
    EXPECT_EQ(reader.Info().height, 32);
    EXPECT_EQ(reader.Info().width, 48);
    EXPECT_EQ(reader.Info().isColor, 1);
    EXPECT_EQ(reader.Info().process, 0xC0);
}

TEST_F(ExifScan, FilesThatAreNoJpegOrEndEarlyFail)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The segment cut short declares 9 bytes, but only 5 of them follow the marker, the length
    // field included. The end marker is followed by a length of its own, so that case cannot fail
    // for want of bytes there.
    const Case cases[] = {
        {"not a JPEG", "GIF89a", ""},
        {"an end marker before any image", "\xFF\xD8" + Segment(0xFE, "x") + std::string("\xFF\xD9\x00\x02", 4),
         "No image in jpeg!"},
        {"a segment cut short", "\xFF\xD8" + Segment(0xFE, "comment").substr(0, 7), "Premature end of file?"},
        {"a length below two", std::string("\xFF\xD8\xFF\xFE\x00\x01", 6), "invalid marker"},
        {"no marker at all", std::string("\xFF\xD8", 2), "Premature end of file?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifReader reader(nullptr);
        EXPECT_FALSE(Scan(reader, c.bytes));
        EXPECT_STREQ(reader.GetMessage(), c.message);
    }
    std::string many = "\xFF\xD8";
    // Fills the section limit exactly; the scan segment added below is one more.
    for (int i = 0; i < kExifMaxSections; ++i)
        many += Segment(0xE2, "x");
    ExifReader reader(nullptr);
    EXPECT_FALSE(Scan(reader, many + Segment(0xDA, "")));
    EXPECT_STREQ(reader.GetMessage(), "Too many sections in jpg file");
}

TEST_F(ExifScan, AJpegFromLibjpegReadsAsLibexifReadsIt)
{
    ExifBlock b(true);
    imagetest::JpegSpec spec;
    // The JFIF density of 300 differs from the Exif resolution of 72 on purpose: the check against
    // libexif then shows that the Exif value is the one reported.
    spec.densityUnit = 1;
    spec.xDensity = spec.yDensity = 300;
    spec.exif = b.Build({b.Rational(282, 72, 1), b.Rational(283, 72, 1), b.Short(296, 2), b.Short(274, 6),
                         b.Ascii(271, "Velto Camera")});
    const std::string path = (dir_.path() / "photo.jpg").string();
    imagetest::WriteJpeg(path, spec);

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ExifReader reader(nullptr);
    // Not an ASSERT, so that the file is closed even when the scan fails.
    EXPECT_TRUE(reader.ScanSections(f)) << reader.GetMessage();
    std::fclose(f);
    const ExifInfo& info = reader.Info();
    EXPECT_EQ(info.exifPresent, 1);
    EXPECT_EQ(info.width, spec.width);
    EXPECT_EQ(info.height, spec.height);

    ExifData* oracle = exif_data_new_from_file(path.c_str());
    ASSERT_NE(oracle, nullptr);
    const ExifByteOrder order = exif_data_get_byte_order(oracle);
    ::ExifEntry* x = exif_data_get_entry(oracle, EXIF_TAG_X_RESOLUTION);
    ::ExifEntry* o = exif_data_get_entry(oracle, EXIF_TAG_ORIENTATION);
    ::ExifEntry* make = exif_data_get_entry(oracle, EXIF_TAG_MAKE);
    // The entries are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(x && o && make);
    const ExifRational r = exif_get_rational(x->data, order);
    EXPECT_DOUBLE_EQ(info.xResolution, static_cast<double>(r.numerator) / r.denominator);
    EXPECT_EQ(info.orientation, exif_get_short(o->data, order));
    char text[64] = {};
    exif_entry_get_value(make, text, sizeof text);
    EXPECT_STREQ(info.cameraMake, text);
    exif_data_unref(oracle);
}

}  // namespace
