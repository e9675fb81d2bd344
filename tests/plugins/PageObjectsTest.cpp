// The page object list of pages the tests write, and its entry operations:
// what a build finds, hit tests, moves, reordering, removal and copying,
// checked in the element tree and in files saved and read by poppler.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"
#include "tests/plugins/ObjectToolFixture.h"

using namespace plugintest;
using namespace v5objtool;
using namespace vq::hft;

namespace {

// Turns an entry into one string, so a test can compare a whole list, order and line text
// included, with a single equality check. An image or path is told only by its kind, so two images
// look the same here and need a pointer comparison to be told apart.
std::string Kind(const CVqPageObject& e)
{
    switch (e.kind) {
    case kImageObject:
        return "image";
    case kPathObject:
        return "path";
    case kTextLine:
        return "line " + e.GetUtf8Text();
    default:
        return "?";
    }
}

// Reads the entries in the order the list holds them, so it needs a Build first.
std::vector<std::string> Listed(ObjectToolDoc& doc)
{
    std::vector<std::string> out;
    for (auto& e : doc.Entries())
        out.push_back(Kind(*e));
    return out;
}

// Takes a const void pointer so that elements, text objects and contents can be passed without a
// cast of their own at the call. The cast checks nothing: the caller has to pass a real object.
PDEObject Obj(const void* p) { return reinterpret_cast<PDEObject>(const_cast<void*>(p)); }

// The top-level element types of the list's content, in order.
std::vector<ASInt32> TopLevelTypes()
{
    std::vector<ASInt32> out;
    // Asks for the list's content on each call, so a second call after a reorder sees the new
    // order. The loop does not go down into forms: a form counts as one type, whatever it holds.
    const PDEContent content = PageObjects().content;
    for (ASInt32 i = 0; i < VqPDEContentGetNumElems(content); ++i)
        out.push_back(VqPDEGetType(Obj(VqPDEContentGetElem(content, i))));
    return out;
}

// Stands outside the tests because the clipboard writer is handed over as a plain function
// address, with no place for a context. A test has to set it before the copy it wants to observe,
// or it may read what an earlier copy left.
std::string Clipboard;
bool KeepClipboardText(const std::string& text)
{
    Clipboard = text;
    return true;
}

// Each case writes its own page and builds the list from it. The expected vectors fix two things
// together: how text runs are grouped into lines, and that a line stands where its first run was
// painted. In the second case the path is painted between "Left" and "Right", yet it comes after
// the joined line.
TEST_F(ObjectToolTest, TheListHasAnEntryPerImagePathAndBaseline)
{
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> listed;
    } cases[] = {
        {"image, path and line in painting order", std::string(kRedImage) + kBluePath + kHelloLine,
         {"image", "path", "line Hello"}},
        {"two text elements that touch on one baseline make one line",
         "BT /F1 12 Tf 72 700 Td (Left) Tj ET 0 g 10 10 5 5 re f BT /F1 12 Tf 96 700 Td (Right) Tj ET",
         {"line LeftRight", "path"}},
        {"a second baseline is a second line", "BT /F1 12 Tf 72 700 Td (One) Tj 0 -14 Td (Two) Tj ET",
         {"line One", "line Two"}},
        {"runs turned a quarter group by their h",
         "BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Up) Tj ET BT /F1 12 Tf 0 1 -1 0 100 214 Tm (More) Tj ET",
         {"line UpMore"}},
        {"runs turned a quarter a column apart are two lines",
         "BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Up) Tj ET BT /F1 12 Tf 0 1 -1 0 100 400 Tm (More) Tj ET",
         {"line Up", "line More"}},
        {"a run on baseline 0 is a line of its own", "0 0 0 rg 10 0 20 20 re f BT /F1 12 Tf 72 0 Td (Low) Tj ET",
         {"path", "line Low"}},
        {"an image inside a form gets an entry, the form none", "/Fm0 Do", {"image"}},
        {"shadings and PostScript get no entry", "/Sh0 sh /PS0 Do 0 g 1 1 2 2 re f", {"path"}},
        {"a form that draws itself ends", "/Fm1 Do", {}},
        {"a page without content", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(c.content));
        ASSERT_NE(doc.pd, nullptr);
        ASSERT_TRUE(doc.Build());
        EXPECT_EQ(Listed(doc), c.listed);
        EXPECT_TRUE(PageObjects().Built());
        // The list is shared state reached through PageObjects(), not a part of the document
        // object. Releasing it here, while the document is still open, shows that both the built
        // mark and the entries go.
        ReleasePageObjectList();
        EXPECT_FALSE(PageObjects().Built());
        EXPECT_TRUE(PageObjects().entries.empty());
    }
}

// Two columns whose lines stand on the same baselines, as a paper set in
// two columns has them: each column's line is a line of its own, while
// runs a word gap apart, or touching, stay one line.
TEST_F(ObjectToolTest, ColumnsThatShareBaselinesAreLinesOfTheirOwn)
{
    // Runs on one baseline are split by the gap between them, measured against the font size.
    // "word" and "gap" begin 28 units apart at size 10, 2.8 times the size, and stay one line;
    // "tiny" and "words" begin 12 apart at size 4, three times the size, and are split, though the
    // distance in units is smaller. The case with "more" shows that a late run is matched against
    // all lines of its baseline by position, not just against the last one painted.
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> listed;
    } cases[] = {
        {"two columns of two lines each",
         "BT /F1 10 Tf 72 700 Td (loop header on line 4.) Tj 0 -12 Td (the tree grows) Tj ET "
         "BT /F1 10 Tf 320 700 Td (was successful and then) Tj 0 -12 Td (records the next) Tj ET",
         {"line loop header on line 4.", "line the tree grows", "line was successful and then",
          "line records the next"}},
        {"one text element's runs a gutter apart", "BT /F1 10 Tf 72 700 Td (Left column) Tj 248 0 Td (Right) Tj ET",
         {"line Left column", "line Right"}},
        {"a word gap of justified text", "BT /F1 10 Tf 72 700 Td (word) Tj 28 0 Td (gap) Tj ET", {"line wordgap"}},
        {"a run drawn later between the columns joins the one it touches",
         "BT /F1 10 Tf 72 700 Td (Left) Tj 248 0 Td (Right) Tj ET BT /F1 10 Tf 95 700 Td (more) Tj ET",
         {"line Leftmore", "line Right"}},
        {"a small font's gap is measured in its own size",
         "BT /F1 4 Tf 72 700 Td (tiny) Tj 12 0 Td (words) Tj ET", {"line tiny", "line words"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(c.content));
        ASSERT_TRUE(doc.Build());
        EXPECT_EQ(Listed(doc), c.listed);
    }
}

// A page whose columns share baselines: the left column's first line
// deleted, or typed into, leaves the right column's line where and as it
// was in the saved file, as poppler reads it.
TEST_F(ObjectToolTest, EditsOfALeftColumnLineLeaveTheRightColumnAsItWas)
{
    // Left and right lines share the baselines 700 and 688, so an edit that took the baseline
    // alone as the line's identity would reach into the other column.
    const std::string page = "BT /F1 10 Tf 72 700 Td (loop header on line 4.) Tj 0 -12 Td (the tree grows) Tj ET "
                             "BT /F1 10 Tf 320 700 Td (was successful and then) Tj 0 -12 Td (records the next) Tj ET";
    // Each word of the page's first baseline, as poppler gives it: its text
    // and where it begins.
    const auto firstBaseline = [](const std::string& pdf) {
        // With -bbox, poppler gives each word as an element with its box, y counted down from the
        // top of the page. Error output is joined in, so a failed run shows up as text without
        // words.
        const std::string xml = vqtest::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>&1");
        std::vector<std::string> words;
        for (std::size_t at = xml.find("<word"); at != std::string::npos; at = xml.find("<word", at + 1)) {
            // Six is the length of both attribute openings, quote included, so x and y point at
            // the first digit. std::stod stops at the closing quote, which is why the rest of the
            // text can be passed along.
            const std::size_t x = xml.find("xMin=\"", at) + 6, y = xml.find("yMax=\"", at) + 6;
            const std::size_t open = xml.find('>', at) + 1, close = xml.find("</word>", at);
            // Baseline 700 is 92 from the top of a page 792 high, and about 2 more for the
            // descender gives 94. The second baseline, 12 lower, comes to about 106 and falls
            // outside the tolerance of 3.
            if (std::abs(std::stod(xml.substr(y)) - 94.0) > 3)  // 792 - 700 plus the descender
                continue;
            // Rounding the start to a whole unit keeps tiny differences in number formatting from
            // failing the comparison, while a word pushed along by an edit still shows.
            words.push_back(xml.substr(open, close - open) + "@" + std::to_string(std::lround(std::stod(xml.substr(x)))));
        }
        return words;
    };
    std::vector<std::string> right;
    {
        // The expected words come from the unedited page as poppler reads it, not from a literal,
        // so the later comparisons measure the edit alone.
        ObjectToolDoc before(ObjectPagePdf(page));
        const std::vector<std::string> all = firstBaseline(before.Path());
        ASSERT_EQ(all.size(), 9u);
        right.assign(all.end() - 4, all.end());
        ASSERT_EQ(right.front(), "was@320");
    }
    {
        SCOPED_TRACE("delete");
        ObjectToolDoc doc(ObjectPagePdf(page));
        ASSERT_TRUE(doc.Build());
        ASSERT_EQ(doc.Entries().size(), 4u);
        ASSERT_TRUE(doc.Entries()[0]->Remove());
        // Remove works on the element tree; the commit comes between it and the save so that the
        // saved page carries the change.
        CommitPageContent("Delete Objects");
        EXPECT_EQ(firstBaseline(doc.Save("deleted.pdf")), right);
    }
    {
        SCOPED_TRACE("typing at the end of the left line");
        ObjectToolDoc doc(ObjectPagePdf(page));
        ASSERT_TRUE(v5objtool::Init());
        ASSERT_TRUE(doc.Build());
        CVqPageObject* left = doc.Entries()[0].get();
        ASSERT_EQ(left->GetUtf8Text(), "loop header on line 4.");
        CVqTextSelection* edit = BeginTextEdit(State().activeDoc, 0, left, 22);
        ASSERT_NE(edit, nullptr);
        edit->InsertText(" Indeed");
        // Position 5 lies just behind "loop ", so the x goes in front of "header" and the word
        // "loop" stays whole for the search at the end.
        edit->SetSelection(5, 5);
        edit->InsertText("x");
        // Clearing the selection ends the edit before the file is saved; this block makes no
        // commit call of its own.
        VqAVDocClearSelection(State().activeDoc, 1);
        const std::vector<std::string> words = firstBaseline(doc.Save("typed.pdf"));
        ASSERT_GE(words.size(), 4u);
        // Typing may change how many words the left line has, so the right column is counted from
        // the end. The size check before it keeps end() - 4 inside the vector.
        EXPECT_EQ(std::vector<std::string>(words.end() - 4, words.end()), right);
        EXPECT_NE(vqtest::CommandOutput("pdftotext '" + doc.Path() + "' - 2>&1").find("loop"), std::string::npos);
    }
}

// Entries from inside a form have to name the form's own content, since that is where an operation
// must look for the element. The page's content does not list it directly.
TEST_F(ObjectToolTest, AnImageInAFormHasTheFormsContentAsParent)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string("/Fm0 Do ") + kHelloLine));
    ASSERT_TRUE(doc.Build());
    CVqPageObject* image = doc.First(kImageObject);
    ASSERT_NE(image, nullptr);
    const PDEContent page = PageObjects().content;
    // Type 4 is a form. The check has to come before the cast in the next statement, which would
    // accept an element of another type without complaint.
    ASSERT_EQ(VqPDEGetType(Obj(VqPDEContentGetElem(page, 0))), 4);
    const PDEContent inner = VqPDEFormGetContent(reinterpret_cast<PDEForm>(VqPDEContentGetElem(page, 0)));
    EXPECT_EQ(image->parent, inner);
    EXPECT_EQ(VqPDEContentGetElem(inner, 0), image->element);
    // A line's runs name the content that holds their text element.
    CVqPageObject* line = doc.First(kTextLine);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->runs->size(), 1u);
    EXPECT_EQ((*line->runs)[0].parent, page);
    // A line has no element or parent of its own, because its runs can come from several text
    // elements. Code that handles entries has to go through the runs for a line and through
    // element and parent for an image or path.
    EXPECT_EQ(line->parent, nullptr);
    EXPECT_EQ(line->element, nullptr);
}

TEST_F(ObjectToolTest, HitTestsFindTheTopmostEntryAndEdgesCount)
{
    // The path overlaps the image's right half; the line lies above both.
    ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + "0 0 1 rg 122 520 100 40 re f\n" + kHelloLine));
    ASSERT_TRUE(doc.Build());
    // Hit tests take whole device pixels, so the page point is converted first. Adding 0.5 before
    // the cast rounds a coordinate that is not negative to the nearest pixel instead of cutting it
    // off.
    const auto at = [](double x, double y) {
        double dx = 0, dy = 0;
        PageToDevice(x, y, &dx, &dy);
        return HitTestPageObjects(FakeView(), static_cast<ASInt32>(dx + 0.5), static_cast<ASInt32>(dy + 0.5));
    };
    // The image covers x 72 to 172 and the path 122 to 222. At x 80 the image stands alone; at
    // (150, 540) both contain the point and the one painted later wins.
    EXPECT_EQ(at(80, 510), doc.Entries()[0].get()) << "the image alone";
    EXPECT_EQ(at(150, 540), doc.Entries()[1].get()) << "the overlap goes to the later path";
    EXPECT_EQ(at(80, 705), doc.Entries()[2].get()) << "the line";
    EXPECT_EQ(at(500, 300), nullptr) << "nothing there";

    // Counting from the end starts with the entry painted last: of three entries, 0 gives index 2
    // and 2 gives index 0. Numbers past either end give null.
    EXPECT_EQ(PageObjectFromEnd(0), doc.Entries()[2].get());
    EXPECT_EQ(PageObjectFromEnd(2), doc.Entries()[0].get());
    EXPECT_EQ(PageObjectFromEnd(3), nullptr);
    EXPECT_EQ(PageObjectFromEnd(-1), nullptr);
    EXPECT_EQ(FindPageObject(doc.Entries()[1].get()), 1);
    CVqPageObject stranger;
    // Entries are looked up by address, so an entry outside the list gives -1.
    EXPECT_EQ(FindPageObject(&stranger), -1);

    // A new line at (100, 200) spans 100 to 101 and 198 to 206, edges in.
    CVqPageObject line(100 << 16, 200 << 16);
    // Coordinates are 16.16 fixed point, so adding or taking 1 is the smallest step there is,
    // 1/65536 of a unit. The last three points lie just that far outside the box.
    const struct {
        const char* name;
        ASFixed x, y;
        bool in;
    } points[] = {
        {"bottom left corner", 100 << 16, 198 << 16, true},
        {"top right corner", 101 << 16, 206 << 16, true},
        {"just right", (101 << 16) + 1, 200 << 16, false},
        {"just above", 100 << 16, (206 << 16) + 1, false},
        {"just below", 100 << 16, (198 << 16) - 1, false},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(line.ContainsPoint(p.x, p.y), p.in);
    }
    EXPECT_EQ(line.baseline, 200 << 16);
    // A null buffer asks for the length alone, which is 0 for a line without runs.
    EXPECT_EQ(line.GetText(nullptr), 0);
}

TEST_F(ObjectToolTest, MovesShiftMatricesAndDropAnImagesClip)
{
    // The clip is exactly the image's box, 72 to 172 across. Moved 100 to the right, the image
    // starts at 172, where that clip ends, so if the clip stayed behind nothing of the image would
    // be drawn.
    ObjectToolDoc doc(ObjectPagePdf(std::string("q 72 500 100 100 re W n ") + kRedImage + "Q " + kBluePath +
                                    "BT /F1 24 Tf 72 700 Td (Hel) Tj (lo) Tj ET"));
    ASSERT_TRUE(doc.Build());
    CVqPageObject* image = doc.First(kImageObject);
    CVqPageObject* path = doc.First(kPathObject);
    CVqPageObject* line = doc.First(kTextLine);
    ASSERT_TRUE(image && path && line);
    ASSERT_EQ(line->runs->size(), 2u);
    // Proves that the image starts out clipped. Without this the later check for an empty clip
    // would pass even if Move left clips alone.
    ASSERT_NE(VqPDEElementGetClip(image->element), nullptr);
    ASSERT_GT(VqPDEClipGetNumElems(VqPDEElementGetClip(image->element)), 0);

    // The shift is 100 right and 20 down. The minus stands outside the parentheses because
    // shifting a negative number left is undefined in C++ before C++20.
    const ASFixed dx = 100 << 16, dy = -(20 << 16);
    for (CVqPageObject* e : {image, path}) {
        ASFixedMatrix before{}, after{};
        ASFixedRect box{};
        VqPDEElementGetMatrix(e->element, &before);
        ASSERT_TRUE(e->GetBox(&box));
        ASSERT_TRUE(e->Move(dx, dy));
        VqPDEElementGetMatrix(e->element, &after);
        EXPECT_EQ(after.h, before.h + dx);
        EXPECT_EQ(after.v, before.v + dy);
        EXPECT_EQ(after.a, before.a);
        // The path was drawn without a clip, so both no clip at all and a clip with no elements
        // count as unclipped.
        const PDEClip clip = VqPDEElementGetClip(e->element);
        EXPECT_TRUE(!clip || VqPDEClipGetNumElems(clip) == 0);
    }
    ASFixedMatrix run0{}, run1{};
    // The two Tj strings are runs 0 and 1 of a text element, and the matrix is asked for by that
    // run number, not by the place in the line's list.
    VqPDETextGetMatrix((*line->runs)[0].text, kPDETextRun, 0, &run0);
    VqPDETextGetMatrix((*line->runs)[1].text, kPDETextRun, 1, &run1);
    // Key and box are copied before the move, because Move changes the entry itself and there
    // would be nothing left to compare with.
    const ASFixed key = line->baseline;
    const ASFixedRect box = line->box;
    ASSERT_TRUE(line->Move(dx, dy));
    ASFixedMatrix moved0{}, moved1{};
    VqPDETextGetMatrix((*line->runs)[0].text, kPDETextRun, 0, &moved0);
    VqPDETextGetMatrix((*line->runs)[1].text, kPDETextRun, 1, &moved1);
    EXPECT_EQ(moved0.h, run0.h + dx);
    EXPECT_EQ(moved0.v, run0.v + dy);
    EXPECT_EQ(moved1.h, run1.h + dx);
    EXPECT_EQ(line->baseline, key + dy);
    EXPECT_EQ(line->box.left, box.left + dx);
    EXPECT_EQ(line->box.top, box.top + dy);
    CVqPageObject fresh;
    EXPECT_FALSE(fresh.Move(dx, dy)) << "a fresh entry has nothing to move";

    // Written and drawn by poppler, the page is the one written moved.
    CommitPageContent("Drag Objects");
    const std::string saved = doc.Save("moved.pdf");
    // The same page written by hand with the shift worked in: the image from (72, 500) to (172,
    // 480), the path from (300, 500) to (400, 480) and the text from (72, 700) to (172, 680).
    const std::string wanted = doc.Write(
        "wanted.pdf", ObjectPagePdf("q 100 0 0 100 172 480 cm /Im0 Do Q 0 0 1 rg 400 480 100 80 re f "
                                    "BT /F1 24 Tf 172 680 Td (Hel) Tj (lo) Tj ET"));
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    EXPECT_EQ(doc.DifferingPixels(saved, wanted), 0);

    // A line set upwards is keyed by its h: the move takes the key along, so
    // the runs still belong to the line they are on.
    ReleasePageObjectList();
    {
        // This matrix makes the text run along y, so what sets neighbouring lines apart is h, here
        // 100.
        ObjectToolDoc turned(ObjectPagePdf("BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Up) Tj ET"));
        ASSERT_TRUE(turned.Build());
        CVqPageObject* up = turned.First(kTextLine);
        ASSERT_NE(up, nullptr);
        ASSERT_EQ(up->baseline, 100 << 16);
        ASSERT_TRUE(up->Move(dx, dy));
        // The key goes from 100 to 200 with dx. The 20 down merely slides the line along its own
        // direction and must not enter the key.
        EXPECT_EQ(up->baseline, (100 << 16) + dx);
        ASFixedMatrix m{};
        VqPDETextGetTextMatrix((*up->runs)[0].text, kPDETextRun, 0, &m);
        EXPECT_EQ(m.h, up->baseline);
        ReleasePageObjectList();
    }
}

TEST_F(ObjectToolTest, ReorderPutsObjectsAtTheBackOrFrontOfThePage)
{
    ObjectToolDoc doc(ObjectPagePdf(std::string(kBluePath) + kHelloLine + "BT /F1 24 Tf 130.272 700 Td (World) Tj ET" +
                                    kRedImage + "/Fm0 Do"));
    ASSERT_TRUE(doc.Build());
    // The two text objects are one entry. The first image is the page's own and the last one is
    // the image inside the form, which the indexes below depend on.
    ASSERT_EQ(Listed(doc), (std::vector<std::string>{"path", "line HelloWorld", "image", "image"}));
    const PDEContent page = PageObjects().content;
    CVqPageObject* path = doc.Entries()[0].get();
    CVqPageObject* line = doc.Entries()[1].get();
    CVqPageObject* formImage = doc.Entries()[3].get();

    // Later elements are painted over earlier ones, so the front is the last place in the content
    // and the back is place 0.
    ASSERT_TRUE(path->Reorder(page, kToFront));
    EXPECT_EQ(VqPDEContentGetElem(page, VqPDEContentGetNumElems(page) - 1), path->element);
    // An image of a form comes out to the page's top level.
    ASSERT_TRUE(formImage->Reorder(page, kToBack));
    EXPECT_EQ(VqPDEContentGetElem(page, 0), formImage->element);
    EXPECT_EQ(formImage->parent, page);

    // A line to the back: a new text element first, holding both runs; the
    // old text element (the reader made one of the two text objects) stays,
    // emptied.
    ASSERT_TRUE(line->Reorder(page, kToBack));
    const auto text = reinterpret_cast<PDEText>(VqPDEContentGetElem(page, 0));
    ASSERT_EQ(VqPDEGetType(Obj(text)), 1);
    EXPECT_EQ(VqPDETextGetNumRuns(text), 2);
    // The line's runs now live in the new text element, so each reference has to name that element
    // and the page. A reference left on the old one would make later moves or removals work on the
    // wrong text.
    for (const TextRunRef& r : *line->runs) {
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(r.parent, page);
    }
    EXPECT_EQ(line->GetUtf8Text(), "HelloWorld");
    // From back to front: the new text (1), the image taken out of the form (3), the emptied old
    // text (1), the red image (3), the form (4) and the path (2). The emptied form keeps its
    // place, as the old text does.
    EXPECT_EQ(TopLevelTypes(), (std::vector<ASInt32>{1, 3, 1, 3, 4, 2}));

    // Drawn in the order reordered; the line keeps its colour, the blue
    // it had after the path.
    CommitPageContent("Change order");
    const std::string saved = doc.Save("reordered.pdf");
    std::string said;
    EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
    const std::string wanted =
        doc.Write("wanted.pdf", ObjectPagePdf("0 0 1 rg BT /F1 24 Tf 72 700 Td (Hello) Tj ET BT /F1 24 Tf 130.272 700 Td "
                                              "(World) Tj ET q 50 0 0 50 400 100 cm /Im0 Do Q " +
                                              std::string(kRedImage) + kBluePath));
    EXPECT_EQ(doc.DifferingPixels(saved, wanted), 0);
}

TEST_F(ObjectToolTest, RemovedObjectsAreGoneFromTheSavedPageAndTheRestStays)
{
    // Two text objects of one line the writer joins into one TJ; "lo"
    // stands a whole 500 thousandths of the size after "Hel", so the join
    // places it exactly.
    const std::string kTwoRuns = "BT /F1 24 Tf 72 700 Td (Hel) Tj ET BT /F1 24 Tf 120 700 Td (lo) Tj ET";
    // The path case needs "0 0 1 rg" in its wanted page: the path's content had set the blue that
    // the text after it is painted with, and taking the path away must not change the text's
    // colour.
    const struct {
        const char* name;
        ASInt32 kind;
        std::string wanted;  // the page without it
    } cases[] = {
        {"image", kImageObject, std::string(kBluePath) + kTwoRuns},
        {"path", kPathObject, std::string(kRedImage) + "0 0 1 rg " + kTwoRuns},
        {"line", kTextLine, std::string(kRedImage) + kBluePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectToolDoc doc(ObjectPagePdf(std::string(kRedImage) + kBluePath + kTwoRuns));
        ASSERT_TRUE(doc.Build());
        CVqPageObject* e = doc.First(c.kind);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->Remove());
        CommitPageContent("Delete Objects");
        const std::string saved = doc.Save("removed.pdf");
        std::string said;
        EXPECT_TRUE(ObjectToolDoc::QpdfChecks(saved, &said)) << said;
        const std::string wanted = doc.Write("wanted.pdf", ObjectPagePdf(c.wanted + "\n"));
        EXPECT_EQ(doc.DifferingPixels(saved, wanted), 0);
        const std::string text = vqtest::CommandOutput("pdftotext '" + saved + "' - 2>&1");
        // The two sides are compared as truth values: "lo" has to be found when the image or path
        // was removed, and must be gone when the line was.
        EXPECT_EQ(text.find("lo") != std::string::npos, c.kind != kTextLine) << text;
    }
}

TEST_F(ObjectToolTest, RemovingRunsRenumbersTheOtherLinesOfTheirTextElement)
{
    // One text element: run 0 on line A, run 1 on line B, run 2 on line A,
    // run 3 on line B.
    ObjectToolDoc doc(ObjectPagePdf("BT /F1 12 Tf 72 700 Td (a1) Tj 0 -20 Td (b1) Tj 20 20 Td (a2) Tj "
                                    "0 -20 Td (b2) Tj ET"));
    ASSERT_TRUE(doc.Build());
    ASSERT_EQ(Listed(doc), (std::vector<std::string>{"line a1a2", "line b1b2"}));
    CVqPageObject* a = doc.Entries()[0].get();
    CVqPageObject* b = doc.Entries()[1].get();
    // Taking runs 0 and 2 out of the shared text element moves run 1 to 0 and run 3 to 1. Line B
    // has to learn the new numbers, since its old ones would now point at the wrong run or past
    // the end.
    ASSERT_TRUE(a->Remove());
    EXPECT_EQ(a->runs, nullptr);
    ASSERT_EQ(b->runs->size(), 2u);
    EXPECT_EQ((*b->runs)[0].runIndex, 0);
    EXPECT_EQ((*b->runs)[1].runIndex, 1);
    EXPECT_EQ(b->GetUtf8Text(), "b1b2");
    // Two runs are left, numbered 0 and 1; asked about number 5, the function answers -1.
    EXPECT_EQ(RenumberRuns((*b->runs)[0].text, 5), -1);
    // The first removal set runs to null, so a second call has to cope with that and still reports
    // success.
    EXPECT_TRUE(a->Remove()) << "an emptied line removes nothing more";
}

TEST_F(ObjectToolTest, CopyingALinePutsItsTextOnTheClipboardAsUtf8)
{
    // Has to be set before the first copy, so that the text lands in the test's own string.
    SetTextClipboardWriter(&KeepClipboardText);
    // The doubled backslashes leave octal escapes for the PDF reader: \351 is byte 0xE9 and \200
    // is byte 0x80. The text is split into two runs so that the copy has to join them.
    ObjectToolDoc doc(ObjectPagePdf("BT /F1 24 Tf 72 700 Td (Caf\\351 ) Tj (\\200 5) Tj ET" + std::string(kRedImage)));
    ASSERT_TRUE(doc.Build());
    CVqPageObject* line = doc.First(kTextLine);
    CVqPageObject* image = doc.First(kImageObject);
    ASSERT_TRUE(line && image);
    // Five bytes from the first run and three from the second make 8. GetText counts and writes
    // single-byte codes without a terminator, so the buffer needs exactly the number the null call
    // returned.
    EXPECT_EQ(line->GetText(nullptr), 8);
    std::vector<ASUns8> bytes(8);
    EXPECT_EQ(line->GetText(bytes.data()), 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Caf\xe9 \x80 5");

    const PDEContent clipboard = VqPDEContentCreate();
    Clipboard.clear();
    // Copying a line does two things: it puts a text element into the given content and hands the
    // UTF-8 text to the writer. The 8 bytes become 11, since 0xE9 takes two bytes and 0x80, the
    // euro sign, takes three.
    ASSERT_TRUE(line->CopyTo(clipboard));
    EXPECT_EQ(Clipboard, "Caf\xc3\xa9 \xe2\x82\xac 5");
    ASSERT_TRUE(image->CopyTo(clipboard));
    ASSERT_EQ(VqPDEContentGetNumElems(clipboard), 2);
    const auto copy = reinterpret_cast<PDEText>(VqPDEContentGetElem(clipboard, 0));
    EXPECT_EQ(VqPDETextGetNumRuns(copy), 2);
    // An image is put into the content as the same element the page holds, not as a duplicate,
    // whereas a line gets a text element built from its runs.
    EXPECT_EQ(VqPDEContentGetElem(clipboard, 1), image->element);
    VqPDERelease(Obj(clipboard));

    // The page keeps its line: a copy takes nothing away.
    EXPECT_EQ(line->GetUtf8Text(), "Caf\xc3\xa9 \xe2\x82\xac 5");
    CVqPageObject empty(0, 0);
    Clipboard = "kept";
    // With no runs there is nothing to add, so a null content is accepted and the call still
    // succeeds.
    EXPECT_TRUE(empty.CopyTo(nullptr));
    EXPECT_EQ(Clipboard, "kept") << "an empty line leaves the clipboard alone";
}

// pdftotext -layout's lines of page 1, spaces around them taken away.
std::vector<std::string> PopplerLines(const std::string& pdf)
{
    std::vector<std::string> lines;
    // Limited to page 1, because the list under test also covers a single page.
    const std::string text = vqtest::CommandOutput("pdftotext -layout -f 1 -l 1 '" + pdf + "' - 2>&1");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // pdftotext ends a page with a form feed, which would otherwise come back as a line of its
        // own. Blank lines give npos here and are dropped; leading spaces go too, as -layout uses
        // them for indentation.
        const auto first = line.find_first_not_of(" \f");
        if (first != std::string::npos)
            lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    return lines;
}

// A file LibreOffice exported (tests/fixtures/objecttool/office-lines.odt,
// soffice --headless --convert-to pdf): a subset TrueType font whose codes
// only its ToUnicode map explains.
TEST_F(ObjectToolTest, EveryLineOfAnOfficeDocumentReadsAsPopplerReadsIt)
{
    const std::string pdf = std::string(VQ_TEST_FIXTURES) + "/objecttool/office-lines.pdf";
    const std::vector<std::string> poppler = PopplerLines(pdf);
    // Makes sure poppler really read the file: an empty or failed reading would leave nothing
    // worth comparing with.
    ASSERT_EQ(poppler.size(), 5u);

    // Opened as binary so that the bytes of the PDF, and with them its offsets, reach the document
    // unchanged.
    std::ifstream in(pdf, std::ios::binary);
    ObjectToolDoc doc(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_NE(doc.pd, nullptr);
    ASSERT_TRUE(doc.Build());
    std::vector<std::string> ours;
    for (auto& e : doc.Entries())
        if (e->kind == kTextLine)
            ours.push_back(e->GetUtf8Text());
    EXPECT_EQ(ours, poppler);

    // The developers' listing shows the same lines, after kind and box.
    const std::string listed =
        vqtest::CommandOutput("'" VQ_TEST_BIN_DIR "/page-objects' '" + pdf + "' 1 2>&1; echo exit $?");
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < listed.size()) {
        std::size_t end = listed.find('\n', at);
        if (end == std::string::npos)
            end = listed.size();
        const std::string row = listed.substr(at, end - at);
        at = end + 1;
        // rfind with position 0 tests for a prefix. The text of a row begins at column 43, behind
        // kind and box, and the size check keeps out rows that end before it.
        if (row.rfind("line ", 0) == 0 && row.size() > 43)
            rows.push_back(row.substr(43));
    }
    EXPECT_EQ(rows, poppler) << listed;
    // The shell prints the exit status into the output, as the text is all that the helper hands
    // back.
    EXPECT_NE(listed.find("exit 0"), std::string::npos) << listed;
    // Asking for a page past the end has to give a message naming that page.
    EXPECT_NE(vqtest::CommandOutput("'" VQ_TEST_BIN_DIR "/page-objects' '" + pdf + "' 2 2>&1; echo exit $?")
                  .find("has no page 2"),
              std::string::npos);
}

}  // namespace
