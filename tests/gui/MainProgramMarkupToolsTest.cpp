// The highlight, cross-out and underline tools in the program's own windows,
// on a page whose text the core writes in a standard font: each tool is
// chosen from the Review tab's Highlight button, marks one line with a drag
// that starts in the text and three lines with a rubber band that starts
// beside them, and stays chosen. The saved file passes qpdf's check, its
// text is what the core wrote, and in a second run each comment holds its
// entries and our page view draws it as poppler draws the file. The page
// with the three kinds is kept as build-asan/screenshots/VeltoPDF-markup.png.

#include <string>
#include <utility>
#include <vector>

#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"

namespace {

using plugintest::Entry;
using namespace vq::hft;

constexpr const char* kMarkupCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kMarkupHighlightButton = "AVRibbon:Review:Comment:Highlight";

// One block of text a tool, all within the view's first screen: a line,
// then three lines 14 apart, from y top down.
constexpr int kMarkupBlockTops[] = {760, 640, 520};
std::vector<std::pair<std::string, int>> MarkupPageLines()
{
    std::vector<std::pair<std::string, int>> lines;
    for (int top : kMarkupBlockTops) {
        lines.push_back({"Marked passages stay readable", top});
        lines.push_back({"The first of three lines", top - 40});
        lines.push_back({"runs on to the second line", top - 54});
        lines.push_back({"and ends on the third", top - 68});
    }
    return lines;
}

// The page's comments, without the Popups the program pairs them with.
std::vector<CosObj> MarkupComments(PDPage page)
{
    std::vector<CosObj> comments;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) != VqASAtomFromString("Popup"))
            comments.push_back(VqPDPageGetAnnot(page, i));
    return comments;
}

// The lowest and highest y of an annotation's quadrilaterals, and their count.
struct MarkupQuadSpan {
    double bottom = 1e9, top = -1e9;
    int count = 0;
};
MarkupQuadSpan MarkupQuadSpanOf(CosObj annot)
{
    MarkupQuadSpan span;
    const CosObj qp = VqCosDictGet(annot, VqASAtomFromString("QuadPoints"));
    for (ASInt32 i = 0; i + 8 <= VqCosArrayLength(qp); i += 8) {
        ++span.count;
        for (ASInt32 k = 1; k < 8; k += 2) {
            const double y = VqCosFixedValue(VqCosArrayGet(qp, i + k)) / 65536.0;
            span.bottom = std::min(span.bottom, y);
            span.top = std::max(span.top, y);
        }
    }
    return span;
}

class MainProgramMarkupTools : public guitest::CommentToolCheck {
protected:
    void SetUp() override
    {
        guitest::CommentToolCheck::SetUp();
        // A blank page: its text comes from the core in the first run.
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        b.Stream(4, "", "");
        b.Section("/Root 1 0 R");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b.Bytes();
    }
};

TEST_F(MainProgramMarkupTools, EachToolMarksOneLineAndThreeLinesThatPopplerDrawsAlikeOverUnchangedText)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty() ||
        vqtest::CommandOutput("pdftotext -v 2>&1").empty())
        GTEST_SKIP() << "pdftoppm, pdftotext or qpdf is not installed";
    struct Tool {
        const char* element;
        const char* type;
        const char* subject;
        const char* flags;
    };
    const Tool tools[] = {
        {"AVRibbon:Review:Comment:Highlight:Highlight", "Highlight", "(Highlight)", "4"},
        {"AVRibbon:Review:Comment:Highlight:CrossOut", "StrikeOut", "(Cross-Out)", "4"},
        {"AVRibbon:Review:Comment:Highlight:Underline", "Underline", "(Underline)", "4"},
    };
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        ASSERT_TRUE(plugintest::WriteHelveticaLines(page, MarkupPageLines()));
        VqPDPageRelease(page);
        s.Repaint();
        s.ShowReviewTab();
        // Each tool on a block of its own: the one line's words from a press
        // in "Marked" on, and the three lines under a rubber band.
        for (std::size_t k = 0; k < 3; ++k) {
            const Tool& tool = tools[k];
            const int top = kMarkupBlockTops[k];
            SCOPED_TRACE(tool.type);
            ASSERT_TRUE(s.Choose(kMarkupCommentPanel, tool.element, kMarkupHighlightButton));
            EXPECT_EQ(s.ActiveTool(), tool.type);
            s.Drag(74, top + 4, 300, top + 4);
            s.Drag(40, top - 28, 360, top - 74);
            EXPECT_EQ(s.ActiveTool(), tool.type) << "the tool stays for the next passage";
        }
        // The split button chooses the tool chosen last.
        ASSERT_TRUE(s.Choose(kMarkupCommentPanel, kMarkupHighlightButton));
        EXPECT_EQ(s.ActiveTool(), "Underline");
        s.Repaint();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-markup"));
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;
    std::string text;
    for (const auto& [line, y] : MarkupPageLines())
        text += line + "\n";
    EXPECT_EQ(vqtest::CommandOutput("pdftotext -raw '" + file.string() + "' -"), text + "\f");

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const std::vector<CosObj> comments = MarkupComments(page);
    ASSERT_EQ(comments.size(), 6u);
    for (std::size_t i = 0; i < comments.size(); ++i) {
        const Tool& tool = tools[i / 2];
        const bool oneLine = i % 2 == 0;
        SCOPED_TRACE(std::string(tool.type) + (oneLine ? " over one line" : " over three lines"));
        const CosObj annot = comments[i];
        EXPECT_EQ(Entry(annot, "Subtype"), std::string("/") + tool.type);
        EXPECT_EQ(Entry(annot, "Subj"), tool.subject);
        EXPECT_EQ(Entry(annot, "F"), tool.flags);
        EXPECT_EQ(Entry(annot, "CreationDate").rfind("(D:", 0), 0u);
        EXPECT_NE(Entry(annot, "T"), "absent");
        EXPECT_NE(Entry(annot, "AP"), "absent");
        const MarkupQuadSpan span = MarkupQuadSpanOf(annot);
        const double top = kMarkupBlockTops[i / 2];
        if (oneLine) {
            EXPECT_GE(span.count, 2);
            EXPECT_GT(span.bottom, top - 10);
            EXPECT_LT(span.top, top + 15);
        } else {
            EXPECT_EQ(span.count, 16) << "every word of the three lines";
            EXPECT_LT(span.bottom, top - 68);
            EXPECT_GT(span.top, top - 40);
            EXPECT_LT(span.top, top - 20);
        }
        // Our view and poppler draw the markup alike, but for the partly
        // covered pixels of its edges. The view anchors an appearance on
        // whole pixels, so a line thinner than a pixel may fall in the next
        // row: up to one row of the rectangle's pixels (the renderer itself
        // is held to poppler's drawing more closely in test_plugins).
        const AVDevRect rect = s.DeviceRectOf(annot, 4);
        const double share = s.DifferingShareInside(rect, file, dir.path() / "poppler", true);
        const double row = 1.0 / (rect.bottom - rect.top);
        EXPECT_GE(share, 0);
        EXPECT_LE(share, std::string(tool.type) == "Highlight" ? 0.02 : row * (oneLine ? 1 : 3) + 0.02)
            << share * 100 << " % of the pixels differ";
    }
    VqPDPageRelease(page);
}

}  // namespace
