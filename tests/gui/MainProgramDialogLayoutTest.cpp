// The plug-ins' dialogs as a person meets them under a real window manager:
// each ribbon entry and context menu item that opens one is chosen on a
// document that enables it, and the dialog is looked at as it shows: inside
// the screen and centred on the window it belongs to, its controls whole
// and apart, one radio button on in each group, each number box with its
// arrows and no second box, no complaint of the toolkit, Escape closing it
// and the keys going back to the main window. Each is kept as a screenshot
// (VeltoPDF-layout-*.png).

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "host/app/CVqAVAppFrame.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/NumberFields.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/WindowManager.h"

// Named, not anonymous: the window tests are compiled in unity groups.
namespace dialog_layout {

namespace fs = std::filesystem;
using guitest::CommentSession;
using vqtest::WindowManager;

constexpr const char* kHome = "AVRibbon:Categories:Home";
constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kReview = "AVRibbon:Categories:Review";
constexpr const char* kSecure = "AVRibbon:Categories:Secure";
constexpr const char* kPages = "AVRibbon:Panel:PageEdit";
constexpr const char* kBookmarkLink = "AVRibbon:Panel:BookmarkLink";
constexpr const char* kConvert = "AVRibbon:Panel:Convert";

// Three pages of words, headings and a web address, so that every entry of
// the page, link, bookmark and mark commands is enabled.
std::string WordsPdf()
{
    return vqtest::HelveticaPagesPdf(3, [](int n) {
        return "BT /F1 20 Tf 72 700 Td (Chapter " + std::to_string(n) +
               ") Tj /F1 11 Tf 0 -30 Td (See www.example.com for the words of page " + std::to_string(n) +
               ".) Tj ET 0 0 1 rg 100 300 200 120 re f";
    });
}

// The words' pages with a square comment (filled, so that a click inside
// it is on the comment), a stamp and a web link on the first page and two
// bookmarks, for the context menus of each.
std::string CommentedPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 40 0 R /PageMode /UseOutlines >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >>" +
                                 (i == 0 ? " /Annots [30 0 R 31 0 R 33 0 R]" : "") + " >>");
        b.Stream(11 + 2 * i, "", "BT /F1 20 Tf 72 700 Td (Chapter " + n + ") Tj /F1 11 Tf 0 -30 Td (Words of page " +
                                     n + ".) Tj ET");
    }
    b.Object(30, "<< /Type /Annot /Subtype /Square /Rect [100 480 220 560] /C [1 0 0] /IC [1 1 0.6] /F 4 /T (Ann) "
                 "/Contents (A square) /NM (layout-square) >>");
    b.Object(31, "<< /Type /Annot /Subtype /Stamp /Rect [300 480 460 560] /F 4 /T (Ann) /Name /Approved "
                 "/NM (layout-stamp) /AP << /N 32 0 R >> >>");
    b.Stream(32, "/Type /XObject /Subtype /Form /BBox [0 0 160 80] /Resources << /Font << /F1 3 0 R >> >>",
             "0 0.5 0 RG 3 w 2 2 156 76 re S BT /F1 24 Tf 12 30 Td (STAMPED) Tj ET");
    b.Object(33, "<< /Type /Annot /Subtype /Link /Rect [72 380 300 410] /Border [0 0 1] /C [0 0 1] "
                 "/A << /S /URI /URI (https://example.org/layout) >> >>");
    b.Object(40, "<< /Type /Outlines /First 41 0 R /Last 42 0 R /Count 2 >>");
    b.Object(41, "<< /Title (Chapter 1) /Parent 40 0 R /Next 42 0 R /Dest [10 0 R /XYZ 0 792 0] >>");
    b.Object(42, "<< /Title (Chapter 2) /Parent 40 0 R /Prev 41 0 R /Dest [12 0 R /XYZ 0 792 0] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The display's keys choose the item of a text from the next menu that
// pops up: Down once for each enabled item up to it, then Return. The menu
// is seen as it opens, whichever window pops it up.
class MenuChoice : public wxEventFilter {
public:
    MenuChoice(unsigned timerId, std::string text) : mTimer(timerId), mText(std::move(text))
    {
        wxEvtHandler::AddFilter(this);
        vq::ui::SetTimer(mTimer, 40, [this](unsigned) { Tick(); });
    }
    ~MenuChoice() override
    {
        vq::ui::KillTimer(mTimer);
        wxEvtHandler::RemoveFilter(this);
    }
    MenuChoice(const MenuChoice&) = delete;
    MenuChoice& operator=(const MenuChoice&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU_OPEN && !mChosen)
            if (wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu())
                mMenu = menu;
        return Event_Skip;
    }
    bool Chosen() const { return mChosen; }
    bool Found() const { return mFound; }

private:
    void Tick()
    {
        // Once the menu is on the screen (it takes the keys then).
        if (!mMenu || mChosen || !vqtest::PopupMenuShown())
            return;
        mChosen = true;
        int downs = 0;
        for (wxMenuItem* item : mMenu->GetMenuItems()) {
            if (item->IsSeparator() || !item->IsEnabled())
                continue;
            ++downs;
            if (wxMenuItem::GetLabelText(item->GetItemLabel()).utf8_string() == mText) {
                mFound = true;
                break;
            }
        }
        wxUIActionSimulator person;
        if (!mFound) {
            person.Char(WXK_ESCAPE);
            return;
        }
        // A menu the screen's edge pushes up opens under the pointer, with
        // the item there chosen; off the menu, Down starts at its first item.
        person.MouseMove(wxPoint(0, 0));
        guitest::Settle();
        for (int i = 0; i < downs; ++i) {
            person.Char(WXK_DOWN);
            guitest::Settle();
        }
        person.Char(WXK_RETURN);
    }

    unsigned mTimer;
    std::string mText;
    wxMenu* mMenu = nullptr;
    bool mChosen = false;
    bool mFound = false;
};

// A right click of the display's mouse at a point of the screen, and the
// item of that text chosen from the menu it pops up.
void RightClickAndChoose(const wxPoint& at, const std::string& item)
{
    MenuChoice choice(4690, item);
    wxUIActionSimulator person;
    person.MouseMove(at);
    guitest::Settle();
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    guitest::WaitWhile([&] { return !choice.Chosen(); });
    EXPECT_TRUE(choice.Found()) << "no enabled item " << item;
    guitest::Settle();
}

// The shown window of that name, looked for among every window's children.
wxWindow* ShownNamed(const std::string& name)
{
    std::vector<wxWindow*> pending(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        if (w->GetName() == name && w->IsShownOnScreen())
            return w;
        for (wxWindow* child : w->GetChildren())
            pending.push_back(child);
    }
    return nullptr;
}

// The command of a menu item the plug-ins add, by its name; 0 when none.
ASInt32 MenuCommand(CVqAVApp& app, const char* name)
{
    const ASAtom wanted = vq::hft::VqASAtomFromString(name);
    for (ASInt32 i = 0; i < app.Menus().Count(); ++i)
        for (AVMenuItem item : app.Menus().At(i)->items)
            if (item->nameAtom == wanted)
                return static_cast<ASInt32>(item->commandId);
    return 0;
}

// The first shown dialog that was not among those given.
wxDialog* NewDialog(const std::set<wxWindow*>& before)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && !before.count(d))
            return d;
    return nullptr;
}

std::set<wxWindow*> ShownDialogs()
{
    std::set<wxWindow*> out;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<wxDialog*>(w) && w->IsShown())
            out.insert(w);
    return out;
}

std::string Describe(wxWindow* w)
{
    const wxString label = w->GetLabel();
    return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " " + std::to_string(vq::ui::ProgramId(w->GetId())) +
           (label.empty() ? "" : " '" + label.utf8_string() + "'");
}

// What is wrong with the controls inside one window: two shown controls
// that cover each other (a group box frames others and is left out), or a
// control reaching past the window's client area. Panels are looked into;
// the dialog header's strip (id 0) lies across the top edge by design.
void ControlFaults(wxWindow* parent, std::vector<std::string>& faults)
{
    std::vector<wxWindow*> shown;
    for (wxWindow* w : parent->GetChildren())
        if (w->IsShown() && !w->IsTopLevel() && !dynamic_cast<wxStaticBox*>(w) && w->GetId() != 0)
            shown.push_back(w);
    const wxSize client = parent->GetClientSize();
    // A label shows no more than its text, a check box or radio button its
    // mark and text (GTK's measure of them adds padding nobody sees).
    const auto seenRect = [](wxWindow* w) {
        wxRect r = w->GetRect();
        const bool marked = dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w);
        if (marked || dynamic_cast<wxStaticText*>(w))
            r.width = std::min(r.width, w->GetTextExtent(wxControl::RemoveMnemonics(w->GetLabel())).x +
                                            (marked ? 24 : 0));
        return r;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const wxRect r = seenRect(shown[i]);
        if (r.x < 0 || r.y < 0 || r.GetRight() >= client.x || r.GetBottom() >= client.y)
            faults.push_back(Describe(shown[i]) + " is cut off by the edge");
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const wxRect both = r.Intersect(seenRect(shown[j]));
            // Touching edges of a pixel are how GTK's frames meet.
            if (both.width > 1 && both.height > 1)
                faults.push_back(Describe(shown[i]) + " overlaps " + Describe(shown[j]) + " by " +
                                 std::to_string(both.width) + " x " + std::to_string(both.height));
        }
        if (dynamic_cast<wxPanel*>(shown[i]))
            ControlFaults(shown[i], faults);
    }
}

// Radio groups as the toolkit keeps them: each needs one button on, and a
// button alone in its group could never be turned off.
void RadioFaults(wxWindow* parent, std::vector<std::string>& faults)
{
    std::set<wxRadioButton*> seen;
    for (wxWindow* w : parent->GetChildren()) {
        if (auto* panel = dynamic_cast<wxPanel*>(w))
            RadioFaults(panel, faults);
        auto* radio = dynamic_cast<wxRadioButton*>(w);
        if (!radio || !radio->IsShown() || seen.count(radio))
            continue;
        int members = 0, on = 0;
        for (wxRadioButton* b = radio->GetFirstInGroup(); b; b = b->GetNextInGroup()) {
            seen.insert(b);
            ++members;
            on += b->GetValue() ? 1 : 0;
        }
        if (members < 2)
            faults.push_back(Describe(radio) + " is a group of its own");
        if (on != 1)
            faults.push_back(Describe(radio) + "'s group has " + std::to_string(on) + " buttons on");
    }
}

// The main frame as the window manager knows it.
unsigned long FrameWindow(CommentSession& s)
{
    return WindowManager::Titled(s.run.ui.Frame()->GetTitle().utf8_string(), false);
}

struct Seen {
    bool shown = false;
    std::string title;
    std::vector<std::string> faults;
};

// Looks at a dialog that just showed and closes it with the display's
// Escape key. A dialog its settings place on the screen starts centred on
// the screen instead of on its window.
void LookAt(wxDialog* dialog, const std::string& name, bool placedOnScreen, Seen& seen)
{
    seen.shown = true;
    seen.title = dialog->GetTitle().utf8_string();
    guitest::WaitWhile([&] {
        const unsigned long w = WindowManager::Titled(seen.title, true);
        return !(w && WindowManager::Active() == w);
    });
    if (!guitest::WaitUntilPlaced({dialog}, seen.title))
        seen.faults.push_back("never laid out");
    guitest::KeepScreenshot("VeltoPDF-layout-" + name);

    const int index = wxDisplay::GetFromWindow(dialog);
    const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetGeometry();
    const wxRect box = dialog->GetScreenRect();
    if (!screen.Contains(box))
        seen.faults.push_back("reaches past the screen");
    wxWindow* parent = dialog->GetParent() ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
    if (!parent) {
        seen.faults.push_back("belongs to no window");
    } else {
        const wxPoint c = box.GetPosition() + box.GetSize() / 2;
        const wxRect p = placedOnScreen ? screen : parent->GetScreenRect();
        const wxPoint pc = p.GetPosition() + p.GetSize() / 2;
        // A dialog the screen's edge holds back from the centre is inside
        // the screen all the same.
        const bool held = box.x == screen.x || box.y == screen.y || box.GetRight() == screen.GetRight() ||
                          box.GetBottom() == screen.GetBottom();
        if (!held && (std::abs(c.x - pc.x) > 32 || std::abs(c.y - pc.y) > 32))
            seen.faults.push_back("not centred on its window: " + std::to_string(c.x) + "," + std::to_string(c.y) +
                                  " against " + std::to_string(pc.x) + "," + std::to_string(pc.y));
    }
    ControlFaults(dialog, seen.faults);
    RadioFaults(dialog, seen.faults);
    // Each number box has its arrows and no second, empty box; the first
    // arrows, clicked with the display's mouse, step.
    guitest::NumberFieldFaults(dialog, seen.faults);
    if (vq::ui::SpinArrows* arrows = guitest::FirstArrows(dialog); arrows && arrows->IsEnabled()) {
        const int before = arrows->GetValue();
        if (!guitest::WaitUntilPlaced({arrows}, "the arrows"))
            seen.faults.push_back("the arrows were never laid out");
        const wxRect r = arrows->GetScreenRect();
        wxUIActionSimulator person;
        person.MouseMove(r.x + r.width / 2, r.y + r.height / 4);
        guitest::Settle();
        person.MouseClick();
        if (before < arrows->GetMax()) {
            guitest::WaitUntil([&] { return arrows->GetValue() != before; }, "the up arrow to step");
            if (arrows->GetValue() != before + 1)
                seen.faults.push_back("the up arrow did not step: " + std::to_string(before) + " then " +
                                      std::to_string(arrows->GetValue()));
        }
    }

    wxWeakRef<wxWindow> alive(dialog);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    guitest::WaitWhile([&] { return alive && alive->IsShown(); }, 30);
    if (alive && alive->IsShown()) {
        seen.faults.push_back("Escape did not close it");
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else
            dialog->Close(true);
    }
}

// The walk in three runs of the program that each stay well inside a
// window test's time on a busy machine.
enum class Walked { PageCommands, OtherCommands, ContextMenus };

class MainProgramDialogLayout : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(wm.Running()) << "openbox did not start";
        guitest::InstallPlugIns(dir.path(), {"V5Annots", "V5Bookmarks", "V5CreatePDF", "V5Links", "V5PDF2Word",
                                             "V5PageEdit", "V5SetSecurity", "V5Stamper", "V5Watermarks",
                                             "Velto5_Optimizer"});
        std::ofstream(file, std::ios::binary) << WordsPdf();
        std::ofstream(other, std::ios::binary) << WordsPdf();
        std::ofstream(marked, std::ios::binary) << CommentedPdf();
    }

    void Walk(Walked part);

    WindowManager wm;
    fs::path file = dir.path() / "words.pdf";
    fs::path other = dir.path() / "other.pdf";
    fs::path marked = dir.path() / "marked.pdf";
};

struct Row {
    const char* name;
    Walked part;
    std::function<void(CommentSession&)> open;
    bool placedOnScreen = false;
};

// The rows of the walk from first to last: the ribbon's page commands'
// dialogs, the other ribbon entries', then what the plug-ins' context menus
// open (on the page, in the thumbnails and in the bookmarks).
void MainProgramDialogLayout::Walk(Walked part)
{
    CommentSession s(dir.path(), part == Walked::ContextMenus ? marked : file);
    ASSERT_TRUE(s.Ready());
    // The main window at its first start lies inside the screen's work area.
    {
        wxWindow* frame = s.run.ui.Frame();
        const int index = wxDisplay::GetFromWindow(frame);
        const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
        EXPECT_TRUE(area.Contains(frame->GetScreenRect()))
            << "frame at " << frame->GetScreenRect().y << " to " << frame->GetScreenRect().GetBottom()
            << ", work area to " << area.GetBottom();
    }
    // Files asked for are the other document; a save's options are looked
    // at through its Options button, and the save is then cancelled.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        if (o.onExtraButton) {
            o.onExtraButton();
            return false;
        }
        if (o.save)
            return false;
        paths = {other.string()};
        return true;
    });
    const auto ribbon = [](const char* category, const char* panel, const char* element, const char* parent = "") {
        return [=](CommentSession& session) {
            session.ShowTab(category);
            EXPECT_TRUE(session.ChooseIn(category, panel, element, parent)) << element;
        };
    };
    const auto menu = [](const char* name) {
        return [=](CommentSession& session) {
            const ASInt32 command = MenuCommand(session.run.app, name);
            EXPECT_NE(command, 0) << name;
            if (command)
                session.run.Send(command);
        };
    };
    // File > Prepare's Optimize Document.
    const auto prepare = [](CommentSession& session) {
        using vq::hft::VqASAtomFromString;
        CVqAVRibbonBar& bar = session.run.app.AppFrame().Ribbon();
        const AVRibbonElement button = bar.FindSubItemByName(
            VqASAtomFromString("CBCGPRibbonButton"), bar.FindAppMenuElementByName(VqASAtomFromString("Prepare")));
        EXPECT_NE(button, nullptr) << "Optimize Document";
        if (button)
            session.run.Send(static_cast<int>(button->commandId));
    };
    const auto onPage = [](double x, double y, const char* item) {
        return [=](CommentSession& session) { RightClickAndChoose(session.ScreenOf(x, y), item); };
    };
    // A pane of the Home tab's Show/Hide panel shown once, then its window.
    const auto pane = [](CommentSession& session, const char* element, const char* window) {
        if (!ShownNamed(window)) {
            session.ShowTab(kHome);
            EXPECT_TRUE(session.ChooseIn(kHome, "AVRibbon:Panel:ShowHide", element)) << element;
            EXPECT_TRUE(guitest::WaitUntil([&] { return ShownNamed(window) != nullptr; }, window));
        }
        return ShownNamed(window);
    };
    const auto onThumbnail = [pane](const char* item) {
        return [=](CommentSession& session) {
            wxWindow* list = pane(session, "VqThumbnails", "Thumbnails");
            ASSERT_NE(list, nullptr) << "no thumbnails";
            // The first thumbnail, 96 pixels, laid out 5 pixels in.
            RightClickAndChoose(list->ClientToScreen(wxPoint(5 + 48, 5 + 48)), item);
        };
    };
    const auto onBookmark = [pane](const char* item) {
        return [=](CommentSession& session) {
            auto* tree = dynamic_cast<wxTreeCtrl*>(pane(session, "VqBookmarks", "bookmarks-tree"));
            ASSERT_NE(tree, nullptr) << "no bookmarks";
            wxTreeItemIdValue cookie;
            const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
            wxRect r;
            ASSERT_TRUE(first.IsOk() && tree->GetBoundingRect(first, r, true));
            RightClickAndChoose(tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)), item);
        };
    };
    // The text, image and page mark designs open from inside the profiles
    // dialogs; MainProgramMarkDesign walks them with the mouse and keys.
    const Walked kPage = Walked::PageCommands, kOther = Walked::OtherCommands, kMenu = Walked::ContextMenus;
    const Row rows[] = {
        {"insert-pages", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Insert")},
        {"delete-pages", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Delete")},
        {"extract-pages", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Extract")},
        {"replace-pages", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Replace")},
        {"rotate-pages", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Rotate")},
        {"split-document", kPage, ribbon(kInsert, kPages, "AVRibbon:Panel:PageEdit:Split")},
        {"crop-pages", kPage,
         [](CommentSession& session) {
             session.ShowTab(kInsert);
             EXPECT_TRUE(session.ChooseIn(kInsert, kPages, "AVRibbon:Panel:PageEdit:CropTool"));
             guitest::Settle();
             session.Drag(72, 720, 540, 72);
             wxUIActionSimulator person;
             person.MouseMove(session.ScreenOf(300, 400));
             guitest::Settle();
             person.MouseDblClick();
         }},
        {"build-bookmarks", kOther, ribbon(kInsert, kBookmarkLink, "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark")},
        {"web-links", kOther, ribbon(kInsert, kBookmarkLink, "AVRibbon:Insert:Link:WebLink", "AVRibbon:Insert:BookmarkLink:Link")},
        {"keyword-links", kOther,
         ribbon(kInsert, kBookmarkLink, "AVRibbon:Insert:Link:KeywordLink", "AVRibbon:Insert:BookmarkLink:Link")},
        {"bates-numbering", kOther, ribbon(kInsert, "AVRibbon:Insert:Text", "AVRibbon:Insert:Text:Bates")},
        {"manage-watermarks", kOther, menu("AVRibbon:Insert:Graphics:ManageWatermarks")},
        {"manage-headers", kOther, menu("AVRibbon:Insert:Text:Header:ManageHeaders")},
        {"create-pdf-files", kOther,
         ribbon(kHome, kConvert, "AVRibbon:Convert:Create:PDFFromFile", "AVRibbon:Panel:Convert:Create")},
        {"combine-files", kOther, ribbon(kHome, kConvert, "AVRibbon:Panel:Convert:Combine")},
        {"pdf-to-word-options", kOther, ribbon(kHome, kConvert, "AVRibbon:Panel:Convert:PDFToWord")},
        {"manage-stamps", kOther,
         ribbon(kReview, "AVRibbon:Review:Comment", "AVRibbon:Review:Comment:Stamp:ManageStamps",
                "AVRibbon:Review:Comment:Stamp")},
        {"my-identity", kOther, ribbon(kReview, "AVRibbon:Review:Review", "AVRibbon:Review:Review:MyIdentity")},
        {"security-profiles", kOther, ribbon(kSecure, "AVRibbon:Panel:SecurePanel", "AVRibbon:Secure:Secure3")},
        {"optimize-document", kOther, prepare, true},
        {"comment-properties", kMenu, onPage(160, 520, "Properties...")},
        {"stamp-properties", kMenu, onPage(380, 520, "Properties...")},
        {"link-properties", kMenu, onPage(180, 395, "Properties")},
        // The file opens with its bookmarks shown; the thumbnails take
        // their place in the navigation pane.
        {"bookmark-properties", kMenu, onBookmark("Properties...")},
        {"thumbnail-insert-pages", kMenu, onThumbnail("Insert Pages...")},
        {"thumbnail-replace-pages", kMenu, onThumbnail("Replace Pages...")},
        {"thumbnail-extract-pages", kMenu, onThumbnail("Extract Pages...")},
        {"thumbnail-delete-pages", kMenu, onThumbnail("Delete Pages...")},
        {"thumbnail-crop-pages", kMenu, onThumbnail("Crop Pages...")},
        {"thumbnail-rotate-pages", kMenu, onThumbnail("Rotate Pages...")},
    };
    unsigned timer = 4600;
    // What the toolkit complains of while each dialog opens, shows and
    // closes (a control squeezed below its size, an item checked that
    // cannot be).
    guitest::ToolkitComplaints complaints;
    for (const Row& row : rows) {
        if (row.part != part)
            continue;
        SCOPED_TRACE(row.name);
        complaints.Take();
        Seen seen;
        {
            const std::set<wxWindow*> before = ShownDialogs();
            guitest::Script script(++timer);
            script.Then([before] { return static_cast<wxWindow*>(NewDialog(before)); },
                        [&](wxWindow* w) { LookAt(static_cast<wxDialog*>(w), row.name, row.placedOnScreen, seen); });
            row.open(s);
            guitest::WaitWhile([&] { return !script.Done(); });
        }
        ASSERT_TRUE(seen.shown) << "no dialog came up";
        for (const std::string& complaint : complaints.Take())
            seen.faults.push_back("the toolkit said: " + complaint);
        for (const std::string& fault : seen.faults)
            ADD_FAILURE() << seen.title << ": " << fault;
        // The keys go back to the main window.
        const bool frameActive = guitest::WaitWhile([&] { return WindowManager::Active() != FrameWindow(s); });
        EXPECT_TRUE(frameActive) << "the main window does not take the keys again";
        // A tool a row chose gives way to the default one.
        s.run.app.SetActiveTool(s.run.app.Registries().GetDefaultTool(), 1);
        guitest::Settle();
    }
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

TEST_F(MainProgramDialogLayout, PageDialogsShowWholeCentredAndCloseWithEscape)
{
    Walk(Walked::PageCommands);
}

TEST_F(MainProgramDialogLayout, OtherPlugInDialogsShowWholeCentredAndCloseWithEscape)
{
    Walk(Walked::OtherCommands);
}

TEST_F(MainProgramDialogLayout, ContextMenuDialogsShowWholeCentredAndCloseWithEscape)
{
    Walk(Walked::ContextMenus);
}

// A file that is no PDF at all: the alert names the header it lacks as the
// file would hold it, one percent sign and all.
TEST_F(MainProgramDialogLayout, OpenErrorShowsTheHeaderAsWritten)
{
    const fs::path text = dir.path() / "notes.pdf";
    std::ofstream(text) << "These are plain notes, not a PDF file.\n";
    {
        guitest::ProgramRun run(dir.path(), {text});
        EXPECT_TRUE(run.started);
    }
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.front().find("'%PDF-'"), std::string::npos) << messages.front();
    EXPECT_EQ(messages.front().find("%%"), std::string::npos) << messages.front();
}

}  // namespace dialog_layout
