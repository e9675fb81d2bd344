// Text elements and their runs through PDEReadHFT and PDEWriteHFT: runs made
// and read back, lookups by run and by character offset, matrices under the
// text state, quads and boxes, hit tests, and edits at the start, the middle
// and the end of the text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using namespace vq::hft;
using vqtest::RaisedCode;

template <class Handle>
PDEObject AsObject(Handle h)
{
    // Lets one Own and one release loop serve texts, runs and fonts alike. The cast does not check
    // the kind.
    return reinterpret_cast<PDEObject>(h);
}

// The conversion cuts toward zero. Halves and quarters such as 118.5 are exact, while 99.9 becomes
// slightly less, so computed positions are mostly compared with a tolerance.
constexpr ASFixed F(double n) { return static_cast<ASFixed>(n * ASFixedOne); }
// The way back from fixed point, for comparisons with EXPECT_NEAR.
double D(ASFixed f) { return f / 65536.0; }
// The flag decides how the index beside it is read. In a text of "abc" and "defg", index 1 by run
// is "defg", but by character it is the b.
constexpr ASUns32 kByRun = 1;
constexpr ASUns32 kByChar = 2;
// Larger than any run index used here, so an add at this position goes to the end.
constexpr ASInt32 kLastPosition = 0x7FFFFFFE;

// Text goes in as unsigned bytes with a separate length, so a zero byte inside it does not end it.
const ASUns8* Bytes(const char* s) { return reinterpret_cast<const ASUns8*>(s); }

// The test font: a space is 250 wide, every other code 500; its box runs
// from -200 to 800 in height and 0 to 1000 in width.
constexpr double kSpace = 0.25;
// Widths in units of the font size: 500 thousandths are 0.5, which gives 5 at size 10.
constexpr double kGlyph = 0.5;
constexpr double kTop = 0.8;
constexpr double kBottom = -0.2;

// tc is added after every character and tw after each space as well, both in text units. tz is a
// percentage, so 100 leaves the widths as they are.
PDETextStateRecord State(double size, double tc = 0, double tw = 0, double tz = 100)
{
    // Fields not set below stay zero. The records are later compared byte by byte, so none may be
    // left undefined.
    PDETextStateRecord s{};
    s.setFlags = 0x1B;
    s.fontSize = F(size);
    s.charSpacing = F(tc);
    s.wordSpacing = F(tw);
    s.hScale = F(tz);
    return s;
}

// Every test gets a fresh font with simple widths, so the expected positions can be worked out by
// hand.
class PDETextServices : public vqtest::CoreTablesTest {
protected:
    void SetUp() override
    {
        PDEFontAttributes attrs{};
        attrs.name = VqASAtomFromString("TestSans");
        attrs.subtype = VqASAtomFromString("TrueType");
        attrs.flags = 32;
        // The order is left, top, right, bottom, with the top above the bottom.
        attrs.bbox = {0, F(800), F(1000), F(-200)};
        ASInt32 widths[256] = {};
        // The array is indexed by the character code itself, not by the distance from the first
        // code. The loop fills 32 to 126, the same range that is passed to VqPDEFontCreate.
        for (int c = 32; c < 127; ++c)
            widths[c] = c == ' ' ? 250 : 500;
        font_ = VqPDEFontCreate(&attrs, sizeof attrs, 32, 126, widths, nullptr,
                                VqASAtomFromString("WinAnsiEncoding"), nullptr, 0, 0, 0);
    }
    void TearDown() override
    {
        // Runs and text elements go first and the font they use last.
        for (PDEObject o : owned_)
            VqPDERelease(o);
        VqPDERelease(AsObject(font_));
    }
    template <class Handle>
    Handle Own(Handle h)
    {
        // One release per entry. A run fetched with VqPDETextGetItem belongs to its text and must
        // not be added.
        owned_.push_back(AsObject(h));
        return h;
    }
    // The caller gets the creator's reference and has to pass it to Own or release it. No graphics
    // state is given, so the run starts with the default one.
    PDETextItem Item(const std::string& text, const PDETextStateRecord& state, const ASFixedMatrix& m)
    {
        return VqPDETextItemCreate(Bytes(text.c_str()), static_cast<ASInt32>(text.size()), font_, nullptr, 0,
                                   &state, sizeof state, &m);
    }
    // A text element of runs at (x, 700), each starting 100 further right.
    PDEText Text(const std::vector<std::string>& runs, double size = 10)
    {
        const PDEText text = Own(VqPDETextCreate());
        // The first run stands at x = 100 and the second at 200. The edit tests count on these
        // positions.
        double x = 100;
        for (const std::string& r : runs) {
            const PDETextStateRecord state = State(size);
            const ASFixedMatrix m{ASFixedOne, 0, 0, ASFixedOne, F(x), F(700)};
            // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
            EXPECT_TRUE(VqPDETextAdd(text, kByRun, kLastPosition, Bytes(r.c_str()), static_cast<ASInt32>(r.size()), font_,
                                     nullptr, 0, &state, sizeof state, &m, nullptr));
            x += 100;
        }
        return text;
    }
    static std::vector<std::string> Runs(PDEText text)
    {
        std::vector<std::string> runs;
        for (ASInt32 i = 0; i < VqPDETextGetNumRuns(text); ++i) {
            // VqPDETextGetText takes no buffer size when it copies a run, so the buffer has to be
            // as long as the run beforehand.
            std::string bytes(static_cast<std::size_t>(VqPDETextGetRunNumBytes(text, i)), '\0');
            EXPECT_EQ(VqPDETextGetText(text, kByRun, i, reinterpret_cast<ASUns8*>(bytes.data())),
                      static_cast<ASInt32>(bytes.size()));
            runs.push_back(bytes);
        }
        return runs;
    }
    static std::string TextOf(PDETextItem item)
    {
        // Room for 64 bytes, more than the longest text used here, which has 21. The string is
        // then cut to the number of bytes the copy reports.
        std::string bytes(64, '\0');
        bytes.resize(static_cast<std::size_t>(
            VqPDETextItemCopyText(item, reinterpret_cast<ASUns8*>(bytes.data()), static_cast<ASInt32>(bytes.size()))));
        return bytes;
    }

    // The test's own reference, taken in SetUp and given back in TearDown.
    PDEFont font_ = nullptr;
    std::vector<PDEObject> owned_;
};

TEST_F(PDETextServices, ARunKeepsWhatItWasMadeWithAndTheElementListsItsRuns)
{
    const PDETextStateRecord state = State(12, 0.5, 1, 80);
    // Doubled and moved to (72, 700). At offset 0 nothing precedes the character, so the matrix
    // must come back unchanged, down to the byte.
    const ASFixedMatrix m{ASFixedOne * 2, 0, 0, ASFixedOne * 2, F(72), F(700)};
    const PDETextItem item = Item("Hello", state, m);
    EXPECT_EQ(VqPDEGetType(AsObject(item)), 30);
    EXPECT_EQ(VqPDETextItemGetFont(item), font_);
    EXPECT_EQ(VqPDETextItemGetTextLen(item), 5);
    EXPECT_EQ(TextOf(item), "Hello");
    ASUns8 two[2] = {};
    // The buffer size limits the copy: 2 of the 5 bytes are written and 2 is returned.
    EXPECT_EQ(VqPDETextItemCopyText(item, two, 2), 2);
    PDETextStateRecord back{};
    ASSERT_TRUE(VqPDETextItemGetTextState(item, &back, sizeof back));
    EXPECT_EQ(std::memcmp(&back, &state, sizeof state), 0);
    ASFixedMatrix at{};
    ASSERT_TRUE(VqPDETextItemGetMatrix(item, 0, &at));
    EXPECT_EQ(std::memcmp(&at, &m, sizeof m), 0);

    // The graphics state starts as the library's default and takes a copy.
    PDEGState gs{};
    ASSERT_TRUE(VqPDETextItemGetGState(item, &gs, sizeof gs));
    EXPECT_EQ(gs.lineWidth, ASFixedOne);
    EXPECT_NE(gs.fillColorSpec.space, nullptr);
    // The same changed record is used twice: set on this run, and passed when the second run is
    // added, where the line width 3 is read back.
    gs.lineWidth = F(3);
    ASSERT_TRUE(VqPDETextItemSetGState(item, &gs, sizeof gs));

    // The element holds the run; the creator's reference goes back.
    const PDEText text = Own(VqPDETextCreate());
    EXPECT_EQ(VqPDEGetType(AsObject(text)), 1);
    ASSERT_TRUE(VqPDETextAddItem(text, kLastPosition, item));
    // From here on item lives only through the text element. The uses further down are valid
    // because the text keeps the run until TearDown.
    VqPDERelease(AsObject(item));
    ASSERT_TRUE(VqPDETextAdd(text, kByRun, kLastPosition, Bytes("ab"), 2, font_, &gs, sizeof gs, &state, sizeof state, &m,
                             nullptr));
    EXPECT_EQ(VqPDETextGetNumRuns(text), 2);
    EXPECT_EQ(VqPDETextGetNumBytes(text), 7);
    // The element holds the very run that was added, not a copy of it.
    EXPECT_EQ(VqPDETextGetItem(text, 0), item);
    EXPECT_EQ(Runs(text), (std::vector<std::string>{"Hello", "ab"}));
    PDEGState second{};
    // Character offsets run through the whole element: "Hello" covers 0 to 4, so 6 is the b of the
    // second run.
    ASSERT_TRUE(VqPDETextGetGState(text, kByChar, 6, &second, sizeof second));
    EXPECT_EQ(second.lineWidth, F(3));
    EXPECT_EQ(VqPDETextGetFont(text, kByChar, 6), font_);
    ASSERT_TRUE(VqPDETextGetTextState(text, kByRun, 1, &back, sizeof back));
    EXPECT_EQ(back.hScale, F(80));
    ASUns8 one = 0;
    // By character one byte is returned, so a buffer of one byte is enough. Offset 4 is the last
    // letter of "Hello".
    EXPECT_EQ(VqPDETextGetText(text, kByChar, 4, &one), 1);
    EXPECT_EQ(one, 'o');

    // A run can be given a new font and matrix after it was made.
    const ASFixedMatrix moved{ASFixedOne, 0, 0, ASFixedOne, F(10), F(20)};
    ASSERT_TRUE(VqPDETextRunSetMatrix(text, 1, &moved));
    ASSERT_TRUE(VqPDETextGetMatrix(text, kByRun, 1, &at));
    EXPECT_EQ(at.h, F(10));
    ASSERT_TRUE(VqPDETextItemSetFont(item, font_));
    EXPECT_EQ(VqPDETextItemGetFont(item), font_);
}

TEST_F(PDETextServices, RunsAreFoundByCharacterOffsetAndBadAddressesRaise)
{
    const PDEText text = Text({"abc", "defg"});
    // "abc" takes the offsets 0 to 2 and "defg" 3 to 6.
    const ASInt32 runForChar[] = {0, 0, 0, 1, 1, 1, 1};
    for (ASInt32 c = 0; c < 7; ++c)
        EXPECT_EQ(VqPDETextGetRunForChar(text, c), runForChar[c]) << c;
    // An index equal to the number of runs is still allowed and gives the total length, 7. Index 3
    // is the first to raise below.
    const ASInt32 offsets[] = {0, 3, 7};
    for (ASInt32 r = 0; r < 3; ++r)
        EXPECT_EQ(VqPDETextGetRunOffset(text, r), offsets[r]) << r;
    EXPECT_EQ(VqPDETextGetRunNumBytes(text, 1), 4);

    // In place before the failing calls, so that their reports are recorded.
    vqtest::ReportCapture capture;
    EXPECT_NE(RaisedCode([&] { VqPDETextGetRunForChar(text, 7); }), 0);
    EXPECT_NE(RaisedCode([&] { VqPDETextGetRunForChar(text, -1); }), 0);
    EXPECT_NE(RaisedCode([&] { VqPDETextGetRunOffset(text, 3); }), 0);
    EXPECT_NE(RaisedCode([&] { VqPDETextGetItem(text, 2); }), 0);
    EXPECT_TRUE(capture.Saw("Cannot fetch an element with specific index.", 0x40000001));
    ASUns8 byte = 0;
    EXPECT_NE(RaisedCode([&] { VqPDETextGetText(text, kByChar, 7, &byte); }), 0);
    EXPECT_EQ(RaisedCode([&] { VqPDETextGetText(text, kByRun, 0, nullptr); }), 0x40000003);
    // Each slot checks the kind of its first argument.
    const PDETextItem run = VqPDETextGetItem(text, 0);
    // A run passed as a text and a text passed as a run: both are valid objects, so only a check
    // of the kind can refuse them.
    EXPECT_EQ(RaisedCode([&] { VqPDETextGetNumRuns(reinterpret_cast<PDEText>(run)); }), 0x40100002);
    EXPECT_EQ(RaisedCode([&] { VqPDETextItemGetTextLen(reinterpret_cast<PDETextItem>(text)); }), 0x40100002);
    EXPECT_EQ(RaisedCode([&] { VqPDETextAddItem(text, kLastPosition, reinterpret_cast<PDETextItem>(text)); }), 0x40100002);
    // The refused add must leave the element with its two runs.
    EXPECT_EQ(VqPDETextGetNumRuns(text), 2);
}

TEST_F(PDETextServices, TheRunMatrixFollowsFontSizeSpacingAndScaling)
{
    // "A A": at offset 2 the widths before are 0.5 + 0.25, with one space.
    struct Case {
        double size, tc, tw, tz;
        ASInt32 offset;
        double tx;  // in the run's own space
    };
    // The shift is (widths x size + characters x tc + spaces x tw) x tz / 100. For offset 2 at
    // size 10 with tc 1 and tw 3 that is 7.5 + 2 + 3 = 12.5, and at 50 percent 6.25. The scaling
    // covers the spacing too. Offset 3 stands behind the last byte: 1.25 x 20 = 25.
    const Case cases[] = {
        {10, 0, 0, 100, 0, 0},
        {10, 0, 0, 100, 2, 7.5},
        {10, 1, 0, 100, 2, 9.5},
        {10, 1, 3, 100, 2, 12.5},
        {10, 1, 3, 50, 2, 6.25},
        {20, 0, 0, 100, 3, 25},
        {10, 0, 2, 100, 1, 5},  // the space is not yet passed
    };
    // Turned a quarter and doubled: the shift runs up the page.
    const ASFixedMatrix m{0, 2 * ASFixedOne, -2 * ASFixedOne, 0, F(100), F(200)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.tc << " " << c.tw << " " << c.tz << " @" << c.offset);
        const PDETextItem item = Own(Item("A A", State(c.size, c.tc, c.tw, c.tz), m));
        ASFixedMatrix at{};
        ASSERT_TRUE(VqPDETextItemGetMatrix(item, c.offset, &at));
        // Only the position moves along the run; the size and the spacing do not enter the other
        // entries of this matrix.
        EXPECT_EQ(at.a, m.a);
        EXPECT_EQ(at.b, m.b);
        EXPECT_EQ(at.h, F(100));
        EXPECT_NEAR(D(at.v), 200 + 2 * c.tx, 1e-4);
        ASFixedMatrix trm{};
        ASSERT_TRUE(VqPDETextItemGetTextMatrix(item, c.offset, &trm));
        // The text matrix also includes the font size, and the horizontal scaling on one axis
        // only. At size 10 and 50 percent b is 2 x 10 x 0.5 = 10, while c stays at -20.
        EXPECT_NEAR(D(trm.b), 2 * c.size * c.tz / 100, 1e-4);
        EXPECT_NEAR(D(trm.c), -2 * c.size, 1e-4);
        EXPECT_EQ(trm.h, at.h);
        EXPECT_EQ(trm.v, at.v);
    }
    vqtest::ReportCapture capture;
    const PDETextItem item = Own(Item("A A", State(10), m));
    ASFixedMatrix at{};
    // The run has 3 bytes, so 3 is the last valid offset and 4 is refused. The width lookup
    // reports 0x40000003, but the caller receives the 0x40000001 of the outer step.
    EXPECT_EQ(RaisedCode([&] { VqPDETextItemGetMatrix(item, 4, &at); }), 0x40000001);
    EXPECT_TRUE(capture.Saw("GetWidth error, wrong charOffset param.", 0x40000003));
    EXPECT_TRUE(capture.Saw("GetMatrix error.", 0x40000001));
    EXPECT_EQ(RaisedCode([&] { VqPDETextItemGetTextMatrix(item, -1, &at); }), 0x40000001);
    EXPECT_TRUE(capture.Saw("GetTextMatrix error.", 0x40000001));
}

TEST_F(PDETextServices, ReplacingBytesKeepsTheBytesAfterThemAndRemovalCutsAtTheEnd)
{
    // A run of a few bytes keeps them in place, a longer one apart: the
    // long rows cross between the two.
    const char* const kLong = "abcdefghijklmnopqrstu";
    struct Case {
        const char* start;
        const char* op;
        ASInt32 offset;
        const char* bytes;
        ASInt32 count;
        const char* after;  // null: refused, the run unchanged
    };
    // Replacing overwrites in place and keeps the length: at 4 in "abcdef" only PQ of "PQRS" fits.
    // In the long run of 21 letters, three of four fit at 18. An offset equal to the length is
    // refused, and so is a count of 0. New text may be shorter than the old but not longer, as the
    // 7 bytes for 6 show. Removing 5 bytes from offset 3 takes the 3 that are there.
    const Case cases[] = {
        {"abcdef", "replace", 1, "XY", 2, "aXYdef"},
        {"abcdef", "replace", 0, "Q", 1, "Qbcdef"},
        {"abcdef", "replace", 4, "PQRS", 4, "abcdPQ"},
        {"abcdef", "replace", 6, "P", 1, nullptr},
        {"abcdef", "replace", 1, "", 0, nullptr},
        {"abcdef", "text", 0, "xyz", 3, "xyz"},
        {"abcdef", "text", 0, "1234567", 7, nullptr},
        {"abcdef", "remove", 3, "", 5, "abc"},
        {"abcdef", "remove", 0, "", 1, "bcdef"},
        {"abcdef", "remove", 2, "", 2, "abef"},
        {"abcdef", "remove", 6, "", 1, nullptr},
        {kLong, "replace", 18, "XYZW", 4, "abcdefghijklmnopqrXYZ"},
        {kLong, "remove", 0, "", 2, "cdefghijklmnopqrstu"},
        {kLong, "remove", 2, "", 10, "abmnopqrstu"},
        {kLong, "text", 0, "xyz", 3, "xyz"},
        {kLong, "text", 0, "0123456789ABCDEFGH", 18, "0123456789ABCDEFGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.op << " " << c.offset << " " << c.bytes);
        const PDETextItem item = Own(Item(c.start, State(10), {ASFixedOne, 0, 0, ASFixedOne, 0, 0}));
        const std::string op = c.op;
        // The raised code is 0 when the call returns normally, so rows that succeed and rows that
        // are refused share one comparison.
        const ASErrorCode raised = RaisedCode([&] {
            if (op == "replace")
                VqPDETextItemReplaceChars(item, c.offset, Bytes(c.bytes), c.count);
            else if (op == "text")
                VqPDETextItemReplaceText(item, Bytes(c.bytes), c.count);
            else
                VqPDETextItemRemoveChars(item, c.offset, c.count);
        });
        EXPECT_EQ(raised, c.after ? 0u : 0x40000001u);
        // Checked after a refusal as well: the run must still hold its first text.
        EXPECT_EQ(TextOf(item), c.after ? c.after : c.start);
    }
}

TEST_F(PDETextServices, EditsAtTheStartMiddleAndEndKeepEachRunWhereItsTextStands)
{
    // Size 10: every letter 5 wide, the box from 2 below to 8 above the line.
    struct Case {
        const char* name;
        ASInt32 offset;
        std::vector<std::string> runs;
        ASInt32 added;  // index of the new run
    };
    // Offset 3 is the first byte of "defg", so the new run goes between the two without a split.
    // Offset 5 lies inside "defg", which becomes "de" and "fg" around it. An offset of 40 is no
    // error when adding; the run goes to the end.
    const Case cases[] = {
        {"start", 0, {"XY", "abc", "defg"}, 0},
        {"inner start", 3, {"abc", "XY", "defg"}, 1},
        {"middle", 5, {"abc", "de", "XY", "fg"}, 2},
        {"end", 7, {"abc", "defg", "XY"}, 2},
        {"past the end", 40, {"abc", "defg", "XY"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDEText text = Text({"abc", "defg"});
        const PDETextStateRecord state = State(10);
        const ASFixedMatrix m{ASFixedOne, 0, 0, ASFixedOne, F(50), F(500)};
        ASSERT_TRUE(VqPDETextAdd(text, kByChar, c.offset, Bytes("XY"), 2, font_, nullptr, 0, &state, sizeof state,
                                 &m, nullptr));
        EXPECT_EQ(Runs(text), c.runs);
        ASFixedQuad q{};
        // The new run stands where its own matrix puts it, not where its neighbours end: two
        // letters of 5 from x = 50 reach 60, and v runs from 498 to 508.
        ASSERT_TRUE(VqPDETextGetQuad(text, kByRun, c.added, &q));
        EXPECT_EQ(q.tl.h, F(50));
        EXPECT_NEAR(D(q.tl.v), 508, 1e-3);
        EXPECT_EQ(q.tr.h, F(60));
        EXPECT_NEAR(D(q.br.v), 498, 1e-3);
        EXPECT_EQ(q.bl.h, F(50));
    }
    // The split tail starts where its head ends: "de" is 10 wide from 200.
    const PDEText text = Text({"abc", "defg"});
    // The byte at the given offset stays in the head: 4 is the e, so the cut falls behind it.
    // Adding a run at the same place takes the offset 5.
    ASSERT_TRUE(VqPDETextSplitRunAt(text, 4));
    EXPECT_EQ(Runs(text), (std::vector<std::string>{"abc", "de", "fg"}));
    ASFixedQuad head{}, tail{};
    ASSERT_TRUE(VqPDETextGetQuad(text, kByRun, 1, &head));
    ASSERT_TRUE(VqPDETextGetQuad(text, kByRun, 2, &tail));
    // Both edges are 210, so the split leaves the text where it was drawn.
    EXPECT_EQ(head.tr.h, F(210));
    EXPECT_EQ(tail.tl.h, F(210));
    EXPECT_EQ(tail.tr.h, F(220));
    EXPECT_NEAR(D(tail.tl.v), 708, 1e-3);
    // Splitting at a run's last byte changes nothing.
    ASSERT_TRUE(VqPDETextSplitRunAt(text, 2));
    EXPECT_EQ(VqPDETextGetNumRuns(text), 3);
    // A character's quad is that byte's box.
    ASFixedQuad q{};
    // Offset 6 is the g, the second letter of "fg", which starts at 210: it covers 215 to 220.
    ASSERT_TRUE(VqPDETextGetQuad(text, kByChar, 6, &q));
    EXPECT_EQ(q.tl.h, F(215));
    EXPECT_EQ(q.br.h, F(220));
}

TEST_F(PDETextServices, RemovalByCharacterOffsetTakesBytesAcrossRunsAndEmptiedRuns)
{
    struct Case {
        ASInt32 offset, count;
        std::vector<std::string> runs;
    };
    // Offset 2 with count 3 takes c, d and e, the end of one run and the start of the next. Runs
    // are not joined afterwards. A run that loses all its bytes disappears, as with offset 3 and
    // count 4.
    const Case cases[] = {
        {2, 3, {"ab", "fg"}},
        {0, 1, {"bc", "defg"}},
        {3, 4, {"abc"}},
        {0, 3, {"defg"}},
        {1, 5, {"a", "g"}},
        {6, 1, {"abc", "def"}},
        {4, 2, {"abc", "dg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
        const PDEText text = Text({"abc", "defg"});
        ASSERT_TRUE(VqPDETextRemove(text, kByChar, c.offset, c.count));
        EXPECT_EQ(Runs(text), c.runs);
    }
    // Past the end nothing goes; by run index whole runs go.
    const PDEText text = Text({"abc", "defg"});
    // Bytes 5 to 7 would be needed, but the last is 6. The element refuses the whole request,
    // whereas VqPDETextItemRemoveChars cuts the count at the end.
    EXPECT_NE(RaisedCode([&] { VqPDETextRemove(text, kByChar, 5, 3); }), 0);
    EXPECT_EQ(Runs(text), (std::vector<std::string>{"abc", "defg"}));
    ASSERT_TRUE(VqPDETextRemove(text, kByRun, 0, 1));
    EXPECT_EQ(Runs(text), (std::vector<std::string>{"defg"}));
    // Takes the last run. The element stays valid with no runs at all.
    ASSERT_TRUE(VqPDETextRemoveItems(text, 0, 1));
    EXPECT_EQ(VqPDETextGetNumRuns(text), 0);
}

TEST_F(PDETextServices, BoxesAdvancesAndHitTestsMeasureTheShownText)
{
    // "A A" at 100, 700, size 10, Tc 1, Tw 3: the run ends at
    // 100 + 12.5 + 3 x 1 + 3 = 118.5... as the matrix at its end says.
    const PDEText text = Own(VqPDETextCreate());
    const PDETextStateRecord spaced = State(10, 1, 3);
    const ASFixedMatrix m{ASFixedOne, 0, 0, ASFixedOne, F(100), F(700)};
    ASSERT_TRUE(VqPDETextAdd(text, kByRun, kLastPosition, Bytes("A A"), 3, font_, nullptr, 0, &spaced, sizeof spaced, &m,
                             nullptr));
    const PDETextItem run = VqPDETextGetItem(text, 0);
    ASFixedMatrix end{};
    // Offset 3 is the position behind the last byte, so its h is the right end of the run.
    ASSERT_TRUE(VqPDETextItemGetMatrix(run, 3, &end));
    EXPECT_EQ(end.h, F(118.5));
    ASFixedQuad q{};
    ASSERT_TRUE(VqPDETextGetQuad(text, kByRun, 0, &q));
    // The spacing after the last character counts as part of the quad. Without it the right edge
    // would be 117.5.
    EXPECT_NEAR(D(q.tr.h), 118.5, 1e-3);
    ASFixedRect box{};
    ASSERT_TRUE(VqPDETextGetBBox(text, kByRun, 0, &box));
    EXPECT_EQ(box.left, F(100));
    EXPECT_NEAR(D(box.top), 708, 1e-3);
    EXPECT_NEAR(D(box.bottom), 698, 1e-3);
    EXPECT_NEAR(D(box.right), 118.5, 1e-3);

    // Advances are unscaled: widths plus spacing per byte and per space.
    ASFixedPoint advance{};
    ASSERT_TRUE(VqPDETextGetAdvance(text, kByRun, 0, &advance));
    // 1.25 for the widths, 3 for the spacing of three bytes and 3 for the space: 7.25. The font
    // size does not enter, so this is not the distance on the page, which is 18.5.
    EXPECT_NEAR(D(advance.h), 2 * kGlyph + kSpace + 3 * 1 + 3, 1e-4);
    EXPECT_EQ(advance.v, 0);
    // Character 1 is the space, the one byte that gets the word spacing: 0.25 + 1 + 3 = 4.25.
    ASSERT_TRUE(VqPDETextGetAdvance(text, kByChar, 1, &advance));
    EXPECT_NEAR(D(advance.h), kSpace + 1 + 3, 1e-4);

    // The box of a character is the font's, at the font size.
    ASFixedRect cb{};
    VqPDETextItemGetCharBBox(run, 2, 1, &cb);
    // The box starts at the character's own position: 100 + 7.5 + 2 + 3 = 112.5.
    EXPECT_EQ(cb.left, F(100 + 10 * (kGlyph + kSpace) + 2 + 3));
    // 10 wide, the full width of the font box at size 10, and not the 5 of this letter.
    EXPECT_EQ(cb.right, cb.left + F(10));
    EXPECT_NEAR(D(cb.top), 700 + 10 * kTop, 1e-3);
    EXPECT_NEAR(D(cb.bottom), 700 + 10 * kBottom, 1e-3);

    struct Hit {
        ASUns32 flags;
        ASInt32 index;
        double x, y;
        bool in;
    };
    // Points on the left and top edges count as inside, while 99.9 and 708.1 fall just outside. By
    // character, 105 belongs to the first letter, whose box with spacing runs from 100 to 106, and
    // 115 to the last, from 112.5 to 118.5. Index 3 is past the text and gives 0 instead of
    // raising.
    const Hit hits[] = {
        {kByRun, 0, 100, 700, true},   {kByRun, 0, 118, 708, true},  {kByRun, 0, 99.9, 700, false},
        {kByRun, 0, 110, 708.1, false}, {kByChar, 0, 105, 705, true}, {kByChar, 2, 105, 705, false},
        {kByChar, 2, 115, 698.5, true},  {kByChar, 3, 105, 705, false},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.flags << " " << h.index << " " << h.x << "," << h.y);
        EXPECT_EQ(VqPDETextIsAtPoint(text, h.flags, h.index, F(h.x), F(h.y)), h.in ? 1 : 0);
    }
    EXPECT_TRUE(VqPDETextItemIsAtPoint(run, 0, F(100), F(700)));
    EXPECT_EQ(VqPDETextIsInRect(text, kByRun, 0, ASFixedRect{F(0), F(1000), F(1000), F(0)}), 0);

    // The element's box joins its runs'; without runs it has none.
    const ASFixedMatrix below{ASFixedOne, 0, 0, ASFixedOne, F(90), F(600)};
    ASSERT_TRUE(VqPDETextAdd(text, kByRun, kLastPosition, Bytes("B"), 1, font_, nullptr, 0, &spaced, sizeof spaced, &below,
                             nullptr));
    ASFixedRect all{};
    ASSERT_TRUE(VqPDEElementGetBBox(reinterpret_cast<PDEElement>(text), &all));
    EXPECT_EQ(all.left, F(90));
    EXPECT_NEAR(D(all.bottom), 598, 1e-3);
    EXPECT_NEAR(D(all.top), 708, 1e-3);
    // "B" ends at 90 + 5 + 1 = 96, so the right side still comes from the first run.
    EXPECT_NEAR(D(all.right), 118.5, 1e-3);
    const PDEText empty = Own(VqPDETextCreate());
    // A box of no runs raises, but a hit test on the same empty element simply answers no.
    EXPECT_NE(RaisedCode([&] { VqPDEElementGetBBox(reinterpret_cast<PDEElement>(empty), &all); }), 0);
    EXPECT_FALSE(VqPDETextIsAtPoint(empty, kByChar, 0, 0, 0));
}

TEST_F(PDETextServices, CharacterSpacingFollowsCodesOfTwoBytes)
{
    // A font of two-byte codes (by its ToUnicode code space); code 0x0041
    // is 600 wide.
    const PDDoc pd = VqPDDocCreate();
    const CosDoc doc = VqPDDocGetCosDoc(pd);
    // Direct name objects of this document, which can be put straight into a dictionary.
    auto name = [&](const char* n) { return VqCosNewName(doc, false, VqASAtomFromString(n)); };
    auto put = [&](CosObj dict, const char* key, CosObj value) { VqCosDictPut(dict, VqASAtomFromString(key), value); };
    const CosObj cid = VqCosNewDict(doc, true, 4);
    put(cid, "Type", name("Font"));
    put(cid, "Subtype", name("CIDFontType2"));
    put(cid, "BaseFont", name("TwoByte"));
    const CosObj w = VqCosNewArray(doc, false, 2);
    const CosObj a = VqCosNewArray(doc, false, 1);
    VqCosArrayInsert(a, 0, VqCosNewInteger(doc, false, 600));
    // The widths array has the form [65 [600]]: a first code, then the widths of the codes from
    // there on.
    VqCosArrayInsert(w, 0, VqCosNewInteger(doc, false, 0x41));
    VqCosArrayInsert(w, 1, a);
    put(cid, "W", w);
    const CosObj fd = VqCosNewDict(doc, true, 1);
    const CosObj box = VqCosNewArray(doc, false, 4);
    // A PDF rectangle lists left, bottom, right, top, unlike ASFixedRect, where the top comes
    // second.
    const ASInt32 corners[] = {0, -200, 1000, 800};
    for (ASInt32 i = 0; i < 4; ++i)
        VqCosArrayInsert(box, i, VqCosNewInteger(doc, false, corners[i]));
    put(fd, "FontBBox", box);
    put(cid, "FontDescriptor", fd);
    const CosObj type0 = VqCosNewDict(doc, true, 5);
    put(type0, "Type", name("Font"));
    put(type0, "Subtype", name("Type0"));
    put(type0, "BaseFont", name("TwoByte"));
    // Identity-H uses the two-byte code itself as the glyph number, so the bytes 00 41 look up the
    // width stored for 65.
    put(type0, "Encoding", name("Identity-H"));
    const CosObj descendants = VqCosNewArray(doc, false, 1);
    VqCosArrayInsert(descendants, 0, cid);
    put(type0, "DescendantFonts", descendants);
    // The code space from <0000> to <FFFF> has four hex digits on each side, which says that a
    // code is two bytes long.
    const std::string map = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfchar\n<0041> <0041>\nendbfchar\n";
    VqASStm stm = VqASMemStmOpen(map.data(), static_cast<ASInt32>(map.size()));
    put(type0, "ToUnicode",
        VqCosInitializeStream(doc, true, stm, 0, false, VqCosNewDict(doc, false, 1), VqCosNewNull(), -1));
    // stm is just the source for the stream object; the test closes what it opened.
    VqASStmClose(stm);
    const PDEFont font = VqPDEFontCreateFromCosObj(&type0);
    // The same dictionary outside any document makes no font.
    const CosDoc bare = VqCosDocCreate(0);
    const CosObj orphan = VqCosNewDict(bare, true, 3);
    put(orphan, "Type", VqCosNewName(bare, false, VqASAtomFromString("Font")));
    put(orphan, "Subtype", VqCosNewName(bare, false, VqASAtomFromString("Type1")));
    EXPECT_EQ(RaisedCode([&] { VqPDEFontCreateFromCosObj(&orphan); }), 0x40000003);
    VqCosDocClose(bare);

    const PDETextStateRecord state = State(10, 1);
    const ASFixedMatrix m{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
    // Not passed to Own: the text and the font have to be gone before the document is closed at
    // the end, and TearDown would come too late for that.
    const PDEText text = VqPDETextCreate();
    // The literal holds the bytes 00 41 00 41, because the escape ends before the A. The length 4
    // is given by hand, since counting up to a zero byte would give 0.
    ASSERT_TRUE(VqPDETextAdd(text, kByRun, kLastPosition, Bytes("\0A\0A"), 4, font, nullptr, 0, &state, sizeof state, &m,
                             nullptr));
    const PDETextItem run = VqPDETextGetItem(text, 0);
    ASFixedMatrix at{};
    ASSERT_TRUE(VqPDETextItemGetMatrix(run, 2, &at));
    // One code of two bytes is 0.6 x 10 wide and gets the spacing once. Spacing by byte would give
    // 8 instead of 7.
    EXPECT_NEAR(D(at.h), 6 + 1, 1e-4);
    ASSERT_TRUE(VqPDETextItemGetMatrix(run, 4, &at));
    EXPECT_NEAR(D(at.h), 12 + 2, 1e-4);
    ASFixedQuad q{};
    ASSERT_TRUE(VqPDETextGetQuad(text, kByRun, 0, &q));
    EXPECT_NEAR(D(q.tr.h), 14, 1e-3);
    ASFixedPoint advance{};
    ASSERT_TRUE(VqPDETextGetAdvance(text, kByRun, 0, &advance));
    // Two codes of 0.6 and the spacing twice, 3.2, again without the font size.
    EXPECT_NEAR(D(advance.h), 1.2 + 2, 1e-4);

    // The text goes before its font, and the font before the document that holds its dictionary.
    VqPDERelease(AsObject(text));
    VqPDERelease(AsObject(font));
    VqPDDocClose(pd);
}

}  // namespace
