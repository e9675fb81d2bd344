// Formwise keeps what the person typed, in the test's process under a real
// window manager, used with the display's own keys and mouse: every way of
// closing a changed form asks first (Cancel keeps it, No lets it go as the
// file was, Yes saves it), a save into a read-only folder says so and keeps
// the form, Save As names the tab after the new file, Copy Text keeps the
// words dragged over for Ctrl+C, and the status bar's menus open without
// the toolkit's complaints.

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "formfiller/app/CFormwiseFrameRules.h"
#include "formfiller/ui/CFormStatusBar.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/InstalledProgram.h"
#include "tests/gui/NumberFields.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/HeldToFilePermissions.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::FormwiseRun;
using guitest::Settle;
using guitest::WaitWhile;

// One timer id serves both the drag script and the menu watcher; each sets it anew and kills it
// when done. Their callbacks capture locals of the test by reference, so the timer must not
// outlive the test body.
constexpr unsigned kSavingStepTimer = 83;

// Reads the text from the file on disk, not from the open form, so finding a word here proves that
// a save wrote it. The single quotes keep a path with spaces in one piece for the shell.
std::string FsvText(const fs::path& pdf) { return vqtest::CommandOutput("pdftotext '" + pdf.string() + "' -"); }

// The share of dark pixels in a picture: words shown inverted are white on
// black, words shown plain black on white.
double FsvDarkShare(const wxImage& image)
{
    // A failed or empty capture counts as no dark pixels, which also keeps the division below from
    // dividing by zero.
    if (!image.IsOk() || image.GetWidth() == 0 || image.GetHeight() == 0)
        return 0;
    long dark = 0;
    // A pixel is dark when its channels average below 100: (90, 90, 90) sums to 270 and counts,
    // (100, 100, 100) sums to 300 and does not.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100)
                ++dark;
    return static_cast<double>(dark) / (image.GetWidth() * image.GetHeight());
}

// Runs each test with its own state and config folders and answers Formwise's message boxes from a
// queue, so no box waits for a person. A test sets answers before it closes a changed form and
// reads messages afterwards to see what was asked.
class MainProgramFormwiseSaving : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Both folders are set before a test makes its FormwiseRun, so the program starts with
        // this test's folders and not the person's own.
        env.Set("XDG_STATE_HOME", (dir.path() / "state").string());
        env.Set("VELTOPDF_CONFIG_DIR", (dir.path() / "config").string());
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
        // Every box is kept; the save question takes the answers queued.
        vq::ui::SetMessageBoxHook([this](const std::string& text, const std::string&, unsigned type) {
            messages.push_back(text);
            // Only a Yes/No/Cancel box uses up an answer. A plain notice, such as the one for a
            // failed save, gets OK and leaves the queue alone, and so does a question that comes
            // when the queue is empty. Each of them is still recorded in messages, where an
            // unexpected one shows up.
            if ((type & vq::ui::kMbButtonMask) != vq::ui::kMbYesNoCancel || answers.empty())
                return static_cast<int>(vq::ui::kIdOk);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        // A test that leaves early through a failed ASSERT skips its own KillTimer; without this
        // one the callback could run on locals that are gone.
        vq::ui::KillTimer(kSavingStepTimer);
        ProgramFixture::TearDown();
    }

    fs::path NewForm(const std::string& name)
    {
        const fs::path path = dir.path() / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is handed to the program.
        std::ofstream(path, std::ios::binary) << guitest::FormwiseTwoPageForm(true);
        return path;
    }

    // The forms of run all open, its frame with the keys.
    static ::testing::AssertionResult Started(FormwiseRun& run, std::size_t forms)
    {
        if (!run.started)
            return ::testing::AssertionFailure() << "Formwise did not start";
        // WaitWhile gives true once its condition has turned false and false when it gives up, so
        // conditions here state what is still wrong. Tabs are counted as well, because AllOpen
        // alone does not say how many forms were expected.
        if (!WaitWhile([&] { return run.TabCount() < forms || !run.AllOpen(); }))
            return ::testing::AssertionFailure() << run.TabCount() << " tabs, not every form open";
        // Simulated keys go to whichever window is active on the display, so no test may type
        // before the frame is.
        if (!WaitWhile([] { return !FormwiseRun::FrameActive(); }))
            return ::testing::AssertionFailure() << "the frame never became the active window";
        Settle();
        return ::testing::AssertionSuccess();
    }

    // The display's mouse clicks into field of tab index's form (its page
    // brought into view first) and the keyboard types text there.
    static ::testing::AssertionResult TypeInto(FormwiseRun& run, std::size_t index, const std::string& field,
                                               const std::string& text)
    {
        wxUIActionSimulator person;
        run.Tabs()->SetSelection(index);
        Settle();
        CFormViewerControl& control = run.ViewOf(index)->Control();
        // The loop runs on after a match, so a field with several widgets leaves the page of the
        // last one showing. An unknown name moves nothing and is reported below by the negative x.
        for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(control.Document()))
            if (w.name == field)
                control.GoToPageIndex(w.page);
        Settle();
        // The text is expected after what the field already held: " again" typed into "typed" must
        // give "typed again". The click therefore has to leave the caret at the end of the old
        // value.
        const std::string before = run.FieldValue(index, field);
        const wxPoint at = run.FieldOnScreen(index, field);
        if (at.x < 0)
            return ::testing::AssertionFailure() << "no field " << field;
        run.ClickAt(at);
        // Waits for this very field, by name, to have the focus. Keys sent sooner would go to
        // whatever had it before, perhaps the field of an earlier call.
        if (!WaitWhile([&] { return !control.FocusField() || control.FocusField()->name != field; }))
            return ::testing::AssertionFailure() << "the field " << field << " did not take the click";
        person.Text(text.c_str());
        if (!WaitWhile([&] { return run.FieldValue(index, field) != before + text; }))
            return ::testing::AssertionFailure() << "typed \"" << text << "\", the field holds \""
                                                 << run.FieldValue(index, field) << "\"";
        return ::testing::AssertionSuccess();
    }

    // The person clicks the close button (x) of the active form's tab, at
    // the right end of the tab as the notebook draws it.
    static void ClickTabClose(FormwiseRun& run)
    {
        wxWindow* page = run.Tabs()->GetPage(static_cast<size_t>(run.Tabs()->GetSelection()));
        // This ASSERT leaves only the helper, not the test that called it; the caller's own wait
        // then shows that nothing was closed.
        ASSERT_TRUE(guitest::ClickTabCloseButton(run.Tabs(), page));
    }

    static void PressKey(int key, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator().Char(key, modifiers);
        // Lets the program act on the key before the next step, so that a run of calls arrives as
        // separate keystrokes in order.
        Settle();
    }

    // The screen point of a point of the first page of tab index's form.
    static wxPoint OnScreen(FormwiseRun& run, std::size_t index, double x, double y)
    {
        CChildView* view = run.ViewOf(index);
        CVqAVPageView& pages = *view->Control().View();
        // Page coordinates are 16.16 fixed point, so 66 points become 66 * 65536 = 4325376.
        const ASFixedPoint p{static_cast<ASFixed>(x * 65536), static_cast<ASFixed>(y * 65536)};
        // The conversion works on the view's current page number, so page 0 is set just for it.
        // SetPageNum gives back the old number, which is restored afterwards so that measuring a
        // point leaves the view as it was.
        const ASInt32 before = pages.SetPageNum(0);
        ASInt32 dx = 0, dy = 0;
        pages.PagePointToDevice(&p, &dx, &dy);
        pages.SetPageNum(before);
        // The converted point is relative to the page. The page's place in the layout is added and
        // the scroll offset taken off to get canvas coordinates: a page at x 20, a point at 66 and
        // a scroll of 30 give 56.
        const PageViewPage& r = *pages.Record(0);
        const AVDevPoint scroll = pages.GetScrollPosition();
        return view->ControlWindow()->PageWindow()->Canvas()->ClientToScreen(
            wxPoint(r.x + dx - scroll.x, r.y + dy - scroll.y));
    }

    guitest::ScopedEnvironment env;
    // Made with the fixture, so it is there before the program starts in the test body and
    // outlasts it.
    vqtest::WindowManager wm;
    // Replies to the save question, taken from the front, one for each question.
    std::deque<int> answers;
};

// Each route is taken twice on one changed form, first answered with Cancel and then with No, so
// the second round also shows that Cancel left the form changed and the route usable.
TEST_F(MainProgramFormwiseSaving, EveryWayOfClosingAChangedFormAsksCancelKeepsItAndNoLetsItGo)
{
    // close returns an empty string when it could be carried out, else what went wrong.
    // endsProgram tells what No must lead to: the frame gone, or only the tab.
    struct Route {
        const char* name;
        std::function<std::string(FormwiseRun&)> close;
        bool endsProgram;
    };
    // The helpers that return nothing are followed by an empty string through the comma operator,
    // to fit the type of close.
    const Route routes[] = {
        {"Ctrl+W", [](FormwiseRun&) { return PressKey('w', wxMOD_CONTROL), std::string(); }, false},
        {"the application menu's Close", [](FormwiseRun& run) { return run.ChooseFromApplicationMenu("Close"); },
         false},
        {"the tab's close button", [](FormwiseRun& run) { return ClickTabClose(run), std::string(); }, false},
        {"the window's close button",
         [](FormwiseRun&) {
             // The request comes from the window manager, as a click on the title bar's button
             // would send it, not from a call into the frame.
             vqtest::WindowManager::Close(vqtest::WindowManager::Titled(CFormFillerApp::kTitle, false));
             return std::string();
         },
         true},
        {"Exit", [](FormwiseRun& run) { return run.ChooseFromApplicationMenu("Exit"); }, true},
    };
    int n = 0;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // Each route gets a folder of its own (route1/form.pdf, route2/form.pdf), so the file is
        // fresh while its name, and with it the text of the question, stays the same.
        const fs::path form = NewForm("route" + std::to_string(++n) + "/form.pdf");
        const std::string original = vqtest::ReadFile(form);
        FormwiseRun run({form});
        ASSERT_TRUE(Started(run, 1));
        ASSERT_TRUE(TypeInto(run, 0, "who", "typed"));

        messages.clear();
        answers = {vq::ui::kIdCancel};
        ASSERT_EQ(route.close(run), "");
        ASSERT_TRUE(WaitWhile([&] { return messages.empty(); })) << "closed without a question";
        // Gives a wrong close time to happen; checked at once, the form could still be there
        // although Cancel was about to lose it.
        Settle();
        EXPECT_EQ(messages, std::vector<std::string>{"Save changes to form.pdf?"});
        // These two must stop the test, since the lines after them use the frame's tab and its
        // field.
        ASSERT_NE(run.ui.Frame(), nullptr) << "Cancel ended the program";
        ASSERT_EQ(run.TabCount(), 1u) << "Cancel closed the form";
        EXPECT_EQ(run.FieldValue(0, "who"), "typed");

        answers = {vq::ui::kIdNo};
        // The question box had the keys; Ctrl+W would miss the frame if sent before it is active
        // again.
        ASSERT_TRUE(WaitWhile([] { return !FormwiseRun::FrameActive(); }));
        ASSERT_EQ(route.close(run), "");
        if (route.endsProgram)
            EXPECT_TRUE(WaitWhile([&] { return run.ui.Frame() != nullptr; })) << "No kept the program running";
        else
            EXPECT_TRUE(WaitWhile([&] { return run.TabCount() != 0; })) << "No kept the form";
        // messages was not cleared after Cancel, so two means one question for each round and no
        // extra box.
        EXPECT_EQ(messages.size(), 2u);
        EXPECT_EQ(vqtest::ReadFile(form), original) << "No wrote the file";
    }
}

// The four forms cover four cases: a is changed and saved by Yes, b is changed and let go by No, c
// is saved beforehand and d is never touched. Only a and b may ask.
TEST_F(MainProgramFormwiseSaving, ExitAsksForEachChangedFormInTurnAndYesSavesIt)
{
    const fs::path a = NewForm("a.pdf"), b = NewForm("b.pdf"), c = NewForm("c.pdf"), d = NewForm("d.pdf");
    const std::string bBefore = vqtest::ReadFile(b), dBefore = vqtest::ReadFile(d);
    {
        FormwiseRun run({a, b, c, d});
        ASSERT_TRUE(Started(run, 4));
        ASSERT_TRUE(TypeInto(run, 0, "who", "kept by yes"));
        ASSERT_TRUE(TypeInto(run, 1, "where", "let go"));
        // Saved and not changed since: it goes without a word.
        ASSERT_TRUE(TypeInto(run, 2, "where", "saved before"));
        // TypeInto left the third tab in front, so Ctrl+S saves c alone.
        PressKey('s', wxMOD_CONTROL);
        ASSERT_TRUE(WaitWhile([&] { return FsvText(c).find("saved before") == std::string::npos; }));

        messages.clear();
        // The order matters: the first answer goes to a, the second to b. A question about c or d
        // would find the queue empty and show up as a third message.
        answers = {vq::ui::kIdYes, vq::ui::kIdNo};
        ASSERT_EQ(run.ChooseFromApplicationMenu("Exit"), "");
        ASSERT_TRUE(WaitWhile([&] { return run.ui.Frame() != nullptr; })) << "the program did not end";
        EXPECT_EQ(messages, (std::vector<std::string>{"Save changes to a.pdf?", "Save changes to b.pdf?"}));
    }
    EXPECT_NE(FsvText(a).find("kept by yes"), std::string::npos) << FsvText(a);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + a.string() + "'"));
    // pdftotext sees what is drawn on the page, qpdf's acroform output the stored field value. A
    // save has to write both, so both are looked at.
    EXPECT_NE(vqtest::CommandOutput("qpdf --json --json-key=acroform '" + a.string() + "'").find("kept by yes"),
              std::string::npos);
    EXPECT_EQ(vqtest::ReadFile(b), bBefore);
    EXPECT_NE(FsvText(c).find("saved before"), std::string::npos);
    EXPECT_EQ(vqtest::ReadFile(d), dBefore);
}

TEST_F(MainProgramFormwiseSaving, AFailedSaveSaysWhichFileAndKeepsTheFormAndSaveAsNamesTheTab)
{
    const fs::path form = NewForm("locked/form.pdf");
    const fs::path locked = form.parent_path();
    const std::string original = vqtest::ReadFile(form);
    FormwiseRun run({form});
    ASSERT_TRUE(Started(run, 1));
    ASSERT_TRUE(TypeInto(run, 0, "who", "typed"));

    // The dialog's answers in order: the first lies in the locked folder and must fail, the second
    // outside it and must work.
    std::vector<std::string> chosen = {(locked / "copy.pdf").string(), (dir.path() / "filled.pdf").string()};
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        // With no name left the dialog acts as if it had been cancelled.
        if (chosen.empty())
            return false;
        paths = {chosen.front()};
        chosen.erase(chosen.begin());
        return true;
    });
    // Without write permission the folder can still be entered and its files read, but nothing can
    // be created, renamed or removed in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // Permission bits do not bind a privileged user, so this is held around both failing
        // saves. The block ends before the folder is opened up again.
        vqtest::HeldToFilePermissions held;
        messages.clear();
        PressKey('s', wxMOD_CONTROL);
        ASSERT_TRUE(WaitWhile([&] { return messages.empty(); })) << "a failed save said nothing";
        ASSERT_EQ(run.ChooseFromApplicationMenu("Save As..."), "");
        // The message of the failed Ctrl+S is still in the list, so the one for Save As is the
        // second.
        ASSERT_TRUE(WaitWhile([&] { return messages.size() < 2; })) << "a failed Save As said nothing";
    }
    // Opened again before the checks, so that the folder's files can be removed once the test is
    // over.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_NE(messages[0].find("\"" + form.string() + "\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("\"" + (locked / "copy.pdf").string() + "\""), std::string::npos) << messages[1];
    EXPECT_EQ(vqtest::ReadFile(form), original);
    EXPECT_EQ(run.TabText(0), "form.pdf");
    EXPECT_EQ(run.FieldValue(0, "who"), "typed");
    // Still changed: a close asks.
    messages.clear();
    answers = {vq::ui::kIdCancel};
    PressKey('w', wxMOD_CONTROL);
    EXPECT_EQ(messages, std::vector<std::string>{"Save changes to form.pdf?"});
    ASSERT_EQ(run.TabCount(), 1u);

    // Saved as another file: the tab names it, and Save writes it.
    messages.clear();
    // The failed attempt used up copy.pdf, so this time the dialog gives filled.pdf.
    ASSERT_EQ(run.ChooseFromApplicationMenu("Save As..."), "");
    ASSERT_TRUE(WaitWhile([&] { return run.TabText(0) != "filled.pdf"; })) << run.TabText(0);
    EXPECT_NE(FsvText(dir.path() / "filled.pdf").find("typed"), std::string::npos);
    ASSERT_TRUE(TypeInto(run, 0, "who", " again"));
    PressKey('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitWhile([&] { return FsvText(dir.path() / "filled.pdf").find("typed again") == std::string::npos; }));
    // The tab now belongs to filled.pdf; neither Save As nor the Ctrl+S after it may touch the
    // file first opened.
    EXPECT_EQ(vqtest::ReadFile(form), original);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A save keeps the field typed into focused: the keys that follow go on
// into it, count as a change, and the next save writes them too.
TEST_F(MainProgramFormwiseSaving, TypingAfterASaveIsAChangeTheNextSaveWrites)
{
    const fs::path form = NewForm("form.pdf");
    FormwiseRun run({form});
    ASSERT_TRUE(Started(run, 1));
    ASSERT_TRUE(TypeInto(run, 0, "who", "S1"));
    PressKey('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitWhile([&] { return FsvText(form).find("S1") == std::string::npos; })) << "Ctrl+S wrote nothing";
    // Typed without TypeInto, whose click would give the field the focus again and hide that the
    // save had taken it away.
    wxUIActionSimulator().Text("AFTER");
    EXPECT_TRUE(WaitWhile([&] { return run.FieldValue(0, "who") != "S1AFTER"; })) << run.FieldValue(0, "who");
    EXPECT_TRUE(messages.empty()) << messages.front();

    messages.clear();
    answers = {vq::ui::kIdYes};
    PressKey('w', wxMOD_CONTROL);
    ASSERT_TRUE(WaitWhile([&] { return messages.empty(); })) << "closed without a question";
    EXPECT_EQ(messages, std::vector<std::string>{"Save changes to form.pdf?"});
    ASSERT_TRUE(WaitWhile([&] { return run.TabCount() != 0; })) << "Yes kept the form";
    EXPECT_NE(vqtest::CommandOutput("qpdf --json --json-key=acroform '" + form.string() + "'").find("S1AFTER"),
              std::string::npos);
}

// The editing keys of a text box in a field, with the desktop's clipboard.
TEST_F(MainProgramFormwiseSaving, AFieldTakesTheClipboardKeysAndUndo)
{
    const fs::path form = NewForm("form.pdf");
    FormwiseRun run({form});
    ASSERT_TRUE(Started(run, 1));
    ASSERT_TRUE(TypeInto(run, 0, "who", "alpha beta"));
    std::string clipboard;
    const auto clipboardHolds = [&](const std::string& text) {
        // Reads again until the text matches, as a copy can reach the desktop's clipboard a little
        // later. The last text read stays in clipboard for the failure message.
        return WaitWhile([&] { return !vq::ui::GetClipboardText(clipboard) || clipboard != text; });
    };
    PressKey('a', wxMOD_CONTROL);
    PressKey('c', wxMOD_CONTROL);
    EXPECT_TRUE(clipboardHolds("alpha beta")) << "Ctrl+C copied \"" << clipboard << "\"";
    // End drops the selection made by Ctrl+A and puts the caret after "beta"; four times
    // Shift+Left then selects just that word, so cutting it leaves "alpha " with its space.
    PressKey(WXK_END);
    for (int i = 0; i < 4; ++i)
        PressKey(WXK_LEFT, wxMOD_SHIFT);
    PressKey('x', wxMOD_CONTROL);
    EXPECT_TRUE(clipboardHolds("beta")) << "Ctrl+X copied \"" << clipboard << "\"";
    EXPECT_TRUE(WaitWhile([&] { return run.FieldValue(0, "who") != "alpha "; })) << run.FieldValue(0, "who");
    // Pasted at the start, "beta" goes before "alpha " and the caret stays behind it. The "<"
    // pasted next therefore lands between the two: "beta<alpha ".
    PressKey(WXK_HOME);
    PressKey('v', wxMOD_CONTROL);
    EXPECT_TRUE(WaitWhile([&] { return run.FieldValue(0, "who") != "betaalpha "; })) << run.FieldValue(0, "who");
    ASSERT_TRUE(vq::ui::SetClipboardText("<"));
    PressKey(WXK_INSERT, wxMOD_SHIFT);
    EXPECT_TRUE(WaitWhile([&] { return run.FieldValue(0, "who") != "beta<alpha "; })) << run.FieldValue(0, "who");
    // Each paste is one undo step: the first undo takes out "<", the second "beta", which leaves
    // "alpha " as it was after the cut.
    PressKey('z', wxMOD_CONTROL);
    PressKey('z', wxMOD_CONTROL);
    EXPECT_TRUE(WaitWhile([&] { return run.FieldValue(0, "who") != "alpha "; })) << run.FieldValue(0, "who");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainProgramFormwiseSaving, CopyTextKeepsTheWordsDraggedOverForCtrlC)
{
    const fs::path form = NewForm("form.pdf");
    FormwiseRun run({form});
    ASSERT_TRUE(Started(run, 1));
    CFormViewerControl& control = run.ViewOf(0)->Control();
    // A known text, so that "First page" found later can only have come from this test's Ctrl+C.
    ASSERT_TRUE(vq::ui::SetClipboardText("before"));
    PressKey('t', wxMOD_CONTROL);
    ASSERT_EQ(control.CurrentToolName(), "Select Text Tool");

    // The label "First page": 24 points at the baseline 700.
    const wxPoint from = OnScreen(run, 0, 66, 708), to = OnScreen(run, 0, 200, 708);
    // Page y grows upwards, so 714 is the top edge and 698 the bottom. The box lies within the 66
    // to 200 that the drag covers, so all of it should turn dark when the words are highlighted.
    const wxPoint topLeft = OnScreen(run, 0, 74, 714), bottomRight = OnScreen(run, 0, 176, 698);
    const wxRect words(topLeft, bottomRight);
    // Taken before the drag, so that the later checks measure a change and do not depend on how
    // the font is drawn.
    const double plain = FsvDarkShare(vqtest::CaptureScreen(words));

    // Pressed, moved over the label and released, a step every 60 ms from
    // inside the drag's own loop; the words are looked at before the release.
    wxUIActionSimulator person;
    person.MouseMove(from);
    Settle();
    int ticks = 0;
    double dragged = 0;
    // Set before the button goes down, because the drag's loop may not return until the release.
    // The pointer is halfway at 120 ms and at the end at 240 ms; the picture is taken at 360 ms
    // and the button released at 420 ms. The ticks between leave time to redraw.
    vq::ui::SetTimer(kSavingStepTimer, 60, [&](unsigned) {
        ++ticks;
        if (ticks == 2)
            person.MouseMove(wxPoint((from.x + to.x) / 2, from.y));
        else if (ticks == 4)
            person.MouseMove(to);
        else if (ticks == 6)
            dragged = FsvDarkShare(vqtest::CaptureScreen(words));
        else if (ticks == 7)
            person.MouseUp();
    });
    person.MouseDown();
    // Waits one tick past the release at tick 7, so that it has been sent before the timer is
    // killed.
    WaitWhile([&] { return ticks < 8; });
    vq::ui::KillTimer(kSavingStepTimer);
    Settle();
    const double released = FsvDarkShare(guitest::SteadyScreen(words));
    // Inverted words are mostly dark: from a plain share of 0.2 the highlight has to pass 0.5.
    EXPECT_GT(dragged, plain + 0.3) << "no highlight during the drag";
    EXPECT_GT(released, plain + 0.3) << "the highlight went with the release";
    EXPECT_EQ(control.SelectedText(), "First page");

    PressKey('c', wxMOD_CONTROL);
    std::string clipboard;
    EXPECT_TRUE(WaitWhile([&] { return !vq::ui::GetClipboardText(clipboard) || clipboard != "First page"; }))
        << "the clipboard holds \"" << clipboard << "\"";

    // A click beside the words lets them go; Ctrl+C then copies nothing.
    run.ClickAt(OnScreen(run, 0, 400, 708));
    EXPECT_TRUE(WaitWhile([&] { return FsvDarkShare(vqtest::CaptureScreen(words)) > plain + 0.1; }));
    EXPECT_EQ(control.SelectedText(), "");
    // A new text shows whether Ctrl+C with nothing selected leaves the clipboard alone. It is read
    // just once below, since a wait for "after" would be met before the key had any effect.
    ASSERT_TRUE(vq::ui::SetClipboardText("after"));
    PressKey('c', wxMOD_CONTROL);
    ASSERT_TRUE(vq::ui::GetClipboardText(clipboard));
    EXPECT_EQ(clipboard, "after");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainProgramFormwiseSaving, TheStatusBarMenusOpenWithoutTheToolkitsComplaints)
{
    const fs::path form = NewForm("form.pdf");
    FormwiseRun run({form});
    ASSERT_TRUE(Started(run, 1));
    CFormStatusBar& status = *run.ui.StatusBar();
    guitest::ToolkitComplaints complaints;
    struct Menu {
        const char* name;
        wxButton* button;
    };
    for (const Menu& menu : {Menu{"page layout", status.LayoutButton()}, Menu{"zoom fit", status.FitButton()},
                             Menu{"zoom", status.ZoomButton()}}) {
        SCOPED_TRACE(menu.name);
        // Take hands over the complaints so far and empties the list, so what came before is not
        // blamed on this menu.
        complaints.Take();
        bool shown = false;
        // Set before the click, because an open menu may hold the program in its own loop. The
        // first tick that sees the menu presses Escape; shown keeps later ticks from sending more.
        vq::ui::SetTimer(kSavingStepTimer, 20, [&](unsigned) {
            if (shown || !vqtest::PopupMenuShown())
                return;
            shown = true;
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
        FormwiseRun::ClickAt(FormwiseRun::CentreOf(menu.button));
        // Waits for the menu to have opened and gone again, so that complaints made while it
        // closes are counted too and the next button is free to be clicked.
        WaitWhile([&] { return !shown || vqtest::PopupMenuShown(); });
        vq::ui::KillTimer(kSavingStepTimer);
        Settle();
        EXPECT_TRUE(shown) << "the menu did not open";
        EXPECT_EQ(complaints.Take(), std::vector<std::string>{});
    }
}

}  // namespace
