// libFuzzer target over the readers of FDF files: each input is written as
// an .fdf file, checked by the form filler's FDF file check (its header and
// the form its third line names), then imported into a form (the form
// filler's Open of an FDF: the fields' values, their kids, their widgets
// drawn again) and as comments onto its pages (the comments' import). Any
// outcome but a crash, a hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin (the core is found beside it) with the seeds of
// tests/fuzz/seeds/fdf:
//   ./fuzz_fdf -max_len=65536 -timeout=10 corpus/ ../../tests/fuzz/seeds/fdf
// Every input that once failed belongs in tests/fixtures/fuzz-fdf/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "formfiller/app/CFdfFileCheck.h"
#include "formfiller/viewer/fields/FormFields.h"
#include "plugins/V5Annots/CommentsFdf.h"
#include "tests/fuzz/FuzzCore.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gFolder;

PDDoc OpenForm()
{
    using namespace vq::hft;
    const VqASPathName name =
        VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), VQ_FUZZ_FIXTURES "/forms/form.pdf", nullptr);
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    } catch (const CVqException&) {
    }
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = vqfuzz::OwnFolder();
    vqfuzz::StartCore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vq::hft;
    const std::string path = gFolder + "/input.fdf";
    if (!vqfuzz::WriteInput(path, data, size))
        return 0;
    CFdfFileCheck check;
    check.CheckFormDataFile(path);
    if (PDDoc form = OpenForm()) {
        std::string error;
        vq::formfields::ImportFormData(form, path, &error);
        v5annots::ImportCommentsFromPath(form, path);
        try {
            VqPDDocClose(form);
        } catch (const CVqException&) {
        }
    }
    std::remove(path.c_str());
    return 0;
}
