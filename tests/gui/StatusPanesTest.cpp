// The status bar's ready-made panes on the main frame: the page box, the zoom
// slider and the progress bar send their commands up to the frame with the
// program's ids, and panes come and go with their widths.

#include "platform/ui/VqUiStatusPanes.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiMainFrame.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/ScreenCapture.h"

namespace {

using namespace vq::ui;

// One menu command as the frame received it, flattened into plain values so that a whole sequence
// can be compared with a single EXPECT_EQ. The defaulted comparison covers all four fields, so a
// wrong extra or text fails a test just as a wrong id does.
struct Command {
    int id;
    int value;
    long extra;
    std::string text;
    bool operator==(const Command&) const = default;
};

class StatusPanesTest : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new MainFrame("Velto PDF Professional", wxSize(900, 500));
        // The panes have to exist before windows are put into them, since the indexes 1 to 3 below
        // refer to this list. Pane 0 gets no window, and pane 1 starts with width 0, so the
        // progress bar begins hidden.
        frame->SetStatusPanes({-1, 0, 140, 170});
        pageBox = new PageBox(frame->GetStatusBar(), 32854);
        progress = new ProgressPane(frame->GetStatusBar(), 32870);
        zoom = new ZoomSlider(frame->GetStatusBar(), 32868);
        frame->SetStatusPaneWindow(1, progress);
        frame->SetStatusPaneWindow(2, pageBox);
        frame->SetStatusPaneWindow(3, zoom);
        // Listening on the frame rather than on the panes means each recorded entry also proves
        // that the event travelled up from the status bar. ProgramId undoes the id mapping, so the
        // tests can compare against 32854 or 32868.
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            commands.push_back({ProgramId(e.GetId()), e.GetInt(), e.GetExtraLong(), e.GetString().utf8_string()});
        });
        frame->Show();
        guitest::Settle();
    }

    MainFrame* frame = nullptr;
    PageBox* pageBox = nullptr;
    ProgressPane* progress = nullptr;
    ZoomSlider* zoom = nullptr;
    // Filled in order of arrival and not cleared by the tests, so an expected list covers
    // everything sent since SetUp.
    std::vector<Command> commands;
};

TEST_F(StatusPanesTest, PageBoxSendsTypedPageOnEnterAndOnLeavingAfterAnEdit)
{
    pageBox->SetPageCount(12);
    EXPECT_EQ(pageBox->GetCountText(), "of 12");
    // Text set through the pane is not an edit: the first leave() below must send nothing.
    pageBox->SetPageText("3");
    EXPECT_EQ(pageBox->GetPageText(), "3");

    // Hands a made-up focus loss straight to the entry, so the test does not depend on which
    // window really has the focus. ProcessEvent runs synchronously, so whatever it sends is
    // already in commands on return.
    auto leave = [this] {
        wxFocusEvent lost(wxEVT_KILL_FOCUS, pageBox->Entry()->GetId());
        lost.SetEventObject(pageBox->Entry());
        pageBox->Entry()->GetEventHandler()->ProcessEvent(lost);
    };
    leave();
    EXPECT_TRUE(commands.empty()) << "leaving a page box nobody typed in asks for nothing";

    // wxTextCtrl::SetValue emits a text event, which stands in for typing here; ChangeValue would
    // stay silent and leave the box unedited.
    pageBox->Entry()->SetValue("7");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, pageBox->Entry()->GetId());
    enter.SetEventObject(pageBox->Entry());
    pageBox->Entry()->GetEventHandler()->ProcessEvent(enter);
    // Enter has already sent "7" and used up the edit, so this leave must add nothing.
    leave();
    pageBox->Entry()->SetValue("9");
    leave();
    // The value tells the two ways apart: 0 for Enter with "7", 1 for leaving after the edit to
    // "9".
    EXPECT_EQ(commands, (std::vector<Command>{{32854, 0, 0, "7"}, {32854, 1, 0, "9"}}));

    pageBox->SetPageCount(0);
    EXPECT_EQ(pageBox->GetCountText(), "");
}

TEST_F(StatusPanesTest, ZoomSliderTellsWhichPartSent)
{
    zoom->SetSliderPos(693);
    EXPECT_EQ(zoom->GetSliderPos(), 693);
    EXPECT_TRUE(commands.empty()) << "setting the position is not a request";

    guitest::Press(zoom, zoom->StepUpButton()->GetId());
    EXPECT_EQ(zoom->PressedPart(), kZoomSliderStepUp);
    guitest::Press(zoom, zoom->StepDownButton()->GetId());
    // Setting a wxSlider's value emits no event, so the move has to be sent by hand.
    zoom->Slider()->SetValue(250);
    wxCommandEvent moved(wxEVT_SLIDER, zoom->Slider()->GetId());
    moved.SetEventObject(zoom->Slider());
    moved.SetInt(250);
    zoom->Slider()->GetEventHandler()->ProcessEvent(moved);
    // The sending part comes in the value and the position in the extra long. Both step buttons
    // still report 693, so a step only asks the frame for a change and does not move the slider
    // itself.
    EXPECT_EQ(commands, (std::vector<Command>{{32868, kZoomSliderStepUp, 693, ""},
                                              {32868, kZoomSliderStepDown, 693, ""},
                                              {32868, kZoomSliderThumb, 250, ""}}));
    EXPECT_EQ(zoom->Slider()->GetMax(), ZoomSlider::kRange);
}

TEST_F(StatusPanesTest, BarGrowsToTheHeightItsPanesNeed)
{
    // A slider given less than its own height is not drawn at all.
    for (wxWindow* pane : std::initializer_list<wxWindow*>{zoom->Slider(), pageBox->Entry()}) {
        EXPECT_GE(pane->GetSize().y, pane->GetBestSize().y);
        EXPECT_TRUE(pane->IsShownOnScreen());
    }
}

TEST_F(StatusPanesTest, ProgressPaneShowsOnlyWhileItsPaneHasWidth)
{
    EXPECT_FALSE(progress->IsShown()) << "a pane of width 0 hides its window";
    EXPECT_EQ(ProgramId(progress->GetId()), 32870);
    EXPECT_EQ(progress->Gauge()->GetRange(), 100);

    ASSERT_TRUE(frame->ResizeStatusPanes({-1, 200, 140, 170}));
    guitest::Settle();
    EXPECT_TRUE(progress->IsShown());
    wxRect field;
    ASSERT_TRUE(frame->GetStatusBar()->GetFieldRect(1, field));
    // Both rectangles are relative to the status bar, so they can be compared without conversion.
    EXPECT_EQ(progress->GetRect(), field);
    wxRect boxField;
    ASSERT_TRUE(frame->GetStatusBar()->GetFieldRect(2, boxField));
    EXPECT_EQ(pageBox->GetRect(), boxField) << "the other panes keep their windows";

    ASSERT_TRUE(frame->ResizeStatusPanes({-1, 0, 140, 170}));
    // Checked without settling first: the pane must be hidden by the time ResizeStatusPanes
    // returns.
    EXPECT_FALSE(progress->IsShown());
    EXPECT_FALSE(frame->ResizeStatusPanes({-1, 100})) << "the number of panes is fixed by SetStatusPanes";
}

// A long operation keeps the program's windows disabled while it runs; the
// bar still fills as far as the operation is, in the selection colour (the
// toolkit's own gauge draws no fill at all while its window is disabled).
TEST_F(StatusPanesTest, TheProgressBarFillsWhileTheWindowsTakeNoInput)
{
    ASSERT_TRUE(frame->ResizeStatusPanes({-1, 200, 140, 170}));
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    for (int done : {0, 5, 10}) {
        SCOPED_TRACE(done);
        progress->SetProgress(10, done);
        // Disabled before settling, so that the bar is painted in the disabled state. It is
        // enabled again before the ASSERT below, because a failing ASSERT leaves the test at once.
        frame->Disable();
        guitest::Settle();
        const wxRect pane(progress->GetScreenPosition(), progress->GetSize());
        const wxImage shot = vqtest::CaptureScreen(pane);
        frame->Enable();
        ASSERT_TRUE(shot.IsOk());
        // The longest run of the fill's colour along a row, as a share of
        // the pane's width.
        int longest = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0, run = 0; x < shot.GetWidth(); ++x) {
                // The channels are promoted to int before subtracting, so a negative difference is
                // handled by abs. The margin of 24 accepts slightly different shades of the fill.
                const bool filled = std::abs(shot.GetRed(x, y) - fill.Red()) < 24 &&
                                    std::abs(shot.GetGreen(x, y) - fill.Green()) < 24 &&
                                    std::abs(shot.GetBlue(x, y) - fill.Blue()) < 24;
                run = filled ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        const double share = static_cast<double>(longest) / shot.GetWidth();
        // For done = 5 on a shot 200 pixels wide, a run of 100 gives 0.5; the tolerance of 0.1
        // leaves 20 pixels for borders. Being a ratio, the share does not depend on the screen's
        // scale.
        EXPECT_NEAR(share, done / 10.0, 0.1);
    }
}

}  // namespace

