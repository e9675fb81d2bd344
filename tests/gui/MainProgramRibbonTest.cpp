// The standard ribbon in the program's own windows: over an open document
// (kept as build-asan/screenshots/VeltoPDF-ribbon.png), its application menu
// with the four recent files (VeltoPDF-app-menu.png), Prepare that waits
// for a document, and the tab and hidden panels the user left, found again
// by the next run.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app/CVqAVDoc.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/sys/VqSysSettings.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::ProgramFixture;
using guitest::ProgramRun;
using Row = vq::ui::RibbonAppMenu::Row;

using MainProgramRibbon = ProgramFixture;

const Row* FindRow(const vq::ui::RibbonAppMenu& menu, const std::string& text)
{
    const auto& rows = menu.Rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.text == text; });
    return it == rows.end() ? nullptr : &*it;
}

TEST_F(MainProgramRibbon, TheStandardRibbonOverADocumentAndItsApplicationMenu)
{
    // Three documents of earlier runs, then this run's.
    std::vector<fs::path> earlier;
    for (const char* name : {"minutes.pdf", "invoice.pdf", "handbook.pdf"}) {
        earlier.push_back(dir.path() / "earlier" / name);
        fs::create_directories(earlier.back().parent_path());
        fs::copy_file(VQ_SAMPLE_PDF, earlier.back());
    }
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        vq::sys::Value v;
        v.type = vq::sys::ValueType::String;
        v.text = earlier[i].string();
        vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CVqAVApp::kRecentFilesKey, "File" + std::to_string(i + 1), v);
    }
    const fs::path sample = dir.path() / "docs" / "sample.pdf";
    fs::create_directories(sample.parent_path());
    fs::copy_file(VQ_SAMPLE_PDF, sample);

    ProgramRun run(dir.path(), {sample});
    ASSERT_TRUE(run.started);
    vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
    guitest::Settle(300);
    ASSERT_EQ(ribbon->GetPageCount(), 5u);
    std::vector<std::string> tabs;
    for (int i = 0; i < 5; ++i)
        tabs.push_back(ribbon->GetPage(i)->GetLabel().utf8_string());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Home", "Insert and Edit", "Review", "Secure", "View"}));
    EXPECT_NE(vq::ui::FindRibbonButtonBar(ribbon->GetPage(0), 33093), nullptr) << "Home's Hand button";
    EXPECT_NE(vq::ui::FindRibbonButtonBar(ribbon->GetPage(4), 32888), nullptr) << "View's Continuous button";
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-ribbon")));

    // The menu under the application button, with this run's document first.
    ribbon->ShowApplicationMenu(false);
    guitest::Settle(300);
    vq::ui::RibbonAppMenu* menu = ribbon->ApplicationMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> recent;
    for (const Row& row : menu->Rows())
        if (row.kind == Row::Kind::Recent)
            recent.push_back(row.text);
    EXPECT_EQ(recent, (std::vector<std::string>{"1 sample.pdf", "2 minutes.pdf", "3 invoice.pdf", "4 handbook.pdf"}));
    const Row* prepare = FindRow(*menu, "Prepare");
    ASSERT_NE(prepare, nullptr);
    EXPECT_TRUE(prepare->enabled) << "a document is open";
    ASSERT_NE(FindRow(*menu, "Save As..."), nullptr);
    EXPECT_TRUE(FindRow(*menu, "Save As...")->enabled);
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-app-menu")));

    // A recent file opens from the menu.
    const Row* invoice = FindRow(*menu, "3 invoice.pdf");
    ASSERT_NE(invoice, nullptr);
    menu->Choose(*invoice);
    guitest::Settle(300);
    EXPECT_EQ(ribbon->ApplicationMenu(), nullptr);
    ASSERT_NE(run.app.ActiveDocument(), nullptr);
    EXPECT_EQ(run.app.ActiveDocument()->GetTitle(), "invoice.pdf");
    EXPECT_EQ(run.app.RecentFiles().Paths().front(), earlier[1].string());
}

TEST_F(MainProgramRibbon, TheTabAndHiddenPanelsComeBackInTheNextRun)
{
    {
        ProgramRun first(dir.path(), {});
        ASSERT_TRUE(first.started);
        vq::ui::RibbonBar* ribbon = first.ui.Frame()->Ribbon();
        guitest::Settle(200);
        // Without a document Prepare waits.
        ribbon->ShowApplicationMenu(false);
        guitest::Settle(100);
        ASSERT_NE(ribbon->ApplicationMenu(), nullptr);
        const Row* prepare = FindRow(*ribbon->ApplicationMenu(), "Prepare");
        ASSERT_NE(prepare, nullptr);
        EXPECT_FALSE(prepare->enabled);
        ribbon->CloseApplicationMenu();

        // View by its key tip, then the panels hidden.
        EXPECT_TRUE(ribbon->HandleKey(WXK_F10, wxMOD_NONE));
        EXPECT_TRUE(ribbon->HandleKey('W', wxMOD_NONE));
        ribbon->ShowPanels(wxRIBBON_BAR_MINIMIZED);
        guitest::Settle(200);
        EXPECT_EQ(first.app.AppFrame().Ribbon().ActiveCategory(), 4);
        EXPECT_TRUE(first.app.AppFrame().Ribbon().Minimized());
    }
    ProgramRun second(dir.path(), {});
    ASSERT_TRUE(second.started);
    guitest::Settle(200);
    vq::ui::RibbonBar* ribbon = second.ui.Frame()->Ribbon();
    EXPECT_EQ(ribbon->GetActivePage(), 4);
    EXPECT_EQ(ribbon->GetDisplayMode(), wxRIBBON_BAR_MINIMIZED);
}

// Every tab as the plug-ins fill it: each button bar shows whole inside the
// ribbon, its stacked small buttons included.
TEST_F(MainProgramRibbon, EveryTabShowsItsButtonsWholeInsideTheRibbon)
{
    guitest::InstallPlugIns(dir.path(), {"V5PageEdit", "V5Bookmarks", "V5Links", "V5Stamper", "V5Watermarks"});
    const fs::path sample = dir.path() / "sample.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, sample);
    ProgramRun run(dir.path(), {sample});
    ASSERT_TRUE(run.started);
    vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
    // An earlier test of this process may have left the panels hidden.
    ribbon->ShowPanels(wxRIBBON_BAR_PINNED);
    guitest::Settle(300);
    for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
        wxRibbonPage* page = ribbon->GetPage(i);
        SCOPED_TRACE(page->GetLabel().utf8_string());
        ribbon->SetActivePage(i);
        wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, ribbon->GetId(), page);
        changed.SetEventObject(ribbon);
        ribbon->ProcessWindowEvent(changed);
        guitest::Settle(300);
        // The page clips what it holds, and the documents lie under the ribbon.
        wxRect inside = page->GetScreenRect();
        const int documentsTop = run.ui.Frame()->Documents()->GetScreenRect().GetTop();
        inside.SetBottom(std::min(inside.GetBottom(), documentsTop - 1));
        std::vector<wxWindow*> pending{page};
        int bars = 0;
        while (!pending.empty()) {
            wxWindow* w = pending.back();
            pending.pop_back();
            for (wxWindow* child : w->GetChildren())
                pending.push_back(child);
            auto* buttons = dynamic_cast<wxRibbonButtonBar*>(w);
            if (!buttons || !buttons->IsShownOnScreen())
                continue;
            ++bars;
            EXPECT_GE(buttons->GetSize().y, buttons->GetMinSize().y) << "a bar lower than its layouts";
            EXPECT_LE(buttons->GetScreenRect().GetBottom(), inside.GetBottom())
                << "a bar past the ribbon's edge: " << buttons->GetScreenRect().GetBottom() << " page "
                << page->GetScreenRect().GetBottom() << " ribbon " << ribbon->GetScreenRect().GetBottom()
                << " documents " << documentsTop << " panel " << buttons->GetParent()->GetScreenRect().GetBottom();
            for (size_t n = 0; n < buttons->GetButtonCount(); ++n) {
                const int id = buttons->GetItemId(buttons->GetItem(n));
                EXPECT_LE(buttons->GetItemRect(id).GetBottom(), buttons->GetClientSize().y - 1)
                    << "button " << id << " cut off by its bar";
            }
        }
        EXPECT_GT(bars, 0);
    }
    ribbon->SetActivePage(static_cast<size_t>(1));
    wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, ribbon->GetId(), ribbon->GetPage(1));
    changed.SetEventObject(ribbon);
    ribbon->ProcessWindowEvent(changed);
    guitest::Settle(300);
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-ribbon-insert")));
}

}  // namespace
