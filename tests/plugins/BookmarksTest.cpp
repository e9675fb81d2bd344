// The bookmarks plug-in over the recording host: its start-up, the services
// of base entry 12, the enable rules, the trees the pane keeps per
// document, how a tree reads an outline (each item's own Count, titles,
// colour and style) and what clicking a bookmark performs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/V5Bookmarks/LabelLook.h"
#include "tests/plugins/BookmarksFixture.h"

namespace {

using namespace bookmarkstest;

// The outline of most tests:
//   Closed (Count -2) > Level2 (Count -1) > Deep
//   Quiet (no Count, after a closed one) > Q1
//   Open (Count 3, red, bold italic) > "Überblick" (UTF-16BE), "•" (0x80)
//   AfterOpen (no Count, after an open one) > A1
//   (no Title, Count 1) > Orphan
std::vector<std::string> StandardOutline()
{
    // The vector index decides an object's number: element 0 becomes object 20, element 1 object
    // 21, and so on, as the numbers at the right show. Entries 23, 29 and 30 are two adjacent
    // literals that join into one string; a comma between them would add an element and shift the
    // numbers of all that follow, so the references would point at the wrong items.
    return {
        "<< /Type /Outlines /First 21 0 R /Last 25 0 R /Count 5 >>",                                   // 20
        "<< /Title (Closed) /Parent 20 0 R /Next 22 0 R /First 26 0 R /Last 26 0 R /Count -2 >>",      // 21
        "<< /Title (Quiet) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R /First 28 0 R /Last 28 0 R >>",    // 22
        "<< /Title (Open) /Parent 20 0 R /Prev 22 0 R /Next 24 0 R /First 29 0 R /Last 30 0 R /Count 3"
        " /C [1 0 0] /F 3 >>",                                                                         // 23
        "<< /Title (AfterOpen) /Parent 20 0 R /Prev 23 0 R /Next 25 0 R /First 31 0 R /Last 31 0 R >>",  // 24
        "<< /Parent 20 0 R /Prev 24 0 R /First 32 0 R /Last 32 0 R /Count 1 >>",                       // 25
        "<< /Title (Level2) /Parent 21 0 R /First 27 0 R /Last 27 0 R /Count -1 >>",                   // 26
        "<< /Title (Deep) /Parent 26 0 R /Dest [3 0 R /Fit] >>",                                       // 27
        "<< /Title (Q1) /Parent 22 0 R >>",                                                            // 28
        "<< /Title <FEFF00DC0062006500720062006C00690063006B> /Parent 23 0 R /Next 30 0 R"
        " /A << /S /URI /URI (https://example.org/) >> >>",                                           // 29
        "<< /Title (\\200) /Parent 23 0 R /Prev 29 0 R /A << /S /GoTo /D [4 0 R /Fit]"
        " /Next [<< /S /Named /N /NextPage >> << /S /URI /URI (https://example.org/next) >>] >> >>",  // 30
        "<< /Title (A1) /Parent 24 0 R >>",                                                            // 31
        "<< /Title (Orphan) /Parent 25 0 R >>",                                                        // 32
    };
}



// Covers a whole life of the plug-in: services published, Init, what Init left in the recording
// host, Unload, and then a second start that has to fail. The host only records, so each
// expectation reads its lists and maps afterwards.
TEST_F(Bookmarks, StartUpPublishesServicesAndPlacesTheButtonPaneAndHandler)
{
    ASSERT_EQ(PublishBookmarkServices(), 1);
    EXPECT_NE(vq::hft::Slot(kBookmarkServicesEntry, kBookmarkSelectInPaneSel), nullptr);
    EXPECT_NE(RecordingHost::Get().Base()[kBookmarkServicesEntry], nullptr);
    ASSERT_EQ(bookmarks::Init(), 1);

    const FakeRibbonElement* button = RibbonElement("AVRibbon:Insert:Bookmark");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->category, "AVRibbon:Categories:Insert");
    EXPECT_EQ(button->caption, "Bookmark");
    EXPECT_EQ(button->accelerator, "Ctrl+B");
    EXPECT_GE(button->smallImage, 0);
    EXPECT_GE(button->largeImage, 0);
    std::vector<std::string> subs;
    // Collects the drop-down's entries in the order they were registered, as "kind caption", so
    // the comparison below checks their order as well as their presence. The label carries no
    // enable rule; just the buttons are asked for theirs.
    for (const FakeRibbonElement& e : State().ribbon)
        if (e.parent == "AVRibbon:Insert:Bookmark") {
            subs.push_back(e.kind + " " + e.caption);
            if (e.kind == "button") {
                EXPECT_TRUE(e.showDescription);
                // Without a document nothing is offered.
                ASSERT_NE(e.enabled, nullptr);
                EXPECT_FALSE(e.enabled(e.data));
            }
        }
    EXPECT_EQ(subs, (S{"label Bookmark", "button New Bookmark", "button Auto Build Bookmarks",
                       "button Delete All Bookmarks"}));
    EXPECT_EQ(State().navigationPanes.count("VqBookmarks"), 1u);
    EXPECT_EQ(Logged("add element VqBookmarks to AVRibbon:Panel:ShowHide").size(), 1u);
    EXPECT_EQ(State().handlers.count(vq::hft::VqASAtomFromString("Bookmark")), 1u);
    // Seven notification registrations, compared in order. The tests below raise four of them by
    // hand: 1005 for an opened document, 1003 for a switch to another, 1008 for a closing frame
    // and 19 for a saved document. Unload has to give back each one, which the empty list after it
    // proves.
    EXPECT_EQ(RecordingHost::Get().LiveTypes(), (std::vector<ASInt32>{1005, 1008, 1003, 19, 30, 60, 32}));
    bookmarks::Unload();
    EXPECT_TRUE(RecordingHost::Get().LiveTypes().empty());

    // Without the Insert tab nothing is set up, not even the handler.
    RecordingHost::Get().Reset();
    // The first start left state on both sides, in the host and in the plug-in. Both are reset, so
    // that the failing Init below begins from nothing and the empty lists after it can be put down
    // to that call alone.
    bookmarks::ResetPlugIn();
    State().missingCategories.insert("AVRibbon:Categories:Insert");
    EXPECT_EQ(bookmarks::Init(), 0);
    EXPECT_TRUE(State().handlers.empty());
    EXPECT_TRUE(RecordingHost::Get().LiveTypes().empty());
}

// Shape gives one string per visible item: two spaces for each level, then a mark, then the title.
// The mark is "+" for an expanded branch, "-" for a closed one and a space for an item without
// children. So "   Orphan" is level 1 (two spaces), a leaf (one more) and its title.
TEST_F(Bookmarks, FillDecidesEachBranchByItsOwnCountAndLoadsClosedOnesOnExpand)
{
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    ASSERT_NE(tree, nullptr);
    // Count alone decides a branch. Open has 3 and the untitled item 1, so both are filled at
    // once; Closed has -2, and Quiet and AfterOpen have none, so these three hold just a
    // placeholder child. AfterOpen follows an open sibling and Quiet a closed one, which shows
    // that a missing Count is not taken over from the item before.
    EXPECT_EQ(Shape(*tree), (S{"-Closed", "  " + std::string(" ") + kPlaceholder, "-Quiet",
                               "   " + std::string(kPlaceholder), "+Open", "   \xC3\x9C" "berblick",
                               "   \xE2\x80\xA2", "-AfterOpen", "   " + std::string(kPlaceholder), "+",
                               "   Orphan"}));
    // Filling leaves the caret on the first top-level item, not on the last one inserted.
    EXPECT_EQ(tree->GetCaret(), tree->GetRoot());

    // The look of Open: red from C, bold and italic from F 3.
    const Item open = Find(*tree, "Open");
    // Item colours keep red in the low byte and blue in the high one, so the outline's [1 0 0]
    // reads as 0x0000FF. Quiet has neither C nor F and stays at 0, black.
    EXPECT_EQ(tree->GetItemColor(open), 0x0000FF);
    EXPECT_TRUE(tree->IsItemBold(open));
    EXPECT_TRUE(tree->IsItemItalic(open));
    EXPECT_EQ(tree->GetItemColor(Find(*tree, "Quiet")), 0);

    // Expanding the closed branch reads its children: another closed one.
    tree->Expand(tree->GetRoot(), true);
    // One expansion reads one level. The placeholder under Closed gives way to Level2, whose own
    // Count of -1 makes it closed again with a placeholder of its own; Deep is not in the tree
    // yet. The walk starts at the child with level 1, hence two spaces before the "-".
    EXPECT_EQ(Shape(*tree, tree->GetChild(tree->GetRoot()), 1), (S{"  -Level2", "     " + std::string(kPlaceholder)}));
    EXPECT_TRUE(CBookmarkTree::DataOf(tree->GetRoot())->loaded);
}

// Outlines that lead back into themselves, or down past any real depth: the
// tree shows each item once on its way down, expands and searches without end.
TEST_F(Bookmarks, LoopedAndBottomlessOutlinesFillAndSearchToAnEnd)
{
    ASSERT_EQ(PublishBookmarkServices(), 1);
    ASSERT_EQ(bookmarks::Init(), 1);
    auto select = reinterpret_cast<BookmarkSelectInPaneProc>(
        vq::hft::Slot(kBookmarkServicesEntry, kBookmarkSelectInPaneSel));
    // The slot hands back an untyped pointer, so the cast to the service's type is the caller's
    // promise about its signature. Without a published table there would be nothing to call, which
    // is why this stops the test.
    ASSERT_NE(select, nullptr);

    // Objects are numbered from 20 in order, and the shape is what remains after expanding and
    // searching. In the first case A (21) names itself as First, so it ends as a leaf, and B's
    // Next leads back to A, which is already shown, so the siblings end at B. In the last case
    // object 20 appears once under A with an empty title; its own First is A again, so it gets no
    // children.
    struct Case {
        const char* what;
        std::vector<std::string> objects;
        S shape;
    } cases[] = {
        {"an open item that is its own first child",
         {"<< /First 21 0 R /Last 22 0 R /Count 2 >>",
          "<< /Title (A) /Parent 20 0 R /First 21 0 R /Last 21 0 R /Count 5 /Next 22 0 R >>",
          "<< /Title (B) /Parent 20 0 R /Prev 21 0 R /Next 21 0 R >>"},
         {" A", " B"}},
        {"a closed item that is its own first child",
         {"<< /First 21 0 R /Last 22 0 R /Count 2 >>",
          "<< /Title (A) /Parent 20 0 R /First 21 0 R /Last 21 0 R /Count -1 /Next 22 0 R >>",
          "<< /Title (B) /Parent 20 0 R /Prev 21 0 R >>"},
         {" A", " B"}},
        {"a grandchild whose first child is its grandparent",
         {"<< /First 21 0 R /Last 23 0 R /Count 3 >>",
          "<< /Title (A) /Parent 20 0 R /First 22 0 R /Last 22 0 R /Count 1 /Next 23 0 R >>",
          "<< /Title (C) /Parent 21 0 R /First 21 0 R /Last 21 0 R /Count -1 >>",
          "<< /Title (B) /Parent 20 0 R /Prev 21 0 R >>"},
         {"+A", "   C", " B"}},
        {"the root as an item's child",
         {"<< /First 21 0 R /Last 22 0 R /Count 2 >>",
          "<< /Title (A) /Parent 20 0 R /First 20 0 R /Last 20 0 R /Count 1 /Next 22 0 R >>",
          "<< /Title (B) /Parent 20 0 R /Prev 21 0 R >>"},
         {"+A", "   ", " B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutlineDoc doc("/Outlines 20 0 R", c.objects);
        State().activePDDoc = doc.pd;
        CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
        ASSERT_NE(tree, nullptr);
        // Expands the top level only. Deeper branches, such as C under A, are left for the search
        // below to deal with. The loop itself ends only if the sibling list of the tree is finite,
        // even where the outline's is not.
        for (Item i = tree->GetRoot(); i; i = tree->GetNextSibling(i))
            tree->Expand(i, true);
        // Selecting the last item walks past the looped one first.
        const CosObj last = doc.Item({"Last"});
        // The service takes an array and a count; here it is the address of one object and 1. Item
        // follows the given keys from the outline's root, so "Last" leads to B in each case.
        select(State().activeDoc, &last, 1);
        const Item b = Find(*tree, "B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(tree->GetSelectedList(), (std::vector<Item>{b}));
        // Compared after the search on purpose: the search may read branches that nobody expanded,
        // and those must not repeat an item either.
        EXPECT_EQ(Shape(*tree), c.shape);
        // The same document handle serves each case. Its tree has to go before the outline behind
        // it does, and the next case then starts with a tree filled from its own objects.
        Pane().RemoveDocumentTree(State().activeDoc);
    }

    // A chain of 5,000 open levels shows the first 64 of them.
    std::vector<std::string> objects{"<< /First 21 0 R /Last 21 0 R /Count 5000 >>"};
    // Level i is object 21 + i and names object 20 + i as its parent, so the first hangs on the
    // root, object 20. Each has Count 1 and is therefore open, which makes the first fill go down
    // the chain with no expansion asked for. The last level gets no First, so the chain itself has
    // an end, far below the limit.
    constexpr int kLevels = 5000;
    for (int i = 0; i < kLevels; ++i) {
        const int id = 21 + i;
        std::string item = "<< /Title (L" + std::to_string(i) + ") /Parent " + std::to_string(id - 1) + " 0 R /Count 1";
        if (i + 1 < kLevels)
            item += " /First " + std::to_string(id + 1) + " 0 R /Last " + std::to_string(id + 1) + " 0 R";
        objects.push_back(item + " >>");
    }
    OutlineDoc deep("/Outlines 20 0 R", objects);
    State().activePDDoc = deep.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    ASSERT_NE(tree, nullptr);
    int levels = 0;
    // Follows first children down from the first item, counting it too, so 64 means L0 to L63.
    for (Item i = tree->GetRoot(); i; i = tree->GetChild(i))
        ++levels;
    EXPECT_EQ(levels, 64);
}

TEST_F(Bookmarks, TitlesDecodeToUtf8)
{
    // The bytes FE FF at the front mark big-endian UTF-16; without them a byte is looked up by
    // itself, so 80 becomes a bullet. The first sample needs its explicit length of 20 (2 for the
    // mark, 9 characters of 2 bytes) because it holds zero bytes. The expected text is split after
    // \x9C since the "b" and "e" that follow would count as hex digits.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("\xFE\xFF\x00\xDC\x00\x62\x00\x65\x00\x72\x00\x62\x00\x6C\x00\x69\x00\x63\x00\x6B", 20),
         "\xC3\x9C" "berblick"},
        {"\x80", "\xE2\x80\xA2"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTitle(c.bytes), c.text);
}

TEST_F(Bookmarks, SelectServiceFindsABookmarkTwoClosedLevelsDownAndShowsThePane)
{
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    ASSERT_EQ(PublishBookmarkServices(), 1);
    ASSERT_EQ(bookmarks::Init(), 1);
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    // Gives the service an older selection to replace; the list compared below must then hold Deep
    // alone.
    tree->SelectItem(Find(*tree, "Open"));

    // Three times First from the root: Closed (21), Level2 (26), Deep (27). Both branches on the
    // way are closed and unread at this point, so the service has to load them before there is an
    // item to select.
    const CosObj deep = doc.Item({"First", "First", "First"});
    auto select = reinterpret_cast<BookmarkSelectInPaneProc>(
        vq::hft::Slot(kBookmarkServicesEntry, kBookmarkSelectInPaneSel));
    ASSERT_NE(select, nullptr);
    select(State().activeDoc, &deep, 1);

    const Item found = Find(*tree, "Deep");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(tree->GetSelectedList(), (std::vector<Item>{found}));
    EXPECT_EQ(tree->GetCaret(), found);
    EXPECT_EQ(tree->ScrollTop(), found);
    EXPECT_TRUE(tree->GetParent(found)->expanded);
    EXPECT_TRUE(NavigationPaneShown("VqBookmarks"));
    // The default passed is 0, so this holds only if the service has stored the property. Showing
    // the pane is thus remembered for the document as well as done on the screen.
    EXPECT_TRUE(vq::hft::VqASCabGetBool(vq::hft::VqAVDocGetPropertyCab(State().activeDoc), "kUseOutlines", 0));
}

TEST_F(Bookmarks, PageModeDecidesEachDocumentsPaneAndTree)
{
    ASSERT_EQ(bookmarks::Init(), 1);
    OutlineDoc outlines("/Outlines 20 0 R /PageMode /UseOutlines", StandardOutline());
    OutlineDoc none("/Outlines 20 0 R /PageMode /UseNone", StandardOutline());
    OutlineDoc unset("/Outlines 20 0 R", StandardOutline());
    const AVDoc first = State().activeDoc;
    const AVDoc second = SecondDoc();
    // The active document answers with activePDDoc, the others through this map. When the test
    // switches documents it therefore changes activeDoc and activePDDoc together.
    State().docPDDocs[second] = none.pd;
    // Two of the cases hide the pane, and keyKnown tells them apart: UseNone writes the property
    // as off, while a document without a PageMode leaves it unwritten.
    struct Case {
        const char* what;
        PDDoc pd;
        bool shown;
        bool keyKnown;
    } cases[] = {
        {"UseOutlines", outlines.pd, true, true},
        {"UseNone", none.pd, false, true},
        {"no PageMode", unset.pd, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trees and the property cabinets both outlive a case and would decide the next one.
        // The cabinets are destroyed first and the map cleared after, so that no entry is left
        // naming a destroyed cabinet.
        Pane().RemoveAll();
        for (auto& [d, cab] : State().docCabs)
            vq::hft::VqASCabDestroy(cab);
        State().docCabs.clear();
        State().activeDoc = first;
        State().activePDDoc = c.pd;
        Raise(1005, first);
        EXPECT_EQ(NavigationPaneShown("VqBookmarks"), c.shown);
        EXPECT_EQ(Pane().FindTree(first) != nullptr, c.shown);
        EXPECT_EQ(vq::hft::VqASCabKnown(vq::hft::VqAVDocGetPropertyCab(first), "kUseOutlines") != 0, c.keyKnown);
    }
    // The second document has the pane off; switching to it hides the tab,
    // back to the first shows it again.
    State().activePDDoc = outlines.pd;
    Raise(1005, first);
    State().activeDoc = second;
    State().activePDDoc = none.pd;
    Raise(1005, second);
    // Opening (1005) and switching (1003) are separate notifications, and both are raised with the
    // second document already active. The pane then follows that document's own setting.
    Raise(1003, second);
    EXPECT_FALSE(NavigationPaneShown("VqBookmarks"));
    State().activeDoc = first;
    State().activePDDoc = outlines.pd;
    Raise(1003, first);
    EXPECT_TRUE(NavigationPaneShown("VqBookmarks"));
    // The tree shown after the switch is the one made for the first document, not the one last
    // made or asked for.
    EXPECT_EQ(Pane().CurrentTree(), Pane().FindTree(first));
    // Closing the frame drops the tree.
    Raise(1008, first);
    EXPECT_EQ(Pane().FindTree(first), nullptr);
    EXPECT_FALSE(NavigationPaneShown("VqBookmarks"));
}

TEST_F(Bookmarks, EnableRulesMakeTheTreeAndFollowPermissions)
{
    OutlineDoc empty("", {});
    OutlineDoc full("/Outlines 20 0 R", StandardOutline());
    // A permission word of -1 has every bit set. 0xFFFFFFF4 lacks 0x1, 0x2 and 0x8 and keeps the
    // rest, which is enough to turn off all three commands although the document has bookmarks.
    struct Case {
        const char* what;
        PDDoc pd;  // null: no active document
        ASInt32 permissions;
        bool add, build, deleteAll;
    } cases[] = {
        {"no document", nullptr, -1, false, false, false},
        {"read only", full.pd, static_cast<ASInt32>(0xFFFFFFF4u), false, false, false},
        {"empty tree", empty.pd, -1, true, true, false},
        {"bookmarks", full.pd, -1, true, true, true},
    };
    const AVDoc doc = State().activeDoc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pane().RemoveAll();
        State().activeDoc = c.pd ? doc : nullptr;
        State().activePDDoc = c.pd;
        State().permissions = c.permissions;
        // The order of these questions matters. Deleting is asked first, while no tree exists, and
        // is refused even for the document full of bookmarks. CanAddBookmark then makes the tree,
        // for the read-only document too, and just after that can the same question be answered
        // with yes.
        EXPECT_FALSE(CanDeleteAllBookmarks()) << "no tree yet";
        EXPECT_EQ(CanAddBookmark() != 0, c.add);
        EXPECT_EQ(Pane().FindTree(doc) != nullptr, c.pd != nullptr) << "asking makes the tree";
        EXPECT_EQ(CanBuildBookmarks() != 0, c.build);
        EXPECT_EQ(CanDeleteAllBookmarks() != 0, c.deleteAll);
        EXPECT_EQ(HasActiveDocument() != 0, c.pd != nullptr);
    }
}

// Two ways to set the height: the preference, read when a tree is made, and the service, which
// changes trees that already exist. The preference is therefore written before the first tree, and
// its value 2 comes out as a height of 15.
TEST_F(Bookmarks, TextHeightReachesEveryTree)
{
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    State().docPDDocs[SecondDoc()] = doc.pd;
    // The preference decides the height of a new tree.
    vq::hft::VqASCabPutInt(vq::hft::VqAVAppGetPreferenceSection("kPreferences"), "kPrefAppBookmarkTextSize", 2);
    CBookmarkTree* first = Pane().ShowDocumentTree(State().activeDoc);
    CBookmarkTree* second = Pane().ShowDocumentTree(SecondDoc());
    EXPECT_EQ(first->TextHeight(), 15);
    ASSERT_EQ(PublishBookmarkServices(), 1);
    auto setHeight =
        reinterpret_cast<BookmarkSetTextHeightProc>(vq::hft::Slot(kBookmarkServicesEntry, kBookmarkSetTextHeightSel));
    for (ASInt32 height : {11, 13, 15}) {
        // One call has to reach both trees, including the one whose document is not active. The
        // loop passes through 11 and 13 first, so the closing 15 is a change too and not the
        // height the trees began with.
        setHeight(height);
        EXPECT_EQ(first->TextHeight(), height);
        EXPECT_EQ(second->TextHeight(), height);
    }
}

TEST_F(Bookmarks, ClickingABookmarkPerformsItsActionAndTellsOfAUri)
{
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    // Items below a closed branch do not exist until it is expanded, so the branches are opened
    // from the top down: Level2 can be found only after Closed has been read.
    tree->Expand(Find(*tree, "Closed"), true);
    tree->Expand(Find(*tree, "Level2"), true);
    tree->Expand(Find(*tree, "Quiet"), true);
    struct Case {
        std::string label;
        bool performed;
        bool uri;
    } cases[] = {
        {"Deep", true, false},                 // a destination
        {"\xC3\x9C" "berblick", true, true},   // a URI
        {"\xE2\x80\xA2", true, true},          // GoTo whose Next chain holds a URI
        {"Q1", false, false},                  // goes nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        State().performed.clear();
        const Item item = Find(*tree, c.label);
        ASSERT_NE(item, nullptr);
        // The result tells whether a URI is involved, not whether something was performed: Deep is
        // performed and still gives false. For the bullet the URI is the second entry of the Next
        // array behind a GoTo, so the whole chain is searched, while the host records a single
        // performed action.
        EXPECT_EQ(tree->PerformBookmarkAction(item), c.uri);
        EXPECT_EQ(State().performed.size(), c.performed ? 1u : 0u);
        if (c.performed) {
            EXPECT_EQ(State().performed[0].first, State().activeDoc);
        }
    }
    // AfterOpen was left closed, so its only child is the placeholder. It has no bookmark behind
    // it and a click on it must come back with false.
    EXPECT_FALSE(tree->PerformBookmarkAction(tree->GetChild(Find(*tree, "AfterOpen"))));  // the placeholder
}

TEST_F(Bookmarks, SavingRefillsTheSavedDocumentsTreeOnly)
{
    ASSERT_EQ(bookmarks::Init(), 1);
    OutlineDoc saved("/Outlines 20 0 R", StandardOutline());
    OutlineDoc other("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = other.pd;
    State().docPDDocs[SecondDoc()] = saved.pd;
    CBookmarkTree* active = Pane().ShowDocumentTree(State().activeDoc);
    CBookmarkTree* background = Pane().ShowDocumentTree(SecondDoc());
    active->Expand(active->GetRoot(), true);
    background->Expand(background->GetRoot(), true);
    const S activeBefore = Shape(*active);
    // The saved document belongs to the background tree, so the notification has to be matched by
    // document and not by which tree is in front. Both trees were expanded by hand before, which
    // makes a refill visible: Closed has Count -2 and comes back closed.
    Raise(19, saved.pd, static_cast<ASInt32>(0));
    EXPECT_EQ(Shape(*active), activeBefore);
    EXPECT_FALSE(background->GetRoot()->expanded) << "read again from the outline";
    EXPECT_EQ(background->GetCaret(), background->GetRoot());

    // A document without an outline is not given one by the refill.
    OutlineDoc bare("", {});
    // The second handle now stands for another document, so its old tree is removed and a new one
    // made before the save is announced.
    State().docPDDocs[SecondDoc()] = bare.pd;
    Pane().RemoveDocumentTree(SecondDoc());
    Pane().ShowDocumentTree(SecondDoc());
    Raise(19, bare.pd, static_cast<ASInt32>(0));
    const CosObj catalog = vq::hft::VqCosDocGetRoot(vq::hft::VqPDDocGetCosDoc(bare.pd));
    EXPECT_FALSE(vq::hft::VqCosDictKnown(catalog, vq::hft::VqASAtomFromString("Outlines")));
}

TEST_F(Bookmarks, TitleAndLookChangesShowOnceInTheActiveTree)
{
    ASSERT_EQ(bookmarks::Init(), 1);
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    const CosObj quiet = doc.Item({"First", "Next"});
    vq::hft::VqPDBookmarkSetTitle(quiet, "Renamed", 7);
    // Components are 16.16 fixed-point numbers, so 0x10000 is 1.0. Only the second is set, which
    // gives green and reads back as 0x00FF00.
    PDColorValue green{1, {0, 0x10000, 0, 0}};
    vq::hft::VqPDBookmarkSetColor(quiet, &green);
    const Item item = Find(*tree, "Renamed");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->GetItemColor(item), 0x00FF00);
    // The count is the seven of the start-up test. Making a tree must not register again, or a
    // single change would be handled once per tree.
    EXPECT_EQ(RecordingHost::Get().LiveTypes().size(), 7u) << "one registration for every tree";
}

TEST_F(Bookmarks, LinkedAndUnlinkedBookmarksFollowInTheActiveDocumentsTreeOnly)
{
    ASSERT_EQ(bookmarks::Init(), 1);
    OutlineDoc doc("/Outlines 20 0 R", StandardOutline());
    OutlineDoc other("/Outlines 20 0 R", StandardOutline());
    State().activePDDoc = doc.pd;
    State().docPDDocs[SecondDoc()] = other.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    CBookmarkTree* background = Pane().ShowDocumentTree(SecondDoc());
    const S backgroundBefore = Shape(*background);

    const CosObj added = vq::hft::VqPDBookmarkAddNewSiblingEx(doc.Item({"First", "Next"}), "Added", 5);
    // The same edit in the document that is not active. Its outline changes, but its tree is
    // compared with the earlier shape below and must not follow.
    vq::hft::VqPDBookmarkAddNewSiblingEx(other.Item({"First", "Next"}), "Elsewhere", 9);
    const Item item = Find(*tree, "Added");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->GetPrevSibling(item), Find(*tree, "Quiet"));
    EXPECT_EQ(tree->GetCaret(), item);
    EXPECT_EQ(Shape(*background), backgroundBefore);
    // Under a branch not read yet nothing shows until it is expanded, and
    // then once.
    vq::hft::VqPDBookmarkAddNewChildEx(doc.Item({"First", "Next"}), "Later", 5);
    // Quiet still holds its placeholder here. The new child is in the outline already, so
    // inserting it into the tree as well would show it twice once the branch is read; the
    // expansion below finds Q1 and Later, each once.
    EXPECT_EQ(Find(*tree, "Later"), nullptr);
    tree->Expand(Find(*tree, "Quiet"), true);
    EXPECT_EQ(Shape(*tree, tree->GetChild(Find(*tree, "Quiet")), 1), (S{"   Q1", "   Later"}));

    vq::hft::VqPDBookmarkUnlink(added);
    EXPECT_EQ(Find(*tree, "Added"), nullptr);
}

}  // namespace

// The look of a painted label: the selection shows only while the tree has
// the focus; the caret alone gets the quiet band, focused or not.
TEST(BookmarkLabelLook, SelectionShowsOnlyWithTheFocusAndTheCaretKeepsItsBand)
{
    using bookmarks::LabelBand;
    using bookmarks::LabelLook;
    // All eight combinations of the three flags. Focus with selection wins, whatever the caret;
    // otherwise the caret decides between the quiet band and none. The second member of the look
    // is true just where the band is Highlight.
    const struct {
        bool focused, selected, caret;
        LabelLook look;
    } cases[] = {
        {true, true, false, {LabelBand::Highlight, true}},
        {true, true, true, {LabelBand::Highlight, true}},
        {true, false, true, {LabelBand::InactiveBorder, false}},
        {true, false, false, {LabelBand::None, false}},
        {false, true, false, {LabelBand::None, false}},
        {false, true, true, {LabelBand::InactiveBorder, false}},
        {false, false, true, {LabelBand::InactiveBorder, false}},
        {false, false, false, {LabelBand::None, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bookmarks::LookOfLabel(c.focused, c.selected, c.caret), c.look)
            << c.focused << c.selected << c.caret;
}

// The band leaves four pixels above and below a tall label, less where the
// text would be cut, and never more than the label.
TEST(BookmarkLabelLook, TheBandKeepsTheTextWhole)
{
    using bookmarks::LabelBox;
    // The band's height is the label's less 8, raised to the text height and then capped at the
    // label's, and it is centred. For 26 and text 15 that is 18, starting at 20 + 4. For 19 it
    // would be 11, so it is raised to 15 and starts at 20 + 2. For 12 the cap wins and the band is
    // the label.
    const struct {
        LabelBox label;
        int textHeight;
        LabelBox band;
    } cases[] = {
        {{10, 20, 80, 26}, 15, {10, 24, 80, 18}},
        {{10, 20, 80, 19}, 15, {10, 22, 80, 15}},
        {{10, 20, 80, 15}, 15, {10, 20, 80, 15}},
        {{10, 20, 80, 12}, 15, {10, 20, 80, 12}},
        {{0, 0, 40, 30}, 0, {0, 4, 40, 22}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bookmarks::BandOfLabel(c.label, c.textHeight), c.band) << c.label.height << "/" << c.textHeight;
}
