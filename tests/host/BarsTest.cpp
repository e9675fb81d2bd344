// The navigation and review bars' registries through their table slots:
// one record per id, tabs and panes that start hidden, the navigation bar
// shown only with a document and a shown tab, the review bar's auto-hide
// flag, and the bars' menus.

#include <gtest/gtest.h>

#include <map>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVBars.h"
#include "tests/host/DocumentSupport.h"

namespace {

using hosttest::DocumentTest;

// Stands in for the real bars window and only records the last state it was told, with the window
// pointer as the key. operator[] adds an entry for a window it has not seen, so the size checks in
// the tests would also show a call for a wrong window.
struct FakeBarsWindow : CVqAVBarsWindow {
    bool AddNavigationTab(void* window, const std::string& title, AVIcon) override
    {
        // Lets a test play a window that cannot take a tab. No entry is made then, and the
        // registry is expected to hand out no record either.
        if (refuse)
            return false;
        // A new tab starts hidden, and only ShowNavigationTab can change that.
        tabs[window] = {title, false};
        return true;
    }
    void ShowNavigationTab(void* window, bool show) override { tabs[window].shown = show; }
    void ShowNavigationBar(bool show) override { navigationShown = show; }
    bool DockReviewPane(void* window, const std::string& caption, AVIcon, void* firstWindow) override
    {
        // firstWindow is kept to show which pane the new one was docked with as a tab. It is null
        // for the first pane.
        panes[window] = {caption, false, false, firstWindow};
        return true;
    }
    bool ReviewPaneAutoHidden(void*) override { return false; }
    void ShowReviewPane(void* window, bool show, bool autoHide) override
    {
        panes[window].shown = show;
        panes[window].autoHide = autoHide;
    }

    struct Tab {
        std::string title;
        bool shown;
    };
    struct Pane {
        std::string caption;
        bool shown, autoHide;
        void* tabbedWith;
    };
    std::map<void*, Tab> tabs;
    std::map<void*, Pane> panes;
    bool navigationShown = false;
    bool refuse = false;
};

class BarsTest : public DocumentTest {
protected:
    // The base class prepares the application first, then one fake window is attached to both
    // bars, so their calls end up in the same object.
    void SetUp() override
    {
        DocumentTest::SetUp();
        app.AppFrame().OutlookBar().AttachWindow(&window);
        app.AppFrame().ReviewBar().AttachWindow(&window);
    }
    void TearDown() override
    {
        // The fake stays attached while the base class tears down, so calls made then still have a
        // target. Detaching afterwards is needed because window is a member of this fixture, and
        // the bars would otherwise keep a pointer to a destroyed object.
        DocumentTest::TearDown();
        app.AppFrame().OutlookBar().AttachWindow(nullptr);
        app.AppFrame().ReviewBar().AttachWindow(nullptr);
    }
    static ASAtom Atom(const char* name) { return vq::hft::VqASAtomFromString(name); }

    FakeBarsWindow window;
    // Only the addresses of these are used, as distinct window handles. Their values are never
    // read.
    int thumbnails = 0, bookmarks = 0, comments = 0, attachments = 0;
};

// A tab has its own shown state, which can change at any time. The bar as a whole is visible only
// while a document is open and at least one tab is shown, so the test changes one condition at a
// time.
TEST_F(BarsTest, NavigationTabsStartHiddenAndTheBarShowsOnlyWithADocumentAndATab)
{
    const AVOutlookBar bar = VqAVAppGetOutlookBar();
    ASSERT_NE(bar, nullptr);
    const AVOutlookBarPane pages = VqAVOutlookBarAddPane(bar, Atom("VqThumbnails"), &thumbnails, "Pages", nullptr);
    ASSERT_NE(pages, nullptr);
    // The id alone decides: another window and another title still give the first record, and the
    // fake is not asked for a second tab.
    EXPECT_EQ(VqAVOutlookBarAddPane(bar, Atom("VqThumbnails"), &bookmarks, "Other", nullptr), pages)
        << "the same id returns the first record";
    EXPECT_EQ(window.tabs.size(), 1u);
    EXPECT_EQ(window.tabs[&thumbnails].title, "Pages");
    EXPECT_EQ(VqAVOutlookBarGetPane(bar, Atom("VqThumbnails")), pages);
    EXPECT_EQ(VqAVOutlookBarGetPane(bar, Atom("VqNothing")), nullptr);
    const AVOutlookBarPane marks = VqAVOutlookBarAddPane(bar, Atom("VqBookmarks"), &bookmarks, "Bookmarks", nullptr);
    EXPECT_NE(marks, pages);
    // Serial numbers run on without a gap, so the repeated id above did not use one up.
    EXPECT_EQ(reinterpret_cast<BarPaneRecord*>(marks)->serial, reinterpret_cast<BarPaneRecord*>(pages)->serial + 1);
    EXPECT_EQ(reinterpret_cast<BarPaneRecord*>(pages)->serial, CVqAVOutlookBar::kFirstSerial);

    EXPECT_FALSE(VqAVOutlookBarIsPaneActive(bar, pages));
    EXPECT_EQ(VqAVOutlookBarActivatePane(bar, pages, 1), 0);
    EXPECT_TRUE(VqAVOutlookBarIsPaneActive(bar, pages));
    EXPECT_TRUE(window.tabs[&thumbnails].shown);
    EXPECT_FALSE(window.navigationShown) << "no document yet";

    CVqAVDoc* doc = Open(Write("a.pdf", hosttest::OnePagePdf()));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(window.navigationShown);
    EXPECT_TRUE(app.AppFrame().OutlookBar().Visible());
    // Bookmarks was added but never shown, so Pages was the only visible tab, and hiding it takes
    // the bar away while the document is still open.
    VqAVOutlookBarActivatePane(bar, pages, 0);
    EXPECT_FALSE(window.navigationShown) << "the last shown tab went";
    VqAVOutlookBarActivatePane(bar, marks, 1);
    EXPECT_TRUE(window.navigationShown);
    app.DocTemplate().CloseAllDocuments();
    // The Bookmarks tab is still marked as shown, so it is the closed document alone that hides
    // the bar.
    EXPECT_FALSE(window.navigationShown);

    int stranger = 0;
    // The address of a plain int is passed off as a handle. The calls are expected to turn it down
    // with -1, false and null, which works only if a handle is compared with the known records
    // before anything is read through it.
    EXPECT_EQ(VqAVOutlookBarActivatePane(bar, reinterpret_cast<AVOutlookBarPane>(&stranger), 1), -1);
    EXPECT_FALSE(VqAVOutlookBarIsPaneActive(bar, reinterpret_cast<AVOutlookBarPane>(&stranger)));
    EXPECT_EQ(VqAVOutlookBarGetPane(reinterpret_cast<AVOutlookBar>(&stranger), Atom("VqThumbnails")), nullptr);
    window.refuse = true;
    EXPECT_EQ(VqAVOutlookBarAddPane(bar, Atom("VqRefused"), &attachments, "No", nullptr), nullptr);
    EXPECT_EQ(VqAVOutlookBarAddPane(bar, Atom("VqNoWindow"), nullptr, "No", nullptr), nullptr);
}

// A review pane slides in, which means auto-hide, only if the bar's needs-document flag is set and
// a document is open. The choice is made at each ShowPane call, so the test shows a pane again
// after every change of either condition.
TEST_F(BarsTest, ReviewPanesDockAsTabsOfTheFirstAndSlideInWhileADocumentIsOpen)
{
    const AVReviewBar bar = VqAVAppGetReviewBar();
    ASSERT_NE(bar, nullptr);
    const AVReviewBarPane first = VqAVReviewBarAddPane(bar, Atom("Comments"), &comments, "Comments", nullptr);
    const AVReviewBarPane second = VqAVReviewBarAddPane(bar, Atom("Attachments"), &attachments, "Attachments", nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(VqAVReviewBarAddPane(bar, Atom("Comments"), &bookmarks, "Again", nullptr), first);
    EXPECT_EQ(window.panes.size(), 2u);
    EXPECT_EQ(window.panes[&comments].tabbedWith, nullptr);
    // The later pane is docked with the window of the first one, which is how they end up as tabs
    // of one group.
    EXPECT_EQ(window.panes[&attachments].tabbedWith, &comments);
    EXPECT_EQ(reinterpret_cast<BarPaneRecord*>(first)->serial, CVqAVReviewBar::kFirstSerial);
    EXPECT_EQ(VqAVReviewBarGetPane(bar, Atom("Attachments")), second);

    // The flag is set with a null pane, and the panes shown afterwards follow it.
    VqAVReviewBarSetNeedsDoc(bar, nullptr, 1);
    VqAVReviewBarShowPane(bar, first, 1);
    EXPECT_TRUE(window.panes[&comments].shown);
    EXPECT_FALSE(window.panes[&comments].autoHide) << "docked normally without a document";

    ASSERT_NE(Open(Write("a.pdf", hosttest::OnePagePdf())), nullptr);
    VqAVReviewBarShowPane(bar, first, 1);
    EXPECT_TRUE(window.panes[&comments].autoHide);
    VqAVReviewBarSetNeedsDoc(bar, nullptr, 0);
    VqAVReviewBarShowPane(bar, second, 1);
    // A document is open now but the flag has been cleared, so the pane docks normally.
    EXPECT_FALSE(window.panes[&attachments].autoHide);
    VqAVReviewBarShowPane(bar, second, 0);
    EXPECT_FALSE(window.panes[&attachments].shown);
    EXPECT_NE(VqAVAppGetMainFrame(), nullptr);
}

TEST_F(BarsTest, EachBarHasAMenuForPlugInItems)
{
    CreateBarMenus(app);
    for (const char* name : {CVqAVOutlookBar::kMenuName, CVqAVReviewBar::kMenuName}) {
        SCOPED_TRACE(name);
        AVMenu menu = VqAVAppGetMenuByName(name);
        ASSERT_NE(menu, nullptr);
        // Gives back the reference that the lookup by name acquired.
        VqAVMenuRelease(menu);
    }
    // The menus belong to the application, so they are taken out again before the fixture is torn
    // down.
    app.Menus().RemoveAll();
}

}  // namespace
