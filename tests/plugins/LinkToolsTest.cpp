// The link tools over the recording host, on links.pdf made by Ghostscript:
// new links through CreateLinkFromRect and a scripted Create Link dialog,
// selecting links with clicks and bands, moving them with the arrow keys,
// resizing, deleting, and the layout commands of the link menu, each one
// undo group that Undo reverses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkAppearanceTab.h"
#include "plugins/V5Links/LinkSelection.h"
#include "plugins/V5Links/LinkTools.h"
#include "tests/plugins/LinksFixture.h"

namespace plugintest {
// Named, so that its using-directives stay out of the other tests of a
// unity build.
namespace linktoolstest {

using namespace vq::hft;
using namespace v5links;

// What the scripted dialog does: Next with an action, or Cancel; and a
// change of the link's look in its page first.
struct DialogScript {
    // A default script presses Next, chooses no action and leaves the look alone. Tests assign a
    // fresh DialogScript to get back to this state.
    bool next = true;
    bool setAction = false;
    // Read only when setAction is true; otherwise the caller's action variable is left as it was.
    ASAtom action = 0;
    bool changeColour = false;
    int runs = 0;
    // Undo groups and loose client steps added together, taken while the dialog is still open.
    // Anything above 0 would mean the edit was recorded before the user had decided.
    std::size_t groupsWhileOpen = 0;
};
// Global because the dialog is a plain function that receives only the link and the action, with
// no room for a context pointer.
DialogScript gScript;

bool ScriptedDialog(CosObj link, ASAtom* action)
{
    ++gScript.runs;
    if (gScript.changeColour) {
        LinkAppearancePresenter tab;
        // Undo recording goes off before the change is applied. The new link and its look must end
        // up in a single group, which a step recorded here would break.
        tab.SetRecordsUndo(false);
        // The fields are loaded from the link first, so the edit starts from its present look and
        // then replaces only the colour.
        tab.LoadFromAnnot(link);
        tab.EditFields().color = {255, 0, 0};
        tab.ApplyChange(kLinkChangeColor);
    }
    // Counted after the colour change, so a step that change had recorded would show up.
    gScript.groupsWhileOpen = State().undoGroups.size() + State().clientSteps.size();
    if (gScript.setAction)
        *action = gScript.action;
    return gScript.next;
}

class LinkTools : public LinksTest {
protected:
    void SetUp() override
    {
        LinksTest::SetUp();
        // The script is global and would carry over from the previous test.
        gScript = DialogScript{};
        SetCreateLinkDialog(&ScriptedDialog);
        VqPIProcsRec procs{};
        // PlugInMain fills in the record, and firstPass is then called through it, so these lines
        // cannot change places. Init follows, and EditLinkTool is asked for only after that.
        v5links::PlugInMain(&procs);
        procs.firstPass();
        ASSERT_EQ(v5links::Init(), 1);
        doc.Make();
        ASSERT_TRUE(doc.Made()) << "Ghostscript made no links.pdf";
        State().activeTool = EditLinkTool();
        State().log.clear();
    }
    void TearDown() override
    {
        // The dialog hook outlives this fixture, so it is taken out before the base class tears
        // down the rest.
        SetCreateLinkDialog(nullptr);
        LinksTest::TearDown();
    }
    // A press of "EditLink": on link i (-1: none) with the modifiers, the
    // band a drag on the page gives.
    void Press(int link, ASUns16 modifiers = 0, AVDevRect band = {}, bool hasBand = false, ASInt32 x = 100,
               ASInt32 y = -1)
    {
        // The host answers hit tests from these fields and not from x and y. With link -1 the
        // point may lie over a link, and still no annotation is reported there.
        State().annotAtPoint = link >= 0;
        if (link >= 0)
            State().atPoint = doc.Link(link);
        State().modifiers = modifiers;
        State().hasBand = hasBand;
        State().band = band;
        // Without a y the press lands inside the link: link 2 gives 90 + 100 = 190, between its
        // rows 177 and 202. A negative y counts as not given. The modifiers go both into the host
        // state and into the call, and the two must agree.
        EditLinkClick(EditLinkTool(), FakeView(), x, y >= 0 ? y : 90 + 50 * std::max(link, 0), modifiers, 1);
    }
    // Turns the object IDs in the selection into fixture indices, keeping the order of the list
    // and not that of the page. An index is the link's present place in the page, so it shifts
    // after a deletion, and a selected link no longer on the page is dropped.
    std::vector<int> Selected()
    {
        std::vector<int> out;
        // May be null when there is no selection. The result is then empty, the same as for a list
        // without links.
        const LinkSelection* list = CurrentLinkSelection();
        if (!list)
            return out;
        for (const LinkNode& n : list->Nodes())
            for (int i = 0; i < doc.Count(); ++i)
                if (VqCosObjGetID(doc.Link(i)) == n.id)
                    out.push_back(i);
        return out;
    }
    std::string RectOf(int link) { return Entry(doc.Link(link), "Rect"); }
    void SetRect(int link, double left, double bottom, double right, double top)
    {
        // The parameters come in the order of a PDF Rect, but ASFixedRect takes left, top, right,
        // bottom, so bottom and top change places here. Multiplying by 65536 gives 16.16 fixed
        // point: 10 becomes 655360.
        ASFixedRect r{static_cast<ASFixed>(left * 65536), static_cast<ASFixed>(top * 65536),
                      static_cast<ASFixed>(right * 65536), static_cast<ASFixed>(bottom * 65536)};
        VqPDAnnotSetRect(doc.Link(link), &r);
    }

    LinksDoc doc;
};

TEST_F(LinkTools, ToolsAndServerAreRegistered)
{
    State().log.clear();
    // SetUp has already registered everything. Resetting the plug-in allows a second handshake and
    // Init, whose registrations then appear in the emptied log.
    v5links::ResetPlugIn();
    ASSERT_TRUE(v5links::SetupSDK(kVqPISDKVersion, &handshake));
    ASSERT_EQ(v5links::Init(), 1);
    std::vector<std::string> registered;
    for (const std::string& line : State().log)
        if (line.rfind("tool ", 0) == 0 || line.rfind("selection server", 0) == 0 ||
            line.rfind("annotation handler", 0) == 0)
            registered.push_back(line);
    // The order of registration is compared as well as the names. Log lines of other kinds were
    // filtered out by their prefix.
    EXPECT_EQ(registered, (std::vector<std::string>{"tool Link", "tool EditLink", "selection server LinkSelectionServer",
                                                    "annotation handler Link", "tool CreatePageLink"}));
    EXPECT_EQ(EditLinkTool()->size, sizeof(AVToolRec));
    ASSERT_NE(EditLinkTool()->GetSelectionServer, nullptr);
    // The host's list may still hold the server from the first Init, so the comparison is with the
    // last one registered.
    EXPECT_EQ(EditLinkTool()->GetSelectionServer(EditLinkTool(), State().activeDoc), State().servers.back());
}

TEST_F(LinkTools, NewLinkThroughTheDialog)
{
    const AVDevRect r{300, 100, 400, 130};
    const ASInt32 count = doc.Count();
    {
        SCOPED_TRACE("Cancel leaves no annotation and no step");
        gScript.next = false;
        // The colour is changed before Cancel, so the cancelled dialog has both a new annotation
        // and an edit to leave no trace of.
        gScript.changeColour = true;
        CreateLinkFromRect(FakeView(), &r);
        EXPECT_EQ(gScript.runs, 1);
        EXPECT_EQ(doc.Count(), count);
        EXPECT_TRUE(State().undoGroups.empty());
        EXPECT_TRUE(State().clientSteps.empty());
    }
    {
        SCOPED_TRACE("Next: the link with the default look, one group");
        gScript = DialogScript{};
        gScript.setAction = true;
        gScript.action = kCustomAction;
        CreateLinkFromRect(FakeView(), &r);
        EXPECT_EQ(gScript.groupsWhileOpen, 0u) << "no step while the dialog is open";
        // The new link goes to the end of Annots, so its index equals the old count. The lookup
        // below depends on this.
        ASSERT_EQ(doc.Count(), count + 1);
        const CosObj link = doc.Link(count);
        EXPECT_EQ(Look(link), "/Border [0 0 1] /BS << /S /S /Type /Border /W 1 >> /H /N /C [0 0 1]");
        // Device y runs down and page y runs up on a page 792 units high: 792 - 130 = 662 is the
        // bottom and 792 - 100 = 692 the top.
        EXPECT_EQ(Entry(link, "Rect"), "[300 662 400 692]");
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "new link");
        EXPECT_EQ(State().undoGroups[0].steps.size(), 1u);
        EXPECT_FALSE(LogFrom("sheet Link").empty()) << "custom: the link's properties";
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(doc.Count(), count);
        ASSERT_TRUE(RedoLastGroup());
        ASSERT_EQ(doc.Count(), count + 1);
        // Redo must put back the object itself and not a copy, or a reference taken before Undo
        // would point at a dictionary that is off the page.
        EXPECT_TRUE(VqCosObjEqual(doc.Link(count), link)) << "the same dictionary back";
    }
    // Empties the undo list so that the next part can again expect exactly one group. The link
    // redone above stays on the page, which is why the next count is count + 2.
    FreeUndoGroups();
    {
        SCOPED_TRACE("a change in the dialog's page, then Next: still one group");
        gScript = DialogScript{};
        gScript.changeColour = true;
        CreateLinkFromRect(FakeView(), &r);
        ASSERT_EQ(doc.Count(), count + 2);
        EXPECT_EQ(Entry(doc.Link(count + 1), "C"), "[1 0 0]");
        ASSERT_EQ(State().undoGroups.size(), 1u);
        // One Undo takes away the link together with its colour, so no separate colour step may be
        // left behind.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(doc.Count(), count + 1);
    }
}

// The host's action handlers, standing in for the user's answers.
void EditUri(void*, AVDoc, CosObj* action, ASInt16)
{
    const CosDoc cos = VqCosObjGetDoc(*action);
    const char* address = "https://example.org/typed";
    // The string is created in the document that owns the action, and its length leaves out the
    // terminating zero.
    VqCosDictPut(*action, Atom("URI"), VqCosNewString(cos, 0, address, static_cast<ASInt32>(std::strlen(address))));
}
ASBool EditUriEx(void* h, AVDoc d, CosObj* action, ASInt16 f)
{
    EditUri(h, d, action, f);
    return 1;
}
ASBool EditLaunchEx(void*, AVDoc, CosObj* action, ASInt16)
{
    const CosDoc cos = VqCosObjGetDoc(*action);
    VqCosDictPut(*action, Atom("F"), VqCosNewString(cos, 0, "chosen.txt", 10));
    return 1;
}
// The handler is given no PDDoc, so the test leaves its document here before it creates any link.
PDDoc gGoToDoc = nullptr;
ASBool EditGoToEx(void*, AVDoc, CosObj* action, ASInt16)
{
    const CosDoc cos = VqCosObjGetDoc(*action);
    // Page numbers count from 0, so 2 is the third page, the one the saved file is checked for.
    const PDPage page = VqPDDocAcquirePage(gGoToDoc, 2);
    const CosObj dest = VqCosNewArray(cos, 0, 2);
    // The destination keeps the page's Cos object and not the acquired PDPage, so the page can be
    // released once the array is filled. The finished array is [page /Fit].
    VqCosArrayPut(dest, 0, VqPDPageGetCosObj(page));
    VqCosArrayPut(dest, 1, VqCosNewName(cos, 0, Atom("Fit")));
    VqPDPageRelease(page);
    VqCosDictPut(*action, Atom("D"), dest);
    return 1;
}
// Returning 0 tells the plug-in that the user gave no action. The link itself is still made, but
// without an A entry.
ASBool Declines(void*, AVDoc, CosObj*, ASInt16) { return 0; }

TEST_F(LinkTools, LinksOfEachActionKindAreSavedAsQpdfReadsThem)
{
    gGoToDoc = doc.pd;
    // The host stores pointers into these two arrays, so they must stay alive until the last link
    // has been created.
    AVActionHandlerProcsRec procs[4] = {};
    AVActionHandlerRec handlers[4] = {};
    const struct {
        const char* type;
        AVActionEditExProc edit;
    } kinds[] = {{"GoTo", &EditGoToEx}, {"URI", &EditUriEx}, {"Launch", &EditLaunchEx}, {"GoToR", &Declines}};
    for (int i = 0; i < 4; ++i) {
        procs[i].size = sizeof procs[i];
        procs[i].EditEx = kinds[i].edit;
        handlers[i].procs = &procs[i];
        handlers[i].type = Atom(kinds[i].type);
        State().actionHandlers[Atom(kinds[i].type)] = &handlers[i];
    }
    for (int i = 0; i < 4; ++i) {
        gScript.setAction = true;
        gScript.action = Atom(kinds[i].type);
        // The rows start at 100, 150, 200 and 250 and are 30 high, so the new links do not
        // overlap. They also stay clear of the fixture links, which end at column 200.
        const AVDevRect r{300, 100 + 50 * i, 400, 130 + 50 * i};
        CreateLinkFromRect(FakeView(), &r);
    }
    ASSERT_EQ(doc.Count(), kFixtureLinkCount + 4);
    EXPECT_EQ(Entry(doc.Link(kFixtureLinkCount + 3), "A"), "absent") << "a handler that declines leaves no action";

    std::string said;
    const std::string saved = doc.Save("actions.pdf");
    ASSERT_TRUE(QpdfPasses(saved, &said)) << said;
    const QpdfObjects objects(saved);
    const auto annots = objects.PageAnnots();
    ASSERT_EQ(annots.size(), static_cast<std::size_t>(kFixtureLinkCount + 4));
    // The actions are objects of their own.
    const auto action = [&](std::size_t i) {
        // In the JSON a reference is a quoted string and a direct dictionary is not. The quotes
        // are stripped to look the object up; a direct value is used as it stands.
        const std::string a = annots[i].at("/A");
        return JsonEntries(a.front() == '"' ? objects.Value(a.substr(1, a.size() - 2)) : a);
    };
    const auto goTo = action(kFixtureLinkCount);
    EXPECT_EQ(goTo.at("/S"), "\"/GoTo\"");
    // Cuts the page reference out of the destination array. In ["12 0 R","/Fit"] the text starts
    // at index 2 and the next quote is at 8, so 6 characters are taken: 12 0 R.
    const std::string target = goTo.at("/D").substr(2, goTo.at("/D").find('"', 2) - 2);
    const std::string page3 = vqtest::CommandOutput("pdftotext -f 3 -l 3 '" + saved + "' -");
    EXPECT_NE(page3.find("Page 3 marker"), std::string::npos);
    // The page the action names is the file's third page.
    const std::string pages = objects.Value(target);
    EXPECT_NE(pages.find("\"/Type\":\"/Page\""), std::string::npos) << target;
    const std::string kids = vqtest::CommandOutput("qpdf --show-pages '" + saved + "'");
    // Ties the reference to a position: being some page object is not enough, it has to be the one
    // qpdf lists as page 3.
    EXPECT_NE(kids.find("page 3: " + target), std::string::npos) << kids;
    const auto uri = action(kFixtureLinkCount + 1);
    // qpdf writes text strings in its JSON with the prefix u:, which is no part of the address.
    EXPECT_EQ(uri.at("/URI"), "\"u:https://example.org/typed\"");
    const auto launch = action(kFixtureLinkCount + 2);
    EXPECT_EQ(launch.at("/F"), "\"u:chosen.txt\"");
}

TEST_F(LinkTools, SelectingLinks)
{
    // Device rows of link i: 77 + 50 i to 102 + 50 i; columns 70 to 200.
    Press(kUriLink);
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink}));
    Press(kGoToLink, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink, kGoToLink})) << "Shift adds";
    Press(kGoToLink, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink, kGoToLink})) << "Shift on a selected link keeps it";
    Press(kUriLink, 2);
    EXPECT_EQ(Selected(), (std::vector<int>{kGoToLink})) << "Ctrl on a selected link takes it out";
    Press(kNamedLink);
    EXPECT_EQ(Selected(), (std::vector<int>{kNamedLink})) << "a plain click selects that link alone";

    // A link counts only when the band encloses it whole, edges included. Link 1 covers rows 127
    // to 152, so a band ending at 140 leaves it out and one ending at 152 takes it in. The corners
    // may come in any order. A band of no height selects nothing, even where it runs through link
    // 0.
    struct Band {
        const char* name;
        AVDevRect band;
        std::vector<int> selected;
    } bands[] = {
        {"down right over links 0 and 1", {60, 70, 210, 160}, {kUriLink, kGoToLink}},
        {"up left", {210, 160, 60, 70}, {kUriLink, kGoToLink}},
        {"up right", {60, 160, 210, 70}, {kUriLink, kGoToLink}},
        {"down left", {210, 70, 60, 160}, {kUriLink, kGoToLink}},
        {"edges touching the links", {70, 77, 200, 152}, {kUriLink, kGoToLink}},
        {"crossing link 1", {60, 70, 210, 140}, {kUriLink}},
        {"zero height: clears", {60, 100, 210, 100}, {}},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        // Starts each case with a link that lies in none of the expected results, so a band that
        // added to the selection instead of replacing it would fail.
        Press(kWideLink);
        Press(-1, 0, b.band, true, 300, 600);
        EXPECT_EQ(Selected(), b.selected);
    }

    // A Shift-click on another page starts the list afresh.
    Press(kUriLink);
    Press(kGoToLink, 1);
    // A selection belongs to one page. Shift would normally add, but with the view on another page
    // the links chosen before must go.
    State().viewPageNum = 2;
    Press(kStyledLink, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{kStyledLink}));
    EXPECT_EQ(CurrentLinkSelection()->GetPageNum(), 2);
}

// New Link asked for, a press on a link still chooses that link; a band
// around no link draws a new one there, a band around links chooses them;
// after Undo the list holds its links where they stand.
TEST_F(LinkTools, PressesChooseLinksAndABandAroundNoneDrawsANewLink)
{
    SetNewLinkPending(true);
    Press(kUriLink);
    EXPECT_EQ(gScript.runs, 0) << "no Create Link dialog for a press on a link";
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink}));
    // Choosing a link does not use up the request for a new one; only the band drawn next does.
    EXPECT_TRUE(NewLinkPending());
    Press(-1, 0, {300, 100, 400, 130}, true, 300, 100);
    EXPECT_EQ(gScript.runs, 1);
    EXPECT_FALSE(NewLinkPending());
    // New Link is no longer pending here, and a band around no link still opens the dialog.
    Press(-1, 0, {300, 200, 400, 230}, true, 300, 200);
    EXPECT_EQ(gScript.runs, 2) << "a band around no link";
    EXPECT_EQ(doc.Count(), kFixtureLinkCount + 2);
    Press(-1, 0, {60, 70, 210, 160}, true, 300, 600);
    EXPECT_EQ(gScript.runs, 2) << "a band around links draws nothing";
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink, kGoToLink}));

    FreeUndoGroups();
    EditLinkKey(EditLinkTool(), kAVKeyRight, 0);
    ASSERT_TRUE(UndoLastGroup());
    // UndoLastGroup leaves the group in the list, so the test takes it out itself.
    State().undoGroups.pop_back();
    EXPECT_EQ(RectOf(kUriLink), "[70 690 200 715]");
    EditLinkKey(EditLinkTool(), kAVKeyRight, 0);
    // From the restored left edge of 70 the move gives 72. Had the selection kept the rectangle
    // from before Undo, the result would be 74.
    EXPECT_EQ(RectOf(kUriLink), "[72 690 202 715]") << "moved from where Undo put it";
    EXPECT_EQ(RectOf(kGoToLink), "[72 640 202 665]");
}

TEST_F(LinkTools, SelectionMarksDrawnByOneProcedureRegisteredOnce)
{
    // Selecting and clearing several times would pile up registrations if each new selection added
    // the drawing procedure again.
    for (int round = 0; round < 3; ++round) {
        Press(kUriLink);
        Press(kGoToLink, 1);
        VqAVDocClearSelection(State().activeDoc, 1);
    }
    Press(kUriLink);
    Press(kGoToLink, 1);
    int registered = 0;
    for (const auto& [proc, data] : State().drawProcs)
        registered += proc == &DrawLinkSelection ? 1 : 0;
    EXPECT_EQ(registered, 1);
    State().log.clear();
    State().viewColors.clear();
    // Called directly on an emptied log, so that only the marks themselves are recorded. Each
    // corner is a square of 6 pixels inside the link, so 70 127 gives 70 127 76 133.
    DrawLinkSelection(FakeView(), nullptr, nullptr);
    EXPECT_EQ(State().log, (std::vector<std::string>{"outline 70 127 200 152 width 2", "fill 70 127 76 133",
                                                     "fill 194 127 200 133", "fill 70 146 76 152",
                                                     "fill 194 146 200 152", "outline 70 77 200 102 width 2",
                                                     "fill 70 77 76 83", "fill 194 77 200 83", "fill 70 96 76 102",
                                                     "fill 194 96 200 102"}))
        << "a red frame and four blue corners per link, the last selected first";
    EXPECT_EQ(State().viewColors.front(), "#ff0000");
    EXPECT_EQ(State().viewColors[1], "#0000ff");
}

TEST_F(LinkTools, ArrowKeysMoveTheSelectionTwoUnitsAGroupAPress)
{
    Press(kUriLink);
    Press(kGoToLink, 1);
    FreeUndoGroups();
    EXPECT_EQ(EditLinkKey(EditLinkTool(), kAVKeyRight, 0), 1);
    EXPECT_EQ(EditLinkKey(EditLinkTool(), kAVKeyUp, 0), 1);
    // A key the tool does not use returns 0 and adds no group, hence the two groups expected below
    // for three keys.
    EXPECT_EQ(EditLinkKey(EditLinkTool(), 'a', 0), 0);
    EXPECT_EQ(RectOf(kUriLink), "[72 692 202 717]");
    EXPECT_EQ(RectOf(kGoToLink), "[72 642 202 667]");
    ASSERT_EQ(State().undoGroups.size(), 2u);
    EXPECT_EQ(State().undoGroups[0].title, "move link");
    // One step for each selected link, so that a single Undo moves both back.
    EXPECT_EQ(State().undoGroups[0].steps.size(), 2u);
    ASSERT_TRUE(UndoLastGroup());
    // Only the upward move is reversed: the left edge stays at 72 from the first press.
    EXPECT_EQ(RectOf(kUriLink), "[72 690 202 715]");
    State().undoGroups.pop_back();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(RectOf(kUriLink), "[70 690 200 715]");
    EXPECT_EQ(RectOf(kGoToLink), "[70 640 200 665]");
}

TEST_F(LinkTools, ResizeOfAnUnselectedLinkIsUndone)
{
    // The bottom-right handle of link 2 (device 200, 202), dragged 20 right.
    State().dragSet = true;
    // The result the host reports for the drag. Only the right edge differs, 220 instead of 200,
    // so the other three sides of the Rect must come through unchanged.
    State().dragResult = AVDevRect{70, 177, 220, 202};
    // The press falls exactly on the corner of a link that was not selected beforehand. It has to
    // select the link and start the resize in one go, and Undo must still know the old rectangle.
    Press(kGoToRLink, 0, {}, false, 200, 202);
    EXPECT_EQ(RectOf(kGoToRLink), "[70 590 220 615]");
    ASSERT_FALSE(State().undoGroups.empty());
    EXPECT_EQ(State().undoGroups.back().title, "resize link");
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(RectOf(kGoToRLink), "[70 590 200 615]");
}

TEST_F(LinkTools, DeleteTakesTheSelectedLinksInOneGroup)
{
    Press(kUriLink);
    Press(kNamedLink, 1);
    Press(kWideLink, 1);
    FreeUndoGroups();
    EXPECT_EQ(Selected(), (std::vector<int>{kUriLink, kNamedLink, kWideLink}));
    State().log.clear();
    EXPECT_EQ(EditLinkKey(EditLinkTool(), kAVKeyDelete, 0), 1);
    EXPECT_EQ(doc.Count(), kFixtureLinkCount - 3);
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "delete link");
    EXPECT_EQ(State().undoGroups[0].steps.size(), 3u);
    // The selection must let go of links that are no longer on the page.
    EXPECT_TRUE(Selected().empty());
    ASSERT_TRUE(UndoLastGroup());
    ASSERT_EQ(doc.Count(), kFixtureLinkCount);
    // Checks each index and not just the count. The deleted links were not neighbours, so putting
    // one back at the wrong place would shift the rectangles of those after it.
    for (int i = 0; i < kFixtureLinkCount; ++i)
        EXPECT_EQ(RectOf(i), "[70 " + std::to_string(690 - 50 * i) + " 200 " + std::to_string(715 - 50 * i) + "]");
}

// The page's link menu: its Delete takes the focus link in a "delete link"
// group; Undo puts it back at its place in Annots, Redo takes it again.
// Without a focus link, or with one that is no link, it is disabled.
TEST_F(LinkTools, TheLinkMenusDeleteIsOneStepUndoRestores)
{
    ASSERT_EQ(MenuItemEnabled("Delete"), false) << "no focus link";
    State().hasFocus = true;
    State().focus = doc.Link(kNamedLink);
    // Read before the deletion, to recognise the link by its rectangle when it returns.
    const std::string named = Entry(doc.Link(kNamedLink), "Rect");
    ASSERT_TRUE(MenuItemEnabled("Delete"));
    FreeUndoGroups();
    ASSERT_TRUE(RunMenuItem("Delete"));
    EXPECT_EQ(doc.Count(), kFixtureLinkCount - 1);
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "delete link");
    EXPECT_EQ(State().undoGroups[0].steps.size(), 1u);
    ASSERT_TRUE(UndoLastGroup());
    ASSERT_EQ(doc.Count(), kFixtureLinkCount);
    EXPECT_EQ(RectOf(kNamedLink), named) << "back at its index";
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(doc.Count(), kFixtureLinkCount - 1);
    // Brings the link back, so that the count at the end differs from the fixture's only by the
    // note added below.
    ASSERT_TRUE(UndoLastGroup());

    // A focus annotation that is no link: nothing to delete here.
    ASFixedRect box{0, 10 << 16, 10 << 16, 0};
    const CosObj note = VqPDAnnotGetCosObj(VqPDPageCreateAnnot(doc.page, VqASAtomFromString("Text"), &box));
    VqPDPageAddAnnot(doc.page, -2, note);
    State().focus = note;
    FreeUndoGroups();
    EXPECT_FALSE(MenuItemEnabled("Delete"));
    // The command is run although it is disabled, and must then change neither the page nor the
    // undo list.
    RunMenuItem("Delete");
    EXPECT_EQ(doc.Count(), kFixtureLinkCount + 1);
    EXPECT_TRUE(State().undoGroups.empty());
}

TEST_F(LinkTools, LayoutCommandsEachOneGroupThatUndoRestores)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rects;  // left, bottom, right, top of links 0, 1, ...
        // The link whose size or position the others take on. Size height gives link 1 the
        // reference's height of 20 and keeps its top at 260, so its bottom becomes 240. Align left
        // moves it from 100 to 30 with its width of 50 kept.
        int reference;
        LinkMenuCommand command;
        // Distributing spaces centres evenly between the outer edges. For edges 0 and 110 the
        // middle link's centre goes to 55, and half its width of 20 off gives 45. Where link 0
        // spans 0 to 200 by itself, the other two get centres 66.6667 and 133.3333, less 5 each.
        // Centring moves the links as one block: together they span 0 to 200 with centre 100, the
        // crop box has centre 356, so both shift by 256 and keep their distance.
        std::vector<std::string> after;
        // Works only as a flag. The text is not parsed; the box is filled below with the same four
        // numbers, so a case with another crop box needs that code changed too.
        const char* crop;
    } cases[] = {
        {"distribute: lefts 0, 100, 40 to 45",
         {{0, 100, 10, 110}, {100, 200, 110, 210}, {40, 300, 60, 310}},
         0,
         LinkMenuCommand::DistributeHorizontally,
         {"[0 100 10 110]", "[100 200 110 210]", "[45 300 65 310]"},
         nullptr},
        {"distribute two links: unchanged",
         {{0, 100, 10, 110}, {100, 200, 110, 210}},
         0,
         LinkMenuCommand::DistributeHorizontally,
         {"[0 100 10 110]", "[100 200 110 210]"},
         nullptr},
        {"one link spanning the others",
         {{0, 100, 200, 110}, {10, 200, 20, 210}, {30, 300, 40, 310}},
         0,
         LinkMenuCommand::DistributeHorizontally,
         {"[0 100 200 110]", "[61.6667 200 71.6667 210]", "[128.3333 300 138.3333 310]"},
         nullptr},
        {"centre horizontally in the crop box",
         {{0, 100, 100, 110}, {50, 200, 200, 210}},
         0,
         LinkMenuCommand::CenterHorizontally,
         {"[256 100 356 110]", "[306 200 456 210]"},
         "[50 50 662 842]"},
        {"size height keeps the top",
         {{0, 100, 50, 120}, {100, 200, 150, 260}},
         0,
         LinkMenuCommand::SizeHeight,
         {"[0 100 50 120]", "[100 240 150 260]"},
         nullptr},
        {"align left",
         {{30, 100, 50, 120}, {100, 200, 150, 260}},
         0,
         LinkMenuCommand::AlignLeft,
         {"[30 100 50 120]", "[30 200 80 260]"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.crop)
            VqCosDictPut(VqPDPageGetCosObj(doc.page), Atom("CropBox"),
                         VqCosNewArray(VqPDDocGetCosDoc(doc.pd), 0, 4));
        if (c.crop) {
            const CosObj box = VqCosDictGet(VqPDPageGetCosObj(doc.page), Atom("CropBox"));
            for (int i : {0, 1})
                VqCosArrayPut(box, i, VqCosNewInteger(VqPDDocGetCosDoc(doc.pd), 0, 50));
            VqCosArrayPut(box, 2, VqCosNewInteger(VqPDDocGetCosDoc(doc.pd), 0, 662));
            VqCosArrayPut(box, 3, VqCosNewInteger(VqPDDocGetCosDoc(doc.pd), 0, 842));
        }
        std::vector<std::string> before;
        for (std::size_t i = 0; i < c.rects.size(); ++i) {
            const auto& r = c.rects[i];
            SetRect(static_cast<int>(i), r[0], r[1], r[2], r[3]);
            // Read back from the annotation after writing, so the later comparisons are between
            // texts in the same format.
            before.push_back(RectOf(static_cast<int>(i)));
        }
        // The point 1000, 1000 is far from each link's handles, so the press selects and does not
        // begin a resize. The link hit comes from the host state and not from the point.
        Press(0, 0, {}, false, 1000, 1000);
        for (std::size_t i = 1; i < c.rects.size(); ++i)
            Press(static_cast<int>(i), 1, {}, false, 1000, 1000);
        // The right click that names the reference.
        State().annotAtPoint = true;
        State().atPoint = doc.Link(c.reference);
        EditLinkRightClick(EditLinkTool(), FakeView(), 5, 5, 0, 1);
        ASSERT_TRUE(IsLinkMenuEnabled());
        // Drops what the setup may have recorded, leaving only the command's own group to count.
        FreeUndoGroups();
        RunLinkMenuCommand(c.command);
        std::vector<std::string> after;
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            after.push_back(RectOf(static_cast<int>(i)));
        EXPECT_EQ(after, c.after);
        // Distributing two links changes nothing, so there is no group to look for and nothing to
        // undo. The comparison with the old rectangles below still applies.
        if (after != before) {
            ASSERT_EQ(State().undoGroups.size(), 1u);
            EXPECT_EQ(State().undoGroups[0].title, "move link");
            ASSERT_TRUE(UndoLastGroup());
        }
        std::vector<std::string> undone;
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            undone.push_back(RectOf(static_cast<int>(i)));
        EXPECT_EQ(undone, before);
        // The page is shared by all cases, and a crop box left on it would carry over into the
        // next one.
        VqCosDictRemove(VqPDPageGetCosObj(doc.page), Atom("CropBox"));
        Press(-1, 0, {}, false, 1000, 1000);
    }
}

TEST_F(LinkTools, HandlesUnderAPoint)
{
    // The middles of the sides are at x 60 and y 40. Corners are numbered 1 to 4 clockwise from
    // the top left, sides 5 to 8 clockwise from the top, and 0 means no handle.
    const AVDevRect r{10, 20, 110, 60};
    struct Case {
        const char* name;
        ASInt32 x, y, handle;
    } cases[] = {
        {"top-left", 10, 20, 1},       {"top-right", 112, 18, 2},   {"bottom-left", 7, 63, 4},
        {"bottom-right", 110, 60, 3},  {"left middle", 10, 40, 8},  {"right middle", 113, 40, 6},
        {"top middle", 60, 20, 5},     {"bottom middle", 60, 57, 7}, {"inside", 60, 40, 0},
        {"4 pixels off a corner", 14, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance of 3 pixels holds on each axis and includes the limit: 7, 63 is off by 3
        // both ways and still hits the bottom-left corner. At 14, 20 the distance is 4, and
        // although the point lies on the top edge it is too far from that edge's middle, so the
        // answer is 0.
        EXPECT_EQ(HitTestRectHandles(r, c.x, c.y, 3), c.handle);
    }
}

}  // namespace linktoolstest
}  // namespace plugintest
