// The ribbon's registry through the viewer table, as plug-ins use it, over
// the kit's ribbon model: atoms unique per container, index clamping, search
// order, the command routing of the range 21000 to 22000, sub items, groups,
// galleries, images, accelerators, the bounded id range and the state kept
// between runs.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/host/HostSupport.h"

namespace {

using namespace vq::hft;
using vq::ui::KitClass;
using vq::ui::KitElement;

ASAtom A(const char* text) { return VqASAtomFromString(text); }

// The handle a plug-in holds is the address of the kit element, so K and H convert by a cast and
// keep no table.
KitElement* K(AVRibbonKitElement e) { return reinterpret_cast<KitElement*>(e); }
AVRibbonKitElement H(KitElement* e) { return reinterpret_cast<AVRibbonKitElement>(e); }

// Reads the answer when it is asked for, so the variable behind data has to live as long as the
// element may be updated.
ASBool Answer(void* data) { return *static_cast<ASBool*>(data); }
// Counts its calls through data, which tells a command that ran from one that was merely looked
// up.
ASBool Count(void* data)
{
    ++*static_cast<int*>(data);
    return true;
}
// Raises the core's own exception, while ThrowsOther raises one the core does not define. Both
// have to be caught before they leave the ribbon.
ASBool Throws(void*) { throw CVqException::FromCode(kVqErrInternalError); }
ASBool ThrowsOther(void*) { throw std::runtime_error("plug-in failure"); }

// Wraps the viewer table's ribbon calls so the tests can name categories, panels and elements by
// plain strings. Calls go through the table as a plug-in's would, while the results are read from
// the records and the kit behind them.
class Ribbon : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        bar = VqAVAppGetRibbonBar();
    }
    // Elements a call refused stay the test's: they go here.
    void TearDown() override
    {
        // Runs over everything made, whether or not it was placed. Destroy leaves placed elements
        // to the kit and passes over those already gone, so nothing is freed twice.
        for (AVRibbonKitElement e : made)
            VqAVRibbonButtonDestroy(e);
    }
    AVRibbonKitElement Keep(AVRibbonKitElement e)
    {
        made.push_back(e);
        return e;
    }
    std::vector<AVRibbonKitElement> made;

    AVRibbonBar bar = nullptr;
    // Bound to the application's own ribbon, so that the tests can look at state the table does
    // not give out.
    CVqAVRibbonBar& ribbon = app.AppFrame().Ribbon();

    AVRibbonCategory Category(const char* name, const char* title) { return VqAVRibbonAddCategory(bar, A(name), title); }
    // Uses the name both as the atom and as the title, so PanelTitles can be compared with the
    // names given here. The index -1 appends.
    AVRibbonPanel Panel(const char* category, const char* name, ASInt32 index = -1)
    {
        return VqAVRibbonInsertPanel(index, bar, A(category), A(name), name, nullptr);
    }
    // The id -1 draws the next one from the ribbon's range. Since each button is kept for
    // TearDown, a call that refuses it does not leak it.
    AVRibbonKitElement Button(const char* text, ASInt32 id = -1)
    {
        return Keep(VqAVRibbonButtonNew(text, false, id));
    }
    AVRibbonElement Place(const char* category, const char* panel, const char* name, AVRibbonKitElement kit,
                          ASInt32 index = -1)
    {
        return VqAVRibbonInsertPanelElement(index, bar, A(category), A(panel), A(name), kit);
    }
    // Reads the titles from the kit rather than from the records, so it shows the order the user
    // sees. The category must exist, as its record is followed without a check.
    std::vector<std::string> PanelTitles(const char* category)
    {
        std::vector<std::string> titles;
        for (const auto& p : VqAVRibbonGetCategory(bar, A(category))->kit->Panels())
            titles.push_back(p->Title());
        return titles;
    }
    // The panel's texts in the kit's order. As with PanelTitles, the category and the panel have
    // to be there.
    std::vector<std::string> ElementTexts(const char* category, const char* panel)
    {
        std::vector<std::string> texts;
        for (const auto& e : VqAVRibbonGetPanel(bar, A(category), A(panel))->kit->Elements())
            texts.push_back(e->Text());
        return texts;
    }
};

TEST_F(Ribbon, CategoriesAreUniqueByAtomAndByTitle)
{
    ASSERT_NE(bar, nullptr);
    AVRibbonCategory home = Category("Test:Home", "Home");
    ASSERT_NE(home, nullptr);
    // The atom is looked up before the title is considered, so a plug-in that adds its category
    // twice gets the first one back and cannot rename it by accident.
    EXPECT_EQ(Category("Test:Home", "Another title"), home) << "the same atom answers the record, unchanged";
    EXPECT_EQ(home->kit->Title(), "Home");
    EXPECT_EQ(Category("Test:Other", "Home"), nullptr) << "a title in use is refused";
    EXPECT_EQ(VqAVRibbonGetCategory(bar, A("Test:Home")), home);
    EXPECT_EQ(VqAVRibbonGetCategory(bar, A("Test:Missing")), nullptr);
    // Passes the address of another object as the bar, standing for a handle the ribbon did not
    // give out.
    EXPECT_EQ(VqAVRibbonGetCategory(reinterpret_cast<AVRibbonBar>(&ui), A("Test:Home")), nullptr)
        << "only the main frame's bar is answered";
    // The repeated atom and the refused title have both left no record.
    EXPECT_EQ(ribbon.Categories().size(), 1u);
}

TEST_F(Ribbon, PanelIndexesClampAsTheKitDid)
{
    Category("Test:Cat", "Cat");
    for (const char* name : {"P1", "P2", "P3"})
        ASSERT_NE(Panel("Test:Cat", name), nullptr);
    AVRibbonPanel late = Panel("Test:Cat", "Late", 99);
    ASSERT_NE(late, nullptr);
    // With P1 to P3 present, 99 is brought down to 2, the position of the last panel, so P3 moves
    // to 3. Panel elements do not follow this rule and append instead.
    EXPECT_EQ(VqAVRibbonPanelGetIndex(late), 2) << "an index past the end goes before the last panel";
    EXPECT_EQ(PanelTitles("Test:Cat"), (std::vector<std::string>{"P1", "P2", "Late", "P3"}));
    // The atom is matched before the index is looked at, so asking for position 0 does not move
    // the panel.
    EXPECT_EQ(Panel("Test:Cat", "Late", 0), late) << "an atom in use answers its panel where it is";
    ASSERT_NE(Panel("Test:Cat", "First", 0), nullptr);
    ASSERT_NE(Panel("Test:Cat", "Negative", -7), nullptr) << "a negative index appends, as -1 does";
    EXPECT_EQ(PanelTitles("Test:Cat"), (std::vector<std::string>{"First", "P1", "P2", "Late", "P3", "Negative"}));
    EXPECT_EQ(Panel("Test:Missing", "P"), nullptr);

    // Into a category without panels an index past the end appends.
    Category("Test:Empty", "Empty");
    AVRibbonPanel only = Panel("Test:Empty", "Only", 5);
    ASSERT_NE(only, nullptr);
    // With no last panel to go before, the clamped position is 0.
    EXPECT_EQ(VqAVRibbonPanelGetIndex(only), 0);
    // A null panel answers -1, the same as no position.
    EXPECT_EQ(VqAVRibbonPanelGetIndex(nullptr), -1);
}

TEST_F(Ribbon, PanelElementsAppendPastTheEndAndRefuseATakenAtom)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    struct Case {
        const char* name;
        ASInt32 index;
        std::vector<std::string> after;
    };
    // The rows build on one another, so their order matters: with D, A, B, C in place, index 2
    // puts E between A and B. Both 99 and -7 append here.
    const Case cases[] = {
        {"A", -1, {"A"}},
        {"B", -1, {"A", "B"}},
        {"C", 99, {"A", "B", "C"}},
        {"D", 0, {"D", "A", "B", "C"}},
        {"E", 2, {"D", "A", "E", "B", "C"}},
        {"F", -7, {"D", "A", "E", "B", "C", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVRibbonElement e = Place("Test:Cat", "Panel", c.name, Button(c.name), c.index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ElementTexts("Test:Cat", "Panel"), c.after);
        // The record's index has to match the position in the kit; records and kit elements are
        // kept in step on each insertion.
        EXPECT_EQ(VqAVRibbonElementGetIndex(e),
                  std::find(c.after.begin(), c.after.end(), c.name) - c.after.begin());
    }

    // A taken atom: nothing is added and the kit element stays the caller's,
    // who may destroy it.
    AVRibbonKitElement spare = Button("Spare");
    // The record is refused before the kit is given the element, which is why the spare is still
    // free and can be destroyed.
    EXPECT_EQ(Place("Test:Cat", "Panel", "A", spare), nullptr);
    EXPECT_EQ(ElementTexts("Test:Cat", "Panel").size(), 6u);
    EXPECT_FALSE(K(spare)->IsPlaced());
    VqAVRibbonButtonDestroy(spare);
    EXPECT_FALSE(KitElement::IsLive(K(spare)));

    // Unknown panels, and an element placed twice, are refused.
    AVRibbonKitElement other = Button("Other");
    // The failed call must not mark the element as placed, or the next line could not place it.
    EXPECT_EQ(Place("Test:Cat", "Missing", "X", other), nullptr);
    EXPECT_NE(Place("Test:Cat", "Panel", "X", other), nullptr);
    Panel("Test:Cat", "Second");
    // The kit owns an element once it is placed, and a second place would give it two owners.
    EXPECT_EQ(Place("Test:Cat", "Second", "X", other), nullptr) << "one element, one place";
    // Destroying a placed element leaves it to the kit.
    VqAVRibbonButtonDestroy(other);
    // The handle is still good because the panel, not the caller, now decides when the element
    // goes.
    EXPECT_TRUE(KitElement::IsLive(K(other)));
}

TEST_F(Ribbon, SearchesTakeTheFirstCategoryAndGoDepthFirst)
{
    // Both categories use the same panel atom, and below it the same element atom and command id.
    // Atoms need to be unique within their own container only.
    for (const char* cat : {"Test:One", "Test:Two"}) {
        Category(cat, cat);
        Panel(cat, "AVRibbon:Panel:Tools");
    }
    AVRibbonElement one = Place("Test:One", "AVRibbon:Panel:Tools", "AVRibbon:Panel:Tools:Hand", Button("Hand", 33093));
    AVRibbonElement two = Place("Test:Two", "AVRibbon:Panel:Tools", "AVRibbon:Panel:Tools:Hand", Button("Hand", 33093));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // With the whole path given, the two equal atoms are told apart.
    EXPECT_EQ(VqAVRibbonGetPanelElement(bar, A("Test:One"), A("AVRibbon:Panel:Tools"), A("AVRibbon:Panel:Tools:Hand")),
              one);
    EXPECT_EQ(VqAVRibbonGetPanelElement(bar, A("Test:Two"), A("AVRibbon:Panel:Tools"), A("AVRibbon:Panel:Tools:Hand")),
              two);
    // An id alone is ambiguous here, and the search stops at the first category that has it.
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, 33093, false), one);

    // A sub item is searched after its element and before the next element.
    AVRibbonElement split = Place("Test:One", "AVRibbon:Panel:Tools", "Split", Button("Split", 500));
    // Sub and Later share the id 600. The order of the search is Hand, Split, Sub, Later, so the
    // sub item is met before its parent's neighbour.
    AVRibbonElement sub = VqAVRibbonElementAddSubItem(split, A("Sub"), Button("Sub", 600));
    AVRibbonElement later = Place("Test:One", "AVRibbon:Panel:Tools", "Later", Button("Later", 600));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, 600, false), sub);
    EXPECT_EQ(VqAVRibbonGetPanelElement(bar, A("Test:One"), A("AVRibbon:Panel:Tools"), A("Sub")), nullptr)
        << "the panel's top-level list only";
    EXPECT_EQ(ribbon.FindSubItemByName(A("Sub"), split), sub);
    // Goes the other way, from the kit element back to its record, and has to look below the top
    // level to find a sub item.
    EXPECT_EQ(ribbon.FindElementByKitElement(K(reinterpret_cast<AVRibbonKitElement>(sub->kit))), sub);
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, 4242, false), nullptr);
}

TEST_F(Ribbon, CommandStatesFollowTheRecordsProcedures)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    // Their addresses are handed to Answer as data, so both must stay in scope for the updates
    // below.
    ASBool yes = 1, no = 0;
    struct Case {
        const char* name;
        bool execute;
        AVRibbonProc enabled;
        void* enabledData;
        AVRibbonProc marked;
        void* markedData;
        bool wantEnabled;
        bool wantSetChecked;
        bool wantChecked;
    };
    // Without an execute procedure a command is disabled whatever compute-enabled answers; with
    // one it is enabled unless compute-enabled says no or fails. setChecked tells whether
    // compute-marked was asked and checked is its answer, so "marked answers no" gives true and
    // false, while a missing procedure gives false and false. A marking that fails counts as a no.
    const Case cases[] = {
        {"no procedure at all", false, nullptr, nullptr, nullptr, nullptr, false, false, false},
        {"no execute: disabled whatever compute-enabled says", false, Answer, &yes, nullptr, nullptr, false, false,
         false},
        {"no execute: compute-marked is still asked", false, nullptr, nullptr, Answer, &yes, false, true, true},
        {"execute alone stays enabled", true, nullptr, nullptr, nullptr, nullptr, true, false, false},
        {"execute, enabled answers yes", true, Answer, &yes, nullptr, nullptr, true, false, false},
        {"execute, enabled answers no", true, Answer, &no, nullptr, nullptr, false, false, false},
        {"marked answers no", true, nullptr, nullptr, Answer, &no, true, true, false},
        {"a raising compute-enabled disables", true, Throws, nullptr, nullptr, nullptr, false, false, false},
        {"a compute-enabled failing otherwise disables", true, ThrowsOther, nullptr, nullptr, nullptr, false, false,
         false},
        {"a raising compute-marked unchecks", true, nullptr, nullptr, Throws, nullptr, true, true, false},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVRibbonElement e = Place("Test:Cat", "Panel", c.name, Button(c.name));
        ASSERT_NE(e, nullptr);
        const ASInt32 id = static_cast<ASInt32>(e->commandId);
        // The range is what leads a command to the ribbon's procedures, so an id outside it would
        // make the checks below say nothing about them.
        ASSERT_GE(id, 21000);
        ASSERT_LE(id, 22000);
        if (c.execute)
            VqAVRibbonElementSetExecuteProc(e, Count, &runs);
        VqAVRibbonElementSetComputeEnabledProc(e, c.enabled, c.enabledData);
        VqAVRibbonElementSetComputeMarkedProc(e, c.marked, c.markedData);
        // Update asks the two compute procedures but must not run the command; the count of runs
        // at the end proves it.
        const AVCommandUI state = app.AppFrame().Commands().Update(id);
        EXPECT_EQ(state.enabled, c.wantEnabled);
        EXPECT_EQ(state.setChecked, c.wantSetChecked);
        EXPECT_EQ(state.checked, c.wantChecked);
    }
    // An id of the range that no element carries is left to the table.
    EXPECT_FALSE(app.AppFrame().Commands().Update(21999).enabled);
    EXPECT_FALSE(app.AppFrame().Commands().Execute(21999));
    // Neither the updates nor the refused Execute reached a procedure.
    EXPECT_EQ(runs, 0);
}

TEST_F(Ribbon, CommandsRunTheirElementAndSurviveARaisingProcedure)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    int runs = 0;
    AVRibbonElement counted = Place("Test:Cat", "Panel", "Counted", Button("Counted"));
    VqAVRibbonElementSetExecuteProc(counted, Count, &runs);
    AVRibbonElement raising = Place("Test:Cat", "Panel", "Raising", Button("Raising"));
    VqAVRibbonElementSetExecuteProc(raising, Throws, nullptr);
    AVRibbonElement failing = Place("Test:Cat", "Panel", "Failing", Button("Failing"));
    VqAVRibbonElementSetExecuteProc(failing, ThrowsOther, nullptr);

    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_TRUE(commands.Execute(static_cast<ASInt32>(counted->commandId)));
    EXPECT_EQ(runs, 1);
    // The frame's handler comes back; the program goes on.
    RibbonExecuteCommand(ribbon, raising->commandId);
    RibbonExecuteCommand(ribbon, failing->commandId);
    // True means that the command was found and its procedure was called, not that the procedure
    // succeeded.
    EXPECT_TRUE(commands.Execute(static_cast<ASInt32>(raising->commandId)));
    EXPECT_TRUE(commands.Execute(static_cast<ASInt32>(counted->commandId)));
    // The counted command ran once before the failures and once after, so a raising procedure does
    // not spoil those of other elements.
    EXPECT_EQ(runs, 2);

    // Removing the procedure disables the command again.
    VqAVRibbonElementSetExecuteProc(counted, nullptr, nullptr);
    // An element without an execute procedure is disabled, and the table does not run a disabled
    // command.
    EXPECT_FALSE(commands.Execute(static_cast<ASInt32>(counted->commandId)));
    EXPECT_EQ(runs, 2);
}

// A kit button whose drop-down refuses every item, as a kit out of memory.
class RefusingButton : public KitElement {
public:
    // Given a fixed id, so it does not draw from the ribbon's range.
    RefusingButton() : KitElement(KitClass::Button, 777, "Refusing") {}
    void AddSubItem(KitElement*) override { throw std::bad_alloc(); }
};

TEST_F(Ribbon, SubItemsHangOnlyBelowButtonsAndRollBackOnAFailure)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    // A check box is a proper panel element, so it gets a record, yet it has no drop-down to hang
    // items in.
    AVRibbonElement check = Place("Test:Cat", "Panel", "Check", Keep(VqAVRibbonCheckBoxNew("Check", -1)));
    ASSERT_NE(check, nullptr);
    AVRibbonKitElement item = Button("Item");
    EXPECT_EQ(VqAVRibbonElementAddSubItem(check, A("Item"), item), nullptr) << "a check box is no button";
    // The refusal left the item free, and the same item is used for the button next.
    EXPECT_FALSE(K(item)->IsPlaced());

    AVRibbonElement button = Place("Test:Cat", "Panel", "Button", Button("Button"));
    AVRibbonElement sub = VqAVRibbonElementAddSubItem(button, A("Item"), item);
    ASSERT_NE(sub, nullptr);
    // A new record starts without procedures, so its command stays disabled until an execute
    // procedure is set.
    EXPECT_EQ(sub->execute, nullptr);
    EXPECT_EQ(sub->computeEnabled, nullptr);
    EXPECT_EQ(sub->computeMarked, nullptr);
    EXPECT_EQ(sub->dropDown, nullptr);
    EXPECT_EQ(sub->extra, nullptr);
    // The command id is taken from the kit element when the record is made.
    EXPECT_EQ(sub->commandId, static_cast<ASUns32>(K(item)->Id()));
    // No duplicate check by atom below a button.
    EXPECT_NE(VqAVRibbonElementAddSubItem(button, A("Item"), Button("Again")), nullptr);
    // Panels and button groups refuse an atom they already hold; a button's drop-down takes it, so
    // a lookup by atom finds the first.
    EXPECT_EQ(button->subElements.size(), 2u);
    // An element cannot go below itself, nor twice.
    EXPECT_EQ(VqAVRibbonElementAddSubItem(button, A("Self"), H(button->kit)), nullptr);
    EXPECT_EQ(VqAVRibbonElementAddSubItem(button, A("Twice"), item), nullptr);
    EXPECT_EQ(button->subElements.size(), 2u);

    // The kit fails: the new record goes again and the element stays the
    // caller's.
    auto* refusing = new RefusingButton();
    AVRibbonElement host = Place("Test:Cat", "Panel", "Refusing", H(refusing));
    ASSERT_NE(host, nullptr);
    AVRibbonKitElement orphan = Button("Orphan");
    EXPECT_EQ(VqAVRibbonElementAddSubItem(host, A("Orphan"), orphan), nullptr);
    // Record and kit item have to appear together or not at all. A record left after the failure
    // would point to an element that the caller is free to destroy.
    EXPECT_TRUE(host->subElements.empty());
    EXPECT_EQ(ribbon.FindSubItemByName(A("Orphan"), host), nullptr);
    EXPECT_FALSE(K(orphan)->IsPlaced());
    VqAVRibbonButtonDestroy(orphan);
    EXPECT_FALSE(KitElement::IsLive(K(orphan)));
}

TEST_F(Ribbon, RemovingAllSubItemsDropsTheirRecords)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonElement button = Place("Test:Cat", "Panel", "Button", Button("Button"));
    AVRibbonElement first = VqAVRibbonElementAddSubItem(button, A("First"), Button("First"));
    // Placed one level deeper, so the removal has to drop records below the button's direct items
    // as well.
    AVRibbonElement nested = VqAVRibbonElementAddSubItem(first, A("Nested"), Button("Nested"));
    ASSERT_NE(nested, nullptr);
    int runs = 0;
    VqAVRibbonElementSetExecuteProc(first, Count, &runs);
    // Taken now because the record is gone after the removal and must not be read then.
    const ASUns32 firstId = first->commandId;

    VqAVRibbonButtonRemoveAllSubItems(button);
    EXPECT_TRUE(button->kit->SubItems().empty());
    EXPECT_TRUE(button->subElements.empty());
    // The dropped records are refused, not read (AddressSanitizer watches).
    EXPECT_EQ(VqAVRibbonElementAddSubItem(first, A("More"), Button("More")), nullptr);
    EXPECT_EQ(VqAVRibbonReplaceElement(first, A("Nested"), Button("New")), nullptr);
    EXPECT_EQ(VqAVRibbonElementGetIndex(first), -1);
    EXPECT_EQ(VqAVRibbonElementGetIndex(nested), -1);
    // Setting a procedure on a dropped record does nothing; the count of runs below stays at 0.
    VqAVRibbonElementSetExecuteProc(first, Count, &runs);
    // The id has left the search along with its record, so a late command message finds no element
    // to run.
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, firstId, false), nullptr);
    EXPECT_FALSE(app.AppFrame().Commands().Execute(static_cast<ASInt32>(firstId)));
    EXPECT_EQ(runs, 0);

    // The button takes new items afterwards.
    AVRibbonElement fresh = VqAVRibbonElementAddSubItem(button, A("Fresh"), Button("Fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ribbon.FindSubItemByName(A("Fresh"), button), fresh);

    // Items the kit holds without records stay: the call has no record to go by.
    AVRibbonElement direct = Place("Test:Cat", "Panel", "Direct", Button("Direct"));
    // Hangs the item in the kit directly and so bypasses the registry, leaving an item that no
    // record knows.
    direct->kit->AddSubItem(K(Button("Kit item")));
    VqAVRibbonButtonRemoveAllSubItems(direct);
    EXPECT_EQ(direct->kit->SubItems().size(), 1u);
}

TEST_F(Ribbon, ReplacingPutsTheNewElementInTheRecordsPlace)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    Place("Test:Cat", "Panel", "Before", Button("Before"));
    AVRibbonElement record = Place("Test:Cat", "Panel", "Target", Button("Target"));
    Place("Test:Cat", "Panel", "After", Button("After"));
    AVRibbonElement child = VqAVRibbonElementAddSubItem(record, A("Child"), Button("Child"));
    ASSERT_NE(child, nullptr);
    const ASUns32 id = record->commandId;
    // Kept just to ask whether it is still live; the element it points to is deleted by the
    // replacement.
    KitElement* old = record->kit;

    AVRibbonKitElement replacement = Button("Replacement");
    // The answer is the old record with a new kit element in it, so handles a plug-in holds to the
    // record stay good.
    EXPECT_EQ(VqAVRibbonSetPanelElement(bar, A("Test:Cat"), A("Panel"), A("Target"), replacement), record);
    EXPECT_EQ(ElementTexts("Test:Cat", "Panel"), (std::vector<std::string>{"Before", "Replacement", "After"}));
    EXPECT_EQ(record->kit, K(replacement));
    // The replacement came with an id of its own, but the record's id wins, and commands already
    // tied to it go on working.
    EXPECT_EQ(record->commandId, id) << "the record keeps its command id";
    EXPECT_FALSE(KitElement::IsLive(old)) << "the kit deleted the element it replaced";
    EXPECT_TRUE(record->subElements.empty()) << "the records of the old element's items went with it";
    // The handle to the dropped child is stale now and is answered like an unknown one.
    EXPECT_EQ(VqAVRibbonElementGetIndex(child), -1);

    // Without a record of the atom the call adds.
    EXPECT_NE(VqAVRibbonSetPanelElement(bar, A("Test:Cat"), A("Panel"), A("New"), Button("New")), nullptr);
    EXPECT_EQ(ElementTexts("Test:Cat", "Panel").back(), "New");

    // A sub item is replaced itself, even when an element before it carries
    // the same command id.
    AVRibbonElement twin = Place("Test:Cat", "Panel", "Twin", Button("Twin", 800), 0);
    AVRibbonElement split = Place("Test:Cat", "Panel", "Split", Button("Split"));
    AVRibbonElement item = VqAVRibbonElementAddSubItem(split, A("Item"), Button("Item", 800));
    AVRibbonKitElement newItem = Button("New item", 801);
    // The target is found by its atom below the given parent. Finding it by the id 800 would
    // replace the twin.
    EXPECT_EQ(VqAVRibbonReplaceElement(split, A("Item"), newItem), item);
    EXPECT_EQ(item->kit, K(newItem));
    EXPECT_EQ(split->kit->SubItems().front().get(), K(newItem));
    EXPECT_EQ(twin->kit->Text(), "Twin") << "the twin with the same id stays";
    // Unlike VqAVRibbonSetPanelElement, this call does not add when the atom is missing.
    EXPECT_EQ(VqAVRibbonReplaceElement(split, A("Missing"), Button("X")), nullptr);
}

TEST_F(Ribbon, AcceleratorsGiveControlAndShiftButNeverAlt)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonElement e = Place("Test:Cat", "Panel", "E", Button("E"));
    struct Case {
        const char* name;
        char key;
        ASUns16 modifiers;
        ASUns8 flags;
        ASUns16 keyCode;
    };
    // Bit 0x01 gives Shift, and 0x02, 0x04 and 0x10 give Control, so 0x05 = 0x04 + 0x01 gives
    // both. Letters are stored as capitals, 'k' as 'K', because the entry holds a virtual key and
    // not a character; the digit stays as it is.
    const Case cases[] = {
        {"0x05 is Control and Shift", 'k', 0x05, kAVAccelVirtKey | kAVAccelControl | kAVAccelShift, 'K'},
        {"0x02 is Control, not Alt", 'q', 0x02, kAVAccelVirtKey | kAVAccelControl, 'Q'},
        {"0x10 is Control too", 'Z', 0x10, kAVAccelVirtKey | kAVAccelControl, 'Z'},
        {"0x01 is Shift", '7', 0x01, kAVAccelVirtKey | kAVAccelShift, '7'},
        {"no modifier", 'x', 0, kAVAccelVirtKey, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VqAVRibbonElementAddAccelerator(e, c.key, c.modifiers), 1);
        const AVAccelerator& added = ui.accelerators.back();
        EXPECT_EQ(added.flags, c.flags);
        EXPECT_EQ(added.key, c.keyCode);
        // An accelerator entry keeps the command in 16 bits, so the id is cut to its low half
        // before comparing.
        EXPECT_EQ(added.command, e->commandId & 0xFFFF);
    }
    EXPECT_EQ(ui.accelerators.size(), std::size(cases));
    // A table the windows refuse leaves the old one.
    ui.acceleratorsTaken = false;
    EXPECT_EQ(VqAVRibbonElementAddAccelerator(e, 'y', 0), 0);
    // The new entry is added for good only after the windows have taken the table, so a refusal
    // leaves the count as it was.
    EXPECT_EQ(app.AppFrame().Accelerators().size(), std::size(cases));
    EXPECT_EQ(VqAVRibbonElementAddAccelerator(nullptr, 'y', 0), 0);
}

TEST_F(Ribbon, IdsComeFromTheRibbonRangeUntilItIsUsedUp)
{
    AVRibbonKitElement a = Button("A");
    AVRibbonKitElement b = Button("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Ids are drawn one after another.
    EXPECT_EQ(K(b)->Id(), K(a)->Id() + 1);
    AVRibbonKitElement fixed = Button("Fixed", 33093);
    EXPECT_EQ(K(fixed)->Id(), 33093);
    // C follows B directly although Fixed was made between them.
    EXPECT_EQ(K(Button("C"))->Id(), K(b)->Id() + 1) << "an explicit id does not move the counter";
    AVRibbonKitElement font = Keep(VqAVRibbonFontComboBoxNew(0, 0, 0, 100));
    ASSERT_NE(font, nullptr);
    // The button C took B's id plus one, so the font box gets plus two.
    EXPECT_EQ(K(font)->Id(), K(b)->Id() + 2) << "a font box always takes the next id";

    // Used up: elements that need an id are refused; explicit ids still go.
    CVqAVCommandIdRange& ids = app.AppFrame().Commands().RibbonIds();
    // Draws until 0 comes back, which is the sign that the range is used up.
    while (ids.Draw()) {
    }
    // Null instead of an element without an id, whose command could not be told from others.
    EXPECT_EQ(VqAVRibbonButtonNew("Late", false, -1), nullptr);
    EXPECT_EQ(VqAVRibbonFontComboBoxNew(0, 0, 0, 100), nullptr);
    EXPECT_EQ(VqAVRibbonCheckBoxNew("Late", -1), nullptr);
    // 21500 lies within the range itself; an explicit id is taken as given, without asking the
    // counter.
    EXPECT_NE(Button("Explicit", 21500), nullptr);
}

TEST_F(Ribbon, ImagesGoIntoTheCategoryOfAPlacedElement)
{
    const AVIconRec icons[] = {{sizeof(AVIconRec), "hand", nullptr, 0},
                               {sizeof(AVIconRec), nullptr, "<svg xmlns='http://www.w3.org/2000/svg'/>", 0}};
    const AVRibbonImagesRec list{sizeof(AVRibbonImagesRec), icons, 2};
    AVRibbonKitElement loose = Button("Loose");
    // Images are held in lists that belong to the category. An element that is not placed has no
    // list to go into, and the call answers 0.
    EXPECT_EQ(VqAVRibbonElementAddSmallImage(loose, &list, 0), 0) << "an element not on the ribbon has no category";
    // The refused call leaves the index at -1, which stands for no image.
    EXPECT_EQ(K(loose)->SmallImage(), -1);

    AVRibbonCategory cat = Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonElement e = Place("Test:Cat", "Panel", "E", loose);
    struct Case {
        const char* name;
        bool large;
        bool gallery;
        ASInt32 index;
        ASUns8 result;
        vq::ui::KitImage image;
    };
    // The two kinds of call differ for an index outside the list of two: an element gets a blank
    // image and the answer 1, while a gallery refuses it with 0 and adds nothing.
    const Case cases[] = {
        {"an icon by name", false, false, 0, 1, {"hand", ""}},
        {"an icon as SVG text", true, false, 1, 1, {"", "<svg xmlns='http://www.w3.org/2000/svg'/>"}},
        {"past the list: a blank image", false, false, 2, 1, {}},
        {"a negative index: a blank image too", true, false, -3, 1, {}},
        {"a gallery's image past the list is refused", false, true, 2, 0, {}},
        {"a gallery's negative image is refused", true, true, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::ui::KitImageList& images = c.large ? cat->kit->LargeImages() : cat->kit->SmallImages();
        // The count before the call is also the position the new image will take, and it is used
        // for both checks below.
        const int before = images.Count();
        ASUns8 result = 0;
        if (c.gallery)
            result = c.large ? VqAVRibbonPaletteButtonAddLargeImage(H(e->kit), &list, c.index)
                             : VqAVRibbonPaletteButtonAddSmallImage(H(e->kit), &list, c.index);
        else
            result = c.large ? VqAVRibbonElementAddLargeImage(H(e->kit), &list, c.index)
                             : VqAVRibbonElementAddSmallImage(H(e->kit), &list, c.index);
        EXPECT_EQ(result, c.result);
        if (!c.result) {
            EXPECT_EQ(images.Count(), before);
            continue;
        }
        ASSERT_EQ(images.Count(), before + 1);
        EXPECT_EQ(*images.At(before), c.image);
        // The element keeps a position in the category's list, not the image, so that position has
        // to be the one just added.
        EXPECT_EQ(c.large ? e->kit->LargeImage() : e->kit->SmallImage(), before);
    }
    // The size field is compared with this build's record; a list of another size is refused
    // before its icons are read.
    const AVRibbonImagesRec wrongSize{4, icons, 2};
    EXPECT_EQ(VqAVRibbonElementAddSmallImage(H(e->kit), &wrongSize, 0), 0);
    EXPECT_EQ(VqAVRibbonElementAddSmallImage(H(e->kit), nullptr, 0), 0);
}

// A split button that shows the tool chosen last: a label heads its drop-
// down, and its caption and images change after it was placed.
TEST_F(Ribbon, APlacedButtonChangesItsCaptionImagesAndKeyTipsAndTakesALabel)
{
    const AVIconRec icons[] = {{sizeof(AVIconRec), "hand", nullptr, 0}, {sizeof(AVIconRec), "note", nullptr, 0}};
    const AVRibbonImagesRec list{sizeof(AVRibbonImagesRec), icons, 2};
    AVRibbonKitElement loose = Button("Rectangle");
    EXPECT_EQ(VqAVRibbonElementGetImageIndex(loose, 0), -1);
    // An index on its own means nothing without the category's list, so it is not stored for
    // later.
    VqAVRibbonElementSetImageIndex(loose, 0, 0);
    EXPECT_EQ(K(loose)->SmallImage(), -1) << "not placed: no category list to point into";

    AVRibbonCategory cat = Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonElement split = Place("Test:Cat", "Panel", "Split", loose);
    ASSERT_NE(split, nullptr);
    // A label is made without an id argument and serves as a heading in the drop-down.
    AVRibbonKitElement label = VqAVRibbonLabelNew("Drawing Tools");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(K(label)->Class(), KitClass::Label);
    AVRibbonElement heading = VqAVRibbonElementAddSubItem(split, A("Split:Label"), label);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(K(label)->Text(), "Drawing Tools");

    ASSERT_EQ(VqAVRibbonElementAddSmallImage(loose, &list, 0), 1);
    // The position the first icon received. Adding the second moves the button on to base + 1
    // while the first image stays in the list, which is what makes switching back possible.
    const ASInt32 base = VqAVRibbonElementGetImageIndex(loose, 0);
    ASSERT_EQ(VqAVRibbonElementAddSmallImage(loose, &list, 1), 1);
    EXPECT_EQ(VqAVRibbonElementGetImageIndex(loose, 0), base + 1);
    VqAVRibbonElementSetImageIndex(loose, 0, base);
    EXPECT_EQ(VqAVRibbonElementGetImageIndex(loose, 0), base);
    // The count is the first position past the end, so this tests the exact border.
    VqAVRibbonElementSetImageIndex(loose, 0, cat->kit->SmallImages().Count());
    EXPECT_EQ(VqAVRibbonElementGetImageIndex(loose, 0), base) << "a position past the list is refused";
    // -1 is let through although it is no position, since it is the way to take an image off. The
    // second argument chooses the list: 0 for small images, 1 for large.
    VqAVRibbonElementSetImageIndex(loose, 1, -1);
    EXPECT_EQ(VqAVRibbonElementGetImageIndex(loose, 1), -1) << "no large image";

    VqAVRibbonElementSetText(loose, "Oval");
    EXPECT_EQ(K(loose)->Text(), "Oval");
    VqAVRibbonElementSetText(nullptr, "Oval");
    VqAVRibbonElementSetText(loose, nullptr);
    // A null text empties the caption and does not leave the old one standing.
    EXPECT_EQ(K(loose)->Text(), "");

    VqAVRibbonElementSetKeyTip(loose, "W", "D");
    EXPECT_EQ(K(loose)->KeyTip(), "W");
    EXPECT_EQ(K(loose)->MenuKeyTip(), "D");
    // Both tips are set in one call, so a null clears its tip and does not mean that it stays
    // unchanged.
    VqAVRibbonElementSetKeyTip(loose, nullptr, nullptr);
    EXPECT_EQ(K(loose)->KeyTip(), "");
    EXPECT_EQ(K(loose)->MenuKeyTip(), "");
    VqAVRibbonElementSetKeyTip(nullptr, "W", nullptr);

    // A button whose face only drops its list down, and back.
    EXPECT_TRUE(K(loose)->DefaultCommand());
    VqAVRibbonButtonSetDefaultCommand(loose, 0);
    EXPECT_FALSE(K(loose)->DefaultCommand());
    VqAVRibbonButtonSetDefaultCommand(loose, 1);
    EXPECT_TRUE(K(loose)->DefaultCommand());
    VqAVRibbonButtonSetDefaultCommand(nullptr, 0);
}

// Fills the gallery as a plug-in would when its drop-down opens: one group with one icon replaces
// what was there. The gallery's handle comes in as data. The icon and the list live on this
// function's stack, so the gallery has to make its own copy of them.
ASBool Refill(void* data)
{
    auto* gallery = static_cast<AVRibbonKitElement>(data);
    const AVIconRec icon{sizeof(AVIconRec), "note", nullptr, 0};
    const AVRibbonImagesRec list{sizeof(AVRibbonImagesRec), &icon, 1};
    const char* names[] = {"Refilled"};
    const ASInt32 sizes[] = {1};
    return VqAVRibbonPaletteButtonSetItems(gallery, &list, names, sizes, 1);
}

TEST_F(Ribbon, GalleriesTakeGroupsAndRefillBeforeTheyOpen)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonKitElement gallery = Keep(VqAVRibbonPaletteButtonNew("Stamps", -1));
    AVRibbonElement record = Place("Test:Cat", "Panel", "Stamps", gallery);
    ASSERT_NE(record, nullptr);

    // Fifteen icons, matching the group sizes 3 + 12 below.
    std::vector<AVIconRec> icons(15, AVIconRec{sizeof(AVIconRec), "hand", nullptr, 0});
    const AVRibbonImagesRec list{sizeof(AVRibbonImagesRec), icons.data(), 15};
    const char* names[] = {"Recently Used", "Collection"};
    const ASInt32 sizes[] = {3, 12};
    EXPECT_EQ(VqAVRibbonPaletteButtonSetItems(gallery, &list, names, sizes, 2), 1);
    EXPECT_EQ(K(gallery)->GroupNames(), (std::vector<std::string>{"Recently Used", "Collection"}));
    EXPECT_EQ(K(gallery)->GroupSizes(), (std::vector<int>{3, 12}));
    AVRibbonImages own = VqAVRibbonPaletteButtonGetImages(gallery);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->count, 15);
    EXPECT_STREQ(own->icons[14].name, "hand");
    // The gallery's own list handed back in is copied before it is emptied.
    EXPECT_EQ(VqAVRibbonPaletteButtonSetItems(gallery, own, names, sizes, 2), 1);
    EXPECT_EQ(K(gallery)->PaletteImages().Count(), 15);
    // Names without sizes are refused, the gallery unchanged.
    EXPECT_EQ(VqAVRibbonPaletteButtonSetItems(gallery, &list, names, nullptr, 2), 0);
    EXPECT_EQ(K(gallery)->GroupNames().size(), 2u);
    EXPECT_EQ(VqAVRibbonPaletteButtonSetItems(Button("Not a gallery"), &list, names, sizes, 2), 0);

    // The drop-down procedure refills the gallery each time it opens; one
    // that raises leaves it as it was and the drop-down goes on.
    VqAVRibbonElementSetDropDownProc(record, Refill, gallery);
    // Stands for the user opening the drop-down: the kit tells the registry, which runs the
    // record's procedure before anything is shown.
    K(gallery)->OnShowPopupMenu();
    EXPECT_EQ(K(gallery)->GroupNames(), (std::vector<std::string>{"Refilled"}));
    EXPECT_EQ(K(gallery)->PaletteImages().Count(), 1);
    VqAVRibbonElementSetDropDownProc(record, Throws, nullptr);
    // The procedure raises before it has changed anything, so the one image from the last refill
    // stays, and the exception does not come out of the kit's call.
    K(gallery)->OnShowPopupMenu();
    EXPECT_EQ(K(gallery)->PaletteImages().Count(), 1);
}

TEST_F(Ribbon, ButtonGroupsTakeButtonsOncePlaced)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonKitElement group = Keep(VqAVRibbonButtonsGroupNew());
    AVRibbonKitElement first = Button("First");
    // The group has no record until it is placed, so there is nowhere to hang the button's record.
    // The button stays free and is used again below.
    EXPECT_EQ(VqAVRibbonButtonsGroupAddButton(group, A("First"), first), nullptr) << "a group never placed";
    ASSERT_NE(Place("Test:Cat", "Panel", "Group", group), nullptr);
    AVRibbonElement added = VqAVRibbonButtonsGroupAddButton(group, A("First"), first);
    ASSERT_NE(added, nullptr);
    // Unlike a button's drop-down, a group takes an atom once and refuses it the second time, as
    // the count of one below confirms.
    EXPECT_EQ(VqAVRibbonButtonsGroupAddButton(group, A("First"), Button("Again")), nullptr);
    EXPECT_EQ(VqAVRibbonButtonsGroupGetButton(group, A("First")), added);
    EXPECT_EQ(VqAVRibbonButtonsGroupGetButton(group, A("Missing")), nullptr);
    EXPECT_EQ(K(group)->SubItems().size(), 1u);

    int runs = 0;
    VqAVRibbonElementSetExecuteProc(added, Count, &runs);
    // Buttons in a group have records like panel elements, so their commands run through the same
    // table.
    EXPECT_TRUE(app.AppFrame().Commands().Execute(static_cast<ASInt32>(added->commandId)));
    EXPECT_EQ(runs, 1);
    // A plain button is no group.
    AVRibbonElement plain = Place("Test:Cat", "Panel", "Plain", Button("Plain"));
    EXPECT_EQ(VqAVRibbonButtonsGroupAddButton(H(plain->kit), A("In"), Button("In")), nullptr);
}

TEST_F(Ribbon, TextsCrossTheTableAsUtf8)
{
    AVRibbonKitElement button = Button("Button");
    // The literal is split in two because a hex escape takes in as many hex digits as follow: in
    // one piece, the b and e of "ber" would become part of \xBC.
    VqAVRibbonElementSetToolTipText(button, "Zoom \xC3\xBC" "ber");
    VqAVRibbonElementSetDescription(button, "Beschreibung");
    EXPECT_EQ(K(button)->ToolTip(), "Zoom \xC3\xBC" "ber");
    EXPECT_EQ(K(button)->Description(), "Beschreibung");
    AVRibbonKitElement check = Keep(VqAVRibbonCheckBoxNew("Check", -1));
    VqAVRibbonCheckBoxSetToolTipText(check, "Tip");
    VqAVRibbonCheckBoxSetDescription(check, nullptr);
    EXPECT_EQ(K(check)->ToolTip(), "Tip");
    // A null description is stored as empty text.
    EXPECT_EQ(K(check)->Description(), "");
    // A null or stale element is passed over.
    VqAVRibbonElementSetToolTipText(nullptr, "Tip");
    VqAVRibbonButtonDestroy(button);
    // The handle was destroyed on the line before. The call has to notice that the element is no
    // longer live before touching it.
    VqAVRibbonElementSetDescription(button, "After");
    VqAVRibbonCheckBoxDestroy(check);
}

TEST_F(Ribbon, AButtonTakesAViewerMenuAsItsDropDown)
{
    AVMenu menu = VqAVMenuNew("Stamps", "Test:Stamps", nullptr);
    AVRibbonKitElement button = Button("Stamps");
    // The flag decides what the face does: true keeps a command of its own beside the drop-down,
    // false makes the face open the menu.
    VqAVRibbonButtonSetMenu(button, menu, true);
    EXPECT_EQ(K(button)->Menu(), menu);
    EXPECT_TRUE(K(button)->DefaultCommand()) << "the flag makes the main part a command of its own";
    EXPECT_TRUE(K(button)->HasDropDown());
    // The menu is the same, so the second call shows that the flag is set anew each time and not
    // merely switched on.
    VqAVRibbonButtonSetMenu(button, menu, false);
    EXPECT_FALSE(K(button)->DefaultCommand());

    // A removed menu and a box are passed over.
    AVRibbonKitElement other = Button("Other");
    // From here on the menu handle is stale, and a button that took it would point at a menu that
    // is gone.
    VqAVMenuRemove(menu);
    VqAVRibbonButtonSetMenu(other, menu, true);
    EXPECT_EQ(K(other)->Menu(), nullptr);
    AVMenu live = VqAVMenuNew("Live", "Test:Live", nullptr);
    AVRibbonKitElement check = Keep(VqAVRibbonCheckBoxNew("Check", -1));
    // The menu is alive this time, so the class of the element is the reason it is passed over.
    VqAVRibbonButtonSetMenu(check, live, true);
    EXPECT_EQ(K(check)->Menu(), nullptr);
    VqAVMenuRemove(live);
}

TEST_F(Ribbon, TheApplicationMenuKeepsItsOwnTree)
{
    // Nothing goes into a menu the standard ribbon has not made yet.
    EXPECT_EQ(VqAVRibbonAddAppMenuElement(bar, A("Test:Row"), Button("Row")), nullptr);
    // The atoms come before the panels: the standard categories and rows are registered under
    // them.
    RibbonInitCategoryAtoms();
    ASSERT_TRUE(ribbon.BuildStandardPanels());
    // The standard ribbon brings rows of its own, so the test measures the growth and does not fix
    // a number.
    const std::size_t rows = ribbon.MainPanel()->Count();
    AVRibbonElement row = VqAVRibbonInsertAppMenuElement(bar, A("Test:Row"), Button("Row", 900), 99);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ribbon.MainPanel()->Count(), static_cast<int>(rows) + 1);
    EXPECT_EQ(ribbon.MainPanel()->Elements().back()->Text(), "Row") << "an index past the end appends";
    // A known atom answers its row, and the new button is not used and stays with the test.
    EXPECT_EQ(VqAVRibbonAddAppMenuElement(bar, A("Test:Row"), Button("Other")), row);
    AVRibbonElement saveAs = VqAVRibbonFindAppMenuElementByName(bar, A("AVRibbon:Main:FileSaveAs"));
    ASSERT_NE(saveAs, nullptr);
    AVRibbonElement copy = VqAVRibbonElementAddSubItem(saveAs, A("Test:SaveCopy"), Button("Save a Copy", 901));
    ASSERT_NE(copy, nullptr);
    // The copy hangs below Save As, not at the top level, so finding it shows that the search goes
    // down into sub items.
    EXPECT_EQ(VqAVRibbonFindAppMenuElementByName(bar, A("Test:SaveCopy")), copy) << "names are searched depth first";
    EXPECT_EQ(VqAVRibbonFindAppMenuElementByID(bar, 901, false), copy);
    EXPECT_EQ(VqAVRibbonFindPanelElementByID(bar, 901, false), nullptr) << "the category tree is another root";
    // An app-menu command runs like any other.
    int runs = 0;
    VqAVRibbonElementSetExecuteProc(copy, Count, &runs);
    // The id 901 lies outside the range 21000 to 22000 and is handled all the same, because the
    // ribbon's handler looks the element up in both trees.
    RibbonExecuteCommand(ribbon, 901);
    EXPECT_EQ(runs, 1);
}

TEST_F(Ribbon, TheStateTheUserLeftComesBackInTheNextRun)
{
    RibbonInitCategoryAtoms();
    ASSERT_TRUE(ribbon.BuildStandardPanels());
    // The View category's position is looked up, so the test does not depend on the order in which
    // the standard categories are built.
    const int view = ribbon.IndexOf(VqAVRibbonGetCategory(bar, gRibbonViewAtom)->kit);
    ribbon.SetActiveCategory(view);
    ribbon.SetMinimized(true);
    ribbon.SaveState();

    // The next run's bar, with its categories built, takes it back.
    hosttest::FakeUi nextUi;
    CVqAVApp next(nextUi);
    CVqAVRibbonBar& again = next.AppFrame().Ribbon();
    ASSERT_TRUE(again.BuildStandardPanels());
    // Building the panels alone does not restore anything; the check makes sure the next lines see
    // the work of LoadState.
    EXPECT_EQ(again.ActiveCategory(), 0);
    again.LoadState();
    // Loading has to come after the categories are built, because the stored category is looked up
    // among those present.
    EXPECT_EQ(again.ActiveCategory(), view);
    EXPECT_TRUE(again.Minimized());

    // A category that is gone leaves the first tab shown.
    vq::sys::Value name;
    // The active category is stored by name and not by position, so it survives a change in the
    // order of the tabs. The value written here names a category that no run builds.
    name.type = vq::sys::ValueType::String;
    name.text = "AVRibbon:Categories:Gone";
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CVqAVRibbonBar::kStateKey, "ActiveCategory", name);
    hosttest::FakeUi thirdUi;
    CVqAVApp third(thirdUi);
    ASSERT_TRUE(third.AppFrame().Ribbon().BuildStandardPanels());
    third.AppFrame().Ribbon().LoadState();
    // The name is not found, so the choice falls back to the first tab instead of an invalid
    // position.
    EXPECT_EQ(third.AppFrame().Ribbon().ActiveCategory(), 0);
}

}  // namespace

TEST_F(Ribbon, ComboBoxesHoldItemsWithFacesAndColourButtonsTheirColour)
{
    Category("Test:Cat", "Cat");
    Panel("Test:Cat", "Panel");
    AVRibbonKitElement combo = Keep(VqAVRibbonComboBoxNew(0, 130, -1));
    ASSERT_NE(Place("Test:Cat", "Panel", "Fonts", combo), nullptr);
    // Only their addresses matter, as two different client data pointers to recognise the items
    // by.
    int first = 0, second = 0;
    // Adding answers the position of the new item, which the later calls use to name it.
    EXPECT_EQ(VqAVRibbonComboBoxAddItem(combo, "Courier", &first), 0);
    EXPECT_EQ(VqAVRibbonComboBoxAddItem(combo, "Z\xC3\xBCrich", &second), 1);
    const AVIconRec doc{sizeof(AVIconRec), "hand", nullptr, 0};
    VqAVRibbonComboBoxSetItemFace(combo, 1, "DejaVu Serif", &doc);
    // Position 7 is past the two items and is passed over without adding one.
    VqAVRibbonComboBoxSetItemFace(combo, 7, "Ignored", nullptr);
    ASSERT_EQ(K(combo)->ComboItems().size(), 2u);
    EXPECT_EQ(K(combo)->ComboItems()[1].face, "DejaVu Serif");
    EXPECT_EQ(K(combo)->ComboItems()[1].image.icon, "hand");
    EXPECT_TRUE(K(combo)->ComboItems()[0].face.empty());

    // Both outputs start with something other than null, so the checks show that the call clears
    // them when nothing is chosen.
    char* text = reinterpret_cast<char*>(1);
    void* data = &first;
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(combo, &text, &data), -1) << "nothing chosen yet";
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(data, nullptr);
    VqAVRibbonComboBoxSelectItem(combo, 1);
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(combo, &text, &data), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Z\xC3\xBCrich");
    // The text is a copy that belongs to the caller, who frees it with the core's own function.
    VqASMemFree(text);
    EXPECT_EQ(data, &second);
    // Either output may be left out, and then no text is made that would have to be freed.
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(combo, nullptr, nullptr), 1);
    // An index past the items chooses none; emptying forgets the choice.
    VqAVRibbonComboBoxSelectItem(combo, 2);
    // The bad index clears the earlier choice of item 1; it does not leave it in place.
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(combo, nullptr, nullptr), -1);
    // Something has to be chosen first, otherwise the emptying would have no choice to forget.
    VqAVRibbonComboBoxSelectItem(combo, 0);
    VqAVRibbonComboBoxRemoveAllItems(combo);
    EXPECT_TRUE(K(combo)->ComboItems().empty());
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(combo, nullptr, nullptr), -1);

    AVRibbonKitElement colour = Keep(VqAVRibbonColorButtonNew("", 0, -1));
    // The colour has to come back exactly as it went in, without its bytes being reordered.
    VqAVRibbonColorButtonSetColor(colour, 0x0057FFFF);
    EXPECT_EQ(VqAVRibbonColorButtonGetColor(colour), 0x0057FFFFu);
    VqAVRibbonColorButtonEnableOtherButton(colour, "Other...");
    EXPECT_EQ(K(colour)->OtherColorText(), "Other...");

    // Elements of another class are left alone.
    AVRibbonKitElement button = Button("Plain");
    // -1 says that nothing was added, as 0 would be the position of a first item.
    EXPECT_EQ(VqAVRibbonComboBoxAddItem(button, "x", nullptr), -1);
    VqAVRibbonColorButtonSetColor(combo, 0x123456);
    // The combo box has ignored the colour set on the line before, and 0 is the answer for an
    // element that has none.
    EXPECT_EQ(VqAVRibbonColorButtonGetColor(combo), 0u);
    EXPECT_EQ(VqAVRibbonColorButtonGetColor(nullptr), 0u);
    EXPECT_EQ(VqAVRibbonComboBoxGetCurItem(nullptr, &text, &data), -1);
}
