// The text box tool in the program's own windows: a click on the page makes
// a box, the display's keyboard types two lines into it in place (with the
// delimiters of a PDF string among them), and a click beside it ends the
// typing. The saved file passes qpdf's check, and in a second run the box
// holds the typed text and our page view draws it as poppler draws the file.
// The typed box is kept as build-asan/screenshots/VeltoPDF-text-box.png.

#include <string>

#include "tests/gui/CommentToolCheck.h"
#include "tests/plugins/AnnotFixture.h"

namespace {

using plugintest::Entry;
using namespace vq::hft;

using MainProgramNoteTools = guitest::CommentToolCheck;

std::string TypedBoxContents(CosObj annot)
{
    const ASAtom key = VqASAtomFromString("Contents");
    if (!VqCosDictKnown(annot, key))
        return "absent";
    ASInt32 n = 0;
    const char* bytes = VqCosStringValue(VqCosDictGet(annot, key), &n);
    return std::string(bytes, n);
}

TEST_F(MainProgramNoteTools, ATextBoxTypedInPlaceIsSavedWithItsTextAndDrawnAsPopplerDrawsIt)
{
    if (!vqtest::HavePdftoppm() || vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "pdftoppm or qpdf is not installed";
    {
        guitest::CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString("FreeText"));
        ASSERT_NE(tool, nullptr);
        VqAVDocSetActiveTool(s.Doc()->Handle(), tool, 1);
        s.Click(100, 600);
        EXPECT_EQ(s.ActiveTool(), "Hand") << "a text box hands back to the default tool";
        ASSERT_EQ(std::string(VqASAtomGetString(VqAVDocGetSelectionType(s.Doc()->Handle()))),
                  "FreeTextAnnot_TextEdit");

        wxUIActionSimulator person;
        person.Text("Sum (a) \\ b");
        guitest::Settle();
        s.Key(WXK_RETURN);
        person.Text("second line");
        guitest::Settle();
        s.Repaint();
        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-text-box"));

        // A click beside the box takes its focus, which ends the typing.
        s.Click(450, 650);
        EXPECT_EQ(VqAVDocGetSelectionType(s.Doc()->Handle()), ASAtomNull);
        PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
        ASSERT_EQ(VqPDPageGetNumAnnots(page), 1);
        EXPECT_EQ(TypedBoxContents(VqPDPageGetAnnot(page, 0)), "Sum (a) \\ b\rsecond line");
        VqPDPageRelease(page);
        ASSERT_TRUE(s.Save());
    }

    std::string said;
    EXPECT_TRUE(QpdfCheckPasses(file, &said)) << said;

    guitest::CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    PDPage page = VqPDDocAcquirePage(s.Doc()->GetPDDoc(), 0);
    ASSERT_EQ(VqPDPageGetNumAnnots(page), 1);
    const CosObj annot = VqPDPageGetAnnot(page, 0);
    EXPECT_EQ(Entry(annot, "Subtype"), "/FreeText");
    EXPECT_EQ(Entry(annot, "Subj"), "(Text box)");
    EXPECT_EQ(TypedBoxContents(annot), "Sum (a) \\ b\rsecond line");
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    EXPECT_NEAR(rect.left / 65536.0, 100, 1);
    EXPECT_NEAR(rect.top / 65536.0, 600, 1);
    EXPECT_GE((rect.right - rect.left) / 65536.0, 130 - 1) << "never narrower than the default box";
    const double share = s.DifferingShareInside(s.DeviceRectOf(annot, 4), file, dir.path() / "poppler", true);
    EXPECT_GE(share, 0);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
    VqPDPageRelease(page);
}

}  // namespace
