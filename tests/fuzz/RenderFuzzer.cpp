// libFuzzer target over the renderer: each input is written to a file,
// opened by the core and its first pages drawn at low resolution through
// libvprender.so, as the page view draws them. Any outcome but a crash, a
// hang or a sanitizer report is fine.
//
// Run from build-fuzz/bin (the core and the renderer are found beside it),
// seeding the corpus with small real files:
//   ./fuzz_render -max_len=65536 -timeout=10 corpus/
// Every input that once failed belongs in tests/fixtures/render-fuzz/, which
// test_render replays.

#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "render/VqRenderApi.h"
#include "tests/fuzz/FuzzTempFolder.h"

namespace {

constexpr int kPages = 2;
constexpr double kScale = 0.25;  // 18 dpi

struct Renderer {
    VFR_LoadDocumentProc loadDocument = nullptr;
    VFR_CloseDocumentProc closeDocument = nullptr;
    VFR_LoadPageExProc loadPage = nullptr;
    VFR_ClosePageProc closePage = nullptr;
    VFR_RenderPageProc renderPage = nullptr;
};

Renderer gRenderer;
std::string gPath;

template <class F>
void Sym(void* module, F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(module, name));
    if (!f) {
        std::fprintf(stderr, "missing %s\n", name);
        std::abort();
    }
}

void Start()
{
    gPath = vqfuzz::OwnFolder() + "/input.pdf";
    const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    void* core = dlopen((folder + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* render = dlopen((folder + "/libvprender.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!core || !render) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::abort();
    }
    InitializeAppProc init = nullptr;
    ProvideCoreHFTProc provide = nullptr;
    Sym(core, init, "InitializeApp");
    Sym(core, provide, "ProvideCoreHFT");
    vq::hft::Bind(provide());
    init();
    VFR_InitLibraryProc renderInit = nullptr;
    Sym(render, renderInit, "VFR_InitLibrary");
    Sym(render, gRenderer.loadDocument, "VFR_LoadDocument");
    Sym(render, gRenderer.closeDocument, "VFR_CloseDocument");
    Sym(render, gRenderer.loadPage, "VFR_LoadPageEx");
    Sym(render, gRenderer.closePage, "VFR_ClosePage");
    Sym(render, gRenderer.renderPage, "VFR_RenderPage");
    renderInit();
}

void DrawPage(PDDoc doc, VFRDocument rd, int index)
{
    using namespace vq::hft;
    PDPage page = VqPDDocAcquirePage(doc, index);
    VFRPage rp = nullptr;
    try {
        ASFixedRect box{};
        VqPDPageGetCropBox(page, &box);
        // In double: a box across the whole fixed range overflows an int.
        const double w = std::abs(double(box.right) - box.left) / 65536.0 * kScale;
        const double h = std::abs(double(box.top) - box.bottom) / 65536.0 * kScale;
        const int width = static_cast<int>(std::min(w, 2000.0)) + 1;
        const int height = static_cast<int>(std::min(h, 2000.0)) + 1;
        rp = gRenderer.loadPage(rd, page);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(s);
        try {
            gRenderer.renderPage(cr, rp, 0, 0, width, height, index % 4, 0);
        } catch (const CVqException&) {
        }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    } catch (const CVqException&) {
    }
    if (rp)
        gRenderer.closePage(rp);
    VqPDPageRelease(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// fontconfig keeps its caches as offsets rather than pointers, which the leak
// checker cannot follow: what it holds until its configuration goes is not
// taken for a leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Starts the modules and draws one page with a stand-in font first, so that
// what fontconfig keeps for good is not taken for a leak of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Start();
    const std::string page =
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 4 0 R "
        "/Resources << /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >> endobj\n"
        "4 0 obj << /Length 30 >> stream\nBT /F 9 Tf 1 1 Td (a) Tj ET\nendstream endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vq::hft;
    if (gPath.empty())
        Start();
    if (FILE* f = std::fopen(gPath.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), gPath.c_str(), nullptr);
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpen(path, nullptr, nullptr, 1);
    } catch (const CVqException&) {
    }
    VqASFileSysReleasePath(nullptr, path);
    if (!doc) {
        std::remove(gPath.c_str());
        return 0;
    }
    VFRDocument rd = nullptr;
    try {
        rd = gRenderer.loadDocument(VqPDDocGetCosDoc(doc));
        const int pages = VqPDDocGetNumPages(doc);
        for (int i = 0; i < pages && i < kPages; ++i)
            DrawPage(doc, rd, i);
    } catch (const CVqException&) {
    }
    gRenderer.closeDocument(rd);
    VqPDDocClose(doc);
    // The input's file goes with it: a long run leaves nothing behind.
    std::remove(gPath.c_str());
    return 0;
}
