// The multi-selection tree's model without a window: clicks with Ctrl and
// Shift, the caret apart from the selection, the rubber band, keys,
// collapsing, moving and dropping items with their subtrees and data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/Shared/MultiTree.h"

namespace {

using namespace multitree;

struct Counted : ItemData {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

// Top level a, b (children b1, b2, b3; b2 has b21), c, d; all expanded.
class MultiTreeModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = tree.InsertItem(nullptr, Place::Last, "a");
        b = tree.InsertItem(nullptr, Place::Last, "b");
        b1 = tree.InsertItem(b, Place::Last, "b1");
        b2 = tree.InsertItem(b, Place::Last, "b2");
        b21 = tree.InsertItem(b2, Place::Last, "b21");
        b3 = tree.InsertItem(b, Place::Last, "b3");
        c = tree.InsertItem(nullptr, Place::Last, "c");
        d = tree.InsertItem(nullptr, Place::Last, "d");
        tree.Expand(b, true);
        tree.Expand(b2, true);
        tree.notify = [this](const Notification& n) -> long {
            notes.push_back(n);
            return n.code == kSelChanging && n.newItem && n.newItem == veto ? 1 : 0;
        };
        tree.beep = [this] { ++beeps; };
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> out;
        for (Item i : tree.GetSelectedList())
            out.push_back(i->label);
        return out;
    }
    std::vector<std::string> Labels(Item parent) const
    {
        std::vector<std::string> out;
        for (Item i = parent ? tree.GetChild(parent) : tree.GetRoot(); i; i = tree.GetNextSibling(i))
            out.push_back(i->label);
        return out;
    }
    using S = std::vector<std::string>;

    CMultiTree tree;
    Item a, b, b1, b2, b21, b3, c, d;
    Item veto = nullptr;
    std::vector<Notification> notes;
    int beeps = 0;
};

TEST_F(MultiTreeModel, ClicksWithCtrlAndShiftSelectAsAFileListDoes)
{
    const Modifiers none, ctrl{true, false}, shift{false, true}, both{true, true};
    tree.PressItem(b1, true, none);
    tree.ClickItem(b1, true, none);
    EXPECT_EQ(Selected(), (S{"b1"}));
    // Ctrl toggles at the release and keeps the others.
    tree.PressItem(c, true, ctrl);
    EXPECT_EQ(Selected(), (S{"b1"}));
    tree.ClickItem(c, true, ctrl);
    EXPECT_EQ(Selected(), (S{"b1", "c"}));
    tree.PressItem(b1, true, ctrl);
    tree.ClickItem(b1, true, ctrl);
    EXPECT_EQ(Selected(), (S{"c"}));
    EXPECT_EQ(tree.GetCaret(), b1);  // the caret without the selection
    EXPECT_FALSE(tree.IsSelected(tree.GetCaret()));
    EXPECT_EQ(tree.GetItemState(b1, kCaretBit | kSelectedBit), kCaretBit);

    // Shift ranges from the anchor (the caret) forward, then backward.
    tree.PressItem(a, true, none);
    tree.ClickItem(a, true, none);
    tree.PressItem(b21, true, shift);
    EXPECT_EQ(Selected(), (S{"a", "b", "b1", "b2", "b21"}));
    tree.PressItem(b, true, shift);  // same anchor, shorter range
    EXPECT_EQ(Selected(), (S{"a", "b"}));
    tree.SelectRange(d, b3, true);  // either order
    EXPECT_EQ(Selected(), (S{"b3", "c", "d"}));
    // Ctrl+Shift adds the range to what is selected.
    tree.PressItem(d, true, none);
    tree.ClickItem(d, true, none);
    tree.PressItem(b1, true, none);
    tree.ClickItem(b1, true, none);
    tree.PressItem(b2, true, both);
    tree.PressItem(d, true, ctrl);
    tree.ClickItem(d, true, ctrl);
    EXPECT_EQ(Selected(), (S{"b1", "b2", "d"}));
    // A Ctrl press that turns into a drag selects instead of toggling.
    tree.dragDropDisabled = true;
    tree.PressItem(c, true, ctrl);
    tree.DragOutOfItem(c, true);
    EXPECT_EQ(Selected(), (S{"b1", "b2", "c", "d"}));
    EXPECT_EQ(tree.GetCaret(), c);
}

TEST_F(MultiTreeModel, EveryChangeIsAnnouncedAndARefusalKeepsTheBit)
{
    tree.SelectItem(a);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].code, kSelChanging);
    EXPECT_EQ(notes[0].newItem, a);
    EXPECT_EQ(notes[1].code, kSelChanged);
    notes.clear();
    veto = c;
    EXPECT_FALSE(tree.SetItemState(c, kSelectedBit, kSelectedBit));
    EXPECT_FALSE(tree.IsSelected(c));
    tree.SetItemState(a, 0, kSelectedBit);
    ASSERT_EQ(notes.size(), 3u);  // the refused one, then a's two
    EXPECT_EQ(notes[1].oldItem, a);
    EXPECT_EQ(notes[1].newItem, nullptr);
}

TEST_F(MultiTreeModel, TheRubberBandSelectsWhatItCoversAndGivesBackWhatItLeaves)
{
    // Without keys: the band replaces the selection as it moves.
    tree.SelectItem(d);
    tree.BeginBand({});
    tree.ApplyBand({a, b, b1});
    EXPECT_EQ(Selected(), (S{"a", "b", "b1"}));
    tree.ApplyBand({a, b});
    EXPECT_EQ(Selected(), (S{"a", "b"}));
    tree.EndBand(true);
    EXPECT_EQ(Selected(), (S{"a", "b"}));
    EXPECT_EQ(notes.back().code, kClick);

    // With Ctrl: items selected before flip inside the band and come back
    // when it leaves them.
    tree.BeginBand({true, false});
    tree.ApplyBand({b, b1});
    EXPECT_EQ(Selected(), (S{"a", "b1"}));
    tree.ApplyBand({b1, b2});
    EXPECT_EQ(Selected(), (S{"a", "b", "b1", "b2"}));
    tree.EndBand(true);

    // Escape clears everything; a press in empty space that never became a
    // band clears too.
    tree.BeginBand({});
    tree.ApplyBand({c});
    tree.EscapeBand();
    EXPECT_TRUE(Selected().empty());
    tree.SelectItem(c);
    tree.BeginBand({});
    tree.EndBand(true);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MultiTreeModel, KeysMoveTheCaretAndSelectVisibleItemsOnly)
{
    tree.Expand(b2, false);
    tree.SelectItem(b1);
    tree.KeyDown(Key::Down, {false, true});
    EXPECT_EQ(Selected(), (S{"b1", "b2"}));
    tree.KeyDown(Key::Down, {true, false});  // Ctrl: the caret alone
    EXPECT_EQ(tree.GetCaret(), b3);
    EXPECT_EQ(Selected(), (S{"b1", "b2"}));
    tree.KeyDown(Key::Up, {});
    EXPECT_EQ(Selected(), (S{"b2"}));
    // Ctrl+A takes what shows: b21 lies in a collapsed branch.
    tree.KeyDown(Key::A, {true, false});
    EXPECT_EQ(Selected(), (S{"a", "b", "b1", "b2", "b3", "c", "d"}));
    EXPECT_FALSE(tree.IsSelected(b21));
}

// Home, End and the page keys go where a tree view's do, over what shows
// (b21 lies in a collapsed branch): End selects the last item rather than
// nothing, a page stops at either end, Shift stretches from the anchor.
TEST_F(MultiTreeModel, HomeEndAndThePageKeysMoveOverTheVisibleItems)
{
    tree.Expand(b2, false);
    struct Case {
        const char* name;
        Item from;
        Key key;
        Modifiers keys;
        int pageRows;
        S selected;
        Item caret;
    };
    const Case cases[] = {
        {"End", b1, Key::End, {}, 1, {"d"}, d},
        {"Home", c, Key::Home, {}, 1, {"a"}, a},
        {"Shift+End", b2, Key::End, {false, true}, 1, {"b2", "b3", "c", "d"}, d},
        {"Ctrl+Home, the caret alone", c, Key::Home, {true, false}, 1, {"c"}, a},
        {"a page of four rows down", a, Key::PageDown, {}, 4, {"b2"}, b2},
        {"a page of four rows up", d, Key::PageUp, {}, 4, {"b2"}, b2},
        {"a page down past the end", b3, Key::PageDown, {}, 10, {"d"}, d},
        {"a page up past the top", b1, Key::PageUp, {}, 10, {"a"}, a},
        {"Shift+PageDown", b, Key::PageDown, {false, true}, 3, {"b", "b1", "b2"}, b2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tree.SelectItem(k.from);
        EXPECT_TRUE(tree.KeyDown(k.key, k.keys, k.pageRows));
        EXPECT_EQ(Selected(), k.selected);
        EXPECT_EQ(tree.GetCaret(), k.caret);
    }
}

TEST_F(MultiTreeModel, CollapsingHidesTheSelectionAndACaretUnlessTheBranchIsSelected)
{
    tree.Expand(b2, true);
    tree.SelectItem(b21);
    tree.Expand(b, false);
    EXPECT_FALSE(tree.IsSelected(b21));
    EXPECT_EQ(tree.GetCaret(), nullptr);

    tree.Expand(b, true);
    tree.SelectItem(b1);
    tree.SetItemState(b, kSelectedBit, kSelectedBit);
    tree.Expand(b, false);
    EXPECT_EQ(tree.GetCaret(), b1);  // the branch itself is selected
    EXPECT_EQ(Selected(), (S{"b"}));
}

TEST_F(MultiTreeModel, MovingAndDroppingCarryLongLabelsChildrenDataAndLook)
{
    int deleted = 0;
    const std::string sixty(60, 'x');
    const std::string long300 = std::string(299, 'y') + "z";
    auto* data = new Counted(&deleted);
    b2->data = data;
    tree.SetItemText(b2, sixty);
    tree.SetItemText(b21, long300);
    tree.SetItemColor(b2, 0x0000FF);
    tree.SetItemBold(b2, true);
    tree.SetItemItalic(b2, true);

    Item moved = tree.MoveItem(b2, true);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Labels(b), (S{sixty, "b1", "b3"}));
    EXPECT_EQ(moved->data, data);
    EXPECT_EQ(Labels(moved), (S{long300}));
    EXPECT_EQ(tree.GetItemColor(moved), 0x0000FF);
    EXPECT_TRUE(tree.IsItemBold(moved) && tree.IsItemItalic(moved));
    EXPECT_EQ(tree.GetCaret(), moved);
    // The first child up, the last child down: nothing moves.
    EXPECT_EQ(tree.MoveItem(moved, true), nullptr);
    EXPECT_EQ(tree.MoveItem(b3, false), nullptr);
    // The second top-level item goes first.
    ASSERT_NE(tree.MoveItem(b, true), nullptr);
    EXPECT_EQ(Labels(nullptr), (S{"b", "a", "c", "d"}));

    // A drop into another item: last child, whole subtree and data.
    tree.SelectItem(nullptr);
    Item from = tree.GetChild(tree.GetRoot());  // the moved 60-character item
    tree.SelectItem(from);
    tree.BeginDrag(from);
    EXPECT_TRUE(tree.DragOver(d));
    Item dropped = tree.Drop();
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(Labels(d), (S{sixty}));
    EXPECT_EQ(Labels(dropped), (S{long300}));
    EXPECT_EQ(dropped->data, data);
    EXPECT_EQ(beeps, 0);

    tree.DeleteAllWithData();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(tree.GetRoot(), nullptr);
}

TEST_F(MultiTreeModel, ARefusedDropBeepsAndChangesNothing)
{
    struct Case {
        const char* what;
        Item dragged;
        Item target;
        bool permit;
    };
    const Case cases[] = {
        {"onto its own descendant", b, b21, true},
        {"into its own parent", b1, b, true},
        {"refused by the owner", c, d, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        beeps = 0;
        tree.dropPermission = [&](Item, Item, bool* allowed, multitree::DropPlace*) {
            if (!k.permit)
                *allowed = false;
            else
                *allowed = true;  // the tree still refuses its own subtree
        };
        const S before = Labels(nullptr);
        const S underB = Labels(b);
        tree.SelectItem(k.dragged);
        tree.BeginDrag(k.dragged);
        EXPECT_FALSE(tree.DragOver(k.target));
        EXPECT_EQ(tree.Drop(), nullptr);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(Labels(nullptr), before);
        EXPECT_EQ(Labels(b), underB);
    }
    // Drops beside the target, as the owner may choose: after it, before
    // it, and before the item the dragged one stands just before (in place).
    struct Beside {
        const char* what;
        const char* dragged;
        const char* target;
        multitree::DropPlace place;
        S top;
    };
    const Beside beside[] = {
        {"after", "d", "a", multitree::DropPlace::After, {"a", "d", "b", "c"}},
        {"before the first", "c", "a", multitree::DropPlace::Before, {"c", "a", "d", "b"}},
        {"before its own next sibling", "a", "d", multitree::DropPlace::Before, {"c", "a", "d", "b"}},
        {"before a later one", "c", "b", multitree::DropPlace::Before, {"a", "d", "c", "b"}},
    };
    // Drops re-create items: each is found by its label.
    const auto top = [&](const std::string& label) {
        for (Item i = tree.GetRoot(); i; i = tree.GetNextSibling(i))
            if (i->label == label)
                return i;
        return Item{};
    };
    for (const Beside& k : beside) {
        SCOPED_TRACE(k.what);
        tree.dropPermission = [&](Item, Item, bool*, multitree::DropPlace* place) { *place = k.place; };
        const Item dragged = top(k.dragged);
        const Item target = top(k.target);
        ASSERT_NE(dragged, nullptr);
        ASSERT_NE(target, nullptr);
        tree.SelectItem(dragged);
        tree.BeginDrag(dragged);
        ASSERT_TRUE(tree.DragOver(target));
        ASSERT_NE(tree.Drop(), nullptr);
        EXPECT_EQ(Labels(nullptr), k.top);
    }
}

TEST_F(MultiTreeModel, DeletingWithDataFreesEachOnce)
{
    int deleted = 0;
    for (Item i : {a, b, b1, b2, b21, b3, c})
        i->data = new Counted(&deleted);
    tree.DeleteItemData(b2);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(b21->data, nullptr);
    tree.DeleteAllWithData();
    EXPECT_EQ(deleted, 7);
    EXPECT_EQ(tree.GetCaret(), nullptr);
}

}  // namespace
