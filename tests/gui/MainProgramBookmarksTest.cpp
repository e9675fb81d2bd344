// The bookmarks pane in the program's own windows, over a file Ghostscript
// wrote: the Home tab's check box shows the tree, which holds the outline
// mutool and qpdf read; the display's mouse clicks each bookmark and the
// view goes where the bookmark points; a web address goes to the desktop;
// the find bar shows a bookmark it found in the tree.

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/ui/CVqAVStatusBarUi.h"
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
        guitest::Settle(60);
        if (ctrl)
            person.KeyDown(WXK_CONTROL);
        person.MouseClick();
        if (ctrl)
            person.KeyUp(WXK_CONTROL);
        guitest::Settle(150);
    }

    fs::path file = dir.path() / "outline.pdf";
};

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
    guitest::Settle(300);
    wxTreeCtrl* tree = Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->IsShownOnScreen());

    // Open branches as the Count signs say; closed ones open on expanding.
    for (const OutlineRow& r : outline) {
        if (r.mark == '|' || r.depth > 0 && !Row(tree, r.title).IsOk())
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
        guitest::Settle(100);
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
        guitest::Settle(60);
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

    // The find bar looks through the bookmarks too and shows the one it
    // found, selected, in the tree.
    const ASCab find = vq::hft::VqAVAppGetPreferenceSection(CVqAVFindText::kSection);
    ASSERT_NE(find, nullptr);
    vq::hft::VqASCabPutBool(find, CVqAVFindText::kIncludeBookmarks, 1);
    CVqAVStatusBarUi& status = *s.run.ui.StatusBarUi();
    status.FindBox()->ChangeValue("Section six");
    s.run.Send(kCmdFindBox);
    guitest::Settle(200);
    wxArrayTreeItemIds selected;
    ASSERT_EQ(tree->GetSelections(selected), 1u);
    EXPECT_EQ(tree->GetItemText(selected[0]).utf8_string(), "Section six");

    // Three bookmarks chosen with Ctrl, a branch open.
    Click(tree, Row(tree, "Scope"));
    Click(tree, Row(tree, "Deep five"), true);
    Click(tree, Row(tree, "Last page"), true);
    selected.clear();
    EXPECT_EQ(tree->GetSelections(selected), 3u);
    guitest::Settle(200);
    EXPECT_TRUE(vqtest::ShowsSomething(guitest::KeepScreenshot("VeltoPDF-bookmarks-pane")));
}

}  // namespace
