// The optimizer with the dialog's first settings (nothing removed, images
// at 50 %) on files that outside programs make: Ghostscript's and groff's
// text, qpdf's compact rewrite of Ghostscript's, img2pdf's photographs, PNG
// images (one of them on three pages) and many small images drawn at 72
// pixels per inch, and Ghostscript's rewrite of the photographs. Every copy
// passes qpdf's check, reads the same words and is no larger than its
// input; text is no larger than qpdf's compact rewrite of it.

#include "tests/plugins/OptimizerFixture.h"

#include <sstream>
#include <utility>

namespace plugintest {
namespace optimizer_test {

namespace {

struct OutsideFile {
    const char* name;
    // Shell commands run in the test's folder that leave in.pdf.
    std::string make;
    bool samePixels;  // the pages draw exactly as the input's
    bool qpdfBar = false;  // no larger than qpdf's compact rewrite
    int images = -1;       // image objects the copy holds (-1: not counted)
};

std::string TextPostScript()
{
    std::string ps = "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    for (int page = 0; page < 3; ++page) {
        for (int line = 0; line < 50; ++line)
            ps += "72 " + std::to_string(740 - 13 * line) + " moveto (Page " + std::to_string(page + 1) + " line " +
                  std::to_string(line + 1) + " of a plain report, words to find again) show\n";
        ps += "showpage\n";
    }
    return ps;
}

// qpdf's QDF text of a file with the first page's Resources moved onto the
// Pages node, where groff writes them; empty when the text is not laid out
// as qpdf lays it (one key a line, nested entries two spaces further in).
std::string ResourcesMovedToPagesNode(std::string qdf)
{
    const std::size_t type = qdf.find("  /Type /Page\n");
    const std::size_t page = qdf.rfind(" obj\n<<\n", type);
    const std::size_t from = qdf.find("  /Resources <<\n", page);
    if (type == std::string::npos || page == std::string::npos || from == std::string::npos || from > type)
        return {};
    const std::size_t to = qdf.find("\n  >>\n", from) + 6;
    const std::string resources = qdf.substr(from, to - from);
    qdf.erase(from, to - from);
    const std::size_t pages = qdf.rfind(" obj\n<<\n", qdf.find("  /Type /Pages\n"));
    if (pages == std::string::npos)
        return {};
    return qdf.insert(pages + 8, resources);
}

// The widths of the images pdfimages lists, by page (from 1).
std::vector<std::pair<int, int>> ImageWidths(const std::string& pdf)
{
    std::istringstream list(vqtest::CommandOutput("pdfimages -list '" + pdf + "'"));
    std::vector<std::pair<int, int>> widths;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int page = 0;
        int number = 0;
        std::string type;
        int width = 0;
        if (fields >> page >> number >> type >> width && type == "image")
            widths.emplace_back(page, width);
    }
    return widths;
}

}  // namespace

TEST_F(OptimizerTest, AnImageThePageInheritsFromItsPagesNodeShrinksAndStaysOnThePage)
{
    // Ghostscript's photographs, the first page's resources then moved up to
    // the Pages node; the second page keeps its own.
    const fs::path folder = dir.path();
    ASSERT_TRUE(vqtest::CommandSucceeds(
        "cd '" + folder.string() +
        "' && convert -size 1200x900 plasma:fractal -seed 3 -quality 90 -density 300 -units PixelsPerInch a.jpg && "
        "convert -size 1200x900 gradient:'#204080-#f0a040' -quality 90 -density 300 -units PixelsPerInch b.jpg && "
        "img2pdf a.jpg b.jpg -o im.pdf && gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o gs.pdf im.pdf && "
        "qpdf --qdf --object-streams=disable gs.pdf gs.qdf"));
    std::ifstream qdfIn(folder / "gs.qdf", std::ios::binary);
    const std::string moved =
        ResourcesMovedToPagesNode(std::string(std::istreambuf_iterator<char>(qdfIn), std::istreambuf_iterator<char>()));
    ASSERT_FALSE(moved.empty());
    std::ofstream(folder / "moved.qdf", std::ios::binary) << moved;
    ASSERT_TRUE(vqtest::CommandSucceeds("cd '" + folder.string() +
                                        "' && fix-qdf moved.qdf > fixed.qdf && qpdf fixed.qdf in.pdf"));
    const std::string source = (folder / "in.pdf").string();
    const std::string copy = (folder / "out.pdf").string();
    {
        const PDDoc input = OpenDoc(source);
        ASSERT_NE(input, nullptr);
        const PDPage first = VqPDDocAcquirePage(input, 0);
        const CosObj page = VqPDPageGetCosObj(first);
        EXPECT_TRUE(Null(Get(page, "Resources"))) << "the fixture's first page has no resources of its own";
        EXPECT_FALSE(Null(Get(Get(Get(page, "Parent"), "Resources"), "XObject")));
        VqPDPageRelease(first);
        VqPDDocClose(input);
    }
    const std::vector<std::pair<int, int>> before = ImageWidths(source);
    ASSERT_EQ(before, (std::vector<std::pair<int, int>>{{1, 1200}, {2, 1200}}));

    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, optimizer::kDefaultDialogPercent);
    std::string error;
    ASSERT_TRUE(OptimizeCopy(source, copy, &error)) << error;

    const std::string check = vqtest::CommandOutput("qpdf --check '" + copy + "' 2>&1; echo exit $?");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
    const std::vector<std::pair<int, int>> after = ImageWidths(copy);
    ASSERT_EQ(after.size(), 2u) << "each page still draws its photograph";
    for (const auto& [page, width] : after) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_LT(width, 1200);
    }
    for (int p = 1; p <= 2; ++p) {
        vqtest::RgbImage was;
        vqtest::RgbImage now;
        ASSERT_TRUE(vqtest::RenderPage(source, p, 36, (folder / "was").string(), &was));
        ASSERT_TRUE(vqtest::RenderPage(copy, p, 36, (folder / "now").string(), &now));
        EXPECT_LE(vqtest::DifferingPixels(now, was), was.width * was.height / 50) << "page " << p;
    }
}

TEST_F(OptimizerTest, FilesOfOutsideProgramsComeOutSoundAndNoLarger)
{
    std::ofstream(dir.path() / "text.ps") << TextPostScript();
    const std::string gsText = "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o in.pdf text.ps";
    const std::string photos =
        "convert -size 1200x900 plasma:fractal -seed 3 -quality 90 -density 300 -units PixelsPerInch a.jpg && "
        "convert -size 1200x900 gradient:'#204080-#f0a040' -quality 90 -density 300 -units PixelsPerInch b.jpg";
    const std::vector<OutsideFile> files = {
        {"text by Ghostscript", gsText, true, true},
        {"text rewritten by qpdf with object streams",
         gsText + " && mv in.pdf gs.pdf && qpdf --object-streams=generate --compress-streams=y gs.pdf in.pdf", true,
         true},
        {"text by groff",
         "for p in $(seq 60); do printf '.PP\\nParagraph %s of a plain report, words to find again.\\n' $p; done "
         "> r.ms && { groff -ms -Tpdf r.ms > in.pdf; }",
         true, true},
        {"photographs by img2pdf", photos + " && img2pdf a.jpg b.jpg -o in.pdf", false},
        {"a PNG drawing by img2pdf",
         "convert -size 900x600 xc:white -fill '#c03030' -draw 'circle 450,300 450,500' -density 300 -units "
         "PixelsPerInch c.png && img2pdf c.png -o in.pdf",
         false},
        {"a PNG drawing img2pdf embeds once per page",
         "convert -size 900x600 xc:white -fill '#c03030' -draw 'circle 450,300 450,500' -density 300 -units "
         "PixelsPerInch c.png && img2pdf c.png c.png c.png -o in.pdf",
         false, false, 1},
        {"small images at 72 pixels per inch by img2pdf",
         "for i in 1 2 3 4 5 6; do convert -size 32x32 plasma:fractal -seed $i -density 72 -units PixelsPerInch "
         "-depth 8 -alpha off s$i.png; done && img2pdf s1.png s2.png s3.png s4.png s5.png s6.png -o in.pdf",
         true},
        {"photographs rewritten by Ghostscript",
         photos + " && img2pdf a.jpg b.jpg -o im.pdf && gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite "
                  "-dPDFSETTINGS=/prepress -o in.pdf im.pdf",
         false},
    };
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, optimizer::kDefaultDialogPercent);
    for (const OutsideFile& file : files) {
        SCOPED_TRACE(file.name);
        const std::string folder = dir.path().string();
        ASSERT_TRUE(vqtest::CommandSucceeds("cd '" + folder + "' && rm -f in.pdf && " + file.make));
        const std::string source = folder + "/in.pdf";
        const std::string copy = folder + "/out.pdf";
        std::string error;
        ASSERT_TRUE(OptimizeCopy(source, copy, &error)) << error;

        const std::string check = vqtest::CommandOutput("qpdf --check '" + copy + "' 2>&1; echo exit $?");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
        EXPECT_EQ(vqtest::CommandOutput("pdftotext '" + copy + "' -"),
                  vqtest::CommandOutput("pdftotext '" + source + "' -"));
        EXPECT_LE(fs::file_size(copy), fs::file_size(source));
        if (file.qpdfBar) {
            ASSERT_TRUE(vqtest::CommandSucceeds("cd '" + folder + "' && qpdf --object-streams=generate "
                                                "--compress-streams=y --recompress-flate in.pdf qpdf.pdf"));
            EXPECT_LE(fs::file_size(copy), fs::file_size(folder + "/qpdf.pdf"));
        }
        if (file.images >= 0) {
            const std::string info = vqtest::CommandOutput("mutool info '" + copy + "'");
            EXPECT_NE(info.find("Images (" + std::to_string(file.images) + "):"), std::string::npos) << info;
        }
        const PDDoc input = OpenDoc(source);
        ASSERT_NE(input, nullptr);
        const int pages = VqPDDocGetNumPages(input);
        VqPDDocClose(input);
        for (int p = 1; p <= pages && file.samePixels; ++p) {
            vqtest::RgbImage was;
            vqtest::RgbImage now;
            ASSERT_TRUE(vqtest::RenderPage(source, p, 72, folder + "/src", &was));
            ASSERT_TRUE(vqtest::RenderPage(copy, p, 72, folder + "/copy", &now));
            EXPECT_EQ(vqtest::DifferingPixels(now, was, 0), 0) << "page " << p;
        }
    }
}

}  // namespace optimizer_test
}  // namespace plugintest
