// The file chooser strip and escape polling: placeholder and path, the row
// stretched to the strip's width, browsing reported to the parent, Enter on
// the browse button, and the escape flag set by a key and read by the pump.

#include "Libraries/ZURid/Utilities/ui/CBPSpecFileNoEditDlg.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/model/VqUiDialogUnits.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr int kStripId = 1200;

class FileNameStripTest : public guitest::GuiTest {
protected:
    // A dialog holding a strip width pixels wide; commands reaching the
    // dialog are recorded.
    CBPSpecFileNoEditDlg* Make(int width, const char* path = nullptr)
    {
        dialog = new wxDialog(nullptr, wxID_ANY, "Open", wxDefaultPosition, wxSize(width + 40, 120));
        dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
        auto* strip = new CBPSpecFileNoEditDlg(path);
        EXPECT_TRUE(strip->Create(dialog, kStripId, wxPoint(10, 10), wxSize(width, 30)));
        dialog->Show();
        guitest::Settle();
        return strip;
    }
    // Makes the open-file dialog answer with path, or cancel when empty.
    void Answer(const std::string& path)
    {
        vq::ui::SetFileDialogHook([this, path](const vq::ui::FileDialogOptions& o, std::vector<std::string>& out) {
            ++browsed;
            EXPECT_TRUE(o.mustExist);
            EXPECT_FALSE(o.save);
            if (path.empty())
                return false;
            out.push_back(path);
            return true;
        });
    }

    wxDialog* dialog = nullptr;
    std::vector<int> commands;
    int browsed = 0;
};

TEST_F(FileNameStripTest, ShowsThePlaceholderOrThePath)
{
    CBPSpecFileNoEditDlg* empty = Make(300);
    EXPECT_EQ(empty->PathDisplay()->GetLabelText(), "<no file selected>");
    EXPECT_EQ(empty->Label()->GetLabelText(), "File:");
    EXPECT_EQ(empty->BrowseButton()->GetId(), 20012);
    CBPSpecFileNoEditDlg* given = Make(300, "/a/b.txt");
    EXPECT_EQ(given->PathDisplay()->GetLabelText(), "/a/b.txt");
    given->SetFileName("");
    EXPECT_EQ(given->PathDisplay()->GetLabelText(), "<no file selected>");
    EXPECT_EQ(given->GetFileName(), "");
}

TEST_F(FileNameStripTest, ExtraWidthGoesToThePathDisplay)
{
    const vq::ui::DialogBaseUnits base = vq::ui::MeasureBaseUnits(vq::ui::DialogFont("MS Shell Dlg", 8));
    const int templateWidth = vq::ui::UnitsToPixelsX(192, base);
    CBPSpecFileNoEditDlg* narrow = Make(templateWidth);
    CBPSpecFileNoEditDlg* wide = Make(2 * templateWidth);
    EXPECT_EQ(wide->Label()->GetSize().x, narrow->Label()->GetSize().x);
    EXPECT_EQ(wide->PathDisplay()->GetSize().x - narrow->PathDisplay()->GetSize().x, templateWidth);
    EXPECT_EQ(wide->BrowseButton()->GetRect().GetRight(), narrow->BrowseButton()->GetRect().GetRight() + templateWidth);
    EXPECT_EQ(wide->BrowseButton()->GetSize().x, narrow->BrowseButton()->GetSize().x);
}

TEST_F(FileNameStripTest, ChosenFileIsShownAndReportedToTheParent)
{
    CBPSpecFileNoEditDlg* strip = Make(300);
    Answer("/tmp/chosen.pdf");
    guitest::Press(strip, 20012);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(strip->GetFileName(), "/tmp/chosen.pdf");
    EXPECT_EQ(strip->PathDisplay()->GetLabelText(), "/tmp/chosen.pdf");
    EXPECT_EQ(commands, std::vector<int>{kStripId}) << "the browse button's own command stays in the strip";
}

TEST_F(FileNameStripTest, CancellingChangesNothingAndSendsNothing)
{
    CBPSpecFileNoEditDlg* strip = Make(300, "/a/b.txt");
    Answer("");
    strip->OnBrowse();
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(strip->GetFileName(), "/a/b.txt");
    EXPECT_EQ(strip->PathDisplay()->GetLabelText(), "/a/b.txt");
    EXPECT_TRUE(commands.empty());
}

TEST_F(FileNameStripTest, EnterOnTheBrowseButtonBrowsesOnceAndIsConsumed)
{
    CBPSpecFileNoEditDlg* strip = Make(300);
    Answer("/tmp/x.pdf");
    strip->BrowseButton()->SetFocus();
    guitest::Settle();
    if (wxWindow::FindFocus() != strip->BrowseButton())
        GTEST_SKIP() << "the virtual display gave no keyboard focus";
    bool reachedDialog = false;
    dialog->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) {
        reachedDialog = true;
        e.Skip();
    });
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(strip->BrowseButton());
    strip->BrowseButton()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(browsed, 1);
    EXPECT_FALSE(reachedDialog);
    EXPECT_EQ(commands, std::vector<int>{kStripId});

    // Other keys, and Enter while another control has the focus, pass on.
    wxKeyEvent other(wxEVT_CHAR_HOOK);
    other.m_keyCode = 'A';
    EXPECT_FALSE(strip->PreTranslateMessage(other));
    dialog->SetFocus();
    strip->Label()->SetFocus();
    guitest::Settle();
    if (wxWindow::FindFocus() != strip->BrowseButton()) {
        EXPECT_FALSE(strip->PreTranslateMessage(enter));
    }
    EXPECT_EQ(browsed, 1);
}

TEST_F(FileNameStripTest, EscapeKeySetsTheFlagThatThePumpReturns)
{
    const ASInt16 zero = 0;
    const ASInt16 one = 1;
    BPSetEscapeFlag(&zero);
    // The main frame's key filter sets the flag on Escape.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            BPSetEscapeFlag(&one);
        e.Skip();
    });
    frame->Show();
    guitest::Settle();
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 0) << "an empty queue returns the current flag";

    auto* escape = new wxKeyEvent(wxEVT_CHAR_HOOK);
    escape->m_keyCode = WXK_ESCAPE;
    frame->GetEventHandler()->QueueEvent(escape);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 1) << "the pump handles the waiting key";
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 1) << "the pump never resets the flag";

    // A toolkit event come due ahead of the key (here a timer; on a busy
    // display the window manager's answers) is no reason to stop pumping.
    BPSetEscapeFlag(&zero);
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.StartOnce(1);
    guitest::Rest(20);
    escape = new wxKeyEvent(wxEVT_CHAR_HOOK);
    escape->m_keyCode = WXK_ESCAPE;
    frame->GetEventHandler()->QueueEvent(escape);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 1) << "the key waiting behind a timer is handled too";
    EXPECT_EQ(ticks, 1);

    // A timer slower than its interval is due again whenever it has run;
    // the pump still returns to its caller (the timer stops itself after
    // 1000 runs, so a pump without a bound ends too, and fails).
    int slowTicks = 0;
    wxTimer slow;
    slow.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (++slowTicks >= 1000)
            slow.Stop();
        guitest::Rest(2);
    });
    slow.Start(1);
    guitest::Rest(5);
    BPPumpMessagesCheckEscape();
    slow.Stop();
    EXPECT_GE(slowTicks, 1);
    EXPECT_LT(slowTicks, 1000) << "the pump kept running a timer that is always due";

    BPSetEscapeFlag(&zero);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 0);
    BPSetEscapeFlag(nullptr);
    EXPECT_EQ(BPPumpMessagesCheckEscape(), 0);
}

}  // namespace
