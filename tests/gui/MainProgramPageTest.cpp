// The page view in the program's own windows over the real core and
// renderer, on the sample document the build makes: its first page on the
// screen (kept as build-asan/screenshots/VeltoPDF-page.png), a page drawn
// as poppler draws it, the wheel and the scroll bar moving the view, and
// the text box and an inversion shown over the page.

#include <filesystem>
#include <string>

#include <wx/scrolbar.h>

#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewTooltip.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/RenderCompare.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

// The sample document and what a run on it shows.
struct SampleRun {
    explicit SampleRun(const fs::path& home) : run(home, {fs::path(VQ_SAMPLE_PDF)}) {}
    CVqAVDoc* Doc() { return run.app.ActiveDocument(); }
    CVqAVPageView& View() { return *Doc()->GetPageView(); }
    CVqAVPageViewUi* Window() { return dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*Doc())); }
    // Waits for the repaint the view has asked for.
    void Repaint()
    {
        guitest::Settle();
        Window()->Canvas()->Update();
        guitest::Settle();
    }

    ProgramRun run;
};

// Counts the pixels of a colour in a picture.
int Count(const wxImage& image, unsigned char r, unsigned char g, unsigned char b)
{
    int n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        n += p[0] == r && p[1] == g && p[2] == b;
    return n;
}

using MainProgramPage = ProgramFixture;

TEST_F(MainProgramPage, TheSampleDocumentShowsItsFirstPage)
{
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    ASSERT_NE(s.Doc(), nullptr);
    EXPECT_EQ(s.View().PageCount(), 12);
    EXPECT_EQ(s.View().CurrentPage(), 0);
    s.Repaint();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-page"));
    const wxImage view = s.Window()->Canvas()->Compose();
    EXPECT_GT(Count(view, 255, 255, 255), view.GetWidth() * view.GetHeight() / 4) << "the page";
    EXPECT_GT(Count(view, 100, 100, 100), 0) << "the ground beside it";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

using PageViewWindow = ProgramFixture;

TEST_F(PageViewWindow, APageLooksAsPopplerDrawsIt)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    // 72 pixels an inch on the screen, whatever the screen's resolution.
    const double dpi = s.Window()->DpiX();
    v.ZoomTo(kAVFitNone, 72.0 / dpi);
    ASSERT_NEAR(v.GetZoom() * dpi, 72, 0.1);
    s.Repaint();
    const wxImage shown = s.Window()->Canvas()->Compose();
    const PageViewPage& r = *v.Record(0);
    const AVDevPoint scroll = v.GetScrollPosition();
    vqtest::RgbImage theirs;
    ASSERT_TRUE(vqtest::RenderPage(VQ_SAMPLE_PDF, 1, 72, (dir.path() / "poppler").string(), &theirs));
    // What of the page shows in the window, against the same part of poppler's.
    const int left = std::max(0, r.x - scroll.x), top = std::max(0, r.y - scroll.y);
    const int width = std::min({shown.GetWidth() - left, r.cx, theirs.width});
    const int height = std::min({shown.GetHeight() - top, r.cy, theirs.height});
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    vqtest::RgbImage ours;
    ours.width = width;
    ours.height = height;
    vqtest::RgbImage part = ours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ours.pixels.insert(ours.pixels.end(), {shown.GetRed(left + x, top + y), shown.GetGreen(left + x, top + y),
                                                   shown.GetBlue(left + x, top + y)});
            const int px = x + left - (r.x - scroll.x), py = y + top - (r.y - scroll.y);
            const unsigned char* p = theirs.At(px, py);
            part.pixels.insert(part.pixels.end(), {p[0], p[1], p[2]});
        }
    const double share = static_cast<double>(vqtest::DifferingPixels(ours, part)) / (width * height);
    EXPECT_LE(share, 0.02) << share * 100 << " % of the pixels differ";
}

TEST_F(PageViewWindow, TheWheelAndTheScrollBarMoveTheView)
{
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    v.SetLayoutMode(kAVLayoutOneColumn);
    s.Repaint();
    const ASInt32 before = v.GetScrollPosition().y;
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    s.Window()->Canvas()->ProcessWindowEvent(wheel);
    s.Repaint();
    EXPECT_EQ(v.GetScrollPosition().y, before + 48) << "one notch, three lines";
    wxScrollBar* bar = s.Window()->Bar(true);
    EXPECT_EQ(bar->GetThumbPosition(), v.GetScrollPosition().y) << "the bar follows";

    // The user drags the thumb a long way down.
    bar->SetThumbPosition(3000);
    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 3000, wxVERTICAL);
    drag.SetEventObject(bar);
    bar->ProcessWindowEvent(drag);
    s.Repaint();
    EXPECT_EQ(v.GetScrollPosition().y, 3000);
    EXPECT_GT(v.CurrentPage(), 0);
}

TEST_F(PageViewWindow, TheTextBoxAndInversionsShowOverThePage)
{
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    s.Repaint();
    v.SetPageNum(v.CurrentPage());
    ASSERT_TRUE(v.OpenTextBox(20, 30, "Author", "A note about this page."));
    CVqAVPageViewTooltip* box = s.Window()->TextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsShown());
    EXPECT_GE(box->GetSize().x, 50);
    EXPECT_GT(box->Layout().body.top, box->Layout().title.bottom) << "the body below the title";
    v.HideTextBox();
    EXPECT_FALSE(box->IsShown());

    // White page pixels turn black under an inversion, and back.
    const AVDevRect rect{2, 2, 12, 12};
    const PageViewPage& r = *v.Record(v.GetPageNum());
    const int x = r.x - v.GetScrollPosition().x + 5, y = r.y - v.GetScrollPosition().y + 5;
    wxImage shown = s.Window()->Canvas()->Compose();
    ASSERT_EQ(shown.GetRed(x, y), 255);
    v.InvertRect(&rect);
    shown = s.Window()->Canvas()->Compose();
    EXPECT_EQ(shown.GetRed(x, y), 0);
    v.InvertRect(&rect);
    shown = s.Window()->Canvas()->Compose();
    EXPECT_EQ(shown.GetRed(x, y), 255);
}

}  // namespace
