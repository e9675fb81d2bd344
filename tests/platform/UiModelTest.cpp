// The window-free logic of the GUI layer: dialog units, data-exchange checks,
// wrapped text with an ellipsis, overlay lists and colour schemes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/model/VqUiColorScheme.h"
#include "platform/ui/model/VqUiDataExchange.h"
#include "platform/ui/model/VqUiDialogUnits.h"
#include "platform/ui/model/VqUiOverlay.h"
#include "platform/ui/model/VqUiTextLayout.h"

namespace vq::ui {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print.
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}"; }
void PrintTo(const DialogBaseUnits& b, std::ostream* os) { *os << "{" << b.x << ", " << b.y << "}"; }
}  // namespace vq::ui

namespace {

using namespace vq::ui;

TEST(UiDialogUnits, BaseUnitsRoundTheAverageWidthHalfUp)
{
    // The widths fit a sample of 52 letters: 286 / 52 is 5.5 and gives 6, 285 / 52 is about 5.48
    // and gives 5, 390 / 52 is 7.5 and gives 8. Results below 1 are raised to 1, as for the sample
    // 10 wide, so that a base unit does not become zero.
    struct Case {
        const char* name;
        int sampleWidth, fontHeight;
        DialogBaseUnits expected;
    } const cases[] = {
        {"Tahoma 8 at 96 dpi", 286, 13, {6, 13}},  // 5.5 rounds up
        {"just below the half", 285, 13, {5, 13}},
        {"desktop sans 10", 390, 17, {8, 17}},
        {"unmeasurable font", 0, 0, {1, 1}},
        {"tiny sample", 10, 5, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BaseUnitsFromExtent(c.sampleWidth, c.fontHeight), c.expected);
    }
}

TEST(UiDialogUnits, RectanglesConvertEdgeByEdge)
{
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, so x scales by 6 / 4 and y by 13 / 8. Both edges are rounded and the size is their
    // difference: in the last row the edges -4 and 4 become -6.5 and 6.5, then -7 and 7, a height
    // of 14, where scaling the height 8 alone would give 13.
    const DialogBaseUnits base{6, 13};
    struct Case {
        const char* name;
        Rect units;
        Rect pixels;
    } const cases[] = {
        // The file strip's template: label, path and button.
        {"label", {0, 2, 16, 8}, {0, 3, 24, 13}},
        {"path display", {22, 2, 113, 8}, {33, 3, 170, 13}},
        {"button", {141, 0, 50, 14}, {212, 0, 75, 23}},
        {"OK of a preferences dialog", {262, 198, 50, 14}, {393, 322, 75, 23}},
        {"negative place rounds away from zero", {-2, -4, 4, 8}, {-3, -7, 6, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnitsToPixels(c.units, base), c.pixels);
    }
    // Adjacent controls stay adjacent after rounding.
    const Rect a = UnitsToPixels({0, 0, 7, 7}, base);
    // The shared edge at x 7 becomes 10.5 and rounds to 11 in both rectangles. So a is 11 pixels
    // wide and b, which ends at 21, is 10, with no gap or overlap between them.
    const Rect b = UnitsToPixels({7, 7, 7, 7}, base);
    EXPECT_EQ(a.x + a.width, b.x);
    EXPECT_EQ(a.y + a.height, b.y);
}

TEST(UiDataExchange, RejectsWhatIsNotANumberWithTheDialogMessage)
{
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit a
    // 32-bit int.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        int value;
    } const cases[] = {
        {"plain", "42", true, 42},
        {"blanks around", "  -7 ", true, -7},
        {"plus sign", "+5", true, 5},
        {"lowest", "-2147483648", true, -2147483647 - 1},
        {"empty", "", false, 0},
        {"trailing letters", "12abc", false, 0},
        {"fraction", "1.5", false, 0},
        {"two signs", "+-3", false, 0},
        {"beyond 32 bits", "2147483648", false, 0},
        {"blank inside", "1 2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -99, so finding it after a refusal shows that the field was not written.
        int value = -99;
        const ExchangeCheck check = ParseInteger(c.text, value);
        EXPECT_EQ(check.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(check.message.empty());
        } else {
            EXPECT_EQ(value, -99) << "a rejected text must leave the field";
            EXPECT_EQ(check.message, "Please enter an integer.");
        }
    }
    // A minus sign is refused here rather than wrapped round to a large unsigned number.
    unsigned u = 3;
    EXPECT_EQ(ParseUnsigned("-1", u).message, "Please enter an integer.");
    EXPECT_EQ(u, 3u);
}

TEST(UiDataExchange, RealsIgnoreTheLocaleAndRefuseInfinity)
{
    // The C library's strtod would take "inf" and "nan", so these rows keep the check stricter
    // than that. 1e999 is well formed but lies beyond the range of a double.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"decimal point", "12.5", true, 12.5},
        {"exponent", "1e3", true, 1000},
        {"sign and blanks", " -0.25 ", true, -0.25},
        {"decimal comma", "12,5", false, 0},
        {"infinity", "inf", false, 0},
        {"not a number", "nan", false, 0},
        {"overflow", "1e999", false, 0},
        {"letters", "abc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double value = -1;
        const ExchangeCheck check = ParseReal(c.text, value);
        EXPECT_EQ(check.ok, c.ok);
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value);
        else
            EXPECT_EQ(check.message, "Please enter a number.");
    }
}

TEST(UiDataExchange, RangesAndLengthsNameTheirLimits)
{
    // Both limits belong to the range, so 40 passes for 0 to 40. In the messages for reals the
    // limits appear without trailing zeros, as 0.1 and 6400.
    EXPECT_TRUE(CheckIntegerRange(40, 0, 40).ok);
    EXPECT_EQ(CheckIntegerRange(41, 0, 40).message, "Please enter an integer between 0 and 40.");
    EXPECT_EQ(CheckIntegerRange(-1, 0, 100).message, "Please enter an integer between 0 and 100.");
    EXPECT_TRUE(CheckRealRange(0.5, 0.1, 64).ok);
    EXPECT_EQ(CheckRealRange(6400.5, 0.1, 6400).message, "Please enter a number between 0.1 and 6400.");
    // Characters, not bytes: five accented letters fit a limit of five.
    EXPECT_TRUE(CheckMaxChars("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5).ok);
    EXPECT_EQ(CheckMaxChars("abcdef", 5).message, "Please enter no more than 5 characters.");
}

// Every character 10 pixels wide.
int Fixed(std::string_view s)
{
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so an accented letter of
    // two bytes measures 10 and not 20.
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n * 10;
}

TEST(UiTextLayout, WrapsAtBlanksLineFeedsAndInsideLongWords)
{
    // A line may fill the width exactly: "one two" is 7 characters, 70 pixels. The blank at a
    // break is dropped. With width 0 each line still takes one character, which is what lets the
    // wrapping end.
    struct Case {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } const cases[] = {
        {"fits", "short", 100, {"short"}},
        {"breaks at blanks", "one two three", 70, {"one two", "three"}},
        {"line feed", "a\nb", 100, {"a", "b"}},
        {"empty line kept", "a\n\nb", 100, {"a", "", "b"}},
        {"long word split", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"no width still ends", "abc", 0, {"a", "b", "c"}},
        {"multibyte kept whole", "\xC3\xA9\xC3\xA9\xC3\xA9", 20, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapText(c.text, c.width, Fixed), c.lines);
    }
}

TEST(UiTextLayout, EllipsisEndsTheLastLineThatFits)
{
    // The blank before the ellipsis is dropped: "one ..." would also fit in 70 pixels, yet
    // "one..." is expected. Text that fits in the allowed lines gets no ellipsis, as the next
    // check shows.
    EXPECT_EQ(WrapTextWithEllipsis("one two three four", 70, 1, Fixed), std::vector<std::string>{"one..."});
    EXPECT_EQ(WrapTextWithEllipsis("one two three", 70, 2, Fixed),
              (std::vector<std::string>{"one two", "three"}));
    const auto lines = WrapTextWithEllipsis("one two three four five", 70, 2, Fixed);
    ASSERT_EQ(lines.size(), 2u);
    // "three..." would need 80 pixels, so the word loses its last letter and the line comes to
    // exactly 70.
    EXPECT_EQ(lines[1], "thre...");
    EXPECT_LE(Fixed(lines[1]), 70);
    EXPECT_TRUE(WrapTextWithEllipsis("x", 70, 0, Fixed).empty());
}

TEST(UiOverlay, DrawingTheSameShapeTwiceRemovesItAsXorWould)
{
    OverlayList list;
    OverlayShape band{OverlayKind::DottedFrame, 10, 10, 50, 40, {}};
    OverlayShape caret{OverlayKind::Line, 5, 0, 5, 12, {}};
    // Toggle returns true when it adds the shape and false when it takes an equal one out.
    EXPECT_TRUE(list.Toggle(band));
    EXPECT_TRUE(list.Toggle(caret));
    EXPECT_FALSE(list.Toggle(band));
    ASSERT_EQ(list.Shapes().size(), 1u);
    EXPECT_EQ(list.Shapes()[0], caret);
    // A moved band is another shape: the old one stays until toggled off.
    OverlayShape moved = band;
    moved.x1 = 60;
    list.Toggle(band);
    list.Toggle(moved);
    // The caret, the band toggled on again and its moved copy make three.
    EXPECT_EQ(list.Shapes().size(), 3u);
    EXPECT_FALSE(list.Remove(OverlayShape{OverlayKind::Ellipse, 0, 0, 1, 1, {}}));
    list.Clear();
    EXPECT_TRUE(list.Shapes().empty());
}

TEST(UiColorScheme, LookCommandsChooseTheFourStyles)
{
    EXPECT_EQ(SchemeFromLookCommand(32876), ColorScheme::Blue);
    EXPECT_EQ(SchemeFromLookCommand(32877), ColorScheme::Black);
    EXPECT_EQ(SchemeFromLookCommand(32878), ColorScheme::Aqua);
    EXPECT_EQ(SchemeFromLookCommand(32879), ColorScheme::Silver);
    // An id that is no look command falls back to Blue. The loop below then checks that the two
    // mappings undo each other over the whole command range.
    EXPECT_EQ(SchemeFromLookCommand(0), ColorScheme::Blue);
    for (int id = kLookCommandFirst; id <= kLookCommandLast; ++id)
        EXPECT_EQ(LookCommandFromScheme(SchemeFromLookCommand(id)), id);
}

}  // namespace
