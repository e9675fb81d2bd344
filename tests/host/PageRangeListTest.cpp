// The page-range parser on a 20-page document: the ranges each text gives,
// and the message of each text that fails.

#include "Libraries/PageRange/CPageRangeList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/app/VqAVPageRangeTexts.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Keeps the stored order and direction, so a backward range shows up as {12, 5} and not turned
// round.
Ranges RangesOf(const CPageRangeList& list)
{
    Ranges out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetAt(i)->GetFirst(), list.GetAt(i)->GetLast());
    return out;
}

// Odd and even selections are stored page by page, each as a range that starts and ends on the
// same page. This builds the expected list in that form.
Ranges Singles(std::initializer_list<int> pages)
{
    Ranges out;
    for (int p : pages)
        out.emplace_back(p, p);
    return out;
}

TEST(PageRangeList, TextsOfTwentyPages)
{
    struct Case {
        const char* name;
        const char* text;
        Ranges ranges;
    };
    // A range is walked in the direction it was typed: "10-1odd" starts at 10, skips it and gives
    // 9, 7, 5, 3, 1. The plain "12-5" stays one range with its ends as typed.
    const Case cases[] = {
        {"singles and a range", "1,3,5-12", {{1, 1}, {3, 3}, {5, 12}}},
        {"a backward range", "12-5", {{12, 5}}},
        {"blanks around numbers", " 7 , 9 ", {{7, 7}, {9, 9}}},
        {"odd pages of a range", "1-10odd", Singles({1, 3, 5, 7, 9})},
        {"odd after a blank", "1-10 odd", Singles({1, 3, 5, 7, 9})},
        {"even pages of a range", "1-10even", Singles({2, 4, 6, 8, 10})},
        {"odd pages of a backward range", "10-1odd", Singles({9, 7, 5, 3, 1})},
        {"even pages from an odd start", "3-9even", Singles({4, 6, 8})},
        {"all odd pages", "odd", Singles({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})},
        {"all even pages", "even", Singles({2, 4, 6, 8, 10, 12, 14, 16, 18, 20})},
        {"odd with words after it", "odd pages please", Singles({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})},
        {"digits followed by letters", "4abc", {{4, 4}}},
        {"the last page", "20", {{20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, because a message stays in a list even after a later text
        // parses well.
        CPageRangeList list(20, AVPageRangeMessages());
        list.ParseRanges(c.text);
        EXPECT_EQ(list.Message(), "");
        EXPECT_EQ(RangesOf(list), c.ranges);
    }
}

TEST(PageRangeList, MessagesOfTextsThatFail)
{
    struct Case {
        const char* name;
        const char* text;
        std::string message;
        // What the list holds after the failure. The ranges ahead of the failing item stay, so
        // "2,30,4" leaves page 2 and never reaches 4, while an empty text leaves the whole
        // document. Callers must therefore go by the result and not by the count.
        Ranges kept;
    };
    // The word odd on its own counts only at the very start of the text, so a blank before it
    // makes it a bad page number. A hyphen at the front ends an empty start number, which is why
    // "-5-3" reports ''. The huge number is quoted as typed, not as a value cut to fit an int.
    const Case cases[] = {
        {"zero", "0", "The starting page number '0' is not a valid page number.", {}},
        {"letters", "abc", "The starting page number 'abc' is not a valid page number.", {}},
        {"odd after a blank", " odd", "The starting page number 'odd' is not a valid page number.", {}},
        {"beyond the last page", "25", "There is no page number 25 in this document.", {}},
        {"range beyond the last page", "3-25", "There is no page number 25 in this document.", {}},
        {"no start", "-3", "The starting page number '' is not a valid page number.", {}},
        {"no end", "3-", "The ending page number '' is not a valid page number.", {}},
        {"empty text", "", "A page range must be specified to print pages.", {{1, 20}}},
        {"stops at the failing item", "2,30,4", "There is no page number 30 in this document.", {{2, 2}}},
        {"huge number", "99999999999", "There is no page number 99999999999 in this document.", {}},
        {"negative start", "-5-3", "The starting page number '' is not a valid page number.", {}},
        // An empty item is reported: the user would otherwise print only
        // the ranges before it without being told.
        {"empty item", "1-3,,7", "The page range '1-3,,7' must be well defined.", {{1, 3}}},
        {"comma at the end", "5,", "The page range '5,' must be well defined.", {{5, 5}}},
        {"comma at the start", ",5", "The page range ',5' must be well defined.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPageRangeList list(20, AVPageRangeMessages());
        EXPECT_FALSE(list.ParseRanges(c.text));
        EXPECT_EQ(list.Message(), c.message);
        EXPECT_EQ(RangesOf(list), c.kept);
    }
}

TEST(PageRangeList, ContainsPageIsZeroBasedAndCoversBackwardRanges)
{
    CPageRangeList list(20, AVPageRangeMessages());
    ASSERT_TRUE(list.ParseRanges("1,3,5-12"));
    std::vector<int> inside;
    // Page n is asked for as n - 1, so 5-12 covers 4 to 11. The loop runs on past the twenty pages
    // to show that numbers beyond the document are not contained.
    for (int i = 0; i < 22; ++i)
        if (list.ContainsPage(i))
            inside.push_back(i);
    EXPECT_EQ(inside, (std::vector<int>{0, 2, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Backward ranges cover the same pages as forward ones. The indexes 3 and 12 lie just outside
    // the two ends.
    ASSERT_TRUE(list.ParseRanges("12-5"));
    EXPECT_TRUE(list.ContainsPage(4));
    EXPECT_TRUE(list.ContainsPage(11));
    EXPECT_FALSE(list.ContainsPage(3));
    EXPECT_FALSE(list.ContainsPage(12));

    list.Clear();
    EXPECT_FALSE(list.ContainsPage(0)) << "an empty list holds no page";
}

TEST(PageRangeList, ModesNumbersAndTheKeptMessage)
{
    CPageRangeList list(20, AVPageRangeMessages());
    EXPECT_EQ(RangesOf(list), (Ranges{{1, 20}})) << "a new list holds every page";
    EXPECT_EQ(list.Message(), "");

    struct Mode {
        int mode;
        Ranges ranges;
    };
    // The modes give the odd pages, the even pages, the first page, the last page and the whole
    // document. Mode 0 stands last so that the list holds 1 to 20 when the refused modes are
    // tried.
    for (const Mode& m : {Mode{1, Singles({1, 3, 5, 7, 9, 11, 13, 15, 17, 19})},
                          Mode{2, Singles({2, 4, 6, 8, 10, 12, 14, 16, 18, 20})}, Mode{3, {{1, 1}}},
                          Mode{4, {{20, 20}}}, Mode{0, {{1, 20}}}}) {
        SCOPED_TRACE(m.mode);
        EXPECT_TRUE(list.SetMode(m.mode));
        EXPECT_EQ(list.GetMode(), m.mode);
        EXPECT_EQ(RangesOf(list), m.ranges);
    }
    for (int refused : {-1, 5, 6}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(list.SetMode(refused)) << "the list knows no current page";
        EXPECT_EQ(RangesOf(list), (Ranges{{1, 20}}));
    }

    // The start may lie after the end. Both ends must be at least 1 and, as the last call shows,
    // no higher than the page count.
    EXPECT_TRUE(list.SetSingleRange(4, 2));
    EXPECT_EQ(RangesOf(list), (Ranges{{4, 2}}));
    EXPECT_FALSE(list.SetSingleRange(0, 2));
    EXPECT_EQ(list.Message(), "The starting page number must be greater than or equal to one.");
    EXPECT_FALSE(list.SetSingleRange(2, 0));
    EXPECT_EQ(list.Message(), "The ending page number must be greater than or equal to one.");
    EXPECT_FALSE(list.SetSingleRange(2, 21));
    EXPECT_EQ(list.Message(), "There is no page number 21 in this document.");

    // Takes the start and then the step, going on until the document ends: 5, 10, 15, 20.
    EXPECT_TRUE(list.SetStepRange(5, 5));
    EXPECT_EQ(RangesOf(list), Singles({5, 10, 15, 20}));
    EXPECT_FALSE(list.SetStepRange(21, 1));
    EXPECT_EQ(list.Message(), "There is no page number 21 in this document.");
    // A refused start leaves the list empty, so the old steps are not printed by mistake.
    EXPECT_EQ(list.GetCount(), 0);

    // A success leaves the last failure's message: callers that reuse a
    // list empty it first.
    EXPECT_TRUE(list.ParseRanges("3"));
    EXPECT_EQ(list.Message(), "There is no page number 21 in this document.");
    list.ClearMessage();
    EXPECT_TRUE(list.ParseRanges("3"));
    EXPECT_EQ(list.Message(), "");
    // The list holds one range, so index 1 is already past its end. Indexes outside the list give
    // null, which callers have to check.
    EXPECT_EQ(list.GetAt(1), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

// An item takes its start first and its end second, and keeps what was accepted before a failure.
// A refused call can therefore leave it half changed, with a new start and the old end.
TEST(PageRangeItem, SettingKeepsTheEndThatFailed)
{
    CPageRangeItem item(AVPageRangeMessages(), 3, 7);
    // The start fails first, so the valid 9 is not taken either and both old ends stay.
    EXPECT_FALSE(item.Set(0, 9));
    EXPECT_EQ(item.GetFirst(), 3);
    EXPECT_EQ(item.GetLast(), 7);
    EXPECT_FALSE(item.Set(4, -1));
    EXPECT_EQ(item.GetFirst(), 4) << "the start is taken before the end is checked";
    EXPECT_EQ(item.GetLast(), 7);
    CPageRangeItem quiet(AVPageRangeMessages(), 0, 0);
    EXPECT_EQ(quiet.Message(), "") << "the two-number constructor keeps no message";
    // Blanks around the digits are skipped and letters after them are ignored, so the texts give 8
    // and 2. The item accepts them although they run backward.
    EXPECT_TRUE(item.SetFromText("  8 ", "2x"));
    EXPECT_EQ(item.GetFirst(), 8);
    EXPECT_EQ(item.GetLast(), 2);
}

}  // namespace
