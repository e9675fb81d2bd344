// libFuzzer target over Create PDF's picture readers: the first byte of each
// input chooses the file's extension (JPEG, PNG, TIFF, BMP, GIF), the rest
// is written as that file and its pages are made in a new document, as
// Create PDF makes them: the JPEG headers and the Exif block read by our own
// code, PNG and BMP headers for the resolution, the plain BMP reader, the
// utility library's and the toolkit's decoders. Any outcome but a crash, a
// hang or a sanitizer report is fine; a file that cannot be read raises the
// converter's error.
//
// Run from build-fuzz/bin (the core is found beside it) with the seeds of
// tests/fuzz/seeds/image:
//   ./fuzz_image -max_len=65536 -timeout=10 -rss_limit_mb=2048 corpus/ ../../tests/fuzz/seeds/image
// Every input that once failed belongs in tests/fixtures/fuzz-image/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/image.h>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "tests/fuzz/FuzzCore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

const char* const kExtensions[] = {".jpg", ".png", ".tif", ".bmp", ".gif"};
std::string gFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = vqfuzz::OwnFolder();
    vqfuzz::StartCore();
    // Kept for the whole run, as a program's are.
    wxInitAllImageHandlers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vq::hft;
    if (size < 1)
        return 0;
    const std::string path = gFolder + "/input" + kExtensions[data[0] % std::size(kExtensions)];
    if (!vqfuzz::WriteInput(path, data + 1, size - 1))
        return 0;
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocCreate();
        v5createpdf::AddImageFilePages(doc, path);
    } catch (const vq::convert::ConvertError&) {
    } catch (const CVqException&) {
    }
    try {
        if (doc)
            VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
    std::remove(path.c_str());
    return 0;
}
