// The keys everyone knows, typed on the display's keyboard under a real
// window manager: Ctrl+C copies the text selection, Ctrl+S saves, Ctrl+P
// opens Print, Ctrl+F puts the caret in the find box so what is typed next
// lands there, and Ctrl with plus, minus and the keypad's plus and minus
// zooms with the status bar's slider taking each zoom, its thumb moving in
// sight at every step (the find box with its typed word kept as
// build-asan/screenshots/VeltoPDF-keys-find.png); and the keys reach the
// document again once a question is answered with Return.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>


#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/ui/CVqPrintDlg.h"
#include "host/viewer/CVqAVAlert.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "platform/ui/VqUiServices.h"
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
                guitest::Settle();
                shownOffset = ShownThumbOffset(slider);
                continue;
            }
            // A busy machine may show the step late, but not never.
            std::optional<int> shown;
            guitest::WaitUntil(
                [&] {
                    shown = ShownThumbOffset(slider);
                    return !shown || std::abs(*shown - *shownOffset) <= 2;
                },
                "the thumb to show where it is");
            if (shown)
                EXPECT_NEAR(*shown, *shownOffset, 2) << "the thumb shows elsewhere than it is, " << step;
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

}  // namespace
