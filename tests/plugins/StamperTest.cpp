// The stamp plug-in over the recording host: its ribbon entries and enable
// rules, the Bates Numbering dialog's fields and checks without a window,
// and Bates numbers applied through the command and the driver with their
// undo group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/BatesDialogModel.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Stamper/StamperPlugIn.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CMarkFontWriter.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkColors.h"
#include "tests/plugins/PageEditFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;

// Follows Bates settings from the ribbon button to numbered pages. BatesFields are loaded from a
// settings cab, checked and saved back; CApplyStamp::ApplyStamp then takes the cab and numbers a
// document, inside an undo group opened by the command or, in one test, by the test itself. A
// function that answers Apply or Cancel takes the dialog's place, so the settings must be in the
// preference section before the command runs. The numbering state in marks::Bates() is global and
// outlives a run, so the fixture resets it for each test.
struct StamperProcs {
    static void Reset()
    {
        stamper::ResetPlugIn();
        stamper::SetBatesDialog(nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return stamper::SetupSDK(version, handshake);
    }
};

// Starts the plug-in but leaves Init to the tests that need the ribbon, because some change the
// host's panels first.
class StamperTest : public StartedPlugIn<StamperProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<StamperProcs>::SetUp();
        State().modelledPanels.insert("AVRibbon:Insert:Text");
        // Category and panel are joined by a bar. A test that resets the host loses this entry and
        // has to add it again if Init is to find it.
        State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
        // Without this, a count left by an earlier test could shift the numbers expected here.
        marks::Bates() = marks::BatesState{};
    }
    void TearDown() override
    {
        FreeUndoGroups();
        StartedPlugIn<StamperProcs>::TearDown();
    }
};

// After Init the gallery has both of its groups but no items, as the repository is read when the
// drop-down opens. Init therefore succeeds without a stamp file.
TEST_F(StamperTest, InitPlacesTheBatesButtonAndAnEmptyGallery)
{
    ASSERT_EQ(stamper::Init(), 1);
    EXPECT_EQ(LogLines("insert panel"),
              (std::vector<std::string>{"insert panel AVRibbon:Insert:Text at 3 \"Text\" with icon",
                                        "insert panel AVRibbon:Review:Comment at 3 \"Comment\" with icon"}));

    const FakeRibbonElement* bates = RibbonElement("AVRibbon:Insert:Text:Bates");
    ASSERT_NE(bates, nullptr);
    EXPECT_EQ(bates->caption, "Bates Number");
    EXPECT_EQ(bates->index, 0);
    EXPECT_EQ(bates->panel, "AVRibbon:Insert:Text");
    // Checks only that an image was given; which index it got is left open.
    EXPECT_GE(bates->largeImage, 0);
    EXPECT_EQ(bates->tooltip, "Bates Number");
    EXPECT_EQ(bates->description,
              "Insert Bates numbering to apply a unique number to each page in your document.");
    EXPECT_EQ(bates->execute, &stamper::BatesNumberingCommand);
    EXPECT_EQ(bates->enabled, &stamper::CanModifyContents);

    const FakeRibbonElement* gallery = RibbonElement("AVRibbon:Review:Comment:Stamp");
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->kind, "palette");
    EXPECT_EQ(gallery->index, 2);
    EXPECT_EQ(gallery->groups, (std::vector<std::string>{"Recently Used", "Collection"}));
    EXPECT_EQ(gallery->groupSizes, (std::vector<ASInt32>{0, 0}));
    for (const char* name : {"AVRibbon:Review:Comment:Stamp:ManageStamps", "AVRibbon:Review:Comment:Stamp:CreateNew"}) {
        const FakeRibbonElement* sub = RibbonElement(name);
        ASSERT_NE(sub, nullptr) << name;
        EXPECT_EQ(sub->parent, "AVRibbon:Review:Comment:Stamp");
    }
}

// Starts the plug-in three times. Existing panels are reused without an insertion; a missing
// Insert category or a missing Tools panel on the Review tab makes Init return 0.
TEST_F(StamperTest, InitReusesPanelsAndFailsWithoutItsAnchors)
{
    State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Insert:Text");
    State().panels.insert("AVRibbon:Categories:Review|AVRibbon:Review:Comment");
    ASSERT_EQ(stamper::Init(), 1);
    EXPECT_TRUE(LogLines("insert panel").empty());
    EXPECT_NE(RibbonElement("AVRibbon:Insert:Text:Bates"), nullptr);

    // Both sides have to forget the first start: the host its panels and elements, the plug-in
    // what it kept from Init.
    RecordingHost::Get().Reset();
    stamper::ResetPlugIn();
    State().missingCategories.insert("AVRibbon:Categories:Insert");
    EXPECT_EQ(stamper::Init(), 0);

    RecordingHost::Get().Reset();
    stamper::ResetPlugIn();
    State().hasToolsPanel = false;  // the Review tab's, needed for the Comment panel
    // Puts the Insert tab's panel back after the reset, so that the Review tab's is the only one
    // lacking.
    State().panels.insert("AVRibbon:Categories:Insert|AVRibbon:Panel:Tools");
    EXPECT_EQ(stamper::Init(), 0);
}

// Value 8 decides for Bates numbers and value 32 for stamps, each without the other; -1 has every
// bit set.
TEST_F(StamperTest, EnableRulesFollowTheirOwnPermissionBits)
{
    MarkedDoc doc(1);
    State().activePDDoc = doc.pd;
    const struct {
        ASInt32 permissions;
        bool bates;
        bool stamps;
    } cases[] = {{-1, true, true}, {8, true, false}, {32, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        State().permissions = c.permissions;
        EXPECT_EQ(stamper::CanModifyContents() != 0, c.bates) << c.permissions;
        EXPECT_EQ(stamper::CanAddAnnotations() != 0, c.stamps) << c.permissions;
    }
    // With no active document the answer is no, even with every permission granted.
    State().activeDoc = nullptr;
    State().permissions = -1;
    EXPECT_FALSE(stamper::CanModifyContents());
    EXPECT_FALSE(stamper::CanAddAnnotations());
}

// The dialog's fields and checks.

TEST(BatesDialogModel, AnEmptySectionOpensWithTheDefaults)
{
    // There is no fixture here, but cabs are host objects, so the recording host is reset by hand
    // first and released last, after the cab is destroyed.
    RecordingHost::Get().Reset();
    const ASCab cab = VqASCabNew();
    // The font names are passed in, so the result does not depend on the machine's fonts. With
    // nothing saved, the first name is taken.
    const stamper::BatesFields f = stamper::LoadBatesFields(cab, {"DejaVu Sans", "Liberation Serif"});
    EXPECT_EQ(f.startAt, "000001");
    EXPECT_EQ(f.preview, "000001");
    EXPECT_EQ(f.size, "12");
    EXPECT_EQ(f.opacity, "100");
    EXPECT_FALSE(f.underlay);
    EXPECT_EQ(f.pages, 0);
    EXPECT_EQ(f.stampOn, 0);
    // Compared by name through the table, so the position of black in it may change. The
    // std::string makes this a comparison of characters, not of pointers.
    EXPECT_EQ(marks::kNamedColors[f.colorIndex].name, std::string("Black"));
    EXPECT_EQ(f.systemFont, "DejaVu Sans");
    VqASCabDestroy(cab);
    RecordingHost::Get().Release();
}

// Where the test above fixes a default, the value here differs from it, so a key that is not saved
// or not read back shows up as a mismatch.
TEST(BatesDialogModel, EveryKeyRoundTripsThroughTheCab)
{
    RecordingHost::Get().Reset();
    stamper::BatesFields f;
    f.prefix = "ABC-";
    f.startAt = "0042";
    f.suffix = "/X";
    f.counter = true;
    f.type = 1;
    f.size = "20";
    f.standardFont = 3;
    f.systemFont = "Liberation Serif";
    f.embed = true;
    // 0x123456 is none of the named colours, so loading it has to lead back to the custom entry.
    f.colorIndex = marks::kCustomColorIndex;
    f.customColor = 0x123456;
    f.unit = 2;
    f.horizontal = "12.5";
    f.horizontalFrom = 1;
    f.vertical = "-3.25";
    f.verticalFrom = 2;
    f.rotation = "-45";
    f.opacity = "60";
    f.underlay = true;
    f.pages = 2;
    f.stampOn = 4;
    f.pagesText = "1-3,7";
    f.fromPage = "3";
    f.every = "4";
    const ASCab cab = VqASCabNew();
    stamper::SaveBatesFields(f, cab);
    EXPECT_FALSE(VqASCabGetBool(cab, "kOverlay", 1));  // the Underlay box is its inverse
    EXPECT_EQ(VqASCabGetInt(cab, "kColorFontC", 0), 0x123456);
    // Offsets are typed as text but stored as numbers. 12.5 and -3.25 are exact in binary, so the
    // same text can come back.
    EXPECT_EQ(VqASCabGetDouble(cab, "kHorizontalS", 0), 12.5);

    const stamper::BatesFields g = stamper::LoadBatesFields(cab, {"DejaVu Sans", "Liberation Serif"});
    EXPECT_EQ(g.prefix, f.prefix);
    EXPECT_EQ(g.startAt, f.startAt);
    EXPECT_EQ(g.suffix, f.suffix);
    // This was never set in f: loading builds it from the prefix, the start number and the suffix.
    EXPECT_EQ(g.preview, "ABC-0042/X");
    EXPECT_EQ(g.counter, f.counter);
    EXPECT_EQ(g.type, f.type);
    EXPECT_EQ(g.size, f.size);
    EXPECT_EQ(g.standardFont, f.standardFont);
    EXPECT_EQ(g.systemFont, f.systemFont);
    EXPECT_EQ(g.embed, f.embed);
    EXPECT_EQ(g.colorIndex, f.colorIndex);
    EXPECT_EQ(g.customColor, f.customColor);
    EXPECT_EQ(g.unit, f.unit);
    EXPECT_EQ(g.horizontal, f.horizontal);
    EXPECT_EQ(g.horizontalFrom, f.horizontalFrom);
    EXPECT_EQ(g.vertical, f.vertical);
    EXPECT_EQ(g.verticalFrom, f.verticalFrom);
    EXPECT_EQ(g.rotation, f.rotation);
    EXPECT_EQ(g.opacity, f.opacity);
    EXPECT_EQ(g.underlay, f.underlay);
    EXPECT_EQ(g.pages, f.pages);
    EXPECT_EQ(g.stampOn, f.stampOn);
    EXPECT_EQ(g.pagesText, f.pagesText);
    EXPECT_EQ(g.fromPage, f.fromPage);
    EXPECT_EQ(g.every, f.every);

    // A system font the list no longer has selects the list's first.
    EXPECT_EQ(stamper::LoadBatesFields(cab, {"DejaVu Sans"}).systemFont, "DejaVu Sans");
    VqASCabDestroy(cab);
    RecordingHost::Get().Release();
}

// Each case starts from default fields, which pass, and changes just what it names, so the message
// and the focus can come from that change alone.
TEST(BatesDialogModel, ApplyChecksRefuseBadFieldsAndKeepTheDialogOpen)
{
    const std::string range = "Please select a number between ";
    const std::string invalid = "Invalid page range entered. Please review your settings.";
    const std::string size = "Please select a font size between 6 and 72";
    struct Case {
        const char* what;
        void (*change)(stamper::BatesFields&);
        // Bounds the pages that may be named: with 3 pages, both 2-4 and a start at page 5 are
        // refused. A start at page 0 already fails the number range and so gets the other message.
        ASInt32 pageCount;
        std::string message;  // empty: accepted
        int focus;
    };
    // The limits themselves are allowed: size 72 passes, 73 does not. The value of pages picks the
    // field to check, 1 the typed list and 2 the starting page; with the default 0 the empty list
    // is ignored, or the size 72 case would be refused.
    const Case cases[] = {
        {"size 5", [](stamper::BatesFields& f) { f.size = "5"; }, 3, size, stamper::kIdSize},
        {"size 73", [](stamper::BatesFields& f) { f.size = "73"; }, 3, size, stamper::kIdSize},
        {"size 72", [](stamper::BatesFields& f) { f.size = "72"; }, 3, "", 0},
        {"opacity 101", [](stamper::BatesFields& f) { f.opacity = "101"; }, 3, range + "0 and 100",
         stamper::kIdOpacity},
        {"rotation -361", [](stamper::BatesFields& f) { f.rotation = "-361"; }, 3, range + "-360 and 360",
         stamper::kIdRotation},
        {"step 0", [](stamper::BatesFields& f) { f.every = "0"; }, 3, range + "1 and 1000000000",
         stamper::kIdEvery},
        {"offset not a number", [](stamper::BatesFields& f) { f.vertical = "1.5cm"; }, 3, range + "-99999 and 99999",
         stamper::kIdVertical},
        {"no text", [](stamper::BatesFields& f) { f.startAt.clear(); }, 3,
         "No text has been entered, please revise your Bates numbering settings.", stamper::kIdStartAt},
        {"pages empty", [](stamper::BatesFields& f) { f.pages = 1; }, 3, invalid, stamper::kIdPagesText},
        {"pages 2-4 of 3", [](stamper::BatesFields& f) { f.pages = 1, f.pagesText = "2-4"; }, 3, invalid,
         stamper::kIdPagesText},
        {"pages 0", [](stamper::BatesFields& f) { f.pages = 1, f.pagesText = "0"; }, 3, invalid,
         stamper::kIdPagesText},
        {"pages 1-3,odd", [](stamper::BatesFields& f) { f.pages = 1, f.pagesText = "1-3,odd"; }, 3, "", 0},
        {"no document: 100000 pages", [](stamper::BatesFields& f) { f.pages = 1, f.pagesText = "99999"; },
         100000, "", 0},
        {"from page 5 of 3", [](stamper::BatesFields& f) { f.pages = 2, f.fromPage = "5"; }, 3, invalid,
         stamper::kIdFromPage},
        {"from page 0", [](stamper::BatesFields& f) { f.pages = 2, f.fromPage = "0"; }, 3,
         range + "1 and 1000000000", stamper::kIdFromPage},
        {"from page 3 of 3", [](stamper::BatesFields& f) { f.pages = 2, f.fromPage = "3"; }, 3, "", 0},
    };
    for (const Case& c : cases) {
        // New fields for each case, as CheckBatesFields may write to the ones it is given.
        stamper::BatesFields f;
        c.change(f);
        const stamper::BatesCheck check = stamper::CheckBatesFields(f, c.pageCount);
        EXPECT_EQ(check.ok, c.message.empty()) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
        EXPECT_EQ(check.focus, c.focus) << c.what;
    }

    // The refused empty text puts the start back; offsets take "," for ".".
    stamper::BatesFields f;
    f.startAt.clear();
    // The table already covers the result; here the change made to f is what counts.
    stamper::CheckBatesFields(f, 3);
    EXPECT_EQ(f.startAt, "000001");
    f.horizontal = "1,5";
    f.vertical = "12,5";
    EXPECT_TRUE(stamper::CheckBatesFields(f, 3).ok);
    EXPECT_EQ(f.horizontal, "1.5");
    double v = 0;
    ASSERT_TRUE(stamper::ReadDecimalField(f.vertical, &v));
    EXPECT_EQ(v, 12.5);
}

// ColorComboIndex goes from a colour value to its entry and falls back to the custom entry when no
// name fits; BatesFieldColor goes the other way.
TEST(BatesDialogModel, ColourComboEntries)
{
    EXPECT_STREQ(marks::kNamedColors[marks::ColorComboIndex(0x00FF00)].name, "Green");
    EXPECT_STREQ(marks::kNamedColors[marks::ColorComboIndex(0)].name, "Black");  // never "(none)"
    EXPECT_EQ(marks::ColorComboIndex(0x123456), marks::kCustomColorIndex);
    stamper::BatesFields f;
    // The first entry means no colour, returned as -1 because 0 is already black.
    f.colorIndex = 0;
    EXPECT_EQ(stamper::BatesFieldColor(f), -1);
}

TEST_F(StamperTest, TheSystemFontListNamesTheInstalledFontsInOnePass)
{
    const std::vector<std::string> names = stamper::InstalledFontNames();
    marks::CMarkFontWriter writer;
    // The counts have to agree before the same index can be taken to mean the same font on both
    // sides.
    ASSERT_EQ(static_cast<ASInt32>(names.size()), writer.CountSystemFonts());
    ASSERT_FALSE(names.empty()) << "fontconfig finds the build's fonts";
    // Checks samples: 100 names give a step of 14 and eight checks. The lower bound of 1 keeps the
    // loop moving when there are fewer than seven names and the division gives 0.
    for (std::size_t i = 0; i < names.size(); i += std::max<std::size_t>(1, names.size() / 7)) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], writer.GetSystemFontName(static_cast<ASInt32>(i)));
        EXPECT_FALSE(names[i].empty());
    }
}

// Bates numbers on a document.

// The decoded content streams of every page, in order.
std::vector<std::vector<std::string>> PageContents(PDDoc pd)
{
    // Every page adds an entry, an empty one if it has no Contents, so the position in the result
    // is the page index.
    std::vector<std::vector<std::string>> out;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(pd); ++i) {
        const PDPage page = VqPDDocAcquirePage(pd, i);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString("Contents"));
        std::vector<std::string> streams;
        // Streams from an array are put in brackets, so an array holding one stream does not
        // compare equal to that stream alone. The undo test depends on this difference.
        if (VqCosObjGetType(contents) == CosStream)
            streams.push_back(StreamData(contents));
        else if (VqCosObjGetType(contents) == CosArray)
            for (ASInt32 k = 0; k < VqCosArrayLength(contents); ++k)
                streams.push_back("[" + StreamData(VqCosArrayGet(contents, k)) + "]");
        out.push_back(streams);
        VqPDPageRelease(page);
    }
    return out;
}

// A cab of Bates settings: ABC, six digits, bottom right, half an inch in.
ASCab BatesCab(ASCab cab, bool counter = false)
{
    // Whatever is not set here keeps its default, among them the start number 000001, so the first
    // page reads ABC000001.
    stamper::BatesFields f;
    f.prefix = "ABC";
    f.horizontal = "0.5";
    f.horizontalFrom = 1;
    f.vertical = "0.5";
    f.verticalFrom = 1;
    f.counter = counter;
    stamper::SaveBatesFields(f, cab);
    return cab;
}

// Global because the dialog is installed as a plain function, which cannot carry the answer
// itself.
bool gApplied = true;
// Leaves the cab as the test filled it; true stands for Apply, false for Cancel.
bool AnswerApply(ASCab) { return gApplied; }

TEST_F(StamperTest, TheCommandNumbersPagesInAnUndoGroupThatUndoAndRedoFollow)
{
    MarkedDoc doc(3);
    State().activePDDoc = doc.pd;
    BatesCab(VqAVAppGetPreferenceSection("BatesNumbering"));
    const auto original = PageContents(doc.pd);
    stamper::SetBatesDialog(&AnswerApply);

    gApplied = false;  // Cancel in the dialog
    stamper::BatesNumberingCommand();
    // A cancelled dialog must not leave even an empty group in the undo list.
    EXPECT_TRUE(State().undoGroups.empty());
    EXPECT_EQ(PageContents(doc.pd), original);

    gApplied = true;
    stamper::BatesNumberingCommand();
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Bates numbering");
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    EXPECT_EQ(marks::Bates().currentDoc, doc.pd);
    // The offset is 0 because the fixture cleared the numbering state before this first run.
    EXPECT_EQ(marks::Bates().startOffset, 0);
    EXPECT_EQ(marks::Bates().pagesMarked, 3);
    const auto numbered = PageContents(doc.pd);
    // A page's streams are joined, since the number may be in any of them. Index 0 gives
    // ABC000001; the five fixed zeros in the pattern are right for up to nine pages.
    for (int k = 0; k < 3; ++k) {
        std::string all;
        for (const std::string& s : numbered[k])
            all += s;
        EXPECT_NE(all.find("(ABC00000" + std::to_string(k + 1) + ")"), std::string::npos) << all;
    }

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(PageContents(doc.pd), original);  // a single stream again, not an array of one
    // Redo has to bring back exactly the streams of the first run, and the undo after it the
    // original, so the group works in both directions more than once.
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(PageContents(doc.pd), numbered);
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(PageContents(doc.pd), original);

    std::string said;
    // Saved after the last undo, so the file must have its three page markers in order and no
    // trace of the prefix in its text.
    const std::string saved = doc.Save("undone.pdf");
    EXPECT_TRUE(QpdfChecks(saved, &said)) << said;
    EXPECT_EQ(Markers(saved), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vqtest::CommandOutput("pdftotext '" + saved + "' - 2>&1").find("ABC"), std::string::npos);
}

// Cancels the run when the second page is done.
class CancelOnSecondPage : public marks::CMarkProgress {
public:
    void Begin(ASInt32) override {}
    void SetText(const std::string&) override {}
    // Counts the calls and ignores the value passed, so the cancelling does not depend on how the
    // driver numbers its steps.
    void SetValue(ASInt32) override { ++values; }
    // Stays true once the second value has arrived, however often the driver asks.
    bool IsCancelled() override { return values >= 2; }
    void End() override {}
    int values = 0;
};

TEST_F(StamperTest, AFailedRunIsCancelledAndLeavesThePagesAsTheyWere)
{
    MarkedDoc doc(3);
    State().activePDDoc = doc.pd;
    const ASCab cab = BatesCab(VqAVAppGetPreferenceSection("BatesNumbering"));
    const auto original = PageContents(doc.pd);

    // The driver is called without the command here, so the test opens the group itself and has to
    // cancel it when the run returns false.
    ASSERT_TRUE(VqAVDocBeginUndoGroup("Bates numbering"));
    CancelOnSecondPage cancel;
    EXPECT_FALSE(stamper::CApplyStamp::ApplyStamp(doc.pd, cab, true, &cancel));
    EXPECT_EQ(LogLines("alert"), (std::vector<std::string>{"alert Process was cancelled by the user."}));
    ASSERT_TRUE(VqAVDocCancelUndoGroup());
    // Compared only after the group is cancelled, since a page may have been numbered before the
    // run stopped.
    EXPECT_EQ(PageContents(doc.pd), original);

    const std::string saved = doc.Save("cancelled.pdf");
    std::string said;
    EXPECT_TRUE(QpdfChecks(saved, &said)) << said;
    EXPECT_EQ(vqtest::CommandOutput("pdftotext '" + saved + "' - 2>&1").find("ABC"), std::string::npos);
}

TEST_F(StamperTest, ADocumentThatMayNotChangeIsRefusedByTheDriverToo)
{
    MarkedDoc doc(2);
    State().activePDDoc = doc.pd;
    const ASCab cab = BatesCab(VqAVAppGetPreferenceSection("BatesNumbering"));
    const auto original = PageContents(doc.pd);
    // Leaves every permission but value 8, the one that decides for Bates numbers.
    State().permissions = ~8;
    EXPECT_FALSE(stamper::CApplyStamp::ApplyStamp(doc.pd, cab, true));
    // One message for the run, not one for each of the two pages.
    EXPECT_EQ(LogLines("alert").size(), 1u);
    EXPECT_EQ(PageContents(doc.pd), original);

    // Value 8 alone is enough: the stamps' bit does not decide for Bates.
    State().permissions = 8;
    EXPECT_TRUE(stamper::CApplyStamp::ApplyStamp(doc.pd, cab, false));
    EXPECT_NE(PageContents(doc.pd), original);
}

TEST_F(StamperTest, TheCounterCarriesOnIntoTheNextDocumentWhenAsked)
{
    MarkedDoc first(3);
    MarkedDoc second(2);
    const ASCab cab = BatesCab(VqASCabNew(), true);
    // Three pages use up 1 to 3, so with the counter on and the same cab the second document gets
    // 4 and 5.
    ASSERT_TRUE(stamper::CApplyStamp::ApplyStamp(first.pd, cab, false));
    ASSERT_TRUE(stamper::CApplyStamp::ApplyStamp(second.pd, cab, false));
    const std::string text = vqtest::CommandOutput("pdftotext '" + second.Save("second.pdf") + "' - 2>&1");
    EXPECT_NE(text.find("ABC000004"), std::string::npos) << text;
    EXPECT_NE(text.find("ABC000005"), std::string::npos) << text;

    // Without the counter each run starts at its start number.
    VqASCabPutBool(cab, "kCounter", 0);
    MarkedDoc third(1);
    ASSERT_TRUE(stamper::CApplyStamp::ApplyStamp(third.pd, cab, false));
    EXPECT_NE(vqtest::CommandOutput("pdftotext '" + third.Save("third.pdf") + "' - 2>&1").find("ABC000001"),
              std::string::npos);
    // Made by this test with VqASCabNew, so destroyed here; the cabs taken from the preference
    // section are not.
    VqASCabDestroy(cab);
}

}  // namespace
}  // namespace plugintest
