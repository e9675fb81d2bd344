// The rectangle, oval, line and arrow tools in the program's own windows:
// each is chosen from the Review tab's drawing button and dragged on the
// page with the display's mouse; a further rectangle is focused with a click
// and deleted with the Delete key. The saved file passes qpdf's check, and
// in a second run each comment holds the entries it was made with and our
// page view draws it as poppler draws the file. The Review tab with the
// shapes is kept as build-asan/screenshots/VeltoPDF-review-tab.png, the
// drawing button's drop-down as VeltoPDF-drawing-tools.png.

#include <string>
#include <vector>

#include <wx/ribbon/buttonbar.h>
#include <wx/uiaction.h>

#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"

namespace {

using plugintest::Entry;
using namespace vq::hft;

constexpr const char* kReviewCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kReviewDrawingButton = "AVRibbon:Review:Comment:DrawingTools:Default";

// The page's comments, without the Popups the program pairs them with.
std::vector<CosObj> CommentsWithoutPopups(PDPage page)
{
    std::vector<CosObj> comments;
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
        if (VqPDAnnotGetSubtype(VqPDPageGetAnnot(page, i)) != VqASAtomFromString("Popup"))
            comments.push_back(VqPDPageGetAnnot(page, i));
    return comments;
}

using MainProgramCommentTools = guitest::CommentToolCheck;

TEST_F(MainProgramCommentTools, ShapesDrawnWithTheToolsAreSavedWithTheirEntriesAndDrawnAsPopplerDrawsThem)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    struct Shape {
        const char* element;
        const char* tool;
        double x1, y1, x2, y2;  // the drag, in page points
        const char* subtype;
        const char* subject;
        const char* intent;
        bool line;  // L holds the drag's points, start first
        const char* endings;
    };
    const std::vector<Shape> shapes = {
        {"AVRibbon:Review:Comment:DrawingTools:Square", "Square", 80, 660, 230, 560, "/Square", "(Rectangle)",
         "absent", false, "absent"},
        {"AVRibbon:Review:Comment:DrawingTools:Circle", "Circle", 320, 660, 500, 540, "/Circle", "(Oval)", "absent",
         false, "absent"},
        {"AVRibbon:Review:Comment:DrawingTools:Line", "Line", 80, 480, 250, 400, "/Line", "(Line)", "absent",
         true, "[/None /None]"},
        // Dragged from lower right to upper left: L keeps the drag's order.
        {"AVRibbon:Review:Comment:DrawingTools:Arrow", "Arrow", 500, 300, 320, 440, "/Line", "(Line)", "/LineArrow",
         true, "[/None /OpenArrow]"},
    };
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.ShowReviewTab();
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.tool);
            ASSERT_TRUE(s.Choose(kReviewCommentPanel, shape.element, kReviewDrawingButton));
            EXPECT_EQ(s.ActiveTool(), shape.tool);
            s.Drag(shape.x1, shape.y1, shape.x2, shape.y2);
            EXPECT_EQ(s.ActiveTool(), "Hand") << "a shape hands back to the default tool";
        }
        // The drawing button's drop-down: its heading, then its seven tools
        // (kept as VeltoPDF-drawing-tools.png).
        vq::ui::KitElement* drawing = s.KitOf(kReviewCommentPanel, kReviewDrawingButton);
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(drawing->Text(), "Arrow") << "the tool chosen last";
        const std::unique_ptr<wxMenu> menu = s.run.ui.Frame()->Ribbon()->BuildDropDown(*drawing);
        ASSERT_EQ(menu->GetMenuItemCount(), 8u);
        EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText().utf8_string(), "Drawing Tools");
        EXPECT_FALSE(menu->FindItemByPosition(0)->IsEnabled());
        EXPECT_TRUE(s.ShowDropDown(*drawing, "VeltoPDF-drawing-tools"));
        // The split button now chooses the arrow again.
        ASSERT_TRUE(s.Choose(kReviewCommentPanel, kReviewDrawingButton));
        EXPECT_EQ(s.ActiveTool(), "Arrow");

        // A rectangle more, focused with a click and deleted with the key.
        ASSERT_TRUE(s.Choose(kReviewCommentPanel, "AVRibbon:Review:Comment:DrawingTools:Square", kReviewDrawingButton));
        s.Drag(300, 520, 450, 470);
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        EXPECT_EQ(CommentsWithoutPopups(page).size(), 5u);
        s.Click(375, 520);
        s.Key(WXK_DELETE);
        EXPECT_EQ(CommentsWithoutPopups(page).size(), 4u) << "Delete removes the focused comment";
        VqPDPageRelease(page);
        s.Repaint();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-review-tab"));
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    const std::vector<CosObj> comments = CommentsWithoutPopups(page);
    ASSERT_EQ(comments.size(), shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& shape = shapes[i];
        SCOPED_TRACE(shape.tool);
        const CosObj annot = comments[i];
        EXPECT_EQ(Entry(annot, "Subtype"), shape.subtype);
        EXPECT_EQ(Entry(annot, "Subj"), shape.subject);
        EXPECT_EQ(Entry(annot, "IT"), shape.intent);
        EXPECT_EQ(Entry(annot, "F"), "4");
        EXPECT_EQ(Entry(annot, "CreationDate").rfind("(D:", 0), 0u);
        EXPECT_NE(Entry(annot, "T"), "absent");
        if (shape.line) {
            const CosObj line = VqCosDictGet(annot, VqASAtomFromString("L"));
            ASSERT_EQ(VqCosArrayLength(line), 4);
            const double drag[] = {shape.x1, shape.y1, shape.x2, shape.y2};
            for (ASInt32 k = 0; k < 4; ++k)
                EXPECT_NEAR(VqCosFixedValue(VqCosArrayGet(line, k)) / 65536.0, drag[k], 1.0) << "L " << k;
        } else {
            EXPECT_EQ(Entry(annot, "L"), "absent");
        }
        EXPECT_EQ(Entry(annot, "LE"), shape.endings);
        EXPECT_NE(Entry(annot, "AP"), "absent") << "the appearance follows the entries";
        const double share = s.DifferingShareInside(s.DeviceRectOf(annot, 4), file, dir.path() / "poppler");
        EXPECT_GE(share, 0);
        EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    }
    VqPDPageRelease(page);
}

// A person's first click on the picture of each big split button, the
// program just started: the tool the button shows is chosen and a drag
// makes its comment at once, with no visit to the drop-down first.
TEST_F(MainProgramCommentTools, EachSplitButtonsMainPartWorksAtTheFirstClick)
{
    struct Split {
        const char* button;
        const char* tool;
        const char* subtype;
        double x1, y1, x2, y2;  // the drag, in page points
    };
    const Split splits[] = {
        {"AVRibbon:Review:Comment:Highlight", "Highlight", "Highlight", 74, 746, 280, 746},
        {kReviewDrawingButton, "Square", "Square", 80, 660, 230, 560},
        {"AVRibbon:Review:Comment:PencilTools:Default", "Ink", "Ink", 300, 600, 450, 500},
    };
    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowReviewTab();
    const auto count = [&](const char* subtype) {
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        int n = 0;
        for (CosObj c : CommentsWithoutPopups(page))
            n += VqPDAnnotGetSubtype(c) == VqASAtomFromString(subtype) ? 1 : 0;
        VqPDPageRelease(page);
        return n;
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.tool);
        vq::ui::KitElement* kit = s.KitOf(kReviewCommentPanel, split.button);
        ASSERT_NE(kit, nullptr);
        wxRibbonButtonBar* bar = vq::ui::FindRibbonButtonBar(s.run.ui.Frame(), kit->Id());
        ASSERT_NE(bar, nullptr);
        const wxRect r = bar->GetItemRect(vq::ui::WxId(kit->Id()));
        ASSERT_FALSE(r.IsEmpty());
        // The picture: the button's main part; its caption opens the list.
        wxUIActionSimulator person;
        person.MouseMove(bar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 4)));
        guitest::Settle();
        person.MouseClick();
        ASSERT_TRUE(guitest::WaitUntil([&] { return s.ActiveTool() == split.tool; }, "the button's tool"));
        s.Drag(split.x1, split.y1, split.x2, split.y2);
        EXPECT_EQ(count(split.subtype), 1);
    }
}

}  // namespace
