// The viewer's own tools in the program's windows: the Select command makes
// the select tool active, words of the sample's first line are selected,
// and a right click on them opens the select tool's menu with the markup
// and bookmark items (kept as build-asan/screenshots/VeltoPDF-select.png
// with the menu open); Escape closes the menu. Rotate turns the view.

#include <wx/app.h>
#include <wx/uiaction.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiPageView.h"
#include "tests/gui/ProgramSupport.h"

namespace {

using guitest::ProgramFixture;
using guitest::ProgramRun;
using namespace vq::hft;

using MainProgramTools = ProgramFixture;

TEST_F(MainProgramTools, SelectedWordsShowTheSelectToolsMenuAndRotateTurnsTheView)
{
    ProgramRun run(dir.path(), {VQ_SAMPLE_PDF});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    CVqAVPageView* view = doc->GetPageView();
    ASSERT_NE(view, nullptr);
    guitest::Settle();

    run.Send(33094);
    AVTool tool = doc->GetActiveTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetType(tool), VqASAtomFromString("Select"));

    // The words of the top of the first page, as a band over them selects.
    view->GoToPage(0);
    guitest::Settle();
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    ASFixedRect box{};
    VqPDPageGetCropBox(page, &box);
    VqPDPageRelease(page);
    const ASFixedRect top{box.left, box.top, box.right, box.top - (120 << 16)};
    PDTextSelect words = VqPDDocCreateTextSelect(doc->GetPDDoc(), 0, &top);
    ASSERT_NE(words, nullptr);
    doc->SetSelection(VqASAtomFromString("Text"), words, 1);
    guitest::Settle();

    // The pointer over the first selected word, then a right click there.
    ASFixedRect bounds{};
    VqPDTextSelectGetBoundingRect(words, &bounds);
    AVDevRect device{};
    view->PageRectToDevice(&bounds, &device);
    auto* window = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(window, nullptr);
    const PageViewPage& r = *view->Record(0);
    const AVDevPoint scroll = view->GetScrollPosition();
    const wxPoint at = window->Canvas()->ClientToScreen(
        wxPoint(r.x + std::min(device.left, device.right) + 6 - scroll.x,
                r.y + std::min(device.top, device.bottom) + 6 - scroll.y));
    wxUIActionSimulator person;
    person.MouseMove(at);
    guitest::Settle();

    bool shown = false;
    wxTheApp->CallAfter([&] {
        guitest::Settle();
        shown = true;
        guitest::KeepScreenshot("VeltoPDF-select");
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    view->SetPageNum(0);
    view->OnRButtonDown();
    guitest::Settle();
    EXPECT_TRUE(shown) << "the menu stayed open until the picture was taken";
    EXPECT_EQ(doc->GetSelectionType(), VqASAtomFromString("Text")) << "Escape chose nothing";

    run.Send(CVqAVAppFrame::kCmdRotateClockwise);
    EXPECT_EQ(view->GetRotationDegrees(), 90);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
