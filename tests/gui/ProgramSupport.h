#pragma once
// The program's own windows and application object in the test's process,
// over the real core and renderer, with folders of the test's own: one run
// started on files (of the main program, or of the form filler Formwise),
// and a fixture that keeps the run's folders apart.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/ui/CChildFrame.h"
#include "formfiller/ui/CMainFrame.h"
#include "formfiller/viewer/CFormViewerControl.h"
#include "formfiller/viewer/fields/FormFields.h"
#include "formfiller/viewer/ui/CFormViewerControlUi.h"
#include "host/app/CVqAVApp.h"
#include "host/app/ui/CVqAVFrameUi.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/ui/CVqAVPageViewUi.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiPageView.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

namespace guitest {

namespace fs = std::filesystem;

// The close button on document's tab, where its row places it when it
// draws (which a busy machine can leave for a later frame): its button and
// its point on the screen; none while the row shows none for the tab.
inline std::optional<std::pair<wxAuiTabContainerButton*, wxPoint>> TabCloseButton(vq::ui::DocumentTabs* tabs,
                                                                                   wxWindow* document)
{
    for (wxWindow* child : tabs->GetChildren()) {
        auto* row = dynamic_cast<wxAuiTabCtrl*>(child);
        if (!row || !row->IsShown() || row->GetIdxFromWindow(document) == wxNOT_FOUND)
            continue;
        const wxSize size = row->GetClientSize();
        for (int x = size.x - 1; x >= 0; --x) {
            wxAuiTabContainerButton* hit = nullptr;
            wxWindow* tab = nullptr;
            if (row->ButtonHitTest(x, size.y / 2, &hit) && hit && hit->id == wxAUI_BUTTON_CLOSE &&
                row->TabHitTest(x, size.y / 2, &tab) && tab == document)
                return std::pair{hit, row->ClientToScreen(wxPoint(x - 2, size.y / 2))};
        }
    }
    return std::nullopt;
}

// A click of the display's mouse on the close button of document's tab. The
// button takes a press only once it has seen the pointer come onto it: the
// pointer comes onto it, from a pixel aside, until the button shows it. A
// click soon after another on the same spot (a close that was cancelled)
// would come as a double click, which the button takes for no press: the
// click waits out the double-click time first.
inline ::testing::AssertionResult ClickTabCloseButton(vq::ui::DocumentTabs* tabs, wxWindow* document)
{
    Settle(std::max(0, wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC)) + 100);
    wxUIActionSimulator person;
    int look = 0;
    const ::testing::AssertionResult hovered = WaitUntil(
        [&] {
            const auto close = TabCloseButton(tabs, document);
            if (!close)
                return false;
            if (close->first->curState & wxAUI_BUTTON_STATE_HOVER)
                return true;
            person.MouseMove(close->second + wxPoint(0, ++look % 2));
            return false;
        },
        "the pointer on the tab's close button");
    if (!hovered)
        return hovered;
    person.MouseClick();
    Settle();
    return ::testing::AssertionSuccess();
}

// One run of the program: its windows and application object, started on
// files with folders of the test's own.
struct ProgramRun {
    CVqAVFrameUi ui;
    CVqAVApp app{ui};

    // Unless asked otherwise, the program is the desktop's PDF viewer
    // already, so start-up asks nothing.
    ProgramRun(const fs::path& home, const std::vector<fs::path>& files, bool desktopDefault = true)
    {
        ui.Attach(app);
        app.Associations().SetPdfAssociation(desktopDefault);
        CVqAVApp::Options options;
        options.args = {"VeltoPDF"};
        for (const fs::path& f : files)
            options.args.push_back(f.string());
        options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
        options.plugInFolder = (home / "plug_ins").string() + "/";
        started = app.InitInstance(options) == 1;
        Settle();
    }
    ~ProgramRun()
    {
        if (!started)
            return;
        // A run that ended through Exit has closed its frame already.
        if (ui.Frame() && wxTopLevelWindows.Find(ui.Frame()))
            ui.Frame()->Close(true);
        Settle();
        app.ExitInstance();
    }

    vq::ui::DocumentTabs* Tabs() { return ui.Frame()->Documents(); }
    wxWindow* TabOf(const std::string& name)
    {
        for (size_t i = 0; i < Tabs()->GetPageCount(); ++i)
            if (Tabs()->GetPageText(i).utf8_string() == name)
                return Tabs()->GetPage(i);
        return nullptr;
    }
    // A command as a menu item of the frame sends it.
    void Send(int programId, wxWindow* from = nullptr)
    {
        wxCommandEvent e(wxEVT_MENU, vq::ui::WxId(programId));
        wxWindow* source = from ? from : ui.Frame();
        e.SetEventObject(source);
        source->ProcessWindowEvent(e);
        Settle();
    }

    bool started = false;
};

// A form of two pages under the labels "First page" and "Second page" (24
// points at the baseline 700): its text field "who" on the first page and,
// when asked, "where" on the second, both at [72 600 272 620].
inline std::string FormwiseTwoPageForm(bool fieldOnSecondPage = false)
{
    vqtest::PdfBuilder b;
    b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R") +
                    (fieldOnSecondPage ? " 5 0 R" : "") +
                    "] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (who) /Rect [72 600 272 620] /P 10 0 R /F 4 "
                "/DA (/Helv 10 Tf 0 g) >>");
    if (fieldOnSecondPage)
        b.Object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (where) /Rect [72 600 272 620] /P 11 0 R /F 4 "
                    "/DA (/Helv 10 Tf 0 g) >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] /Resources << /Font << "
                 "/F1 3 0 R >> >> /Contents 20 0 R >>");
    b.Object(11, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                     (fieldOnSecondPage ? "/Annots [5 0 R] " : "") +
                     "/Resources << /Font << /F1 3 0 R >> >> /Contents 21 0 R >>");
    b.Stream(20, "", "BT /F1 24 Tf 72 700 Td (First page) Tj ET");
    b.Stream(21, "", "BT /F1 24 Tf 72 700 Td (Second page) Tj ET");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// One run of Formwise: its frame and application object as its main makes
// them, started on files; later starts' hand-overs are taken as the
// program's timer takes them.
struct FormwiseRun {
    static constexpr unsigned kHandOverTimer = 79;

    CMainFrame ui{std::string(VQ_TEST_BIN_DIR) + "/"};
    CFormFillerApp app{ui};

    explicit FormwiseRun(const std::vector<fs::path>& files)
    {
        ui.SetApp(&app);
        CFormFillerApp::Options options;
        options.args = {"Formwise"};
        for (const fs::path& f : files)
            options.args.push_back(f.string());
        options.binFolder = std::string(VQ_TEST_BIN_DIR) + "/";
        started = app.InitInstance(options);
        if (!started) {
            if (ui.Frame())
                ui.Frame()->Destroy();
            return;
        }
        vq::ui::SetTimer(kHandOverTimer, 50, [this](unsigned) { app.PollHandOver(); });
        Settle();
    }
    ~FormwiseRun()
    {
        vq::ui::KillTimer(kHandOverTimer);
        if (started && ui.Frame() && wxTopLevelWindows.Find(ui.Frame()))
            ui.Frame()->Close(true);
        Settle();
        app.ExitInstance();
    }

    vq::ui::DocumentTabs* Tabs() const { return ui.Frame()->Documents(); }
    std::size_t TabCount() const { return ui.Frame() ? Tabs()->GetPageCount() : 0; }
    // The frame has the keys: the window manager made it the active window.
    static bool FrameActive()
    {
        const unsigned long frame = vqtest::WindowManager::Titled(CFormFillerApp::kTitle, false);
        return frame != 0 && vqtest::WindowManager::Active() == frame;
    }
    // The form view of tab index; null when there is none.
    CChildView* ViewOf(std::size_t index) const
    {
        if (index >= TabCount())
            return nullptr;
        auto* child = dynamic_cast<CChildFrame*>(Tabs()->GetPage(index));
        return child ? child->View() : nullptr;
    }
    std::string TabText(std::size_t index) const { return Tabs()->GetPageText(index).utf8_string(); }
    // True once every tab shows its document.
    bool AllOpen() const
    {
        for (std::size_t i = 0; i < TabCount(); ++i)
            if (!ViewOf(i) || !ViewOf(i)->HasDocument())
                return false;
        return true;
    }
    // A command as a menu item of the frame sends it.
    void Send(int programId)
    {
        wxCommandEvent e(wxEVT_MENU, vq::ui::WxId(programId));
        e.SetEventObject(ui.Frame());
        ui.Frame()->ProcessWindowEvent(e);
        Settle();
    }

    // The display's pointer moved to screen point at and clicked there.
    static void ClickAt(const wxPoint& at)
    {
        wxUIActionSimulator person;
        person.MouseMove(at);
        Settle();
        person.MouseClick();
        Settle();
    }
    static wxPoint CentreOf(wxWindow* window) { return CentreOnScreen(window); }
    // Where tab index's tab shows on the screen; empty when it does not.
    wxRect TabRect(std::size_t index) const
    {
        wxWindow* page = Tabs()->GetPage(index);
        for (wxWindow* child : Tabs()->GetChildren())
            if (auto* strip = dynamic_cast<wxAuiTabCtrl*>(child); strip && strip->IsShown())
                for (std::size_t i = 0; i < strip->GetPageCount(); ++i)
                    if (strip->GetPage(i).window == page)
                        return wxRect(strip->ClientToScreen(strip->GetPage(i).rect.GetPosition()),
                                      strip->GetPage(i).rect.GetSize());
        return {};
    }
    // The screen point of the middle of field name in tab index's form;
    // (-1, -1) when the form has no such field.
    wxPoint FieldOnScreen(std::size_t index, const std::string& name) const
    {
        CChildView* view = ViewOf(index);
        if (!view || !view->HasDocument())
            return {-1, -1};
        CFormViewerControl& control = view->Control();
        for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(control.Document())) {
            if (w.name != name)
                continue;
            CVqAVPageView& pages = *control.View();
            const ASFixedPoint p{static_cast<ASFixed>((w.rect.left + w.rect.right) / 2 * 65536),
                                 static_cast<ASFixed>((w.rect.bottom + w.rect.top) / 2 * 65536)};
            const ASInt32 before = pages.SetPageNum(w.page);
            ASInt32 dx = 0, dy = 0;
            pages.PagePointToDevice(&p, &dx, &dy);
            pages.SetPageNum(before);
            const PageViewPage& r = *pages.Record(w.page);
            const AVDevPoint scroll = pages.GetScrollPosition();
            return view->ControlWindow()->PageWindow()->Canvas()->ClientToScreen(
                wxPoint(r.x + dx - scroll.x, r.y + dy - scroll.y));
        }
        return {-1, -1};
    }
    // A field's value in tab index's form.
    std::string FieldValue(std::size_t index, const std::string& name) const
    {
        CChildView* view = ViewOf(index);
        if (!view || !view->HasDocument())
            return {};
        for (const vq::formfields::FieldWidget& w : vq::formfields::DocumentFieldWidgets(view->Control().Document()))
            if (w.name == name)
                return w.value;
        return {};
    }

    // As a person chooses from the ribbon's application menu with the
    // display's mouse: a click on the application button, the pointer on
    // row (its text without the '&' of its key, or a recent file's path),
    // and a click on it, or on
    // item, one of the items the row shows on the right as the pointer
    // comes over it. An empty answer when done; else what was not there.
    std::string ChooseFromApplicationMenu(const std::string& row, const std::string& item = "")
    {
        using Row = vq::ui::RibbonAppMenu::Row;
        // A choice that ends the program (Exit) takes the ribbon with it.
        wxWeakRef<vq::ui::RibbonBar> ribbon = ui.Frame()->Ribbon();
        const auto open = [&ribbon] {
            return ribbon && ribbon->ApplicationMenu() && ribbon->ApplicationMenu()->IsShown();
        };
        ClickAt(CentreOf(ribbon->ApplicationButton()));
        if (!WaitWhile([&] { return !open(); }))
            return "the application menu did not open";
        Settle();
        const auto find = [ribbon](const std::string& text, bool right) -> const Row* {
            for (const Row& r : ribbon->ApplicationMenu()->Rows()) {
                std::string shown = r.text;
                std::erase(shown, '&');
                const bool named = shown == text || (r.kind == Row::Kind::Recent && r.description == text);
                if (named && (r.kind == Row::Kind::Item) == right)
                    return &r;
            }
            return nullptr;
        };
        const auto centre = [ribbon](const Row& r) {
            return ribbon->ApplicationMenu()->ClientToScreen(
                wxPoint(r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2));
        };
        const Row* chosen = find(row, false);
        if (!chosen)
            return "the application menu has no row \"" + row + "\"";
        wxUIActionSimulator person;
        person.MouseMove(centre(*chosen));
        Settle();
        if (!item.empty()) {
            if (!WaitWhile([&] { return open() && !find(item, true); }) || !open())
                return "the row \"" + row + "\" shows no item \"" + item + "\"";
            person.MouseMove(centre(*find(item, true)));
            Settle();
        }
        person.MouseClick();
        if (!WaitWhile([&] { return open(); }))
            return "the application menu stayed open";
        Settle();
        return {};
    }

    bool started = false;
};

class ProgramFixture : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
            fs::create_directories(dir.path() / name);
            setenv(name, (dir.path() / name).c_str(), 1);
        }
        fs::create_directories(dir.path() / "plug_ins");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        GuiTest::TearDown();
    }
    fs::path Copy(const std::string& fixture, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(VQ_TEST_FIXTURES) / fixture, to);
        return to;
    }

    vqtest::TempDir dir{"vqtest-program-frame"};
    std::vector<std::pair<std::string, std::string>> saved;
};

}  // namespace guitest
