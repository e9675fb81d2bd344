// The page-range side of the page commands: the text of a pages-pane
// selection, the pages a request names through the plug-in's parser, and
// what the delete, extract and rotate dialogs decide on OK (no window).

#include <string>
#include <vector>

#include "Libraries/PageRange/CPageRangeList.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageedittest {

using namespace plugintest;
using namespace pageedit;
using vq::hft::VqASCabGetBool;
using vq::hft::VqASCabGetInt;
using vq::hft::VqASCabPutBool;
using vq::hft::VqASCabPutInt;

// Gives each test a new request cabinet, the store through which the dialogs and the page commands
// pass on their choices. The rows of a table share it, so a row must overwrite or remove what the
// one before it left.
class PageEditRanges : public PageEditTest {
protected:
    void SetUp() override
    {
        PageEditTest::SetUp();
        request = vq::hft::VqASCabNew();
    }
    void TearDown() override
    {
        // The request goes before the base fixture is taken down, the reverse of the order in
        // SetUp.
        vq::hft::VqASCabDestroy(request);
        PageEditTest::TearDown();
    }
    // The alerts and confirmations shown since the test began.
    static std::vector<std::string> Alerts()
    {
        // Lines keep the order of the log, so front() is the first thing the user was shown, and
        // the prefix tells a refusal from a question. The list is built anew on each call, so it
        // follows a cleared log.
        std::vector<std::string> out;
        for (const std::string& line : State().log)
            if (line.rfind("alert ", 0) == 0 || line.rfind("confirm ", 0) == 0)
                out.push_back(line);
        return out;
    }

    ASCab request = nullptr;
};

// One-based pages of each item.
std::vector<std::vector<int>> OneBased(const RequestPages& pages)
{
    std::vector<std::vector<int>> out;
    for (const auto& item : pages.items) {
        // Opened before the pages are read, so an item that names no page stays as an empty list:
        // {{}} means one empty item, {} means no item at all.
        out.emplace_back();
        for (ASInt32 p : item)
            out.back().push_back(p + 1);
    }
    return out;
}

TEST_F(PageEditRanges, PaneSelectionBecomesRunsWithSinglePagesWrittenTwice)
{
    // Selected pages count from zero, the text from one: {1, 2, 3, 6} gives the run 2-4 and then
    // 7-7, where page 7 is both start and end.
    struct Case {
        const char* name;
        std::vector<ASInt32> selected;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"runs and a single page", {1, 2, 3, 6}, "2-4,7-7"},
        {"one page", {0}, "1-1"},
        {"pages 1, 2 and 5 of six", {0, 1, 4}, "1-2,5-5"},
        {"every page apart", {0, 2, 4}, "1-1,3-3,5-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back before each row because a stored selection turns it into 3. The empty row can
        // then show that 4 was left alone, wherever it stands in the table.
        VqASCabPutInt(request, kPageKeyLastSelPageRangeRB, 4);
        EXPECT_EQ(StoreSelection(request, c.selected), !c.selected.empty());
        EXPECT_EQ(RequestText(request, kPageKeyPageRange), c.text);
        EXPECT_EQ(VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, -1), c.selected.empty() ? 4 : 3)
            << "an empty selection keeps the last choice";
    }
}

TEST_F(PageEditRanges, RequestNamesThePagesOfEachItemWithTheParityKept)
{
    // A range is one item, while the word "even" makes an item of each page: {2}, {4}, {6} for six
    // pages. Parity filters inside an item and may leave it empty, as "1-6" with neither flag
    // does. Pages are not merged between items, so "1-3,2" names page 2 twice.
    struct Case {
        const char* name;
        ASInt32 count;
        const char* text;  // null: no range key at all
        bool odd, even;
        std::vector<std::vector<int>> pages;
    } cases[] = {
        {"selection text", 10, "2-4,7-7", true, true, {{2, 3, 4}, {7}}},
        {"odd pages only", 6, "1-6", true, false, {{1, 3, 5}}},
        {"even pages of the word even", 6, "even", false, true, {{2}, {4}, {6}}},
        {"neither parity", 6, "1-6", false, false, {{}}},
        {"an item written high to low names nothing", 10, "5-3", true, true, {{}}},
        {"an empty text names every page", 4, "", true, true, {{1, 2, 3, 4}}},
        {"a missing text names every page", 3, nullptr, true, true, {{1, 2, 3}}},
        {"a page named twice stays in both items", 5, "1-3,2", true, true, {{1, 2, 3}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the row that has no text would find the empty text of the row before it and
        // test the same case again.
        vq::hft::VqASCabRemove(request, kPageKeyPageRange);
        if (c.text)
            PutRequestText(request, kPageKeyPageRange, c.text);
        VqASCabPutInt(request, kPageKeyDestPagesCount, c.count);
        VqASCabPutBool(request, kPageKeyOddPage, c.odd);
        VqASCabPutBool(request, kPageKeyEvenPage, c.even);
        const RequestPages pages = SelectedPages(request, 0);
        EXPECT_EQ(pages.message, "");
        EXPECT_EQ(OneBased(pages), c.pages);
    }
}

TEST_F(PageEditRanges, PluginParserWordsAndRefusals)
{
    // The parser alone does not settle what a request names. It accepts "3-1", though a descending
    // range names no page in a request, and it refuses an empty text, which in a request names
    // every page. "odd" works alone and "even" directly after a range, but the odd in "1-3, odd"
    // is read as a page number. "2.0" passes where "2.5" fails, so a point by itself is not
    // refused.
    struct Case {
        const char* name;
        const char* text;
        std::string message;
    } cases[] = {
        {"beyond the last page", "1-12", "No page number 12 exists in this document."},
        {"a decimal number", "2.5", "Decimal numbers cannot be used to specific a page range."},
        {"a decimal end", "1-3.5", "Decimal numbers cannot be used to specific a page range."},
        {"an empty piece", "1,,3", "The page range '1,,3' must be well defined."},
        {"a word after a blank", "1-3, odd", "The starting page number 'odd' is not a valid number."},
        {"empty", "", "A page range is required."},
        {"a descending range", "3-1", ""},
        {"odd", "odd", ""},
        {"even pages of a range", "2-9even", ""},
        {"a whole number written with a point", "2.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten pages, which is why "1-12" is refused for its 12. A new list for each row keeps one
        // row's message out of the next.
        CPageRangeList list(10, PageEditRangeMessages());
        list.ParseRanges(c.text);
        // The messages are compared in full, so a change of wording in the plug-in's strings has
        // to be made in these tables too.
        EXPECT_EQ(list.Message(), c.message);
    }
}

TEST_F(PageEditRanges, OperationRefusesTheTextTheDialogRefuses)
{
    VqASCabPutInt(request, kPageKeyDestPagesCount, 5);
    PutRequestText(request, kPageKeyPageRange, "1,,3");
    // SelectedPages reports the refusal in the result's message, not by an alert, so a caller has
    // to read the message as well as the items.
    const RequestPages pages = SelectedPages(request, 5);
    EXPECT_EQ(pages.message, "The page range '1,,3' must be well defined.");
    EXPECT_TRUE(pages.items.empty()) << "page 3 is not silently left out: nothing is named";
}

TEST_F(PageEditRanges, DialogsStartFromTheirLastChoices)
{
    // The code is the stored choice: 3 for the pane selection, 4 for the current page, 5 for a
    // typed range. The dialogs fall back differently. With no code Rotate takes All and Crop the
    // current page; with 5 Delete goes to the current page and an empty box, while Rotate and
    // Extract show the stored text.
    struct Case {
        const char* name;
        PageDialog dialog;
        ASInt32 code;  // -1: no code in the request
        const char* stored;
        ASInt32 choice;
        bool selectionEnabled;
        std::string box;
    } cases[] = {
        {"rotate without a code: All", PageDialog::Rotate, -1, nullptr, kRangeAll, false, ""},
        {"crop without a code: the current page", PageDialog::Crop, -1, nullptr, kRangeCurrent, false, ""},
        {"delete with a pane selection", PageDialog::Delete, 3, "2-4,7-7", kRangeSelection, true, ""},
        {"rotate with a pane selection", PageDialog::Rotate, 3, "2-4,7-7", kRangeSelection, true, ""},
        {"delete with code 3 but no text", PageDialog::Delete, 3, "", kRangeCurrent, false, ""},
        {"delete keeps its box empty", PageDialog::Delete, 5, "1-3", kRangeCurrent, false, ""},
        {"rotate shows the typed range", PageDialog::Rotate, 5, "1-3", kRangePages, false, "1-3"},
        {"extract shows the last range", PageDialog::Extract, 5, "2-3", kRangePages, false, "2-3"},
        {"extract on the current page", PageDialog::Extract, 4, "2-3", kRangeCurrent, false, ""},
        {"rotate with a code out of range", PageDialog::Rotate, 9, nullptr, -1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own cabinet, since some rows leave out the code or the text and a value
        // from an earlier row would fill the gap.
        const ASCab cab = vq::hft::VqASCabNew();
        VqASCabPutInt(cab, kPageKeyDestPagesCount, 12);
        // A code of -1 leaves the key absent, so the dialog's default applies. That differs from a
        // stored code out of range: 9 makes the choice -1 for Rotate, not All.
        if (c.code >= 0)
            VqASCabPutInt(cab, kPageKeyLastSelPageRangeRB, c.code);
        if (c.stored)
            PutRequestText(cab, kPageKeyPageRange, c.stored);
        const RangeGroupState g = InitRangeGroup(c.dialog, cab);
        EXPECT_EQ(g.choice, c.choice);
        // The selection needs both code 3 and a text. With an empty text stored, Delete drops to
        // the current page and the selection stays disabled.
        EXPECT_EQ(g.selectionEnabled, c.selectionEnabled);
        EXPECT_EQ(g.rangeText, c.box);
        EXPECT_EQ(g.RangeBoxEnabled(), c.choice == kRangePages);
        EXPECT_EQ(g.pageCountLabel, "12");
        // The checks above are EXPECTs, so a row that fails still gets here and frees its cabinet.
        vq::hft::VqASCabDestroy(cab);
    }
}

TEST_F(PageEditRanges, DeleteDialogChecksBeforeItCloses)
{
    // Grows by two from one character (1, 3, up to 299, then 301), so the text ends at 301
    // characters and 151 pieces. They name just pages 1 and 2 of ten, so repeated pages must not
    // count towards deleting every page.
    const std::string longRange = [] {
        std::string t = "1";
        while (t.size() < 300)
            t += ",2";
        return t;
    }();
    // The test for every page goes by the range and not by the parity: 1-5 of five pages is
    // refused with odd pages chosen too, and so is 5-1. confirm is the answer the question gets; a
    // no gives Cancel here, where the rotate dialog stays open. The rows with 40,000 pages need
    // page numbers wider than 16 signed bits.
    struct Case {
        const char* name;
        ASInt32 count;
        ASInt32 choice;
        std::string text;
        int parity;
        bool confirm;
        DialogAnswer answer;
        std::string alert;  // the first alert or question shown
    } cases[] = {
        {"beyond the last page", 10, kRangePages, "1-12", 0, true, DialogAnswer::StayInRange,
         "alert No page number 12 exists in this document."},
        {"a decimal number", 10, kRangePages, "2.5", 0, true, DialogAnswer::StayInRange,
         "alert Decimal numbers cannot be used to specific a page range."},
        {"an empty piece", 10, kRangePages, "1,,3", 0, true, DialogAnswer::StayInRange,
         "alert The page range '1,,3' must be well defined."},
        {"an empty box", 10, kRangePages, "", 0, true, DialogAnswer::StayInRange, "alert A page range is required."},
        {"every page", 5, kRangePages, "1-5", 0, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"every page, odd pages chosen", 5, kRangePages, "1-5", kOddOnly, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"every page backwards", 5, kRangePages, "5-1", 0, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"the only page", 1, kRangeCurrent, "", 0, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"four of five", 5, kRangePages, "1-4", 0, true, DialogAnswer::Ok,
         "confirm Are you sure you want to delete the selected pages from the document?"},
        {"four of five, not confirmed", 5, kRangePages, "1-4", 0, false, DialogAnswer::Cancel,
         "confirm Are you sure you want to delete the selected pages from the document?"},
        {"a page past 32,767", 40000, kRangePages, "39999", 0, true, DialogAnswer::Ok,
         "confirm Are you sure you want to delete the selected pages from the document?"},
        {"the last of 40,000", 40000, kRangeLast, "", 0, true, DialogAnswer::Ok,
         "confirm Are you sure you want to delete the selected pages from the document?"},
        {"a range of 300 characters", 10, kRangePages, longRange, 0, true, DialogAnswer::Ok,
         "confirm Are you sure you want to delete the selected pages from the document?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that front() below is this row's first alert or question, not
        // one left by an earlier row.
        State().log.clear();
        State().confirm = c.confirm;
        VqASCabPutInt(request, kPageKeyDestPagesCount, c.count);
        // The current page counts from zero, so this is the first page. With a count of 1 it is
        // the whole document, and deleting it is refused.
        VqASCabPutInt(request, kPageKeyCurrentPage, 0);
        RangeGroupState g;
        g.choice = c.choice;
        g.rangeText = c.text;
        g.parity = c.parity;
        EXPECT_EQ(DeleteDialogOk(request, g), c.answer);
        // An ASSERT because front() needs an element. It ends the whole test, not just the row.
        ASSERT_FALSE(Alerts().empty());
        EXPECT_EQ(Alerts().front(), c.alert);
        // What OK wrote stays, refused or not; the text whole.
        EXPECT_EQ(VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, -1), c.choice);
        EXPECT_EQ(VqASCabGetInt(request, kPageKeyLastSelRangeType, -1), c.parity);
        // The typed range must be stored exactly as typed, the 301 characters included. For the
        // other choices the row's text is empty and says nothing about what is stored.
        if (c.choice == kRangePages) {
            EXPECT_EQ(RequestText(request, kPageKeyPageRange), c.text);
        }
    }
}

TEST_F(PageEditRanges, ExtractDialogTestsThePagesActuallyChosen)
{
    // Parity counts here, unlike in the delete dialog: the odd pages of 1-5 are 1, 3 and 5, which
    // leaves 2 and 4, so deleting them is allowed, while the odd page of a one-page document
    // leaves none. Without deletion, a choice that names no page, such as the even pages of "3" or
    // the range 5-3, keeps the dialog open.
    struct Case {
        const char* name;
        ASInt32 count;
        std::string text;
        int parity;
        bool deleteAfter;
        DialogAnswer answer;
        std::string alert;  // empty: none
    } cases[] = {
        {"even pages of page 3", 5, "3", kEvenOnly, false, DialogAnswer::StayOpen, "alert No pages to extract."},
        {"even pages of page 3, then deleted", 5, "3", kEvenOnly, true, DialogAnswer::Ok, ""},
        {"every page, then deleted", 5, "1-5", kEvenAndOdd, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"odd pages of every page, then deleted", 5, "1-5", kOddOnly, true, DialogAnswer::Ok, ""},
        {"odd pages of the only page, then deleted", 1, "1", kOddOnly, true, DialogAnswer::StayInRange,
         "alert All pages cannot be deleted. One page must remain  in the document."},
        {"even pages of two, then deleted", 2, "2", kEvenOnly, true, DialogAnswer::Ok, ""},
        {"odd pages of 1-3 of three, then deleted", 3, "1-3", kOddOnly, true, DialogAnswer::Ok, ""},
        {"written high to low", 5, "5-3", kEvenAndOdd, false, DialogAnswer::StayOpen, "alert No pages to extract."},
        {"a page past 32,767", 40000, "39999", kEvenAndOdd, false, DialogAnswer::Ok, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State().log.clear();
        // A row that ends in Ok writes this key; left in place, it would make the next refused row
        // seem to have kept the box.
        vq::hft::VqASCabRemove(request, kPageKeyDeleteAfterExtract);
        VqASCabPutInt(request, kPageKeyDestPagesCount, c.count);
        RangeGroupState g;
        g.choice = kRangePages;
        g.rangeText = c.text;
        g.parity = c.parity;
        EXPECT_EQ(ExtractDialogOk(request, g, c.deleteAfter), c.answer);
        // Alerts() holds questions too, so an empty text in an Ok row also shows that this dialog
        // closes without asking.
        EXPECT_EQ(Alerts().empty() ? "" : Alerts().front(), c.alert);
        EXPECT_EQ(vq::hft::VqASCabKnown(request, kPageKeyDeleteAfterExtract) != 0, c.answer == DialogAnswer::Ok)
            << "the box is kept only when the dialog closes with OK";
    }
}

TEST_F(PageEditRanges, RotateDialogWritesTheAngleAndAsksFirst)
{
    VqASCabPutInt(request, kPageKeyRotateAngle, 45);
    EXPECT_EQ(RotateAngleIndex(request), 0) << "an angle the list lacks shows 90 degrees";

    VqASCabPutInt(request, kPageKeyDestPagesCount, 7);
    RangeGroupState g;
    g.choice = kRangeLast;
    g.parity = kOddOnly;
    // The last argument is an index into the list of angles: 2 writes 270 here, and 1 writes 180
    // further down.
    EXPECT_EQ(RotateDialogOk(request, g, 2), DialogAnswer::Ok);
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyRotateAngle, 0), 270);
    // The last of seven pages is written as a plain "7", not as the "7-7" that a pane selection
    // would give.
    EXPECT_EQ(RequestText(request, kPageKeyPageRange), "7");
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyLastSelPageRangeRB, -1), kRangeLast);
    // The defaults here and on the next line are the opposite of what is expected, so an absent
    // key fails either check.
    EXPECT_TRUE(VqASCabGetBool(request, kPageKeyOddPage, 0));
    EXPECT_FALSE(VqASCabGetBool(request, kPageKeyEvenPage, 1));
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyLastSelRangeType, -1), kOddOnly);
    // The whole list is compared: one question and no alert beside it.
    EXPECT_EQ(Alerts(), (std::vector<std::string>{
                            "confirm Are you sure you want to rotate the selected pages in the document?"}));

    // Cancel in the question keeps the dialog open with its choices kept.
    State().log.clear();
    State().confirm = false;
    g.choice = kRangeAll;
    // The range and the angle are written even though the question is refused: all of seven pages
    // gives "1-7". The parity is still odd only, yet it does not change the text.
    EXPECT_EQ(RotateDialogOk(request, g, 1), DialogAnswer::StayOpen);
    EXPECT_EQ(RequestText(request, kPageKeyPageRange), "1-7");
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyRotateAngle, 0), 180);

    // A refused text asks nothing.
    State().log.clear();
    g.choice = kRangePages;
    // One past the seven pages. confirm is still false from the step above, so StayInRange, not
    // StayOpen, shows that the text was refused before a question could be.
    g.rangeText = "8";
    EXPECT_EQ(RotateDialogOk(request, g, 0), DialogAnswer::StayInRange);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"alert No page number 8 exists in this document."}));
}

}  // namespace pageedittest
