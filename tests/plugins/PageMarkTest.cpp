// Pages of another PDF written as marks (Form XObjects), and Link
// annotations laid over marks.

#include <gtest/gtest.h>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPAction.h"
#include "plugins/marks/CPageMarkWriter.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/CTextState.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/support/RenderCompare.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using marks::CMarkWriter;
using marks::CPageMarkWriter;
using marks::CTextState;

// The content layer's element types.
constexpr ASInt32 kPathElement = 2;
// The values that VqPDEGetType is expected to return. The test casts each element to PDEObject and
// compares only these numbers.
constexpr ASInt32 kImageElement = 3;

// Three streams: the first ends without white space, the second holds an
// inline image whose data has zero bytes.
const std::string kFirst = "q 0 0 1 rg 10 10 m";
// The length 4 is passed because the image data starts with a zero byte. Built from the bare
// literal, the string would stop there and be empty. The four bytes are the 4 by 1 image at 8 bits
// a gray sample.
const std::string kSecond = std::string("q 200 0 0 100 50 50 cm BI /W 4 /H 1 /BPC 8 /CS /G ID ") +
                            std::string("\x00\xFF\x00\x80", 4) + " EI Q";
// Ends the path that the first stream began with "10 10 m": a blue triangle with corners (10,10),
// (100,150) and (40,180). The last Q closes the first stream's q, so the streams make sense only
// when joined in order.
const std::string kThird = "100 150 l 40 180 l f Q";

// A writer of source page `page` of `source` onto doc.
struct PageMark {
    // Runs the writer's setup in the order WriteToPage relies on: source file, target document,
    // state, source page, contents, then resources. Page numbers count from 0. The checks are
    // EXPECT because gtest's ASSERT macros return from the function, which a constructor does not
    // allow.
    PageMark(MarkDoc& doc, const std::string& source, ASInt32 page = 0)
    {
        EXPECT_TRUE(writer.Source().OpenFile(source.c_str()));
        writer.SetDocument(&doc.wrapper);
        writer.SetTextState(&state);
        state.SetAlignment(0, 1);  // left, bottom
        writer.SetSourcePage(page);
        EXPECT_TRUE(writer.LoadSourceContents(page));
        EXPECT_TRUE(writer.CopySourceResources());
    }
    // The writer works through a pointer to this state, so a test may still change scale or
    // alignment after construction, before it calls WriteToPage.
    CTextState state;
    CPageMarkWriter writer;
};

// The Form XObject named `name` on page index of doc.
CosObj FormOf(MarkDoc& doc, ASInt32 index, const std::string& name)
{
    const CosObj resources = VqCosDictGet(doc.PageDict(index), Atom("Resources"));
    return VqCosDictGet(VqCosDictGet(resources, Atom("XObject")), Atom(name.c_str()));
}

class PageMarks : public MarkTest {};

// Joins a page's three content streams into one form, then checks the bytes, how they parse and
// how they look when rendered.
TEST_F(PageMarks, FormKeepsEveryByteOfTheSourceStreams)
{
    // The page's Contents: its own stream (the first) and two more.
    MarkDoc source(MarkPages{{kFirst, "/Contents [101 0 R 50 0 R 51 0 R] /Resources << >>"}}, "", {},
                   {{50, "", kSecond}, {51, "", kThird}});
    const std::string sourcePath = source.Save("source.pdf");
    ASSERT_FALSE(sourcePath.empty());

    MarkDoc doc(MarkPages{{""}});
    PageMark mark(doc, sourcePath);
    // One newline goes between streams. Without it "10 10 m" and "q 200" would run together as
    // "mq", which is no operator.
    EXPECT_EQ(mark.writer.GetContents(0), kFirst + "\n" + kSecond + "\n" + kThird);
    ASSERT_TRUE(mark.writer.WriteToPage(0)) << mark.writer.GetErrorText();
    const CosObj form = FormOf(doc, 0, mark.writer.GetFormName());
    ASSERT_EQ(VqCosObjGetType(form), CosStream);
    EXPECT_EQ(StreamData(form), kFirst + "\n" + kSecond + "\n" + kThird);
    // The stored data is compressed, so the equality above also shows that StreamData hands back
    // the decoded bytes.
    EXPECT_EQ(Entry(form, "Filter"), "/FlateDecode");

    const CosObj resources = VqCosDictGet(form, Atom("Resources"));
    // Parses the form with its own Resources. The path starts before the image but is painted only
    // by the f in the third stream, so it comes second in the element list.
    const PDEContent parsed = VqPDEContentCreateFromCosObj(&form, &resources);
    ASSERT_NE(parsed, nullptr);
    std::vector<ASInt32> kinds;
    for (ASInt32 i = 0; i < VqPDEContentGetNumElems(parsed); ++i)
        kinds.push_back(VqPDEGetType(reinterpret_cast<PDEObject>(VqPDEContentGetElem(parsed, i))));
    // The element types are already copied into kinds, so nothing from the parsed content is used
    // after this release.
    VqPDERelease(reinterpret_cast<PDEObject>(parsed));
    EXPECT_EQ(kinds, (std::vector<ASInt32>{kImageElement, kPathElement})) << "the image, then the path over it";

    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's tools are missing";
    // The reference picture comes from qpdf laying the same source page over an empty one. Source
    // and target have the same page size, so the two renderings must agree in every pixel.
    MarkDoc blank(MarkPages{{""}});
    const std::string base = blank.Save("blank.pdf");
    const std::string overlaid = (doc.dir.path() / "overlaid.pdf").string();
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --overlay '" + sourcePath + "' -- '" + base + "' '" + overlaid + "'"));
    vqtest::RgbImage ours, theirs;
    ASSERT_TRUE(vqtest::RenderPage(path, 1, 50, (doc.dir.path() / "ours").string(), &ours));
    ASSERT_TRUE(vqtest::RenderPage(overlaid, 1, 50, (doc.dir.path() / "theirs").string(), &theirs));
    EXPECT_EQ(vqtest::DifferingPixels(ours, theirs), 0);
}

// Checks where the form lands on a 612 by 792 page, how repeated marks are ordered behind the
// page, and what happens when the source has no resources.
TEST_F(PageMarks, PlacementScalesAlignsAndStacks)
{
    const std::string content = "0 0 1 rg 0 0 200 100 re f";
    MarkDoc sources(MarkPages{{content, "/Resources << >>", "0 0 200 100"}, {content, "/Resources << >> /Rotate 90", "0 0 200 100"}});
    const std::string sourcePath = sources.Save("sources.pdf");
    ASSERT_FALSE(sourcePath.empty());

    // Finds the placed box by sending the source's 200 by 100 box through the form's Matrix. The
    // page content draws the form with a plain Do and no cm, so the Matrix alone holds scale, turn
    // and position. Values are 16.16 fixed point, hence the division by 65536 below.
    auto placedBox = [](MarkDoc& doc, ASInt32 page, const std::string& name) {
        const CosObj form = FormOf(doc, page, name);
        ASFixedMatrix m{};
        const CosObj matrix = VqCosDictGet(form, Atom("Matrix"));
        ASFixed* v[] = {&m.a, &m.b, &m.c, &m.d, &m.h, &m.v};
        for (ASInt32 i = 0; i < 6; ++i)
            *v[i] = VqCosFixedValue(VqCosArrayGet(matrix, i));
        const ASFixedRect box{0, 100 * ASFixedOne, 200 * ASFixedOne, 0};
        ASFixedRect placed{};
        VqASFixedMatrixTransformRect(&placed, &m, &box);
        return placed;
    };
    {
        SCOPED_TRACE("right and top at half size: the halved box is aligned");
        MarkDoc doc(MarkPages{{"page"}});
        PageMark mark(doc, sourcePath);
        // Scaling comes before alignment: 200 by 100 becomes 100 by 50, which then spans 512 to
        // 612 across and 742 to 792 up. Aligning the full-size box first would put its left edge
        // at 412.
        mark.state.SetFontSize(0.5, 0.5);
        mark.state.SetAlignment(1, 0);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const ASFixedRect placed = placedBox(doc, 0, mark.writer.GetFormName());
        EXPECT_NEAR(placed.left / 65536.0, 612 - 100, 0.01);
        EXPECT_NEAR(placed.right / 65536.0, 612, 0.01);
        EXPECT_NEAR(placed.bottom / 65536.0, 792 - 50, 0.01);
        EXPECT_NEAR(placed.top / 65536.0, 792, 0.01);
    }
    {
        SCOPED_TRACE("a source with Rotate 90 is placed upright, as it is shown: 100 wide, 200 high");
        MarkDoc doc(MarkPages{{"page"}});
        // Source page 1 is the second one, with Rotate 90. The quarter turn is part of the Matrix,
        // so the same 200 by 100 box comes out spanning 512 to 612 across and 592 to 792 up.
        PageMark mark(doc, sourcePath, 1);
        mark.state.SetAlignment(1, 0);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        const ASFixedRect placed = placedBox(doc, 0, mark.writer.GetFormName());
        EXPECT_NEAR(placed.left / 65536.0, 612 - 100, 0.01);
        EXPECT_NEAR(placed.right / 65536.0, 612, 0.01);
        EXPECT_NEAR(placed.bottom / 65536.0, 792 - 200, 0.01);
        EXPECT_NEAR(placed.top / 65536.0, 792, 0.01);
    }
    {
        SCOPED_TRACE("behind the page with a border; names after the page's own");
        MarkDoc doc(MarkPages{{"page", "/Resources << /XObject << /VqX0 20 0 R >> >>"}}, "", {},
                    {{20, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""}});
        PageMark mark(doc, sourcePath);
        mark.writer.SetUnderlay(true);
        mark.writer.SetBorderWidth(2);
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        // VqX0 is taken by the page's own form, so numbering goes on from 1, and the second write
        // takes the next free name again.
        EXPECT_EQ(mark.writer.GetFormName(), "VqX1");
        ASSERT_TRUE(mark.writer.WriteToPage(0));
        EXPECT_EQ(mark.writer.GetFormName(), "VqX2");
        const auto streams = doc.Streams(0);
        // Each write adds two streams, the form and then its border, in front of everything
        // already there. Two writes and the page's own stream make five, with the second mark
        // first and the page last, painted over both.
        ASSERT_EQ(streams.size(), 5u);
        EXPECT_EQ(streams[0], " q /RelativeColorimetric ri /VqGS1 gs /VqX2 Do Q ");
        // Searching with rfind from position 0 tests only how the stream begins; the border's path
        // after it is left open.
        EXPECT_EQ(streams[1].rfind(" q 0.000000 G 2.000000 w /VqGS1 gs ", 0), 0u) << streams[1];
        EXPECT_EQ(streams[2], " q /RelativeColorimetric ri /VqGS0 gs /VqX1 Do Q ");
        EXPECT_EQ(streams[4], "page");
        const std::string path = doc.Save();
        EXPECT_EQ(QpdfProblems(path), "");
    }
    {
        SCOPED_TRACE("a source page without resources anywhere cannot be written");
        MarkDoc bare(MarkPages{{content}});
        const std::string barePath = bare.Save("bare.pdf");
        MarkDoc doc(MarkPages{{"page"}});
        // Set up by hand, since PageMark's constructor expects the resource copy to succeed. Here
        // loading the contents works, the copy fails, and WriteToPage must then refuse and leave
        // the page's streams as they were.
        CPageMarkWriter writer;
        CTextState state;
        ASSERT_TRUE(writer.Source().OpenFile(barePath.c_str()));
        writer.SetDocument(&doc.wrapper);
        writer.SetTextState(&state);
        ASSERT_TRUE(writer.LoadSourceContents(0));
        EXPECT_FALSE(writer.CopySourceResources());
        EXPECT_FALSE(writer.WriteToPage(0));
        EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{"page"}));
    }
}

// One loaded source page is written behind three pages in turn, without loading it again between
// writes.
TEST_F(PageMarks, LetterheadShowsOnEveryPageWithItsText)
{
    MarkDoc letterhead(
        MarkPages{{"0.8 0 0 rg 0 742 612 50 re f BT /F1 24 Tf 200 755 Td (CONFIDENTIAL) Tj ET",
          "/Resources << /Font << /F1 20 0 R >> >>"},
         {""},
         {""}},
        "", {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
    const std::string letterheadPath = letterhead.Save("letterhead.pdf");
    ASSERT_FALSE(letterheadPath.empty());
    std::vector<MarkPage> pages;
    for (int k = 1; k <= 3; ++k)
        pages.push_back({"BT /F1 12 Tf 72 600 Td (Body of page " + std::to_string(k) + ") Tj ET",
                         "/Resources << /Font << /F1 20 0 R >> >>"});
    // Both files call their font F1, but here it is Times-Roman and in the letterhead Helvetica.
    // The form carries its own Resources, so the two names do not meet.
    MarkDoc doc(pages, "", {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}});
    PageMark mark(doc, letterheadPath);
    mark.writer.SetUnderlay(true);
    for (ASInt32 i = 0; i < 3; ++i)
        ASSERT_TRUE(mark.writer.WriteToPage(i)) << mark.writer.GetErrorText();
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::string text = PageText(path, k);
        EXPECT_NE(text.find("CONFIDENTIAL"), std::string::npos) << text;
        EXPECT_NE(text.find("Body of page " + std::to_string(k)), std::string::npos) << text;
    }
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "poppler's tools are missing";
    vqtest::RgbImage image;
    ASSERT_TRUE(vqtest::RenderPage(path, 2, 72, (doc.dir.path() / "p2").string(), &image));
    // At 72 dpi a pixel is one point. Row 20 lies at height 772, inside the band from 742 to 792,
    // and its red of 0.8 gives about 204. Column 20 is left of all text.
    const unsigned char* band = image.At(20, 20);
    EXPECT_GT(band[0], 150);
    EXPECT_LT(band[1], 60) << "the letterhead's red band at the top";
    const unsigned char* below = image.At(20, 200);
    EXPECT_GT(below[1], 200) << "white below it";
}

// Checks the annotation's target, rectangle and border, then the dash table, then that an empty
// action adds nothing.
TEST_F(PageMarks, LinksLieOverMarksWithTheirBorder)
{
    MarkDoc doc(MarkPages{{"page"}, {"page"}});
    marks::CBPAction action(doc.pd);
    ASSERT_TRUE(action.MakeURI("https://example.com/marked"));
    CTextState state;
    state.SetFontSize(20, 20);
    state.SetAlignment(0, 1);
    state.SetOffset(50, 60);
    marks::CTextMarkWriter writer;
    writer.SetDocument(&doc.wrapper);
    writer.SetTextState(&state);
    writer.SetText("Linked");
    writer.SetLinkAction(&action);
    writer.SetLinkBorderWidth(2);
    writer.SetLinkBorderDash(4);
    ASSERT_TRUE(writer.WriteToPage(0));
    const CosObj annots = VqCosDictGet(doc.PageDict(0), Atom("Annots"));
    ASSERT_EQ(VqCosArrayLength(annots), 1);
    const CosObj link = VqCosArrayGet(annots, 0);
    EXPECT_EQ(Entry(link, "Subtype"), "/Link");
    EXPECT_EQ(Entry(VqCosDictGet(link, Atom("A")), "URI"), "(https://example.com/marked)");
    // The link must cover the text as it was placed. Entries 0 and 2 of Rect are the left and
    // right edges, and the left one equals the horizontal offset of 50.
    const ASFixedRect& r = writer.GetMarkRect();
    const CosObj rect = VqCosDictGet(link, Atom("Rect"));
    EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(rect, 0)) / 65536.0, r.left / 65536.0, 0.01);
    EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(rect, 2)) / 65536.0, r.right / 65536.0, 0.01);
    EXPECT_NEAR(r.left / 65536.0, 50, 0.01);
    EXPECT_GT(r.right, r.left);
    // Two corner radii of 0, the width 2, then dash style 4: 3 on, 5 off.
    EXPECT_EQ(Entry(link, "Border"), "[0 0 2 [3 5]]");

    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
    const std::string urls = vqtest::CommandOutput("pdfinfo -url '" + path + "' 2>/dev/null");
    EXPECT_NE(urls.find("https://example.com/marked"), std::string::npos) << urls;

    struct Dash {
        ASInt32 style;
        std::vector<double> dashes;
    } table[] = {{0, {}}, {1, {3}}, {2, {2}}, {3, {2, 1}}, {4, {3, 5}}, {5, {2, 3}}};
    // Styles run from 0, a solid line with an empty array, to 5. Setting 6 afterwards must keep
    // the earlier choice. The length is asserted first so that the loop stays inside the array.
    for (const Dash& d : table) {
        SCOPED_TRACE(d.style);
        CMarkWriter w;
        w.SetLinkBorderDash(d.style);
        w.SetLinkBorderDash(6);  // ignored
        ASSERT_EQ(w.GetLinkBorder().dashArrayLen, static_cast<ASInt32>(d.dashes.size()));
        for (std::size_t i = 0; i < d.dashes.size(); ++i)
            EXPECT_EQ(w.GetLinkBorder().dashArray[i], static_cast<ASFixed>(d.dashes[i] * 65536));
    }

    // This action never gets a target. The writer keeps its other link settings from page 0, so
    // the missing annotation is due to the action alone.
    marks::CBPAction none(doc.pd);
    writer.SetLinkAction(&none);
    ASSERT_TRUE(writer.WriteToPage(1));
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(doc.PageDict(1), Atom("Annots"))), CosNull)
        << "no valid action, no annotation";
}

}  // namespace
}  // namespace plugintest
