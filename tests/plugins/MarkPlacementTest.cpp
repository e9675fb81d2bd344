// The mark's placement, the writer's shared operations (content streams with
// undo, boxes and lines, resources), the document wrapper and the units.

#include <gtest/gtest.h>

#include <cmath>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkFontWriter.h"
#include "plugins/marks/CMarkWriter.h"
#include "plugins/marks/CTextState.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkUnits.h"
#include "tests/plugins/MarkFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using marks::CMarkWriter;
using marks::CTextState;

// Converts 16.16 fixed point to double so that rotated positions, which carry rounding, can be
// compared with a tolerance. Entries that must come out exact are compared as raw ASFixed values
// instead.
double MatrixValue(ASFixed v) { return marks::FixedToDouble(v); }

// Takes the recording host's reset before each test and its release after it from MarkTest. The
// undo test depends on that, because the active document and the recorded steps live in the shared
// State().
class MarkPlacement : public MarkTest {};

TEST_F(MarkPlacement, MatrixPutsTheMarkWhereItsAlignmentSays)
{
    // The first page's box does not start at the origin: 10 20 610 820 is 600 by 800 points,
    // shifted by (10, 20). A placement that used only the page's size would therefore miss every
    // expected value on that page.
    MarkDoc doc(MarkPages{{"", "", "10 20 610 820"}, {"", "/Rotate 90", "0 0 600 800"}});
    PDPage plain = VqPDDocAcquirePage(doc.pd, 0);
    PDPage turned = VqPDDocAcquirePage(doc.pd, 1);

    {
        SCOPED_TRACE("rotation 0, left and bottom, offsets 10 and 20");
        CTextState ts;
        ts.page = plain;
        ts.SetFontSize(12, 12);
        ts.SetAlignment(0, 1);
        ts.SetOffset(10, 20);
        // The order of the members is left, top, right, bottom, so this box is 100 wide and 30
        // high with its lower left corner at the origin.
        ts.markBox = ASFixedRect{0, 30 * ASFixedOne, 100 * ASFixedOne, 0};
        ASSERT_TRUE(ts.ComputeMatrix());
        EXPECT_EQ(ts.matrix.a, 12 * ASFixedOne);
        EXPECT_EQ(ts.matrix.b, 0);
        EXPECT_EQ(ts.matrix.c, 0);
        EXPECT_EQ(ts.matrix.d, 12 * ASFixedOne);
        EXPECT_EQ(ts.matrix.h, 20 * ASFixedOne) << "crop left 10 + 10";
        EXPECT_EQ(ts.matrix.v, 40 * ASFixedOne) << "crop bottom 20 + 20";
    }
    {
        SCOPED_TRACE("rotation 90, centred: the rotated box's centre on the crop box's centre");
        CTextState ts;
        ts.page = plain;
        ts.SetAlignment(2, 2);
        ts.SetRotation(90);
        ts.markBox = ASFixedRect{0, 40 * ASFixedOne, 200 * ASFixedOne, 0};
        ASSERT_TRUE(ts.ComputeMatrix());
        // The box is 200 by 40, so its centre is (100, 20). The crop box's centre is ((10 + 610) /
        // 2, (20 + 820) / 2) = (310, 420). Sending the centre through the matrix checks rotation
        // and translation together, without fixing the values of h and v.
        const ASFixedPoint centre{100 * ASFixedOne, 20 * ASFixedOne};
        ASFixedPoint placed{};
        VqASFixedMatrixTransform(&placed, &ts.matrix, &centre);
        EXPECT_NEAR(MatrixValue(placed.h), 310, 0.01);
        EXPECT_NEAR(MatrixValue(placed.v), 420, 0.01);
    }
    {
        SCOPED_TRACE("a page with Rotate 90: top is the displayed top edge");
        CTextState ts;
        ts.page = turned;
        ts.SetAlignment(0, 0);  // left, top
        ts.markBox = ASFixedRect{0, 10 * ASFixedOne, 50 * ASFixedOne, 0};
        ASSERT_TRUE(ts.ComputeMatrix());
        // Displayed, the page is 800 wide and 600 high; its displayed top
        // left corner is the page's own bottom left corner (0, 0), and the
        // mark runs up the page's left edge.
        const ASFixedPoint origin{0, 0};
        // Two transforms are chained: the mark's matrix takes its origin into page space, then the
        // page's default matrix takes that point into displayed space. Checking there proves that
        // alignment follows what the reader sees. The box is 10 high, so its origin must lie at
        // 600 - 10 = 590.
        ASFixedPoint placed{};
        VqASFixedMatrixTransform(&placed, &ts.matrix, &origin);
        ASFixedMatrix view{};
        VqPDPageGetDefaultMatrix(turned, &view);
        ASFixedPoint shown{};
        VqASFixedMatrixTransform(&shown, &view, &placed);
        EXPECT_NEAR(MatrixValue(shown.h), 0, 0.01);
        EXPECT_NEAR(MatrixValue(shown.v), 600 - 10, 0.01) << "the box's height below the displayed top";
        // With a = 0 and b = 1 the mark's own x axis runs up the page, and the 90 degree page
        // rotation makes that read horizontally on display.
        EXPECT_EQ(ts.matrix.a, 0) << "the inverse of the page's rotation";
        EXPECT_EQ(ts.matrix.b, ASFixedOne);
    }
    {
        SCOPED_TRACE("a zero-size box with the extent on aligns its origin");
        // markBox is left unset here, so there is no width or height to subtract: the origin lands
        // exactly on the crop box's top right corner (610, 820), and the 45 degree rotation cannot
        // move it.
        CTextState ts;
        ts.page = plain;
        ts.SetAlignment(1, 0);  // right, top
        ts.SetRotation(45);
        ASSERT_TRUE(ts.ComputeMatrix());
        EXPECT_EQ(ts.matrix.h, 610 * ASFixedOne);
        EXPECT_EQ(ts.matrix.v, 820 * ASFixedOne);
    }
    // The states above keep these page pointers, so the pages are released only after the last
    // block has ended.
    VqPDPageRelease(plain);
    VqPDPageRelease(turned);
}

TEST_F(MarkPlacement, SettersNormaliseRotationAndSwapVerticalCodes)
{
    // Whole turns are removed until the angle lies from 0 up to but not including 360: -45 + 360 =
    // 315, 725 - 2 * 360 = 5, and 360 itself becomes 0.
    struct Case {
        const char* name;
        double in;
        double stored;
    } rotations[] = {{"minus 45", -45, 315}, {"725", 725, 5}, {"360", 360, 0}, {"minus 720", -720, 0}, {"30", 30, 30}};
    for (const Case& c : rotations) {
        SCOPED_TRACE(c.name);
        CTextState ts;
        ts.SetRotation(c.in);
        EXPECT_DOUBLE_EQ(ts.rotation, c.stored);
    }
    CTextState ts;
    ts.SetAlignment(0, 0);
    EXPECT_EQ(ts.hAlign, CTextState::kLeft);
    EXPECT_EQ(ts.vAlign, CTextState::kTop) << "the caller's 0 is top";
    ts.SetAlignment(1, 1);
    EXPECT_EQ(ts.hAlign, CTextState::kRight);
    EXPECT_EQ(ts.vAlign, CTextState::kBottom);
    ts.SetAlignment(2, 2);
    EXPECT_EQ(ts.vAlign, 2) << "other codes centre";
    ASFixedRect overflow{};
    // The crop box is set by hand, so the check needs no page. The tested box sticks out by 0 -
    // (-5) = 5 on the left and 120 - 100 = 20 at the top. Right (50) and bottom (10 raw units, a
    // tiny fraction of a point) are inside, and sides that fit report 0 rather than a negative
    // distance.
    ts.pageCropBox = ASFixedRect{0, 100 * ASFixedOne, 100 * ASFixedOne, 0};
    EXPECT_FALSE(ts.CheckInsideCropBox(ASFixedRect{-5 * ASFixedOne, 120 * ASFixedOne, 50 * ASFixedOne, 10}, &overflow));
    EXPECT_EQ(overflow.left, 5 * ASFixedOne);
    EXPECT_EQ(overflow.top, 20 * ASFixedOne);
    EXPECT_EQ(overflow.right, 0);
    EXPECT_EQ(overflow.bottom, 0);
}

TEST_F(MarkPlacement, BoxesAndLinesAreWrittenWithTheirDashes)
{
    const ASFixedMatrix identity{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    const ASFixedRect box{10 * ASFixedOne, 40 * ASFixedOne, 110 * ASFixedOne, 20 * ASFixedOne};
    // The string starts non-empty to show that DrawBox clears it even when it returns false; a
    // caller who ignores the result then adds no leftover operators.
    std::string out = "stale";
    EXPECT_FALSE(CMarkWriter::DrawBox(out, box, identity, 0, 0, 0, 0, 0, CMarkWriter::kBoxStroke, "VqGS0"));
    EXPECT_EQ(out, "") << "width 0 writes nothing";

    // Equal colour components are written as one gray value with G; the cases below have differing
    // components and use RG or rg. The dash lengths cannot be based on a width of 0.4 cut to a
    // whole number, which would be 0, so 1 is the least base: style 3 gives [3 1 1 1].
    ASSERT_TRUE(CMarkWriter::DrawBox(out, box, identity, 0.4, 3, 0.5, 0.5, 0.5, CMarkWriter::kBoxStroke, "VqGS1"));
    EXPECT_EQ(out, " q 0.500000 G 0.400000 w [3 1 1 1]0 d /VqGS1 gs 10.000000 20.000000 m 110.000000 20.000000 l "
                   "110.000000 40.000000 l 10.000000 40.000000 l h S Q ")
        << "0.4 is written as it is, its dashes are based on 1";

    // The matrix is applied to the corners before they are written, with no cm operator in the
    // output: x becomes 2 * 10 + 5 = 25 and 2 * 110 + 5 = 225, while y stays. A fill still writes
    // its line width but ends in f instead of S.
    const ASFixedMatrix moved{2 * ASFixedOne, 0, 0, ASFixedOne, 5 * ASFixedOne, 0};
    ASSERT_TRUE(CMarkWriter::DrawBox(out, box, moved, 1, 0, 1, 0, 0.25, CMarkWriter::kBoxFill, "VqGS0"));
    EXPECT_EQ(out, " q 1.000000 0.000000 0.250000 rg 1.000000 w /VqGS0 gs 25.000000 20.000000 m 225.000000 20.000000 l "
                   "225.000000 40.000000 l 25.000000 40.000000 l h f Q ");
    // Only the edge at y = 40 is drawn, as an open path, so there is no h before S.
    ASSERT_TRUE(CMarkWriter::DrawBox(out, box, identity, 2, 0, 0, 1, 0, CMarkWriter::kBoxTopLine, "VqGS0"));
    EXPECT_EQ(out,
              " q 0.000000 1.000000 0.000000 RG 2.000000 w /VqGS0 gs 10.000000 40.000000 m 110.000000 40.000000 l S Q ");

    // Long dashes are three times the base and dots and gaps one time, so width 2 gives 6 and 2.
    // The row with 2.9 shows that the base is the whole part of the width, not the rounded value.
    // Style 0 and the unknown style 5 both yield no dash operator, which leaves a solid line.
    struct Dash {
        ASInt32 style;
        double width;
        const char* text;
    } dashes[] = {{0, 2, ""},
                  {1, 2, "[6]0 d "},
                  {2, 2, "[2]0 d "},
                  {3, 2.9, "[6 2 2 2]0 d "},
                  {4, 2, "[6 2 2 2 2 2]0 d "},
                  {5, 2, ""}};
    for (const Dash& d : dashes) {
        SCOPED_TRACE(d.style);
        EXPECT_EQ(CMarkWriter::DashText(d.style, d.width, ""), d.text);
    }
}

// Content of marks: what each added stream holds, in order.
TEST_F(MarkPlacement, StreamsGoBeforeOrAfterWhateverContentsThePageHas)
{
    // In pageExtra, "absent" and "array" are switches read by the loop below, not PDF text; an
    // empty value keeps the single stream that the fixture writes.
    struct Case {
        const char* name;
        std::string pageExtra;  // replaces the fixture's Contents
        ASInt32 index;
        std::vector<std::string> expected;
    } cases[] = {
        {"no Contents, behind", "absent", CMarkWriter::kBehind, {"M"}},
        {"no Contents, in front", "absent", CMarkWriter::kInFront, {"M"}},
        {"one stream, behind", "", CMarkWriter::kBehind, {"M", "page"}},
        {"one stream, in front", "", CMarkWriter::kInFront, {"page", "M"}},
        {"an array, behind", "array", CMarkWriter::kBehind, {"M", "page", "more"}},
        {"an array, in front", "array", CMarkWriter::kInFront, {"page", "more", "M"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 101 is the stream the fixture writes for page 0, and 50 is the extra one. Because
        // the page's extra entries name Contents, the fixture does not add a second entry of its
        // own.
        MarkDoc doc(MarkPages{{"page", c.pageExtra == "array" ? "/Contents [101 0 R 50 0 R]" : ""}}, "", {},
                    {{50, "", "more"}});
        // The fixture gives each page a Contents entry, so a page without one can only be made by
        // removing it after opening.
        const CosObj page = doc.PageDict(0);
        if (c.pageExtra == "absent")
            VqCosDictRemove(page, Atom("Contents"));
        CMarkWriter writer;
        writer.SetDocument(&doc.wrapper);
        ASSERT_TRUE(writer.AddContentStream(doc.cos, page, "M", c.index));
        EXPECT_EQ(doc.Streams(0), c.expected);
        // The stream list must stay as it was: empty text succeeds without leaving an empty stream
        // on the page.
        ASSERT_TRUE(writer.AddContentStream(doc.cos, page, "", c.index)) << "nothing to add is a success";
        EXPECT_EQ(doc.Streams(0), c.expected);
    }
}

TEST_F(MarkPlacement, UndoTakesOutOnlyItsOwnStreamAndRedoPutsItBack)
{
    MarkDoc doc(MarkPages{{"page"}});
    // A step is recorded only for the document the host shows as active, so this must be set
    // before the first recorded write. The end of this test checks the opposite case.
    State().activePDDoc = doc.pd;
    const CosObj page = doc.PageDict(0);
    CMarkWriter writer;
    writer.SetDocument(&doc.wrapper);
    writer.SetRecordUndo(true);
    ASSERT_TRUE(writer.AddContentStream(doc.cos, page, "first", CMarkWriter::kInFront));
    ASSERT_EQ(State().clientSteps.size(), 1u);
    // Another mark, not recorded, turns Contents into an array around it.
    CMarkWriter other;
    other.SetDocument(&doc.wrapper);
    ASSERT_TRUE(other.AddContentStream(doc.cos, page, "second", CMarkWriter::kBehind));
    ASSERT_EQ(doc.Streams(0), (std::vector<std::string>{"second", "page", "first"}));

    // Undo must find its own stream in the current Contents. Putting back the Contents saved
    // before "first" was added would also drop "second", which came later and has no step of its
    // own.
    EXPECT_EQ(UndoClientSteps(), 1);
    EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{"second", "page"}));
    // Redo works on the Contents as they are now, so "first" returns to the end, after "page", and
    // "second" keeps its place.
    EXPECT_EQ(RedoClientSteps(), 1);
    EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{"second", "page", "first"}));

    // Brackets of the whole document are undone as well.
    RecordingHost::Get().Release();
    MarkDoc single(MarkPages{{"only"}});
    State().activePDDoc = single.pd;
    // The q and Q pair keeps changes the page makes to the graphics state from reaching marks
    // added later. The undo below reports two steps for the two added streams.
    ASSERT_TRUE(single.wrapper.BracketAllPageContents(true));
    EXPECT_EQ(single.Streams(0), (std::vector<std::string>{" q ", "only", " Q "}));
    EXPECT_EQ(UndoClientSteps(), 2);
    EXPECT_EQ(single.Streams(0), (std::vector<std::string>{"only"})) << "the original Contents back";
    RecordingHost::Get().Release();

    // A page of one stream gets that stream back, not an array around it.
    MarkDoc lone(MarkPages{{"alone"}});
    State().activePDDoc = lone.pd;
    const CosObj lonePage = lone.PageDict(0);
    // The original object is kept for comparison after undo. Streams() would return the same list
    // for a single stream and for an array holding just that stream, so only the type and the
    // identity can tell them apart.
    const CosObj original = VqCosDictGet(lonePage, Atom("Contents"));
    ASSERT_EQ(VqCosObjGetType(original), CosStream);
    CMarkWriter mark;
    mark.SetDocument(&lone.wrapper);
    mark.SetRecordUndo(true);
    ASSERT_TRUE(mark.AddContentStream(lone.cos, lonePage, "mark", CMarkWriter::kInFront));
    EXPECT_EQ(UndoClientSteps(), 1);
    const CosObj back = VqCosDictGet(lonePage, Atom("Contents"));
    EXPECT_EQ(VqCosObjGetType(back), CosStream);
    EXPECT_TRUE(VqCosObjEqual(back, original));
    RecordingHost::Get().Release();

    // Without the flag, or on a document the viewer does not show, nothing
    // is recorded.
    State().activePDDoc = nullptr;
    // This writer still has recording switched on, so the missing active document alone must keep
    // the step list empty.
    writer.AddContentStream(doc.cos, page, "third", CMarkWriter::kInFront);
    EXPECT_TRUE(State().clientSteps.empty());
}

TEST_F(MarkPlacement, ResourceNamesCountFromZeroAmongWhatThePageSees)
{
    // Page 0 has its own Resources, which hide those of the Pages node entirely, while page 1 has
    // none and sees the inherited fonts and image. The two pages thus cover both ways a name can
    // already be taken.
    MarkDoc doc(MarkPages{{"", "/Resources << /ExtGState << /VqGS0 20 0 R /VqGS1 20 0 R >> >>"},
                 {"q 10 0 0 10 300 300 cm /Im1 Do Q BT /F1 12 Tf 72 700 Td (Inherited) Tj ET"}},
                "/Resources << /Font << /F1 21 0 R /VqF0 21 0 R >> /XObject << /Im1 22 0 R >> >>",
                {{20, "<< /Type /ExtGState /CA 1 >>"},
                 {21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                 {22, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"}});
    CMarkWriter writer;
    writer.SetDocument(&doc.wrapper);
    // VqGS0 and VqGS1 are taken on page 0, so the first free number is 2.
    ASSERT_TRUE(writer.AddOpacityGState(0));
    EXPECT_EQ(writer.GetGStateName(), "VqGS2");

    marks::CMarkFontWriter fonts;
    fonts.SetDocument(&doc.wrapper);
    ASSERT_TRUE(fonts.SetStandardFont("Courier"));
    ASSERT_TRUE(fonts.AddFontResource(1));
    EXPECT_EQ(fonts.GetFontResourceName(), "VqF1") << "VqF0 is inherited";
    // Names are counted per page: the states on page 0 do not matter here, and page 1 sees no
    // ExtGState at all, so the count starts at 0 again.
    ASSERT_TRUE(writer.AddOpacityGState(1));
    EXPECT_EQ(writer.GetGStateName(), "VqGS0");
    // A page's own Resources replace the inherited ones as a whole. The inherited entries must
    // therefore be carried over when the page gets its own dictionary, or its existing text and
    // image would lose their F1 and Im1.
    const CosObj own = VqCosDictGet(doc.PageDict(1), Atom("Resources"));
    ASSERT_EQ(VqCosObjGetType(own), CosDict) << "the page got its own resources";
    EXPECT_EQ(Entry(VqCosDictGet(own, Atom("Font")), "F1"), "<< /BaseFont /Helvetica /Subtype /Type1 /Type /Font >>");
    EXPECT_NE(Entry(VqCosDictGet(own, Atom("XObject")), "Im1"), "absent") << "the inherited image is kept";
    EXPECT_EQ(Entry(VqCosDictGet(own, Atom("ExtGState")), "VqGS0"),
              "<< /CA 1 /TR2 /Default /Type /ExtGState /ca 1 >>");
    // Read through the page's Parent, the shared dictionary must still hold just F1 and VqF0. A
    // VqF1 here would mean that the font was added for all pages that inherit it.
    const CosObj inherited = VqCosDictGet(VqCosDictGet(doc.PageDict(1), Atom("Parent")), Atom("Resources"));
    EXPECT_EQ(Text(VqCosDictGet(inherited, Atom("Font"))), "<< /F1 << /BaseFont /Helvetica /Subtype /Type1 /Type /Font >> "
                                                          "/VqF0 << /BaseFont /Helvetica /Subtype /Type1 /Type /Font >> >>")
        << "the Pages node's dictionary is not changed for its other pages";

    // Symbol and ZapfDingbats have built-in encodings, so their font dictionaries must carry no
    // Encoding entry; "absent" is what Entry gives for a missing key. The same column also
    // supplies the expected answer of IsSymbolic().
    struct Encoding {
        const char* font;
        const char* entry;
    } encodings[] = {{"Symbol", "absent"}, {"ZapfDingbats", "absent"}, {"Helvetica-Bold", "/WinAnsiEncoding"}};
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.font);
        ASSERT_TRUE(fonts.SetStandardFont(e.font));
        EXPECT_EQ(fonts.IsSymbolic(), std::string(e.entry) == "absent");
        ASSERT_TRUE(fonts.AddFontResource(0));
        // The resource name is asked for after AddFontResource, since each font added to the page
        // gets a name of its own.
        const CosObj dict = VqCosDictGet(VqCosDictGet(VqCosDictGet(doc.PageDict(0), Atom("Resources")), Atom("Font")),
                                         Atom(fonts.GetFontResourceName().c_str()));
        EXPECT_EQ(Entry(dict, "Encoding"), e.entry);
        EXPECT_EQ(Entry(dict, "BaseFont"), std::string("/") + e.font);
    }
    // The count used as an index lies past the last font and must give an empty name.
    EXPECT_EQ(fonts.GetSystemFontName(fonts.CountSystemFonts()), "");
    // Save answers an empty path on failure, so that is ruled out before qpdf checks the structure
    // of the file with all the added resources.
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
}

TEST_F(MarkPlacement, DocumentWrapperOwnsWhatItOpens)
{
    // Declared ahead of the wrappers, so the folder outlives each document opened from or saved
    // into it.
    vqtest::TempDir dir("vq-bpdoc");
    {
        SCOPED_TRACE("an empty wrapper");
        // Without a document each call must answer with its failure value instead of reaching for
        // a null PDDoc. Close is the exception: having nothing to close counts as success. A
        // failed open must leave the wrapper empty.
        marks::CBPDoc empty;
        EXPECT_EQ(empty.GetPageCount(), 0);
        EXPECT_FALSE(empty.Save((dir.path() / "x.pdf").c_str()));
        EXPECT_FALSE(empty.InsertBlankPage(-1));
        EXPECT_FALSE(empty.DeleteAllPages());
        EXPECT_FALSE(empty.BracketAllPageContents());
        EXPECT_EQ(empty.CheckSecurity(), -1);
        EXPECT_EQ(empty.GetInfoText("Title"), "");
        EXPECT_TRUE(empty.Close());
        EXPECT_FALSE(empty.OpenFile((dir.path() / "missing.pdf").c_str()));
        EXPECT_EQ(empty.GetPDDoc(), nullptr);
    }
    marks::CBPDoc made;
    ASSERT_TRUE(made.CreateNew());
    EXPECT_TRUE(made.IsOwned());
    EXPECT_FALSE(made.CreateNew()) << "a wrapper that holds a document refuses another";
    ASSERT_EQ(made.GetPageCount(), 1);
    PDPage first = VqPDDocAcquirePage(made.GetPDDoc(), 0);
    ASFixedRect box{};
    VqPDPageGetCropBox(first, &box);
    EXPECT_EQ(box.right - box.left, 595 * ASFixedOne);
    EXPECT_EQ(box.top - box.bottom, 841 * ASFixedOne);
    // The page's dictionary identifies it after the insertion: once a blank page goes in front,
    // this same dictionary must be found at index 1.
    const CosObj firstDict = VqPDPageGetCosObj(first);
    VqPDPageRelease(first);
    ASSERT_TRUE(made.InsertBlankPage(-1));
    PDPage now = VqPDDocAcquirePage(made.GetPDDoc(), 1);
    EXPECT_TRUE(VqCosObjEqual(VqPDPageGetCosObj(now), firstDict)) << "-1 inserts before the first page";
    VqPDPageRelease(now);
    // 0 is the answer for a new document without security; -1, seen above, means there is no
    // document to ask.
    EXPECT_EQ(made.CheckSecurity(), 0);
    EXPECT_TRUE(made.Save((dir.path() / "made.pdf").c_str()));
    EXPECT_EQ(QpdfProblems((dir.path() / "made.pdf").string()), "");
    EXPECT_FALSE(made.Save((dir.path() / "no such folder" / "x.pdf").c_str())) << "a failed save answers false";
    // Deleting comes after the save, so the file checked by qpdf still has its pages.
    ASSERT_TRUE(made.DeleteAllPages());
    EXPECT_EQ(made.GetPageCount(), 0);

    // Information as UTF-8, whichever way the file stores it.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // The title is stored in PDFDocEncoding, where E9 is e acute and 80 is the bullet; in UTF-8
    // they become C3 A9 and E2 80 A2. The author starts with the FEFF mark of big-endian UTF-16,
    // so 00C4 and 00DF become C3 84 and C3 9F.
    b.Object(4, "<< /Title (Caf\xE9 \x80) /Author <FEFF00C400DF> >>");
    b.Section("/Root 1 0 R /Info 4 0 R");
    const std::string path = dir.write("info.pdf", b.Bytes()).string();
    {
        marks::CBPDoc info;
        ASSERT_TRUE(info.OpenFile(path.c_str()));
        EXPECT_EQ(info.GetInfoText("Title"), "Caf\xC3\xA9 \xE2\x80\xA2");
        EXPECT_EQ(info.GetInfoText("Author"), "\xC3\x84\xC3\x9F");
        EXPECT_EQ(info.GetInfoText("Subject"), "");
        EXPECT_EQ(info.GetDisplayPath(), path);
        // A wrapper built around an existing PDDoc only borrows it. It is declared after info, so
        // it is destroyed first, while the owner still holds the document.
        marks::CBPDoc borrowed(info.GetPDDoc());
        EXPECT_FALSE(borrowed.IsOwned());
    }
}

TEST_F(MarkPlacement, UnitsConvertAndPagesFitTheirPreview)
{
    // The unit codes are 0 for inches, 1 for centimetres, 2 for millimetres and 3 for points. The
    // tolerance is needed because values such as 2.54 have no exact binary form.
    struct Case {
        const char* name;
        double got;
        double want;
    } cases[] = {
        {"1 inch", marks::ToPoints(0, 1), 72},
        {"2.54 cm", marks::ToPoints(1, 2.54), 72},
        {"25.4 mm", marks::ToPoints(2, 25.4), 72},
        {"points stay", marks::ToPoints(3, 5), 5},
        {"unknown code stays", marks::ToPoints(7, 5), 5},
        {"72 pt in cm", marks::FromPoints(1, 72), 2.54},
        {"72 pt in mm", marks::FromPoints(2, 72), 25.4},
        {"10 pt", marks::FromPoints(3, 10), 10},
        {"144 pt in inches", marks::ToInches(3, 144), 2},
        {"1 inch in mm", marks::FromInches(2, 1), 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got, c.want, 1e-12);
    }
    EXPECT_EQ(marks::ToPoints(0, 1), 72.0) << "exact";
    // UnitCode turns an unknown code into 0, inches, whereas ToPoints given the same 7 returns the
    // value unconverted. The outcome depends on whether a code passes through UnitCode first.
    EXPECT_EQ(marks::UnitCode(7), 0);
    EXPECT_EQ(marks::UnitCode(2), 2);

    MarkDoc doc(MarkPages{{"", ""}, {"", "/Rotate 90"}});
    // The page is 612 by 792, so the scale is the smaller of 306 / 612 = 0.5 and 500 / 792 = 0.63,
    // returned as 50 percent. The scaled height is 396, and centring leaves (500 - 396) / 2 = 52
    // above it. On return right and bottom hold the scaled width and height, not edges: the lower
    // edge lies at 52 + 396 = 448.
    AVDevRect rect{0, 0, 306, 500};
    EXPECT_DOUBLE_EQ(marks::FitPageInRect(doc.pd, 0, &rect), 50);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 52);
    EXPECT_EQ(rect.right, 306);
    EXPECT_EQ(rect.bottom, 396);
    // Measured without its rotation, the page would fit at only 612 / 792, about 77 percent.
    AVDevRect turned{0, 0, 792, 612};
    EXPECT_DOUBLE_EQ(marks::FitPageInRect(doc.pd, 1, &turned), 100) << "measured as displayed, 792 x 612";
    // The document has two pages, so index 5 cannot be acquired and the fixed fallback of 20
    // percent is returned.
    AVDevRect none{0, 0, 10, 10};
    EXPECT_DOUBLE_EQ(marks::FitPageInRect(doc.pd, 5, &none), 20) << "a page that cannot be read";
    // Fixed point has 16 fraction bits: -1.5 * 65536 = -98304. A value too large for 32 bits, such
    // as 1e12, is held at the maximum rather than wrapping round.
    EXPECT_EQ(marks::FloatToFixed(-1.5), -98304);
    EXPECT_EQ(marks::FloatToFixed(1e12), 2147483647);
}

}  // namespace
}  // namespace plugintest
