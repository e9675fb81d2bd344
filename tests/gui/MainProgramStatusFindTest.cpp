// The status bar, the find bar and the navigation and review bars in the
// program's own windows over the real core and renderer: the page box
// follows the page with its Roman label and takes a typed page, the slider
// zooms, the find box finds a word and shows it (kept as
// build-asan/screenshots/VeltoPDF-status-find.png), and panes added through
// the table slots, as a plug-in adds them, dock into both bars
// (VeltoPDF-bars.png); a page whose resources are named beyond what an atom
// holds shows its text, and the find box finds it (VeltoPDF-long-names.png).

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/aui/auibook.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "host/viewer/ui/CVqAVBarsUi.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LongNamesPdf.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

// Twenty pages labelled in Roman numerals; "needle" only on the seventh.
fs::path RomanPdf(const fs::path& folder)
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < 20; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >>] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 20 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 20; ++i) {
        const std::string extra = i == 6 ? " 0 -30 Td (A needle is hidden on this page.) Tj" : "";
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
        b.Stream(11 + 2 * i, "",
                 "BT /F1 24 Tf 72 700 Td (Chapter " + std::to_string(i + 1) +
                     ") Tj 0 -40 Td /F1 14 Tf (The quick brown fox jumps over the lazy dog.) Tj" + extra + " ET");
    }
    b.Section("/Root 1 0 R");
    const fs::path file = folder / "roman.pdf";
    std::ofstream(file, std::ios::binary) << b.Bytes();
    return file;
}

struct RomanRun {
    explicit RomanRun(const fs::path& home) : run(home, {RomanPdf(home)}) {}
    CVqAVDoc* Doc() { return run.app.ActiveDocument(); }
    CVqAVPageView& View() { return *Doc()->GetPageView(); }
    CVqAVStatusBarUi& Status() { return *run.ui.StatusBarUi(); }

    ProgramRun run;
};

using MainProgramStatusFind = ProgramFixture;

TEST_F(MainProgramStatusFind, ThePageBoxTheSliderAndTheFindBoxWorkOnARealDocument)
{
    RomanRun r(dir.path());
    ASSERT_TRUE(r.run.started);
    ASSERT_NE(r.Doc(), nullptr);
    CVqAVStatusBarUi& status = r.Status();
    EXPECT_TRUE(r.run.ui.Frame()->GetStatusBar()->IsShown());
    EXPECT_EQ(status.GetPageText(), "i (1 of 20)");

    r.View().GoToPage(2);
    guitest::Settle();
    EXPECT_EQ(status.GetPageText(), "iii (3 of 20)");

    // A typed label number, then a typed page number.
    status.PageBoxWindow()->Entry()->ChangeValue("7 (3 of 20)");
    r.run.Send(kCmdPageBox);
    EXPECT_EQ(r.View().GetPageNum(), 6);
    EXPECT_EQ(status.GetPageText(), "vii (7 of 20)");
    status.PageBoxWindow()->Entry()->ChangeValue("12");
    r.run.Send(kCmdPageBox);
    EXPECT_EQ(r.View().GetPageNum(), 11);
    EXPECT_EQ(status.GetPageText(), "xii (12 of 20)");

    // The slider's thumb zooms; its buttons step.
    status.Slider()->Slider()->SetValue(505);
    status.Slider()->SetPressedPart(vq::ui::kZoomSliderThumb);
    r.run.Send(kCmdZoomSlider);
    EXPECT_DOUBLE_EQ(r.View().GetZoom(), 1.0);
    r.run.Send(kCmdZoomStepIn);
    EXPECT_DOUBLE_EQ(r.View().GetZoom(), 1.25);
    EXPECT_EQ(status.GetSliderPos(), ZoomToSliderPos(1.25));
    r.run.ui.UpdateCommands();
    guitest::Settle();
    EXPECT_EQ(status.ZoomButton()->GetLabel(), "125%");

    // The find box shows with the document; Enter finds the word.
    ASSERT_TRUE(status.FindGroup()->IsShown());
    r.View().GoToPage(0);
    guitest::Settle();
    status.FindBox()->ChangeValue("needle");
    r.run.Send(kCmdFindBox);
    const CVqAVFindText::Hit& hit = r.run.app.AppFrame().Find().LastHit();
    EXPECT_EQ(hit.page, 6);
    EXPECT_EQ(hit.text, "needle");
    EXPECT_EQ(r.View().GetPageNum(), 6);
    guitest::Settle();
    EXPECT_EQ(status.GetPageText(), "vii (7 of 20)");
    guitest::KeepScreenshot("VeltoPDF-status-find");
    EXPECT_TRUE(messages.empty()) << messages.front();

    // "Find Text" hides the find box; Find shows it again with its hint.
    r.run.Send(kCmdFindHide);
    EXPECT_FALSE(status.FindGroup()->IsShown());
    EXPECT_FALSE(r.run.ui.Frame()->GetStatusBar()->GetStatusWidth(CVqAVStatusBarUi::kFindPane));
    r.run.Send(kCmdFind);
    EXPECT_TRUE(status.FindGroup()->IsShown());
    guitest::Settle();

    // Hiding the status bar, and back.
    r.run.Send(kCmdStatusBar);
    EXPECT_FALSE(r.run.ui.Frame()->GetStatusBar()->IsShown());
    r.run.Send(kCmdStatusBar);
    EXPECT_TRUE(r.run.ui.Frame()->GetStatusBar()->IsShown());
}

// A page whose font, form and other resources have names of 140 bytes:
// the view draws its text, and the find box finds the page's words and
// the form's.
TEST_F(MainProgramStatusFind, APageOfResourcesNamedBeyondAnAtomShowsAndFindsItsText)
{
    const fs::path file = dir.path() / "issue-names.pdf";
    std::ofstream(file, std::ios::binary) << vqtest::LongNamesPdf(140);
    ProgramRun run(dir.path(), {file});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(view, nullptr);
    // Only the text is black: the fills, the shading and the image are
    // coloured.
    const auto textShows = [](const wxImage& shot) {
        int dark = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                dark += shot.GetRed(x, y) < 60 && shot.GetGreen(x, y) < 60 && shot.GetBlue(x, y) < 60;
        return dark > 400;
    };
    EXPECT_TRUE(guitest::WaitForScreen(textShows, "the page's text", view->Canvas()->GetScreenRect()));
    CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
    ASSERT_TRUE(status.FindGroup()->IsShown());
    for (const char* words : {"inside a form", "Issue 6151"}) {
        SCOPED_TRACE(words);
        status.FindBox()->ChangeValue(words);
        run.Send(kCmdFindBox);
        const CVqAVFindText::Hit& hit = run.app.AppFrame().Find().LastHit();
        EXPECT_EQ(hit.page, 0);
        EXPECT_EQ(hit.text, words);
    }
    guitest::KeepScreenshot("VeltoPDF-long-names");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A search reads the document and nothing else: Exit asks no question and
// the file keeps every byte (it once made an empty outline, and a Yes to
// "Save changes?" wrote it).
TEST_F(MainProgramStatusFind, ASearchLeavesTheDocumentAsItWas)
{
    const fs::path file = RomanPdf(dir.path());
    const std::string before = vqtest::CommandOutput("cat '" + file.string() + "' | md5sum");
    {
        guitest::ProgramRun run(dir.path(), {file});
        ASSERT_TRUE(run.started);
        CVqAVDoc* doc = run.app.ActiveDocument();
        ASSERT_NE(doc, nullptr);
        CVqAVStatusBarUi& status = *run.ui.StatusBarUi();
        ASSERT_TRUE(status.FindGroup()->IsShown());
        status.FindBox()->ChangeValue("needle");
        run.Send(kCmdFindBox);
        ASSERT_EQ(run.app.AppFrame().Find().LastHit().page, 6);
        EXPECT_FALSE(doc->IsModified());
        run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle();
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(vqtest::CommandOutput("cat '" + file.string() + "' | md5sum"), before);
}

TEST_F(MainProgramStatusFind, PanesAddedThroughTheSlotsDockInBothBars)
{
    RomanRun r(dir.path());
    ASSERT_TRUE(r.run.started);
    wxWindow* frame = r.run.ui.Frame();
    using namespace vq::hft;
    const auto pane = [frame](const char* text, unsigned long colour) {
        auto* p = new wxPanel(frame, wxID_ANY);
        p->SetBackgroundColour(wxColour(colour));
        new wxStaticText(p, wxID_ANY, text, wxPoint(8, 8));
        return p;
    };
    const AVOutlookBar nav = VqAVAppGetOutlookBar();
    ASSERT_NE(nav, nullptr);
    const AVOutlookBarPane pages = VqAVOutlookBarAddPane(nav, VqASAtomFromString("FakePages"),
                                                         pane("Fake pages pane", 0xE8F0FF), "Pages", nullptr);
    const AVOutlookBarPane marks = VqAVOutlookBarAddPane(nav, VqASAtomFromString("FakeMarks"),
                                                         pane("Fake bookmarks pane", 0xE8FFE8), "Bookmarks", nullptr);
    ASSERT_TRUE(pages && marks);
    CVqAVBarsUi& bars = *r.run.ui.BarsUi();
    EXPECT_FALSE(r.run.ui.Frame()->Docking().GetPane(bars.Navigation()).IsShown()) << "tabs start hidden";
    VqAVOutlookBarActivatePane(nav, marks, 1);
    VqAVOutlookBarActivatePane(nav, pages, 1);
    EXPECT_TRUE(r.run.ui.Frame()->Docking().GetPane(bars.Navigation()).IsShown());
    EXPECT_EQ(bars.Navigation()->GetPageCount(), 2u);
    EXPECT_EQ(bars.Navigation()->GetPageText(0), "Pages") << "in the order they were added";

    const AVReviewBar review = VqAVAppGetReviewBar();
    wxWindow* comments = pane("Fake comments pane", 0xFFF4E0);
    const AVReviewBarPane c =
        VqAVReviewBarAddPane(review, VqASAtomFromString("FakeComments"), comments, "Comments", nullptr);
    wxWindow* files = pane("Fake attachments pane", 0xF4E8FF);
    const AVReviewBarPane a =
        VqAVReviewBarAddPane(review, VqASAtomFromString("FakeFiles"), files, "Attachments", nullptr);
    ASSERT_TRUE(c && a);
    EXPECT_EQ(VqAVReviewBarAddPane(review, VqASAtomFromString("FakeComments"), files, "Again", nullptr), c);
    VqAVReviewBarShowPane(review, c, 1);
    VqAVReviewBarShowPane(review, a, 1);
    EXPECT_TRUE(r.run.ui.Frame()->Docking().GetPane(comments).IsShown());
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-bars");

    VqAVOutlookBarActivatePane(nav, pages, 0);
    VqAVOutlookBarActivatePane(nav, marks, 0);
    EXPECT_FALSE(r.run.ui.Frame()->Docking().GetPane(bars.Navigation()).IsShown()) << "the last tab went";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
