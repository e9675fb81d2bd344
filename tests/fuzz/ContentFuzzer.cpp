// libFuzzer target over the content parser: each input is a content stream,
// parsed into an element tree against resources that name a font, an image,
// a form, a colour space, a pattern, a shading and a property list, so that
// every handler is reachable. Any outcome but a crash, a hang or a sanitizer
// report is fine.
//
// Run from build-fuzz/bin, seeding the corpus with content streams:
//   ./fuzz_content -max_len=16384 -timeout=10 corpus/
// Every input that once failed belongs in tests/fixtures/fuzz-content/.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"
#include "tests/fuzz/FuzzTempFolder.h"

extern "C" ASInt32 InitializeApp();

namespace {

CosObj gResources;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

CosObj Stream(CosDoc doc, const char* bytes, std::size_t size, CosObj dict)
{
    VqASStm stm = VqASMemStmOpen(bytes, static_cast<ASInt32>(size));
    const CosObj s = VqCosInitializeStream(doc, true, stm, 0, false, dict, VqCosNewNull(), -1);
    VqASStmClose(stm);
    return s;
}

CosObj Dict(CosDoc doc, std::initializer_list<std::pair<const char*, CosObj>> entries)
{
    const CosObj d = VqCosNewDict(doc, false, 4);
    for (const auto& [key, value] : entries)
        VqCosDictPut(d, Atom(key), value);
    return d;
}

void MakeResources()
{
    const CosDoc doc = CVqCoreApp::Instance().GetScratchCosDoc();
    const auto name = [&](const char* n) { return VqCosNewName(doc, false, Atom(n)); };
    const auto integer = [&](ASInt32 v) { return VqCosNewInteger(doc, false, v); };
    const CosObj image = Dict(doc, {{"Subtype", name("Image")}, {"Width", integer(1)}, {"Height", integer(1)},
                                    {"BitsPerComponent", integer(8)}, {"ColorSpace", name("DeviceGray")}});
    const CosObj indexed = VqCosNewArray(doc, false, 4);
    VqCosArrayInsert(indexed, 0, name("Indexed"));
    VqCosArrayInsert(indexed, 1, name("DeviceRGB"));
    VqCosArrayInsert(indexed, 2, integer(1));
    VqCosArrayInsert(indexed, 3, VqCosNewString(doc, false, "\0\0\0\xFF\xFF\xFF", 6));
    gResources = Dict(
        doc, {{"Font", Dict(doc, {{"F1", Dict(doc, {{"Type", name("Font")},
                                                    {"Subtype", name("Type1")},
                                                    {"BaseFont", name("Helvetica")}})}})},
              {"XObject", Dict(doc, {{"Im0", Stream(doc, "\x7F", 1, image)},
                                     {"Fm0", Stream(doc, "0 0 m", 5, Dict(doc, {{"Subtype", name("Form")}}))}})},
              {"ColorSpace", Dict(doc, {{"CS0", indexed}})},
              {"ExtGState", Dict(doc, {{"GS0", Dict(doc, {{"LW", integer(2)}})}})},
              {"Pattern", Dict(doc, {{"P0", Dict(doc, {{"PatternType", integer(2)}})}})},
              {"Shading", Dict(doc, {{"Sh0", Dict(doc, {{"ShadingType", integer(2)}})}})},
              {"Properties", Dict(doc, {{"MC0", Dict(doc, {{"MCID", integer(1)}})}})}});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vqfuzz::OwnFolder();
    if (InitializeApp() != 1)
        std::abort();
    MakeResources();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input gets a document of its own, closed with everything in it.
    CosDoc doc = nullptr;
    try {
        doc = VqCosDocCreate(0);
        const CosObj contents =
            Stream(doc, reinterpret_cast<const char*>(data), size, VqCosNewDict(doc, false, 1));
        PDEContent content = VqPDEContentCreateFromCosObj(&contents, &gResources);
        CVqPDEObject::ReleaseRef(content);
    } catch (const CVqException&) {
    }
    if (doc)
        VqCosDocClose(doc);
    CVqLibError::EmptyList();
    return 0;
}
