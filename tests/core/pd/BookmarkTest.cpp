// Bookmarks: the outline kept against a plain tree through random edits, the
// root's visible total among them; the links, keys and notifications of
// items; and outlines whose links loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/pd/VqPDBookmarkCount.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/DocTreesSupport.h"
#include "tests/core/pd/OutlineSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::FileWith;
using vqtest::gEvents;
using vqtest::RaisedCode;

using Bookmarks = vqtest::DocTreesTest;

ASAtom CountKey() { return VqAtom(VqPredefinedAtom::Count); }

// Gives the raw Count with its sign, so a closed item with one child reads -1 here where
// VqPDBookmarkGetCount gives 1. A missing Count and one that is no integer both read 0, so a test
// that must tell them apart has to look at the dictionary itself.
ASInt32 StoredCount(CosObj item)
{
    const CosObj count = VqCosDictGet(item, CountKey());
    return VqCosObjGetType(count) == CosInteger ? VqCosIntegerValue(count) : 0;
}

// The string is built from the returned length because the title comes without a terminator when
// it fills the buffer. Titles beyond 64 bytes would be cut, which the short ones used here never
// reach.
std::string Title(CosObj item)
{
    char buffer[64];
    const ASInt32 n = VqPDBookmarkGetTitle(item, buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(n));
}

// The plain tree the outline is held against. Node 0 is the root.
struct Model {
    struct Node {
        CosObj obj;
        int parent = -1;  // -1: not linked (or the root)
        std::vector<int> children;
        // True only while the node has children. The tests close nothing without children, and
        // Detach clears it with the last child, so a leaf counts as open, as the outline has it.
        bool closed = false;
    };
    // Nodes are never erased, so an index stays a lasting name for an item. Detached ones remain
    // in the list for a later step to link in again.
    std::vector<Node> nodes;

    // Follows parents up to node 0. An item below a detached one still has a parent of its own, so
    // looking at that single field would not do. The tree grows by at most one node a step, to 401
    // at most, so the guard of 10000 can only be reached if the parents form a loop.
    bool Linked(int n) const
    {
        for (int guard = 0; n != 0; ++guard) {
            if (nodes[n].parent < 0 || guard > 10000)
                return false;
            n = nodes[n].parent;
        }
        return true;
    }
    // Counts each child as one and goes below it only if it is open. With a closed child that has
    // two children and a second child that is a leaf, the result is 2, not 4. The state of n
    // itself is not looked at, which suits the root, the node the test calls it for.
    int Visible(int n) const
    {
        int total = 0;
        for (int c : nodes[n].children)
            total += 1 + (nodes[c].closed ? 0 : Visible(c));
        return total;
    }
    // Needs a node that has a parent, since the parent's index is used unchecked. The node keeps
    // its children and its closed flag, so a later relink brings the subtree back as it was.
    void Detach(int n)
    {
        auto& siblings = nodes[nodes[n].parent].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), n));
        // A closed parent with one child stores -1. When that child leaves, the sign is lost with
        // the number, so a child added later finds the parent open. The root has no closed state
        // and is left out.
        if (nodes[n].parent != 0 && siblings.empty())
            nodes[nodes[n].parent].closed = false;  // its Count reached 0
        nodes[n].parent = -1;
    }
    // Expects n to be detached and at to be no more than the number of children. The parent's
    // closed flag stays, so a closed item with two children goes from -2 to -3.
    void Insert(int parent, size_t at, int n)
    {
        nodes[parent].children.insert(nodes[parent].children.begin() + static_cast<long>(at), n);
        nodes[n].parent = parent;
    }
    // Needs a node with a parent and gives its place among the siblings. The caller must take it
    // before inserting, as an insertion ahead of n shifts it.
    size_t IndexOf(int n) const
    {
        const auto& siblings = nodes[nodes[n].parent].children;
        return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), n) - siblings.begin());
    }
};

// Every item's links and Count as the model has them.
void ExpectSame(const Model& model, int n)
{
    const Model::Node& node = model.nodes[n];
    // The outline's Next chain is walked in step with the model's list of children, so a wrong
    // order shows at the first item that differs.
    CosObj child = VqPDBookmarkGetFirstChild(node.obj);
    for (int c : node.children) {
        // A fatal failure returns from this call alone and the outer calls carry on, so the test
        // wraps the whole comparison in ASSERT_NO_FATAL_FAILURE to stop there.
        ASSERT_TRUE(VqPDBookmarkIsValid(child));
        ASSERT_TRUE(VqPDBookmarkEqual(child, model.nodes[c].obj)) << "child of " << n;
        EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetParent(child), node.obj));
        ExpectSame(model, c);
        child = VqPDBookmarkGetNext(child);
    }
    // After the model's last child the chain must end. An item still hanging on through Next would
    // otherwise go unseen.
    EXPECT_FALSE(VqPDBookmarkIsValid(child));
    if (!node.children.empty()) {
        EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetLastChild(node.obj), model.nodes[node.children.back()].obj));
    }
    // The root is left out because its Count means something else, the number of visible items in
    // the whole outline, which the test compares on its own.
    if (n != 0) {
        const ASInt32 size = static_cast<ASInt32>(node.children.size());
        // An item's Count holds the number of its direct children, negative when closed. A closed
        // item with three children stores -3, however many grandchildren there are.
        EXPECT_EQ(StoredCount(node.obj), node.closed ? -size : size) << "item " << n;
    }
}

// Each step makes one edit both through the bookmark calls and in the model, then compares the two
// completely, so a failure names the step that broke the outline and not a later one.
TEST_F(Bookmarks, OutlineFollowsAPlainTreeThroughRandomEdits)
{
    PDDoc doc = Open(FileWith(1, ""));
    ASSERT_NE(doc, nullptr);
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    Model model;
    model.nodes.push_back(Model::Node{root, -1, {}, false});
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing step
    // number comes back on the next run.
    std::mt19937 random(2718);
    // Picks at random among the nodes that accept lets through, or gives -1 when there are none.
    // No number is drawn in that case.
    const auto pick = [&](auto accept) {
        std::vector<int> fits;
        for (int i = 0; i < static_cast<int>(model.nodes.size()); ++i)
            if (accept(i))
                fits.push_back(i);
        return fits.empty() ? -1 : fits[random() % fits.size()];
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int kind = static_cast<int>(random() % 6);
        const int linked = pick([&](int i) { return i != 0 && model.Linked(i); });
        const std::string title = "t" + std::to_string(model.nodes.size());
        // While nothing hangs under the root, the other edits have no item to work on, so the step
        // adds a child whatever kind was drawn.
        if (kind == 0 || linked < 0) {
            // The root counts as linked, so there is at least one candidate and parent is never
            // -1.
            const int parent = pick([&](int i) { return model.Linked(i); });
            const CosObj item = VqPDBookmarkAddNewChild(model.nodes[parent].obj, title.c_str());
            // The node goes into the list ahead of Insert, which sets the parent of the node it is
            // given. Its index is then the size less one.
            model.nodes.push_back(Model::Node{item, -1, {}, false});
            model.Insert(parent, model.nodes[parent].children.size(), static_cast<int>(model.nodes.size()) - 1);
        } else if (kind == 1 || kind == 2) {
            const bool after = kind == 1;
            // The sibling after is made by the library from a title. The one before is a bare
            // dictionary without a Title, linked by a separate call.
            const CosObj item = after ? VqPDBookmarkAddNewSibling(model.nodes[linked].obj, title.c_str())
                                      : VqCosNewDict(doc->GetCosDoc(), 1, 2);
            if (!after)
                VqPDBookmarkAddPrev(model.nodes[linked].obj, item);
            model.nodes.push_back(Model::Node{item, -1, {}, false});
            // For an item at index 2, a sibling after goes to 3, while one before goes to 2 and
            // pushes the item to 3.
            model.Insert(model.nodes[linked].parent, model.IndexOf(linked) + (after ? 1 : 0),
                         static_cast<int>(model.nodes.size()) - 1);
        } else if (kind == 3) {
            VqPDBookmarkUnlink(model.nodes[linked].obj);
            model.Detach(linked);
        } else if (kind == 4) {
            // Relinks an item taken out earlier, with what hangs under it.
            const int loose = pick([&](int i) { return i != 0 && model.nodes[i].parent < 0; });
            // The parent is drawn from linked nodes and the loose item is not one, nor is anything
            // below it, so the relink cannot put an item inside itself.
            const int parent = pick([&](int i) { return model.Linked(i); });
            // Nothing has been changed when there is no loose item, so skipping the comparison
            // loses nothing.
            if (loose < 0)
                continue;
            VqPDBookmarkAddChild(model.nodes[parent].obj, model.nodes[loose].obj);
            model.Insert(parent, model.nodes[parent].children.size(), loose);
        } else {
            const bool open = random() % 2;
            VqPDBookmarkSetOpen(model.nodes[linked].obj, open);
            // Closing an item without children leaves it open, so the model keeps its flag as it
            // is.
            if (!model.nodes[linked].children.empty())
                model.nodes[linked].closed = !open;
        }
        // The total kept in the file through each edit and the one counted afresh from the links
        // come about in different ways, and both must match the model.
        ASSERT_EQ(StoredCount(root), model.Visible(0));
        ASSERT_EQ(PDBookmarkCountVisibleDescendants(root), model.Visible(0));
        ASSERT_NO_FATAL_FAILURE(ExpectSame(model, 0));
    }
    EXPECT_TRUE(vqtest::Succeeds("qpdf --check " + SaveCopy(doc)));
}

// The steps build on one another: a and a1 keep the Counts, keys and states left by earlier
// checks, so moving a block changes what later ones expect.
TEST_F(Bookmarks, LinksKeysAndTheirNotifications)
{
    PDDoc doc = Open(FileWith(1, ""));
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    // Listening starts after the root is fetched, so the first comparison holds just what adding
    // the chapter announces.
    vqtest::ListenToOutlineAndAnnots();
    const CosObj a = VqPDBookmarkAddNewChild(root, "Chapter");
    EXPECT_EQ(gEvents, (std::vector<std::string>{"30", "29", "30"}));
    // Depth is counted from the root's children, which are at 0, so the root itself is at -1.
    EXPECT_EQ(VqPDBookmarkGetDepth(a), 0);
    EXPECT_EQ(VqPDBookmarkGetDepth(root), -1);
    const CosObj a1 = VqPDBookmarkAddNewChild(a, "Section");
    EXPECT_EQ(VqPDBookmarkGetDepth(a1), 1);

    char four[4];
    // With room for four bytes the call gives four and writes no terminator. Without a buffer it
    // gives the full length, 7 for "Chapter".
    EXPECT_EQ(VqPDBookmarkGetTitle(a, four, 4), 4);
    EXPECT_EQ(std::string(four, 4), "Chap");
    EXPECT_EQ(VqPDBookmarkGetTitle(a, nullptr, 0), 7);
    // The last argument limits the depth searched: -1 sets no limit, while 0 stops at the root's
    // children and so misses the section at depth 1. Titles must match as a whole, hence "Sect"
    // finds nothing.
    EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetByTitle(root, "Section", 7, -1), a1));
    EXPECT_FALSE(VqPDBookmarkIsValid(VqPDBookmarkGetByTitle(root, "Section", 7, 0)));
    EXPECT_FALSE(VqPDBookmarkIsValid(VqPDBookmarkGetByTitle(root, "Sect", 4, -1)));

    // Open state: an item without Count still hears all four notifications.
    gEvents.clear();
    VqPDBookmarkSetOpen(a1, 0);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"31 Count", "72 0", "32 Count 0", "73 0"}));
    EXPECT_TRUE(VqPDBookmarkIsOpen(a1));
    // Closing the chapter hides its one section: its own Count turns from 1 to -1 and the root's
    // total falls from 2 to 1. Opening it again adds the section back.
    VqPDBookmarkSetOpen(a, 0);
    EXPECT_EQ(StoredCount(a), -1);
    EXPECT_EQ(VqPDBookmarkGetCount(a), 1);
    EXPECT_EQ(StoredCount(root), 1);
    VqPDBookmarkSetOpen(a, 1);
    EXPECT_EQ(StoredCount(root), 2);

    // With a name where the integer should be, the change is announced but not carried through:
    // the two closing notifications stay out and the problem is reported.
    VqCosDictPut(a1, CountKey(), VqCosNewName(doc->GetCosDoc(), 0, VqASAtomFromString("x")));
    gEvents.clear();
    VqPDBookmarkSetOpen(a1, 0);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"31 Count", "72 0"}));
    EXPECT_EQ(vqtest::LastReportCode(), kVqErrPDBadBookmarks);

    // Colour: refused before anything is announced.
    PDColorValue color{2, {1, 2, 3, 4}};
    gEvents.clear();
    EXPECT_EQ(RaisedCode([&] { VqPDBookmarkSetColor(a, &color); }), kVqErrBadParameter);
    EXPECT_TRUE(gEvents.empty());
    // A colour of space 1 uses three values, so the fourth reads back as 0 although 0x10000 was
    // passed. 0x8000 is one half in 16.16 fixed point.
    color = {1, {0x8000, 0x10000, 0, 0x10000}};
    VqPDBookmarkSetColor(a, &color);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"31 C", "32 C 0"}));
    PDColorValue back{};
    EXPECT_TRUE(VqPDBookmarkGetColor(a, &back));
    EXPECT_EQ(back.space, 1);
    EXPECT_EQ(back.value[0], 0x8000);
    EXPECT_EQ(back.value[3], 0);
    EXPECT_FALSE(VqPDBookmarkGetColor(a1, &back));

    VqPDBookmarkSetFlags(a, 3);
    EXPECT_EQ(VqPDBookmarkGetFlags(a), 3);
    EXPECT_EQ(VqPDBookmarkGetFlags(a1), 0);

    // Actions: Dest read when there is no A; removing takes both.
    const CosObj dest = VqCosNewArray(doc->GetCosDoc(), 0, 2);
    VqCosArrayPut(dest, 0, VqPDDocGetPageObjByNum(doc, 0));
    VqCosArrayPut(dest, 1, VqCosNewName(doc->GetCosDoc(), 0, VqASAtomFromString("Fit")));
    VqCosDictPut(a, VqAtom(VqPredefinedAtom::Dest), dest);
    EXPECT_TRUE(VqCosObjEqual(VqPDBookmarkGetAction(a), dest));
    const PDAction uri = VqPDActionNew(doc, VqASAtomFromString("URI"));
    VqPDBookmarkSetAction(a, uri);
    EXPECT_TRUE(VqCosObjEqual(VqPDBookmarkGetAction(a), uri));
    gEvents.clear();
    // Had the Dest entry survived, the read below would return it as it did before the action was
    // set. The null result shows that both are gone, though just A is announced.
    VqPDBookmarkRemoveAction(a);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"31 A", "32 A 0"}));
    EXPECT_TRUE(CosObjIsNull(VqPDBookmarkGetAction(a)));

    // A parent that is no dictionary is reported, not raised.
    EXPECT_EQ(RaisedCode([&] { VqPDBookmarkAddChild(CosObj{}, a1); }), 0);
    EXPECT_EQ(vqtest::LastReportCode(), kVqErrPDBadBookmarks);
}

TEST_F(Bookmarks, UnlinkedItemDestroyedLeavesTheRestOfTheOutline)
{
    PDDoc doc = Open(FileWith(1, ""));
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    const CosObj a = VqPDBookmarkAddNewChild(root, "A");
    const CosObj b = VqPDBookmarkAddNewChild(root, "B");
    const CosObj catalog = VqCosDocGetRoot(doc->GetCosDoc());
    const ASAtom outlines = VqAtom(VqPredefinedAtom::Outlines);
    VqPDBookmarkUnlink(a);
    vqtest::ListenToOutlineAndAnnots();
    // The item is already out, so this second unlink must change nothing. Together with the
    // destroy that follows, one single pair of notifications is heard.
    VqPDBookmarkUnlink(a);
    VqPDBookmarkDestroy(a);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"33", "34 0"}));
    // An item without a place in the outline is, like the root, under no parent. Destroying it
    // must not be taken for destroying the root, which would drop Outlines from the catalog.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(catalog, outlines), root));
    EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetFirstChild(root), b));
    EXPECT_EQ(StoredCount(root), 1);

    // The root itself takes the outline with it; a new one is made on demand.
    VqPDBookmarkUnlink(root);
    EXPECT_FALSE(VqCosDictKnown(catalog, outlines));
    const CosObj fresh = VqPDDocGetBookmarkRoot(doc);
    EXPECT_FALSE(VqPDBookmarkEqual(fresh, root));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(catalog, outlines), fresh));
}

// Linking an item under or beside itself or one of its descendants would
// turn the outline into a loop: refused, reported, and nothing changes.
TEST_F(Bookmarks, AnItemIsNeverLinkedInsideItself)
{
    PDDoc doc = Open(FileWith(1, ""));
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    const CosObj a = VqPDBookmarkAddNewChild(root, "A");
    const CosObj b = VqPDBookmarkAddNewChild(a, "B");
    const CosObj c = VqPDBookmarkAddNewChild(b, "C");
    struct Row {
        const char* what;
        // The first argument is the item already in place and the second the one to be linked to
        // it, for all three calls used below.
        void (*link)(PDBookmark, PDBookmark);
        CosObj target;
        CosObj item;
    };
    const Row rows[] = {
        {"a child of itself", VqPDBookmarkAddChild, a, a},
        {"a child of its grandchild", VqPDBookmarkAddChild, c, a},
        {"beside its child", VqPDBookmarkAddNext, b, a},
        {"before its grandchild", VqPDBookmarkAddPrev, c, a},
        {"the root under an item", VqPDBookmarkAddChild, c, root},
    };
    // The rows share one outline, which works because each attempt must leave it untouched for the
    // next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        vqtest::ListenToOutlineAndAnnots();
        row.link(row.target, row.item);
        EXPECT_EQ(vqtest::LastReport(), "A bookmark cannot be placed inside itself.");
        EXPECT_TRUE(gEvents.empty());
        // The chain from the root through A and B to C must be whole, and neither C nor A may have
        // gained the link that the refused call would have written first.
        EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetParent(a), root));
        EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetFirstChild(a), b));
        EXPECT_TRUE(VqPDBookmarkEqual(VqPDBookmarkGetFirstChild(b), c));
        EXPECT_FALSE(VqCosDictKnown(c, VqASAtomFromString("First")));
        EXPECT_FALSE(VqCosDictKnown(a, VqASAtomFromString("Next")));
        EXPECT_EQ(VqPDBookmarkGetDepth(c), 2);
    }
}

// A holds A1 (closed, with A1a and A1b) and A2 (open, with A2a); B is a leaf.
TEST_F(Bookmarks, VisibleItemsAreCountedFromTheTree)
{
    // The Count of 9 on A does not fit its two children, yet three descendants are expected below,
    // so the number itself cannot have been used, only its sign. The objects are numbered from 10
    // in the order listed.
    PDDoc doc = Open(FileWith(1, "/Outlines 10 0 R",
                              {"<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 5 >>",
                               "<< /Title (A) /Parent 10 0 R /Next 12 0 R /First 13 0 R /Last 14 0 R /Count 9 >>",
                               "<< /Title (B) /Parent 10 0 R /Prev 11 0 R >>",
                               "<< /Title (A1) /Parent 11 0 R /Next 14 0 R /First 15 0 R /Last 16 0 R /Count -2 >>",
                               "<< /Title (A2) /Parent 11 0 R /Prev 13 0 R /First 17 0 R /Last 17 0 R /Count 1 >>",
                               "<< /Title (A1a) /Parent 13 0 R /Next 16 0 R >>",
                               "<< /Title (A1b) /Parent 13 0 R /Prev 15 0 R >>",
                               "<< /Title (A2a) /Parent 14 0 R >>"},
                              10));
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    const auto find = [&](const char* t) {
        return VqPDBookmarkGetByTitle(root, t, static_cast<ASInt32>(std::strlen(t)), -1);
    };
    struct Case {
        const char* title;
        ASBool visible;
        ASInt32 descendants;
    };
    // A shows A1, A2 and A2a, which makes 3. A1 is closed and gives 0 for what is below it, and
    // its two children are not visible although they have no state of their own.
    const Case cases[] = {{"A", 1, 3},   {"A1", 1, 0},  {"A2", 1, 1}, {"A2a", 1, 0},
                          {"B", 1, 0},   {"A1a", 0, 0}, {"A1b", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(PDBookmarkIsVisible(find(c.title)), c.visible);
        EXPECT_EQ(PDBookmarkCountVisibleDescendants(find(c.title)), c.descendants);
    }
    // The root is no line of the outline and so is not visible itself. Below it are A, B and the
    // three under A, 5 in all.
    EXPECT_EQ(PDBookmarkIsVisible(root), 0);
    EXPECT_EQ(PDBookmarkCountVisibleDescendants(root), 5);

    // A1a lies under the closed A1, so a change there leaves the visible total alone.
    PDBookmarkAdjustRootCount(find("A1a"), 1, 0);
    EXPECT_EQ(StoredCount(root), 5);
    VqPDBookmarkUnlink(find("A2a"));
    EXPECT_EQ(StoredCount(root), 4);
    // The total was 4 once A2a had left. Opening A1 shows its two children and makes it 6.
    VqPDBookmarkSetOpen(find("A1"), 1);
    EXPECT_EQ(StoredCount(root), 6);
    EXPECT_EQ(Title(VqPDBookmarkGetLastChild(find("A1"))), "A1b");
}

TEST_F(Bookmarks, OutlinesWhoseLinksLoopEnd)
{
    // 11 and 12 are each other's Next and each other's Parent; 13 is its own
    // First.
    PDDoc doc = Open(FileWith(1, "/Outlines 10 0 R",
                              {"<< /Type /Outlines /First 11 0 R /Count 2 >>",
                               "<< /Title (A) /Parent 12 0 R /Next 12 0 R /First 13 0 R >>",
                               "<< /Title (B) /Parent 11 0 R /Next 11 0 R >>",
                               "<< /Title (C) /Parent 10 0 R /First 13 0 R /Next 13 0 R >>"},
                              10));
    const CosObj root = VqPDDocGetBookmarkRoot(doc);
    const CosObj a = VqPDBookmarkGetFirstChild(root);
    const CosObj c = VqPDBookmarkGetFirstChild(a);
    // A title that does not occur forces the search through the whole outline, so it ends only if
    // items already seen are not entered again.
    EXPECT_FALSE(VqPDBookmarkIsValid(VqPDBookmarkGetByTitle(root, "none", 4, -1)));
    EXPECT_EQ(Title(VqPDBookmarkGetByTitle(root, "C", 1, -1)), "C");
    EXPECT_EQ(VqPDBookmarkGetDepth(a), 0);  // B, then A again
    // The parents of A lead to B and back without meeting the root, so A cannot be reached from
    // the top by that path.
    EXPECT_EQ(PDBookmarkIsVisible(a), 0);
    // A, B and C are counted once each, although Next and First lead back to them. C alone has no
    // child but itself and gives 0.
    EXPECT_EQ(PDBookmarkCountVisibleDescendants(root), 3);
    EXPECT_EQ(PDBookmarkCountVisibleDescendants(c), 0);
}

}  // namespace
