// Alerts through the viewer table (button sets, placement, the answer of an
// alert closed with Escape), the registry of modeless dialogs behind
// ReservedHFT, and the logic of the small controls: the spin-number edit's
// text and steps, and the transparent label's layout.

#include <clocale>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CSpinNumberModel.h"
#include "host/viewer/CVqAVAlert.h"
#include "host/viewer/VqAVModelessDialogs.h"
#include "tests/host/HostSupport.h"

namespace {

using namespace vq::hft;
using hosttest::HostTest;

using Alerts = HostTest;
using ModelessDialogs = HostTest;

// Folds each button's visibility and caption into one string, so that a single vector comparison
// checks both. A hidden slot gives "-", whatever its caption holds, while a shown slot with an
// empty caption gives "", so the two cases stay apart.
std::vector<std::string> Buttons(const AVAlertRequest& r)
{
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i)
        shown.push_back(r.shown[i] ? r.buttons[i] : "-");
    return shown;
}

// AlertButtonPlacement packs the shown buttons against the right end and keeps their order. Each
// entry of the result belongs to a button, and its value is the place from 0 at the left to 2 at
// the right, or -1 for a hidden button. With buttons 1 and 2 shown, {1, 2, -1} puts button 1 in
// the middle and button 2 at the right end.
TEST(AlertLayout, ButtonsLineUpOnTheRight)
{
    struct Case {
        const char* name;
        bool shown[3];
        AVAlertPlacement placement;
    };
    const Case cases[] = {
        {"button 1 alone goes to the right end", {true, false, false}, {{2, -1, -1}}},
        {"buttons 1 and 2 move right", {true, true, false}, {{1, 2, -1}}},
        {"buttons 1 and 3: 1 moves next to 3", {true, false, true}, {{1, -1, 2}}},
        {"all three stay", {true, true, true}, {{0, 1, 2}}},
        {"button 3 alone stays", {false, false, true}, {{-1, -1, 2}}},
        {"buttons 2 and 3 stay", {false, true, true}, {{-1, 1, 2}}},
        {"none", {false, false, false}, {{-1, -1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlertButtonPlacement(c.shown[0], c.shown[1], c.shown[2]), c.placement);
    }
    EXPECT_STREQ(AlertIconName(1), "alert-error");
    EXPECT_STREQ(AlertIconName(4), "alert-question");
    // The numbers on both sides of the range 1 to 4 give a null name and no default icon, so a
    // caller has to be ready for null.
    EXPECT_EQ(AlertIconName(0), nullptr);
    EXPECT_EQ(AlertIconName(5), nullptr);
}

TEST(AlertLayout, ButtonSetsWriteTheirDefaultsBackIntoTheRecord)
{
    struct Case {
        const char* name;
        ASInt16 set;
        const char* given[3];
        ASBool shownBefore[3];
        std::vector<std::string> captions;  // "-" hidden, "?" shown without a caption
    };
    // Sets 1 to 4 raise the shown flags themselves, which start at 0 here, and fill in a caption
    // only where the record has none: set 3 keeps "Replace" and adds "No". Sets 7 and 0 leave
    // flags and captions alone, so a raised flag with a null caption comes out as a shown button
    // with an empty text.
    const Case cases[] = {
        {"set 1", 1, {nullptr, nullptr, nullptr}, {0, 0, 0}, {"Ok", "-", "-"}},
        {"set 2", 2, {nullptr, nullptr, nullptr}, {0, 0, 0}, {"Ok", "Cancel", "-"}},
        {"set 3 fills the missing No", 3, {"Replace", nullptr, nullptr}, {0, 0, 0}, {"Replace", "No", "-"}},
        {"set 4", 4, {nullptr, nullptr, nullptr}, {0, 0, 0}, {"Yes", "No", "Cancel"}},
        {"set 7 takes the record as it is", 7, {nullptr, nullptr, "Later"}, {0, 0, 1}, {"-", "-", "Later"}},
        {"set 0 with a flag but no caption", 0, {nullptr, nullptr, nullptr}, {1, 0, 0}, {"", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVAlertParams params{};
        params.buttonSet = c.set;
        params.button1Caption = c.given[0];
        params.button2Caption = c.given[1];
        params.button3Caption = c.given[2];
        params.button1Shown = c.shownBefore[0];
        params.button2Shown = c.shownBefore[1];
        params.button3Shown = c.shownBefore[2];
        // Completion has to come first, because it writes into the record and the request is then
        // built from what the record holds.
        CompleteAlertParams(params);
        EXPECT_EQ(Buttons(AlertRequestFromParams(params)), c.captions);
    }
    // Here the record itself is read and not the request, since the caller is meant to find the
    // filled-in flag and caption in its own structure.
    AVAlertParams yesNo{};
    yesNo.buttonSet = 3;
    CompleteAlertParams(yesNo);
    EXPECT_EQ(yesNo.button2Shown, 1);
    ASSERT_NE(yesNo.button2Caption, nullptr);
    EXPECT_STREQ(yesNo.button2Caption, "No");
}

// The fake window returns ui.alertAnswer for each alert. When that answer is 0 or names a hidden
// button, the result is the last button shown: 3 for Yes, No and Cancel, 2 for Yes and No, 1 for a
// lone OK, and 0 when there is no button at all.
TEST_F(Alerts, EscapeAnswersTheCancelButtonNeverGarbage)
{
    // 0 from the window: the alert was closed with Escape or its close box.
    ui.alertAnswer = 0;
    // The order of the calls from here on matters, because the requests are looked up by index
    // further down: this note is request 0, the confirmation is 1 and the call with a parameter
    // record is 5.
    EXPECT_EQ(VqAVAlertNote("Saved."), 1) << "the only button";
    // Confirm turns the button number into a yes or no: button 1 gives 1, and its Cancel button,
    // which Escape stands for, gives 0 and not 2.
    EXPECT_EQ(VqAVAlertConfirm("Delete the page?"), 0);
    EXPECT_EQ(VqAVAlert(4, "Save?", "Yes", "No", "Cancel", 0), 3);
    EXPECT_EQ(VqAVAlert(4, "Go on?", "Yes", "No", nullptr, 0), 2);
    EXPECT_EQ(VqAVAlert(3, "Nothing to press", nullptr, nullptr, nullptr, 0), 0);
    AVAlertParams params{};
    params.buttonSet = 3;
    params.message = "Replace?";
    // Set 3 without captions is completed to Yes and No, so Escape answers button 2.
    EXPECT_EQ(VqAVAlertWithParams(&params), 2);

    // The button pressed is the answer.
    ui.alertAnswer = 2;
    EXPECT_EQ(VqAVAlertConfirm("Delete the page?"), 0);
    ui.alertAnswer = 1;
    EXPECT_EQ(VqAVAlertConfirm("Delete the page?"), 1);
    // A hidden button cannot have been pressed.
    ui.alertAnswer = 3;
    // Only OK and Cancel are shown, so the answer 3 is treated like Escape and becomes 2.
    EXPECT_EQ(VqAVAlert(2, "Hm", "OK", "Cancel", nullptr, 0), 2);

    // What the dialog was asked to show.
    const AVAlertRequest& note = ui.alertRequests.front();
    EXPECT_EQ(note.caption, "Velto PDF Professional");
    EXPECT_EQ(note.iconType, 2);
    EXPECT_EQ(note.message, "Saved.");
    EXPECT_EQ(Buttons(note), (std::vector<std::string>{"OK", "-", "-"}));
    EXPECT_EQ(Buttons(ui.alertRequests[1]), (std::vector<std::string>{"OK", "Cancel", "-"}));
    // Both references into alertRequests are taken after the last alert that adds a record, so no
    // later entry can move what they point to.
    const AVAlertRequest& withParams = ui.alertRequests[5];
    EXPECT_EQ(withParams.caption, "") << "a null title";
    EXPECT_EQ(Buttons(withParams), (std::vector<std::string>{"Yes", "No", "-"}));
    // One note and three confirmations have run by now, which makes four beeps. The VqAVAlert
    // calls pass 0 as their last argument, and the parameter record was zeroed.
    EXPECT_EQ(ui.beeps, 2 + 2) << "note and confirm beep; the calls above asked for none";
    EXPECT_THROW(VqAVAlertWithParams(nullptr), CVqException);
}

// Registration works on a set of windows and does not count: the first window installs the hook,
// the removal of the last one takes it away, and adding a window twice still needs only one
// removal.
TEST_F(ModelessDialogs, TheHookLivesExactlyWhileADialogIsRegistered)
{
    int a = 0, b = 0;
    EXPECT_EQ(VqAVAppRegisterDialogWindow(&a), 0);
    EXPECT_EQ(VqAVAppRegisterDialogWindow(&a), 0);
    EXPECT_EQ(VqAVAppRegisterDialogWindow(&b), 0);
    // Three successful registrations leave two windows, because the second call for a changes
    // nothing, and the hook was installed just once.
    EXPECT_EQ(ModelessDialogWindows().size(), 2u);
    EXPECT_EQ(ui.hooksInstalled, 1);
    EXPECT_EQ(VqAVAppUnregisterDialogWindow(&a), 0);
    // b is still registered, so taking a out must not touch the hook.
    EXPECT_TRUE(ModelessDialogHookInstalled());
    EXPECT_EQ(VqAVAppUnregisterDialogWindow(&a), kAVResultInvalidArg) << "registered twice, kept once";
    EXPECT_EQ(VqAVAppUnregisterDialogWindow(&b), 0);
    EXPECT_FALSE(ModelessDialogHookInstalled());
    EXPECT_EQ(ui.hooksRemoved, 1);
    EXPECT_EQ(VqAVAppUnregisterDialogWindow(&b), kAVResultInvalidArg);
    EXPECT_EQ(ui.hooksRemoved, 1) << "an unknown window leaves the hook alone";
    EXPECT_EQ(VqAVAppRegisterDialogWindow(nullptr), kAVResultInvalidArg);

    // A hook that cannot be installed registers nothing.
    ui.hookInstalls = false;
    // The window must not stay in the list when the hook fails. Otherwise the next registration
    // would find a list that is not empty and take the hook as installed.
    EXPECT_EQ(VqAVAppRegisterDialogWindow(&a), kAVResultUnexpected);
    EXPECT_TRUE(ModelessDialogWindows().empty());

    // A failed removal reports the system's error; the hook counts as gone.
    ui.hookInstalls = true;
    ui.hookRemoveError = 5;
    EXPECT_EQ(VqAVAppRegisterDialogWindow(&a), 0);
    // Error 5 comes back as an HRESULT: the Win32 facility 0x80070000 with the error code in the
    // low 16 bits.
    EXPECT_EQ(VqAVAppUnregisterDialogWindow(&a), static_cast<ASInt32>(0x80070005));
    EXPECT_FALSE(ModelessDialogHookInstalled());
    // Zero stays success and a negative value passes through unchanged, as it is already a result
    // code. A positive code keeps only its low 16 bits, so 0x12345 becomes 0x2345 under
    // 0x80070000.
    EXPECT_EQ(ResultFromSystemError(0), 0);
    EXPECT_EQ(ResultFromSystemError(-7), -7);
    EXPECT_EQ(ResultFromSystemError(0x12345), static_cast<ASInt32>(0x80072345));
}

TEST(SpinNumber, WritesValuesWithItsDecimals)
{
    // The decimal sign of printf and strtod follows LC_NUMERIC. With a locale that writes a comma,
    // 12.5 would come out as "12,5" and the comparisons below would fail.
    std::setlocale(LC_NUMERIC, "C");
    struct Case {
        const char* name;
        int decimals;
        bool trim;
        double value;
        const char* text;
    };
    // Trimming works on the digits after the point, also in front of an exponent: with one
    // decimal, 125 is first "125.0" and then "125", and 0.000001 goes from "1.0e-06" to "1e-06".
    // Without trimming, the two decimals stay in both forms. A decimals value of -1 selects the
    // general form.
    const Case cases[] = {
        {"a whole number loses its zeros and point", 1, true, 125, "125"},
        {"a fraction keeps its digit", 1, true, 12.5, "12.5"},
        {"the exponent form trims its mantissa", 1, true, 0.000001, "1e-06"},
        {"general form", -1, true, 12.5, "12.5"},
        {"without trimming", 2, false, 3, "3.00"},
        {"exponent without trimming", 2, false, 1.5e20, "1.50e+20"},
        {"a negative value", 2, true, -0.25, "-0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpinNumberModel spin;
        spin.SetDecimals(c.decimals);
        spin.SetTrimZeros(c.trim);
        EXPECT_EQ(spin.FormatValue(c.value), c.text);
    }

    // A custom format takes the one double; anything else is refused.
    CSpinNumberModel spin;
    EXPECT_TRUE(spin.SetFormat("%-8.2lf"));
    // The custom format decides alone here: "1.50" is left-aligned in a field of eight, which
    // leaves four spaces behind it.
    EXPECT_EQ(spin.Text(1.5), "1.50    ");
    // A doubled percent sign is literal text and does not count as a second conversion.
    EXPECT_TRUE(spin.SetFormat("%.0f %%"));
    EXPECT_EQ(spin.Text(150), "150 %");
    // SetFormat must refuse whatever does not take exactly one double: %s would read it as a
    // pointer, %n would write to memory, %*f wants an extra int for the width, and the huge
    // precision asks for an enormous text. After a refusal the previous format is still in force.
    for (const char* bad : {"%s", "%d", "%f and %f", "%n", "%*f", "%.999999999f", "no conversion", "%"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(spin.SetFormat(bad));
        EXPECT_EQ(spin.Format(), "%.0f %%");
    }
    // Null drops the custom format, and the text is made from the decimals and trimming settings
    // again.
    EXPECT_TRUE(spin.SetFormat(nullptr));
    EXPECT_EQ(spin.Text(150), "150");
    EXPECT_EQ(CSpinNumberModel::ParseValue("12.5"), 12.5);
    // Text that is no number reads as 0, so a caller cannot tell it from a typed zero.
    EXPECT_EQ(CSpinNumberModel::ParseValue("zoom"), 0);
}

TEST(SpinNumber, ArrowsStepInWholeNumbersAndWrapAtTheEnds)
{
    CSpinNumberModel spin;
    ASSERT_TRUE(spin.SetRange(12.5, 1600, 1));
    // The range is 1600 - 12.5 = 1587.5 wide, and with a step of 1 only the 1587 whole steps
    // count.
    EXPECT_EQ(spin.PositionCount(), 1587);
    struct Case {
        const char* name;
        double from;
        int delta;
        bool wrap;
        double to;
    };
    // A step is added first and the result is then rounded against the direction of travel: 12.5 +
    // 1 = 13.5 goes down to 13, and 100.4 - 1 = 99.4 goes up to 100. A result outside the range is
    // held at the limit, as with 13 - 1 = 12, which becomes 12.5. Wrapping is seen when the step
    // starts on the limit itself.
    const Case cases[] = {
        {"up from 12.5 rounds down", 12.5, 1, false, 13},
        {"down from 13 stops at the minimum", 13, -1, false, 12.5},
        {"down from 12.5 wraps to the maximum", 12.5, -1, true, 1600},
        {"down from 12.5 without wrap stays", 12.5, -1, false, 12.5},
        {"up from 1600 stays", 1600, 1, false, 1600},
        {"up from 1600 wraps to the minimum", 1600, 1, true, 12.5},
        {"down from 100.4 rounds up", 100.4, -1, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spin.Stepped(c.from, c.delta, c.wrap), c.to);
    }
    // Values outside the range are held at the first and last position. 806.25 lies 793.75 above
    // the minimum, and the nearest position is 794.
    EXPECT_EQ(spin.PositionOf(0), 0);
    EXPECT_EQ(spin.PositionOf(5000), 1587);
    EXPECT_EQ(spin.PositionOf(806.25), 794);

    // Step 0 stores the range and leaves the positions.
    EXPECT_FALSE(spin.SetRange(0, 10, 0));
    // The false result does not mean that nothing changed: the new limits are kept, as GetRange
    // shows next, while the position count is still that of the earlier range.
    EXPECT_EQ(spin.PositionCount(), 1587);
    // step starts at -1, so that the 0 expected below can only come from GetRange.
    double lo = 0, hi = 0, step = -1;
    spin.GetRange(lo, hi, step);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(spin.SetRange(0, 1e9, 0.5));
    // 1e9 / 0.5 would give two thousand million positions, so the count is held at kMaxPositions.
    EXPECT_EQ(spin.PositionCount(), CSpinNumberModel::kMaxPositions);
    EXPECT_TRUE(spin.SetRange(5, 5, 1));
    // A range with equal limits is accepted but has no width to divide, so there is no position,
    // not even for its only value.
    EXPECT_EQ(spin.PositionOf(5), std::nullopt);
}

TEST(TransparentLabel, StaticStylesGiveTheTextLayout)
{
    using Align = AVStaticTextLayout::Align;
    struct Case {
        const char* name;
        unsigned style;
        Align align;
        bool vcenter, noPrefix, word, end, path, wrap;
    };
    // The low bits of a Windows static style hold one type value and not separate flags, so 0xC is
    // a type of its own: left-aligned without wrapping. The higher bits are flags. Either ellipsis
    // also brings the word ellipsis and turns wrapping off, and centring on the image line makes
    // the text a single line.
    const Case cases[] = {
        {"plain text wraps", 0x0, Align::Left, false, false, false, false, false, true},
        {"right", 0x2, Align::Right, false, false, false, false, false, true},
        {"centred", 0x1, Align::Center, false, false, false, false, false, true},
        {"centred image: one line", 0x200, Align::Left, true, false, false, false, false, false},
        {"no prefix", 0x80, Align::Left, false, true, false, false, false, true},
        {"end ellipsis", 0x4000, Align::Left, false, false, true, true, false, false},
        {"path ellipsis", 0x8000, Align::Left, false, false, true, false, true, false},
        {"left, no word wrap", 0xC, Align::Left, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AVStaticTextLayout l = StaticTextLayout(c.style);
        EXPECT_EQ(l.align, c.align);
        EXPECT_EQ(l.verticalCenter, c.vcenter);
        EXPECT_EQ(l.noPrefix, c.noPrefix);
        EXPECT_EQ(l.wordEllipsis, c.word);
        EXPECT_EQ(l.endEllipsis, c.end);
        EXPECT_EQ(l.pathEllipsis, c.path);
        EXPECT_EQ(l.wrap, c.wrap);
    }
}

}  // namespace
