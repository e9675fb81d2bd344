// Writes our rendering of a page, poppler's (pdftoppm) and their difference
// side by side into a PNG, and prints the share of pixels that differ by
// more than 64 in a channel, for whoever investigates a mismatch:
//
//   build/bin/vq_render_diff file.pdf [page (1-based)] [out.png] [dpi]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/render/RenderCompare.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.pdf [page] [out.png] [dpi]\n", argv[0]);
        return 2;
    }
    const std::string file = std::filesystem::absolute(argv[1]).string();
    const int page = argc > 2 ? std::atoi(argv[2]) : 1;
    const std::string out = argc > 3 ? argv[3] : "render-diff.png";
    const int dpi = argc > 4 ? std::atoi(argv[4]) : 72;

    auto& core = vqtest::CoreLibrary::Get();
    auto& renderer = vqtest::RenderLibrary::Get();
    if (!core.handle() || !renderer.handle) {
        std::fprintf(stderr, "cannot load libvpdf.so or libvprender.so from %s\n", VQ_TEST_BIN_DIR);
        return 1;
    }
    core.initialize();
    renderer.init();
    int rc = 1;
    try {
        PDDoc doc = vqtest::OpenPdfFile(file);
        if (!doc) {
            std::fprintf(stderr, "cannot open %s\n", file.c_str());
            return 1;
        }
        vqtest::TempDir dir("vq-render-diff");
        const vqtest::RgbImage ours = vqtest::RenderOurs(doc, page - 1, dpi);
        const vqtest::RgbImage theirs = vqtest::RenderPoppler(file, page, dpi, dir.str());
        vq::hft::VqPDDocClose(doc);
        std::printf("%.3f %% of the pixels differ (%dx%d against %dx%d); written to %s\n",
                    vqtest::MismatchShare(ours, theirs) * 100, ours.width, ours.height, theirs.width, theirs.height,
                    out.c_str());
        rc = vqtest::WriteSideBySide(ours, theirs, out) ? 0 : 1;
    } catch (const CVqException& e) {
        std::fprintf(stderr, "the core or the renderer raised 0x%08X\n", static_cast<unsigned>(e.Code()));
    }
    renderer.exit();
    core.terminate();
    return rc;
}
