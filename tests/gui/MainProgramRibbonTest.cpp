// The standard ribbon in the program's own windows: over an open document
// (kept as build-asan/screenshots/VeltoPDF-ribbon.png), its application menu
// with the four recent files (VeltoPDF-app-menu.png), Prepare that waits
// for a document, the tab and hidden panels the user left, found again by
// the next run, and every tab's panels as every plug-in fills them, right
// after the first page is painted (VeltoPDF-ribbon-first-look-insert.png).

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/sys/VqSysSettings.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/uiaction.h>
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/WindowManager.h"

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
    guitest::Settle();
    ASSERT_EQ(ribbon->GetPageCount(), 5u);
    std::vector<std::string> tabs;
    for (int i = 0; i < 5; ++i)
        tabs.push_back(ribbon->GetPage(i)->GetLabel().utf8_string());
    EXPECT_EQ(tabs, (std::vector<std::string>{"Home", "Insert and Edit", "Review", "Secure", "View"}));
    EXPECT_NE(vq::ui::FindRibbonButtonBar(ribbon->GetPage(0), 33093), nullptr) << "Home's Hand button";
    EXPECT_NE(vq::ui::FindRibbonButtonBar(ribbon->GetPage(4), 32888), nullptr) << "View's Continuous button";
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-ribbon"));

    // The menu under the application button, with this run's document first.
    ribbon->ShowApplicationMenu(false);
    guitest::Settle();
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
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-app-menu"));
    // Each row shows beside it the key that sends its command from anywhere.
    const struct {
        const char* row;
        const char* key;
    } keys[] = {{"Open...", "Ctrl+O"}, {"Save", "Ctrl+S"}, {"Save As...", "Ctrl+Shift+S"}, {"Print...", "Ctrl+P"},
                {"Close", ""}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.row);
        ASSERT_NE(FindRow(*menu, k.row), nullptr);
        EXPECT_EQ(FindRow(*menu, k.row)->key, k.key);
    }
    // The application button's tooltip is off while the menu covers it.
    EXPECT_EQ(ribbon->ApplicationButton()->GetToolTip(), nullptr);

    // A recent file opens from the menu.
    const Row* invoice = FindRow(*menu, "3 invoice.pdf");
    ASSERT_NE(invoice, nullptr);
    menu->Choose(*invoice);
    guitest::Settle();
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
        guitest::Settle();
        // Without a document Prepare waits.
        ribbon->ShowApplicationMenu(false);
        guitest::Settle();
        ASSERT_NE(ribbon->ApplicationMenu(), nullptr);
        const Row* prepare = FindRow(*ribbon->ApplicationMenu(), "Prepare");
        ASSERT_NE(prepare, nullptr);
        EXPECT_FALSE(prepare->enabled);
        ribbon->CloseApplicationMenu();

        // View by its key tip, then the panels hidden.
        EXPECT_TRUE(ribbon->HandleKey(WXK_F10, wxMOD_NONE));
        EXPECT_TRUE(ribbon->HandleKey('W', wxMOD_NONE));
        ribbon->ShowPanels(wxRIBBON_BAR_MINIMIZED);
        guitest::Settle();
        EXPECT_EQ(first.app.AppFrame().Ribbon().ActiveCategory(), 4);
        EXPECT_TRUE(first.app.AppFrame().Ribbon().Minimized());
    }
    ProgramRun second(dir.path(), {});
    ASSERT_TRUE(second.started);
    guitest::Settle();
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
    guitest::Settle();
    for (size_t i = 0; i < ribbon->GetPageCount(); ++i) {
        wxRibbonPage* page = ribbon->GetPage(i);
        SCOPED_TRACE(page->GetLabel().utf8_string());
        ribbon->SetActivePage(i);
        wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, ribbon->GetId(), page);
        changed.SetEventObject(ribbon);
        ribbon->ProcessWindowEvent(changed);
        guitest::Settle();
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
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-ribbon-insert"));
}

// What is wrong with the panels a tab shows: a panel of the model missing
// from the page, or one that is neither whole (each of its controls at its
// least size at the least) nor folded into its button: the toolkit laid a
// panel a plug-in added out as an empty sliver.
std::vector<std::string> PanelFaults(vq::ui::RibbonBar* ribbon, int tab)
{
    std::vector<std::string> faults;
    const vq::ui::KitCategory& category = *ribbon->Model()->Categories()[static_cast<std::size_t>(tab)];
    wxRibbonPage* page = ribbon->GetPage(static_cast<size_t>(tab));
    std::vector<wxRibbonPanel*> shown;
    for (wxWindow* child : page->GetChildren())
        if (auto* panel = dynamic_cast<wxRibbonPanel*>(child); panel && panel->IsShown())
            shown.push_back(panel);
    if (static_cast<int>(shown.size()) != category.PanelCount())
        faults.push_back(std::to_string(shown.size()) + " panels shown of " + std::to_string(category.PanelCount()));
    const wxRect area(page->GetClientSize());
    for (wxRibbonPanel* panel : shown) {
        const std::string name = panel->GetLabel().utf8_string();
        const wxRect r = panel->GetRect();
        if (r.width < 20 || !area.Intersects(r)) {
            faults.push_back(name + " is " + std::to_string(r.width) + " pixels wide at " + std::to_string(r.x));
            continue;
        }
        if (panel->IsMinimised())
            continue;
        for (wxWindow* control : panel->GetChildren()) {
            const wxSize least = control->GetMinSize();
            if (!control->IsShown() || control->GetSize().x < std::max(least.x, 1))
                faults.push_back(name + ": a " + wxString(control->GetClassInfo()->GetClassName()).utf8_string() +
                                 " is " + std::to_string(control->GetSize().x) + " pixels wide of " +
                                 std::to_string(least.x));
        }
    }
    return faults;
}

// Started on a file with every plug-in, as a person starts it: right after
// the first page is painted, each tab, clicked with the display's mouse,
// shows every panel of its model, each whole or folded into its button,
// never an empty sliver; the page laid out again (the window made wider and
// back) keeps them so.
// Under a real window manager, which maps and sizes the window as a
// desktop does.
class MainProgramRibbonFirstLook : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
    }
    vqtest::WindowManager wm;
};

TEST_F(MainProgramRibbonFirstLook, EveryTabShowsEveryPanelRightAfterTheFirstPaint)
{
    guitest::InstallPlugIns(dir.path(), {"V5Annots", "V5Attachments", "V5Bookmarks", "V5CreatePDF", "V5Links",
                                         "V5ObjectTool", "V5PDF2Word", "V5PageEdit", "V5Scan2PDF", "V5SetSecurity",
                                         "V5Stamper", "V5Watermarks", "Velto5_Optimizer"});
    const fs::path sample = dir.path() / "sample.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, sample);
    // A first start asks whether the program is to be the desktop's PDF
    // viewer, over the first page: answered No with the display's mouse.
    bool asked = false;
    guitest::Script script(4720);
    script.Then(
        [] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    return static_cast<wxWindow*>(d);
            return static_cast<wxWindow*>(nullptr);
        },
        [&](wxWindow* question) {
            asked = true;
            wxWindow* no = question->FindWindow(vq::ui::WxId(vq::ui::kIdCancel));
            wxUIActionSimulator person;
            if (no) {
                person.MouseMove(guitest::CentreOnScreen(no, "the question's No"));
                guitest::Settle();
                person.MouseClick();
            } else {
                person.Char(WXK_ESCAPE);
            }
        });
    ProgramRun run(dir.path(), {sample}, false);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done(); })) << "no start-up question";
    EXPECT_TRUE(asked);
    vq::ui::RibbonBar* ribbon = run.ui.Frame()->Ribbon();
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(guitest::WaitForScreen(vqtest::ShowsSomething, "a page in the view", view->Canvas()->GetScreenRect()))
        << "the first page never showed";

    wxUIActionSimulator person;
    const auto visit = [&](const std::string& when) {
        for (int i = 0; i < static_cast<int>(ribbon->GetPageCount()); ++i) {
            const wxRect tab = ribbon->TabRect(i);
            person.MouseMove(ribbon->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
            guitest::Settle();
            person.MouseClick();
            guitest::WaitWhile([&] { return static_cast<int>(ribbon->GetActivePage()) != i; });
            guitest::Settle();
            SCOPED_TRACE(when + ", tab " + ribbon->GetPage(static_cast<size_t>(i))->GetLabel().utf8_string());
            for (const std::string& fault : PanelFaults(ribbon, i))
                ADD_FAILURE() << fault;
            if (i == 1)
                guitest::KeepScreenshot("VeltoPDF-ribbon-first-look-insert");
        }
    };
    visit("first look");
    const wxSize size = run.ui.Frame()->GetSize();
    run.ui.Frame()->SetSize(wxSize(size.x + 300, size.y));
    guitest::Settle();
    run.ui.Frame()->SetSize(size);
    guitest::Settle();
    visit("after the window was made wider and back");
}

using MainProgramRibbonByHand = MainProgramRibbonFirstLook;

constexpr unsigned kEscapeTimer = 4741;

// Gives the active document's page the keys.
bool FocusOnPage(ProgramRun& run)
{
    CVqAVDoc* doc = run.app.ActiveDocument();
    auto* window = doc ? dynamic_cast<CVqAVPageViewUi*>(run.ui.TabOf(*doc)) : nullptr;
    if (!window)
        return false;
    window->Canvas()->SetFocus();
    return guitest::WaitWhile([&] { return wxWindow::FindFocus() != window->Canvas(); });
}

// The quick access toolbar's undo button: where its tools lie on the strip
// (a tool with a list has its arrow beside it).
wxRect ToolRect(vq::ui::RibbonToolStrip* strip, int command, bool arrow)
{
    using Strip = vq::ui::RibbonToolStrip;
    int left = 0;
    for (const Strip::Tool& tool : strip->Tools()) {
        if (tool.command == command) {
            const wxRect r = arrow ? wxRect(left + Strip::kCell, 0, Strip::kArrow, Strip::kCell)
                                   : wxRect(left, 0, Strip::kCell, Strip::kCell);
            return wxRect(strip->ClientToScreen(r.GetPosition()), r.GetSize());
        }
        left += tool.undoList ? Strip::kCell + Strip::kArrow : Strip::kCell;
    }
    return {};
}

void ClickAt(const wxRect& r)
{
    wxUIActionSimulator person;
    person.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    guitest::Settle();
    person.MouseClick();
}

// The Undo button's list as a person meets it, with the display's mouse and
// keys: Escape closes it, as does another key, which then does its own
// work; a click on the Undo button while it is open undoes (the click is not
// spent on closing the list); a second click on its arrow closes it; the
// button's tooltip stays off while the list is open.
TEST_F(MainProgramRibbonByHand, TheUndoListClosesWithEscapeAndAClickElsewhereStillActs)
{
    const fs::path sample = dir.path() / "sample.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, sample);
    ProgramRun run(dir.path(), {sample});
    ASSERT_TRUE(run.started);
    CVqAVDoc* doc = run.app.ActiveDocument();
    ASSERT_NE(doc, nullptr);
    run.ui.Frame()->Raise();
    // Three steps: the catalog takes three entries.
    using namespace vq::hft;
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    const CosObj catalog = VqCosDocGetRoot(cos);
    CVqAVUndoManager& undo = doc->GetUndoManager();
    for (const char* key : {"First", "Second", "Third"}) {
        undo.BeginGroup(key);
        const CosObj value = VqCosNewInteger(cos, 0, 1);
        undo.AddCosDictEntryStep(catalog, VqASAtomFromString(key), value);
        VqCosDictPut(catalog, VqASAtomFromString(key), value);
        undo.CloseGroup();
    }
    vq::ui::RibbonToolStrip* quick = run.ui.Frame()->Ribbon()->QuickAccessBar();
    const wxRect arrow = ToolRect(quick, 57643, true);
    const wxRect button = ToolRect(quick, 57643, false);
    ASSERT_FALSE(arrow.IsEmpty());
    const auto open = [&] { return quick->OpenList() && quick->OpenList()->IsShown(); };
    const auto openList = [&] {
        ClickAt(arrow);
        return guitest::WaitWhile([&] { return !open(); });
    };

    ASSERT_TRUE(openList()) << "the list did not open";
    EXPECT_EQ(quick->OpenList()->Titles(), (std::vector<std::string>{"Third", "Second", "First"}));
    EXPECT_EQ(quick->GetToolTip(), nullptr) << "the button's tooltip would cover the list";
    wxUIActionSimulator person;
    person.Char(WXK_ESCAPE);
    EXPECT_TRUE(guitest::WaitWhile([&] { return open(); })) << "Escape left the list open";
    EXPECT_EQ(undo.GetUndoCount(), 3);

    ASSERT_TRUE(openList());
    ClickAt(button);
    EXPECT_TRUE(guitest::WaitWhile([&] { return open() || undo.GetUndoCount() != 2; }))
        << "the click only closed the list";

    ASSERT_TRUE(openList());
    ClickAt(arrow);
    EXPECT_TRUE(guitest::WaitWhile([&] { return open(); }));
    guitest::Settle();
    EXPECT_FALSE(open()) << "the second click on the arrow opened the list again";

    ASSERT_TRUE(FocusOnPage(run));
    ASSERT_TRUE(openList());
    person.Char('z', wxMOD_CONTROL);
    EXPECT_TRUE(guitest::WaitWhile([&] { return open() || undo.GetUndoCount() != 1; }))
        << "Ctrl+Z left the list open or did not undo";
    EXPECT_EQ(undo.GetUndoCount(), 1);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

// A panel folded into its button at the window's width, opened over the
// bar and its Watermark list dropped: Escape closes the list, then the
// panel, and on the window made wider Home's panels and Insert's unfold.
// Folded and opened again and the window made wider meanwhile, it shows its
// buttons in the bar once the page is clicked, and the tabs' panels unfold.
TEST_F(MainProgramRibbonByHand, AFoldedPanelClosesWithEscapeAndKeepsItsButtonsWhenTheWindowWidens)
{
    guitest::InstallPlugIns(dir.path(), {"V5Attachments", "V5Bookmarks", "V5Links", "V5PageEdit", "V5Stamper",
                                         "V5Watermarks"});
    const fs::path sample = dir.path() / "sample.pdf";
    fs::copy_file(VQ_SAMPLE_PDF, sample);
    guitest::CommentSession s(dir.path(), sample);
    ASSERT_TRUE(s.Ready());
    ProgramRun& run = s.run;
    vq::ui::MainFrame* frame = run.ui.Frame();
    vq::ui::RibbonBar* ribbon = frame->Ribbon();
    ribbon->ShowPanels(wxRIBBON_BAR_PINNED);
    frame->Raise();
    constexpr const char* kInsert = "AVRibbon:Categories:Insert";
    s.ShowTab(kInsert);
    const int insertTab = ribbon->GetActivePage();
    // The panel as the bar shows it now (the bar makes its pages anew when
    // the plug-ins change them).
    const auto graphics = [&]() -> wxRibbonPanel* {
        for (wxWindow* child : ribbon->GetPage(static_cast<size_t>(insertTab))->GetChildren())
            if (auto* panel = dynamic_cast<wxRibbonPanel*>(child); panel && panel->GetLabel() == "Graphics")
                return panel;
        return nullptr;
    };
    ASSERT_NE(graphics(), nullptr);
    // Folded at the window's width (narrower where a desktop's font is).
    const auto fold = [&] {
        for (int width = frame->GetSize().x; !graphics()->IsMinimised() && width > 600; width -= 100) {
            frame->SetSize(wxSize(width, frame->GetSize().y));
            guitest::WaitWhile([&] { return frame->GetSize().x != width; });
            guitest::Settle();
        }
        return graphics()->IsMinimised();
    };
    ASSERT_TRUE(fold());
    const int wide = 1424;
    const auto widen = [&] {
        frame->SetSize(wxSize(wide, frame->GetSize().y));
        return guitest::WaitWhile([&] { return frame->GetSize().x != wide; });
    };
    // Home, then Insert again, on the wide window: no panel folded, and the
    // bar asks the same height whichever tab shows (fitted to a tab of
    // shorter panels, it folded the taller ones of the next).
    const auto unfoldedOnEveryTab = [&](const char* when) {
        SCOPED_TRACE(when);
        std::set<int> heights;
        for (const char* tab : {"AVRibbon:Categories:Home", kInsert}) {
            SCOPED_TRACE(tab);
            s.ShowTab(tab);
            guitest::Settle();
            ribbon->InvalidateBestSize();
            heights.insert(ribbon->GetBestSize().y);
            for (const std::string& fault : PanelFaults(ribbon, ribbon->GetActivePage()))
                ADD_FAILURE() << fault;
            for (wxWindow* child : ribbon->GetPage(static_cast<size_t>(ribbon->GetActivePage()))->GetChildren())
                if (auto* panel = dynamic_cast<wxRibbonPanel*>(child)) {
                    EXPECT_FALSE(panel->IsMinimised()) << panel->GetLabel() << " folded on a window " << wide << " wide";
                }
        }
        EXPECT_EQ(heights.size(), 1u) << "the bar's height follows the tab";
    };
    using vq::hft::VqASAtomFromString;
    const AVRibbonElement watermark = run.app.AppFrame().Ribbon().GetPanelElement(
        VqASAtomFromString(kInsert), VqASAtomFromString("AVRibbon:Insert:Graphics"),
        VqASAtomFromString("AVRibbon:Insert:Graphics:Watermark"));
    ASSERT_NE(watermark, nullptr);
    const int watermarkCommand = static_cast<int>(watermark->commandId);
    const auto openFolded = [&] {
        ClickAt(graphics()->GetScreenRect());
        return guitest::WaitWhile([&] {
            wxRibbonPanel* opened = graphics()->GetExpandedPanel();
            return !(opened && opened->IsShownOnScreen());
        });
    };

    ASSERT_TRUE(openFolded()) << "the panel did not open";
    auto* buttons = dynamic_cast<wxRibbonButtonBar*>(
        vq::ui::FindRibbonButtonBar(graphics()->GetExpandedPanel(), watermarkCommand));
    ASSERT_NE(buttons, nullptr);
    guitest::Settle();
    // The list drops while the click is handled; Escape is pressed four
    // times from a timer, in whatever loop then runs.
    wxUIActionSimulator person;
    int ticks = 0;
    vq::ui::SetTimer(kEscapeTimer, 150, [&](unsigned) {
        ++ticks;
        if (ticks >= 4 && ticks <= 7)
            person.Char(WXK_ESCAPE);
    });
    const wxRect item = buttons->GetItemRect(vq::ui::WxId(watermarkCommand));
    ClickAt(wxRect(buttons->ClientToScreen(item.GetPosition()), item.GetSize()));
    guitest::WaitWhile([&] { return ticks < 9; });
    vq::ui::KillTimer(kEscapeTimer);
    EXPECT_TRUE(guitest::WaitWhile([&] { return graphics()->GetExpandedPanel() != nullptr; }))
        << "Escape left the panel open over the bar";
    // The window made wider then: the bar, fitted to the Insert tab's
    // shorter panels as the panel closed, folded Home's taller Show/Hide.
    ASSERT_TRUE(widen());
    guitest::Settle();
    ClickAt(s.Canvas()->GetScreenRect());
    unfoldedOnEveryTab("widened after Escape");

    // Folded again, opened, and the window made wider while it is open.
    ASSERT_TRUE(fold());
    ASSERT_TRUE(openFolded());
    ASSERT_TRUE(widen());
    guitest::Settle();
    ClickAt(s.Canvas()->GetScreenRect());
    EXPECT_TRUE(guitest::WaitWhile([&] { return graphics()->GetExpandedPanel() != nullptr; }));
    EXPECT_TRUE(guitest::WaitWhile([&] { return graphics()->IsMinimised(); })) << "folded on the wide window";
    guitest::Settle();
    for (const std::string& fault : PanelFaults(ribbon, insertTab))
        ADD_FAILURE() << "wide Insert tab: " << fault;
    wxRibbonButtonBar* bar = vq::ui::FindRibbonButtonBar(graphics(), watermarkCommand);
    ASSERT_NE(bar, nullptr) << "the Graphics panel lost its buttons";
    EXPECT_TRUE(bar->IsShownOnScreen());
    EXPECT_EQ(bar->GetButtonCount(), 2u) << "Image and Watermark";

    unfoldedOnEveryTab("widened while open");
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-ribbon-widened")));
}

}  // namespace
