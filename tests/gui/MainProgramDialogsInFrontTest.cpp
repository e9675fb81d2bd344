// The program's modal dialogs under a real window manager: the question
// whether it should be the default viewer at start-up, the alert of a file
// that does not open, Document Properties and Print each come up above the
// main window, belong to it and take the keys (a password prompt of the
// start stands centred on it), so the program never sits
// behind a dialog the user cannot reach. Each is kept as a screenshot
// (VeltoPDF-front-*.png).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using vqtest::WindowManager;

class MainProgramDialogsInFront : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }

    void StartOnABrokenFile(bool managerAnswersLate);

    WindowManager wm;
};

// The shown modal dialog; null when none.
wxDialog* ModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal())
            return d;
    return nullptr;
}

// What the window manager made of a modal dialog over the main frame of
// the given title: where it stacks it, whom it belongs to, who has the
// focus, and whether Escape typed on the display's keyboard reaches it.
struct Seen {
    bool checked = false;
    bool above = false;
    bool belongs = false;
    bool active = false;
    bool closedByKey = false;
};

// Waits (serving the display) until the manager has made the dialog of the
// given title the active window; one it never activates ends the wait
// after the tests' patience.
void AwaitActive(const std::string& title)
{
    guitest::WaitWhile([&] {
        const unsigned long w = WindowManager::Titled(title, true);
        return !(w && WindowManager::Active() == w);
    });
}

// The main frame's title as the window manager shows it: the first shown
// top-level window that is not a dialog.
std::string FrameTitle()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (!dynamic_cast<wxDialog*>(w) && w->IsShown())
            return w->GetLabel().utf8_string();
    return {};
}

// One script step for the dialog that comes up next: looks at it, types
// Escape, and if the key went elsewhere closes it itself so the test goes on.
// It belongs to the main window, or to the dialog of the owner title.
void ExpectInFront(guitest::Script& script, const std::string& shot, Seen& seen, const std::string& owner = {})
{
    script.Then([] { return static_cast<wxWindow*>(ModalDialog()); },
                [&seen, shot, owner](wxWindow* w) {
                    auto* dialog = static_cast<wxDialog*>(w);
                    const std::string title = dialog->GetTitle().utf8_string();
                    AwaitActive(title);
                    guitest::KeepScreenshot(shot);
                    const unsigned long d = WindowManager::Titled(title, true);
                    const unsigned long f = WindowManager::Titled(FrameTitle(), false);
                    const unsigned long o = owner.empty() ? f : WindowManager::Titled(owner, true);
                    const std::vector<unsigned long> stack = WindowManager::Stacking();
                    const auto at = [&](unsigned long x) { return std::find(stack.begin(), stack.end(), x) - stack.begin(); };
                    seen.checked = d && f && o;
                    seen.above = d && f && at(d) > at(f);
                    seen.belongs = d && WindowManager::TransientFor(d) == o;
                    seen.active = d && WindowManager::Active() == d;
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                    guitest::WaitWhile([&] { return dialog->IsModal(); }, 30);
                    seen.closedByKey = !dialog->IsModal();
                    if (dialog->IsModal())
                        dialog->EndModal(wxID_CANCEL);
                });
}

void ExpectSeen(const Seen& seen, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(seen.checked) << "the dialog or the main window is not managed";
    EXPECT_TRUE(seen.above) << "stacked below the main window";
    EXPECT_TRUE(seen.belongs) << "not transient for the window that opened it";
    EXPECT_TRUE(seen.active) << "does not have the focus";
    EXPECT_TRUE(seen.closedByKey) << "Escape did not reach it";
}

// Starts the program on a file that does not open, where it is not yet the
// desktop's viewer: the alert comes first, then the question. A manager that
// answers late is stopped through the start until the alert is up (or a
// few seconds, should the start wait for the manager).
void MainProgramDialogsInFront::StartOnABrokenFile(bool managerAnswersLate)
{
    // Real alerts, not the fixture's recorded ones.
    vq::ui::SetMessageBoxHook({});
    const fs::path broken = dir.path() / "broken.pdf";
    std::ofstream(broken) << "%PDF-1.4\nthis is not a PDF file at all\n";

    Seen alert, question;
    const std::string late = managerAnswersLate ? "-late-manager" : "";
    guitest::Script script(91);
    if (managerAnswersLate)
        script.Then([] { return static_cast<wxWindow*>(ModalDialog()); }, [this](wxWindow*) { wm.Resume(); });
    ExpectInFront(script, "VeltoPDF-front-open-error" + late, alert);
    ExpectInFront(script, "VeltoPDF-front-default-viewer" + late, question);
    if (managerAnswersLate) {
        ASSERT_TRUE(wm.Pause(std::chrono::seconds(5))) << "openbox does not answer";
    }
    {
        ProgramRun run(dir.path(), {broken}, false);
        EXPECT_TRUE(run.started);
    }
    wm.Resume();
    EXPECT_TRUE(script.Done());
    ExpectSeen(alert, "the alert of a file that does not open");
    ExpectSeen(question, "the default-viewer question");
}

TEST_F(MainProgramDialogsInFront, StartUpQuestionAndOpenErrorAlert)
{
    StartOnABrokenFile(false);
}

// As on a slow machine, the manager answers late while the program starts:
// the frame's first showing waits for it, and the start's dialogs must still
// come up over the frame once the manager catches up.
TEST_F(MainProgramDialogsInFront, StartUpDialogsWhenTheWindowManagerAnswersLate)
{
    StartOnABrokenFile(true);
}

// Started on a file, the question waits for the file's first page, and
// still comes, in front, once the page is on screen.
TEST_F(MainProgramDialogsInFront, StartUpQuestionComesAfterTheFirstPageOfAFile)
{
    Seen question;
    guitest::Script script(93);
    ExpectInFront(script, "VeltoPDF-front-default-viewer-over-page", question);
    {
        ProgramRun run(dir.path(), {VQ_SAMPLE_PDF}, false);
        ASSERT_TRUE(run.started);
        guitest::WaitWhile([&] { return !script.Done(); });
    }
    EXPECT_TRUE(script.Done());
    ExpectSeen(question, "the default-viewer question");
}

// An encrypted file named at the start asks for its password over a frame
// the toolkit has only just put on the screen: the prompt stands centred on
// the main window (the frame measured as its border alone put it into the
// screen's top left corner).
TEST_F(MainProgramDialogsInFront, StartUpPasswordPromptIsCentredOnTheMainWindow)
{
    const fs::path plain = dir.path() / "plain.pdf";
    const fs::path locked = dir.path() / "locked.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, plain);
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt usersecret ownersecret 128 --use-aes=y -- '" +
                                        plain.string() + "' '" + locked.string() + "'"));
    WindowManager::Place prompt, frame;
    bool placed = false;
    guitest::Script script(94);
    script.Then([] { return static_cast<wxWindow*>(ModalDialog()); },
                [&](wxWindow* w) {
                    auto* dialog = static_cast<wxDialog*>(w);
                    const std::string title = dialog->GetTitle().utf8_string();
                    AwaitActive(title);
                    guitest::KeepScreenshot("VeltoPDF-front-start-password");
                    placed = WindowManager::PlaceOf(WindowManager::Titled(title, true), prompt) &&
                             WindowManager::PlaceOf(WindowManager::Titled(FrameTitle(), false), frame);
                    dialog->EndModal(wxID_CANCEL);
                });
    {
        ProgramRun run(dir.path(), {locked});
        ASSERT_TRUE(run.started);
        guitest::WaitWhile([&] { return !script.Done(); });
    }
    ASSERT_TRUE(script.Done());
    ASSERT_TRUE(placed) << "the prompt or the main window is not managed";
    // The two title bars differ a little; a corner is hundreds of pixels off.
    constexpr int kSlack = 40;
    EXPECT_NEAR(prompt.x + prompt.width / 2, frame.x + frame.width / 2, kSlack)
        << "prompt at " << prompt.x << "," << prompt.y << ", main window at " << frame.x << "," << frame.y << " "
        << frame.width << "x" << frame.height;
    EXPECT_NEAR(prompt.y + prompt.height / 2, frame.y + frame.height / 2, kSlack);
}

TEST_F(MainProgramDialogsInFront, DocumentPropertiesAndPrint)
{
    ProgramRun run(dir.path(), {VQ_SAMPLE_PDF});
    ASSERT_TRUE(run.started);
    Seen properties, print;
    guitest::Script script(92);
    ExpectInFront(script, "VeltoPDF-front-properties", properties);
    run.Send(CVqAVAppFrame::kCmdDocumentProperties);
    ExpectInFront(script, "VeltoPDF-front-print", print);
    run.Send(CVqAVAppFrame::kCmdFilePrint);
    EXPECT_TRUE(script.Done());
    ExpectSeen(properties, "Document Properties");
    ExpectSeen(print, "Print");
}

// A dialog a modeless window opens (Go to Page over Auto Keyword Links):
// in front, owned by that window, with the keys; its Escape closes it alone,
// and the window under it keeps the front and the keys.
TEST_F(MainProgramDialogsInFront, GoToPageOverKeywordLinksTakesItsOwnEscape)
{
    guitest::InstallPlugIns(dir.path(), {"V5Links"});
    guitest::CommentSession s(dir.path(), VQ_SAMPLE_PDF);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Link:KeywordLink", "AVRibbon:Insert:BookmarkLink:Link"));
    guitest::Settle();
    auto* keywords = guitest::Shown<vq::ui::TemplateDialog>();
    ASSERT_NE(keywords, nullptr);
    const std::string title = keywords->GetTitle().utf8_string();
    AwaitActive(title);

    Seen goTo;
    guitest::Script script(93);
    ExpectInFront(script, "VeltoPDF-front-keyword-go-to-page", goTo, title);
    // "Go to a page in this document", chosen in the action list.
    auto* action = dynamic_cast<wxChoice*>(keywords->FindWindow(vq::ui::WxId(1028)));
    ASSERT_NE(action, nullptr);
    action->SetSelection(0);
    wxCommandEvent chosen(wxEVT_CHOICE, action->GetId());
    chosen.SetEventObject(action);
    chosen.SetInt(0);
    action->ProcessWindowEvent(chosen);
    EXPECT_TRUE(script.Done());
    ExpectSeen(goTo, "Go to Page in This Document");
    EXPECT_TRUE(keywords->IsShown()) << "Escape closed the window under the dialog too";
    AwaitActive(title);
    EXPECT_EQ(WindowManager::Active(), WindowManager::Titled(title, true));
    keywords->Hide();
}

// A level's attributes, opened from the builder, which hides while they are
// up: in front of the main window and owned by it, and still in front once
// the page is clicked (where the rectangle tool's drag begins).
TEST_F(MainProgramDialogsInFront, BookmarkAttributesStayOverTheMainWindowWhileTheBuilderIsHidden)
{
    guitest::InstallPlugIns(dir.path(), {"V5Bookmarks"});
    guitest::CommentSession s(dir.path(), VQ_SAMPLE_PDF);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxWindow* builder = wxWindow::FindWindowByName("bookmark-builder");
    ASSERT_NE(builder, nullptr);
    wxWindow* level1 = builder->FindWindow(vq::ui::WxId(1009));
    ASSERT_NE(level1, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, level1->GetId());
    press.SetEventObject(level1);
    level1->ProcessWindowEvent(press);
    guitest::Settle();
    auto* attributes = dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("bookmark-attributes"));
    ASSERT_NE(attributes, nullptr);
    ASSERT_TRUE(attributes->IsShown());
    EXPECT_FALSE(builder->IsShown());
    const std::string title = attributes->GetTitle().utf8_string();
    AwaitActive(title);
    const unsigned long a = WindowManager::Titled(title, true);
    const unsigned long f = WindowManager::Titled(FrameTitle(), false);
    ASSERT_TRUE(a && f);
    EXPECT_EQ(WindowManager::TransientFor(a), f) << "owned by a hidden window";

    s.Click(300, 400);
    // The manager raises and focuses on the press, before the program
    // sees the click.
    const std::vector<unsigned long> stack = WindowManager::Stacking();
    const auto at = [&](unsigned long x) { return std::find(stack.begin(), stack.end(), x) - stack.begin(); };
    EXPECT_GT(at(a), at(f)) << "behind the main window after a click on the page";
    guitest::KeepScreenshot("VeltoPDF-front-bookmark-attributes");
    attributes->Close();
    guitest::Settle();
}

}  // namespace
