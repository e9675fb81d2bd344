// The keys everyone knows, typed on the display's keyboard under a real
// window manager: Ctrl+C copies the text selection, Ctrl+S saves, Ctrl+P
// opens Print, Ctrl+F puts the caret in the find box so what is typed next
// lands there, and Ctrl with plus, minus and the keypad's plus and minus
// zooms with the status bar's slider taking each zoom, its thumb moving in
// sight at every step (the find box with its typed word kept as
// build-asan/screenshots/VeltoPDF-keys-find.png); and the keys reach the
// document again once a question is answered with Return. Every key the
// program names (its own commands', the tools', the status bar's menus',
// the plug-ins') sends its command from the page, a pane and the ribbon,
// and from a text box all but the keys it edits with; Formwise's keys too.
// Ctrl+O opens the Open dialog beside the document, and Ctrl+Z and Ctrl+Y
// undo and redo an edit with the keys on the page.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>


#include <wx/checkbox.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/slider.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "core/hft/VqHFTCall.h"
#include "formfiller/app/CFormwiseFrameRules.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/ui/CVqPrintDlg.h"
#include "host/viewer/CVqAVAlert.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramRun;
using namespace vq::hft;

class MainProgramKeys : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    vqtest::WindowManager wm;
};

// Three pages, the first with a line of text at its top.
std::string ThreePagesPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; ++i)
        b.Object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                         ">> /Contents 20 0 R >>");
    b.Stream(20, "", "BT /F1 24 Tf 72 700 Td (Keys everyone knows) Tj ET");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Where the toolkit draws the slider's thumb: its left edge in pixels of
// the slider, as the toolkit reports it (looked up in the running program).
int ThumbStart(wxSlider* slider)
{
    int start = -1, end = -1;
    guitest::SliderThumb(slider, start, end);
    return start;
}

// The least move of the thumb a person notices at a glance.
constexpr int kSeenPixels = 5;

// Where the screen shows the thumb against where the toolkit placed it: the
// right end of the track's blue fill, which runs to the thumb, less the
// thumb's start. It is the same at every value while the slider shows its
// value; none while the fill is empty.
std::optional<int> ShownThumbOffset(wxSlider* slider)
{
    const wxSize size = slider->GetClientSize();
    const wxImage row = vqtest::CaptureScreen(wxRect(slider->ClientToScreen(wxPoint(0, size.y / 2)), wxSize(size.x, 1)));
    if (!row.IsOk())
        return std::nullopt;
    int end = -1;
    for (int x = 0; x < row.GetWidth(); ++x)
        if (row.GetBlue(x, 0) > 180 && row.GetRed(x, 0) < 120)
            end = x;
    if (end < 0)
        return std::nullopt;
    return end - ThumbStart(slider);
}

TEST_F(MainProgramKeys, CopySavePrintFindAndZoomKeys)
{
    const fs::path pdf = dir.path() / "keys.pdf";
    std::ofstream(pdf, std::ios::binary) << ThreePagesPdf();
    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    CVqAVPageView& view = *doc->GetPageView();
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    run.ui.Frame()->Raise();
    window->Canvas()->SetFocus();
    guitest::Settle();
    wxUIActionSimulator person;
    const auto press = [&](int key, int modifiers = wxMOD_CONTROL) {
        person.Char(key, modifiers);
        guitest::Settle();
    };

    // Ctrl+C: the page's words, selected, reach the clipboard.
    ASFixedRect all{0, 792 << 16, 612 << 16, 0};
    PDTextSelect words = VqPDDocCreateTextSelect(doc->GetPDDoc(), 0, &all);
    ASSERT_NE(words, nullptr);
    doc->SetSelection(VqASAtomFromString("Text"), words, 1);
    vq::ui::SetClipboardText("nothing yet");
    press('c');
    std::string copied;
    ASSERT_TRUE(vq::ui::GetClipboardText(copied));
    EXPECT_EQ(copied.find("Keys everyone knows"), 0u) << copied << " (with ordinary spaces)";

    // Ctrl+S saves the changed document.
    VqPDDocSetInfo(doc->GetPDDoc(), "Title", "Saved by its key", 16);
    ASSERT_TRUE(doc->IsModified());
    press('s');
    EXPECT_FALSE(doc->IsModified());
    EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + pdf.string() + "'").find("Saved by its key"), std::string::npos);

    // Ctrl+P opens the Print dialog.
    bool printShown = false;
    guitest::Script script(93);
    script.Then([] { return guitest::Shown<CVqPrintDlg>(); },
                [&](wxWindow* w) {
                    printShown = true;
                    guitest::Press(w, vq::ui::kIdCancel);
                });
    press('p');
    guitest::WaitWhile([&] { return !script.Done(); });
    EXPECT_TRUE(printShown);

    // Ctrl+F: the caret goes to the find box, and the word typed lands there.
    CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
    status.FindBox()->ChangeValue("");
    window->Canvas()->SetFocus();
    guitest::Settle();
    press('f');
    guitest::Settle();
    person.Text("needle");
    guitest::Settle();
    EXPECT_EQ(status.FindBox()->GetValue().utf8_string(), "needle");
    guitest::KeepScreenshot("VeltoPDF-keys-find");

    // Ctrl with plus and minus, on the main keys and on the keypad.
    window->Canvas()->SetFocus();
    guitest::Settle();
    struct Zoom {
        const char* name;
        int key;
        bool in;
    } const zooms[] = {{"plus", '+', true},
                       {"minus", '-', false},
                       {"equals (plus without Shift)", '=', true},
                       {"keypad plus", WXK_NUMPAD_ADD, true},
                       {"keypad minus", WXK_NUMPAD_SUBTRACT, false}};
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.name);
        const double before = view.GetZoom();
        press(z.key);
        if (z.in)
            EXPECT_GT(view.GetZoom(), before);
        else
            EXPECT_LT(view.GetZoom(), before);
        EXPECT_EQ(status.GetSliderPos(), ZoomToSliderPos(view.GetZoom()));
    }

    // Each step from 12.5% up to 1600% and down again moves the slider's
    // thumb on the screen far enough to be seen.
    wxSlider* slider = status.Slider()->Slider();
    for (int i = 0; i < 20 && view.GetZoom() > 0.126; ++i)
        press('-');
    ASSERT_NEAR(view.GetZoom(), 0.125, 0.001);
    // The screen shows the thumb where it is: painted before it was placed
    // anew, it showed a step behind until the next change.
    std::optional<int> shownOffset;
    for (const bool in : {true, false}) {
        for (int i = 0; i < 20 && (in ? view.GetZoom() < 15.99 : view.GetZoom() > 0.126); ++i) {
            const int from = ThumbStart(slider);
            const int percent = static_cast<int>(view.GetZoom() * 100);
            press(in ? '+' : '-');
            const int moved = ThumbStart(slider) - from;
            const std::string step =
                "from " + std::to_string(percent) + "% to " + std::to_string(static_cast<int>(view.GetZoom() * 100)) + "%";
            EXPECT_GE(in ? moved : -moved, kSeenPixels) << step;
            if (!shownOffset) {
                // The measure the later steps are held to: what the screen
                // shows once it reads the same three times in a row, so a
                // display late with the first step cannot set it.
                std::optional<int> last;
                int same = 0;
                EXPECT_TRUE(guitest::WaitUntil(
                    [&] {
                        const std::optional<int> now = ShownThumbOffset(slider);
                        same = now && now == last ? same + 1 : 0;
                        last = now;
                        return !now || same >= 2;
                    },
                    "the thumb to stand still", 40));
                shownOffset = last;
                continue;
            }
            // A busy machine may show the step late, but not never.
            std::optional<int> shown;
            const bool showed = guitest::WaitUntil(
                [&] {
                    shown = ShownThumbOffset(slider);
                    return !shown || std::abs(*shown - *shownOffset) <= 2;
                },
                "the thumb to show where it is");
            if (shown) {
                EXPECT_NEAR(*shown, *shownOffset, 2) << "the thumb shows elsewhere than it is, " << step;
            }
            // One step never shown is the fault found; the next would only
            // wait as long again.
            if (!showed)
                return;
        }
    }
    EXPECT_NEAR(view.GetZoom(), 0.125, 0.001);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A question answered with Return: the window that had the keys has them
// again, so Ctrl+S saves without a click first.
TEST_F(MainProgramKeys, KeysReachTheDocumentAgainAfterAQuestionAnsweredWithReturn)
{
    vq::ui::SetMessageBoxHook({});
    const fs::path pdf = dir.path() / "asked.pdf";
    std::ofstream(pdf, std::ios::binary) << ThreePagesPdf();
    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    run.ui.Frame()->Raise();
    window->Canvas()->SetFocus();
    ASSERT_TRUE(guitest::WaitWhile([&] { return wxWindow::FindFocus() != window->Canvas(); }));

    wxUIActionSimulator person;
    bool answered = false;
    guitest::Script script(94);
    script.Then(
        []() -> wxWindow* {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal())
                    return d;
            return nullptr;
        },
        [&](wxWindow* w) {
            auto* dialog = static_cast<wxDialog*>(w);
            const std::string title = dialog->GetTitle().utf8_string();
            guitest::WaitWhile([&] {
                const unsigned long d = vqtest::WindowManager::Titled(title, true);
                return !(d && vqtest::WindowManager::Active() == d);
            });
            person.Char(WXK_RETURN);
            guitest::WaitWhile([&] { return dialog->IsModal(); });
            answered = true;
        });
    run.ui.RunAlert(AlertRequest(kAVAlertIconQuestion, "Go on?", "Yes", "No", nullptr));
    ASSERT_TRUE(answered);

    EXPECT_TRUE(guitest::WaitWhile([&] { return wxWindow::FindFocus() != window->Canvas(); }))
        << "the page view did not get the keys back";
    VqPDDocSetInfo(doc->GetPDDoc(), "Title", "Saved after the question", 24);
    ASSERT_TRUE(doc->IsModified());
    person.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(guitest::WaitWhile([&] { return doc->IsModified(); }, 100)) << "Ctrl+S went nowhere";
}

// While it lives every command counts as enabled, and a command sent to a
// frame is noted instead of run: what a key sends, without what it does.
class CommandSpy : public wxEventFilter {
public:
    CommandSpy() { wxEvtHandler::AddFilter(this); }
    ~CommandSpy() override { wxEvtHandler::RemoveFilter(this); }
    CommandSpy(const CommandSpy&) = delete;
    CommandSpy& operator=(const CommandSpy&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            static_cast<wxUpdateUIEvent&>(event).Enable(true);
            return Event_Processed;
        }
        if (event.GetEventType() == wxEVT_MENU) {
            sent.push_back(vq::ui::ProgramId(event.GetId()));
            return Event_Processed;
        }
        return Event_Skip;
    }
    // Presses key with modifiers on the display's keyboard and answers the
    // commands it sent: empty when it sent none. A key that sends nothing
    // is followed by Ctrl+O, which sends its command on every window
    // tried, so the wait ends on what came.
    std::vector<int> Press(int key, int modifiers, int sentinel = 0)
    {
        sent.clear();
        wxUIActionSimulator person;
        person.Char(key, modifiers);
        if (sentinel) {
            person.Char('o', wxMOD_CONTROL);
            guitest::WaitWhile([&] { return std::find(sent.begin(), sent.end(), sentinel) == sent.end(); });
            std::vector<int> before;
            for (int command : sent)
                if (command != sentinel)
                    before.push_back(command);
            return before;
        }
        guitest::WaitWhile([&] { return sent.empty(); });
        guitest::Settle();
        return sent;
    }

    std::vector<int> sent;
};

// The keypad's digits type digits while Num Lock is on; the display starts
// with it off.
class NumLockOn {
public:
    NumLockOn()
    {
        if (!wxGetKeyState(WXK_NUMLOCK)) {
            wxUIActionSimulator().Char(WXK_NUMLOCK);
            mToggled = guitest::WaitWhile([] { return !wxGetKeyState(WXK_NUMLOCK); });
        }
    }
    ~NumLockOn()
    {
        if (mToggled)
            wxUIActionSimulator().Char(WXK_NUMLOCK);
    }
    NumLockOn(const NumLockOn&) = delete;
    NumLockOn& operator=(const NumLockOn&) = delete;

private:
    bool mToggled = false;
};

// Gives window the keyboard's focus; false when it would not take it.
bool FocusOn(wxWindow* window)
{
    if (!window)
        return false;
    window->SetFocus();
    return guitest::WaitWhile([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != window && !(focus && window->IsDescendant(focus));
    });
}

constexpr int kCtrl = wxMOD_CONTROL;
constexpr int kCtrlShift = wxMOD_CONTROL | wxMOD_SHIFT;
constexpr const char* kHomeTab = "AVRibbon:Categories:Home";
constexpr const char* kInsertTab = "AVRibbon:Categories:Insert";

// A key and the command it sends: a fixed command, or that of a plug-in's
// element (category, panel, element).
struct KeyRow {
    const char* name;
    int key;
    int modifiers;
    int command;
    const char* category = nullptr;
    const char* panel = nullptr;
    const char* element = nullptr;
};

const KeyRow kProgramKeys[] = {
    {"Ctrl+O opens", 'o', kCtrl, 57601},
    {"Ctrl+S saves", 's', kCtrl, 57603},
    {"Ctrl+Shift+S saves as", 's', kCtrlShift, 57604},
    {"Ctrl+P prints", 'p', kCtrl, 57607},
    {"Ctrl+C copies", 'c', kCtrl, 57634},
    {"Ctrl+F finds", 'f', kCtrl, 33091},
    {"Ctrl+Z undoes", 'z', kCtrl, 57643},
    {"Ctrl+Y redoes", 'y', kCtrl, 57644},
    {"Ctrl+Shift+Z redoes", 'z', kCtrlShift, 57644},
    {"Ctrl+T: Copy Text", 't', kCtrl, 33094},
    {"Ctrl+G: Page Area Snapshot", 'g', kCtrl, 33095},
    {"Ctrl+E: Edit Text and Images", 'e', kCtrl, 33096},
    {"Ctrl+L: Edit Links, named before the Link button's", 'l', kCtrl, 33097},
    {"Ctrl+J: Zoom In", 'j', kCtrl, 33013},
    {"Ctrl+K: Zoom Out", 'k', kCtrl, 33014},
    {"Ctrl+0: Fit Page", '0', kCtrl, 33022},
    {"Ctrl+1: Actual Size", '1', kCtrl, 33021},
    {"Ctrl+2: Fit Width", '2', kCtrl, 33023},
    {"Ctrl+3: Single", '3', kCtrl, 32887},
    {"Ctrl+4: Continuous", '4', kCtrl, 32888},
    {"Ctrl+5: Facing", '5', kCtrl, 32890},
    {"Ctrl+6: Facing Continuous", '6', kCtrl, 32889},
    {"Ctrl+keypad 3: Single", WXK_NUMPAD3, kCtrl, 32887},
    {"Ctrl+keypad 0: Fit Page", WXK_NUMPAD0, kCtrl, 33022},
    {"Ctrl+plus zooms in", '+', kCtrl, 32867},
    {"Ctrl+minus zooms out", '-', kCtrl, 32869},
    {"Ctrl+B: Bookmark", 'b', kCtrl, 0, kInsertTab, "AVRibbon:Panel:BookmarkLink", "AVRibbon:Insert:Bookmark"},
    {"Ctrl+N: Create PDF", 'n', kCtrl, 0, kHomeTab, "AVRibbon:Panel:Convert", "AVRibbon:Panel:Convert:Create"},
    {"Ctrl+Shift+N: Combine Files", 'n', kCtrlShift, 0, kHomeTab, "AVRibbon:Panel:Convert",
     "AVRibbon:Panel:Convert:Combine"},
    {"Ctrl+Shift+I: Insert pages", 'i', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:Insert"},
    {"Ctrl+Shift+D: Delete pages", 'd', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:Delete"},
    {"Ctrl+Shift+E: Extract pages", 'e', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:Extract"},
    {"Ctrl+Shift+R: Rotate pages", 'r', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:Rotate"},
    {"Ctrl+Shift+P: Split", 'p', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:Split"},
    {"Ctrl+Shift+T: Crop", 't', kCtrlShift, 0, kInsertTab, "AVRibbon:Panel:PageEdit",
     "AVRibbon:Panel:PageEdit:CropTool"},
};

TEST_F(MainProgramKeys, EveryKeyTheProgramNamesSendsItsCommandWhereverTheFocusIs)
{
    guitest::InstallPlugIns(dir.path(), {"V5Bookmarks", "V5CreatePDF", "V5Links", "V5PageEdit"});
    const fs::path pdf = dir.path() / "keys.pdf";
    std::ofstream(pdf, std::ios::binary) << ThreePagesPdf();
    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    run.ui.Frame()->Raise();
    CVqAVRibbonBar& ribbon = run.app.AppFrame().Ribbon();
    const auto commandOf = [&](const KeyRow& row) {
        if (!row.element)
            return row.command;
        using vq::hft::VqASAtomFromString;
        const AVRibbonElement e = ribbon.GetPanelElement(
            VqASAtomFromString(row.category), VqASAtomFromString(row.panel), VqASAtomFromString(row.element));
        return e ? static_cast<int>(e->commandId) : -1;
    };
    const NumLockOn numLock;

    // The whole table from the page.
    {
        ASSERT_TRUE(FocusOn(window->Canvas()));
        CommandSpy spy;
        for (const KeyRow& row : kProgramKeys) {
            SCOPED_TRACE(row.name);
            const int command = commandOf(row);
            ASSERT_GT(command, 0) << "the plug-in's element is missing";
            EXPECT_EQ(spy.Press(row.key, row.modifiers), std::vector<int>{command});
        }
    }

    // Some of each kind from a pane's tree (a native widget with keys of its
    // own), from a check box of the ribbon, and from the find box, which
    // keeps the keys it edits with.
    ASSERT_TRUE(guitest::WaitWhile([&] {
        return !run.app.AppFrame().Ribbon().GetPanelElement(VqASAtomFromString(kHomeTab),
                                                            VqASAtomFromString("AVRibbon:Panel:ShowHide"),
                                                            VqASAtomFromString("VqBookmarks"));
    }));
    const AVRibbonElement bookmarks = ribbon.GetPanelElement(
        VqASAtomFromString(kHomeTab), VqASAtomFromString("AVRibbon:Panel:ShowHide"), VqASAtomFromString("VqBookmarks"));
    run.Send(static_cast<int>(bookmarks->commandId));
    wxWindow* tree = nullptr;
    ASSERT_TRUE(guitest::WaitWhile([&] {
        tree = wxWindow::FindWindowByName("bookmarks-tree");
        return !(tree && tree->IsShownOnScreen());
    })) << "the bookmarks pane did not show";
    wxWindow* check = vq::ui::FindRibbonControl(run.ui.Frame()->Ribbon(), static_cast<int>(bookmarks->commandId));
    ASSERT_NE(dynamic_cast<wxCheckBox*>(check), nullptr);
    const char* const some[] = {"Ctrl+O opens", "Ctrl+Shift+S saves as", "Ctrl+Z undoes", "Ctrl+Y redoes",
                                "Ctrl+F finds", "Ctrl+T: Copy Text", "Ctrl+3: Single", "Ctrl+B: Bookmark"};
    const struct {
        const char* name;
        wxWindow* window;
    } places[] = {{"the bookmarks tree", tree}, {"the ribbon's check box", check}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(FocusOn(place.window));
        CommandSpy spy;
        for (const KeyRow& row : kProgramKeys) {
            if (std::find_if(std::begin(some), std::end(some), [&](const char* n) { return std::string(n) == row.name; }) ==
                std::end(some))
                continue;
            SCOPED_TRACE(row.name);
            EXPECT_EQ(spy.Press(row.key, row.modifiers), std::vector<int>{commandOf(row)});
        }
    }
    {
        SCOPED_TRACE("the find box");
        run.app.AppFrame().StatusBar().ShowFindBox();
        ASSERT_TRUE(FocusOn(run.ui.StatusBarUi()->FindBox()));
        CommandSpy spy;
        const struct {
            const char* name;
            int key;
            int modifiers;
        } kept[] = {{"Ctrl+Z", 'z', kCtrl},      {"Ctrl+Y", 'y', kCtrl}, {"Ctrl+Shift+Z", 'z', kCtrlShift},
                    {"Ctrl+C", 'c', kCtrl},      {"Ctrl+A", 'a', kCtrl}, {"a letter", 'w', 0},
                    {"Ctrl+Left", WXK_LEFT, kCtrl}};
        for (const auto& k : kept) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(spy.Press(k.key, k.modifiers, 57601), std::vector<int>{}) << "the box's key went to the frame";
        }
        EXPECT_EQ(spy.Press('s', kCtrlShift), std::vector<int>{57604});
        EXPECT_EQ(spy.Press('3', kCtrl), std::vector<int>{32887});
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

// The Open dialog from the page's keys is the Open dialog, beside the
// document; and an edit the Undo list shows goes and comes back with
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z while the keys are on the page.
TEST_F(MainProgramKeys, CtrlOOpensBesideTheDocumentAndCtrlZYUndoAndRedoFromThePage)
{
    const fs::path folder = dir.path() / "documents";
    fs::create_directories(folder);
    const fs::path pdf = folder / "edited.pdf";
    std::ofstream(pdf, std::ios::binary) << ThreePagesPdf();
    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    run.ui.Frame()->Raise();
    ASSERT_TRUE(FocusOn(window->Canvas()));
    wxUIActionSimulator person;

    std::optional<vq::ui::FileDialogOptions> asked;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>&) {
        asked = o;
        return false;
    });
    person.Char('o', wxMOD_CONTROL);
    ASSERT_TRUE(guitest::WaitWhile([&] { return !asked; })) << "Ctrl+O opened nothing";
    EXPECT_EQ(asked->title, "Open");
    EXPECT_FALSE(asked->save);
    EXPECT_EQ(fs::path(asked->folder), folder) << "not beside the document";
    vq::ui::SetFileDialogHook({});

    // The edit: the document opens on facing pages from now on.
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc->GetPDDoc()));
    const ASAtom layout = VqASAtomFromString("PageLayout");
    const CosObj facing = VqCosNewName(VqPDDocGetCosDoc(doc->GetPDDoc()), 0, VqASAtomFromString("TwoColumnLeft"));
    CVqAVUndoManager& undo = doc->GetUndoManager();
    undo.BeginGroup("Page layout");
    undo.AddCosDictEntryStep(catalog, layout, facing);
    VqCosDictPut(catalog, layout, facing);
    undo.CloseGroup();
    const auto laidOut = [&] { return VqCosObjGetType(VqCosDictGet(catalog, layout)) == CosName; };
    ASSERT_TRUE(laidOut());
    const vq::ui::KitElement* undoButton = run.app.AppFrame().Ribbon().FindById(57643);
    ASSERT_NE(undoButton, nullptr);
    EXPECT_EQ(undoButton->UndoActions(), std::vector<std::string>{"Page layout"});
    ASSERT_TRUE(FocusOn(window->Canvas()));

    const struct {
        const char* name;
        int key;
        int modifiers;
        bool edited;  // after the key
    } steps[] = {{"Ctrl+Z", 'z', wxMOD_CONTROL, false},
                 {"Ctrl+Y", 'y', wxMOD_CONTROL, true},
                 {"Ctrl+Z again", 'z', wxMOD_CONTROL, false},
                 {"Ctrl+Shift+Z", 'z', wxMOD_CONTROL | wxMOD_SHIFT, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        person.Char(step.key, step.modifiers);
        EXPECT_TRUE(guitest::WaitWhile([&] { return laidOut() != step.edited; })) << "the key went nowhere";
        EXPECT_EQ(wxWindow::FindFocus(), window->Canvas()) << "the page lost the keys";
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

// The frame's keys with no document left: the last tab closed with the
// mouse on its close button, Ctrl+O still opens the Open dialog, and so it
// does after a click in the empty grey area.
TEST_F(MainProgramKeys, CtrlOOpensAfterTheLastTabIsClosedByItsCloseButton)
{
    const fs::path pdf = dir.path() / "only.pdf";
    std::ofstream(pdf, std::ios::binary) << ThreePagesPdf();
    ProgramRun run(dir.path(), {pdf});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    run.ui.Frame()->Raise();
    ASSERT_TRUE(FocusOn(window->Canvas()));
    ASSERT_TRUE(guitest::ClickTabCloseButton(run.ui.Frame()->Documents(), window));
    wxUIActionSimulator person;
    ASSERT_TRUE(guitest::WaitWhile([&] { return run.app.ActiveDocument() != nullptr; })) << "the tab did not close";
    guitest::Settle();
    int opened = 0;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>&) {
        opened += o.title == "Open";
        return false;
    });
    person.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(guitest::WaitWhile([&] { return opened == 0; }, 100)) << "Ctrl+O went nowhere after the close";

    // A click in the grey area where documents show keeps the keys there.
    wxWindow* area = run.ui.Frame()->Documents();
    person.MouseMove(area->ClientToScreen(wxPoint(area->GetClientSize().x / 2, area->GetClientSize().y / 2)));
    guitest::Settle();
    person.MouseClick();
    guitest::Settle();
    person.Char('o', wxMOD_CONTROL);
    EXPECT_TRUE(guitest::WaitWhile([&] { return opened < 2; }, 100)) << "Ctrl+O went nowhere after the click";
    vq::ui::SetFileDialogHook({});
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

// Formwise's keys, each to its command, with the keys on the form.
TEST_F(MainProgramKeys, EveryFormwiseKeySendsItsCommandFromTheForm)
{
    const fs::path form = Copy("forms/form.pdf", dir.path() / "form.pdf");
    guitest::FormwiseRun run({form});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(guitest::WaitWhile([&] { return !run.AllOpen() || run.TabCount() != 1; }));
    run.ui.Frame()->Raise();
    CChildView* view = run.ViewOf(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(FocusOn(view->ControlWindow()->PageWindow()->Canvas()));
    const NumLockOn numLock;
    const struct {
        const char* name;
        int key;
        int modifiers;
        int command;
    } rows[] = {
        {"Ctrl+S saves", 's', kCtrl, kFwCmdSave},
        {"Ctrl+W closes", 'w', kCtrl, kFwCmdClose},
        {"Ctrl+P prints", 'p', kCtrl, kFwCmdPrint},
        {"Ctrl+H: Hand", 'h', kCtrl, kFwCmdHand},
        {"Ctrl+T: Copy Text", 't', kCtrl, kFwCmdCopyText},
        {"Ctrl+J: Zoom In", 'j', kCtrl, kFwCmdZoomIn},
        {"Ctrl+K: Zoom Out", 'k', kCtrl, kFwCmdZoomOut},
        {"Ctrl+R: Edit Form Fields", 'r', kCtrl, kFwCmdEditFormFields},
        {"Ctrl+F: Find", 'f', kCtrl, kFwCmdFind},
        {"Ctrl+0: Fit Page", '0', kCtrl, kFwCmdFitPage},
        {"Ctrl+1: Actual Size", '1', kCtrl, kFwCmdActualSize},
        {"Ctrl+2: Fit Width", '2', kCtrl, kFwCmdFitWidth},
        {"Ctrl+3: Single", '3', kCtrl, kFwCmdSingle},
        {"Ctrl+4: Continuous", '4', kCtrl, kFwCmdContinuous},
        {"Ctrl+5: Facing Continuous", '5', kCtrl, kFwCmdFacingContinuous},
        {"Ctrl+6: Facing", '6', kCtrl, kFwCmdFacing},
        {"Ctrl+keypad 0", WXK_NUMPAD0, kCtrl, kFwCmdFitPage},
        {"Ctrl+keypad 1", WXK_NUMPAD1, kCtrl, kFwCmdActualSize},
        {"Ctrl+keypad 2", WXK_NUMPAD2, kCtrl, kFwCmdFitWidth},
        {"Ctrl+keypad 3", WXK_NUMPAD3, kCtrl, kFwCmdSingle},
        {"Ctrl+keypad 4", WXK_NUMPAD4, kCtrl, kFwCmdContinuous},
        {"Ctrl+keypad 5", WXK_NUMPAD5, kCtrl, kFwCmdFacingContinuous},
        {"Ctrl+keypad 6", WXK_NUMPAD6, kCtrl, kFwCmdFacing},
        {"Alt+Right: Next View", WXK_RIGHT, wxMOD_ALT, kFwCmdNextView},
        {"Alt+Left: Previous View", WXK_LEFT, wxMOD_ALT, kFwCmdPreviousView},
        {"Ctrl+Page Down: Next Page", WXK_PAGEDOWN, kCtrl, kFwCmdNextPage},
        {"Ctrl+Page Up: Previous Page", WXK_PAGEUP, kCtrl, kFwCmdPreviousPage},
        {"Ctrl+Shift+Page Up: First Page", WXK_PAGEUP, kCtrlShift, kFwCmdFirstPage},
        {"Ctrl+Shift+Up: First Page", WXK_UP, kCtrlShift, kFwCmdFirstPage},
        {"Ctrl+Shift+Page Down: Last Page", WXK_PAGEDOWN, kCtrlShift, kFwCmdLastPage},
        {"Ctrl+Shift+Down: Last Page", WXK_DOWN, kCtrlShift, kFwCmdLastPage},
        {"Ctrl+Alt+Shift+F1: About", WXK_F1, wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT, kFwCmdAbout},
    };
    CommandSpy spy;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(spy.Press(row.key, row.modifiers), std::vector<int>{row.command});
    }
}

}  // namespace
