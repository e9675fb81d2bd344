// Scrolling a page taller than the window in the single-page layout: Down
// on the display's keyboard, Page Down and the wheel each show every row of
// the page, its foot included, in order, before they turn to the next page
// (the page's foot kept as build-asan/screenshots/VeltoPDF-page-foot.png).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <wx/statusbr.h>

#include "tests/gui/CommentToolCheck.h"
#include "tests/support/WindowManager.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;
class MainProgramWholePages : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    vqtest::WindowManager wm;
};

// Two pages 612 by 1600 points, each with a black bar along its foot.
std::string TallPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 1600] /Contents 5 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 1600] /Contents 5 0 R >>");
    b.Stream(5, "", "0 g 0 0 612 20 re f");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// What one step showed of the first page: its rows from top to bottom.
struct Shown {
    int top = 0;
    int bottom = 0;
};

// The canvas's top in the frame's client area, from the windows' own
// places (the toolkit's screen origins of child windows can lag a move).
int CanvasTopInFrame(CommentSession& s)
{
    int top = 0;
    for (wxWindow* w = s.Canvas(); w && w != s.run.ui.Frame(); w = w->GetParent())
        top += w->GetPosition().y;
    return top;
}

// How much of the view's canvas the user sees: down to the foot of the
// frame's client area (the status bar lies below it) and the screen's,
// whichever comes first.
int VisibleHeight(CommentSession& s)
{
    wxFrame* frame = s.run.ui.Frame();
    const int top = CanvasTopInFrame(s);
    int bottom = std::min(top + s.Canvas()->GetClientSize().y, frame->GetClientSize().y);
    bottom = std::min(bottom, wxGetDisplaySize().y - frame->ClientToScreen(wxPoint(0, 0)).y);
    return bottom - top;
}

// Steps through the first page until the view turns to the second and
// returns what each step showed of the first.
std::vector<Shown> StepThrough(CommentSession& s, const std::function<void()>& step)
{
    CVqAVPageView& view = s.View();
    view.GoToPage(0);
    s.Repaint();
    std::vector<Shown> shown;
    for (int i = 0; i < 400 && view.CurrentPage() == 0; ++i) {
        const PageViewPage& r = *view.Record(0);
        const AVDevPoint scroll = view.GetScrollPosition();
        const int height = VisibleHeight(s);
        shown.push_back({scroll.y - r.y, scroll.y - r.y + height});
        step();
    }
    return shown;
}

void ExpectWholePage(const std::vector<Shown>& shown, int pageHeight, const char* how)
{
    SCOPED_TRACE(how);
    ASSERT_GT(shown.size(), 2u) << "the page turned at once";
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].top, shown[i - 1].top) << "step " << i << " went back";
        EXPECT_LE(shown[i].top, shown[i - 1].bottom) << "step " << i << " skipped rows";
    }
    EXPECT_LE(shown.front().top, 0) << "the page's head was not shown";
    EXPECT_GE(shown.back().bottom, pageHeight) << "the page's foot was never shown";
}

// Whether the view's window ends inside the frame's client area.
bool ViewInsideFrame(CommentSession& s)
{
    return CanvasTopInFrame(s) + s.Canvas()->GetClientSize().y <= s.run.ui.Frame()->GetClientSize().y;
}

TEST_F(MainProgramWholePages, DownPageDownAndTheWheelShowThePageFootBeforeTheNextPage)
{
    const fs::path pdf = dir.path() / "tall.pdf";
    std::ofstream(pdf, std::ios::binary) << TallPdf();
    // A start that ends through Exit leaves its layout for the next start,
    // as a user's do.
    {
        CommentSession first(dir.path(), pdf);
        ASSERT_TRUE(first.Ready());
        first.run.Send(CVqAVAppFrame::kCmdAppExit);
        guitest::Settle();
    }
    CommentSession s(dir.path(), pdf);
    ASSERT_TRUE(s.Ready());
    // Once the window manager has placed the frame and the toolkit has laid
    // it out, the view's foot is not below the part of the frame the user
    // sees (the status bar lies under it). A layout left under the status
    // bar stays so: the wait ends after 200 rounds of events.
    guitest::WaitWhile([&] { return !ViewInsideFrame(s); }, 20);
    EXPECT_LE(CanvasTopInFrame(s) + s.Canvas()->GetClientSize().y, s.run.ui.Frame()->GetClientSize().y);
    CVqAVPageView& view = s.View();
    // The default layout at 100 %, in a window the window manager placed.
    view.ZoomTo(kAVFitNone, 1.0);
    s.Repaint();
    ASSERT_EQ(view.GetLayoutMode(), kAVLayoutSinglePage);
    ASSERT_LT(s.Canvas()->GetClientSize().y, 1600) << "the page is taller than the window";
    const int pageHeight = view.Record(0)->cy;

    // Down on the keyboard, with the view holding the focus.
    s.Canvas()->SetFocus();
    guitest::Settle();
    wxUIActionSimulator person;
    bool footSeen = false;
    bool footOnScreen = false;  // the black bar along the foot, in the picture
    const auto down = [&] {
        person.Char(WXK_DOWN);
        guitest::Settle();
        const PageViewPage& r = *view.Record(0);
        if (!footSeen && view.CurrentPage() == 0 && view.GetScrollPosition().y - r.y + VisibleHeight(s) >= pageHeight) {
            footSeen = true;
            s.Repaint();
            const wxImage shot = guitest::KeepScreenshot("VeltoPDF-page-foot");
            const wxPoint canvas = s.run.ui.Frame()->ClientToScreen(wxPoint(0, CanvasTopInFrame(s)));
            const int right = canvas.x + s.Canvas()->GetClientSize().x;
            for (int y = canvas.y; y < canvas.y + VisibleHeight(s) && y < shot.GetHeight() && !footOnScreen; ++y) {
                int run = 0;
                for (int x = std::max(0, canvas.x); x < right && x < shot.GetWidth(); ++x) {
                    run = shot.GetRed(x, y) < 40 && shot.GetGreen(x, y) < 40 ? run + 1 : 0;
                    footOnScreen = footOnScreen || run >= 200;
                }
            }
        }
    };
    ExpectWholePage(StepThrough(s, down), pageHeight, "Down");
    EXPECT_EQ(view.CurrentPage(), 1) << "Down turns to the next page at the foot";
    EXPECT_TRUE(footOnScreen) << "the page's foot was not on the screen";
    ExpectWholePage(StepThrough(s, [&] { view.OnVScroll(CVqAVPageView::kPageDown); }), pageHeight, "Page Down");
    ExpectWholePage(StepThrough(s, [&] { view.OnMouseWheel(-120); }), pageHeight, "the wheel");
}

}  // namespace
