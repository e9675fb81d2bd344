#pragma once
// Image files for the image reader and writer tests, made by the outside
// libraries themselves: JPEG files through libjpeg (with a JFIF density, an
// Exif block or comments as asked), their decoded samples, Exif blocks
// assembled from directory entries, and TIFF files through libtiff.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs stdio's declarations first.
#include <jpeglib.h>
#include <tiffio.h>

namespace imagetest {

// A picture of smooth ramps (JPEG keeps them well), different in every
// component, rows top down.
inline std::vector<unsigned char> Ramps(int width, int height, int components)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                out[(static_cast<std::size_t>(y) * width + x) * components + c] =
                    static_cast<unsigned char>(x * 150 / std::max(width - 1, 1) + y * 60 / std::max(height - 1, 1) +
                                               c * 15);
    return out;
}

struct JpegSpec {
    int width = 16;
    int height = 8;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for the input
    int densityUnit = 0;                 // 0: none written
    int xDensity = 1;
    int yDensity = 1;
    std::string exif;                    // an APP1 payload, "Exif\0\0..."
    std::vector<std::string> comments;
    bool adobe = true;  // libjpeg's default: Adobe's marker with CMYK and YCCK
    std::vector<unsigned char> pixel;  // when given, every pixel's samples in place of the ramps
};

// Writes the file and returns its samples as given.
inline std::vector<unsigned char> WriteJpeg(const std::string& path, const JpegSpec& s)
{
    std::vector<unsigned char> samples = Ramps(s.width, s.height, s.components);
    if (!s.pixel.empty())
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = s.pixel[i % s.pixel.size()];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return samples;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.input;
    jpeg_set_defaults(&c);
    if (s.stored != JCS_UNKNOWN || s.input == JCS_UNKNOWN)
        jpeg_set_colorspace(&c, s.stored);
    jpeg_set_quality(&c, 95, TRUE);
    if (!s.adobe)
        c.write_Adobe_marker = FALSE;
    if (s.densityUnit) {
        c.write_JFIF_header = TRUE;
        c.density_unit = static_cast<UINT8>(s.densityUnit);
        c.X_density = static_cast<UINT16>(s.xDensity);
        c.Y_density = static_cast<UINT16>(s.yDensity);
    }
    jpeg_start_compress(&c, TRUE);
    if (!s.exif.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(s.exif.data()),
                          static_cast<unsigned>(s.exif.size()));
    for (const std::string& text : s.comments)
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(text.data()),
                          static_cast<unsigned>(text.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = samples.data() + static_cast<std::size_t>(c.next_scanline) * s.width * s.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return samples;
}

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::vector<unsigned char> samples;
};

// What libjpeg decodes from a file with its default settings.
inline Decoded DecodeJpeg(const std::string& path)
{
    Decoded d;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return d;
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    d.width = static_cast<int>(c.output_width);
    d.height = static_cast<int>(c.output_height);
    d.components = c.output_components;
    d.space = c.out_color_space;
    d.samples.resize(static_cast<std::size_t>(d.width) * d.height * d.components);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = d.samples.data() + static_cast<std::size_t>(c.output_scanline) * d.width * d.components;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return d;
}

// One directory entry of an Exif block: its value as it lies in the file
// (inline when it has 4 bytes or fewer, else in the data area), or an
// offset of the test's own choosing.
struct ExifField {
    unsigned tag;
    unsigned format;
    std::uint32_t count;
    std::string value;
    long long offset = -1;  // >= 0: the entry points there, whatever its value
};

// An APP1 payload: "Exif\0\0", a TIFF header in the byte order asked, the
// first directory at offset 8, and, when exifEntries is not empty, an Exif
// directory linked from the first. next: the first directory's link to
// the next one (0 none; -1 links it to itself).
class ExifBlock {
public:
    explicit ExifBlock(bool motorola) : mm_(motorola) {}

    std::string U16(unsigned v) const
    {
        const char hi = static_cast<char>((v >> 8) & 0xFF), lo = static_cast<char>(v & 0xFF);
        return mm_ ? std::string{hi, lo} : std::string{lo, hi};
    }
    std::string U32(std::uint32_t v) const
    {
        return mm_ ? U16(v >> 16) + U16(v & 0xFFFF) : U16(v & 0xFFFF) + U16(v >> 16);
    }
    ExifField Short(unsigned tag, unsigned v) const { return {tag, 3, 1, U16(v) + std::string(2, '\0')}; }
    ExifField Rational(unsigned tag, std::uint32_t num, std::uint32_t den) const
    {
        return {tag, 5, 1, U32(num) + U32(den)};
    }
    ExifField Ascii(unsigned tag, const std::string& text) const
    {
        return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + std::string(1, '\0')};
    }

    std::string Build(std::vector<ExifField> first, const std::vector<ExifField>& exifEntries = {},
                      long long next = 0, const std::string& header = std::string("Exif\0\0", 6)) const
    {
        const std::size_t firstSize = 2 + 12 * (first.size() + (exifEntries.empty() ? 0 : 1)) + 4;
        const std::size_t exifAt = 8 + firstSize;
        const std::size_t exifSize = exifEntries.empty() ? 0 : 2 + 12 * exifEntries.size() + 4;
        std::size_t dataAt = exifAt + exifSize;
        std::string data;
        auto directory = [&](const std::vector<ExifField>& entries, long long link) {
            std::string out = U16(static_cast<unsigned>(entries.size()));
            for (const ExifField& e : entries) {
                out += U16(e.tag) + U16(e.format) + U32(e.count);
                if (e.offset >= 0) {
                    out += U32(static_cast<std::uint32_t>(e.offset));
                } else if (e.value.size() <= 4) {
                    out += e.value + std::string(4 - e.value.size(), '\0');
                } else {
                    out += U32(static_cast<std::uint32_t>(dataAt + data.size()));
                    data += e.value;
                }
            }
            return out + U32(static_cast<std::uint32_t>(link));
        };
        if (!exifEntries.empty())
            first.push_back({34665, 4, 1, U32(static_cast<std::uint32_t>(exifAt))});
        std::string tiff = (mm_ ? "MM" : "II") + U16(42) + U32(8);
        tiff += directory(first, next < 0 ? 8 : next);
        if (!exifEntries.empty())
            tiff += directory(exifEntries, 0);
        return header + tiff + data;
    }

private:
    bool mm_;
};

// A TIFF of the given layout whose strips hold bytes; extra tags by the caller.
struct TiffSpec {
    std::uint32_t width = 8;
    std::uint32_t height = 4;
    std::uint16_t bits = 8;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t extraSamples = 0;  // count of unassociated alpha samples
    std::uint32_t rowsPerStrip = 2;
    std::uint16_t resolutionUnit = 0;  // 0: no resolution tags
    float resolution = 0;
    bool colormap = true;
    std::vector<std::uint16_t> map[3];  // palette tables, 1 << bits entries each
};

inline void WriteTiff(const std::string& path, const TiffSpec& s, const std::vector<unsigned char>& bytes)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr) << path;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    if (s.extraSamples) {
        std::vector<std::uint16_t> kinds(s.extraSamples, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, s.extraSamples, kinds.data());
    }
    if (s.resolutionUnit) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, s.resolutionUnit);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, s.resolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, s.resolution);
    }
    if (s.photometric == PHOTOMETRIC_PALETTE && s.colormap) {
        std::vector<std::uint16_t> m[3];
        for (int c = 0; c < 3; ++c) {
            m[c] = s.map[c];
            m[c].resize(std::size_t{1} << s.bits, 0);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, m[0].data(), m[1].data(), m[2].data());
    }
    const tmsize_t stripSize = TIFFStripSize(t);
    const std::uint32_t strips = TIFFNumberOfStrips(t);
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < strips; ++i) {
        std::vector<unsigned char> strip(static_cast<std::size_t>(stripSize), 0);
        const std::size_t n = std::min(strip.size(), bytes.size() - std::min(at, bytes.size()));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), n, strip.begin());
        at += n;
        ASSERT_GE(TIFFWriteEncodedStrip(t, i, strip.data(), stripSize), 0);
    }
    TIFFClose(t);
}

}  // namespace imagetest
