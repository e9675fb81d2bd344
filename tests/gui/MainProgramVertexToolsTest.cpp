// The polygon, cloud and polygon line tools and the pencil in the program's
// own windows: each shape is placed with clicks of the display's mouse and
// finished with a double click, a pencil stroke is dragged. The saved file
// passes qpdf's check, and in a second run each comment holds the entries
// it was made with and our page view draws it as poppler draws the file.
// The page with the shapes is kept as
// build-asan/screenshots/VeltoPDF-vertex-tools.png, a polygon in progress
// as VeltoPDF-polygon-in-progress.png.

#include <string>
#include <utility>
#include <vector>

#include <wx/uiaction.h>

#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"

namespace {

using plugintest::Entry;
using namespace vq::hft;

// Each tool is driven in one session and its result read back in another, so the checks see what
// reached the file and not what the first session held in memory. One table of shapes serves both
// halves: it supplies the clicks at first and the expected entries later. The halves are matched
// by position, so comments must stand on the page in the order they were drawn, with the pencil
// stroke last.
constexpr const char* kVertexCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kVertexDrawingButton = "AVRibbon:Review:Comment:DrawingTools:Default";
constexpr const char* kVertexPencilButton = "AVRibbon:Review:Comment:PencilTools:Default";

// Keeps the page's annotation order and leaves out Popup annotations, which would otherwise shift
// the indexes the test uses to pair comments with shapes.
std::vector<CosObj> VertexToolComments(PDPage page)
{
    std::vector<CosObj> comments;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) != VqASAtomFromString("Popup"))
            comments.push_back(VqPDPageGetAnnot(page, i));
    return comments;
}

// Takes page coordinates, which ScreenOf turns into a screen point. The pointer's move is settled
// before the double click, so the view has handled the new position when the buttons arrive.
void DoubleClickOnPage(guitest::CommentSession& s, double x, double y)
{
    wxUIActionSimulator person;
    person.MouseMove(s.ScreenOf(x, y));
    guitest::Settle();
    person.MouseDblClick();
    guitest::Settle();
}

using MainProgramVertexTools = guitest::CommentToolCheck;

TEST_F(MainProgramVertexTools, ShapesPlacedVertexByVertexAndPencilStrokesAreSavedAndDrawnAsPopplerDrawsThem)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    // The last three fields are written as Entry returns them: names with a slash, strings in
    // parentheses, and "absent" for a missing key.
    struct Shape {
        const char* element;
        const char* tool;
        std::vector<std::pair<double, double>> vertices;  // the last one double clicked
        const char* subtype;
        const char* subject;
        const char* intent;
    };
    // Polygon and Cloud share subtype and subject; the intent alone tells them apart in these
    // entries.
    const std::vector<Shape> shapes = {
        {"AVRibbon:Review:Comment:DrawingTools:Polygon", "Polygon", {{80, 680}, {240, 690}, {200, 560}, {100, 580}},
         "/Polygon", "(Polygon)", "absent"},
        {"AVRibbon:Review:Comment:DrawingTools:Cloud", "Cloud", {{320, 680}, {520, 680}, {480, 540}, {340, 560}},
         "/Polygon", "(Polygon)", "/PolygonCloud"},
        {"AVRibbon:Review:Comment:DrawingTools:PolyLine", "PolyLine", {{80, 480}, {160, 400}, {240, 470}, {300, 380}},
         "/PolyLine", "(Polygon Line)", "absent"},
    };
    {
        // The inner scope ends this session before the second one opens the same file.
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.ShowReviewTab();
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.tool);
            ASSERT_TRUE(s.Choose(kVertexCommentPanel, shape.element, kVertexDrawingButton));
            EXPECT_EQ(s.ActiveTool(), shape.tool);
            // Stops one short of the end: four vertices give three single clicks, and the double
            // click places the fourth.
            for (std::size_t i = 0; i + 1 < shape.vertices.size(); ++i)
                s.Click(shape.vertices[i].first, shape.vertices[i].second);
            // Comparing addresses works because the loop variable is a reference into the vector;
            // a copy would never match.
            if (&shape == &shapes.front()) {
                // The placed edges and the band to the pointer, as the user
                // sees them before finishing.
                wxUIActionSimulator().MouseMove(s.ScreenOf(150, 520));
                guitest::Settle();
                EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-polygon-in-progress"));
            }
            DoubleClickOnPage(s, shape.vertices.back().first, shape.vertices.back().second);
            EXPECT_EQ(s.ActiveTool(), "Hand") << "a shape hands back to the default tool";
        }
        ASSERT_TRUE(s.Choose(kVertexCommentPanel, "AVRibbon:Review:Comment:PencilTools:Ink", kVertexPencilButton));
        EXPECT_EQ(s.ActiveTool(), "Ink");
        s.Drag(360, 460, 520, 360);
        EXPECT_EQ(s.ActiveTool(), "Ink") << "the pencil stays";
        s.Repaint();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-vertex-tools"));
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const std::vector<CosObj> comments = VertexToolComments(page);
    // Three shapes and one stroke make four. The check must stop the test on a mismatch, as the
    // indexing and back() below rely on the count.
    ASSERT_EQ(comments.size(), shapes.size() + 1);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& shape = shapes[i];
        SCOPED_TRACE(shape.tool);
        const CosObj annot = comments[i];
        EXPECT_EQ(Entry(annot, "Subtype"), shape.subtype);
        EXPECT_EQ(Entry(annot, "Subj"), shape.subject);
        EXPECT_EQ(Entry(annot, "IT"), shape.intent);
        EXPECT_EQ(Entry(annot, "F"), "4");
        const CosObj vertices = VqCosDictGet(annot, VqASAtomFromString("Vertices"));
        // Vertices is a flat list of x and y in turn: four points give eight numbers, and point 2
        // sits at indexes 4 and 5.
        ASSERT_EQ(VqCosArrayLength(vertices), static_cast<ASInt32>(2 * shape.vertices.size()));
        for (std::size_t k = 0; k < shape.vertices.size(); ++k) {
            const auto at = static_cast<ASInt32>(2 * k);
            // Fixed values carry 16 fraction bits, so 80 is held as 5242880 and dividing by 65536
            // restores it. The tolerance of one point leaves room for clicks landing on whole
            // pixels.
            EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(vertices, at)) / 65536.0, shape.vertices[k].first, 1.0);
            EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(vertices, at + 1)) / 65536.0, shape.vertices[k].second, 1.0);
        }
        EXPECT_NE(Entry(annot, "AP"), "absent") << "the appearance follows the entries";
        const double share = s.DifferingShareInside(s.DeviceRectOf(annot, 4), file, dir.path() / "poppler");
        // A negative share would slip under the upper limit, so it is ruled out separately.
        EXPECT_GE(share, 0);
        EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    }
    const CosObj ink = comments.back();
    EXPECT_EQ(Entry(ink, "Subtype"), "/Ink");
    EXPECT_EQ(Entry(ink, "Subj"), "(Pencil)");
    const CosObj list = VqCosDictGet(ink, VqASAtomFromString("InkList"));
    // InkList holds one inner array for each stroke, and a single drag must give exactly one.
    ASSERT_EQ(VqCosArrayLength(list), 1);
    const CosObj path = VqCosArrayGet(list, 0);
    // Six numbers are three points, so the path must hold more than its two ends.
    ASSERT_GE(VqCosArrayLength(path), 6);
    EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(path, 0)) / 65536.0, 360, 1.0) << "the stroke starts at the press";
    EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(path, 1)) / 65536.0, 460, 1.0);
    EXPECT_NE(Entry(ink, "AP"), "absent");
    const double share = s.DifferingShareInside(s.DeviceRectOf(ink, 4), file, dir.path() / "poppler");
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    // Balances the acquire above, once the last comment of the page has been read.
    VqPDPageRelease(page);
}

}  // namespace
