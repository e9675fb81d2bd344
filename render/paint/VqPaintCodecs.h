#pragma once
// Image codecs the core has no filter for: RunLength, JPX (OpenJPEG) and
// JBIG2 (jbig2dec). Internal to the image decoder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vr {

// RunLength data decoded, up to `maxBytes`.
std::vector<std::uint8_t> RunLengthDecode(const std::uint8_t* data, std::size_t size, std::size_t maxBytes);

// A decoded JPX image: components interleaved per pixel, each scaled to
// 0..1 (or the raw value when `raw`, for Indexed spaces), at full
// resolution or reduced by powers of two to stay within `maxPixels`.
struct JpxImage {
    int width = 0, height = 0, components = 0;
    int colorSpace = 0;  // 1 gray, 3 RGB (YCC converted), 4 CMYK, 0 unknown
    std::vector<float> samples;
    int bitsPerComponent = 8;
};
bool DecodeJpx(const std::uint8_t* data, std::size_t size, long maxPixels, bool raw, JpxImage* out,
               std::string* error);

// A decoded JBIG2 page as packed 1-bit rows (0 = black, as images read
// them), with `globals` the JBIG2Globals stream's bytes (may be empty).
struct Jbig2Page {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> bits;
};
bool DecodeJbig2(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& globals,
                 std::size_t maxBytes, Jbig2Page* out, std::string* error);

// Rows of a baseline or progressive JPEG decoded by libjpeg at 1/scale of
// its size (scale 1, 2, 4 or 8), one at a time, so that a photo drawn small
// is never decoded whole. Samples are as the core's DCT filter gives them.
class JpegRows {
public:
    JpegRows();
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    // False with `error` when the header cannot be read; the data must
    // outlive the reader.
    bool Open(const std::uint8_t* data, std::size_t size, int scale, std::string* error);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Components() const { return components_; }
    // Row `y` (rows only move forward); past the data's end or after an
    // error rows read as zeros.
    const std::uint8_t* Row(int y);

    struct Impl;

private:
    Impl* impl_ = nullptr;
    std::vector<std::uint8_t> row_;
    int width_ = 0, height_ = 0, components_ = 0, next_ = 0;
    bool ended_ = false;
};

}  // namespace vr
