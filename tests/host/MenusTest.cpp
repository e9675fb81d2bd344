// Viewer menus through the viewer table, as plug-ins make and use them:
// identifiers and command ids, titles from string resources, insertion,
// copies, removal, routing of the menu-item commands, accelerators, the
// bounded identifier range, the application's list and its GlobalMenu, and
// the tree the menus must stay.

#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CVqAVMenu.h"
#include "tests/host/HostSupport.h"

namespace {

using namespace vq::hft;
using hosttest::HostTest;

using Menus = HostTest;

// The buffer starts zeroed, so an item that has no title reads as an empty string here, even if
// the call writes nothing into it.
std::string Title(AVMenuItem item)
{
    char buffer[128] = {};
    VqAVMenuItemGetTitle(item, buffer, static_cast<ASInt32>(sizeof buffer));
    return buffer;
}

std::string MenuTitle(AVMenu menu)
{
    char buffer[128] = {};
    VqAVMenuGetTitle(menu, buffer, static_cast<ASInt32>(sizeof buffer));
    return buffer;
}

// Makes an item without a shortcut key, owner or flags. A command of -1 asks for the item's own
// identifier as its command, and another number is a fixed command. The result is null when the
// identifier range is used up or when the submenu already hangs on another item, so tests that
// dereference it assert first.
AVMenuItem NewItem(const char* title, const char* name, ASInt32 command = -1, AVMenu submenu = nullptr)
{
    return VqAVMenuItemNewWithCommand(title, name, submenu, 0, 0, nullptr, nullptr, command);
}

// Reads the native entries rather than the item records, because the two are kept separately and a
// test must be able to see them differ. Separators are shown by a marker instead of their own
// text.
std::vector<std::string> EntryTexts(AVMenu menu)
{
    std::vector<std::string> texts;
    for (const AVMenuEntry& e : menu->native)
        texts.push_back(e.kind == AVMenuEntry::Kind::Separator ? std::string("<separator>") : e.text);
    return texts;
}

// The client data points at a local of the test, which must outlive the calls. Tests change an
// answer later by writing to that local, without setting the procedure again.
void CountRun(void* data) { ++*static_cast<int*>(data); }
ASBool Answer(void* data) { return *static_cast<ASBool*>(data); }
// Stands for a plug-in procedure that raises, to show that the host turns the raise into an answer
// instead of passing it on.
ASBool Throws(void*) { throw CVqException::FromCode(kVqErrInternalError); }

// The cases share one application and run in order. Each item made takes the next identifier from
// 20000 up, even when its command is fixed, so a case put in the middle shifts the expected
// identifiers of those after it.
TEST_F(Menus, ItemsDrawIdentifiersAndTakeTitlesAsTheTableSays)
{
    struct Case {
        const char* name;
        const char* title;
        ASInt32 command;
        ASUns32 identifier;
        ASUns32 commandId;
        std::string shownTitle;
        // Tells an item with an empty title from one with no title at all. Both read as "" through
        // the title call, but just the first has an atom: -1 with "" has one, while 4711 with ""
        // has none.
        bool titleAtom;
    };
    // One counter for every kind of item, in the order they are made.
    const Case cases[] = {
        {"a plain item uses its identifier as command", "&Run", -1, 20000, 20000, "&Run", true},
        {"a fixed command with a title keeps it", "Zoom", 33013, 20001, 33013, "Zoom", true},
        {"an empty title takes the one-line resource", "", 115, 20002, 115, "Add Book&mark", true},
        {"an empty title takes the second line", "", 57642, 20003, 57642, "Select &All", true},
        {"a command without a resource has no title", "", 4711, 20004, 4711, "", false},
        {"a plain item with an empty title", "", -1, 20005, 20005, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVMenuItem item = NewItem(c.title, "Item", c.command);
        // The checks below dereference the item, so a null must end the test here.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->identifier, c.identifier);
        EXPECT_EQ(item->commandId, c.commandId);
        EXPECT_EQ(Title(item), c.shownTitle);
        EXPECT_EQ(item->titleAtom != ASAtomNull, c.titleAtom);
        // A new item carries one reference for its maker. Putting it in a menu adds none.
        EXPECT_EQ(item->refCount, 1);
    }
    EXPECT_EQ(VqAVMenuItemGetName(NewItem("x", "")), ASAtomNull) << "an empty name has no atom";
    EXPECT_EQ(VqAVMenuItemGetName(nullptr), ASAtomNull);
    // A menu needs both a title and a name, and a null for either one gives no menu.
    EXPECT_EQ(VqAVMenuNew(nullptr, "n", nullptr), nullptr);
    EXPECT_EQ(VqAVMenuNew("t", nullptr, nullptr), nullptr);
}

// Inserts by several kinds of index and checks that the item order, the native entries and the
// parent links agree after the last one. It then checks that a repeated insertion changes neither
// menu.
TEST_F(Menus, InsertingKeepsTheNativeEntriesInStep)
{
    AVMenu menu = VqAVMenuNew("Tools", "FakeTools", nullptr);
    AVMenu sub = VqAVMenuNew("More", "FakeMore", nullptr);
    AVMenuItem a = NewItem("A", "A");
    AVMenuItem b = NewItem("B", "B");
    AVMenuItem sep = NewItem("-", "");
    AVMenuItem first = NewItem("First", "First");
    AVMenuItem more = NewItem("More", "More", -1, sub);
    AVMenuItem tail = NewItem("Tail", "Tail");
    // The title is longer than a native entry keeps: of the 80 characters, 63 reach the entry, as
    // the expected texts show.
    const std::string longTitle(80, 'x');
    AVMenuItem wide = NewItem(longTitle.c_str(), "Wide");

    EXPECT_EQ(VqAVMenuAddMenuItem(menu, a, 9999), a);
    EXPECT_EQ(VqAVMenuAddMenuItem(menu, b, 5), b) << "an index past the end appends";
    // The entries are A, B at this point. The separator at 1 gives A, separator, B, and First at 0
    // then moves A to 1 and the separator to 2. The -1 and 9999 that follow append, so More lands
    // at 4 and Tail at 5.
    VqAVMenuAddMenuItem(menu, sep, 1);
    VqAVMenuAddMenuItem(menu, first, 0);
    VqAVMenuAddMenuItem(menu, more, -1);
    VqAVMenuAddMenuItem(menu, tail, 9999);
    VqAVMenuAddMenuItem(menu, wide, 9999);
    EXPECT_EQ(EntryTexts(menu), (std::vector<std::string>{"First", "A", "<separator>", "B", "More", "Tail",
                                                           std::string(63, 'x')}));
    // The entry of an item that has a submenu is a popup. Index 4 is where More ended up.
    EXPECT_EQ(menu->native[4].kind, AVMenuEntry::Kind::Popup);
    EXPECT_EQ(menu->native[1].commandId, a->commandId);
    EXPECT_EQ(VqAVMenuGetMenuItemIndex(menu, sep), 2);
    EXPECT_EQ(VqAVMenuItemGetParentMenu(a), menu);
    EXPECT_EQ(VqAVMenuGetParentMenuItem(sub), more);
    EXPECT_EQ(a->refCount, 1) << "inserting does not count";

    // A new title changes the record only: the entry keeps its text.
    VqAVMenuItemSetTitle(a, "Renamed");
    EXPECT_EQ(Title(a), "Renamed");
    EXPECT_EQ(menu->native[1].text, "A");

    // The same item again, here or in another listed menu, changes nothing.
    AVMenu other = VqAVMenuNew("Other", "FakeOther", nullptr);
    VqAVAppAddMenu(menu, 9999);
    VqAVAppAddMenu(other, 9999);
    // The call answers the item although nothing was inserted, so its result does not tell whether
    // the item moved. The counts and the index below do.
    EXPECT_EQ(VqAVMenuAddMenuItem(menu, b, 0), b);
    EXPECT_EQ(VqAVMenuAddMenuItem(other, b, 0), b);
    EXPECT_EQ(VqAVMenuGetNumMenuItems(menu), 7);
    EXPECT_EQ(VqAVMenuGetNumMenuItems(other), 0);
    EXPECT_EQ(VqAVMenuGetMenuItemIndex(menu, b), 3);

    EXPECT_EQ(VqAVMenuAddMenuItem(nullptr, b, 0), nullptr);
    EXPECT_EQ(VqAVMenuAddMenuItem(menu, nullptr, 0), nullptr);
    // With seven items, 7 is one past the end. Insertion takes such an index as an append, but a
    // lookup answers null.
    EXPECT_EQ(VqAVMenuAcquireMenuItemByIndex(menu, 7), nullptr);
    EXPECT_EQ(VqAVMenuAcquireMenuItemByIndex(menu, 0), first);
    // Acquiring adds a reference for the caller, so the count goes from the 1 of creation to 2.
    EXPECT_EQ(first->refCount, 2);
}

// Copies single items first and then a menu with a submenu. It checks what a copy shares with its
// source, such as procedures, client data, name and owner, and what it must have for itself, such
// as its identifier, its place in a menu and its submenu.
TEST_F(Menus, CopiesDrawNewIdentifiersUnlessTheCommandIsFixed)
{
    int runs = 0;
    ASBool enabled = false;
    AVMenu sub = VqAVMenuNew("Sub", "FakeSub", &app);
    AVMenuItem leaf = NewItem("Leaf", "Leaf");
    VqAVMenuAddMenuItem(sub, leaf, 9999);
    AVMenu menu = VqAVMenuNew("Menu", "FakeMenu", &app);
    // This item is given a key so that the accelerator count taken below can show that copying it
    // adds no second entry.
    AVMenuItem plain = VqAVMenuItemNewWithCommand("Plain", "Plain", nullptr, 'p', 0x04, nullptr, &app, -1);
    AVMenuItem fixed = NewItem("Print", "Print", 57607);
    AVMenuItem parent = NewItem("Sub", "Parent", -1, sub);
    for (AVMenuItem item : {plain, fixed, parent})
        VqAVMenuAddMenuItem(menu, item, 9999);
    VqAVMenuItemSetExecuteProc(plain, &CountRun, &runs);
    VqAVMenuItemSetComputeEnabledProc(plain, &Answer, &enabled);
    // Taken after the item with the key was made and before the copy, so any entry added by
    // copying would change it.
    const std::size_t accelerators = ui.accelerators.size();

    AVMenuItem copy = VqAVMenuItemCopy(plain);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->identifier, plain->identifier);
    // The source uses its identifier as its command, so the copy must use its own new one. Had it
    // kept the old number, one command would stand for two items.
    EXPECT_EQ(copy->commandId, copy->identifier);
    EXPECT_EQ(Title(copy), "Plain");
    EXPECT_EQ(copy->execute, plain->execute);
    EXPECT_EQ(copy->executeData, &runs);
    // The local is false, so this answer shows that the enabled procedure and its data were copied
    // too. Without a procedure the item would count as enabled.
    EXPECT_FALSE(VqAVMenuItemIsEnabled(copy));
    EXPECT_EQ(copy->parentMenu, nullptr);
    EXPECT_EQ(ui.accelerators.size(), accelerators) << "a copy has no shortcut";
    EXPECT_EQ(VqAVMenuItemCopy(fixed)->commandId, 57607u);

    AVMenu menuCopy = VqAVMenuCopy(menu);
    ASSERT_NE(menuCopy, nullptr);
    EXPECT_EQ(MenuTitle(menuCopy), "Menu");
    EXPECT_EQ(VqAVMenuGetName(menuCopy), VqAVMenuGetName(menu));
    EXPECT_EQ(menuCopy->owner, &app);
    ASSERT_EQ(VqAVMenuGetNumMenuItems(menuCopy), 3);
    // A count of zero does not destroy an item. It stays alive as long as it sits in the menu, and
    // the lines below go on using its neighbours.
    EXPECT_EQ(menuCopy->items[0]->refCount, 0) << "the copy's own reference was released";
    EXPECT_EQ(menuCopy->items[1]->commandId, 57607u);
    AVMenu subCopy = menuCopy->items[2]->submenu;
    ASSERT_NE(subCopy, nullptr);
    // The submenu is copied as well, not shared, since a menu can be the submenu of just one item.
    // The copied submenu must point back to the copied holder and not to the original.
    EXPECT_NE(subCopy, sub);
    EXPECT_EQ(subCopy->parentItem, menuCopy->items[2]);
    EXPECT_EQ(EntryTexts(subCopy), (std::vector<std::string>{"Leaf"}));
    EXPECT_EQ(VqAVMenuCopy(nullptr), nullptr);
    EXPECT_EQ(VqAVMenuItemCopy(nullptr), nullptr);
}

// Builds three levels, with menu holding Outer, sub holding Inner and subsub holding Deep.
// Removing the top menu must reach the lowest one, while removing a single item must leave that
// item's submenu alive.
TEST_F(Menus, RemovingAMenuTakesItsItemsAndSubmenusAndItsPlaceInTheList)
{
    AVMenu menu = VqAVMenuNew("Menu", "FakeMenu", nullptr);
    AVMenu sub = VqAVMenuNew("Sub", "FakeSub", nullptr);
    AVMenu subsub = VqAVMenuNew("SubSub", "FakeSubSub", nullptr);
    VqAVMenuAddMenuItem(subsub, NewItem("Deep", "Deep"), 0);
    VqAVMenuAddMenuItem(sub, NewItem("Inner", "Inner", -1, subsub), 0);
    VqAVMenuAddMenuItem(menu, NewItem("Outer", "Outer", -1, sub), 0);
    AVMenuItem keep = NewItem("Keep", "Keep");
    VqAVMenuAddMenuItem(menu, keep, 9999);
    VqAVAppAddMenu(menu, 9999);
    // Shows that the nested item can be found while its menu is listed, so that the null after the
    // removal means something.
    ASSERT_NE(VqAVAppGetMenuItemByName("Deep"), nullptr);

    // An item goes alone: its submenu stays, no longer with a parent.
    AVMenu loose = VqAVMenuNew("Loose", "FakeLoose", nullptr);
    AVMenuItem holder = NewItem("Holder", "Holder", -1, loose);
    VqAVMenuAddMenuItem(menu, holder, 9999);
    // Removing the item also takes out its native entry, which is why the texts are compared as
    // well as the count.
    VqAVMenuItemRemove(holder);
    EXPECT_EQ(VqAVMenuGetNumMenuItems(menu), 2);
    EXPECT_EQ(EntryTexts(menu), (std::vector<std::string>{"Outer", "Keep"}));
    EXPECT_EQ(VqAVMenuGetParentMenuItem(loose), nullptr);
    EXPECT_EQ(VqAVMenuItemGetParentMenu(holder), nullptr) << "a removed item is no item";

    // Removal does not wait for the reference counts: the items still hold the reference they were
    // made with and go all the same.
    VqAVMenuRemove(menu);
    EXPECT_EQ(VqAVAppGetNumMenus(), 0);
    EXPECT_EQ(VqAVAppGetMenuItemByName("Deep"), nullptr);
    for (AVMenu gone : {menu, sub, subsub})
        EXPECT_FALSE(app.Menus().IsMenu(gone));
    EXPECT_EQ(VqAVMenuGetNumMenuItems(menu), 0) << "a stale handle is no menu";
    EXPECT_EQ(VqAVMenuItemIsMarked(keep), 0);
    // Both handles went with the menu above. Removing them a second time must do nothing, as a
    // plug-in may still keep them.
    VqAVMenuRemove(menu);
    VqAVMenuItemRemove(keep);
    // An item that was never put in a menu can be removed too.
    AVMenuItem lone = NewItem("Lone", "Lone");
    VqAVMenuItemRemove(lone);
    EXPECT_FALSE(app.Menus().IsItem(lone));
}

// Follows a command along two ways: directly from an item, and by number through the frame's
// command table. The direct way works for an unlisted menu, but the table finds an item only once
// its menu is in the application's list.
TEST_F(Menus, CommandsReachTheirItemsAndFixedCommandsTheirHandlers)
{
    int runs = 0;
    ASBool enabled = true;
    ASBool marked = true;
    AVMenu menu = VqAVMenuNew("Menu", "FakeMenu", nullptr);
    AVMenuItem plain = NewItem("Plain", "Plain");
    AVMenuItem bare = NewItem("Bare", "Bare");
    AVMenuItem print = NewItem("Print", "Print", 57607);
    AVMenu sub = VqAVMenuNew("Sub", "FakeSub", nullptr);
    AVMenuItem holder = NewItem("Sub", "Holder", -1, sub);
    AVMenuItem nested = NewItem("Nested", "Nested");
    // This item is one level down, so running it by number further on shows that the search goes
    // into submenus.
    VqAVMenuAddMenuItem(sub, nested, 0);
    for (AVMenuItem item : {plain, bare, print, holder})
        VqAVMenuAddMenuItem(menu, item, 9999);
    VqAVMenuItemSetExecuteProc(plain, &CountRun, &runs);
    VqAVMenuItemSetExecuteProc(print, &CountRun, &runs);
    VqAVMenuItemSetExecuteProc(nested, &CountRun, &runs);
    VqAVMenuItemSetComputeEnabledProc(plain, &Answer, &enabled);
    VqAVMenuItemSetComputeMarkedProc(plain, &Answer, &marked);
    std::vector<ASInt32> printed;
    // The handler notes its command in one list while the procedures raise a counter. The two
    // together tell which way an execution took.
    ASSERT_TRUE(app.AppFrame().Commands().Bind(57607, 57607, [&](ASInt32 id) { printed.push_back(id); }));

    // Executing: a menu-range command runs the procedure, a fixed command
    // its handler and never the procedure.
    // 21000 is the ribbon's first element, not a menu item.
    AVMenuItem ribbon = NewItem("Ribbon", "Ribbon", 21000);
    VqAVMenuItemSetExecuteProc(ribbon, &CountRun, &runs);
    // The first function tells which commands belong to the ribbon, here just 21000, and the
    // second runs them. The id lands in the same list as the print command, so the order of the
    // two can be checked.
    app.AppFrame().Commands().SetRibbonCommands(
        {[](ASInt32 id) { return id == 21000; }, [&](ASInt32 id) { printed.push_back(id); }, {}});
    // The plain item raises the counter to 1. Print and the ribbon item have the counting
    // procedure too, but their commands go to the handlers, and the bare item has nothing to run.
    VqAVMenuItemExecute(plain);
    VqAVMenuItemExecute(print);
    VqAVMenuItemExecute(bare);
    VqAVMenuItemExecute(ribbon);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(printed, (std::vector<ASInt32>{57607, 21000}));

    // Commands come through the list: an unlisted menu's items are not found.
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_FALSE(commands.Execute(static_cast<ASInt32>(plain->identifier)));
    VqAVAppAddMenu(menu, 9999);
    // This run and the nested one take the counter from 1 to 3.
    EXPECT_TRUE(commands.Execute(static_cast<ASInt32>(plain->identifier)));
    EXPECT_TRUE(commands.Execute(static_cast<ASInt32>(nested->identifier)));
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(commands.Execute(static_cast<ASInt32>(holder->identifier))) << "an item with a submenu is no command";

    // Update: enabled without a procedure, the check only with one.
    AVCommandUI state = commands.Update(static_cast<ASInt32>(bare->identifier));
    EXPECT_TRUE(state.enabled);
    EXPECT_FALSE(state.setChecked);
    state = commands.Update(static_cast<ASInt32>(plain->identifier));
    EXPECT_TRUE(state.enabled);
    // One field says whether the check mark is to be set at all and the other gives its value. An
    // item whose procedure answers no must therefore still report the first as true, as the second
    // update below shows.
    EXPECT_TRUE(state.setChecked && state.checked);
    // The procedures read these locals at the time of the call, so the next update sees the change
    // without setting them again.
    enabled = false;
    marked = false;
    state = commands.Update(static_cast<ASInt32>(plain->identifier));
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.setChecked && !state.checked);
    EXPECT_FALSE(commands.Execute(static_cast<ASInt32>(plain->identifier))) << "disabled";
    // The count is unchanged, so the disabled item's procedure was not run by the refused command.
    EXPECT_EQ(runs, 3);

    // The slots' answers without procedures, for null, and when one raises.
    EXPECT_TRUE(VqAVMenuItemIsEnabled(bare));
    EXPECT_FALSE(VqAVMenuItemIsMarked(bare));
    EXPECT_EQ(VqAVMenuItemComputeFlag(bare), 1);
    // The answers for null are not alike: it counts as enabled, but not as marked, and its flag is
    // 0 where an item without a procedure gives 1.
    EXPECT_TRUE(VqAVMenuItemIsEnabled(nullptr));
    EXPECT_FALSE(VqAVMenuItemIsMarked(nullptr));
    EXPECT_EQ(VqAVMenuItemComputeFlag(nullptr), 0);
    // The local was set to false further up, so the procedure's 0 replaces the default of 1.
    VqAVMenuItemSetComputeFlagProc(bare, &Answer, &enabled);
    EXPECT_EQ(VqAVMenuItemComputeFlag(bare), 0);
    // An enabled procedure that raises counts as a no. The direct question and the command update
    // must both give that answer without letting the exception out.
    VqAVMenuItemSetComputeEnabledProc(bare, &Throws, nullptr);
    EXPECT_FALSE(VqAVMenuItemIsEnabled(bare));
    EXPECT_FALSE(commands.Update(static_cast<ASInt32>(bare->identifier)).enabled);
    VqAVAppNoOp();
}

// First checks how a key and its modifier bits become a table entry, then how items made with a
// key add to the frame's table, and last what happens when the new table is refused.
TEST_F(Menus, ShortcutsExtendTheFramesKeyTable)
{
    struct Case {
        const char* name;
        char key;
        ASUns16 modifiers;
        ASUns8 flags;
        // The key expected in the entry. Letters are stored in upper case, so 'k' and 'K' give the
        // same key, while '+' stays as it is.
        ASUns16 upper;
    };
    // The bits add up: 0x05 is 0x04 and 0x01 together and gives Control with Shift. The bits 0x02,
    // 0x04 and 0x10 each lead to Control.
    const Case cases[] = {
        {"no modifier", 'k', 0x00, kAVAccelVirtKey, 'K'},
        {"0x01 is Shift", 'k', 0x01, kAVAccelVirtKey | kAVAccelShift, 'K'},
        {"0x04 is Control", 'k', 0x04, kAVAccelVirtKey | kAVAccelControl, 'K'},
        {"0x05 is Control and Shift", 'k', 0x05, kAVAccelVirtKey | kAVAccelControl | kAVAccelShift, 'K'},
        {"0x02 is Control", 'K', 0x02, kAVAccelVirtKey | kAVAccelControl, 'K'},
        {"0x10 is Control, never Alt", '+', 0x10, kAVAccelVirtKey | kAVAccelControl, '+'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Making an entry does not touch the table. That is why exactly two entries are expected
        // once the two items below exist.
        const AVAccelerator entry = CVqAVAppFrame::MakeAccelerator(20100, c.key, c.modifiers);
        EXPECT_EQ(entry.flags, c.flags);
        EXPECT_EQ(entry.key, c.upper);
        EXPECT_EQ(entry.command, 20100);
    }

    // Both items ask for the same key and modifier. Each gets its own entry, in the order of
    // making, with its command rather than its identifier, so the second one carries the fixed
    // 33013.
    AVMenuItem run = VqAVMenuItemNewWithCommand("Run", "Run", nullptr, 'r', 0x04, nullptr, nullptr, -1);
    AVMenuItem zoom = VqAVMenuItemNewWithCommand("Zoom", "Zoom", nullptr, 'r', 0x04, nullptr, nullptr, 33013);
    ASSERT_EQ(ui.accelerators.size(), 2u) << "the same key twice is not checked";
    EXPECT_EQ(ui.accelerators[0].command, run->commandId);
    EXPECT_EQ(ui.accelerators[1].command, 33013);
    EXPECT_EQ(app.AppFrame().Accelerators(), ui.accelerators);

    // A table the toolkit refuses leaves the old one; the item is made all the same.
    ui.acceleratorsTaken = false;
    AVMenuItem refused = VqAVMenuItemNewWithCommand("Other", "Other", nullptr, 'o', 0, nullptr, nullptr, -1);
    EXPECT_NE(refused, nullptr);
    // The refused entry is not kept on the frame's side either, so its table still matches the one
    // the toolkit holds.
    EXPECT_EQ(app.AppFrame().Accelerators().size(), 2u);
    // Removing an item leaves its key.
    VqAVMenuItemRemove(run);
    EXPECT_EQ(app.AppFrame().Accelerators().size(), 2u);
    (void)zoom;
}

TEST_F(Menus, TheIdentifierRangeEndsBeforeTheRibbonsAndThenRefuses)
{
    AVMenuItem last = nullptr;
    // No item is removed, so a thousand of them take 20000 to 20999 and leave the range empty. The
    // last one made must hold its final number.
    for (int i = 0; i < 1000; ++i)
        last = NewItem("x", "x");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->identifier, 20999u);
    EXPECT_EQ(NewItem("x", "x"), nullptr);
    EXPECT_EQ(NewItem("x", "x", 57607), nullptr) << "a fixed command needs an identifier too";
    // A copy draws an identifier of its own and therefore fails as a new item does.
    EXPECT_EQ(VqAVMenuItemCopy(last), nullptr);
    // Zero is the answer of a used-up range, so a caller must check for it before taking the
    // number as an id.
    EXPECT_EQ(app.AppFrame().Commands().MenuItemIds().Next(), 0);
    EXPECT_EQ(app.AppFrame().Commands().RibbonIds().Next(), 21000) << "the ribbon's range is its own";
    EXPECT_EQ(app.AppFrame().Commands().RouteOf(21000), AVCommandRoute::RibbonElement);
}

TEST_F(Menus, DestroyedItemsGiveTheirIdentifiersBackForMenusRebuiltOverAndOver)
{
    // A plug-in's drop-down menu replaced again and again, as profile menus
    // are: a new menu with a submenu, shown, then the old one removed.
    AVMenu shown = nullptr;
    std::vector<ASUns32> identifiers;
    // Each round makes five items, so 2000 rounds need 10000 identifiers out of a range of 1000.
    // If removed items kept theirs, the range would be used up after 200 rounds and the assertion
    // below would fail at round 200.
    for (int i = 0; i < 2000; ++i) {
        const AVMenu profiles = VqAVMenuNew("Profiles", "Test:Profiles", nullptr);
        for (const char* title : {"One", "Two", "Three"})
            VqAVMenuAddMenuItem(profiles, NewItem(title, "Test:Profile"), 0);
        const AVMenu menu = VqAVMenuNew("Menu", ("Test:Menu:" + std::to_string(i)).c_str(), nullptr);
        VqAVMenuAddMenuItem(menu, NewItem("Manage", "Test:Manage"), 0);
        const AVMenuItem apply = VqAVMenuAddMenuItem(menu, NewItem("Apply", "Test:Apply", -1, profiles), 1);
        // Creation answers null when no identifier is left, and inserting a null item gives null
        // again, so this one check notices the end of the range.
        ASSERT_NE(apply, nullptr) << "rebuild " << i;
        // The new menu is listed before the old one goes, so two sets of five items exist for a
        // moment. That makes ten identifiers, 20000 to 20009, and explains the limit of 20010
        // below.
        VqAVAppAddMenu(menu, 0);
        if (shown)
            VqAVMenuRemove(shown);
        shown = menu;
        // The last round clears what the first one stored, so the checks after the loop are made
        // on items that are still alive.
        if (i == 0 || i == 1999) {
            identifiers.clear();
            for (ASInt32 k = 0; k < VqAVMenuGetNumMenuItems(profiles); ++k)
                identifiers.push_back(VqAVMenuAcquireMenuItemByIndex(profiles, k)->identifier);
        }
    }
    // Two menus' worth of ids at most are in use, the lowest drawn again.
    for (const ASUns32 id : identifiers)
        EXPECT_LT(id, 20010u);
    // One menu with five items is left, so at least five of the ten lowest numbers are free again.
    EXPECT_LT(app.AppFrame().Commands().MenuItemIds().Next(), 20010);
    EXPECT_EQ(app.AppFrame().Commands().RouteOf(static_cast<ASInt32>(identifiers[0])), AVCommandRoute::MenuItem);
    EXPECT_NE(app.Menus().FindItemById(identifiers[0]), nullptr) << "the id reaches the item that holds it now";
}

TEST_F(Menus, TheListFindsMenusAndLeafItemsByName)
{
    AVMenu a = VqAVMenuNew("A", "FakeA", nullptr);
    AVMenu b = VqAVMenuNew("B", "FakeB", nullptr);
    AVMenu c = VqAVMenuNew("C is a long title", "FakeC", nullptr);
    // The answer is the length of the title and not an index or a flag: "A" gives 1 and "C is a
    // long title" gives 17. A refused menu gives 0, as the submenu at the end shows.
    EXPECT_EQ(VqAVAppAddMenu(a, 9999), 1);
    EXPECT_EQ(VqAVAppAddMenu(b, 9999), 1);
    EXPECT_EQ(VqAVAppAddMenu(c, 0), 17);
    EXPECT_EQ(VqAVAppGetNumMenus(), 3);
    // The third menu was put in at 0, so the order is c, a, b.
    EXPECT_EQ(VqAVAppGetMenuByIndex(0), c);
    EXPECT_EQ(VqAVAppGetMenuByIndex(2), b);
    EXPECT_EQ(VqAVAppGetMenuByIndex(3), nullptr);
    EXPECT_EQ(VqAVAppGetMenuByIndex(-1), nullptr);
    EXPECT_EQ(VqAVAppGetMenuIndex(a), 1);
    // Menus match by name: an unlisted menu of a listed name is found there.
    AVMenu twin = VqAVMenuNew("Twin", "FakeA", nullptr);
    EXPECT_EQ(VqAVAppGetMenuIndex(twin), 1);
    EXPECT_EQ(VqAVAppGetMenuByName("FakeA"), a);
    // Finding a menu by name hands out a reference, which takes the count from 1 to 2.
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(VqAVAppGetMenuByName("Nothing"), nullptr);

    // Only leaf items are found by name; a submenu's holder is searched through.
    AVMenu sub = VqAVMenuNew("Sub", "FakeSub", nullptr);
    AVMenuItem leaf = NewItem("Leaf", "Shared");
    VqAVMenuAddMenuItem(sub, leaf, 0);
    VqAVMenuAddMenuItem(b, NewItem("Holder", "Holder", -1, sub), 0);
    EXPECT_EQ(VqAVAppGetMenuItemByName("Holder"), nullptr);
    // The item sits in a submenu of a listed menu. The search passes through the holder, although
    // the holder's own name finds nothing.
    EXPECT_EQ(VqAVAppGetMenuItemByName("Shared"), leaf);
    EXPECT_EQ(leaf->refCount, 2);
    // A submenu is not listed.
    EXPECT_EQ(VqAVAppAddMenu(sub, 0), 0);
    EXPECT_EQ(VqAVAppGetNumMenus(), 3);
}

// Checks the menu the host makes for itself, with the fixed order, names, titles and commands of
// its six items. Plug-ins look these items up by name, so a changed name would leave them without
// the item.
TEST_F(Menus, TheGlobalMenuHoldsTheSixSelectionCommands)
{
    app.CreateGlobalMenu();
    AVMenu global = VqAVAppGetMenuByIndex(0);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(MenuTitle(global), "GlobalMenu");
    EXPECT_EQ(global->nameAtom, VqASAtomFromString("GlobalMenu"));
    // The host keeps no reference of its own on the menu or its items. Fetching the menu by index
    // just above did not add one either.
    EXPECT_EQ(global->refCount, 0);
    struct Row {
        const char* name;
        const char* title;
        ASUns32 command;
    };
    const Row rows[] = {
        {"Selection:SelectAll", "Select &All", 57642}, {"Selection:DeselectAll", "D&eselect All", 57632},
        {"Selection:Cut", "Cu&t", 57635},               {"Selection:Copy", "&Copy", 57634},
        {"Selection:Paste", "&Paste", 57637},           {"Selection:Delete", "&Delete", 33105},
    };
    ASSERT_EQ(VqAVMenuGetNumMenuItems(global), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        AVMenuItem item = global->items[static_cast<std::size_t>(i)];
        EXPECT_EQ(item->nameAtom, VqASAtomFromString(rows[i].name));
        EXPECT_EQ(Title(item), rows[i].title);
        EXPECT_EQ(item->commandId, rows[i].command);
        EXPECT_EQ(item->refCount, 0);
        // This lookup adds a reference to the item, so it has to come after the check that the
        // count is zero.
        EXPECT_EQ(VqAVAppGetMenuItemByName(rows[i].name), item);
    }
    // A plug-in's copy of a host item keeps its command.
    AVMenuItem copy = VqAVMenuItemCopy(VqAVAppGetMenuItemByName("Selection:Copy"));
    EXPECT_EQ(copy->commandId, 57634u);
    EXPECT_EQ(Title(copy), "&Copy");
}

// Tries the ways in which a menu or item could end up in two places or inside itself. Removing a
// menu destroys what hangs below it, so a second place would mean destroying something twice or
// walking in a circle.
TEST_F(Menus, MenusStayATreeAndAreDestroyedOnce)
{
    // Listed twice, or removed while another menu of its name is listed,
    // a menu must still leave the list exactly when it is destroyed.
    AVMenu menu = VqAVMenuNew("Menu", "FakeMenu", nullptr);
    VqAVAppAddMenu(menu, 9999);
    VqAVAppAddMenu(menu, 0);
    EXPECT_EQ(VqAVAppGetNumMenus(), 1);
    AVMenu first = VqAVMenuNew("First", "FakeSame", nullptr);
    AVMenu second = VqAVMenuNew("Second", "FakeSame", nullptr);
    VqAVAppAddMenu(first, 9999);
    VqAVAppAddMenu(second, 9999);
    // The other menu has the same name and stands earlier in the list. Removal must go by the menu
    // itself, since a search by name would take out the wrong one and leave a destroyed menu
    // listed.
    VqAVMenuRemove(second);
    ASSERT_EQ(VqAVAppGetNumMenus(), 2);
    EXPECT_EQ(VqAVAppGetMenuByIndex(1), first);

    // An item sits in one menu, listed or not.
    AVMenu loose1 = VqAVMenuNew("L1", "FakeL1", nullptr);
    AVMenu loose2 = VqAVMenuNew("L2", "FakeL2", nullptr);
    AVMenuItem item = NewItem("Item", "Item");
    VqAVMenuAddMenuItem(loose1, item, 0);
    EXPECT_EQ(VqAVMenuAddMenuItem(loose2, item, 0), item);
    // The item was refused although neither menu is listed, so the check cannot rest on a search
    // through the application's list.
    EXPECT_EQ(VqAVMenuGetNumMenuItems(loose2), 0);
    VqAVMenuRemove(loose1);
    VqAVMenuRemove(loose2);

    // A menu is the submenu of one item, and never of an item inside itself.
    AVMenu sub = VqAVMenuNew("Sub", "FakeSub", nullptr);
    AVMenuItem holder = NewItem("Holder", "Holder", -1, sub);
    ASSERT_NE(holder, nullptr);
    // The submenu is bound when its holder is made, before that holder sits in any menu. A second
    // holder is therefore refused at once.
    EXPECT_EQ(NewItem("Again", "Again", -1, sub), nullptr);
    // A circle is refused with null, unlike an item that already has a place, which is answered
    // with the item itself.
    EXPECT_EQ(VqAVMenuAddMenuItem(sub, holder, 0), nullptr);
    AVMenu inner = VqAVMenuNew("Inner", "FakeInner", nullptr);
    AVMenuItem innerHolder = NewItem("Inner", "InnerHolder", -1, inner);
    VqAVMenuAddMenuItem(sub, innerHolder, 0);
    // Here the circle is longer: holder has sub, sub has the inner holder, and that one has inner.
    // The check must follow the parents all the way up and not just look at the direct submenu.
    EXPECT_EQ(VqAVMenuAddMenuItem(inner, holder, 0), nullptr);
    VqAVMenuAddMenuItem(menu, holder, 0);
    // Removing the submenu on its own clears its holder.
    VqAVMenuRemove(sub);
    EXPECT_EQ(holder->submenu, nullptr);
    // The holder outlives its submenu and keeps its entry in the menu, now with nothing below it.
    EXPECT_EQ(menu->native[0].item, holder);
    // Shutdown empties the list; the address sanitizer holds the rest.
    app.Menus().RemoveAll();
    EXPECT_EQ(VqAVAppGetNumMenus(), 0);
}

TEST_F(Menus, PopupsShowListedMenusAndTrackedOnesAnswerTheirItem)
{
    AVMenu menu = VqAVMenuNew("Menu", "FakeMenu", nullptr);
    AVMenuItem item = NewItem("Item", "Item");
    VqAVMenuAddMenuItem(menu, item, 0);
    EXPECT_EQ(VqAVMenuDoPopUp(menu, 10, 20), 0);
    EXPECT_TRUE(ui.popUps.empty()) << "an unlisted menu shows nothing";
    VqAVAppAddMenu(menu, 9999);
    EXPECT_EQ(VqAVMenuDoPopUp(menu, 70000, -5), 0);
    ASSERT_EQ(ui.popUps.size(), 1u);
    EXPECT_EQ(ui.popUps[0].menu, menu);
    // 70000 less 65536 leaves 4464. The -5 fits into a signed 16-bit value and comes through
    // unchanged.
    EXPECT_EQ(ui.popUps[0].x, 4464) << "screen points are 16-bit";
    EXPECT_EQ(ui.popUps[0].y, -5);

    ui.trackAnswer = static_cast<ASInt32>(item->commandId);
    EXPECT_EQ(app.Menus().TrackPopup(menu, 1, 2), item);
    ui.trackAnswer = 0;
    EXPECT_EQ(app.Menus().TrackPopup(menu, 1, 2), nullptr);

    const std::vector<AVMenuEntry> copy = menu->BuildOwnerDrawnCopy();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].text, "Item");
    EXPECT_EQ(copy[0].commandId, item->commandId);
}

TEST_F(Menus, APlugInRefusedInItsSetUpLeavesNoMenuBehind)
{
    app.CreateGlobalMenu();
    AVMenu global = VqAVAppGetMenuByIndex(0);
    // The journal starts after the host's own menu was made, so rolling back must spare that menu
    // and its six items.
    app.Registries().BeginJournal();
    AVMenu own = VqAVMenuNew("Own", "FakeOwn", nullptr);
    VqAVAppAddMenu(own, 9999);
    // This item goes into the host's menu and not into the plug-in's own. Rolling back has to take
    // it out by itself, as removing the plug-in's menu would not reach it.
    VqAVMenuAddMenuItem(global, NewItem("Extra", "Extra"), 9999);
    app.Registries().RollBackJournal();
    EXPECT_EQ(VqAVAppGetNumMenus(), 1);
    EXPECT_EQ(VqAVMenuGetNumMenuItems(global), 6);
    EXPECT_EQ(VqAVAppGetMenuItemByName("Extra"), nullptr);
}

}  // namespace
