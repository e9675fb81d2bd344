// Text selections: by rectangle (a table of rectangles against words at
// known places), by word ranges, and what they read back (quads, bounding
// rectangle, text with font, size and colour, words), with their refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pd/CVqPDPage.h"
#include "tests/core/pd/TextFinderSupport.h"

namespace {

using vqtest::Fixed;
using vqtest::RaisedCode;
using vqtest::TextPageFile;

ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }
// Takes left, top, right, bottom in page units; y grows upwards, so top is the larger of the two
// heights.
ASFixedRect Rect(double left, double top, double right, double bottom)
{
    return {Fx(left), Fx(top), Fx(right), Fx(bottom)};
}

// Three words of Helvetica 10, three letters each (15 to 16.68 wide), at x = 100,
// 200 and 300 on the line y = 700 (from 697.75 to 709.31); a fourth, long
// one below (Times 3, so that it ends within the page).
const std::string kPage = "BT /F1 10 Tf 100 700 Td (aaa) Tj 100 0 Td (bbb) Tj 100 0 Td (ccc) Tj ET "
                          "BT /F2 3 Tf 0 0 1 rg 100 600 Td (" + std::string(300, 'z') + ") Tj ET";

// Each test starts with kPage open in doc_ and makes selections on it, by rectangle or by word
// range. The tests destroy their own selections and release the pages they acquire.
class TextSelectTest : public vqtest::PDPagesTest {
protected:
    void SetUp() override { doc_ = Open(TextPageFile(kPage)); }

    // Flattens each range to first word, end word, first offset, end offset, so that whole
    // selections compare with ==. With both offsets 0 the end word is exclusive: {1, 2, 0, 0} is
    // the second word alone.
    std::vector<std::vector<ASInt32>> Ranges(PDTextSelect select)
    {
        std::vector<std::vector<ASInt32>> out;
        for (ASInt32 i = 0; i < VqPDTextSelectGetNumRanges(select); ++i) {
            PDTextSelectRange r{};
            VqPDTextSelectGetRange(select, i, &r);
            out.push_back({r.firstWord, r.endWord, r.firstOffset, r.endOffset});
        }
        return out;
    }

    PDDoc doc_ = nullptr;
};

ASBool QuadProc(void* data, ASInt32, ASFixedQuad quad);

TEST_F(TextSelectTest, RectanglesSelectTheWordsTheyMeetOneRangeEach)
{
    // The third word's box as the selection sees it, for rectangles that
    // touch it exactly.
    PDPage page = VqPDDocAcquirePage(doc_, 0);
    // A short range is a first word and a count, here one word from index 2, unlike the long form
    // with its end word.
    const PDTextSelectShortRange third{2, 1};
    PDTextSelect probe = VqPDTextSelectCreateRanges(page, &third, 1);
    ASFixedRect box{};
    VqPDTextSelectGetBoundingRect(probe, &box);
    VqPDTextSelectDestroy(probe);
    VqPDPageRelease(page);
    // Three letters of 5 units each, starting at x = 300.
    EXPECT_NEAR(Fixed(box.right), 315, 0.01);  // Helvetica c: 500
    EXPECT_NEAR(Fixed(box.top), 709.31, 0.01);

    struct Case {
        const char* what;
        ASFixedRect rect;
        std::vector<std::vector<ASInt32>> ranges;  // none: no selection
    };
    // Touching an edge selects a word, while a gap of one raw unit (1/65536) does not.
    // Neighbouring words keep separate ranges instead of merging into {0, 2}. The gap case fits
    // between 116.68, where the first word ends, and 200, where the second starts; the whole-line
    // case stops at 650, above the long word.
    const std::vector<Case> cases = {
        {"around the second word", Rect(190, 720, 230, 690), {{1, 2, 0, 0}}},
        {"over the whole line", Rect(0, 800, 600, 650), {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}}},
        {"touching the first word's left edge", Rect(50, 705, 100, 700), {{0, 1, 0, 0}}},
        {"touching the third word's right edge", {box.right, box.top, box.right + Fx(5), box.bottom}, {{2, 3, 0, 0}}},
        {"touching the third word's top edge", {box.left, box.top + Fx(5), box.right, box.top}, {{2, 3, 0, 0}}},
        {"just above the third word", {box.left, box.top + Fx(5), box.right, box.top + 1}, {}},
        {"between two words", Rect(120, 720, 190, 690), {}},
        {"below everything", Rect(0, 100, 600, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDTextSelect select = VqPDDocCreateTextSelect(doc_, 0, &c.rect);
        // A rectangle that meets no word gives a null selection, so there is nothing to destroy.
        if (c.ranges.empty()) {
            EXPECT_EQ(select, nullptr);
            continue;
        }
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(Ranges(select), c.ranges);
        EXPECT_EQ(VqPDTextSelectGetPageNumber(select), 0);
        VqPDTextSelectDestroy(select);
    }
}

TEST_F(TextSelectTest, ASelectionThatHitsNothingGivesItsPageBack)
{
    PDPage page = VqPDDocAcquirePage(doc_, 0);
    // The count is compared with this starting value, not with a fixed number, so references held
    // elsewhere do not matter.
    const ASInt32 before = page->GetRefCount();
    const ASFixedRect nothing = Rect(0, 100, 600, 0);
    EXPECT_EQ(VqPDDocCreateTextSelect(doc_, 0, &nothing), nullptr);
    EXPECT_EQ(page->GetRefCount(), before);
    const PDTextSelectShortRange first{0, 1};
    PDTextSelect select = VqPDTextSelectCreateRanges(page, &first, 1);
    // A selection holds one reference to its page until it is destroyed; the caller's own
    // reference stays separate and is released at the end.
    EXPECT_EQ(page->GetRefCount(), before + 1);
    VqPDTextSelectDestroy(select);
    EXPECT_EQ(page->GetRefCount(), before);
    VqPDPageRelease(page);
}

// Passed as the data pointer of the callbacks below, which append what they are given. QuadProc
// fills just the quads and WordProc just the words.
struct SeenWords {
    std::vector<std::string> words;
    std::vector<ASFixedQuad> quads;
    std::vector<double> sizes;
    std::vector<PDColorValue> colors;
    // Far above the page's four words, so an enumeration runs to its end unless a test lowers it.
    int stopAfter = 1000;
};

// Builds the string from the given length because UTF-16 text has zero bytes inside. The result is
// nonzero to go on: with stopAfter 1, the first call stores a word, finds 1 < 1 false and stops
// the walk.
ASBool TextProc(void* data, PDFont font, ASFixed size, PDColorValue color, const char* text, ASInt32 length)
{
    auto* s = static_cast<SeenWords*>(data);
    EXPECT_NE(font, nullptr);
    s->words.emplace_back(text, static_cast<size_t>(length));
    s->sizes.push_back(Fixed(size));
    s->colors.push_back(color);
    return static_cast<int>(s->words.size()) < s->stopAfter;
}

ASBool QuadProc(void* data, ASInt32, ASFixedQuad quad)
{
    static_cast<SeenWords*>(data)->quads.push_back(quad);
    return 1;
}

// Stores a row of dots as long as the word's reported length; the test that uses it checks how
// many words came, not their text.
ASBool WordProc(void* data, PDWord word)
{
    auto* s = static_cast<SeenWords*>(data);
    s->words.emplace_back(VqPDWordGetLength(word), '.');
    return static_cast<int>(s->words.size()) < s->stopAfter;
}

TEST_F(TextSelectTest, RangesSelectWordsByTheirPlaceInTheList)
{
    PDPage page = VqPDDocAcquirePage(doc_, 0);
    struct Case {
        PDTextSelectRange range;
        std::vector<std::string> words;
    };
    // The UTF-16 text of the words: two bytes a unit.
    const std::string a = std::string("a\0a\0a\0", 6), b = std::string("b\0b\0b\0", 6),
                      c = std::string("c\0c\0c\0", 6);
    // An end offset above 0 takes in the end word as a whole: {0, 2, 0, 1} adds c, and {1, 1, 0,
    // 1} is b although first and end are equal. An end word of 9 is cut to the four words of the
    // page.
    const std::vector<Case> cases = {
        {{0, 2, 0, 0}, {a, b}},
        {{0, 2, 0, 1}, {a, b, c}},
        {{1, 1, 0, 1}, {b}},
        {{2, 9, 0, 0}, {c, [] {
              std::string z;
              // The length 2 keeps the zero byte of each unit, which a plain literal would lose;
              // the result is 600 bytes.
              for (int i = 0; i < 300; ++i)
                  z += std::string("z\0", 2);
              return z;
          }()}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range.endWord);
        PDTextSelect select = VqPDTextSelectCreateRangesEx(page, &k.range, 1);
        SeenWords seen;
        VqPDTextSelectEnumTextUCS(select, TextProc, &seen);
        EXPECT_EQ(seen.words, k.words);
        VqPDTextSelectDestroy(select);
    }
    VqPDPageRelease(page);
}

TEST_F(TextSelectTest, SelectedWordsReadBackAsQuadsTextAndWords)
{
    PDPage page = VqPDDocAcquirePage(doc_, 0);
    // Three words from index 1: bbb, ccc and the long one.
    const PDTextSelectShortRange ranges[] = {{1, 3}};
    PDTextSelect select = VqPDTextSelectCreateWordRanges(page, ranges, 1);

    SeenWords text;
    VqPDTextSelectEnumText(select, TextProc, &text);
    // The long word comes whole, past what its one-byte length can say.
    ASSERT_EQ(text.words, (std::vector<std::string>{"bbb", "ccc", std::string(300, 'z')}));
    EXPECT_EQ(text.sizes, (std::vector<double>{10, 10, 3}));
    // The long word is drawn after 0 0 1 rg, so its colour is RGB with the third component at full
    // value.
    EXPECT_EQ(text.colors[2].space, 1);
    EXPECT_EQ(text.colors[2].value[2], ASFixedOne);

    SeenWords quads;
    VqPDTextSelectEnumQuads(select, QuadProc, &quads);
    ASSERT_EQ(quads.quads.size(), 3u);
    EXPECT_NEAR(Fixed(quads.quads[0].tl.h), 200, 0.01);

    ASFixedRect box{};
    VqPDTextSelectGetBoundingRect(select, &box);
    // The rectangle joins all three words, so its left edge comes from the long word and not from
    // bbb at 200.
    EXPECT_NEAR(Fixed(box.left), 100, 0.01);  // the long word starts at 100
    EXPECT_NEAR(Fixed(box.top), 709.31, 0.01);
    // 300 letters at 0.444 of size 3 make 399.6, so the edge is at 499.6, inside the 612 wide
    // page.
    EXPECT_NEAR(Fixed(box.right), 100 + 300 * 0.444 * 3, 0.01);  // Times z, within the page
    // The box reaches below the baseline at 600.
    EXPECT_LT(Fixed(box.bottom), 600);

    SeenWords first;
    first.stopAfter = 1;
    VqPDTextSelectEnumText(select, TextProc, &first);
    EXPECT_EQ(first.words, std::vector<std::string>{"bbb"});
    SeenWords words;
    words.stopAfter = 2;
    // The result is false when the callback ends the walk early, here after two of the three
    // words.
    EXPECT_FALSE(VqPDTextSelectEnumWords(select, WordProc, &words));
    EXPECT_EQ(words.words.size(), 2u);
    VqPDTextSelectDestroy(select);
    VqPDPageRelease(page);
}

TEST_F(TextSelectTest, BadArgumentsAreRefused)
{
    PDPage page = VqPDDocAcquirePage(doc_, 0);
    const PDTextSelectShortRange one{0, 1};
    // This selection has a single range, so index 1 is the first one past the end.
    PDTextSelect select = VqPDTextSelectCreateRanges(page, &one, 1);
    const ASFixedRect rect = Rect(0, 800, 600, 0);
    PDTextSelectRange out{};
    // Each call spoils one argument and keeps the others valid, so the error code can be put down
    // to that argument.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"range -1", [&] { VqPDTextSelectGetRange(select, -1, &out); }},
        {"range past the end", [&] { VqPDTextSelectGetRange(select, 1, &out); }},
        {"no ranges", [&] { VqPDTextSelectCreateRanges(page, &one, 0); }},
        {"no page", [&] { VqPDTextSelectCreateRanges(nullptr, &one, 1); }},
        {"no rectangle", [&] { VqPDDocCreateTextSelect(doc_, 0, nullptr); }},
        {"negative page", [&] { VqPDDocCreateTextSelect(doc_, -1, &rect); }},
        {"no procedure", [&] { VqPDTextSelectEnumWords(select, nullptr, nullptr); }},
        {"no selection", [&] { VqPDTextSelectDestroy(nullptr); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        EXPECT_EQ(RaisedCode(call), kVqErrBadParameter);
    }
    // Destroyed after the loop because the calls above capture it by reference and need it alive.
    VqPDTextSelectDestroy(select);
    VqPDPageRelease(page);
}

}  // namespace
