// Rendering every page of a generated 200-page file of text, paths and
// images at 72 and 150 dpi, through libvprender.so as the main program uses
// it, against pdftoppm at the same resolution; prints the times, their
// ratio and our peak memory (scripts/bench-render.sh builds and runs it).
//
//   bench_render [pages] [file]

#include <cairo.h>
#include <unistd.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SamplePdfGenerator.h"
#include "core/hft/VqHFTCall.h"
#include "render/VqRenderApi.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::PeakKilobytes;
using vqbench::Since;
// The renderer is measured as the program sees it, without the core's
// internals that BenchSupport.h starts.
struct Modules {
    // Stays false unless Load resolves every entry point. The renderer pointers below have no
    // initial value, so nothing may be called through them until this has been checked.
    bool ok = false;
    VFR_InitLibraryProc init;
    VFR_ExitLibraryProc exit;
    VFR_LoadDocumentProc loadDocument;
    VFR_CloseDocumentProc closeDocument;
    VFR_LoadPageExProc loadPage;
    VFR_ClosePageProc closePage;
    VFR_RenderPageProc renderPage;
    // Comes from the core library, not the renderer, and is called last, after exit.
    void (*terminate)() = nullptr;
};

// Opens both libraries from the folder and looks up each function by name. Any failure returns
// early with ok still false, so the caller has one flag to test. The library handles are not
// closed, which keeps the pointers in the returned copy valid until the process ends.
Modules Load(const std::string& folder)
{
    Modules m;
    // RTLD_NOW resolves the library's undefined functions here, so that lazy binding does not fall
    // inside a timed run. RTLD_LOCAL keeps its symbols out of the global scope, hence the lookups
    // through dlsym.
    void* core = dlopen((folder + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* render = dlopen((folder + "/libvprender.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!core || !render)
        return m;
    auto initApp = reinterpret_cast<InitializeAppProc>(dlsym(core, "InitializeApp"));
    auto provide = reinterpret_cast<HFT* (*)()>(dlsym(core, "ProvideCoreHFT"));
    m.terminate = reinterpret_cast<void (*)()>(dlsym(core, "TerminateApp"));
    if (!initApp || !provide || !m.terminate)
        return m;
    // The function table is bound before the core starts, and so before RenderAll makes its first
    // call through vq::hft.
    vq::hft::Bind(provide());
    initApp();
    m.init = reinterpret_cast<VFR_InitLibraryProc>(dlsym(render, "VFR_InitLibrary"));
    m.exit = reinterpret_cast<VFR_ExitLibraryProc>(dlsym(render, "VFR_ExitLibrary"));
    m.loadDocument = reinterpret_cast<VFR_LoadDocumentProc>(dlsym(render, "VFR_LoadDocument"));
    m.closeDocument = reinterpret_cast<VFR_CloseDocumentProc>(dlsym(render, "VFR_CloseDocument"));
    m.loadPage = reinterpret_cast<VFR_LoadPageExProc>(dlsym(render, "VFR_LoadPageEx"));
    m.closePage = reinterpret_cast<VFR_ClosePageProc>(dlsym(render, "VFR_ClosePage"));
    m.renderPage = reinterpret_cast<VFR_RenderPageProc>(dlsym(render, "VFR_RenderPage"));
    m.ok = m.init && m.exit && m.loadDocument && m.closeDocument && m.loadPage && m.closePage && m.renderPage;
    return m;
}

// Opens the file, renders every page into an image surface as the page view
// does, closes it; seconds.
double RenderAll(const Modules& m, const std::string& file, int dpi)
{
    using namespace vq::hft;
    // The clock covers opening and closing as well as drawing, since pdftoppm also has to open the
    // file in its own time.
    const auto t0 = std::chrono::steady_clock::now();
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
    PDDoc doc = VqPDDocOpen(path, nullptr, nullptr, 1);
    VqASFileSysReleasePath(nullptr, path);
    // The renderer's document is built on the core's, so it is closed first at the end; pages
    // follow the same order within the loop.
    VFRDocument rd = m.loadDocument(VqPDDocGetCosDoc(doc));
    const int pages = VqPDDocGetNumPages(doc);
    for (int i = 0; i < pages; ++i) {
        PDPage page = VqPDDocAcquirePage(doc, i);
        ASFixedRect box{};
        VqPDPageGetCropBox(page, &box);
        // Box edges are 16.16 fixed-point points. Adding 0.999 before truncation rounds a part
        // pixel up: a width of 595.28 points at 72 dpi gives 596 pixels, while 612 points at 150
        // dpi stays at exactly 1275.
        const int w = static_cast<int>((box.right - box.left) / 65536.0 * dpi / 72 + 0.999);
        const int h = static_cast<int>((box.top - box.bottom) / 65536.0 * dpi / 72 + 0.999);
        VFRPage rp = m.loadPage(rd, page);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(s);
        // A new cairo image surface is all zero, which is black in RGB24, so the paper has to be
        // painted white first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        m.renderPage(cr, rp, 0, 0, w, h, 0, 0);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        m.closePage(rp);
        VqPDPageRelease(page);
    }
    m.closeDocument(rd);
    VqPDDocClose(doc);
    return Since(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-render-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Set before Load, which starts the core, so that library code reading it sees the scratch
    // folder from the start.
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);
    const std::string file = argc > 2 ? argv[2] : (dir / "render.pdf").string();
    // The page count shapes only a generated file; RenderAll takes its own count from the document
    // it opens.
    if (argc <= 2)
        std::ofstream(file, std::ios::binary) << GenerateSamplePdf(pages);

    // The libraries are looked for beside the executable, so the working directory does not
    // matter.
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const Modules m = Load(self);
    if (!m.ok) {
        std::fprintf(stderr, "cannot load libvpdf.so and libvprender.so from %s\n", self.c_str());
        return 1;
    }
    m.init();
    std::printf("rendering %s (%d pages)\n", file.c_str(), pages);
    for (int dpi : {72, 150}) {
        // Both memory readings are taken before pdftoppm runs at this resolution, so they bracket
        // our rendering alone.
        const long before = PeakKilobytes();
        const double ours = Best([&] { return RenderAll(m, file, dpi); }, 2);
        const long peak = PeakKilobytes();
        const std::string out = (dir / "poppler").string();
        const double theirs = Best(
            [&] {
                const auto t0 = std::chrono::steady_clock::now();
                const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " '" + file + "' '" + out + "' >/dev/null 2>&1";
                if (std::system(cmd.c_str()) != 0)
                    std::fprintf(stderr, "pdftoppm failed\n");
                // Read before the cleanup below, so that deleting the images is not charged to
                // pdftoppm. Its process start and the writing of its images are included.
                const double t = Since(t0);
                // Removes only names that begin with "poppler"; the generated render.pdf shares
                // this folder and is needed by the next run.
                for (const auto& e : std::filesystem::directory_iterator(dir))
                    if (e.path().filename().string().rfind("poppler", 0) == 0)
                        std::filesystem::remove(e.path());
                return t;
            },
            2);
        // A ratio below 1 means ours is faster: 2 s against 4 s prints 0.50.
        std::printf("%3d dpi: vprender %.3f s, pdftoppm %.3f s, ratio %.2f; peak memory %ld MB (was %ld MB)\n", dpi,
                    ours, theirs, ours / theirs, peak / 1024, before / 1024);
    }
    // The renderer is shut down before the core it works on.
    m.exit();
    m.terminate();
    // Setting the variable to any value, even an empty one, keeps the folder.
    if (!std::getenv("VQ_BENCH_KEEP"))
        std::filesystem::remove_all(dir);
    return 0;
}
