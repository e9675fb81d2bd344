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

}  // namespace vr
