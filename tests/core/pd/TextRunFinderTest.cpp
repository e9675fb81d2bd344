// The text-run finder: one run per shown string with its bytes, box, place
// in the content and array flag; the run under a point; runs of forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pd/CVqPDTextRunFinder.h"
#include "tests/core/pd/TextFinderSupport.h"

namespace {

using vqtest::Fixed;
using vqtest::TextPageFile;

// Turns a number into 16.16 fixed point, where 1.0 is 65536, so Fx(101) is 6619136; the cast drops
// what is finer than 1/65536.
ASFixed Fx(double v) { return static_cast<ASFixed>(v * 65536.0); }

// Tests call Runs to walk page 0 of a small document, then query the handles it returns. finder_
// outlives that call because the tests go on using both it and its runs.
class TextRunFinderTest : public vqtest::PDPagesTest {
protected:
    // Copies the run handles, not what they point to. Call it once per test: a second call would
    // overwrite finder_, and TearDown would destroy just the later finder.
    std::vector<PDTextRun> Runs(const std::string& content, const std::vector<vqtest::XObjectFixture>& x = {})
    {
        PDDoc doc = Open(TextPageFile(content, x));
        finder_ = VqPDTextRunFinderCreate(doc);
        PDTextRun* runs = nullptr;
        ASInt32 count = 0;
        VqPDTextRunFinderAcquireTextRunList(finder_, 0, nullptr, &runs, nullptr, &count);
        return std::vector<PDTextRun>(runs, runs + count);
    }
    // The finder goes before the base fixture is torn down, because it was created on a document
    // opened through that fixture.
    void TearDown() override
    {
        VqPDTextRunFinderDestroy(finder_);
        PDPagesTest::TearDown();
    }
    // The buffer starts as zeros and c_str() stops at the first NUL, so this suits text shorter
    // than 1024 bytes with no NUL inside.
    static std::string Text(PDTextRun run)
    {
        std::string text(1024, '\0');
        VqPDTextRunGetText(run, text.data(), static_cast<ASInt32>(text.size()));
        return text.c_str();
    }

    PDTextRunFinder finder_ = nullptr;
};

TEST_F(TextRunFinderTest, EveryStringIsOneRunAtItsPlaceInTheContent)
{
    const std::string content = "BT /F1 10 Tf 100 700 Td (Hello world) Tj [(A) -500 (B)] TJ ET";
    const std::vector<PDTextRun> runs = Runs(content);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(Text(runs[0]), "Hello world");
    EXPECT_EQ(Text(runs[1]), "A");
    EXPECT_EQ(Text(runs[2]), "B");
    const std::vector<ASInt16> inArray = {0, 1, 1};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VqPDTextRunIsArrayElement(runs[i]), inArray[i]);
        // The position names the string's opening delimiter.
        const ASInt32 pos = VqPDTextRunGetStreamPosition(runs[i]);
        // A negative position would become a huge size_t below and make substr throw, so the test
        // stops here instead.
        ASSERT_GE(pos, 0);
        // The expected offsets are 24 for Hello world, 42 for A and 51 for B.
        EXPECT_EQ(content.substr(static_cast<size_t>(pos), 1 + Text(runs[i]).size()), "(" + Text(runs[i]));
    }
    // B begins half the font size after A ends (a -500 gap at size 10).
    ASFixedRect a{}, b{};
    EXPECT_TRUE(VqPDTextRunGetBBox(runs[1], &a));
    EXPECT_TRUE(VqPDTextRunGetBBox(runs[2], &b));
    EXPECT_NEAR(Fixed(b.left) - Fixed(a.right), 5, 0.01);
    // Helvetica's A is 667 thousandths of the font size wide, 6.67 at size 10, so the array gap is
    // not part of its box.
    EXPECT_NEAR(Fixed(a.right) - Fixed(a.left), 6.67, 0.01);
    ASFixedQuad q{};
    EXPECT_TRUE(VqPDTextRunGetQuad(runs[1], &q));
    EXPECT_EQ(q.tl.h, a.left);
    EXPECT_EQ(q.br.v, a.bottom);
}

TEST_F(TextRunFinderTest, ThePointFindsTheFirstRunWhoseBoxHoldsIt)
{
    const std::vector<PDTextRun> runs =
        Runs("BT /F1 10 Tf 100 700 Td (Over) Tj ET BT /F1 10 Tf 100 700 Td (Lap) Tj ET");
    ASSERT_EQ(runs.size(), 2u);
    ASFixedRect box{};
    VqPDTextRunGetBBox(runs[0], &box);
    struct Case {
        ASFixed h, v;
        PDTextRun run;
    };
    // All four edges belong to the box, and one raw unit (1/65536) past the right edge is already
    // outside. Over (21.67 wide) must stay wider than Lap (16.68), or the point just outside the
    // first run would hit the second.
    const std::vector<Case> cases = {
        {Fx(101), Fx(701), runs[0]},          // inside both: the first shown
        {box.left, box.top, runs[0]},         // on the corner
        {box.right, box.bottom, runs[0]},
        {box.right + 1, box.bottom, nullptr},  // just outside
        {Fx(50), Fx(50), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VqPDTextRunFinderGetRunAtPoint(finder_, c.h, c.v), c.run);
    }
    EXPECT_TRUE(VqPDTextRunContainsPoint(runs[0], Fx(101), Fx(701)));
    EXPECT_FALSE(VqPDTextRunContainsPoint(runs[0], Fx(50), Fx(701)));
}

TEST_F(TextRunFinderTest, EmptyAndLongStrings)
{
    const std::vector<PDTextRun> runs =
        Runs("BT /F1 10 Tf 100 700 Td () Tj (" + std::string(256, 'x') + ") Tj () Tj ET");
    ASSERT_EQ(runs.size(), 2u) << "an empty string at the end leaves no run";
    EXPECT_EQ(VqPDTextRunGetLength(runs[0]), 0);
    // The reported length stops at 255 although the run has 256 bytes; the text read below is
    // still complete.
    EXPECT_EQ(VqPDTextRunGetLength(runs[1]), 255);
    EXPECT_EQ(Text(runs[1]), std::string(256, 'x'));
    EXPECT_NE(VqPDTextRunGetGraphicsState(runs[1]), nullptr);
    // A null run is refused rather than read.
    EXPECT_EQ(vqtest::RaisedCode([] { VqPDTextRunGetLength(nullptr); }), kVqErrBadParameter);
    EXPECT_EQ(vqtest::RaisedCode([] { VqPDTextRunFinderGetRunAtPoint(nullptr, 0, 0); }), kVqErrBadParameter);
    EXPECT_EQ(VqPDStyleGetFontSize(VqPDTextRunGetGraphicsState(runs[1])), 10 * ASFixedOne);
}

TEST_F(TextRunFinderTest, FormsAddTheirRunsAndAFormThatDrawsItselfEnds)
{
    // The form uses the page's own resources, where X1 is the form itself, so its last operator
    // draws it again. Two runs in all mean that the nested call adds none.
    const std::vector<PDTextRun> runs =
        Runs("BT /F1 10 Tf 100 700 Td (Page) Tj ET /X1 Do",
             {{"X1", "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 50 0] /Resources 7 0 R",
               "BT /F1 10 Tf 100 600 Td (Form) Tj ET /X1 Do"}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(Text(runs[1]), "Form");
    ASFixedRect box{};
    VqPDTextRunGetBBox(runs[1], &box);
    // The form's matrix moves x by 50, so text placed at 100 starts at 150 on the page.
    EXPECT_NEAR(Fixed(box.left), 150, 0.01);
}

}  // namespace

namespace {

TEST_F(TextRunFinderTest, RunsNameTheElementOfTheContentsArrayTheyStandIn)
{
    // Short streams: the tokenizer has read all three before the first run.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents [5 0 R 6 0 R 7 0 R] >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Stream(5, "", "BT /F1 10 Tf 100 700 Td (One) Tj ET ");
    b.Stream(6, "", "q Q ");
    b.Stream(7, "", "BT /F1 10 Tf 100 600 Td (Three) Tj ET");
    b.Section("/Root 1 0 R");
    PDDoc doc = Open(b.Bytes());
    // Kept in the fixture's member so that TearDown destroys it.
    finder_ = VqPDTextRunFinderCreate(doc);
    PDTextRun* runs = nullptr;
    ASInt32 count = 0;
    ASSERT_EQ(VqPDTextRunFinderAcquireTextRunList(finder_, 0, nullptr, &runs, nullptr, &count), 2);
    EXPECT_EQ(runs[0]->contentIndex, 0);
    // The middle stream shows no text but still counts as an element, so the index goes from 0 to
    // 2.
    EXPECT_EQ(runs[1]->contentIndex, 2);
    // Positions count through the whole content.
    EXPECT_EQ(VqPDTextRunGetStreamPosition(runs[1]), 36 + 4 + 24);
}

}  // namespace
