// The watermark plug-in over the recording host: profiles applied to a
// document in an undo group, image marks, the profile menus, and what
// outside readers make of a marked file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5Watermarks/InsertImage.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/V5Watermarks/WatermarksPlugIn.h"
#include "plugins/marks/CImageMarkWriter.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/support/ClearGroundPictures.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/WatermarkChecks.h"
#include "tests/util/ImageTestFiles.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using MarkFill = std::function<void(ASCab)>;

// The temporary wrapper goes at the end of the statement while the callers go on using the cab, so
// it only borrows it: making one takes over no ownership.
void PutText(ASCab cab, const char* key, const std::string& text) { marks::CSettingsCab(cab).PutString(key, text); }

// A text mark over the page, black Helvetica 12, then the row's own keys.
MarkFill TextMark(const std::string& text, MarkFill more = {})
{
    // Everything is captured by value because the filler runs later, when WriteProfile or a test
    // hands it a cab; by then the caller's string and the inner filler may be gone.
    return [=](ASCab c) {
        VqASCabPutInt(c, "kStampType", 0);
        PutText(c, "kStampNameE", "Text " + text);
        PutText(c, "kTextE", text);
        VqASCabPutInt(c, "kColorFontC", 0);
        VqASCabPutBool(c, "kOverlay", 1);
        VqASCabPutInt(c, "kOpacityS", 100);
        VqASCabPutInt(c, "kStyleStandardC", 4);
        // The row's own keys come last so that they can replace the defaults above: a row that
        // puts kStyleStandardC 20 overwrites the 4 and gets a font the core refuses. A
        // default-made MarkFill is empty and tests false, so it is skipped rather than called.
        if (more)
            more(c);
    };
}

// A filler for marks that take their content from a file: in the rows below type 1 is an image and
// type 2 a page of a PDF. The path is stored as given, so an empty one reaches the engine and
// comes back in the alert as "Source file  does not exist", with two spaces. The page number
// kPageNoS is left to the row; the rows that leave it out still get their PDF page drawn.
MarkFill FileMark(int type, const std::string& name, const std::string& path, MarkFill more = {})
{
    // Captured by value for the same reason as in TextMark: the name, the path and the extra
    // filler must outlive this call.
    return [=](ASCab c) {
        VqASCabPutInt(c, "kStampType", type);
        PutText(c, "kStampNameE", name);
        PutText(c, "kSelectFileE", path);
        VqASCabPutBool(c, "kOverlay", 1);
        VqASCabPutInt(c, "kOpacityS", 100);
        if (more)
            more(c);
    };
}

// Writes a profile of the marks; count overrides kNumberOfStamps.
void WriteProfile(const std::string& path, const std::vector<MarkFill>& fills, int count = -1)
{
    // An assertion that fails in here returns from this helper only, not from the test that called
    // it; the caller then goes on and fails at its own checks on the profile's effect.
    marks::CSettingsCab profile;
    // A negative count means the true number of fillers. A count of 0 beside one filler gives a
    // file that holds a mark but announces none, which shows that the reader goes by
    // kNumberOfStamps and not by the kStamp keys it could find.
    VqASCabPutInt(profile.Get(), "kNumberOfStamps", count < 0 ? static_cast<ASInt32>(fills.size()) : count);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        // The new cab goes into the profile and is not destroyed here, unlike the free-standing
        // cabs of the engine tests, each of which ends with VqASCabDestroy.
        const ASCab mark = VqASCabNew();
        fills[i](mark);
        // The keys count from zero, so two fillers become kStamp0 and kStamp1 in the order the
        // marks are to be applied.
        VqASCabPutCab(profile.Get(), ("kStamp" + std::to_string(i)).c_str(), mark);
    }
    ASSERT_TRUE(profile.WriteToFile(path)) << path;
}

// The page's content streams joined, each in brackets.
std::vector<std::string> Joined(PDDoc pd)
{
    // One string per page, in page order, so that the index into the result is the page index. A
    // page whose Contents is neither a stream nor an array still adds an empty string; skipping it
    // would shift all later pages.
    std::vector<std::string> out;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(pd); ++i) {
        const PDPage page = VqPDDocAcquirePage(pd, i);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
        std::string all;
        // A single stream and an array of streams get the same notation, so a page reads alike in
        // both forms. The brackets keep the stream borders visible: "[ q ]" at the start means a
        // first stream holding just the saved graphics state, which plain joining would hide.
        if (VqCosObjGetType(contents) == CosStream)
            all = "[" + StreamData(contents) + "]";
        else if (VqCosObjGetType(contents) == CosArray)
            for (ASInt32 k = 0; k < VqCosArrayLength(contents); ++k)
                all += "[" + StreamData(VqCosArrayGet(contents, k)) + "]";
        out.push_back(all);
        // Each acquired page is given back within its own pass, after its streams have been copied
        // into the string.
        VqPDPageRelease(page);
    }
    return out;
}

// Ghostscript paints a w by h picture of one colour into a JPEG or TIFF.
std::string PaintImage(const vqtest::TempDir& dir, const std::string& name, int w, int h, const char* rgb = "0 0 1")
{
    // At 72 dots an inch a pixel is a point, so the rectangle of w by h points fills the page of w
    // by h pixels to its edges. The output of the command is dropped: where Ghostscript fails, the
    // test finds out through the picture that is not there.
    const std::string path = (dir.path() / name).string();
    // The name alone picks the format: a name with ".tif" in it gives a 24-bit TIFF, and other
    // names give a JPEG.
    const std::string device = name.find(".tif") != std::string::npos ? "tiff24nc" : "jpeg";
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=" + device + " -g" + std::to_string(w) + "x" +
                          std::to_string(h) + " -r72 -sOutputFile='" + path + "' -c '" + rgb +
                          " setrgbcolor 0 0 " + std::to_string(w) + " " + std::to_string(h) +
                          " rectfill showpage' 2>&1");
    return path;
}

// The marks code keeps its policy, Bates counter, last error and profile kind outside any object,
// so this fixture sets them before each test. Without that a test's outcome would depend on the
// tests run before it, for example a Bates number going on from an earlier run.
class WatermarkTest : public MarkTest {
protected:
    void SetUp() override
    {
        // The base sets up first, so that the watermark policy below replaces whatever it put in
        // place.
        MarkTest::SetUp();
        marks::SetMarkPolicy(&watermarks::WatermarkPolicy());
        marks::Bates() = marks::BatesState{};
        marks::ClearLastErrorText();
        watermarks::SetProfileKind(watermarks::kWatermarkProfiles);
    }
    void TearDown() override
    {
        // The undo groups and menus made by the test are released first, while the base fixture is
        // still up, and the policy is cleared before the base takes its own parts down.
        FreeUndoGroups();
        watermarks::ResetProfileMenus();
        marks::SetMarkPolicy(nullptr);
        MarkTest::TearDown();
    }
    // Google Test makes a new fixture object for each test, so each one gets a folder of its own,
    // and it outlives TearDown because it is a member.
    vqtest::TempDir files{"vq-watermarks"};
};

// Each row writes a profile, applies it to a fresh document of ten pages and checks the result,
// the alert, the undo history and the page contents. The result and the history are separate
// matters: a run can return false and still keep its undo group, when one mark was refused and
// another went on. Only a run that put nothing on the pages cancels the group.
TEST_F(WatermarkTest, ProfilesApplyTheirMarksInOneUndoGroupAndStopWhereTheySay)
{
    // The logo file has one page, so page 1 is the only one that a PDF mark can name; the rows
    // with 0 and 2 miss it on either side.
    MarkedDoc source(1);
    const std::string logo = source.Save("logo.pdf");
    struct Row {
        const char* name;
        std::vector<MarkFill> marks;
        int count;  // kNumberOfStamps; -1: the marks', -2: no file at all
        bool applied;
        std::string alert;  // the alert's start; empty: none
        std::vector<std::pair<int, std::string>> shown;   // (page, text) written
        std::vector<std::string> absent;                  // texts on no page
        // A run that put no mark on the pages takes its group back: the
        // document and its history stand as before.
        bool groupTakenBack = false;
    };
    const std::vector<Row> rows = {
        {"a missing file", {}, -2, true, "", {}, {}},
        {"no marks", {TextMark("NEVER")}, 0, true, "", {}, {"(NEVER)"}},
        {"a mark of kind 3 is skipped",
         {[](ASCab c) { VqASCabPutInt(c, "kStampType", 3); }, TextMark("AFTER")},
         -1, true, "", {{0, "(AFTER)"}, {9, "(AFTER)"}}, {}},
        // A system font that is not installed keeps the font before it:
        // the core refuses only standard fonts outside the table.
        {"a refused standard font is told and later marks still go on",
         {TextMark("FIRST", [](ASCab c) { VqASCabPutInt(c, "kStyleStandardC", 20); }), TextMark("SECOND")},
         -1, false, "alert Error in creating the standard font 20", {{0, "(SECOND)"}}, {}},
        {"a PDF mark of page 0 stops the run",
         {FileMark(2, "Logo", logo, [](ASCab c) { VqASCabPutInt(c, "kPageNoS", 0); }), TextMark("NEVER")},
         -1, false, "alert Logo is referencing a page that does not exist", {}, {"(NEVER)"}, true},
        {"a PDF mark past the source's pages stops the run too",
         {FileMark(2, "Logo", logo, [](ASCab c) { VqASCabPutInt(c, "kPageNoS", 2); }), TextMark("NEVER")},
         -1, false, "alert Logo is referencing a page that does not exist", {}, {"(NEVER)"}, true},
        {"a refused range stops the run",
         {TextMark("R",
                   [](ASCab c) {
                       // kPages 1 makes the mark use the range in kPagesE. The range "4-x" has a
                       // start but no number for its end, so it is refused as a whole, with no
                       // fallback to page 4 or to all pages.
                       VqASCabPutInt(c, "kPages", 1);
                       PutText(c, "kPagesE", "4-x");
                   }),
          TextMark("NEVER")},
         -1, false, "alert Cannot set the selected page range: ", {}, {"(R)", "(NEVER)"}, true},
        {"page and Bates numbers count from the selection's first page",
         {TextMark("P$PageNo[5] B$BatesNo[1] of $TotalPages",
                   [](ASCab c) {
                       // Pages 3 and 4 are indexes 2 and 3. $PageNo[5] gives the first of them 5
                       // and the next 6, and $BatesNo[1] gives 000001 and 000002, while
                       // $TotalPages stays at the document's 10. Counting from the document's
                       // first page would have put P7 on page 3, which the row lists as absent.
                       VqASCabPutInt(c, "kPages", 1);
                       PutText(c, "kPagesE", "3-4");
                   })},
         -1, true, "", {{2, "(P5 B000001 of 10)"}, {3, "(P6 B000002 of 10)"}}, {"(P1 ", "(P7 "}},
        {"a PDF page and an image mark", {FileMark(2, "Logo", logo), FileMark(1, "Pic", "")}, -1, false,
         "alert Source file  does not exist", {{0, "/VqX0 Do"}}, {"/VqI0 Do"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Alerts, undo groups and progress counts pile up in the recording host, so each row
        // starts from an empty one; the exact counts below depend on it.
        RecordingHost::Get().Reset();
        marks::ClearLastErrorText();
        MarkedDoc doc(10);
        State().activePDDoc = doc.pd;
        const std::string path = (files.path() / "Draft.vqp").string();
        // All rows share one file name, because the undo title is made from it. The file of the
        // row before must go, or the row that wants a missing file would find that one.
        std::filesystem::remove(path);
        if (row.count != -2)
            WriteProfile(path, row.marks, row.count);
        // Taken before the marks go on: this is what both a cancelled run and an undone one must
        // get back to.
        const auto original = Joined(doc.pd);

        watermarks::CWatermarkProfile profile(path.c_str());
        EXPECT_EQ(watermarks::ApplyProfileToActiveDoc(&profile), row.applied);
        std::vector<std::string> alerts;
        // The host's log holds more than alerts, so they are picked out by their first word.
        for (const std::string& line : State().log)
            if (line.rfind("alert", 0) == 0)
                alerts.push_back(line);
        if (row.alert.empty()) {
            // The streamed message is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(alerts.empty()) << alerts.front();
        } else {
            // A fatal check, because the next line reads the first alert.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].substr(0, row.alert.size()), row.alert) << alerts[0];
        }
        // A run that stops half way must close the progress display just as a complete one does,
        // so this is checked before the rows part ways.
        EXPECT_EQ(State().progressBegun, State().progressEnded);
        // For these rows it is not enough that the pages look the same: the history must be empty
        // too, or the user would find an undo step that does nothing.
        if (row.groupTakenBack) {
            EXPECT_TRUE(State().undoGroups.empty());
            EXPECT_EQ(State().undoGroupsCancelled, 1);
            EXPECT_EQ(Joined(doc.pd), original);
            continue;
        }
        // From here on the row's group stands, including the rows that succeed without a mark, a
        // missing file and a count of 0: they too leave one group with the profile's title.
        EXPECT_EQ(State().undoGroupsCancelled, 0);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Watermark: Draft");

        const auto marked = Joined(doc.pd);
        // This holds for all ten pages, whether or not the row's mark was meant for them. The
        // leading "q" stream saves the graphics state before the page's own content, so that what
        // the page changes cannot move or recolour the marks after it.
        for (std::size_t k = 0; k < marked.size(); ++k)
            EXPECT_EQ(marked[k].rfind("[ q ]", 0), 0u) << "page " << k << " is bracketed: " << marked[k];
        for (const auto& [page, text] : row.shown)
            EXPECT_NE(marked[page].find(text), std::string::npos) << page << ": " << marked[page];
        for (const std::string& text : row.absent)
            for (const std::string& page : marked)
                EXPECT_EQ(page.find(text), std::string::npos) << text;

        // The single undo must bring back every stream of every page. The groups are then freed
        // while the row's document is still in scope.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Joined(doc.pd), original);
        FreeUndoGroups();
    }
}

// Pages whose boxes reach the ends of the fixed-point range (a damaged or
// hostile file): every kind of mark, at every alignment, turned and framed,
// is placed with finite numbers or refused; nothing overflows.
TEST_F(WatermarkTest, PagesWhoseBoxesSpanTheFixedRangeAreMarkedWithFiniteNumbers)
{
    // A box from -32768 to 32767 is 65535 wide, twice what a 16.16 fixed-point number can hold, so
    // even the plain subtraction of its edges is a risk. The pages add corners given in reverse
    // order, both turns, numbers far beyond the range and a box of full width that is almost flat.
    // An ordinary page stands first for comparison.
    const std::string jpeg = PaintImage(files, "logo.jpg", 40, 20);
    // The source page of the PDF mark has the extreme box as well, so its size overflows on the
    // side of the picture and not only on that of the page.
    MarkDoc logoSource(MarkPages{MarkPage("0 0 10 10 re f", "", "-32768 -32768 32767 32767")}, "/Resources << >>");
    const std::string logo = logoSource.Save("wide-logo.pdf");
    ASSERT_FALSE(logo.empty());
    const MarkPages pages = {
        MarkPage("", "", "0 0 612 792"),
        MarkPage("", "", "-32768 -32768 32767 32767"),
        MarkPage("", "/Rotate 90", "32767 32767 -32768 -32768"),
        MarkPage("", "/CropBox [-32768 -32768 32767 32767]", "0 0 612 792"),
        MarkPage("", "/Rotate 270 /CropBox [-1000000000000000000000000000000 0 1000000000000000000000000000000 1000000000000000000000000000000]", "-1000000000000000000000000000000 -1000000000000000000000000000000 1000000000000000000000000000000 1000000000000000000000000000000"),
        MarkPage("", "", "-32768 0 32767 0.001"),
    };
    const std::vector<std::pair<const char*, MarkFill>> kinds = {
        {"text", TextMark("WIDE $PageNo")},
        {"image", FileMark(1, "Pic", jpeg, [](ASCab c) { VqASCabPutInt(c, "kSizeS", 400); })},
        {"PDF page", FileMark(2, "Logo", logo, [](ASCab c) { VqASCabPutInt(c, "kPageNoS", 1); })},
    };
    // Three kinds at three by three alignments make 27 documents of six pages each. A new document
    // for every combination keeps the marks of one from hiding those of another.
    for (const auto& [kind, fill] : kinds)
        for (ASInt32 h = 0; h < 3; ++h)
            for (ASInt32 v = 0; v < 3; ++v) {
                SCOPED_TRACE(std::string(kind) + " at " + std::to_string(h) + "," + std::to_string(v));
                MarkDoc doc(pages, "/Resources << >>");
                const ASCab cab = VqASCabNew();
                fill(cab);
                VqASCabPutInt(cab, "kHorizontalC", h);
                VqASCabPutInt(cab, "kVerticalC", v);
                // Large offsets of opposite sign are added to positions that may already lie at
                // the ends of the range. The turn of 45 degrees and the border further down then
                // carry the sums through the rotation and into the frame's corners.
                VqASCabPutDouble(cab, "kHorizontalS", 30000);
                VqASCabPutDouble(cab, "kVerticalS", -30000);
                VqASCabPutInt(cab, "kUnitC", 7);
                VqASCabPutInt(cab, "kRotationS", 45);
                VqASCabPutInt(cab, "kColorC", 255);
                VqASCabPutDouble(cab, "kWeightC", 2);
                std::unique_ptr<marks::CMarkEngine> engine = watermarks::MakeMarkEngine(cab);
                ASSERT_NE(engine, nullptr);
                CBPProgress progress;
                // One result covers all six pages: the run has to go through to the end, extreme
                // boxes included.
                EXPECT_TRUE(engine->ApplyToDocument(doc.pd, false, progress)) << marks::GetLastErrorText();
                for (ASInt32 k = 0; k < static_cast<ASInt32>(pages.size()); ++k) {
                    const std::vector<std::string> streams = doc.Streams(k);
                    // A page starts with one stream, so more than one means that something was
                    // added. Without this check a page that was passed over would satisfy the
                    // searches below.
                    ASSERT_GT(streams.size(), 1u) << "page " << k << " is marked";
                    const std::string all = streams.front() + streams.back();
                    // Printing a number that is not finite gives "nan" or "inf" in the stream,
                    // which no PDF reader takes as a number. The pages start out empty and the
                    // mark text WIDE contains neither, so a hit can only come from a computed
                    // value.
                    EXPECT_EQ(all.find("nan"), std::string::npos) << all;
                    EXPECT_EQ(all.find("inf"), std::string::npos) << all;
                }
                VqASCabDestroy(cab);
            }
}

TEST_F(WatermarkTest, AHeaderProfileHasItsOwnGroupAndProgressTextAndAReadOnlyDocumentIsRefused)
{
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    const std::string path = (files.path() / "Footer.vqp").string();
    WriteProfile(path, {TextMark("F")});
    // The kind is chosen before the profile is made and applied; it decides the group's title and
    // the progress text. The file itself is written just as a watermark's would be.
    watermarks::SetProfileKind(watermarks::kHeaderProfiles);
    watermarks::CWatermarkProfile profile(path.c_str());
    EXPECT_EQ(profile.GetName(), "Footer");
    ASSERT_TRUE(watermarks::ApplyProfileToActiveDoc(&profile));
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Header/Footer: Footer");
    EXPECT_EQ(State().progressTexts, (std::vector<std::string>{"Adding Header/Footer..."}));
    // Two steps for one mark on two pages.
    EXPECT_EQ(State().progressDuration, 2);

    const auto before = Joined(doc.pd);
    // All permission bits but the one of value 8, which in PDF allows changing the contents. The
    // refusal must come before any work: the group of the first run stays the only one and the
    // pages keep that run's marks.
    State().permissions = ~8;
    EXPECT_FALSE(watermarks::ApplyProfileToActiveDoc(&profile));
    EXPECT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(Joined(doc.pd), before);
    EXPECT_EQ(State().log.back(),
              "alert Stamps, watermarks, headers and footers cannot be added to this document because its "
              "security permissions do not allow it.");
}

// Marks follow the page as displayed, unless the user asks to ignore page
// rotations: then they sit in the unrotated page, turned with it on screen.
TEST_F(WatermarkTest, IgnoringPageRotationsAlignsMarksInTheUnrotatedPage)
{
    // Both passes use the same settings, with no alignment of their own, so the mark goes to the
    // top left and any difference comes from the preference alone.
    const ASCab cab = VqASCabNew();
    TextMark("TOPLEFT", [](ASCab c) { VqASCabPutInt(c, "kSizeE", 20); })(cab);
    const ASCab prefs = VqAVAppGetPreferenceSection("kPreferences");
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "rotations ignored" : "rotations followed");
        MarkDoc doc({MarkPage("", "/Rotate 90")});
        // Set before the engines are made, so that both of them work under the value of this pass.
        VqASCabPutBool(prefs, "kPrefAppIgnorePageRotations", ignore);
        {
            // This engine is only prepared, to look at the text state it builds; a second one does
            // the marking, so that the inspection cannot affect the placement.
            watermarks::CTextMarkEngine prepared(cab);
            ASSERT_TRUE(prepared.Prepare(doc.pd));
            EXPECT_EQ(prepared.GetTextState()->usePageRotation, !ignore);
        }
        watermarks::CTextMarkEngine engine(cab);
        CBPProgress progress;
        ASSERT_TRUE(engine.ApplyToDocument(doc.pd, false, progress));
        const std::string saved = doc.Save();
        const std::vector<vqtest::WordBox> words = vqtest::PageWordBoxes(saved, 1);
        // One word and no more: a mark drawn twice, or split up by the reader, would make the box
        // below meaningless.
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, "TOPLEFT");
        // The reader counts y from the top of the displayed page. A page of 612 by 792 with Rotate
        // 90 shows 792 wide and 612 high, and its unrotated top left corner comes to the top
        // right. Both passes therefore end at the top, and only x tells them apart.
        EXPECT_LT(words[0].yMin, 5) << "at the top of the displayed page";
        if (ignore) {
            EXPECT_GT(words[0].xMax, 792 - 5) << "the unrotated top left shows at the right";
            // The text runs down the screen here, so its box is higher than it is wide.
            EXPECT_GT(words[0].yMax - words[0].yMin, words[0].xMax - words[0].xMin) << "turned with the page";
        } else {
            EXPECT_LT(words[0].xMin, 5) << "at the displayed page's left";
            // Seven capitals of Helvetica at size 20 are about 90 points wide, so 120 leaves room
            // for the reader's rounding.
            EXPECT_LT(words[0].xMax - words[0].xMin, 120) << "and upright as displayed";
        }
    }
    // The preference section belongs to the application and not to this test, so its value is put
    // back for whatever reads it next.
    VqASCabPutBool(prefs, "kPrefAppIgnorePageRotations", false);
    VqASCabDestroy(cab);
}

// Image marks.

std::string ImageRun(const std::string& all)
{
    // Cuts out the drawing of the first image mark: from after the last " gs " before it up to the
    // closing bracket, which the caller has to supply. From "[q /VqGS0 gs 1 0 0 1 0 0 cm /VqI0 Do
    // Q ]" it returns "1 0 0 1 0 0 cm /VqI0 Do Q " with the trailing space. Graphics state names
    // are left out, so that a test compares placement and image name only. Without an image the
    // result is empty.
    const std::size_t at = all.find(" cm /VqI");
    if (at == std::string::npos)
        return {};
    const std::size_t from = all.rfind(" gs ", at);
    return all.substr(from + 4, all.find(']', at) - from - 4);
}

TEST_F(WatermarkTest, ImageMarksArePlacedAtTheirScaleWithNamesOfTheirOwn)
{
    const std::string jpeg = PaintImage(files, "wide.jpg", 200, 100);
    const std::string tiff = PaintImage(files, "wide.tif", 200, 100);
    // Left and top edges; the second page inherits its resources.
    MarkDoc doc({MarkPage(""), MarkPage("")}, "/Resources << /Font << /F1 20 0 R >> >>",
                {{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    // At scale 50 the picture of 200 by 100 becomes 100 by 50, and its lower edge lies at 792 - 50
    // = 742; at 100 it lies at 792 - 100 = 692. The order of the rows matters: the second mark
    // goes onto the page that already has the first, so its image must take the next free name,
    // VqI1.
    const struct {
        const char* file;
        int scale;
        const char* run;
    } cases[] = {{"jpeg", 50, "100.000000 0.000000 0.000000 50.000000 0.000000 742.000000 cm /VqI0 Do Q "},
                 {"tiff", 100, "200.000000 0.000000 0.000000 100.000000 0.000000 692.000000 cm /VqI1 Do Q "}};
    for (const auto& c : cases) {
        const ASCab cab = VqASCabNew();
        // The filler captures by reference, which holds because it is called at once on the cab
        // and not kept.
        FileMark(1, c.file, c.file == std::string("jpeg") ? jpeg : tiff, [&](ASCab m) {
            VqASCabPutInt(m, "kSizeS", c.scale);
            VqASCabPutInt(m, "kPages", 1);
            PutText(m, "kPagesE", "2");
        })(cab);
        watermarks::CImageMarkEngine engine(cab);
        CBPProgress progress;
        ASSERT_TRUE(engine.ApplyToDocument(doc.pd, false, progress)) << marks::GetLastErrorText();
        // An overlay mark is added after the page's content, so the latest one is in the last
        // stream.
        const std::vector<std::string> streams = doc.Streams(1);
        EXPECT_EQ(ImageRun("[" + streams.back() + "]"), c.run) << streams.back();
        VqASCabDestroy(cab);
    }
    EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{""})) << "only the selected page";

    // The page sees both images, two graphics states and what it inherited.
    const CosObj resources = marks::InheritedResources(doc.PageDict(1));
    for (const char* path : {"XObject/VqI0", "XObject/VqI1", "ExtGState/VqGS0", "ExtGState/VqGS1", "Font/F1"}) {
        const std::string p = path;
        // The path is split at its slash: "XObject/VqI0" becomes the category XObject and the name
        // VqI0 within it.
        const CosObj category = VqCosDictGet(resources, Atom(p.substr(0, p.find('/')).c_str()));
        EXPECT_TRUE(VqCosDictKnown(category, Atom(p.substr(p.find('/') + 1).c_str()))) << path;
    }
    std::string said = QpdfProblems(doc.Save());
    EXPECT_TRUE(said.empty()) << said;
}

// An image of 200 by 100, centred on 612 by 792, starts at (612 - 200) / 2 = 206 and (792 - 100) /
// 2 = 346. The border has to run through the same corners, up to 406 and 446, although it is
// written to a stream of its own.
TEST_F(WatermarkTest, UnderThePageTheBorderStillFollowsTheImage)
{
    const std::string jpeg = PaintImage(files, "b.jpg", 200, 100);
    MarkDoc doc({MarkPage("0 0 1 rg 10 10 5 5 re f")});
    const ASCab cab = VqASCabNew();
    FileMark(1, "Boxed", jpeg, [](ASCab m) {
        VqASCabPutBool(m, "kOverlay", 0);
        // The red component is in the lowest byte of the colour, so 0x0000FF is expected in the
        // page as "1 0 0 RG" and not as blue.
        VqASCabPutInt(m, "kColorC", 0x0000FF);
        VqASCabPutDouble(m, "kWeightC", 2);
        VqASCabPutInt(m, "kHorizontalC", 2);
        VqASCabPutInt(m, "kVerticalC", 2);
    })(cab);
    watermarks::CImageMarkEngine engine(cab);
    CBPProgress progress;
    ASSERT_TRUE(engine.ApplyToDocument(doc.pd, false, progress));
    const std::vector<std::string> streams = doc.Streams(0);
    // Image, border and then the page's own content, in painting order. The border comes after the
    // image so that the image does not cover its inner half, and both come before the content so
    // that the page stays on top.
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(ImageRun("[" + streams[0] + "]"),
              "200.000000 0.000000 0.000000 100.000000 206.000000 346.000000 cm /VqI0 Do Q ");
    EXPECT_NE(streams[1].find("206.000000 346.000000 m 406.000000 346.000000 l 406.000000 446.000000 l "
                              "206.000000 446.000000 l h S"),
              std::string::npos)
        << "the border, round the image and over it: " << streams[1];
    EXPECT_NE(streams[1].find("1.000000 0.000000 0.000000 RG"), std::string::npos) << streams[1];
    // The page's own stream is left byte for byte as it was; the mark is added around it and not
    // into it.
    EXPECT_EQ(streams[2], "0 0 1 rg 10 10 5 5 re f");
    VqASCabDestroy(cab);

    // The border goes round exactly the placed image: pdftoppm shows it
    // red just outside the blue picture's edges.
    const std::string saved = doc.Save();
    vqtest::CommandOutput("pdftoppm -r 72 -png -singlefile '" + saved + "' '" + (files.path() / "b").string() + "'");
    // (Checked by the outside-reader test below for pixels.)
    EXPECT_TRUE(QpdfProblems(saved).empty());
}

TEST_F(WatermarkTest, AnImageThatCannotBeReadIsToldByItsPath)
{
    MarkDoc doc({MarkPage("")});
    const std::string png = (files.path() / "pic.png").string();
    // The file starts like a PNG but lacks the rest of the signature, and the other one is no JPEG
    // from its first byte on, so both are refused for what they contain and not for their names.
    std::ofstream(png) << "\x89PNG not really";
    const std::string broken = (files.path() / "broken.jpg").string();
    std::ofstream(broken) << "not a jpeg";
    for (const std::string& path : {png, broken}) {
        marks::ClearLastErrorText();
        const ASCab cab = VqASCabNew();
        FileMark(1, "Pic", path)(cab);
        watermarks::CImageMarkEngine engine(cab);
        CBPProgress progress;
        EXPECT_FALSE(engine.ApplyToDocument(doc.pd, false, progress));
        // The message must name the file in full, because a profile can hold several images and
        // the user has to know which one to replace.
        EXPECT_EQ(marks::GetLastErrorText(), "Error in creating image " + path);
        // Both files are tried on one document, so this also shows that the second attempt started
        // from an untouched page.
        EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{""}));
        VqASCabDestroy(cab);
    }
}

// Insert Image.

// The six numbers of the last "cm" on the page.
std::vector<double> LastPlacement(const std::string& content)
{
    // Matches six plain decimal numbers before a "cm"; exponents are not matched. The expression
    // is static so that it is compiled once for all the calls.
    static const std::regex cm("(-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) cm");
    std::vector<double> out;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), cm); it != std::sregex_iterator(); ++it) {
        // Cleared at each match, so that the last placement is what remains. Content without a
        // "cm" gives an empty list, which is why the callers check for six numbers or compare the
        // whole list.
        out.clear();
        for (int k = 1; k <= 6; ++k)
            out.push_back(std::stod((*it)[k]));
    }
    return out;
}

TEST_F(WatermarkTest, InsertedImagesTurnWithThePageShrinkToFitAndAreCentred)
{
    // An image wider than the page is reduced to 80 % of the page's width, its height in
    // proportion: 1000 by 500 on 612 points becomes 489.6 by 244.8, which leaves (612 - 489.6) / 2
    // = 61.2 at each side and 273.6 above and below. An image of exactly the page's width keeps
    // its size, so the comparison is a strict one.
    const struct {
        const char* name;
        int w, h;
        const char* mediaBox;
        int rotation;
        // The matrix as written to the page. On the page of Rotate 90 the image's width runs
        // upwards and its height to the left: from x = 356 back to 256 and from y = 296 up to 496,
        // which is centred on (306, 396). With the box from 100 to 400 the centre is 250, so the
        // image starts at 250 - 100 = 150 and 250 - 50 = 200.
        std::vector<double> placed;
    } cases[] = {
        {"smaller than the page keeps its size", 200, 100, "0 0 612 792", 0, {200, 0, 0, 100, 206, 346}},
        {"as wide as the page and not taller", 612, 100, "0 0 612 792", 0, {612, 0, 0, 100, 0, 346}},
        {"wider than the page: 80 % of its width", 1000, 500, "0 0 612 792", 0, {489.6, 0, 0, 244.8, 61.2, 273.6}},
        {"turned with a page of Rotate 90", 200, 100, "0 0 612 792", 90, {0, 200, -100, 0, 356, 296}},
        {"a page smaller than the image", 200, 100, "0 0 100 100", 0, {80, 0, 0, 40, 10, 30}},
        {"an offset crop box", 200, 100, "100 100 400 400", 0, {200, 0, 0, 100, 150, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = PaintImage(files, "insert.jpg", c.w, c.h);
        MarkDoc doc({MarkPage("", "/Rotate " + std::to_string(c.rotation), c.mediaBox)});
        ASSERT_TRUE(watermarks::InsertImageOnPage(doc.pd, 0, jpeg));
        const std::vector<double> placed = LastPlacement(doc.Streams(0).back());
        ASSERT_EQ(placed.size(), 6u) << doc.Streams(0).back();
        // Compared with a tolerance because the numbers pass through decimal text and, for the
        // reduced image, through a division.
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(placed[k], c.placed[k], 0.01) << k;
        EXPECT_TRUE(QpdfProblems(doc.Save()).empty());
    }
    MarkDoc doc({MarkPage("")});
    // A missing file is reported by the result and leaves the page's one empty stream alone.
    EXPECT_FALSE(watermarks::InsertImageOnPage(doc.pd, 0, (files.path() / "none.jpg").string()));
    EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{""}));
}

// The profile menus.

TEST_F(WatermarkTest, ProfileMenusListTheirFoldersProfilesAndARebuildReplacesThem)
{
    // The profile folders are looked for under the data directory, so pointing it at the temporary
    // folder keeps the user's own profiles out of the test and out of danger from the deletion at
    // its end.
    State().dataDir = files.path().string();
    const std::filesystem::path marksFolder = files.path() / "Watermarks and Backgrounds";
    std::filesystem::create_directories(marksFolder / "Folder.vqp");  // a folder gets no item
    // The extension decides, in either case of letters: notes.txt holds a proper profile and still
    // gets no item. Each file's mark is its own file name, so the text on a page later tells which
    // profile was applied.
    for (const char* name : {"Draft.vqp", "Confidential.VQP", "notes.txt"})
        WriteProfile((marksFolder / name).string(), {TextMark(name)});
    watermarks::RebuildProfileMenus();
    EXPECT_TRUE(std::filesystem::is_directory(files.path() / "Headers and Footers")) << "made when missing";

    // Each item's number counts every folder entry seen before it.
    std::vector<std::string> shown = MenuShows("AVRibbon:Insert:Graphics:MenuProfiles");
    ASSERT_EQ(shown.size(), 2u);
    // Sets, because a folder is listed in no particular order. The same order goes into the
    // numbers at the end of the item names, so only the prefix of those is checked.
    std::set<std::string> titles;
    std::set<std::string> names;
    for (const std::string& line : shown) {
        titles.insert(line.substr(0, line.find(" [")));
        names.insert(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
        EXPECT_NE(line.find("with data"), std::string::npos) << line;
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Draft", "Confidential"}));
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("AVRibbon:Insert:Graphics:Watermarks:Profile", 0), 0u) << name;
    // A doubled ampersand shows as one in a menu; a single one would mark the next letter as a
    // shortcut.
    EXPECT_EQ(MenuShows("AVRibbon:Insert:Graphics:Menu:1"),
              (std::vector<std::string>{
                  "Manage Watermarks && Backgrounds [AVRibbon:Insert:Graphics:ManageWatermarks]",
                  "Apply to document [AVRibbon:Insert:Graphics:ManageProfiles] > AVRibbon:Insert:Graphics:MenuProfiles"}));
    // An empty folder: an Apply item with an empty submenu.
    EXPECT_TRUE(MenuShows("AVRibbon:Insert:Text:Header:MenuProfiles").empty());
    // The number at the end goes on from the watermark menu's 1 to 2 here and to 3 for the rebuilt
    // menu below, so one counter serves both kinds and no name returns.
    EXPECT_EQ(MenuShows("AVRibbon:Insert:Text:Header:ManageProfiles2"),
              (std::vector<std::string>{
                  "Manage Headers && Footers [AVRibbon:Insert:Text:Header:ManageHeaders]",
                  "Apply to document [AVRibbon:Insert:Text:Header:ApplyProfiles] > "
                  "AVRibbon:Insert:Text:Header:MenuProfiles"}));
    EXPECT_TRUE(MenuItemEnabled("AVRibbon:Insert:Graphics:ManageWatermarks"));

    // A rebuild makes new names and removes the old menu with its items.
    const int live = LiveMenuItems();
    watermarks::RebuildProfileMenus();
    EXPECT_EQ(LiveMenuItems(), live);
    EXPECT_TRUE(MenuShows("AVRibbon:Insert:Graphics:Menu:1").empty());
    EXPECT_EQ(MenuShows("AVRibbon:Insert:Graphics:Menu:3").size(), 2u);
    // The profile items are renamed along with their menus; an old name that came back could be
    // tied to a released item.
    for (const std::string& line : MenuShows("AVRibbon:Insert:Graphics:MenuProfiles"))
        EXPECT_EQ(names.count(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1)), 0u) << line;
    EXPECT_EQ(LogLines("remove menu"),
              (std::vector<std::string>{"remove menu AVRibbon:Insert:Graphics:Menu:1",
                                        "remove menu AVRibbon:Insert:Text:Header:ManageProfiles2"}));

    // Choosing a profile applies it to the active document.
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    ASSERT_TRUE(RunMenuItem("Draft"));
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Watermark: Draft");
    // The second page is looked at, to show that the choice marks the whole document. The text is
    // the file name that the profile was written with.
    EXPECT_NE(Joined(doc.pd)[1].find("(Draft.vqp)"), std::string::npos);

    // Moving a profile to another name rebuilds the menu of its kind.
    watermarks::CWatermarkProfile moved((marksFolder / "Draft.vqp").string().c_str());
    // The target exists already, so the moved profile takes the next free name instead of
    // overwriting it. The titles below show that the other profile has survived and that Draft is
    // gone.
    ASSERT_TRUE(moved.MoveTo(CBPFileSpec((marksFolder / "Confidential.VQP").string().c_str())));
    EXPECT_EQ(moved.GetName(), "Confidential_1");
    titles.clear();
    for (const std::string& line : MenuShows("AVRibbon:Insert:Graphics:MenuProfiles"))
        titles.insert(line.substr(0, line.find(" [")));
    EXPECT_EQ(titles, (std::set<std::string>{"Confidential", "Confidential_1"}));
    EXPECT_TRUE(moved.DeleteFile());
    // The first call removed the file, so the second has nothing to delete and says so.
    EXPECT_FALSE(moved.DeleteFile());
}

// What outside readers see.

TEST_F(WatermarkTest, OutsideReadersFindEveryMarkWhereTheProfileSaysOnEveryPage)
{
    const std::string input = (files.path() / "report.pdf").string();
    std::ofstream(input, std::ios::binary) << vqtest::ReportPdf(10);
    marks::CBPDoc doc;
    ASSERT_TRUE(doc.OpenFile(input.c_str()));
    State().activePDDoc = doc.GetPDDoc();
    const std::string profilePath = (files.path() / "Draft.vqp").string();
    // The profile refers to a picture of 60 by 30 that is made in the same step; both must be
    // there before the profile is applied.
    ASSERT_TRUE(vqtest::WriteDraftProfile(profilePath, vqtest::GreenJpeg((files.path() / "logo.jpg").string(), 60, 30)));

    watermarks::CWatermarkProfile profile(profilePath.c_str());
    ASSERT_TRUE(watermarks::ApplyProfileToActiveDoc(&profile)) << marks::GetLastErrorText();
    const std::string saved = (files.path() / "marked.pdf").string();
    ASSERT_TRUE(doc.Save(saved.c_str()));
    // The saved file, and not the document in memory, is what gets examined, so faults in writing
    // count as well. The checker returns a description of what it found wrong, empty when there is
    // nothing.
    const std::string problems = vqtest::MarkedFileProblems(saved, 10, (files.path() / "page").string(), true);
    EXPECT_TRUE(problems.empty()) << problems;
}

// A watermark takes every picture the stamps take: PNG files of each kind,
// JPEG in grey and RGB, TIFF, BMP and GIF, each drawn at its size in
// its colour (a half-transparent one over white); a picture that cannot be
// read changes nothing and leaves no undo step.
TEST_F(WatermarkTest, EveryPictureTheStampsTakeIsAWatermark)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is not installed";
    // Two ways to make a picture share one table. Rows with convert options state their colour in
    // them; the rows without are written straight from ink values, so that the CMYK numbers and
    // the marker in the file are known exactly. The alpha row expects the middle between its
    // colour and white: (32 + 255) / 2 is about 143, and 159 and 223 for the others.
    struct Kind {
        const char* name;
        const char* file;
        const char* made;  // convert's colour and output options; none: libjpeg writes the inks
        int r, g, b;       // what the page shows
        // Cyan, magenta, yellow and black as stored in the file. The inks 0, 35, 73, 31 give red
        // 255 - 31 = 224, green 220 * 224 / 255, about 193, and blue 182 * 224 / 255, about 160,
        // which is the expected light colour within the tolerance.
        std::vector<unsigned char> inks = {};
        // With Adobe's marker the inks are stored inverted: 255, 220, 182, 224 are 255 minus 0,
        // 35, 73 and 31. The two rows thus show one colour, and a reader that ignored the marker,
        // or assumed it, would get one of them wrong.
        bool adobe = false;
    } const kinds[] = {
        {"a palette PNG", "palette.png", "xc:'#2040c0' PNG8:", 0x20, 0x40, 0xc0},
        {"a grey PNG", "grey.png", "xc:'gray(40%)' -define png:color-type=0 PNG:", 102, 102, 102},
        {"a PNG with alpha", "alpha.png", "xc:'rgba(32,64,192,0.5)' PNG32:", 143, 159, 223},
        {"a 16-bit PNG", "deep.png", "xc:'#2040c0' -depth 16 PNG48:", 0x20, 0x40, 0xc0},
        {"a grey JPEG", "grey.jpg", "xc:'gray(40%)' -colorspace Gray -quality 100 JPG:", 102, 102, 102},
        {"an RGB JPEG", "rgb.jpg", "xc:'#2040c0' -quality 100 JPG:", 0x20, 0x40, 0xc0},
        {"a TIFF", "rgb.tif", "xc:'#2040c0' TIFF:", 0x20, 0x40, 0xc0},
        {"a BMP", "rgb.bmp", "xc:'#2040c0' BMP3:", 0x20, 0x40, 0xc0},
        {"a GIF", "rgb.gif", "xc:'#2040c0' GIF:", 0x20, 0x40, 0xc0},
        // A light colour, where the page's CMYK and ImageMagick's agree; read
        // the wrong way round its inks show a dark one.
        {"a CMYK JPEG by ImageMagick", "cmyk.jpg", "xc:'#e0c0a0' -colorspace CMYK -quality 100 JPG:", 0xe0, 0xc0, 0xa0},
        {"a CMYK JPEG with Adobe's marker", "adobe.jpg", nullptr, 0xe0, 0xc0, 0xa0, {255, 220, 182, 224}, true},
        {"a CMYK JPEG without a marker", "plain.jpg", nullptr, 0xe0, 0xc0, 0xa0, {0, 35, 73, 31}, false},
    };
    // Lists the converted pictures in the temporary directory by the start of their names. That
    // directory is shared with other tests, so the test compares the set before and after instead
    // of asking for an empty one.
    const auto copiesNow = [] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(vq::sys::TempDir()))
            if (entry.path().filename().string().rfind("VqPicture", 0) == 0)
                found.insert(entry.path().string());
        return found;
    };
    const std::set<std::string> copies = copiesNow();
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        RecordingHost::Get().Reset();
        marks::ClearLastErrorText();
        const std::string picture = (files.path() / k.file).string();
        if (k.made) {
            // The options end in a format and a colon, and the quoted path follows with no space
            // between; the shell joins them into one argument such as PNG8:/path.
            ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 40x20 " + std::string(k.made) + "'" + picture + "'"));
        } else {
            imagetest::JpegSpec spec;
            spec.width = 40;
            spec.height = 20;
            spec.components = 4;
            // Input and stored colour space are the same, so libjpeg converts nothing and the inks
            // reach the file as given.
            spec.input = spec.stored = JCS_CMYK;
            spec.adobe = k.adobe;
            spec.pixel = k.inks;
            imagetest::WriteJpeg(picture, spec);
        }
        const std::string input = (files.path() / "page.pdf").string();
        std::ofstream(input, std::ios::binary) << vqtest::ReportPdf(1);
        marks::CBPDoc doc;
        ASSERT_TRUE(doc.OpenFile(input.c_str()));
        State().activePDDoc = doc.GetPDDoc();
        const std::string path = (files.path() / "Picture.vqp").string();
        WriteProfile(path, {FileMark(1, "Pic", picture)});
        watermarks::CWatermarkProfile profile(path.c_str());
        ASSERT_TRUE(watermarks::ApplyProfileToActiveDoc(&profile)) << marks::GetLastErrorText();
        EXPECT_NE(Joined(doc.GetPDDoc())[0].find("/VqI0 Do"), std::string::npos);
        const std::string saved = (files.path() / "marked.pdf").string();
        ASSERT_TRUE(doc.Save(saved.c_str()));
        // The pixels of the picture's colour, less those the page's own
        // text shows in it.
        const auto inColour = [&](const std::string& file) {
            vqtest::RgbImage page;
            EXPECT_TRUE(vqtest::RenderPage(file, 1, 72, (files.path() / "shown").string(), &page));
            return vqtest::PixelsOfColour(page, k.r, k.g, k.b, 24);
        };
        const int matching = inColour(saved) - inColour(input);
        // One pixel a point: 40 by 20, give or take the edges.
        EXPECT_GE(matching, 700);
        EXPECT_LE(matching, 900);
        // No converted copy is left behind (a stamp's copies, which stay, come
        // before).
        EXPECT_EQ(copiesNow(), copies);
    }

    // A picture that cannot be read: refused, the document and its history
    // as they were.
    const std::string broken = (files.path() / "broken.png").string();
    // The signature is complete this time, so the file passes for a PNG at first sight and fails
    // only when its chunks are read.
    std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1a\n not a picture";
    RecordingHost::Get().Reset();
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    const auto before = Joined(doc.pd);
    const std::string path = (files.path() / "Broken.vqp").string();
    WriteProfile(path, {FileMark(1, "Pic", broken)});
    watermarks::CWatermarkProfile profile(path.c_str());
    EXPECT_FALSE(watermarks::ApplyProfileToActiveDoc(&profile));
    EXPECT_EQ(Joined(doc.pd), before);
    EXPECT_TRUE(State().undoGroups.empty());
    // The group was opened and then cancelled, not simply left out, so the refusal comes while the
    // run is under way.
    EXPECT_EQ(State().undoGroupsCancelled, 1);
}

// A picture with a clear ground as a watermark over text: of every kind of
// PNG with transparency (8 and 16 bits, grey and colour, a palette with a
// tRNS chunk) and a GIF with a clear colour, the saved image carries its
// alpha as a soft mask, and poppler shows the page (grey under black text)
// wherever the picture is clear and its colour where it is not, with no
// white box around it.
TEST_F(WatermarkTest, ClearPixelsOfAPictureShowThePageUnderIt)
{
    if (!vqtest::CommandSucceeds("command -v convert") || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "ImageMagick's convert or poppler's pdftoppm is not installed";
    const struct {
        const char* name;
        const char* file;
        const char* output;  // convert's options and format
        bool grey;           // the block light grey, else red
    } kinds[] = {
        {"8-bit RGBA", "rgba.png", "PNG32:", false},
        {"16-bit RGBA", "rgba16.png", "-depth 16 PNG64:", false},
        {"8-bit grey with alpha", "ga.png", "-define png:color-type=4 -define png:bit-depth=8 PNG:", true},
        {"16-bit grey with alpha", "ga16.png", "-define png:color-type=4 -define png:bit-depth=16 PNG:", true},
        {"a palette with tRNS", "palette.png", "PNG8:", false},
        {"a GIF with a clear colour", "clear.gif", "GIF:", false},
    };
    const std::string input = (files.path() / "text.pdf").string();
    std::ofstream(input, std::ios::binary) << vqtest::TextUnderPicturesPdf();
    // The part of the picture that is not clear, at one pixel a point. It is both the area that
    // must appear in the picture's colour and the most that the page may lose.
    const int blockPixels = vqtest::kOpaqueColumns * vqtest::kClearPictureHeight;
    // The page before any mark is the measure for the grey count further down. The colour given
    // here does not matter, because only the grey count of this result is used.
    const vqtest::ClearGroundShown unmarked =
        vqtest::ShownOverThePage(input, (files.path() / "unmarked").string(), 0, 0, 0);
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        RecordingHost::Get().Reset();
        const std::string picture = (files.path() / k.file).string();
        // The colours correspond to those counted below: 90 % of 255 is about 230 in each channel,
        // and #c00000 is 0xc0, 0, 0.
        ASSERT_TRUE(vqtest::MakeClearGroundPicture(picture, k.grey ? "gray(90%)" : "#c00000", k.output));
        marks::CBPDoc doc;
        ASSERT_TRUE(doc.OpenFile(input.c_str()));
        State().activePDDoc = doc.GetPDDoc();
        const std::string path = (files.path() / "Clear.vqp").string();
        WriteProfile(path, {FileMark(1, "Logo", picture)});
        watermarks::CWatermarkProfile profile(path.c_str());
        ASSERT_TRUE(watermarks::ApplyProfileToActiveDoc(&profile)) << marks::GetLastErrorText();
        const std::string saved = (files.path() / "marked.pdf").string();
        ASSERT_TRUE(doc.Save(saved.c_str()));
        // Exactly one: the clear pixels must go into the file as a mask of the image, since a
        // picture already blended with white would look right on a white page only.
        EXPECT_EQ(vqtest::SoftMaskedImages(saved), 1);
        const vqtest::ClearGroundShown shown =
            vqtest::ShownOverThePage(saved, (files.path() / "shown").string(), k.grey ? 230 : 0xc0, k.grey ? 230 : 0,
                                     k.grey ? 230 : 0);
        // White occurs where the picture's clear ground was painted and not left out, so a filled
        // box would give far more than these few pixels, which allow for blended edges.
        EXPECT_LT(shown.white, 40) << "a box round the picture";
        EXPECT_GE(shown.block, blockPixels - 200);
        EXPECT_LE(shown.block, blockPixels + 200);
        // Only the opaque block hides the page.
        EXPECT_GE(shown.grey, unmarked.grey - blockPixels - 100) << "of " << unmarked.grey;
    }
}

// Pages that take their Resources, MediaBox and Rotate from the page tree,
// as groff and many producers write them: every command that adds to a
// page gives it Resources of its own made from what it inherited, so the
// page still draws its text beside the new mark, and the Pages node, which
// other pages share, keeps what it had.

// The categories and names of a Resources dictionary, "Font:F1 ...".
std::string ResourceNames(CosObj resources)
{
    // A page without resources of its own gives "(none)", which cannot be mistaken for an empty
    // dictionary, whose result is an empty string.
    if (VqCosObjGetType(resources) != CosDict)
        return "(none)";
    std::vector<std::string> out;
    // The callbacks are plain function pointers and can capture nothing, so the list and the
    // current category travel through the data pointer, which both levels share.
    struct Walk {
        std::vector<std::string>* out;
        std::string category;
    } walk{&out, ""};
    VqCosObjEnum(
        resources,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* w = static_cast<Walk*>(data);
            w->category = VqASAtomGetString(VqCosNameValue(key));
            // A category that is no dictionary, such as the ProcSet array, is listed by its own
            // name. A font F1 and a ProcSet together read "Font:F1 ProcSet ". Returning 1 lets the
            // enumeration go on to the next key.
            if (VqCosObjGetType(value) != CosDict) {
                w->out->push_back(w->category);
                return 1;
            }
            VqCosObjEnum(
                value,
                [](CosObj name, CosObj, void* d) -> ASBool {
                    auto* inner = static_cast<Walk*>(d);
                    inner->out->push_back(inner->category + ":" + VqASAtomGetString(VqCosNameValue(name)));
                    return 1;
                },
                data);
            return 1;
        },
        &walk);
    // Sorted, so that a different order of keys does not count as a change. The values are not
    // compared, only the names.
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const std::string& name : out)
        joined += name + " ";
    return joined;
}

TEST_F(WatermarkTest, CommandsOnPagesThatInheritTheirResourcesKeepWhatThePagesShowed)
{
    if (!vqtest::HavePdftoppm() || !vqtest::CommandSucceeds("command -v groff"))
        GTEST_SKIP() << "poppler's tools or groff are not installed";
    // groff's pages inherit Resources, MediaBox and Rotate from their Pages
    // node, as do the pages of the fixture qpdf rewrote; the hand-made file
    // has them two levels up, with direct values
    // (a ProcSet array, an ExtGState and a colour space) that a copy cannot
    // share.
    const std::string groff = (files.path() / "groff.pdf").string();
    {
        // The ".bp" request starts a new page, so that each text is on a page of its own, as in
        // the hand-made file.
        const std::string source = (files.path() / "groff.ms").string();
        std::ofstream(source) << ".TL\nGroff title\n.PP\nOldTextOne from groff.\n.bp\n.PP\nOldTextTwo here.\n";
        ASSERT_EQ(std::system(("groff -ms -Tpdf '" + source + "' > '" + groff + "' 2>/dev/null").c_str()), 0);
    }
    const std::string handMade = (files.path() / "hand.pdf").string();
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // Pages node 3 stands between this node and the pages and carries none of these entries,
        // so a search that stops at the direct parent finds nothing.
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 400 500] /Rotate 0 /Resources << "
                    "/Font << /F1 20 0 R >> /ProcSet [/PDF /Text] /ExtGState << /G0 << /CA 1 /ca 1 >> >> "
                    "/ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >> >>");
        b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 12 0 R] /Count 2 >>");
        b.Object(10, "<< /Type /Page /Parent 3 0 R /Contents 11 0 R >>");
        b.Stream(11, "", "/G0 gs BT /F1 20 Tf 40 400 Td (OldTextOne by hand) Tj ET");
        b.Object(12, "<< /Type /Page /Parent 3 0 R /Contents 13 0 R >>");
        b.Stream(13, "", "BT /F1 20 Tf 40 400 Td (OldTextTwo by hand) Tj ET");
        b.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.Section("/Root 1 0 R");
        std::ofstream(handMade, std::ios::binary) << b.Bytes();
    }
    // Ghostscript's pages with their entries moved up by qpdf.
    const std::string moved = std::string(VQ_TEST_FIXTURES) + "/marks/inherited-resources.pdf";
    const std::string jpeg = PaintImage(files, "blue.jpg", 60, 40);
    MarkedDoc logoSource(1);
    const std::string logo = logoSource.Save("logo.pdf");
    // Each command marks page 1 only, so page 2 stays a page that still relies on the shared node
    // and shows whether that node was harmed.
    const auto firstPageOnly = [](ASCab c) {
        VqASCabPutInt(c, "kPages", 1);
        PutText(c, "kPagesE", "1");
    };
    const auto profile = [this](int kind, const std::vector<MarkFill>& marks) {
        // Copies the kind and the marks, since the function is called long after this call has
        // returned. It ignores its argument because the profile goes to the host's active
        // document, which the loop sets to the same one beforehand.
        return [=, this](PDDoc) {
            const std::string path = (files.path() / "Inherited.vqp").string();
            WriteProfile(path, marks);
            watermarks::SetProfileKind(kind);
            watermarks::CWatermarkProfile p(path.c_str());
            const bool applied = watermarks::ApplyProfileToActiveDoc(&p);
            // The kind is shared by the whole plug-in, so it is put back after each run; otherwise
            // the header row would leave its kind to whatever runs next.
            watermarks::SetProfileKind(watermarks::kWatermarkProfiles);
            return applied;
        };
    };
    struct Row {
        const char* name;
        std::function<bool(PDDoc)> command;
        std::string shownText;  // on page 1; empty: a blue picture instead
    };
    const Row rows[] = {
        {"a text watermark", profile(watermarks::kWatermarkProfiles, {TextMark("WMTEXT", firstPageOnly)}), "WMTEXT"},
        {"an image watermark", profile(watermarks::kWatermarkProfiles, {FileMark(1, "Image", jpeg, firstPageOnly)}),
         ""},
        {"a PDF page watermark", profile(watermarks::kWatermarkProfiles, {FileMark(2, "Logo", logo, firstPageOnly)}),
         "Marker 1"},
        {"a header", profile(watermarks::kHeaderProfiles, {TextMark("HEADTEXT", firstPageOnly)}), "HEADTEXT"},
        {"Bates numbers",
         [](PDDoc pd) {
             // The settings cab is fetched from the engine and stays the engine's, so it is not
             // destroyed here.
             marks::CBatesMarkEngine engine;
             const ASCab cab = engine.GetCab();
             VqASCabPutInt(cab, "kOpacityS", 100);
             VqASCabPutBool(cab, "kOverlay", 1);
             VqASCabPutInt(cab, "kStyleStandardC", 4);
             VqASCabPutInt(cab, "kColorFontC", 0);
             VqASCabPutInt(cab, "kHorizontalC", 1);
             VqASCabPutInt(cab, "kVerticalC", 1);
             marks::CSettingsCab(cab).PutString("kPrefix", "BATES");
             // The start is text because its zeros count: "0001" asks for four digits, and with
             // the prefix the first page gets BATES0001.
             marks::CSettingsCab(cab).PutString("kStartAt", "0001");
             // Opens the numbering before the marks are applied, so that the first page gets the
             // starting number.
             engine.BeginBatesRun(pd);
             return engine.ApplyToDocument(pd, false);
         },
         "BATES0001"},
        {"an inserted image", [&](PDDoc pd) { return watermarks::InsertImageOnPage(pd, 0, jpeg); }, ""},
    };
    // Three files by six commands. The file is opened anew for each pair, so no command meets
    // resources that an earlier one has already made for the page.
    for (const std::string& file : {groff, moved, handMade}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " on " + file);
            RecordingHost::Get().Reset();
            marks::ClearLastErrorText();
            // Opened as the program opens what the person picks, repair
            // allowed.
            const VqASPathName name =
                VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
            const PDDoc pd = VqPDDocOpen(name, nullptr, nullptr, 1);
            VqASFileSysReleasePath(nullptr, name);
            marks::CBPDoc doc;
            ASSERT_TRUE(doc.Attach(pd, true));
            State().activePDDoc = pd;
            const CosObj pagesNode = VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(pd)), Atom("Pages"));
            // Recorded before the command runs. Adding the mark's font or image to the shared
            // dictionary would be easy to miss, because page 1 would still look right.
            const std::string shared = ResourceNames(VqCosDictGet(pagesNode, Atom("Resources")));

            const bool done = row.command(pd);
            EXPECT_TRUE(done) << marks::GetLastErrorText();
            // A command that failed has nothing to save or to look at; going on with the next row
            // keeps one failure from hiding the others.
            if (!done)
                continue;
            // The log is checked for being empty first, so back() is read only when there is a
            // last line; the message is built only on failure, when there is one.
            EXPECT_TRUE(State().log.empty() || State().log.back().rfind("alert", 0) != 0) << State().log.back();
            EXPECT_EQ(ResourceNames(VqCosDictGet(pagesNode, Atom("Resources"))), shared)
                << "the Pages node's resources, which other pages share";
            const std::string saved = (files.path() / "marked.pdf").string();
            ASSERT_TRUE(doc.Save(saved.c_str()));
            EXPECT_EQ(QpdfProblems(saved), "");

            const std::string first = PageText(saved, 1);
            EXPECT_NE(first.find("OldTextOne"), std::string::npos) << first;
            // Page 2 has no resources of its own and draws its text through the shared node.
            EXPECT_NE(PageText(saved, 2).find("OldTextTwo"), std::string::npos) << "the page left unmarked";
            if (!row.shownText.empty()) {
                EXPECT_NE(first.find(row.shownText), std::string::npos) << first;
            } else {
                vqtest::RgbImage page;
                ASSERT_TRUE(vqtest::RenderPage(saved, 1, 72, (files.path() / "shown").string(), &page));
                // The picture covers 60 by 40 = 2400 points. Half of that is enough to show that
                // it is drawn, whatever its edges and the JPEG losses take away.
                EXPECT_GE(vqtest::PixelsOfColour(page, 0, 0, 255, 40), 60 * 40 / 2) << "the blue picture";
            }
        }
    }
}

// Pages copied into another document take along what they inherited: their
// resources, boxes and turn.
TEST_F(WatermarkTest, PagesCopiedOutOfAnInheritingTreeKeepTheirResourcesAndBoxes)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The page below holds nothing but its content, so the font, the size and the turn can reach
    // the copy only if they are looked up through this node.
    b.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 400 500] /Rotate 90 /Resources << "
                "/Font << /F1 20 0 R >> /ProcSet [/PDF /Text] >> >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>");
    b.Stream(11, "", "BT /F1 20 Tf 40 400 Td (OldTextOne copied) Tj ET");
    b.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Section("/Root 1 0 R");
    const std::string source = (files.path() / "source.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    marks::CBPDoc from;
    ASSERT_TRUE(from.OpenFile(source.c_str()));
    const PDDoc extracted = VqPDDocCreate();
    // One page, from index 0, goes into the empty new document. That document's page tree has none
    // of the source's entries, so anything left behind is lost.
    VqPDDocInsertPages(extracted, -2, from.GetPDDoc(), 0, 1, 2, nullptr, nullptr, nullptr, nullptr);
    const std::string saved = (files.path() / "extracted.pdf").string();
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), saved.c_str(), nullptr);
    VqPDDocSaveWithFlags(extracted, kPDSaveFull, name, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, name);
    // Closed before the outside tools open the file, so that they read what was written and
    // nothing is held back.
    VqPDDocClose(extracted);
    EXPECT_EQ(QpdfProblems(saved), "");
    EXPECT_NE(PageText(saved, 1).find("OldTextOne copied"), std::string::npos);
    const std::string info = vqtest::CommandOutput("pdfinfo '" + saved + "' 2>&1");
    // The size is given before the turn, so the box stays 400 by 500 although the page shows as
    // 500 by 400.
    EXPECT_NE(info.find("400 x 500 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page rot:        90"), std::string::npos) << info;
}

// The shell.

struct WatermarksProcs {
    static void Reset() { watermarks::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return watermarks::SetupSDK(version, handshake);
    }
};

// Starts the plug-in through its handshake, as the host does, and sets up the ribbon that Init
// needs. Init itself is left to the tests, which can look at the state before it.
class WatermarksShellTest : public StartedPlugIn<WatermarksProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<WatermarksProcs>::SetUp();
        for (const char* panel : {"AVRibbon:Insert:Text", "AVRibbon:Insert:Graphics"})
            State().modelledPanels.insert(panel);
        // This entry stands for the Tools panel on the Insert tab, without which Init gives up and
        // returns 0.
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        // Init builds the profile menus from folders under this directory, so they must not be the
        // user's.
        State().dataDir = data.path().string();
    }
    void TearDown() override
    {
        FreeUndoGroups();
        StartedPlugIn<WatermarksProcs>::TearDown();
    }
    vqtest::TempDir data{"vq-watermarks-data"};
};

TEST_F(WatermarksShellTest, InitPlacesTheThreeButtonsWithTheirProfileMenus)
{
    // Checked before Init is called: the policy comes with the handshake, and anything the
    // start-up does with marks relies on it.
    ASSERT_EQ(&marks::MarkPolicy(), &watermarks::WatermarkPolicy()) << "the handshake sets this build's policy";
    ASSERT_EQ(watermarks::Init(), 1);
    EXPECT_EQ(LogLines("insert panel"),
              (std::vector<std::string>{"insert panel AVRibbon:Insert:Text at 3 \"Text\" with icon",
                                        "insert panel AVRibbon:Insert:Graphics at 3 \"Graphics\" with icon"}));
    const struct {
        const char* name;
        const char* caption;
        const char* panel;
        // Zero puts the button first in its panel; the two others are expected with -1.
        ASInt32 index;
        bool small;
        const char* tooltip;
        const char* menu;
    } buttons[] = {
        {"AVRibbon:Insert:Text:Header", "Header && Footer", "AVRibbon:Insert:Text", 0, false, "Header & Footer",
         "AVRibbon:Insert:Text:Header:ManageProfiles2"},
        {"AVRibbon:Insert:Graphics:Image", "Image", "AVRibbon:Insert:Graphics", -1, true, "Image", ""},
        {"AVRibbon:Insert:Graphics:Watermark", "Watermark", "AVRibbon:Insert:Graphics", -1, true, "Watermark",
         "AVRibbon:Insert:Graphics:Menu:1"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        // The table gives the full state of a button, and a missing one ends the test here, since
        // every line below reads through the pointer.
        const FakeRibbonElement* e = RibbonElement(b.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->caption, b.caption);
        EXPECT_EQ(e->panel, b.panel);
        EXPECT_EQ(e->index, b.index);
        EXPECT_GE(e->largeImage, 0);
        EXPECT_EQ(e->smallImage >= 0, b.small);
        EXPECT_EQ(e->tooltip, b.tooltip);
        EXPECT_FALSE(e->description.empty());
        // All three buttons share one function, so they turn grey together when the document may
        // not be changed.
        EXPECT_EQ(e->enabled, &watermarks::CanModifyContents);
        EXPECT_EQ(e->menu, b.menu);
    }
    EXPECT_EQ(RibbonElement("AVRibbon:Insert:Graphics:Image")->execute, &watermarks::InsertImageOnCurrentPage);
    // The start-up menus gave way to the profile menus.
    EXPECT_EQ(LogLines("remove menu"),
              (std::vector<std::string>{"remove menu AVRibbon:Insert:Graphics:Menu",
                                        "remove menu AVRibbon:Insert:Text:Header:Menu"}));
    EXPECT_EQ(watermarks::DynamicTextName(0), "Page No. []");
    EXPECT_EQ(watermarks::DynamicTextName(19), "Keywords");

    // Without the Insert tab's Tools panel nothing starts.
    RecordingHost::Get().Reset();
    watermarks::ResetPlugIn();
    EXPECT_EQ(watermarks::Init(), 0);
}

TEST_F(WatermarksShellTest, TheButtonsNeedADocumentThatMayChange)
{
    MarkedDoc doc(1);
    State().activePDDoc = doc.pd;
    // All bits, the modify bit alone, and all but that one: the answer depends on the bit of value
    // 8 and on no other.
    for (const auto& [permissions, enabled] : {std::pair{-1, true}, std::pair{8, true}, std::pair{~8, false}}) {
        State().permissions = permissions;
        EXPECT_EQ(watermarks::CanModifyContents() != 0, enabled) << permissions;
    }
    State().activeDoc = nullptr;
    // All permissions are granted again, so that the false result can come only from there being
    // no active document.
    State().permissions = -1;
    EXPECT_FALSE(watermarks::CanModifyContents());
}

// A variable outside the test because the chooser is set as a plain function, which has no other
// way to learn the path.
std::string gChosenImage;
// Stands in for the file dialogue: an empty path means that the user cancelled, and the result is
// false as it would be then.
bool ChooseImage(std::string& path)
{
    path = gChosenImage;
    return !path.empty();
}

TEST_F(WatermarksShellTest, InsertImagePutsTheChosenFileOnTheViewsPage)
{
    MarkDoc doc({MarkPage(""), MarkPage("")});
    State().activePDDoc = doc.pd;
    State().viewPDDoc = doc.pd;
    // The page is held for as long as the host shows it, and released and cleared at the end of
    // the test, so that no later reader gets a released page. It is the second one, so that an
    // insertion that takes the first page regardless would be noticed.
    State().viewPage = VqPDDocAcquirePage(doc.pd, 1);
    watermarks::SetImageFileChooser(&ChooseImage);
    gChosenImage.clear();  // cancelled
    // Cancelling counts as a command carried out: it returns true and leaves the page alone.
    EXPECT_TRUE(watermarks::InsertImageOnCurrentPage());
    EXPECT_EQ(doc.Streams(1), (std::vector<std::string>{""}));

    gChosenImage = PaintImage(data, "photo.tif", 300, 200);
    EXPECT_TRUE(watermarks::InsertImageOnCurrentPage());
    EXPECT_EQ(doc.Streams(0), (std::vector<std::string>{""}));
    const std::vector<double> placed = LastPlacement(doc.Streams(1).back());
    // The image of 300 by 200 fits and is centred at (612 - 300) / 2 = 156 and (792 - 200) / 2 =
    // 296. All six are whole numbers, which a double holds exactly, so they can be compared
    // without a tolerance.
    EXPECT_EQ(placed, (std::vector<double>{300, 0, 0, 200, 156, 296}));
    VqPDPageRelease(State().viewPage);
    State().viewPage = nullptr;
    // The chooser outlives the test in the plug-in, so it is taken out again here.
    watermarks::SetImageFileChooser(nullptr);
}

}  // namespace
}  // namespace plugintest
