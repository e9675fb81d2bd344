// Every page of files made by outside tools (Ghostscript, cairo through
// pdftocairo, qpdf in its QDF form) parses into an element tree, and the test fixtures,
// broken ones included, parse or fail without harm.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <zlib.h>

#include "core/pd/CVqPDPage.h"
#include "core/pd/CVqContentParser.h"
#include "core/pde/CVqPDEContent.h"
#include "tests/support/PdfBuilder.h"
#include "tests/core/pd/PageTestSupport.h"

namespace {

using vqtest::Succeeds;

// Three pages: text in two fonts with escapes, stroked and filled paths,
// curves, a clip inside a saved state, an image and a gray ramp.
constexpr const char* kPostScript = R"(%!PS
/Helvetica findfont 12 scalefont setfont
1 0 0 setrgbcolor 2 setlinewidth [3 2] 0 setdash
newpath 72 72 moveto 200 200 lineto 300 100 lineto closepath stroke
gsave 100 100 200 200 rectclip 0 0 1 setrgbcolor 50 50 300 300 rectfill grestore
0 setgray 72 700 moveto (Hello content parser) show
72 680 moveto (Parens \( \) and a backslash \\ too) show
gsave 300 300 translate 50 50 scale 4 4 8 [4 0 0 4 0 0] {<00ff00ff0f0f0f0f3333333355555555>} image grestore
showpage
/Times-Roman findfont 20 scalefont setfont
0.2 0.4 0.6 0.1 setcmykcolor
newpath 100 100 moveto 150 300 250 -50 400 200 curveto 400 400 lineto fill
72 500 moveto (Second page) show
0 1 9 { dup 0.1 mul setgray 40 mul 72 add 600 30 30 rectfill } for
showpage
72 72 moveto (Third page, one line) show
showpage
)";

class ContentRealFiles : public vqtest::PDPagesTest {
protected:
    // Pages that failed to parse, with the code raised.
    std::string ParseEveryPage(const std::string& path, bool* opened)
    {
        std::string failures;
        *opened = false;
        VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(),
                                                      nullptr);
        PDDoc doc = nullptr;
        char code[16] = "";
        try {
            doc = VqPDDocOpen(name, nullptr, nullptr, 0);
        } catch (const CVqException& e) {
            std::snprintf(code, sizeof code, "%X", e.Code());
        }
        VqASFileSysReleasePath(nullptr, name);
        if (!doc)
            return std::string("open raised ") + code;
        *opened = true;
        ASInt32 pages = 0;
        try {
            pages = VqPDDocGetNumPages(doc);
        } catch (const CVqException&) {
        }
        for (ASInt32 i = 0; i < pages; ++i) {
            PDPage page = nullptr;
            try {
                page = VqPDDocAcquirePage(doc, i);
                PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
                if (VqPDEContentGetNumElems(content) == 0)
                    failures += "page " + std::to_string(i) + " empty\n";
                VqPDPageReleasePDEContent(page, nullptr);
            } catch (const CVqException& e) {
                std::snprintf(code, sizeof code, "%X", e.Code());
                failures += "page " + std::to_string(i) + " raised " + code + "\n";
            }
            if (page)
                VqPDPageRelease(page);
        }
        VqPDDocClose(doc);
        return failures;
    }
};

TEST_F(ContentRealFiles, EveryPageOfFilesMadeByOutsideToolsParses)
{
    if (!Succeeds("gs --version") || !Succeeds("pdftocairo -v") || !Succeeds("qpdf --version"))
        GTEST_SKIP() << "gs, pdftocairo or qpdf missing";
    const std::string dir = dir_.str();
    std::ofstream(dir + "/pages.ps") << kPostScript;
    const std::string gs = dir + "/gs.pdf", cairo = dir + "/cairo.pdf", qpdf = dir + "/qpdf.pdf";
    ASSERT_TRUE(Succeeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + gs + " " + dir +
                         "/pages.ps"));
    ASSERT_TRUE(Succeeds("pdftocairo -pdf " + gs + " " + cairo));
    ASSERT_TRUE(Succeeds("qpdf --qdf --object-streams=disable " + gs + " " + qpdf));
    for (const std::string& path : {gs, cairo, qpdf}) {
        SCOPED_TRACE(path);
        bool opened = false;
        EXPECT_EQ(ParseEveryPage(path, &opened), "");
        EXPECT_TRUE(opened);
    }
}

// A page in fonts that give no widths and bring no program, neither of
// them a standard font's exact name, parses: each is measured by the
// standard font that stands in for it, where the widths it lacked refused
// the whole page.
TEST_F(ContentRealFiles, APageInFontsWithoutWidthsParses)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    b.Stream(4, "", "BT /F1 18 Tf 20 150 Td (Quarterly figures) Tj 0 -30 Td (page 500) Tj ET "
                    "BT /F2 14 Tf 20 60 Td (Second font) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /ZxqUnknownSans,Bold /Encoding /WinAnsiEncoding "
                "/FontDescriptor << /Type /FontDescriptor /FontName /ZxqUnknownSans,Bold /Flags 32 "
                "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Arial-BoldMT /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    const std::string path = dir_.str() + "/no-widths.pdf";
    std::ofstream(path, std::ios::binary) << b.Bytes();
    bool opened = false;
    EXPECT_EQ(ParseEveryPage(path, &opened), "");
    EXPECT_TRUE(opened);
    // Each text element has a box as wide as its text.
    VqASPathName name = VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
    PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    PDPage page = VqPDDocAcquirePage(doc, 0);
    PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
    const ASInt32 n = VqPDEContentGetNumElems(content);
    ASSERT_GE(n, 1);
    for (ASInt32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        ASFixedRect box{};
        ASSERT_TRUE(VqPDEElementGetBBox(VqPDEContentGetElem(content, i), &box));
        EXPECT_GT(box.right - box.left, 100 * 65536) << "the text's width";
    }
    VqPDPageReleasePDEContent(page, nullptr);
    VqPDPageRelease(page);
    VqPDDocClose(doc);
}

TEST_F(ContentRealFiles, FixturesParseOrFailWithoutHarm)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VQ_TEST_FIXTURES)) {
        if (entry.path().extension() != ".pdf")
            continue;
        SCOPED_TRACE(entry.path().string());
        bool opened = false;
        ParseEveryPage(entry.path().string(), &opened);
    }
}

// Decoded content far beyond what a file's length can hold through one
// filter (a stream deflated twice, or one stream named over and over in the
// page's array) is a bomb: a small file stops at a bound of its own size,
// long before the bound every content has.
TEST_F(ContentRealFiles, ContentFarBeyondItsFilesLengthIsTooComplex)
{
    const auto deflate = [](const std::string& in) {
        uLongf size = compressBound(static_cast<uLong>(in.size()));
        std::string out(size, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                            static_cast<uLong>(in.size()), 9),
                  Z_OK);
        out.resize(size);
        return out;
    };
    const std::string spaces(CVqContentParser::kMinContentBytes + (1 << 20), ' ');
    const std::string twice = deflate(deflate(spaces));
    const std::string once = deflate(std::string(1 << 20, ' '));
    std::string named;
    for (int i = 0; i < 20; ++i)
        named += "4 0 R ";
    const struct {
        const char* name;
        std::string contents, stream;
    } cases[] = {
        {"deflated twice", "4 0 R", "<< /Length " + std::to_string(twice.size()) +
                                        " /Filter [/FlateDecode /FlateDecode] >>\nstream\n" + twice + "\nendstream"},
        {"one stream named twenty times", "[" + named + "]",
         "<< /Length " + std::to_string(once.size()) + " /Filter /FlateDecode >>\nstream\n" + once + "\nendstream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + c.contents + " >>");
        b.Object(4, c.stream);
        b.Section("/Root 1 0 R");
        PDDoc doc = Open(b.Bytes());
        ASSERT_NE(doc, nullptr);
        PDPage page = VqPDDocAcquirePage(doc, 0);
        ASErrorCode code = 0;
        try {
            VqPDPageAcquirePDEContent(page, nullptr);
            VqPDPageReleasePDEContent(page, nullptr);
        } catch (const CVqException& e) {
            code = e.Code();
        }
        EXPECT_EQ(code, kVqErrTooComplex);
        VqPDPageRelease(page);
    }
}

}  // namespace
