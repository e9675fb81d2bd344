// The bookmarks pane in the program's own windows, over a file Ghostscript
// wrote: the Home tab's check box shows the tree, which holds the outline
// mutool and qpdf read; the display's mouse clicks each bookmark and the
// view goes where the bookmark points; a web address goes to the desktop;
// the find bar shows a bookmark it found in the tree.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <nlohmann/json.hpp>

#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/dialogs/ui/CVqObjPropsDlg.h"
#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
#include "platform/sys/VqSysPdfText.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScreenCapture.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

// One outline item as an outside tool reads it.
struct OutlineRow {
    int depth;
    std::string title;
    char mark;     // '-' open with children, '+' closed, '|' no children
    int page;      // the page it goes to (from 1); 0 for none
    std::string link;  // the address of a web or file link
};

// mutool's outline: a mark, tabs by depth, the quoted title, the target.
std::vector<OutlineRow> MutoolOutline(const fs::path& pdf)
{
    std::vector<OutlineRow> out;
    const std::string text = vqtest::CommandOutput("mutool show '" + pdf.string() + "' outline 2>/dev/null");
    const std::regex line("([-+|])(\\t+)\"(.*)\"\\t(.*)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        OutlineRow r{static_cast<int>(m[2].length()) - 1, m[3].str(), m[1].str()[0], 0, ""};
        const std::string target = m[4].str();
        std::smatch p;
        if (std::regex_match(target, p, std::regex("#page=(\\d+).*")))
            r.page = std::stoi(p[1].str());
        else if (target != "(null)")
            r.link = target;
        out.push_back(r);
    }
    return out;
}

wxTreeCtrl* Tree() { return dynamic_cast<wxTreeCtrl*>(wxWindow::FindWindowByName("bookmarks-tree")); }

// The tree's items as the control shows them, depth first.
void Rows(wxTreeCtrl* tree, const wxTreeItemId& parent, int depth, std::vector<std::pair<int, wxTreeItemId>>& out)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId id = tree->GetFirstChild(parent, cookie); id.IsOk(); id = tree->GetNextChild(parent, cookie)) {
        out.emplace_back(depth, id);
        Rows(tree, id, depth + 1, out);
    }
}
std::vector<std::pair<int, wxTreeItemId>> Rows(wxTreeCtrl* tree)
{
    std::vector<std::pair<int, wxTreeItemId>> out;
    if (tree && tree->GetRootItem().IsOk())
        Rows(tree, tree->GetRootItem(), 0, out);
    return out;
}
wxTreeItemId Row(wxTreeCtrl* tree, const std::string& title)
{
    for (const auto& [depth, id] : Rows(tree))
        if (tree->GetItemText(id).utf8_string() == title)
            return id;
    return {};
}

class MainProgramBookmarks : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Bookmarks"});
        const std::string ps = std::string(VQ_TEST_FIXTURES) + "/bookmarks/outline.ps";
        vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + file.string() + "' '" +
                              ps + "' 2>&1");
    }
    // The display's mouse clicks the row's label, Ctrl held when asked.
    static void Click(wxTreeCtrl* tree, const wxTreeItemId& id, bool ctrl = false)
    {
        wxRect r;
        ASSERT_TRUE(tree->GetBoundingRect(id, r, true));
        wxUIActionSimulator person;
        person.MouseMove(tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
        guitest::Settle();
        if (ctrl)
            person.KeyDown(WXK_CONTROL);
        person.MouseClick();
        if (ctrl)
            person.KeyUp(WXK_CONTROL);
        guitest::Settle();
    }

    // The builder's windows, by the names they carry; null when none.
    static wxWindow* BuilderWindow() { return wxWindow::FindWindowByName("bookmark-builder"); }
    static wxWindow* AttributesWindow() { return wxWindow::FindWindowByName("bookmark-attributes"); }
    // A button of a dialog pressed as its click sends it.
    static void Press(wxWindow* dialog, int id)
    {
        wxWindow* button = dialog ? dialog->FindWindow(vq::ui::WxId(id)) : nullptr;
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->IsEnabled()) << id;
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->ProcessWindowEvent(e);
        guitest::Settle();
    }
    // The dialog moved to the screen's top right, off the page's left
    // where the examples lie (a person drags it aside the same way).
    static void OutOfTheWay(wxWindow* dialog)
    {
        dialog->Move(wxGetDisplaySize().x - dialog->GetSize().x, 0);
        guitest::Settle();
    }
    static bool Enabled(wxWindow* dialog, int id)
    {
        wxWindow* w = dialog->FindWindow(vq::ui::WxId(id));
        return w && w->IsEnabled();
    }

    // The builder dialog's buttons.
    static constexpr int kExport = 1002, kImport = 1003, kLevel1 = 1009, kView = 1020, kZoom = 1022, kBuild = 1069,
                         kClear1 = 1059, kSummary1 = 1064, kClose = 1130;

    fs::path file = dir.path() / "outline.pdf";
};

// The outline as the core holds it: a line per item, indented by depth,
// with the title's bytes in hex, Count, C and F.
std::vector<std::string> CoreOutline(PDDoc doc)
{
    using namespace vq::hft;
    std::vector<std::string> out;
    auto entry = [](CosObj item, const char* key) {
        const CosObj v = VqCosDictGet(item, VqASAtomFromString(key));
        switch (VqCosObjGetType(v)) {
        case CosInteger:
            return std::to_string(VqCosIntegerValue(v));
        case CosArray: {
            std::string a = "[";
            for (ASInt32 i = 0; i < VqCosArrayLength(v); ++i)
                a += std::to_string(VqCosFixedValue(VqCosArrayGet(v, i))) + " ";
            return a + "]";
        }
        default:
            return std::string("-");
        }
    };
    std::function<void(CosObj, int)> walk = [&](CosObj item, int depth) {
        for (int n = 0; VqCosObjGetType(item) == CosDict && n < 100; ++n) {
            char title[1024] = {};
            const ASInt32 length = VqPDBookmarkGetTitle(item, title, sizeof title);
            std::string hex;
            for (ASInt32 i = 0; i < length; ++i)
                hex += "0123456789abcdef"[(title[i] >> 4) & 15], hex += "0123456789abcdef"[title[i] & 15];
            out.push_back(std::string(2 * depth, ' ') + hex + " " + entry(item, "Count") + " " + entry(item, "C") + " " +
                          entry(item, "F"));
            walk(VqCosDictGet(item, VqASAtomFromString("First")), depth + 1);
            item = VqCosDictGet(item, VqASAtomFromString("Next"));
        }
    };
    walk(VqCosDictGet(VqPDDocGetBookmarkRoot(doc), VqASAtomFromString("First")), 0);
    return out;
}

TEST_F(MainProgramBookmarks, TheTreeShowsTheOutlineAndClicksGoWhereTheBookmarksPoint)
{
    const std::vector<OutlineRow> outline = MutoolOutline(file);
    ASSERT_EQ(outline.size(), 12u) << "mutool reads the file Ghostscript wrote";

    std::string opened;
    vq::ui::SetOpenWithDesktopHook([&](const std::string& target) {
        opened = target;
        return true;
    });
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->IsShownOnScreen());

    // Open branches as the Count signs say; closed ones open on expanding.
    for (const OutlineRow& r : outline) {
        if (r.mark == '|' || (r.depth > 0 && !Row(tree, r.title).IsOk()))
            continue;
        SCOPED_TRACE(r.title);
        const wxTreeItemId id = Row(tree, r.title);
        ASSERT_TRUE(id.IsOk());
        EXPECT_EQ(tree->IsExpanded(id), r.mark == '-');
    }
    for (int round = 0; round < 20; ++round) {
        wxTreeItemId closed;
        for (const auto& [depth, id] : Rows(tree))
            if (tree->ItemHasChildren(id) && !tree->IsExpanded(id)) {
                closed = id;
                break;
            }
        if (!closed.IsOk())
            break;
        tree->Expand(closed);
        guitest::Settle();
    }
    std::vector<std::pair<int, std::string>> shown, read;
    for (const auto& [depth, id] : Rows(tree))
        shown.emplace_back(depth, tree->GetItemText(id).utf8_string());
    for (const OutlineRow& r : outline)
        read.emplace_back(r.depth, r.title);
    EXPECT_EQ(shown, read);

    // qpdf's titles in the order its kids come (children before their
    // parent), with open by the sign of Count.
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=outlines '" + file.string() + "'");
    const std::regex pair("\"open\": (true|false),\\s*\"title\": \"((?:[^\"\\\\]|\\\\.)*)\"");
    std::vector<std::string> qpdfTitles;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), pair); it != std::sregex_iterator(); ++it)
        qpdfTitles.push_back((*it)[2].str());
    std::vector<std::string> postOrder;
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId id = tree->GetFirstChild(parent, cookie); id.IsOk(); id = tree->GetNextChild(parent, cookie)) {
            walk(id);
            postOrder.push_back(tree->GetItemText(id).utf8_string());
        }
    };
    walk(tree->GetRootItem());
    EXPECT_EQ(postOrder, qpdfTitles);

    // Each GoTo bookmark takes the view to the page whose text is that of
    // the page its destination names.
    for (const OutlineRow& r : outline) {
        if (!r.page)
            continue;
        SCOPED_TRACE(r.title);
        s.View().GoToPage(r.page == 1 ? 11 : 0);
        guitest::Settle();
        Click(tree, Row(tree, r.title));
        const int shownPage = s.View().GetPageNum() + 1;
        const auto text = [&](int page) {
            return vqtest::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                         " '" + file.string() + "' -");
        };
        EXPECT_EQ(text(shownPage), text(r.page));
    }
    // The web address goes to the desktop.
    Click(tree, Row(tree, "Web site"));
    EXPECT_EQ(opened, "https://example.org/bookmarks");

    // A destination by name goes to the page pdfinfo gives for the name.
    {
        const std::string dests = vqtest::CommandOutput("pdfinfo -dests '" + file.string() + "' 2>/dev/null");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(dests, m, std::regex("(\\d+) \\[[^\\]]*\\] \"chapter3\""))) << dests;
        s.View().GoToPage(11);
        guitest::Settle();
        Click(tree, Row(tree, "Chapter by name"));
        EXPECT_EQ(s.View().GetPageNum() + 1, std::stoi(m[1].str()));
    }
    // The host has no handler for named actions: NextPage leaves the view
    // where it is, and nothing fails.
    s.View().GoToPage(5);
    guitest::Settle();
    Click(tree, Row(tree, "Next page"));
    EXPECT_EQ(s.View().GetPageNum(), 5);

    // The find bar looks through the bookmarks too and shows the one it
    // found, selected, in the tree.
    const ASCab find = vq::hft::VqAVAppGetPreferenceSection(CVqAVFindText::kSection);
    ASSERT_NE(find, nullptr);
    vq::hft::VqASCabPutBool(find, CVqAVFindText::kIncludeBookmarks, 1);
    CVqAVStatusBarUi& status = *s.run.ui.StatusBarUi();
    status.FindBox()->ChangeValue("Section six");
    s.run.Send(kCmdFindBox);
    guitest::Settle();
    wxArrayTreeItemIds selected;
    ASSERT_EQ(tree->GetSelections(selected), 1u);
    EXPECT_EQ(tree->GetItemText(selected[0]).utf8_string(), "Section six");

    // Three bookmarks chosen with Ctrl, a branch open.
    Click(tree, Row(tree, "Scope"));
    Click(tree, Row(tree, "Deep five"), true);
    Click(tree, Row(tree, "Last page"), true);
    selected.clear();
    EXPECT_EQ(tree->GetSelections(selected), 3u);
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-bookmarks-pane"));

    // The file link opens the other file beside this one, as a second
    // document.
    fs::copy_file(file, dir.path() / "other.pdf");
    CVqAVDoc* first = s.Doc();
    Click(tree, Row(tree, "Other file"));
    guitest::Settle();
    EXPECT_EQ(s.run.app.Documents().size(), 2u);
    ASSERT_NE(s.run.app.ActiveDocument(), nullptr);
    EXPECT_NE(s.run.app.ActiveDocument(), first);
    EXPECT_EQ(fs::path(s.run.app.ActiveDocument()->GetPathName()).filename(), "other.pdf");
}

// End, Home and the page keys move the selection through the tree as in
// any tree view, one bookmark selected at each step and in sight.
TEST_F(MainProgramBookmarks, HomeEndAndThePageKeysMoveThroughTheTree)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    // Every branch open, so every row shows.
    for (int round = 0; round < 20; ++round) {
        wxTreeItemId closed;
        for (const auto& [depth, id] : Rows(tree))
            if (tree->ItemHasChildren(id) && !tree->IsExpanded(id)) {
                closed = id;
                break;
            }
        if (!closed.IsOk())
            break;
        tree->Expand(closed);
        guitest::Settle();
    }
    std::vector<std::string> rows;
    for (const auto& [depth, id] : Rows(tree))
        rows.push_back(tree->GetItemText(id).utf8_string());
    ASSERT_GT(rows.size(), 4u);
    const auto selected = [&]() -> std::string {
        wxArrayTreeItemIds ids;
        if (tree->GetSelections(ids) != 1)
            return "(" + std::to_string(ids.size()) + " selected)";
        wxRect r;
        if (!tree->IsVisible(ids[0]) || !tree->GetBoundingRect(ids[0], r, true) || r.y < 0 ||
            r.GetBottom() > tree->GetClientSize().y)
            return "(out of sight)";
        return tree->GetItemText(ids[0]).utf8_string();
    };
    Click(tree, Row(tree, rows[1]));
    ASSERT_EQ(selected(), rows[1]);
    wxUIActionSimulator person;
    person.Char(WXK_END);
    guitest::Settle();
    EXPECT_EQ(selected(), rows.back());
    person.Char(WXK_HOME);
    guitest::Settle();
    EXPECT_EQ(selected(), rows.front());
    person.Char(WXK_PAGEDOWN);
    guitest::Settle();
    const std::string down = selected();
    const auto at = std::find(rows.begin(), rows.end(), down);
    ASSERT_NE(at, rows.end()) << down;
    EXPECT_GT(at - rows.begin(), 1) << "a page is more than a row";
    person.Char(WXK_PAGEUP);
    guitest::Settle();
    EXPECT_EQ(selected(), rows.front());
}

// A bookmark made from the Insert tab leads to the page in view: mutool
// reads its page in the saved file, and a click on it goes back there.
TEST_F(MainProgramBookmarks, ANewBookmarkLeadsToThePageInView)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    s.View().GoToPage(8);
    s.Repaint();
    ASSERT_EQ(s.View().GetPageNum(), 8);

    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink", "AVRibbon:Insert:Bookmark:New",
                           "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    ASSERT_NE(tree->GetEditControl(), nullptr) << "the editor is open";
    wxUIActionSimulator person;
    person.Char(WXK_RETURN);
    guitest::Settle();
    const wxTreeItemId added = Row(tree, "Untitled");
    ASSERT_TRUE(added.IsOk());

    // Another bookmark first (a click on the selected item would open its
    // title for editing), then the new one.
    Click(tree, Row(tree, "Introduction"));
    ASSERT_EQ(s.View().GetPageNum(), 0);
    Click(tree, added);
    EXPECT_EQ(s.View().GetPageNum(), 8) << "the click goes to the page the bookmark was made on";

    const fs::path saved = dir.path() / "saved.pdf";
    const VqASPathName to =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), saved.c_str(), nullptr);
    vq::hft::VqPDDocSaveWithFlags(s.Doc()->GetPDDoc(), kPDSaveFull | kPDSaveCollectGarbage, to, nullptr, nullptr,
                                  nullptr);
    vq::hft::VqASFileSysReleasePath(nullptr, to);
    int page = -1;
    for (const OutlineRow& r : MutoolOutline(saved))
        if (r.title == "Untitled")
            page = r.page;
    EXPECT_EQ(page, 9) << "mutool reads the new bookmark's page";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainProgramBookmarks, NewTypedDraggedStyledAndAddedUndoneRedoneAndSaved)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    const PDDoc pd = s.Doc()->GetPDDoc();
    const std::vector<std::string> original = CoreOutline(pd);

    // New, from the Insert tab: "Untitled" after the first item, its
    // title open for typing.
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink", "AVRibbon:Insert:Bookmark:New",
                           "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxTextCtrl* editor = tree->GetEditControl();
    ASSERT_NE(editor, nullptr) << "the editor is open";
    EXPECT_EQ(editor->GetValue().utf8_string(), "Untitled");
    wxUIActionSimulator person;
    person.Text("Anhang ");
    person.Char(0xDC);  // Ü
    guitest::Settle();
    if (editor->GetValue().utf8_string() != "Anhang \xC3\x9C") {
        // A keyboard without the letter: it goes in as typed text would.
        editor->SetInsertionPointEnd();
        editor->WriteText(wxString::FromUTF8("\xC3\x9C"));
    }
    EXPECT_EQ(editor->GetValue().utf8_string(), "Anhang \xC3\x9C");
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-bookmark-edit"));
    person.Char(WXK_RETURN);
    guitest::Settle();
    EXPECT_EQ(tree->GetEditControl(), nullptr);
    ASSERT_TRUE(Row(tree, "Anhang \xC3\x9C").IsOk());

    // The display's mouse drags it onto the label of "Introduction".
    {
        wxRect from, to;
        ASSERT_TRUE(tree->GetBoundingRect(Row(tree, "Anhang \xC3\x9C"), from, true));
        ASSERT_TRUE(tree->GetBoundingRect(Row(tree, "Introduction"), to, true));
        const wxPoint a = tree->ClientToScreen(wxPoint(from.x + from.width / 2, from.y + from.height / 2));
        const wxPoint b = tree->ClientToScreen(wxPoint(to.x + to.width / 2, to.y + to.height / 2));
        person.MouseMove(a);
        guitest::Settle();
        person.MouseDown();
        guitest::Settle();
        for (int step = 1; step <= 5; ++step) {
            person.MouseMove(wxPoint(a.x + (b.x - a.x) * step / 5, a.y + (b.y - a.y) * step / 5));
            guitest::Settle();
        }
        person.MouseUp();
        guitest::Settle();
    }
    const wxTreeItemId moved = Row(tree, "Anhang \xC3\x9C");
    ASSERT_TRUE(moved.IsOk());
    EXPECT_EQ(tree->GetItemText(tree->GetItemParent(moved)).utf8_string(), "Introduction");
    EXPECT_FALSE(tree->GetNextSibling(moved).IsOk()) << "the last child";

    // Properties: bold, red.
    const PDBookmark anhang = vq::hft::VqPDBookmarkGetByTitle(vq::hft::VqPDDocGetBookmarkRoot(pd), "Anhang \xDC", 8, -1);
    ASSERT_EQ(vq::hft::VqCosObjGetType(anhang), CosDict);
    AVAnnotHandler handler = s.run.app.Registries().GetAnnotHandlerByType(vq::hft::VqASAtomFromString("Bookmark"));
    ASSERT_NE(handler, nullptr);
    reinterpret_cast<ASBool (*)(AVAnnotHandler, CosObj, ASInt32)>(handler->ShowProperties)(handler, anhang, 0);
    guitest::Settle();
    void* sheet = vq::hft::VqAVAppGetObjPropsDialog(0xFFFF, CosObj{}, 0);
    ASSERT_NE(sheet, nullptr) << "the sheet shows";
    auto* dialog = static_cast<CVqObjPropsDlg*>(static_cast<wxWindow*>(sheet));
    ASSERT_GE(dialog->Tabs()->GetPanelCount(), 2);
    EXPECT_EQ(dialog->Tabs()->GetPageText(0).utf8_string(), "Properties");
    dialog->Tabs()->ShowPanel(0);
    wxWindow* page = dialog->Tabs()->GetCurrentPanel();
    ASSERT_NE(page, nullptr);
    wxChoice* style = nullptr;
    for (wxWindow* child : page->GetChildren())
        style = style ? style : dynamic_cast<wxChoice*>(child);
    wxWindow* colour = page->FindWindow(vq::ui::WxId(1013));
    ASSERT_NE(style, nullptr);
    ASSERT_NE(colour, nullptr);
    style->SetSelection(2);
    wxCommandEvent chosen(wxEVT_CHOICE, style->GetId());
    chosen.SetEventObject(style);
    chosen.SetInt(2);
    style->ProcessWindowEvent(chosen);
    // Red: the palette's second row's seventh swatch.
    EXPECT_TRUE(guitest::PickFromColourButton(colour, 16, "VeltoPDF-bookmark-properties-colours"));
    vq::hft::VqAVObjPropsDlgHide(sheet);
    EXPECT_EQ(tree->GetItemFont(moved).GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(tree->GetItemTextColour(moved), *wxRED);

    // The frame's Add Bookmark on page 5, after "Last page", clicked.
    Click(tree, Row(tree, "Last page"));
    s.View().GoToPage(4);
    guitest::Settle();
    s.run.Send(CVqAVAppFrame::kCmdAddBookmark);
    guitest::Settle();
    if (tree->GetEditControl())
        person.Char(WXK_ESCAPE);
    guitest::Settle();
    const std::vector<std::string> edited = CoreOutline(pd);
    EXPECT_EQ(edited.size(), original.size() + 2);

    // Undo, through the host, gives the original back; Redo the edited
    // outline, read through the core (a save empties the history).
    int undos = 0;
    while (CoreOutline(pd) != original && undos < 10) {
        s.run.Send(CVqAVAppFrame::kCmdEditUndo);
        guitest::Settle();
        ++undos;
    }
    EXPECT_EQ(CoreOutline(pd), original);
    EXPECT_EQ(undos, 6) << "new, title, move, style, colour, add";
    for (int i = 0; i < undos; ++i) {
        s.run.Send(CVqAVAppFrame::kCmdEditRedo);
        guitest::Settle();
    }
    EXPECT_EQ(CoreOutline(pd), edited);

    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + file.string() + "'"));
    const std::vector<OutlineRow> rows = MutoolOutline(file);
    int last = -1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (rows[i].title == "Introduction" && rows[i].depth == 0)
            for (int j = i + 1; j < static_cast<int>(rows.size()) && rows[j].depth > 0; ++j)
                if (rows[j].depth == 1)
                    last = j;
    ASSERT_GT(last, 0);
    EXPECT_EQ(rows[last].title, "Anhang \xC3\x9C") << "the last child of Introduction";
    const nlohmann::json json =
        nlohmann::json::parse(vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + file.string() + "'"));
    bool styled = false, onPage5 = false;
    for (const auto& [key, object] : json["qpdf"][1].items()) {
        const auto& v = object.contains("value") ? object["value"] : nlohmann::json();
        if (!v.is_object() || !v.contains("/Title"))
            continue;
        if (v["/Title"] == "u:Anhang \xC3\x9C")
            styled = v.value("/F", 0) == 2 && v["/C"] == nlohmann::json::parse("[1.0,0.0,0.0]");
        if (v["/Title"] == "u:Untitled" && v.contains("/A")) {
            const auto action = v["/A"].is_string() ? json["qpdf"][1]["obj:" + v["/A"].get<std::string>()]["value"]
                                                   : v["/A"];
            const auto d = action["/D"];
            const std::string page5 = vqtest::CommandOutput("qpdf --show-pages '" + file.string() + "'");
            const std::regex fifth("page 5: (\\d+ \\d+ R)");
            std::smatch m;
            onPage5 = d.is_array() && std::regex_search(page5, m, fifth) && d[0] == m[1].str();
        }
    }
    EXPECT_TRUE(styled) << "F 2 and C [1 0 0]";
    EXPECT_TRUE(onPage5) << "the added bookmark goes to page 5";
}

// The titles the core holds at the top of the outline, or under the item
// of that title, in order.
std::vector<std::string> CoreTitles(PDDoc doc, const std::string& under = "")
{
    using namespace vq::hft;
    CosObj parent = VqPDDocGetBookmarkRoot(doc);
    if (!under.empty())
        parent = VqPDBookmarkGetByTitle(parent, under.c_str(), static_cast<ASInt32>(under.size()), -1);
    std::vector<std::string> out;
    CosObj item = VqCosDictGet(parent, VqASAtomFromString("First"));
    for (int n = 0; VqCosObjGetType(item) == CosDict && n < 100; ++n) {
        char title[1024] = {};
        const ASInt32 length = VqPDBookmarkGetTitle(item, title, sizeof title);
        out.push_back(vq::sys::PdfTextToUtf8(std::string(title, static_cast<std::size_t>(std::max(0, length)))));
        item = VqCosDictGet(item, VqASAtomFromString("Next"));
    }
    return out;
}
// The rows the control shows at the top, or under the row of that title.
std::vector<std::string> ShownTitles(wxTreeCtrl* tree, const std::string& under = "")
{
    const wxTreeItemId parent = under.empty() ? tree->GetRootItem() : Row(tree, under);
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId id = tree->GetFirstChild(parent, cookie); id.IsOk(); id = tree->GetNextChild(parent, cookie))
        out.push_back(tree->GetItemText(id).utf8_string());
    return out;
}

// A right click on the row, and the item of the menu that many Downs reach.
void ChooseFromRowMenu(wxTreeCtrl* tree, const wxTreeItemId& id, int downs)
{
    wxRect r;
    ASSERT_TRUE(tree->GetBoundingRect(id, r, true));
    wxUIActionSimulator person;
    person.MouseMove(tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    guitest::Settle();
    bool answered = false;
    vq::ui::SetTimer(4381, 20, [&](unsigned) {
        if (answered || !vqtest::PopupMenuShown())
            return;
        answered = true;
        for (int i = 0; i < downs; ++i)
            person.Char(WXK_DOWN);
        person.Char(WXK_RETURN);
    });
    person.MouseClick(wxMOUSE_BTN_RIGHT);
    guitest::WaitWhile([&] { return !answered; });
    guitest::Settle();
    vq::ui::KillTimer(4381);
    EXPECT_TRUE(answered) << "the menu showed";
}

// After Save As the program goes on with the file it wrote: a bookmark
// deleted from its row's menu leaves the pane, and a title renamed in place,
// undone and redone shows as the document holds it each time.
TEST_F(MainProgramBookmarks, AfterSaveAsThePaneFollowsDeleteRenameUndoAndRedo)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    const fs::path as = dir.path() / "saved-as.pdf";
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        paths = {as.string()};
        return true;
    });
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    vq::ui::SetFileDialogHook({});
    ASSERT_TRUE(fs::exists(as));
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    const PDDoc pd = s.Doc()->GetPDDoc();
    ASSERT_EQ(ShownTitles(tree), CoreTitles(pd));

    // Delete, third in the row's menu.
    ChooseFromRowMenu(tree, Row(tree, "Links"), 3);
    EXPECT_EQ(CoreTitles(pd), (std::vector<std::string>{"Introduction", "Next page", "Last page"}));
    EXPECT_EQ(ShownTitles(tree), CoreTitles(pd));

    // Rename, second in the menu: the title typed over, Enter.
    ChooseFromRowMenu(tree, Row(tree, "Next page"), 2);
    ASSERT_NE(tree->GetEditControl(), nullptr) << "the editor is open";
    tree->GetEditControl()->SelectAll();
    wxUIActionSimulator person;
    person.Text("Following");
    guitest::Settle();
    person.Char(WXK_RETURN);
    guitest::Settle();
    EXPECT_EQ(CoreTitles(pd), (std::vector<std::string>{"Introduction", "Following", "Last page"}));
    EXPECT_EQ(ShownTitles(tree), CoreTitles(pd));

    // Undo twice, Redo twice, the pane read back after each.
    const std::vector<std::vector<std::string>> steps = {
        {"Introduction", "Next page", "Last page"},
        {"Introduction", "Links", "Next page", "Last page"},
        {"Introduction", "Next page", "Last page"},
        {"Introduction", "Following", "Last page"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i < 2 ? "undo " + std::to_string(i + 1) : "redo " + std::to_string(i - 1));
        s.run.Send(i < 2 ? CVqAVAppFrame::kCmdEditUndo : CVqAVAppFrame::kCmdEditRedo);
        guitest::Settle();
        EXPECT_EQ(CoreTitles(pd), steps[i]);
        EXPECT_EQ(ShownTitles(tree), CoreTitles(pd));
    }
    EXPECT_EQ(ShownTitles(tree, "Introduction"), CoreTitles(pd, "Introduction"));
}

// The display's mouse drags a row onto a point of another row: its upper
// quarter, middle or lower quarter (by a share of the row's height).
void DragRowTo(wxTreeCtrl* tree, const std::string& what, const std::string& onto, double share,
               const std::string& shot = "")
{
    wxRect from, to;
    ASSERT_TRUE(tree->GetBoundingRect(Row(tree, what), from, true));
    ASSERT_TRUE(tree->GetBoundingRect(Row(tree, onto), to, true));
    const wxPoint a = tree->ClientToScreen(wxPoint(from.x + from.width / 2, from.y + from.height / 2));
    const wxPoint b =
        tree->ClientToScreen(wxPoint(to.x + to.width / 2, to.y + static_cast<int>(to.height * share)));
    wxUIActionSimulator person;
    person.MouseMove(a);
    guitest::Settle();
    person.MouseDown();
    guitest::Settle();
    for (int step = 1; step <= 5; ++step) {
        person.MouseMove(wxPoint(a.x + (b.x - a.x) * step / 5, a.y + (b.y - a.y) * step / 5));
        guitest::Settle();
    }
    if (!shot.empty())
        guitest::KeepScreenshot(shot);
    person.MouseUp();
    guitest::Settle();
}

// Drops by where the pointer stands on the row: its upper quarter puts the
// bookmark before the row's, its lower quarter after it, the middle makes
// it the last child; into a closed branch it joins the branch's children,
// which show when it opens, never a placeholder.
TEST_F(MainProgramBookmarks, DropsGoBeforeIntoOrAfterARowAsThePointerStandsOnIt)
{
    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    const PDDoc pd = s.Doc()->GetPDDoc();

    DragRowTo(tree, "Last page", "Links", 0.1, "VeltoPDF-bookmark-drop-before");
    EXPECT_EQ(CoreTitles(pd), (std::vector<std::string>{"Introduction", "Last page", "Links", "Next page"}));
    DragRowTo(tree, "Last page", "Links", 0.9, "VeltoPDF-bookmark-drop-after");
    EXPECT_EQ(CoreTitles(pd), (std::vector<std::string>{"Introduction", "Links", "Last page", "Next page"}));
    DragRowTo(tree, "Last page", "Links", 0.5, "VeltoPDF-bookmark-drop-into");
    EXPECT_EQ(CoreTitles(pd), (std::vector<std::string>{"Introduction", "Links", "Next page"}));
    EXPECT_EQ(CoreTitles(pd, "Links"), (std::vector<std::string>{"Web site", "Other file", "Last page"}));
    EXPECT_EQ(ShownTitles(tree), CoreTitles(pd));
    EXPECT_EQ(ShownTitles(tree, "Links"), CoreTitles(pd, "Links"));

    // Into the closed "Chapter by name", then opened.
    ASSERT_FALSE(tree->IsExpanded(Row(tree, "Chapter by name")));
    DragRowTo(tree, "Next page", "Chapter by name", 0.5);
    EXPECT_EQ(CoreTitles(pd, "Chapter by name"), (std::vector<std::string>{"Section four", "Section six", "Next page"}));
    for (const std::string& shown : ShownTitles(tree, "Chapter by name"))
        EXPECT_NE(shown, "scanning...");
    tree->Expand(Row(tree, "Chapter by name"));
    guitest::Settle();
    EXPECT_EQ(ShownTitles(tree, "Chapter by name"), CoreTitles(pd, "Chapter by name"));
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-bookmark-drop-closed"));
}

// The report's headings at their levels, in page order, and how many of
// them each of its 14 pages holds.
const std::pair<int, std::string> kReportHeadings[] = {
    {0, "1 Introduction"},  {1, "1.1 Purpose"}, {2, "1.1.1 Audience"}, {1, "1.2 Scope"},
    {0, "2 Background"},    {1, "2.1 History"}, {2, "2.1.1 Early Work"}, {2, "2.1.2 Recent Work"},
    {1, "2.2 Related Studies"}, {0, "3 Methods and Materials"}, {1, "3.1 Design"}, {1, "3.2 Sampling"},
    {2, "3.2.1 Criteria"},  {0, "4 Results"},   {1, "4.1 Findings"}, {1, "4.2 Analysis"},
    {2, "4.2.1 Tables"},    {2, "4.2.2 Figures"}, {0, "5 Discussion"}, {1, "5.1 Limits"},
    {1, "5.2 Outlook"},     {0, "6 Conclusion"}, {0, "A Appendix"}, {1, "A.1 Data"}};
const int kReportHeadingsOnPage[] = {4, 0, 4, 1, 2, 2, 0, 2, 3, 0, 2, 1, 1, 2};

// The builder on Ghostscript's report: the stored settings, Build from the
// Insert tab, the tree the pane shows and where its clicks go; Undo empties
// the pane and Redo fills it again; the saved outline as mutool reads it.
TEST_F(MainProgramBookmarks, TheBuilderTurnsTheReportsHeadingsIntoBookmarksThatUndoTakesAway)
{
    const fs::path report = dir.path() / "report.pdf";
    const std::string ps = std::string(VQ_TEST_FIXTURES) + "/builder/report.ps";
    ASSERT_TRUE(vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress "
                                        "-sOutputFile='" + report.string() + "' '" + ps + "'"));
    CommentSession s(dir.path(), report);
    ASSERT_TRUE(s.Ready());
    {
        using namespace vq::hft;
        const ASCab section = VqAVAppGetPreferenceSection("kBookmarkBuilder");
        ASSERT_NE(section, nullptr);
        VqASCabMakeEmpty(section);
        auto text = [&](const std::string& key, const char* value) {
            char* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASUns32>(std::strlen(value) + 1)));
            std::strcpy(copy, value);
            VqASCabPutString(section, key.c_str(), copy);
        };
        // Chapters by size and colour over two lines, sections by size and
        // indent, subsections by font, size and indent.
        const struct {
            double size, left;
            const char* font;
            bool blue, multiline;
        } levels[] = {{18, -1, nullptr, true, true}, {13, 72, nullptr, false, false}, {11, 90, "Times-Italic", false, false}};
        for (int n = 1; n <= 3; ++n) {
            const auto& l = levels[n - 1];
            const std::string d = std::to_string(n);
            VqASCabPutInt(section, ("mtype" + d).c_str(), 0);
            VqASCabPutBool(section, ("misFontSize" + d).c_str(), 1);
            VqASCabPutDouble(section, ("mfontSize" + d).c_str(), l.size);
            VqASCabPutDouble(section, ("mfontSizeTol" + d).c_str(), 0.5);
            VqASCabPutBool(section, ("misFontRectLeft" + d).c_str(), l.left >= 0);
            VqASCabPutDouble(section, ("mrectLeft" + d).c_str(), l.left);
            VqASCabPutDouble(section, ("mrectLeftTol" + d).c_str(), 4);
            VqASCabPutBool(section, ("misFontName" + d).c_str(), l.font != nullptr);
            if (l.font)
                text("mfontName" + d, l.font);
            VqASCabPutBool(section, ("misFontColor" + d).c_str(), l.blue);
            VqASCabPutInt(section, ("mfontColorSpace" + d).c_str(), 1);
            VqASCabPutDouble(section, ("mfontColorValue2" + d).c_str(), l.blue ? 0.5 : 0);
            VqASCabPutBool(section, ("mMultiline" + d).c_str(), l.multiline);
        }
        VqASCabPutInt(section, "mtype4", -1);
        VqASCabPutInt(section, "mbuilderInsertion", 0);
        VqASCabPutBool(section, "mbuilderColapse", 0);
        VqASCabPutInt(section, "mmagnification", 1);
        VqASCabPutBool(section, "mIsBatch", 0);
    }
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    guitest::Settle();
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(Rows(tree).empty());
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxWindow* builder = BuilderWindow();
    ASSERT_NE(builder, nullptr) << "the command opens the builder";
    Press(builder, kBuild);
    guitest::Settle();

    const std::vector<std::pair<int, std::string>> expected(std::begin(kReportHeadings), std::end(kReportHeadings));
    auto shown = [&] {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& [depth, id] : Rows(tree))
            out.emplace_back(depth, tree->GetItemText(id).utf8_string());
        return out;
    };
    EXPECT_EQ(shown(), expected);

    // Each click lands on the page that holds the heading.
    auto words = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return std::regex_replace(text, std::regex("\\s+"), " ");
    };
    for (const auto& [depth, title] : expected) {
        SCOPED_TRACE(title);
        s.View().GoToPage(title == "A.1 Data" ? 0 : 13);
        guitest::Settle();
        Click(tree, Row(tree, title));
        const int page = s.View().GetPageNum() + 1;
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " +
                                                       std::to_string(page) + " '" + report.string() + "' -");
        EXPECT_NE(words(text).find(title), std::string::npos) << "page " << page;
    }
    Click(tree, Row(tree, "2.1 History"));
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-builder-outline"));

    // One Undo empties the pane, Redo fills it again.
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    guitest::Settle();
    EXPECT_TRUE(Rows(tree).empty());
    s.run.Send(CVqAVAppFrame::kCmdEditRedo);
    guitest::Settle();
    EXPECT_EQ(shown(), expected);

    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + report.string() + "'"));
    std::vector<std::pair<int, std::string>> saved;
    for (const OutlineRow& r : MutoolOutline(report))
        saved.emplace_back(r.depth, r.title);
    EXPECT_EQ(saved, expected);
}


// The outline of a saved file as qpdf reads it: depth, title, the page
// (from 1) and the fit type of each destination.
struct QpdfOutlineRow {
    int depth;
    std::string title;
    int page;
    std::string fit;
    bool operator==(const QpdfOutlineRow&) const = default;
};
std::vector<QpdfOutlineRow> QpdfOutline(const fs::path& pdf)
{
    const nlohmann::json json =
        nlohmann::json::parse(vqtest::CommandOutput("qpdf --json --json-key=outlines '" + pdf.string() + "'"));
    std::vector<QpdfOutlineRow> out;
    std::function<void(const nlohmann::json&, int)> walk = [&](const nlohmann::json& items, int depth) {
        for (const auto& item : items) {
            const auto& dest = item["dest"];
            out.push_back({depth, item["title"].get<std::string>(),
                           item["destpageposfrom1"].is_number() ? item["destpageposfrom1"].get<int>() : 0,
                           dest.is_array() && dest.size() > 1 ? dest[1].get<std::string>() : std::string()});
            walk(item["kids"], depth + 1);
        }
    };
    walk(json["outlines"], 0);
    return out;
}

fs::path WriteReport(const fs::path& folder)
{
    const fs::path report = folder / "report.pdf";
    const std::string ps = std::string(VQ_TEST_FIXTURES) + "/builder/report.ps";
    EXPECT_TRUE(vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress "
                                        "-sOutputFile='" + report.string() + "' '" + ps + "'"));
    return report;
}

// The levels picked from examples on the page: Insert's Build opens the
// builder; Level 1 opens the attributes with the rectangle tool active;
// the display's mouse drags over a chapter title and the dialog takes its
// font, size and colour; the same for a section as level 2; Build with
// "Fit visible" fills the pane; the saved file's outline holds the chapters
// with their sections, each going to its title's page with FitBH.
TEST_F(MainProgramBookmarks, LevelsPickedFromTheReportsHeadingsBuildItsChaptersAndSections)
{
    const fs::path report = WriteReport(dir.path());
    CommentSession s(dir.path(), report);
    ASSERT_TRUE(s.Ready());
    // The program keeps its preferences for the whole process.
    vq::hft::VqASCabMakeEmpty(vq::hft::VqAVAppGetPreferenceSection("kBookmarkBuilder"));
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxWindow* builder = BuilderWindow();
    ASSERT_NE(builder, nullptr);
    EXPECT_TRUE(builder->IsShown());
    EXPECT_FALSE(Enabled(builder, kBuild)) << "no level yet";
    EXPECT_FALSE(Enabled(builder, kLevel1 + 1));

    // Level n: drag over an example, tick what the test asks, OK.
    const std::string defaultTool = s.ActiveTool();
    auto pickLevel = [&](int level, double x1, double y1, double x2, double y2, bool multiline) {
        SCOPED_TRACE(level);
        Press(builder, kLevel1 + level - 1);
        guitest::Settle();
        wxWindow* attributes = AttributesWindow();
        ASSERT_NE(attributes, nullptr);
        EXPECT_TRUE(attributes->IsShown());
        OutOfTheWay(attributes);
        EXPECT_FALSE(builder->IsShown()) << "the builder waits hidden";
        EXPECT_EQ(s.ActiveTool(), "NORM_RectangleSelection");
        s.Drag(x1, y1, x2, y2);
        guitest::Settle();
        if (multiline) {
            auto* box = dynamic_cast<wxCheckBox*>(attributes->FindWindow(vq::ui::WxId(1160)));
            ASSERT_NE(box, nullptr);
            box->SetValue(true);
        }
        if (level == 1) {
            // No window manager keeps the dialog over the frame here.
            attributes->Raise();
            guitest::Settle();
        }
        if (level == 1) {
            EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-builder-attributes"));
        }
        Press(attributes, vq::ui::kIdOk);
        guitest::Settle();
        EXPECT_EQ(AttributesWindow(), nullptr);
        EXPECT_TRUE(builder->IsShown());
        EXPECT_EQ(s.ActiveTool(), defaultTool) << "the default tool comes back";
    };

    // An empty click over the chapter fills nothing: the size stays 12.
    Press(builder, kLevel1);
    guitest::Settle();
    ASSERT_NE(AttributesWindow(), nullptr);
    OutOfTheWay(AttributesWindow());
    s.Click(100, 725);
    EXPECT_EQ(guitest::Text(AttributesWindow(), 1014), "12");
    // The drag over "1 Introduction" (18 pt at 72, 720) from 68.
    s.Drag(68, 740, 110, 716);
    guitest::Settle();
    EXPECT_EQ(guitest::Text(AttributesWindow(), 1014), "18") << "shown to the hundredth";
    auto* fontName = dynamic_cast<wxComboBox*>(AttributesWindow()->FindWindow(vq::ui::WxId(1070)));
    ASSERT_NE(fontName, nullptr);
    EXPECT_NE(fontName->GetValue().utf8_string().find("Helvetica-Bold"), std::string::npos);
    if (auto* colour = dynamic_cast<wxColourPickerCtrl*>(AttributesWindow()->FindWindow(vq::ui::WxId(1019)))) {
        EXPECT_EQ(colour->GetColour(), wxColour(0, 0, 127)) << "dark blue, an exact half going down";
    }
    // Cancel keeps nothing.
    Press(AttributesWindow(), vq::ui::kIdCancel);
    guitest::Settle();
    EXPECT_FALSE(Enabled(builder, kBuild));

    pickLevel(1, 68, 740, 110, 716, true);
    const std::string summary1 = guitest::Text(builder, kSummary1);
    EXPECT_NE(summary1.find("Helvetica-Bold Size:18.00"), std::string::npos) << summary1;
    EXPECT_TRUE(Enabled(builder, kBuild));
    // "1.1 Purpose": 13 pt at 72, 694.
    pickLevel(2, 68, 708, 110, 690, false);
    EXPECT_NE(guitest::Text(builder, kSummary1 + 1).find("Size:13.00"), std::string::npos);
    EXPECT_TRUE(Enabled(builder, kLevel1 + 2));
    EXPECT_FALSE(Enabled(builder, kLevel1 + 3));

    auto* view = dynamic_cast<wxChoice*>(builder->FindWindow(vq::ui::WxId(kView)));
    ASSERT_NE(view, nullptr);
    if (auto* collapse = dynamic_cast<wxCheckBox*>(builder->FindWindow(vq::ui::WxId(1133))))
        collapse->SetValue(false);
    view->SetSelection(5);
    wxCommandEvent chosen(wxEVT_CHOICE, view->GetId());
    chosen.SetEventObject(view);
    view->ProcessWindowEvent(chosen);
    EXPECT_FALSE(Enabled(builder, kZoom));
    guitest::Settle();
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-builder-dialog"));
    Press(builder, kBuild);
    guitest::Settle();

    const std::vector<std::pair<int, std::string>> expected = {
        {0, "1 Introduction"}, {1, "1.1 Purpose"}, {1, "1.2 Scope"},
        {0, "2 Background"}, {1, "2.1 History"}, {1, "2.2 Related Studies"},
        {0, "3 Methods and Materials"}, {1, "3.1 Design"}, {1, "3.2 Sampling"},
        {0, "4 Results"}, {1, "4.1 Findings"}, {1, "4.2 Analysis"},
        {0, "5 Discussion"}, {1, "5.1 Limits"}, {1, "5.2 Outlook"},
        {0, "6 Conclusion"}, {0, "A Appendix"}, {1, "A.1 Data"}};
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    std::vector<std::pair<int, std::string>> shown;
    for (const auto& [depth, id] : Rows(tree))
        shown.emplace_back(depth, tree->GetItemText(id).utf8_string());
    EXPECT_EQ(shown, expected);

    Press(builder, kClose);
    guitest::Settle();
    EXPECT_EQ(BuilderWindow(), nullptr);
    ASSERT_TRUE(s.Save());
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + report.string() + "'"));
    std::vector<std::pair<int, std::string>> saved;
    for (const OutlineRow& r : MutoolOutline(report))
        saved.emplace_back(r.depth, r.title);
    EXPECT_EQ(saved, expected);
    auto words = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return std::regex_replace(text, std::regex("\\s+"), " ");
    };
    const std::vector<QpdfOutlineRow> outline = QpdfOutline(report);
    ASSERT_EQ(outline.size(), expected.size());
    for (const QpdfOutlineRow& row : outline) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(row.fit, "/FitBH") << "Fit visible";
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(row.page) + " -l " +
                                                       std::to_string(row.page) + " '" + report.string() + "' -");
        EXPECT_NE(words(text).find(row.title), std::string::npos) << "page " << row.page;
    }
}

// A paper groff set in 10 pt with 11 pt bold headings: the attributes offer
// the document's fonts as they open, and a drag over a heading fills its
// font, size, colour and indent, so the level builds the headings'
// bookmarks with nothing typed.
TEST_F(MainProgramBookmarks, ElevenPointHeadingsPickedByADragBuildTheirBookmarks)
{
    const fs::path source = dir.path() / "paper.ms";
    std::ofstream(source) << ".nr PS 10\n.nr VS 12\n.de HD\n.sp 1\n.ps 11\n.ft B\n\\\\$1\n.ft R\n.ps 10\n.br\n..\n"
                             ".LP\n.HD \"1 Introduction\"\nPlain words of the body follow the heading on this page.\n"
                             ".HD \"2 Methods\"\nMore words of the body follow the second heading.\n.bp\n"
                             ".HD \"3 Results\"\nThe third heading sits on the second page with its body.\n";
    const fs::path paper = dir.path() / "paper.pdf";
    ASSERT_EQ(std::system(("groff -ms -Tpdf '" + source.string() + "' > '" + paper.string() + "'").c_str()), 0);
    CommentSession s(dir.path(), paper);
    ASSERT_TRUE(s.Ready()) << (messages.empty() ? "" : messages.front());
    vq::hft::VqASCabMakeEmpty(vq::hft::VqAVAppGetPreferenceSection("kBookmarkBuilder"));
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxWindow* builder = BuilderWindow();
    ASSERT_NE(builder, nullptr);
    Press(builder, kLevel1);
    guitest::Settle();
    wxWindow* attributes = AttributesWindow();
    ASSERT_NE(attributes, nullptr);
    OutOfTheWay(attributes);
    auto* fonts = dynamic_cast<wxComboBox*>(attributes->FindWindow(vq::ui::WxId(1070)));
    ASSERT_NE(fonts, nullptr);
    std::vector<std::string> listed;
    for (const wxString& name : fonts->GetStrings())
        listed.push_back(name.utf8_string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Times-Bold", "Times-Roman"})) << "the document's fonts";

    // "1 Introduction": 11 pt from 72, its glyphs between 681.6 and 691.5.
    s.Drag(66, 698, 150, 684);
    guitest::Settle();
    EXPECT_EQ(guitest::Text(attributes, 1014), "11");
    EXPECT_EQ(fonts->GetValue().utf8_string(), "Times-Bold");
    // The indent in the dialog's unit, millimetres: the rectangle's left,
    // 66 points.
    EXPECT_EQ(guitest::Text(attributes, 1016), "23.28");
    if (auto* colour = dynamic_cast<wxColourPickerCtrl*>(attributes->FindWindow(vq::ui::WxId(1019)))) {
        EXPECT_EQ(colour->GetColour(), wxColour(0, 0, 0));
    }
    EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-builder-groff-heading"));
    Press(attributes, vq::ui::kIdOk);
    guitest::Settle();
    EXPECT_NE(guitest::Text(builder, kSummary1).find("Times-Bold Size:11.00"), std::string::npos)
        << guitest::Text(builder, kSummary1);
    Press(builder, kBuild);
    guitest::Settle();

    const std::vector<std::pair<int, std::string>> expected = {
        {0, "1 Introduction"}, {0, "2 Methods"}, {0, "3 Results"}};
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    std::vector<std::pair<int, std::string>> shown;
    for (const auto& [depth, id] : Rows(tree))
        shown.emplace_back(depth, tree->GetItemText(id).utf8_string());
    EXPECT_EQ(shown, expected);
    Press(builder, kClose);
}

// The builder window over stored levels: Clear, the zoom's bounds, the
// settings files (exported, imported after No and Yes, a garbled file and
// an unwritable place reported with the levels kept), and a build stopped
// from the window after two pages, whose bookmarks one Undo takes away.
TEST_F(MainProgramBookmarks, TheBuilderWindowClearsBoundsZoomKeepsSettingsFilesAndStopsABuild)
{
    const fs::path report = WriteReport(dir.path());
    CommentSession s(dir.path(), report);
    ASSERT_TRUE(s.Ready());
    // The program keeps its preferences for the whole process.
    vq::hft::VqASCabMakeEmpty(vq::hft::VqAVAppGetPreferenceSection("kBookmarkBuilder"));
    {
        using namespace vq::hft;
        const ASCab section = VqAVAppGetPreferenceSection("kBookmarkBuilder");
        ASSERT_NE(section, nullptr);
        const double sizes[] = {18, 13, 11};
        for (int n = 1; n <= 3; ++n) {
            const std::string d = std::to_string(n);
            VqASCabPutInt(section, ("mtype" + d).c_str(), 0);
            VqASCabPutBool(section, ("misFontName" + d).c_str(), 0);
            VqASCabPutBool(section, ("misFontSize" + d).c_str(), 1);
            VqASCabPutDouble(section, ("mfontSize" + d).c_str(), sizes[n - 1]);
            VqASCabPutDouble(section, ("mfontSizeTol" + d).c_str(), 0.5);
        }
        VqASCabPutInt(section, "mtype4", -1);
    }
    s.ShowTab("AVRibbon:Categories:Home");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks"));
    s.ShowTab("AVRibbon:Categories:Insert");
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Insert", "AVRibbon:Panel:BookmarkLink",
                           "AVRibbon:Insert:Bookmark:Build", "AVRibbon:Insert:Bookmark"));
    guitest::Settle();
    wxWindow* builder = BuilderWindow();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(guitest::Text(builder, kSummary1 + 1), "Size:13.00 ");
    const struct {
        int id;
        bool enabled;
    } start[] = {{kLevel1, true},      {kLevel1 + 1, true},  {kLevel1 + 2, true},     {kLevel1 + 3, true},
                 {kLevel1 + 4, false}, {kSummary1 + 2, true}, {kSummary1 + 3, false}, {kClear1 + 2, true},
                 {kClear1 + 3, false}, {kBuild, true},        {kZoom, true}};
    for (const auto& c : start)
        EXPECT_EQ(Enabled(builder, c.id), c.enabled) << c.id;

    // Clear on level 2 leaves level 1 alone in use.
    Press(builder, kClear1 + 1);
    for (int id : {kSummary1 + 1, kSummary1 + 2, kClear1 + 1, kLevel1 + 2, kLevel1 + 3})
        EXPECT_FALSE(Enabled(builder, id)) << id;
    EXPECT_TRUE(Enabled(builder, kLevel1 + 1));
    EXPECT_TRUE(Enabled(builder, kBuild));

    // The zoom is taken between 12 and 1600 when the field is left.
    auto* view = dynamic_cast<wxChoice*>(builder->FindWindow(vq::ui::WxId(kView)));
    auto* zoom = dynamic_cast<wxTextCtrl*>(builder->FindWindow(vq::ui::WxId(kZoom)));
    ASSERT_TRUE(view && zoom);
    view->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, view->GetId());
    choice.SetEventObject(view);
    view->ProcessWindowEvent(choice);
    EXPECT_TRUE(zoom->IsEnabled());
    for (const auto& [typed, kept] : {std::pair<const char*, const char*>{"5", "12"}, {"2000", "1600"}, {"250", "250"}}) {
        zoom->ChangeValue(typed);
        wxFocusEvent leave(wxEVT_KILL_FOCUS, zoom->GetId());
        leave.SetEventObject(zoom);
        zoom->ProcessWindowEvent(leave);
        EXPECT_EQ(zoom->GetValue().utf8_string(), kept) << typed;
    }

    // Export, clear level 1, import: No keeps the settings, Yes brings the
    // exported ones back.
    const fs::path levels = dir.path() / "levels.inb";
    std::vector<vq::ui::FileDialogOptions> asked;
    fs::path answer = levels;
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        paths = {answer.string()};
        return true;
    });
    // The alert's buttons by number: 1 Yes, 2 No.
    int yes = 1;
    vq::ui::SetMessageBoxHook([&](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        return yes;
    });
    Press(builder, kExport);
    ASSERT_TRUE(fs::exists(levels));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].defaultExtension, "inb") << "the filter's extension";
    EXPECT_NE(asked[0].filter.find("*.inb"), std::string::npos);
    Press(builder, kClear1);
    EXPECT_FALSE(Enabled(builder, kBuild));
    yes = 2;
    Press(builder, kImport);
    EXPECT_FALSE(Enabled(builder, kBuild)) << "No keeps the settings";
    yes = 1;
    Press(builder, kImport);
    EXPECT_TRUE(Enabled(builder, kBuild));
    EXPECT_EQ(guitest::Text(builder, kSummary1), "Size:18.00 ");
    EXPECT_EQ(zoom->GetValue().utf8_string(), "250");

    // A garbled file and a folder that is not there: reported, settings kept.
    const fs::path garbled = dir.path() / "garbled.inb";
    {
        std::ofstream out(garbled);
        out << "<< /mtype1 0 /mfontSize1 [";
    }
    const struct {
        int button;
        fs::path path;
    } failing[] = {{kImport, garbled}, {kImport, dir.path() / "missing.inb"}, {kExport, dir.path() / "no" / "x.inb"}};
    for (const auto& f : failing) {
        SCOPED_TRACE(f.path.string());
        messages.clear();
        answer = f.path;
        Press(builder, f.button);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find(f.path.string()), std::string::npos) << messages.back();
        EXPECT_EQ(guitest::Text(builder, kSummary1), "Size:18.00 ");
        EXPECT_TRUE(Enabled(builder, kBuild));
    }

    // Bring all three levels back and build, open; Close after two pages
    // stops.
    answer = levels;
    if (auto* collapse = dynamic_cast<wxCheckBox*>(builder->FindWindow(vq::ui::WxId(1133))))
        collapse->SetValue(false);
    view->SetSelection(0);
    view->ProcessWindowEvent(choice);
    {
        using namespace vq::hft;
        VqASCabPutInt(VqAVAppGetPreferenceSection("kBookmarkBuilder"), "mtype2", 0);
    }
    constexpr unsigned kStopTimer = 4391;
    CVqASProgressMonitor& progress = s.Doc()->GetProgressBar();
    bool buildDisabled = false, closeEnabled = false, pressed = false;
    // The page the build stood at when Close was pressed: the timer comes
    // due at a page the machine's speed decides, page 2 or later.
    int pressedAt = 0;
    vq::ui::SetTimer(kStopTimer, 10, [&](unsigned) {
        if (pressed || progress.Value() < 2)
            return;
        pressed = true;
        pressedAt = progress.Value();
        buildDisabled = !Enabled(builder, kBuild);
        closeEnabled = Enabled(builder, kClose);
        Press(builder, kClose);
    });
    Press(builder, kBuild);
    vq::ui::KillTimer(kStopTimer);
    guitest::Settle();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(buildDisabled && closeEnabled) << "only Close answers during a build";
    EXPECT_FALSE(progress.InProgress()) << "the progress ended";
    ASSERT_NE(BuilderWindow(), nullptr) << "Close during a build only stops it";
    EXPECT_TRUE(Enabled(builder, kBuild));
    // The page under way when Close came is finished, and no later one.
    ASSERT_LT(pressedAt, static_cast<int>(std::size(kReportHeadingsOnPage))) << "the build ended before Close";
    std::vector<std::string> upToThatPage;
    for (int page = 0, next = 0; page < pressedAt; ++page) {
        for (int i = 0; i < kReportHeadingsOnPage[page]; ++i) {
            // Levels by size alone take the two-line chapter title as two.
            const std::string& title = kReportHeadings[next++].second;
            if (title == "3 Methods and Materials")
                upToThatPage.insert(upToThatPage.end(), {"3 Methods and", "Materials"});
            else
                upToThatPage.push_back(title);
        }
    }
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> built;
    for (const auto& [depth, id] : Rows(tree))
        built.push_back(tree->GetItemText(id).utf8_string());
    EXPECT_EQ(built, upToThatPage) << "the headings of pages 1 to " << pressedAt;
    s.run.Send(CVqAVAppFrame::kCmdEditUndo);
    guitest::Settle();
    EXPECT_TRUE(Rows(tree).empty()) << "one Undo takes the build away";
}

}  // namespace
