// The pages pane in the program's own windows: shown by the Pages check
// box, thumbnails 1 and 2 chosen with the display's mouse and dragged onto
// the right half of thumbnail 4; Undo, the same drag again, and the saved
// file as poppler and qpdf read it. Opened the first time in a run on page
// 100 of a long file, it shows that page's thumbnail, two or three a row.

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <wx/uiaction.h>

#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/PageEditProgram.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

// Six pages, page n showing "Marker n" large.
std::string SixPagePdf()
{
    return vqtest::HelveticaPagesPdf(6, [](int n) {
        return "BT /F1 60 Tf 60 600 Td (Marker " + std::to_string(n) + ") Tj ET 0 0 1 rg 60 100 " +
               std::to_string(80 * n) + " 300 re f";
    });
}

// The pane's list window, shown.
wxWindow* PagesList()
{
    std::vector<wxWindow*> pending(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        if (w->GetName() == "Thumbnails" && w->IsShownOnScreen())
            return w;
        for (wxWindow* child : w->GetChildren())
            pending.push_back(child);
    }
    return nullptr;
}

// Where the list lays out item's 96-pixel thumbnail, on the screen: icons
// of size + 10 across and size + 30 down, 5 pixels in.
wxPoint ThumbnailPoint(wxWindow* list, int item, double across)
{
    const int size = 96;
    const int columns = std::max(1, list->GetClientSize().x / (size + 10));
    const int left = (item % columns) * (size + 10) + 5;
    const int top = (item / columns) * (size + 30) + 5;
    return list->ClientToScreen(wxPoint(left + static_cast<int>(across * size), top + size / 2));
}

// Whether item's thumbnail stands wholly in the list's window as it shows
// now: rows of size + 30 from the scroll bar's position.
bool ThumbnailInSight(wxWindow* list, int item)
{
    const int size = 96;
    const wxSize client = list->GetClientSize();
    const int columns = std::max(1, client.x / (size + 10));
    const int top = (item / columns) * (size + 30) + 5 - list->GetScrollPos(wxVERTICAL);
    return top >= 0 && top + size <= client.y;
}

class MainProgramPagesPane : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5PageEdit"});
        std::ofstream(file, std::ios::binary) << SixPagePdf();
    }
    // Thumbnail 1 clicked, thumbnail 2 Control-clicked, then both dragged
    // from 2 onto the right half of 4; with a picture name the screen is
    // kept while the marker shows.
    static void DragOneAndTwoAfterFour(wxWindow* list, const std::string& picture)
    {
        wxUIActionSimulator person;
        person.MouseMove(ThumbnailPoint(list, 0, 0.5));
        guitest::Settle();
        person.MouseClick();
        guitest::Settle();
        person.MouseMove(ThumbnailPoint(list, 1, 0.5));
        guitest::Settle();
        person.KeyDown(WXK_CONTROL);
        person.MouseClick();
        person.KeyUp(WXK_CONTROL);
        guitest::Settle();
        person.MouseDown();
        guitest::Settle();
        const wxPoint from = ThumbnailPoint(list, 1, 0.5), to = ThumbnailPoint(list, 3, 0.8);
        for (int step = 1; step <= 6; ++step) {
            person.MouseMove(from + (to - from) * step / 6);
            guitest::Settle();
        }
        if (!picture.empty()) {
            guitest::Settle();
            EXPECT_TRUE(guitest::KeepScreenshotShowing(picture));
        }
        person.MouseUp();
        guitest::Settle();
    }
    fs::path file = dir.path() / "six.pdf";
};

TEST_F(MainProgramPagesPane, DraggedThumbnailsMoveTheirPagesWithOneUndo)
{
    if (vqtest::CommandOutput("qpdf --version 2>/dev/null").empty())
        GTEST_SKIP() << "qpdf is not installed";
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqThumbnails"));
    guitest::Settle();
    wxWindow* list = PagesList();
    ASSERT_NE(list, nullptr);
    // Thumbnails are drawn at idle time.
    for (int i = 0; i < 40; ++i)
        guitest::Settle();

    DragOneAndTwoAfterFour(list, "VeltoPDF-pages-pane");
    // The host empties the undo history at every save: Undo comes first.
    s.run.Send(57643);
    guitest::Settle();
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    DragOneAndTwoAfterFour(list, "");
    ASSERT_TRUE(s.Save());
    const std::string said = vqtest::CommandOutput("qpdf --check '" + file.string() + "' 2>&1; echo exit $?");
    EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
    EXPECT_EQ(guitest::Markers(file), (std::vector<int>{3, 4, 1, 2, 5, 6}));
}

// The navigation bar as wide as a person left it: two or three thumbnails
// a row. The pane opens for the first time in the run on page 100.
TEST_F(MainProgramPagesPane, OpensFirstOnTheCurrentPageHoweverManyStandInARow)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << vqtest::HelveticaPagesPdf(352, [](int n) {
               return "BT /F1 60 Tf 60 600 Td (Marker " + std::to_string(n) + ") Tj ET";
           });
    const struct {
        const char* name;
        int barWidth;
        int columns;
    } cases[] = {{"two a row", 240, 2}, {"three a row", 360, 3}};
    struct Restore {
        std::string settings = std::getenv("VELTOPDF_CONFIG_DIR") ? std::getenv("VELTOPDF_CONFIG_DIR") : "";
        ~Restore() { setenv("VELTOPDF_CONFIG_DIR", settings.c_str(), 1); }
    } const restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings of its own: a run leaves the bar's width for the next.
        const fs::path own = dir.path() / (std::string("settings-") + std::to_string(c.columns));
        fs::create_directories(own);
        setenv("VELTOPDF_CONFIG_DIR", own.c_str(), 1);
        CommentSession s(dir.path(), file);
        ASSERT_TRUE(s.Ready());
        s.run.ui.Frame()->Docking().GetPane("navigationbar").BestSize(c.barWidth, 400).MinSize(c.barWidth, 100);
        s.View().GoTo(99);
        s.Repaint();
        s.ShowTab("AVRibbon:Categories:Home");
        ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqThumbnails"));
        wxWindow* list = guitest::WaitForWindow([] { return PagesList(); }, "the pages pane");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(guitest::WaitUntilPlaced({list}, "the pages pane"));
        EXPECT_TRUE(guitest::WaitUntil(
            [&] { return list->GetClientSize().x / 106 == c.columns && ThumbnailInSight(list, 99); },
            "page 100's thumbnail in sight"))
            << list->GetClientSize().x / 106 << " a row, scrolled to " << list->GetScrollPos(wxVERTICAL);
        guitest::KeepScreenshot(std::string("VeltoPDF-pages-first-") + (c.columns == 2 ? "two" : "three"));
    }
}

}  // namespace
