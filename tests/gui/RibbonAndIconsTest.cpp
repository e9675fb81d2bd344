// Ribbon elements filled from a table send their commands to the frame with
// the program's ids; our icons draw at every size the bars ask for.

#include "platform/ui/VqUiRibbon.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/gallery.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiIconData.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

// Fills a ribbon panel in a real frame from this table, raises the events its controls would
// raise, and compares what reaches the frame as menu commands, in order. The order of the table
// matters: the boxes and the gallery stand between the first four buttons and the last one, which
// splits the buttons over two bars. The later tests need no ribbon and look at icons alone: their
// size and visible pixels as bitmaps, their places in a strip, and their use as cursors.
constexpr RibbonElement kView[] = {
    {33021, RibbonKind::Button, "Actual Size", "actual-size", "Show the page at its real size", 0},
    {33092, RibbonKind::ToggleButton, "Hand", "hand", nullptr, 0},
    {32848, RibbonKind::DropDownButton, "Page Display", "fit-page", nullptr, 0},
    {32872, RibbonKind::SplitButton, "Zoom", "zoom-in", nullptr, 0},
    {32873, RibbonKind::Label, "Find:", nullptr, nullptr, 0},
    {33074, RibbonKind::EditBox, "", nullptr, "Text to find", 120},
    {33087, RibbonKind::CheckBox, "Whole words only", nullptr, nullptr, 0},
    {33051, RibbonKind::ComboBox, "100%", nullptr, nullptr, 80},
    {21005, RibbonKind::Gallery, nullptr, nullptr, nullptr, 0},
    {33065, RibbonKind::Button, "Clockwise", "page-next", nullptr, 0},
};

// One menu event as the frame received it; the defaulted comparison lets a test check a whole
// sequence at once.
struct Command {
    int id;
    int value;
    std::string text;
    bool operator==(const Command&) const = default;
};

class RibbonTest : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new MainFrame("Velto PDF Professional", wxSize(1000, 500));
        auto* page = new wxRibbonPage(frame->Ribbon(), wxID_ANY, "View");
        panel = new wxRibbonPanel(page, wxID_ANY, "Page");
        AddRibbonElements(panel, kView, std::size(kView));
        // Comes after the elements are added, since a wx ribbon lays out its bars and panels when
        // it is realized.
        frame->RealizeRibbon();
        // The toolkit id is turned back into the program's id here, so the tests compare with the
        // numbers in the table.
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            commands.push_back({ProgramId(e.GetId()), e.GetInt(), e.GetString().utf8_string()});
        });
        frame->Show();
        guitest::Settle();
    }

    // A click on a button as the button bar reports it.
    void Click(int command)
    {
        // A failed assertion below leaves only this helper, not the test that called it; the
        // missing command then shows up in the recorded list as well.
        wxRibbonButtonBar* bar = FindRibbonButtonBar(frame, command);
        ASSERT_NE(bar, nullptr) << command;
        wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, WxId(command), bar,
                                     bar->GetItemById(WxId(command)));
        click.SetEventObject(bar);
        // The event is handled before this returns, so the command is already recorded when the
        // next click is made.
        bar->ProcessWindowEvent(click);
    }

    MainFrame* frame = nullptr;
    wxRibbonPanel* panel = nullptr;
    std::vector<Command> commands;
};

TEST_F(RibbonTest, EveryElementCarriesItsCommand)
{
    for (const RibbonElement& e : kView) {
        SCOPED_TRACE(e.command);
        // All four button kinds live inside a button bar and have no window of their own, so they
        // are looked up by bar; the other kinds are found as controls.
        const bool button = e.kind == RibbonKind::Button || e.kind == RibbonKind::ToggleButton ||
                            e.kind == RibbonKind::DropDownButton || e.kind == RibbonKind::SplitButton;
        if (button)
            EXPECT_NE(FindRibbonButtonBar(frame, e.command), nullptr);
        else
            EXPECT_NE(FindRibbonControl(frame, e.command), nullptr);
    }
    // Buttons apart from the boxes keep their own bar, so the table's order shows.
    EXPECT_NE(FindRibbonButtonBar(frame, 33021), FindRibbonButtonBar(frame, 33065));
    // Both are among the first four entries, with no box between them, so they share one bar.
    EXPECT_EQ(FindRibbonButtonBar(frame, 33021), FindRibbonButtonBar(frame, 32872));
    EXPECT_EQ(FindRibbonButtonBar(frame, 12345), nullptr);
    EXPECT_GT(panel->GetSize().y, 0);
}

TEST_F(RibbonTest, ElementsReportAsMenuCommandsWithProgramIds)
{
    Click(33021);
    Click(32872);

    auto* check = dynamic_cast<wxCheckBox*>(FindRibbonControl(frame, 33087));
    ASSERT_NE(check, nullptr);
    // Setting the value from code raises no event in wx, so the event a user's click would cause
    // is built by hand, with 1 for checked.
    check->SetValue(true);
    wxCommandEvent toggled(wxEVT_CHECKBOX, check->GetId());
    toggled.SetEventObject(check);
    toggled.SetInt(1);
    check->ProcessWindowEvent(toggled);

    auto* edit = dynamic_cast<wxTextCtrl*>(FindRibbonControl(frame, 33074));
    ASSERT_NE(edit, nullptr);
    // ChangeValue raises no text event, which would otherwise risk an extra command. The enter
    // event below is given no string, so "invoice" in the expected command has to come from the
    // box itself.
    edit->ChangeValue("invoice");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
    enter.SetEventObject(edit);
    edit->ProcessWindowEvent(enter);

    auto* gallery = dynamic_cast<wxRibbonGallery*>(FindRibbonControl(frame, 21005));
    ASSERT_NE(gallery, nullptr);
    for (const char* icon : {"note", "hand", "document"})
        gallery->Append(IconBitmap(icon, 32), wxID_ANY);
    // Items count from zero, so this is the third icon, and the expected command carries 2 as its
    // value.
    wxRibbonGalleryEvent chosen(wxEVT_RIBBONGALLERY_SELECTED, gallery->GetId(), gallery, gallery->GetItem(2));
    chosen.SetEventObject(gallery);
    gallery->ProcessWindowEvent(chosen);

    // Comparing the whole list also catches a command that is sent twice or out of order.
    EXPECT_EQ(commands, (std::vector<Command>{{33021, 0, ""}, {32872, 0, ""}, {33087, 1, ""}, {33074, 0, "invoice"},
                                              {21005, 2, ""}}));
}

TEST_F(RibbonTest, UpdateUiReachesControlsThroughProgramIds)
{
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
        if (ProgramId(e.GetId()) == 33087)
            e.Enable(false);
    });
    // The recurse flag makes the child windows send their update events too; these travel up to
    // the handler bound on the frame.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(FindRibbonControl(frame, 33087)->IsEnabled());
    EXPECT_TRUE(FindRibbonControl(frame, 33074)->IsEnabled());
}

// Pixels of the image that are not fully transparent.
int Opaque(const wxImage& image)
{
    // An image without an alpha channel counts in full, 256 for 16 by 16; testing for the channel
    // first also avoids asking for alpha values that do not exist.
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            n += !image.HasAlpha() || image.GetAlpha(x, y) > 0;
    return n;
}

using IconTest = guitest::GuiTest;

TEST_F(IconTest, EveryIconDrawsAtTheBarsSizes)
{
    // Without this an empty icon table would pass, as the loop would check nothing.
    ASSERT_GT(kIconCount, 0u);
    for (std::size_t i = 0; i < kIconCount; ++i) {
        SCOPED_TRACE(kIcons[i].name);
        for (int size : {16, 24, 32}) {
            const wxBitmap bitmap = IconBitmap(kIcons[i].name, size);
            ASSERT_TRUE(bitmap.IsOk()) << "an SVG the loader cannot read";
            EXPECT_EQ(bitmap.GetSize(), wxSize(size, size));
            EXPECT_EQ(bitmap.GetScaleFactor(), 1.0) << "shown at the SVG's default size instead";
            const wxImage image = bitmap.ConvertToImage();
            // The bound is a tenth of the area in whole numbers: more than 25 pixels at 16, 57 at
            // 24 and 102 at 32.
            EXPECT_GT(Opaque(image), size * size / 10) << "an icon that draws (almost) nothing";
        }
    }
    EXPECT_FALSE(HasIcon("no-such-icon"));
    EXPECT_FALSE(IconBundle("no-such-icon").IsOk());
}

TEST_F(IconTest, StripKeepsIndexesPastUnknownNames)
{
    // The unknown name in the middle must still take a place, or "page-last" would move from index
    // 2 to 1.
    const std::vector<wxBitmap> strip = ImageStrip({"page-first", "missing", "page-last"}, 16);
    ASSERT_EQ(strip.size(), 3u);
    EXPECT_GT(Opaque(strip[0].ConvertToImage()), 0);
    EXPECT_EQ(strip[1].GetSize(), wxSize(16, 16));
    // Zero is possible only with an alpha channel, so the filler has to be truly transparent and
    // not just blank.
    EXPECT_EQ(Opaque(strip[1].ConvertToImage()), 0);
    EXPECT_GT(Opaque(strip[2].ConvertToImage()), 0);
}

TEST_F(IconTest, CursorsFromIconsAndStock)
{
    EXPECT_TRUE(IconCursor("hand", 10, 4).IsOk());
    // An unknown name still gives a usable cursor, unlike IconBundle, which gives an invalid
    // bundle.
    EXPECT_TRUE(IconCursor("missing", 0, 0).IsOk()) << "falls back to the arrow";
}

}  // namespace
