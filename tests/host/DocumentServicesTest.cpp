// What plug-ins do with documents through the viewer table: the selection
// protocol, tool switching, actions with their Next chains, the walk over
// open documents and the undo slots.

#include <algorithm>
#include <string>
#include <vector>

#include "host/dialogs/CVqAVUndoManager.h"
#include "tests/host/DocumentSupport.h"
#include "tests/support/PageAnnotIds.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::AnnotIds;

namespace fs = std::filesystem;
using namespace vq::hft;

// Every call a test's plug-in records receive, in order.
std::vector<std::string> gCalls;

// Goes through the template's look-up instead of the handle itself, so a record made for a
// document that is no longer listed reads "?". The tests rely on this to tell a call that came
// after a close from one that came before it.
std::string Name(AVDoc doc)
{
    CVqAVDoc* d = CVqAVApp::Current()->DocTemplate().Find(doc);
    return d ? d->GetTitle() : "?";
}

// Selection servers of two types; "Shape" has a second, later registration.
ASAtom TextType() { return VqASAtomFromString("TestText"); }
ASAtom ShapeType() { return VqASAtomFromString("TestShape"); }
// The data is read as a C string, so a test that selects under a served type must pass
// null-terminated text. Data "first" with flag 1 on doc.pdf gives "got doc.pdf first 1".
void Got(AVDoc doc, void* data, ASBool flag)
{
    gCalls.push_back("got " + Name(doc) + " " + static_cast<const char*>(data) + " " + std::to_string(flag));
}
// Reads the text again when the selection goes, so the buffer handed to the selection must still
// be alive then, not just at the time it was set.
void Lost(AVDoc doc, void* data, ASBool flag)
{
    gCalls.push_back("lost " + Name(doc) + " " + static_cast<const char*>(data) + " " + std::to_string(flag));
}
// Agrees without recording, so a copy shows up in gCalls as the single "copy" entry.
ASBool CanCopy(AVDoc, void*) { return 1; }
void CopyIt(AVDoc, void* data) { gCalls.push_back(std::string("copy ") + static_cast<const char*>(data)); }

// The record starts zeroed, which leaves the callbacks not set here null. The size must be the
// struct's own, because registration raises on a record with another size.
AVSelectionServerRec MakeServer(ASAtom (*type)())
{
    AVSelectionServerRec s{};
    s.size = sizeof s;
    s.GetType = type;
    s.GettingSelection = &Got;
    s.LosingSelection = &Lost;
    s.CanCopy = &CanCopy;
    s.Copy = &CopyIt;
    return s;
}
AVSelectionServerRec gText = MakeServer(&TextType);
AVSelectionServerRec gShape = MakeServer(&ShapeType);
// Same contents as gShape at another address. The look-up by type returns the registered address,
// so the test can tell which of the two the host kept.
AVSelectionServerRec gShapeAgain = MakeServer(&ShapeType);

// Tools A and B; B's selection server is the shape server.
template <char N>
ASAtom ToolTypeOf(AVTool) { return VqASAtomFromString((std::string("TestTool") + N).c_str()); }
// The letter is a template argument because the callback gets no client data: each tool needs a
// function of its own to leave a distinct record, such as "activate A 1".
template <char N>
void Activate(AVTool, ASBool flag) { gCalls.push_back(std::string("activate ") + N + " " + std::to_string(flag)); }
template <char N>
void Deactivate(AVTool) { gCalls.push_back(std::string("deactivate ") + N); }
// Answers with the shape server whatever the tool or document, so a document with tool B active
// has a selection type even when its own selection has no server.
AVSelectionServer ShapeServer(AVTool, AVDoc) { return &gShape; }

template <char N>
AVToolRec MakeTool(bool serves)
{
    AVToolRec t{};
    t.size = sizeof t;
    t.GetType = &ToolTypeOf<N>;
    t.Activate = &Activate<N>;
    t.Deactivate = &Deactivate<N>;
    t.GetSelectionServer = serves ? &ShapeServer : nullptr;
    return t;
}
AVToolRec gToolA = MakeTool<'A'>(false);
AVToolRec gToolB = MakeTool<'B'>(true);

// Action handlers that record what they perform.
template <char N>
void Perform(void* clientData, CosObj action, AVDoc doc)
{
    // The first word comes from the client data given at registration, so a record such as "GoTo
    // doc.pdf" shows both that the right handler ran and that its own pointer reached it. The
    // client data must not be null here.
    gCalls.push_back(std::string(static_cast<const char*>(clientData)) + " " + Name(doc));
}
AVActionHandlerProcsRec MakeHandler(AVActionPerformProc perform)
{
    AVActionHandlerProcsRec h{};
    h.size = sizeof h;
    h.Perform = perform;
    return h;
}
AVActionHandlerProcsRec gGoTo = MakeHandler(&Perform<'G'>);
AVActionHandlerProcsRec gURI = MakeHandler(&Perform<'U'>);

class DocumentServices : public hosttest::DocumentTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it registers the application's notifications and starts
        // the event log. gCalls is a global shared by the tests of this file, so it is emptied
        // before each of them.
        DocumentTest::SetUp();
        gCalls.clear();
    }
};

TEST_F(DocumentServices, SelectionFollowsTheServerOfItsType)
{
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    const AVDoc d = doc->Handle();
    EXPECT_TRUE(VqAVAppRegisterSelectionServer(&gText));
    EXPECT_TRUE(VqAVAppRegisterSelectionServer(&gShape));
    // A second server of a type is refused; the first stays.
    EXPECT_FALSE(VqAVAppRegisterSelectionServer(&gShapeAgain));
    EXPECT_EQ(VqAVAppGetSelectionServerByType(ShapeType()), &gShape);
    // A copy of a good record with nothing but its size changed. A bad size raises an error code,
    // whereas a duplicate type merely returns false.
    AVSelectionServerRec wrongSize = gText;
    wrongSize.size = 112;
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVAppRegisterSelectionServer(&wrongSize); }), kVqErrViewerBadRecord);

    // Local arrays are enough here: the document is closed further down, inside this test, so Lost
    // has read them for the last time before they go out of scope.
    char first[] = "first";
    char second[] = "second";
    EXPECT_TRUE(VqAVDocSetSelection(d, TextType(), first, 1));
    EXPECT_EQ(VqAVDocGetSelectionType(d), TextType());
    EXPECT_EQ(VqAVDocGetSelection(d), first);
    doc->CopySelection();
    // A new selection lets the old one go with the same flag first.
    EXPECT_TRUE(VqAVDocSetSelection(d, ShapeType(), second, 0));
    EXPECT_TRUE(VqAVDocClearSelection(d, 1));
    EXPECT_EQ(VqAVDocGetSelection(d), nullptr);
    // The flag on a "lost" entry belongs to the call that pushed the selection out, not to the one
    // that made it. "first" was set with 1 but is lost with 0, the flag of the call that set
    // "second"; "second" was set with 0 and is lost with 1, the flag of the clear.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"got doc.pdf first 1", "copy first", "lost doc.pdf first 0",
                                                "got doc.pdf second 0", "lost doc.pdf second 1"}));

    // A type nobody serves: the data is kept without a server, and the type
    // comes from the active tool's server, else none.
    gCalls.clear();
    char orphan[] = "orphan";
    EXPECT_TRUE(VqAVDocSetSelection(d, VqASAtomFromString("Nobody"), orphan, 0));
    EXPECT_EQ(VqAVDocGetSelection(d), orphan);
    // No tool has been made active yet, so there is no tool server to ask and the answer is the
    // null atom, although the data itself can be read back.
    EXPECT_EQ(VqAVDocGetSelectionType(d), ASAtomNull);
    // Tool B names the shape server, so the type now reads TestShape while the stored data is
    // still the orphan that was set under another type.
    VqAVDocSetActiveTool(d, &gToolB, 0);
    EXPECT_EQ(VqAVDocGetSelectionType(d), ShapeType());
    // Closing the frame clears the selection.
    gCalls.clear();
    VqAVDocSetSelection(d, TextType(), first, 1);
    EXPECT_TRUE(VqAVDocClose(d));
    // The selection was set with 1, so the 0 comes from the close. The title still reads doc.pdf
    // and not "?", which shows that the document is still listed while its selection is let go.
    EXPECT_EQ(gCalls.back(), "lost doc.pdf first 0");
    EXPECT_FALSE(VqAVDocClose(d)) << "a closed document is not closed twice";
    // The handle value outlives the document. Using it afterwards raises the bad record code
    // instead of reaching into a document that is gone.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqAVDocGetSelection(d); }), kVqErrViewerBadRecord);
}

TEST_F(DocumentServices, ToolSwitchesAreBroadcastExceptTheFirst)
{
    // Without a document there is no active tool.
    EXPECT_EQ(VqAVAppGetActiveTool(), nullptr);
    EXPECT_EQ(VqAVAppGetLastActiveTool(), nullptr);

    // A document takes the application's tool when it opens, without 1039.
    app.Registries().SetActiveTool(&gToolA);
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    const AVDoc d = doc->Handle();
    EXPECT_EQ(VqAVDocGetActiveTool(d), &gToolA);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"activate A 1"}));
    // Opening a document can log other numbers too, so 1039 alone is counted instead of comparing
    // the whole list.
    EXPECT_EQ(std::count(events.begin(), events.end(), "1039 doc.pdf"), 0);

    // Both logs are emptied so that the lists below hold the switch and nothing from the opening.
    gCalls.clear();
    events.clear();
    EXPECT_TRUE(VqAVDocSetActiveTool(d, &gToolB, 0));
    // The old tool is let go before the new one starts, and the 0 given to the switch is what
    // Activate receives.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"deactivate A", "activate B 0"}));
    EXPECT_EQ(events, (std::vector<std::string>{"1039 doc.pdf"}));
    EXPECT_EQ(VqAVAppGetActiveTool(), &gToolB);
    EXPECT_EQ(VqAVAppGetLastActiveTool(), &gToolA);
    // The application checks the new tool's button for the active document.
    EXPECT_EQ(ui.checkedTool, &gToolB);

    // The application's tool goes to every open document.
    gCalls.clear();
    EXPECT_TRUE(VqAVAppSetActiveTool(&gToolA, 1));
    // One document is open, so there is one pair of calls. The tool it had, B, becomes the last
    // active one.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"deactivate B", "activate A 1"}));
    EXPECT_EQ(VqAVAppGetLastActiveTool(), &gToolB);
}

TEST_F(DocumentServices, ActionsRunThroughTheirNextChainAndACycleEnds)
{
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    // Registration takes this pointer as client data and Perform reads it later, so the text is
    // static and outlives the test body.
    static char goTo[] = "GoTo";
    static char uri[] = "URI";
    VqAVAppRegisterActionHandler(&gGoTo, goTo, "GoTo", "Go to a page view");
    VqAVAppRegisterActionHandler(&gURI, uri, "URI", "Open a web link");
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    // Makes an indirect dictionary holding just the subtype under S, which is what selects the
    // handler. Being indirect, it can be referred to from several places, and the cycles below
    // need that.
    auto action = [&](const char* subtype) {
        CosObj a = VqCosNewDict(cos, 1, 3);
        VqCosDictPut(a, VqASAtomFromString("S"), VqCosNewName(cos, 0, VqASAtomFromString(subtype)));
        return a;
    };
    auto link = [&](CosObj from, CosObj to) { VqCosDictPut(from, VqASAtomFromString("Next"), to); };

    struct Case {
        const char* name;
        std::vector<std::string> performed;
    };
    const CosObj goToThenUri = action("GoTo");
    link(goToThenUri, action("URI"));
    // GoTo leads to URI and URI leads back to GoTo. The walk performs both and has to stop on
    // meeting the first one again.
    const CosObj cycle = action("GoTo");
    const CosObj back = action("URI");
    link(cycle, back);
    link(back, cycle);
    // No handler is registered for Launch in this test. Its Next must still be followed, so the
    // URI action alone is recorded.
    const CosObj unknownFirst = action("Launch");
    link(unknownFirst, action("URI"));
    const CosObj self = action("URI");
    link(self, self);
    // A direct Next dictionary is followed as well.
    const CosObj direct = action("GoTo");
    // The 0 makes this dictionary direct: it has no object number of its own and lives inside the
    // Next entry. A walk that recognised actions by object number alone would have nothing to go
    // by here.
    CosObj inner = VqCosNewDict(cos, 0, 2);
    VqCosDictPut(inner, VqASAtomFromString("S"), VqCosNewName(cos, 0, VqASAtomFromString("URI")));
    link(direct, inner);

    const std::pair<CosObj, Case> cases[] = {
        {goToThenUri, {"GoTo, then URI through Next", {"GoTo doc.pdf", "URI doc.pdf"}}},
        {cycle, {"a Next leading back ends after each ran once", {"GoTo doc.pdf", "URI doc.pdf"}}},
        {self, {"an action that is its own Next", {"URI doc.pdf"}}},
        {direct, {"a direct Next dictionary", {"GoTo doc.pdf", "URI doc.pdf"}}},
        {unknownFirst, {"an action without a handler is passed over", {"URI doc.pdf"}}},
    };
    // For the two cyclic cases the return of the call is part of the check, since a walk that did
    // not notice the repeat would never come back.
    for (const auto& [first, c] : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        VqAVDocPerformAction(doc->Handle(), first);
        EXPECT_EQ(gCalls, c.performed);
    }
}

void CloseAndRecord(void*, CosObj, AVDoc doc)
{
    // Recorded before the close, because afterwards Name would find no document and give "?".
    gCalls.push_back("close " + Name(doc));
    VqAVDocClose(doc);
}
AVActionHandlerProcsRec gCloser = MakeHandler(&CloseAndRecord);

TEST_F(DocumentServices, AHandlerThatClosesTheDocumentEndsTheChain)
{
    static char goTo[] = "GoTo";
    // CloseAndRecord ignores its client data, so null will do. gGoTo's handler reads its own as
    // text and needs a real string.
    VqAVAppRegisterActionHandler(&gCloser, nullptr, "Launch", "Launch a file");
    VqAVAppRegisterActionHandler(&gGoTo, goTo, "GoTo", "Go to a page view");
    CVqAVDoc* other = Open(Copy("security/plain.pdf", "other.pdf"));
    ASSERT_NE(other, nullptr);
    // The chain in the closing document itself, and in another that stays
    // open (a plug-in's action run on this document): there the next action
    // can still be read, and would run on the closed document.
    for (const bool inOther : {false, true}) {
        SCOPED_TRACE(inOther ? "the chain in another document" : "the chain in the document");
        // Opened anew in each round, as the round before closed it. Copy overwrites the file of
        // that name, so the second round can use it again.
        CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
        ASSERT_NE(doc, nullptr);
        // Decides which file holds the actions. With other, the chain's objects survive the close
        // of doc, so unreadable objects cannot be what stops the walk.
        const CosDoc cos = VqPDDocGetCosDoc((inOther ? other : doc)->GetPDDoc());
        auto action = [&](const char* subtype) {
            CosObj a = VqCosNewDict(cos, 1, 3);
            VqCosDictPut(a, VqASAtomFromString("S"), VqCosNewName(cos, 0, VqASAtomFromString(subtype)));
            return a;
        };
        const CosObj launch = action("Launch");
        VqCosDictPut(launch, VqASAtomFromString("Next"), action("GoTo"));
        gCalls.clear();
        VqAVDocPerformAction(doc->Handle(), launch);
        // Had the chain gone on, GoTo would have added a second entry, "GoTo ?", since the
        // document can no longer be found by its handle.
        EXPECT_EQ(gCalls, (std::vector<std::string>{"close doc.pdf"}));
        // The one left is other.pdf, which stays open through both rounds.
        EXPECT_EQ(app.DocTemplate().Count(), 1u);
    }
}

// Called from within the close of the same document, so this close is nested in the one still
// running.
void CloseAgain(void* doc, void*) { VqAVDocClose(static_cast<AVDoc>(doc)); }

TEST_F(DocumentServices, APlugInThatClosesAClosingDocumentDoesNotCloseItTwice)
{
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    auto proc = reinterpret_cast<VqAVNotificationProc>(&CloseAgain);
    // Registered after the opening and taken off again with the same four values. The address of
    // gCalls stands where the fixture passes itself when it registers its own procedures.
    VqAVAppRegisterNotification(1008, &gCalls, proc, nullptr);
    events.clear();
    EXPECT_TRUE(VqAVDocClose(doc->Handle()));
    VqAVAppUnregisterNotification(1008, &gCalls, proc, nullptr);
    // The nested close adds no second set of notifications. The titles are still readable at 1009,
    // so the document leaves the list only after that one has been sent.
    EXPECT_EQ(events, (std::vector<std::string>{"1008 doc.pdf", "1007 doc.pdf", "1009 doc.pdf"}));
    EXPECT_EQ(app.DocTemplate().Count(), 0u);
}

// Records first and decides afterwards: after one.pdf the size is 1 and the walk goes on, after
// two.pdf it is 2 and the result is 0. The document that stops the walk is therefore in the list
// as well.
ASBool StopAtSecond(AVDoc doc, void* data)
{
    auto* seen = static_cast<std::vector<std::string>*>(data);
    seen->push_back(Name(doc));
    return seen->size() < 2;
}

TEST_F(DocumentServices, TheDocumentWalkStopsAtTheFirstZero)
{
    std::vector<CVqAVDoc*> docs;
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"})
        docs.push_back(Open(Copy("security/plain.pdf", name)));
    std::vector<std::string> seen;
    app.EnumDocs(&StopAtSecond, &seen);
    // Documents are visited in the order they were opened, and three.pdf is never reached.
    EXPECT_EQ(seen, (std::vector<std::string>{"one.pdf", "two.pdf"}));
    // The look-up of a core document's viewer walks the same list.
    EXPECT_EQ(VqAVDocFromPDDoc(docs[2]->GetPDDoc()), docs[2]->Handle());
    EXPECT_EQ(VqAVDocGetPDDoc(docs[1]->Handle()), docs[1]->GetPDDoc());
}

ASBool CountUndo(void* data)
{
    gCalls.push_back(std::string("undo ") + static_cast<const char*>(data));
    return 1;
}
ASBool CountRedo(void* data)
{
    gCalls.push_back(std::string("redo ") + static_cast<const char*>(data));
    return 1;
}
// Records the moment the host gives up a step's data. Nothing is released, because the data is
// static text.
void FreeStep(void* data) { gCalls.push_back(std::string("free ") + static_cast<const char*>(data)); }

TEST_F(DocumentServices, UndoSlotsWorkOnTheActiveDocumentsOpenGroup)
{
    // The undo manager holds these pointers until it calls FreeStep, so they are static and stay
    // valid whenever that happens.
    static char first[] = "first";
    static char second[] = "second";
    // No document: nothing to record in.
    EXPECT_FALSE(VqAVDocBeginUndoGroup("Nothing"));
    EXPECT_FALSE(VqAVDocAddUndoClientStep(&CountUndo, &CountRedo, &FreeStep, first));

    // The undo slots take no document. Opening doc last makes it the active one, so the groups
    // below land in its manager, and other serves as the foreign document.
    CVqAVDoc* other = Open(Copy("security/plain.pdf", "other.pdf"));
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_TRUE(other && doc);
    // Without an open group a step is not recorded.
    EXPECT_FALSE(VqAVDocAddUndoClientStep(&CountUndo, &CountRedo, &FreeStep, first));
    EXPECT_TRUE(VqAVDocBeginUndoGroup("Two steps"));
    EXPECT_TRUE(VqAVDocAddUndoClientStep(&CountUndo, &CountRedo, &FreeStep, first));
    EXPECT_TRUE(VqAVDocAddUndoClientStep(&CountUndo, &CountRedo, &FreeStep, second));
    // Pages and documents of another document are refused.
    EXPECT_FALSE(VqAVDocAddUndoDocStep(other->GetPDDoc(), 0));
    // An acquired page must be released by the caller, also when the step that was to use it is
    // refused.
    PDPage page = VqPDDocAcquirePage(other->GetPDDoc(), 0);
    EXPECT_FALSE(VqAVDocAddUndoStepV(page, "XObject", "Im1", VqCosNewNull()));
    VqPDPageRelease(page);
    // The two refused steps left nothing behind: the group holds just the two client steps.
    EXPECT_EQ(doc->GetUndoManager().TopUndoGroup()->StepCount(), 2u);

    // Cancel undoes the steps, last first, and forgets the group.
    EXPECT_TRUE(VqAVDocCancelUndoGroup());
    // Undo runs backwards, second before first, as later steps may build on earlier ones. The data
    // is then freed in the order it was recorded, after the undoing is finished.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"undo second", "undo first", "free first", "free second"}));
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_EQ(doc->GetUndoManager().GetRedoCount(), 0);
    // The group is gone after the first cancel, so there is nothing left to cancel.
    EXPECT_FALSE(VqAVDocCancelUndoGroup());

    // A dictionary entry step puts the old value back on undo.
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    const CosObj info = VqCosDocGetInfoDict(cos);
    const ASAtom key = VqASAtomFromString("Subject");
    EXPECT_TRUE(VqAVDocBeginUndoGroup("Subject"));
    const CosObj value = VqCosNewString(cos, 0, "new", 3);
    // Must come before the put, while the dictionary has no Subject yet. The old value is then the
    // absence of the key, so undo removes the entry instead of leaving an empty one.
    EXPECT_TRUE(VqAVDocAddUndoCosDictEntryStep(info, key, value));
    VqCosDictPut(info, key, value);
    doc->GetUndoManager().Undo(1);
    EXPECT_FALSE(VqCosDictKnown(info, key));
    doc->GetUndoManager().Redo(1);
    EXPECT_TRUE(VqCosDictKnown(info, key));

    // A deleted page comes back at its place.
    EXPECT_TRUE(VqAVDocBeginUndoGroup("Delete pages"));
    // Recorded while the page is still there. Once it is deleted there would be nothing to keep
    // for the undo.
    EXPECT_TRUE(VqAVDocAddUndoDocStep(doc->GetPDDoc(), 0));
    // First and last page are both 0, counted from zero and inclusive, so this deletes the
    // document's single page.
    VqPDDocDeletePages(doc->GetPDDoc(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(VqPDDocGetNumPages(doc->GetPDDoc()), 0);
    doc->GetUndoManager().Undo(1);
    EXPECT_EQ(VqPDDocGetNumPages(doc->GetPDDoc()), 1);
}

TEST_F(DocumentServices, ARemovedAnnotationComesBackWithItsPopupAndItsReplies)
{
    // A square (4), a note (5) with its pop-up (6), a reply to it (7) with
    // its own pop-up (8), a reply to the reply (9) and another square (10).
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Positions in Annots differ from object numbers: object 4 is at index 0, the note 5 at index
    // 1, its pop-up 6 at index 2, and so on to object 10 at index 6.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] "
                "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>");
    b.Object(4, "<< /Type /Annot /Subtype /Square /Rect [200 200 250 250] >>");
    b.Object(5, "<< /Type /Annot /Subtype /Text /Rect [20 40 40 60] /Contents (one) /Popup 6 0 R >>");
    b.Object(6, "<< /Type /Annot /Subtype /Popup /Rect [100 20 200 60] /Parent 5 0 R >>");
    // IRT names the annotation this one replies to. Object 9 points to 7 in turn, so the replies
    // form a chain that has to be followed, not just a list under the note.
    b.Object(7, "<< /Type /Annot /Subtype /Text /Rect [20 40 40 60] /IRT 5 0 R /Popup 8 0 R /F 30 >>");
    b.Object(8, "<< /Type /Annot /Subtype /Popup /Rect [100 20 200 60] /Parent 7 0 R >>");
    b.Object(9, "<< /Type /Annot /Subtype /Text /Rect [20 40 40 60] /IRT 7 0 R /F 30 >>");
    // The two squares belong to no thread. Standing first and last, they must stay when the note
    // goes, and they show whether the others come back between them.
    b.Object(10, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>");
    b.Section("/Root 1 0 R");
    CVqAVDoc* other = Open(Copy("security/plain.pdf", "other.pdf"));
    CVqAVDoc* doc = Open(Write("replies.pdf", b.Bytes()));
    ASSERT_TRUE(other && doc);
    PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), 0);
    // The full order, 4 to 10, taken before anything is removed and compared again after each
    // undo.
    const std::vector<ASUns32> all = AnnotIds(page);
    const CosObj note = VqPDPageGetAnnot(page, 1);

    EXPECT_FALSE(VqAVDocAddUndoAnnotRemovedStep(page, note)) << "no open group";
    ASSERT_TRUE(VqAVDocBeginUndoGroup("Delete"));
    PDPage otherPage = VqPDDocAcquirePage(other->GetPDDoc(), 0);
    EXPECT_FALSE(VqAVDocAddUndoAnnotRemovedStep(otherPage, note)) << "a page of another document";
    VqPDPageRelease(otherPage);
    // Recorded before the removal, while the note, its pop-up and the replies are still on the
    // page with their indexes.
    ASSERT_TRUE(VqAVDocAddUndoAnnotRemovedStep(page, note));
    // The note goes, and whatever of its pop-up and replies the comments'
    // handlers take along with it.
    for (const ASUns32 id : {5u, 6u, 7u, 8u, 9u})
        for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(page); ++i)
            if (VqCosObjGetID(VqPDPageGetAnnot(page, i)) == id) {
                // Removing shifts the later indexes down, so the search stops here and starts from
                // 0 for the next number. A number that has already gone along with an earlier one
                // simply matches nothing.
                VqPDPageRemoveAnnot(page, i);
                break;
            }
    EXPECT_EQ(AnnotIds(page), (std::vector<ASUns32>{4, 10}));

    CVqAVUndoManager& undo = doc->GetUndoManager();
    // The second round undoes what the redo took away, not the removals made by hand above, so a
    // redo must leave the step ready to be undone again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        undo.Undo(1);
        EXPECT_EQ(AnnotIds(page), all) << "each back at its index";
        const ASAtom popup = VqASAtomFromString("Popup"), parent = VqASAtomFromString("Parent");
        // These are indexes on the page, not object numbers: 1 and 2 are the note and its pop-up
        // (objects 5 and 6), 3 and 4 the reply and its pop-up (objects 7 and 8).
        for (const auto& [annot, itsPopup] : {std::pair{1, 2}, std::pair{3, 4}}) {
            const CosObj a = VqPDPageGetAnnot(page, annot), p = VqPDPageGetAnnot(page, itsPopup);
            // Both directions are checked, since an annotation could be back in its place while
            // its Popup or Parent entry no longer leads to its partner.
            EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(a, popup), p));
            EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(p, parent), a));
        }
        undo.Redo(1);
        // A negative index means that the annotation is not on the page.
        EXPECT_LT(VqPDPageGetAnnotIndex(page, note), 0) << "the note goes again";
        const std::vector<ASUns32> left = AnnotIds(page);
        EXPECT_EQ(std::count(left.begin(), left.end(), 6u), 0) << "with its pop-up";
    }
    VqPDPageRelease(page);
}

}  // namespace
