// The undo history of a viewer document on real documents: each kind of
// step undone and redone, groups cancelled and begun, the ribbon's Undo and
// Redo lists following the active document, saving emptying both.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/ui/model/VqUiRibbonKit.h"
#include "tests/host/PageViewSupport.h"

namespace hosttest {
namespace {

using namespace vq::hft;

// The step callbacks are plain functions that receive only their data pointer, so they share this
// log. It outlives a test and is therefore cleared in SetUp.
std::vector<std::string> gLog;

// The data is a text ending in a zero. Returning 1 reports success to the history.
ASBool LogUndo(void* data)
{
    gLog.push_back(std::string("undo ") + static_cast<const char*>(data));
    return 1;
}
ASBool LogRedo(void* data)
{
    gLog.push_back(std::string("redo ") + static_cast<const char*>(data));
    return 1;
}
// Nothing is released, because the names are static arrays; the entry only shows when the history
// lets go of a step's data.
void LogFree(void* data) { gLog.push_back(std::string("free ") + static_cast<const char*>(data)); }

// These are arrays and not literals because a step's data is a pointer to non-const. They live as
// long as the program, so a step can hold on to them until it is freed.
char kA[] = "a";
char kB[] = "b";
char kC[] = "c";
char kD[] = "d";

class UndoManagerTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        gLog.clear();
        // The ribbon has to be built before a test asks for its Undo and Redo buttons, since List
        // looks them up by command id.
        RibbonInitCategoryAtoms();
        ASSERT_TRUE(app.AppFrame().Ribbon().BuildStandardPanels());
    }

    CVqAVUndoManager& Undo(CVqAVDoc* d = nullptr) { return (d ? d : doc)->GetUndoManager(); }
    // The titles the ribbon's button lists, oldest first.
    std::vector<std::string> List(int command)
    {
        vq::ui::KitElement* button = app.AppFrame().Ribbon().FindById(command);
        // A missing button gives a list that no test expects, so it cannot pass for a button with
        // an empty list.
        return button ? button->UndoActions() : std::vector<std::string>{"no button"};
    }
    std::vector<std::string> UndoList() { return List(CVqAVUndoManager::kUndoCommand); }
    std::vector<std::string> RedoList() { return List(CVqAVUndoManager::kRedoCommand); }
    // This needs an open group. Without one AddClientStep returns false and the expectation fails.
    void AddClient(char* name) { EXPECT_TRUE(Undo().AddClientStep(&LogUndo, &LogRedo, &LogFree, name)); }

    CosDoc Cos() { return VqPDDocGetCosDoc(doc->GetPDDoc()); }
    CosObj Int(ASInt32 v) { return VqCosNewInteger(Cos(), 0, v); }
    // The array's integers, in order.
    std::vector<ASInt32> Ints(CosObj array)
    {
        std::vector<ASInt32> out;
        for (ASInt32 i = 0; i < VqCosArrayLength(array); ++i)
            out.push_back(VqCosIntegerValue(VqCosArrayGet(array, i)));
        return out;
    }
    // Page widths in page order: which page stands where.
    std::vector<double> Widths()
    {
        std::vector<double> out;
        // Each page is released before the next is acquired. The box is in 16.16 fixed point, so
        // dividing by 65536 gives the width in points.
        for (ASInt32 i = 0; i < VqPDDocGetNumPages(doc->GetPDDoc()); ++i) {
            PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), i);
            ASFixedRect box{};
            VqPDPageGetMediaBox(page, &box);
            out.push_back((box.right - box.left) / 65536.0);
            VqPDPageRelease(page);
        }
        return out;
    }
};

TEST_F(UndoManagerTest, DictionaryEntryStepPutsTheOldValueBackOrRemovesTheKey)
{
    OpenView(UniformPdf(1));
    // Despite its name this is the catalog; any dictionary of the document would do for the step.
    const CosObj info = VqCosDocGetRoot(Cos());
    const ASAtom title = VqASAtomFromString("Title");
    const ASAtom subject = VqASAtomFromString("Subject");
    VqCosDictPut(info, title, VqCosNewString(Cos(), 0, "old", 3));
    ASSERT_TRUE(Undo().BeginGroup("Properties"));
    // Title exists already and Subject does not, so the one group covers both ways back. Each step
    // is recorded before the value is put, while the old state can still be read from the
    // dictionary.
    for (ASAtom key : {title, subject}) {
        const CosObj value = VqCosNewString(Cos(), 0, "new", 3);
        ASSERT_TRUE(Undo().AddCosDictEntryStep(info, key, value));
        VqCosDictPut(info, key, value);
    }
    // A missing key gives an object that is not a string, hence the type check before the text is
    // read. The length comes from the string object, as its bytes need not end in a zero.
    auto text = [&](ASAtom key) {
        const CosObj v = VqCosDictGet(info, key);
        if (VqCosObjGetType(v) != CosString)
            return std::string("(absent)");
        ASInt32 n = 0;
        const char* s = VqCosStringValue(v, &n);
        return std::string(s, static_cast<std::size_t>(n));
    };
    // The second round shows that a step can be undone again after its redo, and that neither
    // direction uses up the values it holds.
    for (int round = 0; round < 2; ++round) {
        Undo().Undo(1);
        EXPECT_EQ(text(title), "old");
        EXPECT_EQ(text(subject), "(absent)") << "a key that was not there goes again";
        EXPECT_FALSE(VqCosDictKnown(info, subject));
        Undo().Redo(1);
        EXPECT_EQ(text(title), "new");
        EXPECT_EQ(text(subject), "new");
    }
}

TEST_F(UndoManagerTest, ArrayStepsUndoAndRedoAtTheirOwnIndexOnly)
{
    OpenView(UniformPdf(1));
    // Equal elements elsewhere in the array are not the step's.
    const CosObj array = VqCosNewArray(Cos(), 0, 4);
    for (ASInt32 v : {7, 5, 7})
        VqCosArrayInsert(array, VqCosArrayLength(array), Int(v));
    ASSERT_TRUE(Undo().BeginGroup("Array"));
    // Append a 7 (the array holds two already), then replace the 5 by a 7.
    const CosObj appended = Int(7);
    // Index -1 records an append: the element will stand at whatever the end is when it is put.
    // The step comes before the change, like the others on Cos objects.
    ASSERT_TRUE(Undo().AddCosEntryStep(array, -1, appended));
    VqCosArrayPut(array, VqCosArrayLength(array), appended);
    const CosObj replacing = Int(7);
    ASSERT_TRUE(Undo().AddCosEntryStep(array, 1, replacing));
    VqCosArrayPut(array, 1, replacing);
    // All four elements now read alike, so undo cannot find its own by value. It has to go by
    // index, last step first: 7,7,7,7 becomes 7,5,7,7 and then 7,5,7.
    ASSERT_EQ(Ints(array), (std::vector<ASInt32>{7, 7, 7, 7}));
    for (int round = 0; round < 2; ++round) {
        Undo().Undo(1);
        EXPECT_EQ(Ints(array), (std::vector<ASInt32>{7, 5, 7})) << "round " << round;
        Undo().Redo(1);
        EXPECT_EQ(Ints(array), (std::vector<ASInt32>{7, 7, 7, 7})) << "round " << round;
    }
}

TEST_F(UndoManagerTest, UndoingAnAddedNoteTakesItsPopupAndRedoMakesAFreshClosedOne)
{
    // With this handler in place, adding the note below also makes its Popup, which is why the
    // page then holds two annotations.
    RegisterPopupAnnotHandler(app);
    OpenView(UniformPdf(1, 612, 792));
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    ASFixedRect rect{100 << 16, 700 << 16, 120 << 16, 680 << 16};
    const CosObj note = VqPDPageCreateAnnot(page, VqASAtomFromString("Text"), &rect);
    VqPDPageAddAnnot(page, -2, note);
    ASSERT_TRUE(Undo().BeginGroup("Add note"));
    // This step is recorded after the note has been added, unlike the Cos steps, and takes the
    // page's Cos object and the same position, -2, that the note was added with.
    ASSERT_TRUE(Undo().AddAnnotAddedStep(VqPDPageGetCosObj(page), note, -2));
    ASSERT_EQ(VqPDPageGetNumAnnots(page), 2) << "the note and its Popup";
    const CosObj firstPopup = VqCosDictGet(note, VqASAtomFromString("Popup"));
    // The first Popup is opened so that the closed one found after redo cannot be the old one put
    // back.
    VqCosDictPut(firstPopup, VqASAtomFromString("Open"), VqCosNewBoolean(Cos(), 0, 1));

    // Undoing takes both annotations and also the note's Popup key, so no reference to the removed
    // Popup is left behind.
    Undo().Undo(1);
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 0);
    EXPECT_FALSE(VqCosDictKnown(note, VqASAtomFromString("Popup")));

    Undo().Redo(1);
    ASSERT_EQ(VqPDPageGetNumAnnots(page), 2);
    // Redo puts the same note object back at its old place, while its Popup is a different object.
    EXPECT_TRUE(VqCosObjEqual(VqPDPageGetAnnot(page, 0), note));
    const CosObj popup = VqCosDictGet(note, VqASAtomFromString("Popup"));
    EXPECT_EQ(VqCosObjGetType(popup), CosDict);
    EXPECT_FALSE(VqCosObjEqual(popup, firstPopup)) << "a fresh Popup";
    EXPECT_FALSE(VqPDAnnotIsOpen(popup));
    VqPDPageRelease(page);
    // Takes back the registration made at the start, so that it does not outlast this test's
    // application.
    UnregisterPopupNotifications();
}

TEST_F(UndoManagerTest, DeletedFirstOrLastPageComesBackAtItsPlace)
{
    // The three widths differ so that they show which page stands where.
    OpenView(PagesPdf({{100, 300, ""}, {200, 300, ""}, {300, 300, ""}}));
    for (ASInt32 index : {0, 2}) {
        ASSERT_TRUE(Undo().BeginGroup("Delete pages"));
        // The step is recorded while the page still exists, because it must be able to bring that
        // page back.
        ASSERT_TRUE(Undo().AddPageDeletedStep(doc->GetPDDoc(), index));
        VqPDDocDeletePages(doc->GetPDDoc(), index, index, nullptr, nullptr);
        ASSERT_EQ(Widths().size(), 2u);
        Undo().Undo(1);
        EXPECT_EQ(Widths(), (std::vector<double>{100, 200, 300})) << "index " << index;
        Undo().Redo(1);
        const std::vector<double> rest = index == 0 ? std::vector<double>{200, 300} : std::vector<double>{100, 200};
        EXPECT_EQ(Widths(), rest);
        // Undone once more so that the next index starts from all three pages again.
        Undo().Undo(1);
        EXPECT_EQ(Widths(), (std::vector<double>{100, 200, 300})) << "index " << index;
    }
    // A page that is not there is refused when the step is made.
    ASSERT_TRUE(Undo().BeginGroup("Delete pages"));
    // Index 3 is one past the last page. The refused step leaves the group open but empty, so a
    // later undo has nothing half-made to run.
    EXPECT_ANY_THROW(Undo().AddPageDeletedStep(doc->GetPDDoc(), 3));
    EXPECT_EQ(Undo().TopUndoGroup()->StepCount(), 0u);
}

TEST_F(UndoManagerTest, GroupsMoveBetweenTheStacksAndTheRibbonListsFollow)
{
    OpenView(UniformPdf(1));
    ASSERT_TRUE(Undo().BeginGroup("First"));
    AddClient(kA);
    ASSERT_TRUE(Undo().BeginGroup("Second"));
    AddClient(kB);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"First", "Second"}));

    // A count past the stack undoes everything and stops.
    Undo().Undo(5);
    EXPECT_EQ(gLog, (std::vector<std::string>{"undo b", "undo a"}));
    EXPECT_EQ(Undo().GetRedoCount(), 2);
    EXPECT_EQ(UndoList(), std::vector<std::string>{});
    EXPECT_EQ(RedoList(), (std::vector<std::string>{"Second", "First"}));
    Undo().Redo(1);
    EXPECT_EQ(gLog.back(), "redo a");
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"First"}));
    // A redone group is complete, so the step is refused and not added to the end of it.
    EXPECT_FALSE(Undo().AddClientStep(&LogUndo, &LogRedo, &LogFree, kC)) << "redo closed the group";

    // Beginning a group takes redo off the stack and its list.
    gLog.clear();
    // The redo history is only set aside here, not freed: the log checked after the cancel below
    // holds no "free b".
    ASSERT_TRUE(Undo().BeginGroup("Third"));
    EXPECT_EQ(Undo().GetRedoCount(), 0);
    EXPECT_EQ(RedoList(), std::vector<std::string>{});

    // Cancel undoes the open group's steps last first; nothing goes to
    // redo, and the redo history comes back whole.
    AddClient(kC);
    AddClient(kD);
    EXPECT_TRUE(Undo().CancelGroup());
    // The steps are undone last first but freed in the order in which they were added.
    EXPECT_EQ(gLog, (std::vector<std::string>{"undo d", "undo c", "free c", "free d"}));
    EXPECT_EQ(Undo().GetUndoCount(), 1);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"First"}));
    EXPECT_EQ(RedoList(), (std::vector<std::string>{"Second"}));
    EXPECT_FALSE(Undo().CancelGroup()) << "no group open";
    gLog.clear();
    Undo().Redo(1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"redo b"}));
    // Puts Second back on the redo side, so that there is a redo history for the next group to
    // end.
    Undo().Undo(1);

    // A group that stands (closed, or followed by another) ends the redo
    // history, freeing what its steps hold.
    gLog.clear();
    ASSERT_TRUE(Undo().BeginGroup("Fourth"));
    AddClient(kC);
    // Beginning Fifth is what makes Fourth stand, and only now is b freed. Cancelling Fifth
    // afterwards can bring nothing back, since the history it would restore is already gone.
    ASSERT_TRUE(Undo().BeginGroup("Fifth"));
    EXPECT_EQ(gLog, (std::vector<std::string>{"free b"}));
    EXPECT_TRUE(Undo().CancelGroup()) << "the fifth, empty";
    EXPECT_EQ(Undo().GetRedoCount(), 0) << "what the fourth ended stays gone";
}

// A command that fails cancels its group: the history and whether the
// document reads as changed are what they were before it began.
TEST_F(UndoManagerTest, ACancelledGroupLeavesUndoRedoAndTheChangedStateAsTheyWere)
{
    OpenView(UniformPdf(1), "saved.pdf");
    const CosObj catalog = VqCosDocGetRoot(Cos());
    // The lambda returns nothing because the ASSERT macros need that. A failed one leaves only the
    // lambda, not the test. The step is again recorded before the value is put.
    const auto setLang = [&](const char* title, const char* text) {
        const ASAtom lang = VqASAtomFromString("Lang");
        const CosObj value = VqCosNewString(Cos(), 0, text, static_cast<ASInt32>(std::strlen(text)));
        ASSERT_TRUE(Undo().BeginGroup(title));
        ASSERT_TRUE(Undo().AddCosDictEntryStep(catalog, lang, value));
        VqCosDictPut(catalog, lang, value);
    };
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    // Marks the start of a new user action. Each edit and each command below gets its own, as it
    // would when a user works.
    app.NoteUserAction();
    setLang("Language", "en");
    app.NoteUserAction();
    // Leaves one group to redo and the document unchanged, which is the state that the cancelled
    // command has to leave behind.
    ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kUndoCommand));
    ASSERT_FALSE(doc->IsModified());

    // The failed command changed the document before it gave up.
    app.NoteUserAction();
    // The catalog has no Lang key at this point, so cancelling must remove the key and not merely
    // restore an earlier text.
    setLang("Watermark: Draft", "fr");
    EXPECT_TRUE(Undo().CancelGroup());
    EXPECT_FALSE(VqCosDictKnown(catalog, VqASAtomFromString("Lang")));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(UndoList(), std::vector<std::string>{});
    EXPECT_EQ(RedoList(), (std::vector<std::string>{"Language"}));
    EXPECT_TRUE(commands.Update(CVqAVUndoManager::kRedoCommand).enabled);

    app.NoteUserAction();
    ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kRedoCommand));
    EXPECT_TRUE(doc->IsModified());
    // After the cancel the history must still know where the saved state lies: redo leaves it and
    // undo arrives there again.
    ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kUndoCommand));
    EXPECT_FALSE(doc->IsModified()) << "the saved state is still reached";
}

TEST_F(UndoManagerTest, UndoAndRedoCommandsTakeOneGroupOfTheActiveDocument)
{
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    // 57643 runs Undo and 57644 Redo, as the log below shows. With no document open the command is
    // disabled, and running it anyway is refused.
    EXPECT_FALSE(commands.Update(57643).enabled);
    EXPECT_FALSE(commands.Execute(57643));
    OpenView(UniformPdf(1));
    ASSERT_TRUE(Undo().BeginGroup("One"));
    AddClient(kA);
    ASSERT_TRUE(Undo().BeginGroup("Two"));
    AddClient(kB);
    EXPECT_TRUE(commands.Update(57643).enabled);
    EXPECT_FALSE(commands.Update(57644).enabled);
    // Two groups are on the stack, but the command takes only the newest, so the log holds b and
    // not a.
    ASSERT_TRUE(commands.Execute(57643));
    EXPECT_EQ(gLog, (std::vector<std::string>{"undo b"}));
    EXPECT_TRUE(commands.Update(57644).enabled);
    ASSERT_TRUE(commands.Execute(57644));
    EXPECT_FALSE(commands.Execute(57644)) << "nothing left to redo";
    EXPECT_EQ(gLog, (std::vector<std::string>{"undo b", "redo b"}));
}

TEST_F(UndoManagerTest, SavingEmptiesBothHistoriesAndBothLists)
{
    OpenView(UniformPdf(1));
    ASSERT_TRUE(Undo().BeginGroup("Done"));
    AddClient(kB);
    ASSERT_TRUE(Undo().BeginGroup("Undone"));
    AddClient(kA);
    // Leaves one group on each side, so that the save has both histories to empty.
    Undo().Undo(1);
    ASSERT_EQ(Undo().GetUndoCount(), 1);
    ASSERT_EQ(Undo().GetRedoCount(), 1);
    ASSERT_TRUE(doc->OnSaveDocument((dir.path() / "saved.pdf").string()));
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    EXPECT_EQ(Undo().GetRedoCount(), 0);
    EXPECT_EQ(UndoList(), std::vector<std::string>{});
    EXPECT_EQ(RedoList(), std::vector<std::string>{});
    // The steps still to be undone are freed first, then those to be redone. "undo a" comes from
    // the undo before the save; saving itself runs no step.
    EXPECT_EQ(gLog, (std::vector<std::string>{"undo a", "free b", "free a"}));
}

// A step that turns the first page and back, as the page commands record.
ASBool TurnBack(void* data)
{
    // The page is looked up by index when the step runs. Once the list of pages has changed, index
    // 0 may be another page, and that is what makes an old step of this kind unusable.
    PDPage page = VqPDDocAcquirePage(static_cast<PDDoc>(data), 0);
    VqPDPageSetRotate(page, 0);
    VqPDPageRelease(page);
    return 1;
}
// Serves both as the step's redo and, called directly, as the first turn itself.
ASBool TurnAgain(void* data)
{
    PDPage page = VqPDDocAcquirePage(static_cast<PDDoc>(data), 0);
    VqPDPageSetRotate(page, 90);
    VqPDPageRelease(page);
    return 1;
}

// A change to the list of pages that records no step ends the history
// before it: an earlier step would act on pages that are now others. One
// that records its step in the same action keeps it.
TEST_F(UndoManagerTest, APageListChangedWithoutAStepEndsTheHistoryBeforeIt)
{
    struct Case {
        const char* name;
        std::function<void(PDDoc)> change;  // run as an action of its own
        int undoLeft;
    };
    // Each change leaves the turned page in first place, so the check for 90 degrees below looks
    // at the right one. For the move this means that page 2 goes behind page 0. The last case
    // keeps two groups, Rotate and Delete.
    const Case cases[] = {
        {"a page inserted", [](PDDoc d) { VqPDDocCreatePage(d, 2, ASFixedRect{0, 0, 100 << 16, 100 << 16}); }, 0},
        {"a page moved", [](PDDoc d) { VqPDDocMovePage(d, 0, 2); }, 0},
        {"a page deleted", [](PDDoc d) { VqPDDocDeletePages(d, 1, 1, nullptr, nullptr); }, 0},
        {"a page deleted with its step",
         [this](PDDoc d) {
             ASSERT_TRUE(Undo().BeginGroup("Delete"));
             ASSERT_TRUE(Undo().AddPageDeletedStep(d, 1));
             VqPDDocDeletePages(d, 1, 1, nullptr, nullptr);
         },
         2},
    };
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenView(UniformPdf(3), "pages" + std::to_string(n++) + ".pdf");
        PDDoc pd = doc->GetPDDoc();
        app.NoteUserAction();
        ASSERT_TRUE(Undo().BeginGroup("Rotate"));
        // No free function is given, because the data is the document itself, which the step does
        // not own.
        ASSERT_TRUE(Undo().AddClientStep(&TurnBack, &TurnAgain, nullptr, pd));
        TurnAgain(pd);
        // Separates the turn from the change to the pages. Otherwise the change would fall into
        // the same action as the recorded step and could pass for part of it.
        app.NoteUserAction();
        c.change(pd);
        EXPECT_EQ(Undo().GetUndoCount(), c.undoLeft);
        EXPECT_EQ(commands.Update(CVqAVUndoManager::kUndoCommand).enabled, c.undoLeft > 0);
        EXPECT_EQ(UndoList().size(), static_cast<std::size_t>(c.undoLeft));
        EXPECT_EQ(RedoList(), std::vector<std::string>{});
        if (c.undoLeft == 0) {
            // Ctrl+Z finds nothing to undo: the first page stays turned.
            EXPECT_FALSE(commands.Execute(CVqAVUndoManager::kUndoCommand));
            PDPage first = VqPDDocAcquirePage(pd, 0);
            EXPECT_EQ(VqPDPageGetRotate(first), 90);
            VqPDPageRelease(first);
            EXPECT_TRUE(doc->IsModified());
        }
        app.DocTemplate().CloseDocument(*doc);
        // The closed document must not be reached through the fixture's pointer any more.
        doc = nullptr;
    }
}

// The document remembers the state it was opened or saved in: undone back
// there it is unchanged and closes without asking, redone it asks again. A
// change the history does not hold keeps it changed whatever is undone.
TEST_F(UndoManagerTest, UndoneToTheSavedStateTheDocumentClosesWithoutAsking)
{
    // Sets the catalog's language in a group of its own, as an editor
    // records it.
    const auto setTitle = [this](const char* text) {
        const CosObj catalog = VqCosDocGetRoot(Cos());
        const ASAtom lang = VqASAtomFromString("Lang");
        const CosObj value = VqCosNewString(Cos(), 0, text, static_cast<ASInt32>(std::strlen(text)));
        ASSERT_TRUE(Undo().BeginGroup("Language"));
        ASSERT_TRUE(Undo().AddCosDictEntryStep(catalog, lang, value));
        VqCosDictPut(catalog, lang, value);
    };
    const auto addNote = [this]() {
        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
        ASFixedRect r{10 << 16, 10 << 16, 40 << 16, 40 << 16};
        VqPDPageAddNewAnnot(page, -2, VqASAtomFromString("Square"), &r);
        VqPDPageRelease(page);
    };
    struct Case {
        const char* name;
        // Both functions may be empty, and the loop tests them before the call. The recorded edit
        // runs between them, and it alone is undone.
        std::function<void()> before;  // an action before the recorded one
        std::function<void()> after;   // an action after it
        bool unchanged;
    };
    const Case cases[] = {
        {"only the history changed it", nullptr, nullptr, true},
        {"saved first, then changed and undone",
         [&] {
             setTitle("kept");
             ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
         },
         nullptr, true},
        {"changed before with no step", [this] {
             VqCosDictPut(VqCosDocGetRoot(Cos()), VqASAtomFromString("PageMode"),
                          VqCosNewName(Cos(), 0, VqASAtomFromString("UseOutlines")));
         }, nullptr, false},
        {"a note added after with no step", nullptr, addNote, false},
        // As a pane that adds an attachment does: no step, no notification.
        {"an object written after with no step or notification", nullptr,
         [this] {
             // Written straight into the catalog, so nothing announces it; the document must find
             // out by other means that undoing the recorded edit is not enough.
             VqCosDictPut(VqCosDocGetRoot(Cos()), VqASAtomFromString("PageMode"),
                          VqCosNewName(Cos(), 0, VqASAtomFromString("UseAttachments")));
         },
         false},
        {"the properties written after", nullptr,
         [this] { CVqAVUndoManager::NoteChangedOutside(Cos()); }, false},
        {"security chosen for the next save after", nullptr,
         [this] { VqPDDocSetNewCryptHandler(doc->GetPDDoc(), VqASAtomFromString("Standard")); }, false},
    };
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenView(UniformPdf(1), "saved" + std::to_string(n++) + ".pdf");
        EXPECT_FALSE(doc->IsModified());
        if (c.before) {
            app.NoteUserAction();
            c.before();
        }
        app.NoteUserAction();
        setTitle("new");
        if (c.after) {
            app.NoteUserAction();
            c.after();
        }
        EXPECT_TRUE(doc->IsModified());
        // Undo works in all the cases, as the recorded edit is still on the history. What differs
        // is whether undoing it brings the document back to its saved state.
        ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kUndoCommand));
        EXPECT_EQ(doc->IsModified(), !c.unchanged);
        if (c.unchanged) {
            // Redone it is changed again; undone once more it is not.
            ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kRedoCommand));
            EXPECT_TRUE(doc->IsModified());
            ASSERT_TRUE(commands.Execute(CVqAVUndoManager::kUndoCommand));
            EXPECT_FALSE(doc->IsModified());
        }
        // Cleared so that only questions asked by this close are counted: none for an unchanged
        // document, one for a changed one.
        ui.asked.clear();
        app.NoteUserAction();
        EXPECT_TRUE(app.DocTemplate().CloseDocumentAsked(*doc));
        EXPECT_EQ(ui.asked.size(), c.unchanged ? 0u : 1u);
        doc = nullptr;
    }
}

TEST_F(UndoManagerTest, EachDocumentKeepsItsOwnHistoryAndListsShowTheActiveOne)
{
    // Both documents are kept in local pointers, since the fixture's doc and the short form of
    // Undo refer to one document only.
    CVqAVDoc* first = Open(Write("first.pdf", UniformPdf(1)));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->GetUndoManager().BeginGroup("In first"));
    CVqAVDoc* second = Open(Write("second.pdf", UniformPdf(1)));
    ASSERT_TRUE(second);
    ASSERT_EQ(app.ActiveDocument(), second);
    EXPECT_EQ(UndoList(), std::vector<std::string>{}) << "the second document has no history";
    // A group is listed as soon as it begins, even with no step in it, and an undo moves it to the
    // redo list like any other.
    ASSERT_TRUE(second->GetUndoManager().BeginGroup("Second one"));
    ASSERT_TRUE(second->GetUndoManager().BeginGroup("Second two"));
    second->GetUndoManager().Undo(1);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"Second one"}));
    EXPECT_EQ(RedoList(), (std::vector<std::string>{"Second two"}));

    // Switching shows the other document's lists, and back.
    ui.ActivateDocumentFrame(*first);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"In first"}));
    EXPECT_EQ(RedoList(), std::vector<std::string>{});
    ui.ActivateDocumentFrame(*second);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"Second one"}));

    // Closing the first, which is not active, leaves the second's lists whole.
    app.DocTemplate().CloseDocument(*first);
    ASSERT_EQ(app.ActiveDocument(), second);
    EXPECT_EQ(UndoList(), (std::vector<std::string>{"Second one"}));
    EXPECT_EQ(RedoList(), (std::vector<std::string>{"Second two"}));
    EXPECT_EQ(second->GetUndoManager().GetUndoCount(), 1);
    EXPECT_EQ(second->GetUndoManager().GetRedoCount(), 1);

    // Closing the last document leaves nothing of it on the lists.
    app.DocTemplate().CloseDocument(*second);
    EXPECT_EQ(UndoList(), std::vector<std::string>{});
    EXPECT_EQ(RedoList(), std::vector<std::string>{});
}

}  // namespace
}  // namespace hosttest
