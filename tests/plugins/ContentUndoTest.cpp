// The undo steps of page edits: a commit writes the page and records one
// group whose undo and redo put back the very Contents and Resources
// objects of each state, even after the page was rebuilt; typing steps
// rebuild the page from kept contents and a form's text.

#include <gtest/gtest.h>

#include <string>

#include "plugins/V5ObjectTool/ContentUndo.h"
#include "tests/plugins/ObjectToolFixture.h"

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

bool Same(CosObj a, CosObj b) { return VqCosObjEqual(a, b) != 0; }

// The client step of undo group i.
void* StepOf(std::size_t group)
{
    const auto& groups = State().undoGroups;
    return group < groups.size() && groups[group].steps.size() == 1 ? groups[group].steps[0].data : nullptr;
}

TEST_F(ObjectToolTest, UndoAndRedoPutBackTheVeryContentsOfEachState)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath + kHelloLine));
    const std::string original = doc.Save("original.pdf");
    const CosObj contents0 = doc.PageKey("Contents");
    const CosObj resources0 = doc.PageKey("Resources");

    ASSERT_TRUE(doc.Build());
    ASSERT_TRUE(doc.First(kImageObject)->Move(100 << 16, 0));
    CommitPageContent("Drag Objects");
    ReleasePageObjectList();
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Drag Objects");
    const CosObj contents1 = doc.PageKey("Contents");
    const CosObj resources1 = doc.PageKey("Resources");
    EXPECT_FALSE(Same(contents1, contents0));

    const struct {
        const char* name;
        bool (*play)();
        CosObj contents, resources;
    } steps[] = {
        {"undo", &UndoLastGroup, contents0, resources0},
        {"redo", &RedoLastGroup, contents1, resources1},
        {"undo again", &UndoLastGroup, contents0, resources0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.play());
        EXPECT_TRUE(Same(doc.PageKey("Contents"), s.contents));
        EXPECT_TRUE(Same(doc.PageKey("Resources"), s.resources));
    }
    const std::string undone = doc.Save("undone.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(undone, &said)) << said;
    EXPECT_EQ(doc.DifferingPixels(undone, original), 0);
}

TEST_F(ObjectToolTest, AnUndoAfterThePageWasRebuiltByAnotherEditStillWorks)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath + kHelloLine));
    const std::string original = doc.Save("original.pdf");
    const CosObj contents0 = doc.PageKey("Contents");

    ASSERT_TRUE(doc.Build());
    ASSERT_TRUE(doc.First(kImageObject)->Move(100 << 16, 0));
    CommitPageContent("Drag Objects");
    ReleasePageObjectList();
    const CosObj contents1 = doc.PageKey("Contents");

    // The page is read afresh: the moved image is where the first edit put it.
    ASSERT_TRUE(doc.Build());
    ASFixedRect box{};
    ASSERT_TRUE(doc.First(kImageObject)->GetBox(&box));
    EXPECT_EQ(box.left, 172 << 16);
    ASSERT_TRUE(doc.First(kTextLine)->Remove());
    CommitPageContent("Delete Objects");
    ReleasePageObjectList();
    ASSERT_EQ(State().undoGroups.size(), 2u);

    const CosObj contents2 = doc.PageKey("Contents");

    // Back through both edits and forward again, the newest undone first.
    const struct {
        const char* name;
        AVUndoProc play;
        std::size_t group;
        CosObj contents;
    } plays[] = {
        {"undo the delete", &ContentStepUndo, 1, contents1}, {"undo the move", &ContentStepUndo, 0, contents0},
        {"redo the move", &ContentStepRedo, 0, contents1},   {"redo the delete", &ContentStepRedo, 1, contents2},
        {"undo the delete again", &ContentStepUndo, 1, contents1},
        {"undo the move again", &ContentStepUndo, 0, contents0},
    };
    for (const auto& p : plays) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.play(StepOf(p.group)));
        EXPECT_TRUE(Same(doc.PageKey("Contents"), p.contents));
    }
    // A save ends the history: it comes last.
    EXPECT_EQ(doc.DifferingPixels(doc.Save("undone.pdf"), original), 0);
    EXPECT_FALSE(ContentStepUndo(nullptr));
    ContentStepFree(nullptr);
}

TEST_F(ObjectToolTest, UndoOfAPageThatInheritedItsResourcesTakesThemAwayAgain)
{
    // Resources on the page tree's node only: the page itself has none.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.Stream(4, "", std::string(kBluePath) + kHelloLine);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    ObjectToolDoc doc(b.Bytes());
    const std::string original = doc.Save("original.pdf");
    ASSERT_TRUE(doc.Build());
    ASSERT_TRUE(doc.First(kPathObject)->Remove());
    CommitPageContent("Delete Objects");
    ReleasePageObjectList();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(VqCosObjGetType(doc.PageKey("Resources")), CosNull);
    EXPECT_EQ(doc.DifferingPixels(doc.Save("undone.pdf"), original), 0);
}

TEST_F(ObjectToolTest, ACommitThatCannotWriteRecordsNoGroup)
{
    ObjectToolDoc doc(ObjectPagePdf(kHelloLine));
    // No list: nothing to write.
    EXPECT_THROW(CommitPageContent("Drag Objects"), CVqException);
    EXPECT_TRUE(State().undoGroups.empty());
}

// A page that shows a grey box; forms 11 and 12 hold the line before and
// after typing, form 13 nothing.
std::string TypingPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", "0.8 g 50 600 300 30 re f");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>";
    b.Stream(11, form, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
    b.Stream(12, form, "BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    b.Stream(13, form, "");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(ObjectToolTest, TypingStepsRestoreTheTextALineHeld)
{
    ObjectToolDoc doc(TypingPdf());
    ASSERT_NE(doc.pd, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc.pd);
    const CosObj kept = doc.PageKey("Contents");
    const CosObj keptResources = doc.PageKey("Resources");
    TypingUndoStep* step = NewTypingUndoStep(VqCosDocGetObjByID(cos, 3), kept, keptResources,
                                             VqCosDocGetObjByID(cos, 11), VqCosDocGetObjByID(cos, 12),
                                             ASFixedRect{72 << 16, 730 << 16, 300 << 16, 690 << 16});
    ASSERT_TRUE(VqAVDocBeginUndoGroup("Typing"));
    ASSERT_TRUE(VqAVDocAddUndoClientStep(&TypingStepUndo, &TypingStepRedo, &TypingStepFree, step));

    // The page's line as the list reads it after each play.
    const auto shown = [&] {
        std::string text;
        if (doc.Build())
            for (auto& e : doc.Entries())
                if (e->kind == kTextLine)
                    text += e->GetUtf8Text();
        ReleasePageObjectList();
        return text;
    };
    const struct {
        const char* name;
        bool (*play)();
        const char* text;
    } plays[] = {
        {"redo shows the typed text", &RedoLastGroup, "Hello there"},
        {"undo shows the text before", &UndoLastGroup, "Hello"},
        {"redo again", &RedoLastGroup, "Hello there"},
    };
    for (const auto& p : plays) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.play());
        EXPECT_FALSE(Same(doc.PageKey("Contents"), kept)) << "the page gets contents of its own";
        EXPECT_EQ(shown(), p.text);
    }

    // A form without text rebuilds the page from the kept contents alone.
    TypingUndoStep* empty = NewTypingUndoStep(VqCosDocGetObjByID(cos, 3), kept, keptResources,
                                              VqCosDocGetObjByID(cos, 13), CosObj{}, ASFixedRect{});
    ASSERT_TRUE(TypingStepUndo(empty));
    EXPECT_EQ(shown(), "");
    // No form at all: the same.
    ASSERT_TRUE(TypingStepRedo(empty));
    EXPECT_EQ(shown(), "");
    TypingStepFree(empty);

    // Saved, poppler reads and draws the typed line over the kept box.
    ASSERT_TRUE(RedoLastGroup());
    const std::string saved = doc.Save("typed.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    std::string text = vqtest::CommandOutput("pdftotext '" + saved + "' - 2>&1");
    EXPECT_EQ(text.substr(0, text.find_last_not_of("\n\f ") + 1), "Hello there");
    EXPECT_EQ(doc.DifferingPixels(saved, doc.Write("wanted.pdf", ObjectPagePdf("0.8 g 50 600 300 30 re f 0 g BT /F1 24 "
                                                                           "Tf 72 700 Td (Hello there) Tj ET"))),
              0);
    EXPECT_FALSE(TypingStepUndo(nullptr));
}

}  // namespace
