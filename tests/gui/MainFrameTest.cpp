// The frame kit: documents as tabs in tab groups, docking panes, the status
// bar's window panes, the colour scheme and the saved layout.

#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbon.h"

#include <wx/artprov.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

// Drives a real frame through its public calls, then reads the outcome back from window positions,
// group numbers and what the installed handlers received. The fixture shows a frame with a
// one-button ribbon and three documents, which start together in a single tab group. Most of the
// tests split and rejoin those groups, and the later steps of a test build on the arrangement the
// earlier ones left. Window changes take effect through the event loop, so a test settles or waits
// before it measures.
class MainFrameTest : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new MainFrame("Velto PDF Professional", wxSize(900, 650));
        auto* home = new wxRibbonPage(frame->Ribbon(), wxID_ANY, "Home");
        auto* panel = new wxRibbonPanel(home, wxID_ANY, "View");
        auto* buttons = new wxRibbonButtonBar(panel);
        buttons->AddButton(33021, "Actual Size", wxArtProvider::GetBitmap(wxART_FIND, wxART_TOOLBAR, wxSize(32, 32)));
        frame->RealizeRibbon();
        for (int i = 0; i < 3; ++i) {
            // The titles count from one and the vector from zero: docs[0] is the tab "doc1.pdf".
            docs.push_back(new wxPanel(frame->Documents()));
            frame->AddDocument(docs.back(), "doc" + std::to_string(i + 1) + ".pdf");
        }
        frame->Show();
        guitest::Settle();
    }

    MainFrame* frame = nullptr;
    // Plain pointers, as the window tree owns the panels. The order stays as added while the tabs
    // move, so docs[i] means the same document throughout a test.
    std::vector<wxWindow*> docs;
};

// The group count goes 1, 2, 1: docs[2] splits off to the right, docs[1] follows it, and docs[0]
// goes last, which empties the left group.
TEST_F(MainFrameTest, DocumentsMoveBetweenTabGroups)
{
    DocumentTabs* tabs = frame->Documents();
    EXPECT_EQ(tabs->GroupCount(), 1);
    EXPECT_FALSE(tabs->MoveToNextGroup(docs[0])) << "there is no other group";

    ASSERT_TRUE(tabs->NewTabGroup(docs[2], /*horizontal=*/false));
    guitest::Settle();
    EXPECT_EQ(tabs->GroupCount(), 2);
    EXPECT_EQ(tabs->GroupOf(docs[0]), 0);
    EXPECT_EQ(tabs->GroupOf(docs[2]), 1);
    // The toolkit places the split groups in a later frame of its own.
    EXPECT_TRUE(guitest::WaitUntil([&] { return docs[2]->GetScreenPosition().x > docs[0]->GetScreenPosition().x; },
                                   "a vertical group beside"));
    // IsShownOnScreen is false for a page hidden behind another tab. docs[0] still shares its
    // group with docs[1], so this also says which of those two is in front.
    EXPECT_TRUE(docs[0]->IsShownOnScreen());
    EXPECT_TRUE(docs[2]->IsShownOnScreen()) << "both groups show a document";

    ASSERT_TRUE(tabs->MoveToNextGroup(docs[1]));
    EXPECT_EQ(tabs->GroupOf(docs[1]), 1);
    // A move neither closes a page nor adds one.
    EXPECT_EQ(tabs->GetPageCount(), 3u);
    EXPECT_EQ(tabs->GetCurrentPage(), docs[1]) << "the moved document is active";

    // Moving the last document of a group away removes the group.
    ASSERT_TRUE(tabs->MoveToPreviousGroup(docs[0]) == false);
    // docs[0] is alone in group 0 by now: nothing comes before it, but a move to the next group is
    // possible and leaves its old group empty.
    ASSERT_TRUE(tabs->MoveToNextGroup(docs[0]));
    guitest::Settle();
    EXPECT_EQ(tabs->GroupCount(), 1);
    // A null document is refused, not taken to mean the current one.
    EXPECT_FALSE(tabs->NewTabGroup(nullptr, true));
}

// docs[0] has the lowest tab index, yet after it joins docs[2] on the right, docs[1] on the left
// has to be group 0. Numbering by tab index would give the opposite answer.
TEST_F(MainFrameTest, GroupsCountInScreenOrderNotTabOrder)
{
    // The first tab moves right: the left group still comes first.
    DocumentTabs* tabs = frame->Documents();
    ASSERT_TRUE(tabs->NewTabGroup(docs[2], /*horizontal=*/false));
    guitest::Settle();
    ASSERT_TRUE(tabs->MoveToNextGroup(docs[0]));
    guitest::Settle();
    EXPECT_EQ(tabs->GroupOf(docs[1]), 0);
    EXPECT_EQ(tabs->GroupOf(docs[0]), 1);
    // docs[1] is alone on the left, so splitting it off would only leave its old group empty, and
    // there is no group before it. Comparing the whole mask catches a bit too many as well as a
    // missing one.
    EXPECT_EQ(tabs->AllowedGroupCommands(docs[1]), static_cast<unsigned>(kAllowMoveToNextGroup));
    EXPECT_TRUE(tabs->MoveToNextGroup(docs[1]));
}

// Where each document lies relative to the others: left of, above, or in
// the same group as.
std::vector<int> Arrangement(DocumentTabs* tabs, const std::vector<wxWindow*>& docs)
{
    // One entry for each ordered pair, row by row: with n documents, the relation of a to b is at
    // a * n + b.
    std::vector<int> out;
    for (wxWindow* a : docs) {
        for (wxWindow* b : docs) {
            const int ga = tabs->GroupOf(a), gb = tabs->GroupOf(b);
            const wxPoint pa = a->GetScreenPosition(), pb = b->GetScreenPosition();
            // Two groups give 4, plus 1 when a lies further left and 2 when it lies higher. The 4
            // keeps such a pair apart from the 0 of a shared group: a to the left at the same
            // height gives 5, and seen from b the same pair gives 4. Only the order of the
            // positions counts, so two frames compare equal wherever they stand on the screen.
            out.push_back(ga == gb ? 0 : (pa.x < pb.x) * 1 + (pa.y < pb.y) * 2 + 4);
        }
    }
    return out;
}

// The later run is played by a second frame in the same process, so both arrangements can be
// compared directly. It opens the documents in reverse order with a new one at the end, so
// restoring by tab index instead of by name would fail.
TEST_F(MainFrameTest, TabGroupsComeBackInALaterRun)
{
    DocumentTabs* tabs = frame->Documents();
    // The window name serves as the document's key. The tab and the percent sign in the second
    // name have to survive the escaping in the saved text.
    const char* names[] = {"/home/u/a.pdf", "/home/u/b\t100%.pdf", "/home/u/c.pdf"};
    for (int i = 0; i < 3; ++i)
        docs[i]->SetName(names[i]);
    auto* extra = new wxPanel(tabs);
    extra->SetName("/home/u/d.pdf");
    frame->AddDocument(extra, "d.pdf");
    docs.push_back(extra);
    // One split beside and one below: a.pdf and d.pdf stay together while the other two get a
    // group each, so the arrangement has both directions to restore.
    ASSERT_TRUE(tabs->NewTabGroup(docs[2], /*horizontal=*/false));
    ASSERT_TRUE(tabs->NewTabGroup(docs[1], /*horizontal=*/true));
    guitest::Settle();
    ASSERT_EQ(tabs->GroupCount(), 3);
    // The callback supplies the key under which a document is saved; LoadGroups further down takes
    // the reverse lookup, from key to window.
    const std::string saved = tabs->SaveGroups([](wxWindow* w) { return w->GetName().utf8_string(); });
    const std::vector<int> before = Arrangement(tabs, docs);

    // The next run opens the same documents, and one that was not open then.
    auto* next = new MainFrame("Velto PDF Professional", wxSize(900, 650));
    std::vector<wxWindow*> reopened;
    for (const char* name : {"/home/u/d.pdf", "/home/u/c.pdf", "/home/u/b\t100%.pdf", "/home/u/a.pdf", "/new.pdf"}) {
        auto* doc = new wxPanel(next->Documents());
        doc->SetName(name);
        next->AddDocument(doc, name);
        reopened.push_back(doc);
    }
    next->Show();
    guitest::Settle();
    // Searches the second frame's documents only, so a restored group can't pick up a window of
    // the first frame. An unknown key gives null.
    auto find = [&](const std::string& key) -> wxWindow* {
        for (wxWindow* w : reopened)
            if (w->GetName().utf8_string() == key)
                return w;
        return nullptr;
    };
    // The refusals are tried while the frame still has its single group; after a good load the
    // count could not show that nothing moved.
    EXPECT_FALSE(next->Documents()->LoadGroups("not saved groups", find));
    // "%zz" is not a pair of hex digits.
    EXPECT_FALSE(next->Documents()->LoadGroups("vqtabs1\n/a%zz.pdf\nlayout:\n", find)) << "a broken escape";
    EXPECT_EQ(next->Documents()->GroupCount(), 1) << "a refused text moves nothing";

    ASSERT_TRUE(next->Documents()->LoadGroups(saved, find));
    guitest::Settle();
    DocumentTabs* again = next->Documents();
    EXPECT_EQ(again->GroupCount(), 3);
    // In the order of docs, so index i means the same document in both frames and the two
    // arrangements line up entry by entry.
    const std::vector<wxWindow*> same = {find("/home/u/a.pdf"), find("/home/u/b\t100%.pdf"), find("/home/u/c.pdf"),
                                         find("/home/u/d.pdf")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again->GroupOf(same[i]), tabs->GroupOf(docs[i])) << i;
    EXPECT_EQ(Arrangement(again, same), before) << "the groups lie as they lay";
    EXPECT_EQ(again->GroupOf(find("/new.pdf")), again->GroupOf(find("/home/u/a.pdf")))
        << "a document the layout does not name joins the first group";
}

TEST_F(MainFrameTest, HorizontalGroupLiesBelow)
{
    ASSERT_TRUE(frame->Documents()->NewTabGroup(docs[1], /*horizontal=*/true));
    guitest::Settle();
    EXPECT_EQ(frame->Documents()->GroupCount(), 2);
    EXPECT_TRUE(guitest::WaitUntil([&] { return docs[1]->GetScreenPosition().y > docs[0]->GetScreenPosition().y; },
                                   "a horizontal group below"));
    // Groups stacked on top of each other count from the top.
    EXPECT_EQ(frame->Documents()->GroupOf(docs[1]), 1);
}

TEST_F(MainFrameTest, PanesStatusBarSchemeAndLayout)
{
    auto* bookmarks = new wxPanel(frame);
    frame->AddPane(bookmarks, "bookmarks", "Bookmarks", DockSide::Left);
    auto* comments = new wxPanel(frame);
    frame->AddPane(comments, "comments", "Comments", DockSide::Bottom);
    guitest::Settle();
    EXPECT_TRUE(guitest::WaitUntil(
        [&] {
            return bookmarks->GetScreenPosition().x < docs[0]->GetScreenPosition().x &&
                   comments->GetScreenPosition().y > docs[0]->GetScreenPosition().y;
        },
        "the panes docked left and below"));

    // In wxWidgets a negative width is a share of the space left over: pane 0 stretches and the
    // panes of 120 and 160 pixels keep their size.
    frame->SetStatusPanes({-1, 120, 160});
    auto* zoom = new wxSlider(frame->GetStatusBar(), wxID_ANY, 100, 10, 400);
    frame->SetStatusPaneWindow(2, zoom);
    frame->SetStatusPaneWindow(7, zoom);  // no such pane: ignored
    guitest::Settle();
    wxRect field;
    ASSERT_TRUE(frame->GetStatusBar()->GetFieldRect(2, field));
    // Covers the ignored call too: asking for pane 7 must not take the slider out of pane 2.
    EXPECT_EQ(zoom->GetRect(), field);

    // Goes in by the command number, so the mapping from command to scheme is tested together with
    // the setter.
    frame->SetColorScheme(SchemeFromLookCommand(32878));
    EXPECT_EQ(frame->GetColorScheme(), ColorScheme::Aqua);

    const std::string layout = frame->SaveLayout();
    // Lower case, so the match is the name given to AddPane and not the caption "Bookmarks".
    EXPECT_NE(layout.find("bookmarks"), std::string::npos);
    // wxAUI applies a changed pane only at Update, so hiding takes both calls. The layout was
    // saved while the pane was showing, so loading it must bring the pane back.
    frame->Docking().GetPane("bookmarks").Hide();
    frame->Docking().Update();
    guitest::Settle();
    EXPECT_FALSE(bookmarks->IsShown());
    EXPECT_TRUE(frame->LoadLayout(layout));
    guitest::Settle();
    EXPECT_TRUE(bookmarks->IsShown());
    EXPECT_FALSE(frame->LoadLayout("not a layout"));
}

TEST_F(MainFrameTest, TabMenuOffersTheGroupCommandsThatApply)
{
    DocumentTabs* tabs = frame->Documents();
    constexpr unsigned kNewGroups = kAllowNewVerticalGroup | kAllowNewHorizontalGroup;
    EXPECT_EQ(tabs->AllowedGroupCommands(docs[0]), kNewGroups) << "one group: only new groups";
    ASSERT_TRUE(tabs->NewTabGroup(docs[2], false));
    guitest::Settle();
    struct Case {
        const char* name;
        int doc;
        unsigned allowed;
    };
    // docs[0] shares the left group with docs[1], so it may split off either way or move right.
    // docs[2] has its group to itself and nothing after it, which leaves only the move back.
    const Case cases[] = {
        {"first of two in the left group", 0, kNewGroups | kAllowMoveToNextGroup},
        {"alone in the right group", 2, kAllowMoveToPreviousGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tabs->AllowedGroupCommands(docs[c.doc]), c.allowed);
    }
    EXPECT_EQ(tabs->AllowedGroupCommands(nullptr), 0u);

    wxWindow* shownFor = nullptr;
    unsigned shownAllowed = 0;
    tabs->SetTabMenuHandler([&](wxWindow* document, const wxPoint&, unsigned allowed) {
        shownFor = document;
        shownAllowed = allowed;
    });
    // Built by hand and sent straight to the tabs, so no pointer has to move. The clicked tab
    // travels as the event's selection, and the handler must be given that document and its own
    // mask.
    wxAuiNotebookEvent rightClick(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, tabs->GetId());
    rightClick.SetSelection(tabs->GetPageIndex(docs[2]));
    rightClick.SetEventObject(tabs);
    tabs->ProcessWindowEvent(rightClick);
    EXPECT_EQ(shownFor, docs[2]);
    EXPECT_EQ(shownAllowed, static_cast<unsigned>(kAllowMoveToPreviousGroup));

    // The commands act on the current document.
    tabs->SetSelection(tabs->GetPageIndex(docs[1]));
    ASSERT_TRUE(tabs->RunGroupCommand(kCmdMoveToNextTabGroup));
    EXPECT_EQ(tabs->GroupOf(docs[1]), 1);
    EXPECT_FALSE(tabs->RunGroupCommand(kCmdMoveToNextTabGroup)) << "already in the last group";
    // docs[1] now shares the right group with docs[2], so it can split off again and make a third
    // group.
    ASSERT_TRUE(tabs->RunGroupCommand(kCmdNewHorizontalTabGroup));
    guitest::Settle();
    EXPECT_EQ(tabs->GroupCount(), 3);
    // The command of the ribbon button made in SetUp: a foreign command is answered with false and
    // not acted on.
    EXPECT_FALSE(tabs->RunGroupCommand(33021)) << "not a tab group command";
}

TEST_F(MainFrameTest, DroppedFilesReachTheHandlerAsUtf8Paths)
{
    std::vector<std::string> dropped;
    frame->SetFileDropHandler([&](const std::vector<std::string>& paths) { dropped = paths; });
    // FromUTF8 makes the umlaut independent of the locale's narrow encoding; the other path is
    // plain ASCII.
    auto* files = new wxString[2]{wxString::FromUTF8("/tmp/Zürich report.pdf"), "/tmp/b.docx"};
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 2, files);  // the event deletes the array
    drop.SetEventObject(frame);
    frame->ProcessWindowEvent(drop);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/Zürich report.pdf", "/tmp/b.docx"}));
}

TEST_F(MainFrameTest, KeyFilterSeesKeysFirst)
{
    std::vector<int> keys;
    // Records the key before deciding, so the list shows what the filter was asked, whatever it
    // answers.
    frame->SetKeyFilter([&](int key, int) {
        keys.push_back(key);
        return key == WXK_ESCAPE;
    });
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(docs[0]);
    // Sent to a document and not to the frame: a char hook event travels up through the parent
    // windows, and that is how the frame's filter gets it. The list must then hold the key once,
    // though the event passes several windows.
    docs[0]->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(keys, std::vector<int>{WXK_ESCAPE});
}

}  // namespace
