// libFuzzer target over the utility library's Exif reader: each input is
// read as the start of a JPEG file (its sections up to the image data, the
// Exif segment's directories and tags, the frame header), then again as an
// Exif segment alone. Any outcome but a crash, a hang or a sanitizer report
// is fine.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/exif:
//   ./fuzz_exif -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/exif
// Every input that once failed belongs in tests/fixtures/fuzz-exif/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Libraries/ZURid/Utilities/pdf/ExifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;
    if (std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
        ZURID_NS::ExifReader reader(nullptr);
        reader.ScanSections(file);
        std::fclose(file);
    }
    ZURID_NS::ExifReader segment(nullptr);
    segment.ParseExifSegment(data, static_cast<int>(size));
    return 0;
}
