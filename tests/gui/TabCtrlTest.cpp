// The tab control's protocol over its pages: validation stops at the first
// refusal, apply reaches every page, one page shown at a time, and the start
// tab clamped to the pages there are.

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"

#include <wx/dialog.h>

#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

// The group box has the same id, 1062, that TabbedDialog gives the tab control. The tests
// therefore reach the control through the dialog's tabs pointer and not by looking up the id.
constexpr ControlTemplate kPageControls[] = {
    {1062, ControlKind::GroupBox, "Page", {0, 0, 180, 100}, kStyleNone},
    {1063, ControlKind::Edit, "", {10, 15, 100, 14}, kStyleNone},
};
constexpr DialogTemplate kPageTemplate = {296, nullptr, "Tahoma", 8, 180, 100, kDialogChild,
                                          kPageControls, std::size(kPageControls)};

// A page that records which protocol calls reached it.
class RecordingPanel : public CBPTabPanel {
public:
    RecordingPanel(wxWindow* parent, std::vector<std::string>& log, std::string name, bool accept)
        : CBPTabPanel(parent), mLog(log), mName(std::move(name)), mAccept(accept)
    {
        // The page window is built here, in the constructor, so it already exists when AddPanel
        // receives it.
        CreateFromTemplate(Parent(), kPageTemplate);
    }
    bool Validate() override
    {
        // Logged before answering, so a page that refuses still shows up as having been asked.
        mLog.push_back("validate " + mName);
        return mAccept;
    }
    bool Apply() override
    {
        mLog.push_back("apply " + mName);
        // Answers false on purpose: ApplyPanels has to carry on to the next page regardless, which
        // the apply test checks with three such pages.
        return false;
    }
    void NotifyPanel(ASInt32 value) override { mLog.push_back("notify " + mName + " " + std::to_string(value)); }

private:
    // A reference to the fixture's log, shared by all pages of a dialog, so that the order of
    // calls across pages can be read from one list. The log has to outlive every page that can
    // still be called.
    std::vector<std::string>& mLog;
    std::string mName;
    bool mAccept;
};

// A tabbed dialog as the system's dialogs are built: pages created as the
// dialog's children, added in tab order, the start tab opened; OK applies
// only when every page validates.
class TabbedDialog : public wxDialog {
public:
    // The length of accept sets the number of pages, and each entry is that page's answer to
    // Validate. Names count from 1 while tab indexes count from 0, so {true, false} gives "page1"
    // at index 0, which accepts, and "page2" at index 1, which refuses.
    TabbedDialog(std::vector<std::string>& log, const std::vector<bool>& accept)
        : wxDialog(nullptr, wxID_ANY, "Properties", wxDefaultPosition, wxSize(500, 400))
    {
        tabs = new CBPTabCtrl;
        tabs->Create(this, 1062, wxPoint(5, 5), wxSize(480, 340));
        for (std::size_t i = 0; i < accept.size(); ++i) {
            const std::string name = "page" + std::to_string(i + 1);
            // The parent is the dialog and not the tab control, so the dialog owns the page
            // windows. That is why they survive RemoveAllPanels and the deletion of the control.
            pages.push_back(new RecordingPanel(this, log, name, accept[i]));
            tabs->AddPanel(pages.back(), name);
        }
    }
    // The OK handling of the system's tabbed dialogs.
    bool PressOK()
    {
        // A refusal returns before ApplyPanels, so no page is applied when one of them objects.
        // Neither outcome closes the dialog here; the tests only read the result.
        if (!tabs->ValidatePanels()) {
            MessageBox(this, "At least one tab has problem with validation!", "", kMbOk | kMbIconWarning);
            return false;
        }
        tabs->ApplyPanels();
        return true;
    }

    CBPTabCtrl* tabs = nullptr;
    // Plain pointers to windows the dialog owns, in the order they were added, so pages[i] belongs
    // to tab i.
    std::vector<RecordingPanel*> pages;
};

class TabCtrlTest : public guitest::GuiTest {
protected:
    TabbedDialog* Make(const std::vector<bool>& accept)
    {
        auto* dialog = new TabbedDialog(log, accept);
        dialog->Show();
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(guitest::WaitUntilPlaced({dialog, dialog->tabs}, "the dialog"));
        return dialog;
    }
    std::vector<std::string> log;
};

TEST_F(TabCtrlTest, SecondPageRefusingValidationStopsThereAndShowsTheMessage)
{
    TabbedDialog* dialog = Make({true, false, true});
    EXPECT_FALSE(dialog->PressOK());
    // Page 3 would have accepted, but its absence from the log shows that asking ended at page 2.
    // No apply entry may follow either.
    EXPECT_EQ(log, (std::vector<std::string>{"validate page1", "validate page2"}));
    EXPECT_EQ(messages, std::vector<std::string>{"At least one tab has problem with validation!"});
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(TabCtrlTest, ApplyReachesEveryPageWhateverEachAnswers)
{
    TabbedDialog* dialog = Make({true, true, true});
    EXPECT_TRUE(dialog->PressOK());
    // All the validations come before the first apply, so no page is applied while a later one
    // could still refuse.
    EXPECT_EQ(log, (std::vector<std::string>{"validate page1", "validate page2", "validate page3", "apply page1",
                                             "apply page2", "apply page3"}));
    EXPECT_TRUE(messages.empty());
    log.clear();
    dialog->tabs->NotifyPanels(0);
    EXPECT_EQ(log, (std::vector<std::string>{"notify page1 0", "notify page2 0", "notify page3 0"}));
}

TEST_F(TabCtrlTest, NoPagesValidateAndNothingIsCurrent)
{
    TabbedDialog* dialog = Make({});
    EXPECT_TRUE(dialog->tabs->ValidatePanels());
    EXPECT_EQ(dialog->tabs->GetPanelCount(), 0);
    EXPECT_EQ(dialog->tabs->GetCurrentPanel(), nullptr);
    // With no pages there is nothing to clamp to, so the answer is -1 and not 0.
    EXPECT_EQ(dialog->tabs->OpenAtTab(3), -1);
}

TEST_F(TabCtrlTest, ShowPanelLeavesExactlyThatPageVisible)
{
    TabbedDialog* dialog = Make({true, true, true});
    dialog->tabs->ShowPanel(1);
    // The position checks below mean nothing until the page has been laid out, so a timeout ends
    // the test here.
    ASSERT_TRUE(guitest::WaitUntilPlaced({dialog->pages[1]}, "the chosen page"));
    EXPECT_EQ(dialog->tabs->GetCurrentPanel(), dialog->pages[1]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog->pages[i]->IsShownOnScreen(), i == 1);
        EXPECT_EQ(dialog->pages[i]->GetLabel(), "page" + std::to_string(i + 1));
    }
    // The page lies over the display area, inside the control.
    const wxRect page = dialog->pages[1]->GetScreenRect();
    // The page is a child of the dialog and a sibling of the control, so screen coordinates are
    // the common ground for comparing them.
    EXPECT_TRUE(dialog->tabs->GetScreenRect().Contains(page)) << page.x << "," << page.y;
    EXPECT_GT(page.y, dialog->tabs->GetScreenRect().y) << "the tabs stay above the page";
    dialog->tabs->ShowPanel(7);  // no such tab: nothing changes
    EXPECT_EQ(dialog->tabs->GetCurrentPanel(), dialog->pages[1]);
}

TEST_F(TabCtrlTest, RemoveAllPanelsHidesThePagesAndKeepsTheirWindows)
{
    TabbedDialog* dialog = Make({true, true, true});
    dialog->tabs->RemoveAllPanels();
    guitest::Settle();
    // The panel count and the notebook's own page count are checked separately, because both have
    // to drop to zero.
    EXPECT_EQ(dialog->tabs->GetPanelCount(), 0);
    EXPECT_EQ(dialog->tabs->GetPageCount(), 0u);
    for (RecordingPanel* page : dialog->pages) {
        EXPECT_FALSE(page->IsShownOnScreen());
        EXPECT_TRUE(page->GetHandle() != nullptr) << "the page window still exists";
    }
    EXPECT_TRUE(dialog->tabs->ValidatePanels()) << "forgotten pages are not asked";
    EXPECT_TRUE(log.empty());
}

// A sheet shown again takes its pages back after removing them all: each
// keeps its tab, the first shown, the others behind their tabs.
TEST_F(TabCtrlTest, PagesAddedAgainAfterRemovingThemAllKeepTheirTabs)
{
    TabbedDialog* dialog = Make({true, true});
    dialog->tabs->RemoveAllPanels();
    guitest::Settle();
    // The returned index must start again at 0. If the removed pages were still counted, the first
    // one added back would come out as 2.
    for (std::size_t i = 0; i < dialog->pages.size(); ++i)
        ASSERT_EQ(dialog->tabs->AddPanel(dialog->pages[i], "page" + std::to_string(i + 1)), static_cast<int>(i));
    dialog->tabs->LayoutCurrentPanel();
    guitest::Settle();
    EXPECT_EQ(dialog->tabs->GetCurrentPanel(), dialog->pages[0]);
    EXPECT_TRUE(dialog->pages[0]->IsShownOnScreen());
    // A click on the second tab: the notebook goes there only when the tab
    // is there to click (it turns to no page it hides the tab of).
    dialog->tabs->ChangeSelection(1);
    guitest::Settle();
    EXPECT_EQ(dialog->tabs->GetSelection(), 1) << "the second page's tab is not shown";
}

TEST_F(TabCtrlTest, StartTabIsClampedToThePagesThereAre)
{
    // Four pages give the indexes 0 to 3, so requests of 4 and 7 both end at 3 and -1 ends at 0.
    struct Case {
        const char* name;
        ASInt32 requested;
        ASInt32 opened;
    } const cases[] = {
        {"within", 2, 2},
        {"far beyond", 7, 3},
        {"one beyond the last", 4, 3},
        {"negative", -1, 0},
    };
    TabbedDialog* dialog = Make({true, true, true, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned index, the notebook's selection and the current panel must agree, since a
        // clamp applied to only one of them would leave a tab showing another tab's page.
        EXPECT_EQ(dialog->tabs->OpenAtTab(c.requested), c.opened);
        EXPECT_EQ(dialog->tabs->GetSelection(), c.opened);
        EXPECT_EQ(dialog->tabs->GetCurrentPanel(), dialog->pages[c.opened]);
    }
}

TEST_F(TabCtrlTest, StartTabChosenBeforeTheDialogShowsHolds)
{
    // Built without Make, which shows the dialog before returning; here the tab has to be chosen
    // while nothing is on screen yet.
    auto* dialog = new TabbedDialog(log, {true, true, true, true});
    EXPECT_EQ(dialog->tabs->OpenAtTab(7), 3);
    dialog->Show();
    guitest::Settle();
    EXPECT_EQ(dialog->tabs->GetSelection(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->pages[i]->IsShownOnScreen(), i == 3) << i;
}

TEST_F(TabCtrlTest, SixteenthPageIsRefused)
{
    TabbedDialog* dialog = Make(std::vector<bool>(15, true));
    EXPECT_EQ(dialog->tabs->GetPanelCount(), 15);
    // This page would refuse validation. Had it been taken in despite the -1, ValidatePanels below
    // would return false.
    auto* extra = new RecordingPanel(dialog, log, "extra", false);
    EXPECT_EQ(dialog->tabs->AddPanel(extra, "extra"), -1);
    EXPECT_EQ(dialog->tabs->GetPanelCount(), 15);
    EXPECT_EQ(dialog->tabs->GetPageCount(), 15u);
    EXPECT_TRUE(dialog->tabs->ValidatePanels()) << "the refused page is never asked";
}

TEST_F(TabCtrlTest, DestroyingTheControlLeavesThePagesToTheDialog)
{
    TabbedDialog* dialog = Make({true, true});
    wxWindow* page = dialog->pages[0];
    delete dialog->tabs;
    // Cleared right after the delete, so that nothing can reach the destroyed control through the
    // dialog.
    dialog->tabs = nullptr;
    EXPECT_EQ(page->GetParent(), dialog);
    EXPECT_TRUE(dialog->FindWindow(page->GetId()) != nullptr || page->GetHandle() != nullptr);
}

}  // namespace
