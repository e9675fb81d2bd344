// The mark dialogs' window parts: the colour combo's entries, its
// "Custom..." chooser and what it draws, and the number-field checks that
// refuse a value, show the range and keep the dialog at that field.

#include "plugins/marks/ui/CColorComboBox.h"

#include <wx/dcmemory.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiDialog.h"
#include "plugins/marks/ui/MarkDialogs.h"
#include "tests/gui/GuiTestSupport.h"

// Named: the test sources are compiled together.
namespace mark_dialog_parts {

using namespace vq::ui;

// Drives a small dialog, built from a hand-written template, without a user at the screen. A test
// stores a function in the dialog's exchange and calls UpdateData: true saves from the controls
// and runs the checks, false loads. Other tests call the combo directly, or draw its entries into
// a bitmap and read single pixels. The fixture creates the dialog before it names it as the parent
// for messages, and at the end takes back that parent and the colour dialog hook, since both are
// set outside the dialog.
constexpr int kCombo = 1027;
constexpr int kEdit = 1037;

// The combo is declared Custom so that its making is left to CreateCustomControl. The edit field
// is there for the range checks to point at.
constexpr ControlTemplate kControls[] = {
    {kCombo, ControlKind::Custom, "", {7, 7, 90, 14}, kStyleNone},
    {kEdit, ControlKind::Edit, "", {7, 26, 40, 13}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {7, 46, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kTemplate = {1008, "Marks", "Tahoma", 8, 110, 66, kDialogModalFrame, kControls,
                                      std::size(kControls)};

// A dialog whose exchange runs what the test gives it.
class PartsDialog : public TemplateDialog {
public:
    PartsDialog() : TemplateDialog(kTemplate) {}
    // Stays empty until a test sets it. Whatever it captures by reference must live as long as
    // UpdateData may still call it.
    std::function<void(DataExchange&)> exchange;
    // Null when the control is missing or is of another class, which the first test checks before
    // it uses the pointer.
    marks::CColorComboBox* Combo() const { return dynamic_cast<marks::CColorComboBox*>(Item(kCombo)); }

protected:
    // Makes a colour combo whatever the control's id is, so a second Custom entry in kControls
    // would need a choice by c.id here.
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& c, const wxRect& rect) override
    {
        return new marks::CColorComboBox(parent, c.id, rect.GetPosition(), rect.GetSize());
    }
    void ExchangeData(DataExchange& dx) override
    {
        // Calling an empty std::function throws, so an exchange that runs before a test has set
        // one must do nothing.
        if (exchange)
            exchange(dx);
    }
};

class MarkDialogParts : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        dialog = new PartsDialog;
        ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
        marks::SetMessageParent(dialog);
    }
    // The hook refers to locals of the test body, which are gone by now, so it is cleared before
    // the base class tears down.
    void TearDown() override
    {
        marks::SetMessageParent(nullptr);
        SetColourDialogHook({});
        GuiTest::TearDown();
    }
    // Reads the text of the selected entry, so a test compares what the list shows and not the
    // colour stored behind it.
    std::string SelectedName() const
    {
        const marks::CColorComboBox* combo = dialog->Combo();
        return combo->GetString(combo->GetSelection()).utf8_string();
    }

    PartsDialog* dialog = nullptr;
};

TEST_F(MarkDialogParts, TheComboOpensOnNoneAndSelectsColoursByValue)
{
    marks::CColorComboBox* combo = dialog->Combo();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 12u);
    EXPECT_EQ(SelectedName(), "(none)");
    EXPECT_EQ(combo->GetString(11).utf8_string(), "Custom...");
    EXPECT_EQ(combo->GetItemColor(11), 0xFFFFFF);

    // Colours are 0x00BBGGRR, so 0x0000FF is red. Saving (none) also gives 0, yet selecting 0 must
    // land on Black. 0x123456 matches no name: it goes to the custom entry, which has to hand the
    // same value back.
    const struct {
        const char* name;
        ASInt32 color;
        const char* selects;
    } cases[] = {
        {"a named colour", 0x00FF00, "Green"},
        {"black is never (none)", 0, "Black"},
        {"red in settings order", 0x0000FF, "Red"},
        {"an unknown colour", 0x123456, "Custom..."},
    };
    // The cases share one combo and their order counts: the last leaves 0x123456 in the custom
    // entry, which began as white, for the check of White below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        combo->SelectColor(c.color);
        EXPECT_EQ(SelectedName(), c.selects);
        EXPECT_EQ(combo->GetSelColor(), c.color);
    }
    // White is found among the named colours, though the custom entry
    // carried another colour meanwhile.
    combo->SelectColor(0xFFFFFF);
    EXPECT_EQ(SelectedName(), "White");
}

TEST_F(MarkDialogParts, CustomAsksTheChooserOnBlackAndKeepsWhatItChose)
{
    marks::CColorComboBox* combo = dialog->Combo();
    std::vector<std::uint32_t> opened;
    bool answer = true;
    // The reference works both ways: it comes in as the colour the chooser opens on and leaves as
    // the choice, so it is recorded before it is overwritten. Returning false stands for Cancel.
    SetColourDialogHook([&](std::uint32_t& rgb) {
        opened.push_back(rgb);
        rgb = 0x112233;  // red 0x11, green 0x22, blue 0x33
        return answer;
    });
    // Setting the selection from code sends no event in wxWidgets, so the test calls the handler
    // itself.
    combo->SetSelection(7);
    combo->OnSelChange();
    EXPECT_TRUE(opened.empty()) << "only Custom... asks";

    combo->SetSelection(11);
    combo->OnSelChange();
    // One call, opened on black, although the custom entry starts out as 0xFFFFFF.
    ASSERT_EQ(opened, std::vector<std::uint32_t>{0});
    EXPECT_EQ(combo->GetSelColor(), 0x332211) << "kept as 0x00BBGGRR";

    answer = false;
    combo->OnSelChange();
    EXPECT_EQ(combo->GetSelColor(), 0x332211) << "a cancelled chooser changes nothing";

    // The exchange takes the selected colour when saving and loads nothing.
    ASInt32 color = 77;
    dialog->exchange = [&](DataExchange& dx) { marks::DDXColorCombo(dx, kCombo, color); };
    ASSERT_TRUE(dialog->UpdateData(false));
    EXPECT_EQ(color, 77);
    combo->SetSelection(0);
    EXPECT_EQ(SelectedName(), "(none)");
    ASSERT_TRUE(dialog->UpdateData(true));
    EXPECT_EQ(color, 0);
    combo->SelectColor(0xFF0000);
    ASSERT_TRUE(dialog->UpdateData(true));
    EXPECT_EQ(color, 0xFF0000);
}

TEST_F(MarkDialogParts, EntriesDrawTheirSwatchInAQuarterOfTheWidthButNone)
{
    const marks::CColorComboBox* combo = dialog->Combo();
    const wxRect rect(0, 0, 160, 20);
    // Draws the entry afresh for each pixel asked for. The inner block ends the DC first, because
    // a bitmap should not be read while it is still selected into one.
    auto pixel = [&](int item, int x, int y) {
        wxBitmap bitmap(rect.width, rect.height, 24);
        {
            wxMemoryDC dc(bitmap);
            combo->DrawEntry(dc, rect, item, false, false);
        }
        const wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    auto html = [](const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string(); };
    // A quarter of 160 is 40, so x 20 is the middle of the swatch, x 2 lies on its left frame and
    // x 60 is past its end.
    EXPECT_EQ(html(pixel(7, 20, 10)), "#00FF00") << "Green's swatch";
    EXPECT_EQ(html(pixel(4, 20, 10)), "#FF0000") << "Red's swatch";
    // The frame's line may be smoothed into its neighbours a little.
    const wxColour frame = pixel(7, 2, 10);
    // The three channels together may reach 95, which lets a smoothed black line pass, while the
    // swatch's own green would already give 255.
    EXPECT_LT(frame.Red() + frame.Green() + frame.Blue(), 96) << html(frame) << ": the swatch is framed in black";
    EXPECT_NE(html(pixel(7, 60, 10)), "#00FF00") << "the swatch ends at a quarter";
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    EXPECT_EQ(html(pixel(0, 20, 10)), html(window)) << "(none) has no swatch";
}

TEST_F(MarkDialogParts, RangeChecksRefuseWithTheBoundsAndStayAtTheField)
{
    // The first value equals its upper bound, so the bounds themselves are allowed.
    // FailDoubleRange is given no value to test: it refuses outright, and its last argument is the
    // number of significant digits, so 2.54 becomes 2.5 and 1000 becomes 1e+03.
    const struct {
        const char* name;
        std::function<void(DataExchange&)> check;
        const char* message;  // null: accepted
    } cases[] = {
        {"inside the bounds", [](DataExchange& dx) { marks::DDVIntRange(dx, kEdit, 360, -360, 360); }, nullptr},
        {"below the bounds", [](DataExchange& dx) { marks::DDVIntRange(dx, kEdit, -361, -360, 360); },
         "Please select a number between -360 and 360"},
        {"above the bounds", [](DataExchange& dx) { marks::DDVIntRange(dx, kEdit, 101, 0, 100); },
         "Please select a number between 0 and 100"},
        {"reals to their precision", [](DataExchange& dx) { marks::FailDoubleRange(dx, kEdit, 2.54, 1000, 2); },
         "Please select a number between 2.5 and 1e+03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a refusal in an earlier one is not counted again.
        messages.clear();
        dialog->exchange = c.check;
        const bool accepted = dialog->UpdateData(true);
        if (!c.message) {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    // Loading never checks.
    messages.clear();
    dialog->exchange = [](DataExchange& dx) { marks::DDVIntRange(dx, kEdit, 500, 0, 100); };
    EXPECT_TRUE(dialog->UpdateData(false));
    EXPECT_TRUE(messages.empty());
}

// The right edge is outside: x 10 with width 5 covers 10 to 14. A null window gives an empty
// rectangle and leaves a point as it was.
TEST(MarkDialogWrappers, PointsAndRectangles)
{
    EXPECT_TRUE(marks::PointInRect(wxRect(10, 10, 5, 5), wxPoint(14, 10)));
    EXPECT_FALSE(marks::PointInRect(wxRect(10, 10, 5, 5), wxPoint(15, 10)));
    EXPECT_EQ(marks::WindowRectOf(nullptr), wxRect());
    EXPECT_EQ(marks::ScreenToClientOf(nullptr, wxPoint(3, 4)), wxPoint(3, 4));
}

}  // namespace mark_dialog_parts
