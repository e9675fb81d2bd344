// libFuzzer target over the scan plug-in's BMP reader, which reads back the
// page files of a scan: each input is decoded into a grey and a colour
// pixel buffer. Any outcome but a crash, a hang, a sanitizer report or a
// buffer past the reader's bound is fine.
//
// Run from build-fuzz/bin with the seeds of tests/fuzz/seeds/scan-bmp:
//   ./fuzz_scan_bmp -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/scan-bmp
// Every input that once failed belongs in tests/fixtures/fuzz-scan-bmp/.

#include <cstddef>
#include <cstdint>

#include "plugins/V5Scan2PDF/ScanCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (int bits : {8, 24}) {
        v5scan2pdf::CScanImageBuffer buffer;
        v5scan2pdf::DecodeBmp(size, data, buffer, bits);
    }
    return 0;
}
