// The page view's services for plug-ins and the view history in the
// program's own windows: a fake plug-in turns the sample a quarter and zooms
// it to 200 % through the table, its centre kept (kept as
// build-asan/screenshots/VeltoPDF-view-services.png); and Previous View goes
// back to a document closed meanwhile, reopening it at the page left.

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;

std::string ReadFileText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using MainProgramViewServices = ProgramFixture;

TEST_F(MainProgramViewServices, APlugInTurnsAndZoomsTheViewKeepingItsCentre)
{
    fs::copy_file(fs::path(VQ_FAKE_WINDOWS_PLUGIN_DIR) / "FakeView.vpp", dir.path() / "plug_ins/FakeView.vpp");
    const fs::path log = dir.path() / "plugins.log";
    setenv("VQ_FAKE_PLUGIN_LOG", log.c_str(), 1);
    ProgramRun run(dir.path(), {fs::path(VQ_SAMPLE_PDF)});
    ASSERT_TRUE(run.started);
    // The program's main loop runs the plug-ins' timers when it is idle.
    guitest::WaitWhile([&] {
        run.app.OnIdle();
        return ReadFileText(log).find("view turned") == std::string::npos;
    });
    unsetenv("VQ_FAKE_PLUGIN_LOG");
    const std::string text = ReadFileText(log);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(view turned (\d+) at (\d+)%, centre (-?\d+),(-?\d+) then (-?\d+),(-?\d+))")))
        << text;
    EXPECT_EQ(m[1], "90");
    EXPECT_EQ(m[2], "200");
    // The zoom keeps the point under the centre of the view's client area,
    // which holds the vertical scroll bar; the visible area the plug-in
    // measures is the bar's width narrower, so its centre lies 8 pixels to
    // the left: a few points at these zooms (page y runs across when turned).
    EXPECT_NEAR(std::stoi(m[3]), std::stoi(m[5]), 1) << "the page point under the centre stays there";
    EXPECT_NEAR(std::stoi(m[4]), std::stoi(m[6]), 8);

    CVqAVPageView& v = *run.app.ActiveDocument()->GetPageView();
    EXPECT_EQ(v.GetRotationDegrees(), 90);
    EXPECT_EQ(v.GetZoom(), 2.0);
    guitest::Settle();
    if (auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*run.app.ActiveDocument())))
        window->Canvas()->Update();
    guitest::Settle();
    guitest::KeepScreenshot("VeltoPDF-view-services");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainProgramViewServices, PreviousViewReopensAClosedDocumentAtThePageLeft)
{
    const fs::path a = dir.path() / "a.pdf", b = dir.path() / "b.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, a);
    fs::copy_file(VQ_SAMPLE_PDF, b);
    ProgramRun run(dir.path(), {a, b});
    ASSERT_TRUE(run.started);
    CVqAVApp& app = run.app;
    ASSERT_EQ(app.Documents().size(), 2u);

    // Turn pages in a.
    run.Tabs()->SetSelection(static_cast<size_t>(run.Tabs()->GetPageIndex(run.TabOf("a.pdf"))));
    guitest::Settle();
    CVqAVDoc* docA = app.ActiveDocument();
    ASSERT_NE(docA, nullptr);
    ASSERT_EQ(fs::path(docA->GetPathName()).filename(), "a.pdf");
    CVqAVPageView& viewA = *docA->GetPageView();
    ASSERT_GE(viewA.PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        viewA.OnVScroll(CVqAVPageView::kPageDown);
        guitest::Settle();
    }
    const ASInt32 leftAt = viewA.CurrentPage();
    EXPECT_GT(leftAt, 0);

    // Switch to b, close a; Previous View is offered and goes back.
    run.Tabs()->SetSelection(static_cast<size_t>(run.Tabs()->GetPageIndex(run.TabOf("b.pdf"))));
    guitest::Settle();
    ASSERT_EQ(fs::path(app.ActiveDocument()->GetPathName()).filename(), "b.pdf");
    app.DocTemplate().CloseDocument(*docA);
    guitest::Settle();
    ASSERT_EQ(app.Documents().size(), 1u);
    EXPECT_TRUE(app.AppFrame().Commands().Update(CVqAVAppFrame::kCmdPreviousView).enabled);
    run.Send(CVqAVAppFrame::kCmdPreviousView);
    guitest::Settle();

    CVqAVDoc* reopened = app.ActiveDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(fs::path(reopened->GetPathName()).filename(), "a.pdf");
    EXPECT_EQ(reopened->GetPageView()->CurrentPage(), leftAt);
    EXPECT_EQ(app.Documents().size(), 2u);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
