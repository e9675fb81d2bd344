// libFuzzer target over the reader: each input is written to a file, opened
// as a Cos document, and every object is loaded, walked and, for streams,
// read decoded. Any outcome but a crash, a hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin, seeding the corpus with small real files:
//   ./fuzz_reader -max_len=65536 -timeout=10 corpus/
// Every input that once failed belongs in tests/fixtures/fuzz/.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqXRef.h"
#include "core/hft/VqServices.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

std::string gPath;

// Reads a decoded stream, at most a few megabytes of it.
void ReadStream(CosObj stream)
{
    struct Closer {
        VqASStm s;
        ~Closer() { VqASStmClose(s); }
    } opened{VqCosStreamOpenStm(stream, 2)};
    char buf[4096];
    std::size_t total = 0;
    while (ASUns32 n = VqASStmRead(buf, 1, sizeof buf, opened.s)) {
        total += n;
        if (total > (8u << 20))
            break;
    }
}

void Walk(CosObj obj, int depth)
{
    if (depth > 16)
        return;
    CosType type = CosNull;
    if (!CosObjGetOwnType(obj, &type))
        return;
    if (type == CosReference) {
        VqCosObjGetType(obj);  // resolves, loading what it names
        return;
    }
    if (type == CosString) {
        ASInt32 n = 0;
        VqCosStringValue(obj, &n);
        return;
    }
    if (type == CosStream) {
        ReadStream(obj);
        obj = VqCosStreamDict(obj);
        type = CosDict;
    }
    if (type == CosDict || type == CosArray) {
        struct Ctx {
            int depth;
        } ctx{depth};
        VqCosObjEnum(
            obj,
            [](CosObj a, CosObj b, void* data) -> ASBool {
                const int d = static_cast<Ctx*>(data)->depth;
                try {
                    Walk(a, d + 1);
                    if (!CosObjIsNull(b))
                        Walk(b, d + 1);
                } catch (const CVqException&) {
                }
                return 1;
            },
            &ctx);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gPath = vqfuzz::OwnFolder() + "/input.pdf";
    if (CVqAtomManagement::Instance().Create())
        CVqAtomManagement::Instance().InternPredefined();
    CVqMemoryManagement::General().CreateHeap();
    CVqASFileSysManagement::Instance().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (FILE* f = std::fopen(gPath.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), gPath.c_str(), nullptr);
    CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, path, nullptr, 0};
    CosDoc doc = nullptr;
    try {
        doc = VqCosDocOpenWithParams(&params);
    } catch (const CVqException&) {
    }
    VqASFileSysReleasePath(nullptr, path);
    if (doc) {
        try {
            Walk(CosDocGetTrailer(doc), 0);
        } catch (const CVqException&) {
        }
        const ASUns32 count = doc->GetXRef()->GetCount();
        for (ASUns32 n = 1; n < count; ++n) {
            try {
                Walk(VqCosDocGetObjByID(doc, n), 0);
            } catch (const CVqException&) {
            }
        }
        VqCosDocClose(doc);
    }
    // The error list would otherwise grow with every input.
    CVqLibError::EmptyList();
    return 0;
}
