// Draws pages of a file through libvprender.so into PPM files, as pdftoppm
// does, one process per call: the mixed-set benchmark times it as a whole
// command beside pdftoppm and mutool draw.
//
//   bench_render_pages [-r dpi] [-f first] [-l last] [-annots] file.pdf prefix
//
// writes prefix-N.ppm for each page N (from 1), and nothing when the prefix is "-".
// With -annots the pages' annotations are drawn over them as the page view
// draws those no plug-in handles (appearance, else a drawing of their
// entries; hidden and no-view ones left out).

#include <cairo.h>
#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "Libraries/AnnotAppearance/AnnotAppearance.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageDrawnBox.h"
#include "render/VqRenderApi.h"

namespace {

template <class F>
bool Sym(void* module, F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(module, name));
    return f != nullptr;
}

// The pixels of the pages, kept from one page to the next. A new mapping of
// 4 KB pages costs a page fault for each of them when the page is painted
// white (about 490 for an A4 page at 72 dpi, a fifth of a small file's time on
// a loaded machine); in blocks of 2 MB the kernel may back it with one huge
// page instead.
class PageBuffer {
public:
    PageBuffer() = default;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    ~PageBuffer() { Release(); }

    // Room for at least bytes, or null.
    unsigned char* Get(std::size_t bytes)
    {
        if (bytes <= size_)
            return data_;
        Release();
        constexpr std::size_t kBlock = std::size_t{2} << 20;
        const std::size_t size = (bytes + kBlock - 1) / kBlock * kBlock;
        // Mapped one block larger so that an aligned run of blocks lies inside.
        void* p = mmap(nullptr, size + kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        auto* start = static_cast<unsigned char*>(p);
        auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(start) + kBlock - 1) &
                                                         ~(kBlock - 1));
        if (aligned > start)
            munmap(start, static_cast<std::size_t>(aligned - start));
        if (std::size_t tail = static_cast<std::size_t>(start + size + kBlock - (aligned + size)))
            munmap(aligned + size, tail);
        madvise(aligned, size, MADV_HUGEPAGE);
        data_ = aligned;
        size_ = size;
        return data_;
    }

private:
    void Release()
    {
        if (data_)
            munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

bool WritePpm(cairo_surface_t* s, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A few large writes rather than one a row or two.
    static char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::string row(static_cast<std::size_t>(w) * 3, '\0');
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<char>(px[x] >> 16);
            row[3 * x + 1] = static_cast<char>(px[x] >> 8);
            row[3 * x + 2] = static_cast<char>(px[x]);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// The page's annotations over its picture: page space onto the w by h
// rectangle the box, turned by the page's Rotate, fills.
void DrawAnnots(const vq::appearance::FormRenderer& forms, VFRDocument rd, PDPage page, const ASFixedRect& box,
                int turns, int w, int h, cairo_t* cr)
{
    using namespace vq::hft;
    const double left = std::min(box.left, box.right) / 65536.0, right = std::max(box.left, box.right) / 65536.0;
    const double bottom = std::min(box.bottom, box.top) / 65536.0, top = std::max(box.bottom, box.top) / 65536.0;
    const double bw = right - left, bh = top - bottom;
    ASDoubleMatrix m{};
    switch (turns) {
    case 1: m = {0, h / bw, w / bh, 0, -bottom * w / bh, -left * h / bw}; break;
    case 2: m = {-w / bw, 0, 0, h / bh, right * w / bw, -bottom * h / bh}; break;
    case 3: m = {0, -h / bw, -w / bh, 0, top * w / bh, right * h / bw}; break;
    default: m = {w / bw, 0, 0, -h / bh, -left * w / bw, top * h / bh}; break;
    }
    try {
        const ASInt32 n = VqPDPageGetNumAnnots(page);
        for (ASInt32 k = 0; k < n; ++k) {
            // One that fails is passed over, as the page view passes it over.
            try {
                const CosObj annot = VqPDPageGetAnnot(page, k);
                if (VqPDAnnotIsValid(annot))
                    vq::appearance::DrawAnnotAppearance(forms, rd, annot, vq::appearance::AnnotShownOn::Screen, cr, m);
            } catch (const CVqException&) {
            }
        }
    } catch (const CVqException&) {
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int dpi = 72, first = 1, last = 1 << 30;
    bool annots = false;
    int i = 1;
    while (i + 1 < argc && argv[i][0] == '-' && argv[i][1]) {
        if (!std::strcmp(argv[i], "-annots")) {
            annots = true;
            ++i;
            continue;
        }
        if (!std::strcmp(argv[i], "-r"))
            dpi = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "-f"))
            first = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "-l"))
            last = std::atoi(argv[i + 1]);
        i += 2;
    }
    if (i + 2 != argc || dpi < 1) {
        std::fprintf(stderr, "usage: bench_render_pages [-r dpi] [-f first] [-l last] [-annots] file.pdf prefix\n");
        return 2;
    }
    const std::string file = argv[i], prefix = argv[i + 1];
    const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    void* core = dlopen((folder + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* render = dlopen((folder + "/libvprender.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    InitializeAppProc initApp = nullptr;
    ProvideCoreHFTProc provide = nullptr;
    VFR_InitLibraryProc init = nullptr;
    VFR_LoadDocumentProc loadDocument = nullptr;
    VFR_CloseDocumentProc closeDocument = nullptr;
    VFR_LoadPageExProc loadPage = nullptr;
    VFR_ClosePageProc closePage = nullptr;
    VFR_RenderPageProc renderPage = nullptr;
    vq::appearance::FormRenderer forms;
    if (!core || !render || !Sym(core, initApp, "InitializeApp") || !Sym(core, provide, "ProvideCoreHFT") ||
        !Sym(render, init, "VFR_InitLibrary") || !Sym(render, loadDocument, "VFR_LoadDocument") ||
        !Sym(render, closeDocument, "VFR_CloseDocument") || !Sym(render, loadPage, "VFR_LoadPageEx") ||
        !Sym(render, closePage, "VFR_ClosePage") || !Sym(render, renderPage, "VFR_RenderPage") ||
        !Sym(render, forms.loadForm, "VFR_LoadForm") || !Sym(render, forms.renderForm, "VFR_RenderForm") ||
        !Sym(render, forms.closeForm, "VFR_CloseForm")) {
        std::fprintf(stderr, "cannot load libvpdf.so and libvprender.so from %s\n", folder.c_str());
        return 1;
    }
    vq::hft::Bind(provide());
    initApp();
    init();
    forms.loadDocument = loadDocument;
    forms.closeDocument = closeDocument;
    using namespace vq::hft;
    int status = 0;
    PageBuffer pixels;
    // Closed also when the file is refused after it opened (a page tree that
    // cannot be read), so a run under the leak checker reports only what the
    // libraries keep.
    PDDoc doc = nullptr;
    VFRDocument rd = nullptr;
    try {
        VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
        // As the program opens files: an empty user password is tried first,
        // and a file that needs another one is refused instead of drawn from
        // undecrypted content.
        const PDAuthProc noPassword = [](PDDoc, void*) -> ASBool { return 0; };
        doc = VqPDDocOpenEx(path, nullptr, noPassword, nullptr, 1);
        VqASFileSysReleasePath(nullptr, path);
        rd = loadDocument(VqPDDocGetCosDoc(doc));
        const int pages = VqPDDocGetNumPages(doc);
        for (int n = std::max(first, 1); n <= std::min(last, pages); ++n) {
            PDPage page = VqPDDocAcquirePage(doc, n - 1);
            ASFixedRect box{};
            vq::PageDrawnBox(page, &box);
            const int turns = ((VqPDPageGetRotate(page) / 90) % 4 + 4) % 4;
            const double bw = std::abs(box.right - box.left) / 65536.0 * dpi / 72;
            const double bh = std::abs(box.top - box.bottom) / 65536.0 * dpi / 72;
            const int w = std::max(1, static_cast<int>(std::ceil((turns % 2 ? bh : bw) - 1e-3)));
            const int h = std::max(1, static_cast<int>(std::ceil((turns % 2 ? bw : bh) - 1e-3)));
            VFRPage rp = loadPage(rd, page);
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
            unsigned char* data = pixels.Get(static_cast<std::size_t>(stride) * h);
            cairo_surface_t* s = data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, w, h, stride)
                                      : cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            // A page whose size in pixels is fractional fills only that much
            // of the last pixel, as in pdftoppm, instead of being stretched
            // onto whole pixels (up to a pixel's drift across an A4 page).
            cairo_scale(cr, (turns % 2 ? bh : bw) / w, (turns % 2 ? bw : bh) / h);
            try {
                renderPage(cr, rp, 0, 0, w, h, 0, 0);
            } catch (const CVqException&) {
                status = 3;
            }
            if (annots)
                DrawAnnots(forms, rd, page, box, turns, w, h, cr);
            cairo_destroy(cr);
            if (prefix != "-")
                WritePpm(s, prefix + "-" + std::to_string(n) + ".ppm");
            cairo_surface_destroy(s);
            closePage(rp);
            VqPDPageRelease(page);
        }
        closeDocument(std::exchange(rd, nullptr));
        VqPDDocClose(std::exchange(doc, nullptr));
    } catch (const CVqException& e) {
        char text[256] = "";
        VqASGetErrorString(e.Code(), text, sizeof text - 1);
        std::fprintf(stderr, "%s cannot be opened: %s\n", file.c_str(), text);
        try {
            if (rd)
                closeDocument(rd);
            if (doc)
                VqPDDocClose(doc);
        } catch (const CVqException&) {
        }
        return 1;
    }
    // The process ends here; the modules' caches go with it, as pdftoppm's do.
    return status;
}
