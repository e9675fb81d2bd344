// Every page of files made by outside tools (Ghostscript, cairo through
// pdftocairo, qpdf in its QDF form) parses into an element tree, and the test fixtures,
// broken ones included, parse or fail without harm.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/pd/CVqPDPage.h"
#include "core/pde/CVqPDEContent.h"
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

}  // namespace
