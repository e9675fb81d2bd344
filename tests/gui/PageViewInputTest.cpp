// The page view's input in the program's own windows over the real core and
// renderer: keys from the toolkit move through the pages; the modal loops
// (rubber band, snapped drag) run in the real view with the mouse played by
// the test, ended by release and by Escape; and a fake plug-in's tool drags
// a rubber band from a press on the page, kept mid-drag as
// build-asan/screenshots/VeltoPDF-rubber-band.png, and again with the
// display's own mouse and keys, whose right click shows the view's menu
// (VeltoPDF-tool-menu.png).

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/uiaction.h>

#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

constexpr unsigned kStepTimer = 4301;

// The sample document in the program's windows.
struct SampleRun {
    SampleRun(const fs::path& home) : run(home, {fs::path(VQ_SAMPLE_PDF)}) {}
    CVqAVDoc* Doc() { return run.app.ActiveDocument(); }
    CVqAVPageView& View() { return *Doc()->GetPageView(); }
    CVqAVPageViewUi* Window() { return dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*Doc())); }
    void Repaint()
    {
        guitest::Settle();
        Window()->Canvas()->Update();
        guitest::Settle();
    }

    ProgramRun run;
};

// The mouse as the test plays it to a view's modal loops: the button held
// while the pointer walks through client points, one a timer tick, then
// released or Escape pressed. What the canvas showed at each point is kept.
class PlayedMouse {
public:
    PlayedMouse(CVqAVPageViewUi& window, std::vector<wxPoint> points, bool escape)
        : mWindow(window), mPoints(std::move(points)), mEscape(escape)
    {
        mWhere = mPoints.empty() ? wxPoint(0, 0) : mPoints.front();
        vq::ui::MouseLoopInput input;
        input.leftDown = [this] { return mDown; };
        input.escapeDown = [this] { return mEscapeDown; };
        input.screenPosition = [this] {
            mPolled = true;
            return mWindow.Canvas()->ClientToScreen(mWhere);
        };
        mWindow.SetMouseLoopInput(input);
        vq::ui::SetTimer(kStepTimer, 10, [this](unsigned) { Step(); });
    }
    ~PlayedMouse()
    {
        vq::ui::KillTimer(kStepTimer);
        mWindow.SetMouseLoopInput({});
    }
    // Runs at each point after the canvas has shown it.
    std::function<void(std::size_t index)> atPoint;
    std::vector<std::size_t> overlaysShown;

private:
    // One step a tick, once the loop has read the pointer where the last
    // step put it.
    void Step()
    {
        if (!mPolled)
            return;
        mPolled = false;
        if (mStep > 0 && mStep <= mPoints.size()) {
            mWindow.Canvas()->Update();
            overlaysShown.push_back(mWindow.Canvas()->Overlays().Shapes().size());
            if (atPoint)
                atPoint(mStep - 1);
        }
        if (mStep < mPoints.size())
            mWhere = mPoints[mStep];
        else if (mEscape)
            mEscapeDown = true;
        else
            mDown = false;
        ++mStep;
    }

    CVqAVPageViewUi& mWindow;
    std::vector<wxPoint> mPoints;
    bool mEscape;
    wxPoint mWhere;
    bool mDown = true;
    bool mEscapeDown = false;
    bool mPolled = false;
    std::size_t mStep = 0;
};

// The client point of a device point of the view's active page.
wxPoint ClientOf(CVqAVPageView& v, ASInt32 x, ASInt32 y)
{
    const PageViewPage& r = *v.Record(v.GetPageNum());
    return wxPoint(r.x + x - v.GetScrollPosition().x, r.y + y - v.GetScrollPosition().y);
}

using PageViewInput = ProgramFixture;

TEST_F(PageViewInput, KeysFromTheToolkitMoveThroughThePages)
{
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    v.SetLayoutMode(kAVLayoutSinglePage);
    s.Repaint();
    auto press = [&](int keyCode) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = keyCode;
        s.Window()->Canvas()->ProcessWindowEvent(key);
        s.Repaint();
    };
    press(WXK_END);
    EXPECT_EQ(v.CurrentPage(), v.PageCount() - 1);
    press(WXK_LEFT);
    EXPECT_EQ(v.CurrentPage(), v.PageCount() - 2);
    press(WXK_HOME);
    EXPECT_EQ(v.CurrentPage(), 0);
    // Page Down pages through the page, then on to the next one.
    for (int i = 0; i < 4 && v.CurrentPage() == 0; ++i)
        press(WXK_PAGEDOWN);
    EXPECT_EQ(v.CurrentPage(), 1);
    press(WXK_RIGHT);
    EXPECT_EQ(v.CurrentPage(), 2);
}

TEST_F(PageViewInput, LoopsInTheRealViewEndOnReleaseAndOnEscape)
{
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    s.Repaint();
    v.SetPageNum(v.CurrentPage());
    struct Case {
        const char* name;
        bool snapped;
        bool escape;
    } const cases[] = {
        {"rubber band, released", false, false},
        {"rubber band, Escape", false, true},
        {"snapped resize, released", true, false},
        {"snapped resize, Escape", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AVDevRect start{40, 40, 100, 80};  // 3 by 2
        PlayedMouse mouse(*s.Window(),
                          {ClientOf(v, 100, 80), ClientOf(v, 130, 90), ClientOf(v, 160, 120)}, c.escape);
        AVDevRect out{};
        if (c.snapped) {
            // The press is on the bottom-right corner.
            v.DragRectSnapped(&start, &out, 3, nullptr);
        } else {
            v.TrackRubberBand(40, 40, &out);
        }
        ASSERT_EQ(mouse.overlaysShown.size(), 3u);
        EXPECT_EQ(mouse.overlaysShown.back(), 1u) << "the frame shows while it drags";
        EXPECT_TRUE(s.Window()->Canvas()->Overlays().Shapes().empty()) << "and goes with the loop";
        EXPECT_FALSE(s.Window()->Canvas()->HasCapture());
        const AVDevRect expected = c.escape ? (c.snapped ? start : AVDevRect{40, 40, 40, 40})
                                            : (c.snapped ? AVDevRect{40, 40, 160, 120} : AVDevRect{40, 40, 160, 120});
        EXPECT_EQ(out.left, expected.left);
        EXPECT_EQ(out.top, expected.top);
        EXPECT_EQ(out.right, expected.right);
        EXPECT_EQ(out.bottom, expected.bottom);
    }
}

using MainProgramRubberBand = ProgramFixture;

TEST_F(MainProgramRubberBand, AFakeToolDragsABandFromAPressOnThePage)
{
    fs::copy_file(fs::path(VQ_FAKE_WINDOWS_PLUGIN_DIR) / "FakeTool.vpp", dir.path() / "plug_ins/FakeTool.vpp");
    const fs::path log = dir.path() / "plugins.log";
    setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    s.Repaint();
    v.SetPageNum(v.CurrentPage());

    // The band from (60, 80) to (300, 200) on the page, kept half way.
    PlayedMouse mouse(*s.Window(), {ClientOf(v, 120, 110), ClientOf(v, 220, 160), ClientOf(v, 300, 200)}, false);
    mouse.atPoint = [](std::size_t index) {
        if (index == 1)
            guitest::KeepScreenshot("VeltoPDF-rubber-band");
    };
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(ClientOf(v, 60, 80));
    s.Window()->Canvas()->ProcessWindowEvent(press);
    unsetenv("VQ_FAKE_PLUGIN_LOG");

    EXPECT_EQ(mouse.overlaysShown, (std::vector<std::size_t>{1, 1, 1}));
    EXPECT_TRUE(s.Window()->Canvas()->Overlays().Shapes().empty());
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("FakeTool tool active"), std::string::npos) << text;
    EXPECT_NE(text.find("FakeTool band 60,80,300,200"), std::string::npos) << text;
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainProgramRubberBand, TheDisplaysMouseAndKeysReachTheView)
{
    fs::copy_file(fs::path(VQ_FAKE_WINDOWS_PLUGIN_DIR) / "FakeTool.vpp", dir.path() / "plug_ins/FakeTool.vpp");
    const fs::path log = dir.path() / "plugins.log";
    setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    SampleRun s(dir.path());
    ASSERT_TRUE(s.run.started);
    CVqAVPageView& v = s.View();
    v.SetLayoutMode(kAVLayoutSinglePage);
    s.Repaint();
    v.SetPageNum(v.CurrentPage());
    wxWindow* canvas = s.Window()->Canvas();
    const wxPoint from = canvas->ClientToScreen(ClientOf(v, 60, 80));
    const wxPoint to = canvas->ClientToScreen(ClientOf(v, 200, 150));

    // The press starts the tool's loop; inside it a timer moves the pointer
    // and lets the button go, as a person's hand would.
    wxUIActionSimulator person;
    person.MouseMove(from);
    guitest::Settle();
    int ticks = 0;
    vq::ui::SetTimer(kStepTimer, 50, [&](unsigned) {
        ++ticks;
        if (ticks == 2)
            person.MouseMove(to);
        else if (ticks == 5)
            person.MouseUp();
    });
    person.MouseDown();
    auto logged = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    guitest::WaitWhile([&] { return logged().find("band") == std::string::npos; });
    vq::ui::KillTimer(kStepTimer);
    unsetenv("VQ_FAKE_PLUGIN_LOG");
    EXPECT_NE(logged().find("FakeTool band 60,80,200,150"), std::string::npos) << logged();
    EXPECT_FALSE(canvas->HasCapture());

    // The press gave the page the keyboard.
    EXPECT_EQ(wxWindow::FindFocus(), canvas);
    person.Char(WXK_END);
    guitest::Settle();
    EXPECT_EQ(v.CurrentPage(), v.PageCount() - 1);
    person.Char(WXK_HOME);
    guitest::Settle();
    EXPECT_EQ(v.CurrentPage(), 0);

    // A right click nobody takes shows the view's menu (kept as
    // VeltoPDF-tool-menu.png); Escape closes it and nothing runs.
    bool shown = false;
    vq::ui::SetTimer(kStepTimer, 20, [&](unsigned) {
        if (shown || !vqtest::PopupMenuShown())
            return;
        shown = true;
        guitest::KeepScreenshot("VeltoPDF-tool-menu");
        person.Char(WXK_ESCAPE);
    });
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    guitest::WaitWhile([&] { return !shown; });
    guitest::Settle();
    vq::ui::KillTimer(kStepTimer);
    EXPECT_TRUE(shown);
    EXPECT_EQ(v.CurrentPage(), 0);
}

}  // namespace
