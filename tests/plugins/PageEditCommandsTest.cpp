// Delete and Rotate on a document of marked pages, from the command through
// the dialog's decision to the saved file: what poppler and qpdf read, the
// undo group and its Undo, the progress on the status bar, and a core that
// refuses a deletion half-way.

#include <regex>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "tests/plugins/PageEditFixture.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageedittest {

using namespace plugintest;
using namespace pageedit;

// What the person answers in the dialogs: the range typed, the odd/even
// choice and the direction.
struct Answers {
    std::string range;
    int parity = kEvenAndOdd;
    // An index into the dialog's angles, not degrees: 0 turns by 90, 1 by 180 and 2 by 270.
    int angleIndex = 0;
};
// The dialog functions receive only the request, so the answers reach them through this global. It
// keeps its value until it is set again, so a second command in the same test repeats the same
// answers.
Answers gAnswers;

// Goes through the dialog's own logic without a window: the state is built from the request,
// changed as a person would change it, and handed to DeleteDialogOk. Anything but Ok comes back as
// false, which the command treats like Cancel.
bool DeleteAnswered(ASCab request)
{
    RangeGroupState g = InitRangeGroup(PageDialog::Delete, request);
    g.choice = kRangePages;
    g.rangeText = gAnswers.range;
    g.parity = gAnswers.parity;
    return DeleteDialogOk(request, g) == DialogAnswer::Ok;
}

bool RotateAnswered(ASCab request)
{
    RangeGroupState g = InitRangeGroup(PageDialog::Rotate, request);
    g.choice = kRangePages;
    g.rangeText = gAnswers.range;
    g.parity = gAnswers.parity;
    // The angle is not part of the range group's state, so it is passed separately.
    return RotateDialogOk(request, g, gAnswers.angleIndex) == DialogAnswer::Ok;
}

class PageEditCommands : public PageEditTest {
protected:
    // The document is set both as the active one and as the one in the view, and the dialogs are
    // replaced, so that a command can run with no window at all.
    void Open(MarkedDoc& doc)
    {
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        SetDeleteDialog(&DeleteAnswered);
        SetRotateDialog(&RotateAnswered);
    }
    // Saves, checks the file with qpdf and answers its markers.
    std::vector<int> SavedMarkers(MarkedDoc& doc, const std::string& name)
    {
        const std::string path = doc.Save(name);
        std::string said;
        // EXPECT is used because the function returns a value, and a fatal ASSERT works only in
        // void functions. The markers are therefore read even when qpdf complains.
        EXPECT_TRUE(QpdfChecks(path, &said)) << said;
        return Markers(path);
    }
};

TEST_F(PageEditCommands, DeleteTwoAndFourThenUndoBringsThemBackInPlace)
{
    MarkedDoc doc(5);
    Open(doc);
    gAnswers = Answers{"2,4"};
    DeleteCommand();

    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 3, 5}));
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].title, "Delete pages");
    // One step per deleted page, gathered in one group, so a single Undo brings both pages back.
    EXPECT_EQ(State().undoGroups[0].steps.size(), 2u);
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    EXPECT_EQ(State().progressDuration, 2);
    EXPECT_EQ(State().progressValues, (std::vector<ASInt32>{1, 2}));
    // The command kept its request in its section.
    const ASCab section = State().sections["kPageEditDelete"];
    EXPECT_EQ(RequestText(section, kPageKeyPageRange), "2,4");
    // The stored count is the 5 pages from before the deletion, the number the typed range was
    // checked against.
    EXPECT_EQ(vq::hft::VqASCabGetInt(section, kPageKeyDestPagesCount, 0), 5);

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(SavedMarkers(doc, "deleted.pdf"), (std::vector<int>{1, 3, 5}));

    // The first document was saved after Redo, so a fresh one is used to save the state after
    // Undo. gAnswers still holds "2,4".
    MarkedDoc again(5);
    Open(again);
    // Drops the first document's group, so that UndoLastGroup below can only mean the one this
    // command makes.
    FreeUndoGroups();
    DeleteCommand();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(SavedMarkers(again, "undone.pdf"), (std::vector<int>{1, 2, 3, 4, 5}));
}

// The form's field tree as names, with the object numbers of each kid:
// "one group[33 34]".
std::string FieldTree(PDDoc doc)
{
    using namespace vq::hft;
    const auto get = [](CosObj dict, const char* key) { return VqCosDictGet(dict, VqASAtomFromString(key)); };
    const CosObj fields = get(get(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), "AcroForm"), "Fields");
    std::string tree;
    for (ASInt32 i = 0; i < VqCosArrayLength(fields); ++i) {
        const CosObj field = VqCosArrayGet(fields, i);
        ASInt32 length = 0;
        // The length comes with the string because a PDF string may hold zero bytes, so the name
        // is built from pointer and length.
        const char* name = VqCosStringValue(get(field, "T"), &length);
        tree += (tree.empty() ? "" : " ") + std::string(name, static_cast<std::size_t>(length));
        const CosObj kids = get(field, "Kids");
        // A field without Kids is a single field, and its name alone is enough. Only one level of
        // kids is listed.
        if (VqCosObjGetType(kids) != CosArray)
            continue;
        tree += "[";
        // Object numbers show which kids remain and in what order, so an Undo that put back a
        // different widget or another order would change the text.
        for (ASInt32 k = 0; k < VqCosArrayLength(kids); ++k)
            tree += (k ? " " : "") + std::to_string(VqCosObjGetID(VqCosArrayGet(kids, k)));
        tree += "]";
    }
    return tree;
}

// A deleted page takes its fields out of the form: a field whose only
// widget was there goes, as does a parent left without kids, and a field
// with a widget elsewhere loses only the one; Undo puts them back in place.
TEST_F(PageEditCommands, DeletedPagesTakeTheirFormFieldsAndUndoBringsThemBack)
{
    const std::string widget = "/Type /Annot /Subtype /Widget /FT /Tx /Rect [72 600 272 620] ";
    // Page 2 carries widgets 31, 33 and 36, one for each case. "two" is field and widget in one
    // and goes. "group" loses 33 but keeps 34 on page 3. "parent" loses 36, its only kid, and so
    // goes as well. Nothing of "one" lies on the page.
    MarkedDoc doc(3, {}, "/AcroForm << /Fields [30 0 R 31 0 R 32 0 R 35 0 R] >>",
                  {"/Annots [30 0 R]", "/Annots [31 0 R 33 0 R 36 0 R]", "/Annots [34 0 R]"},
                  {{30, "<< " + widget + "/T (one) /P 10 0 R >>"},
                   {31, "<< " + widget + "/T (two) /P 12 0 R >>"},
                   {32, "<< /FT /Tx /T (group) /Kids [33 0 R 34 0 R] >>"},
                   {33, "<< " + widget + "/Parent 32 0 R /P 12 0 R >>"},
                   {34, "<< " + widget + "/Parent 32 0 R /P 14 0 R >>"},
                   {35, "<< /T (parent) /Kids [36 0 R] >>"},
                   {36, "<< " + widget + "/T (child) /Parent 35 0 R /P 12 0 R >>"}});
    ASSERT_NE(doc.pd, nullptr);
    Open(doc);
    const std::string whole = "one two group[33 34] parent[36]";
    ASSERT_EQ(FieldTree(doc.pd), whole);
    gAnswers = Answers{"2"};
    DeleteCommand();
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(FieldTree(doc.pd), "one group[34]");
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3}));
    // Comparing with the whole text also checks the places: "two" has to return between "one" and
    // "group", not at the end.
    EXPECT_EQ(FieldTree(doc.pd), whole);
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(FieldTree(doc.pd), "one group[34]");

    const std::string saved = doc.Save("deleted.pdf");
    std::string said;
    EXPECT_TRUE(QpdfChecks(saved, &said)) << said;
    // qpdf reads the form on its own, independently of the core that wrote it. It gives a kid's
    // full name with its parent's in front, hence "parent.child".
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=acroform '" + saved + "'");
    for (const char* gone : {"two", "parent.child"})
        EXPECT_EQ(json.find("\"fullname\": \"" + std::string(gone) + "\""), std::string::npos) << gone << json;
    for (const char* kept : {"one", "group"})
        EXPECT_NE(json.find("\"fullname\": \"" + std::string(kept) + "\""), std::string::npos) << kept << json;
}

TEST_F(PageEditCommands, DeleteNamesEachPageOnceInAnyOrderAndParity)
{
    // A page named twice may be deleted only once, since a second deletion would hit the page that
    // has moved into its place. "5,2-3,3,5" therefore removes 2, 3 and 5 and leaves 1, 4, 6 and 7.
    // "6-4" selects nothing but does not make the range invalid, so page 1 still goes.
    struct Case {
        const char* name;
        std::string range;
        int parity;
        std::vector<int> left;
    } cases[] = {
        {"even pages of 1-6", "1-6", kEvenOnly, {1, 3, 5, 7}},
        {"overlapping items out of order", "5,2-3,3,5", kEvenAndOdd, {1, 4, 6, 7}},
        {"a descending item deletes nothing of it", "6-4,1", kEvenAndOdd, {2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(7);
        Open(doc);
        gAnswers = Answers{c.range, c.parity};
        DeleteCommand();
        EXPECT_EQ(SavedMarkers(doc, "deleted.pdf"), c.left);
        FreeUndoGroups();
    }
}

TEST_F(PageEditCommands, RotationAddsTheAngleOnceAPageAndUndoRestores)
{
    // The angle is added to the page's own rotation and kept below 360: 180 + 270 = 450 becomes
    // 90, and 270 + 90 = 360 becomes 0. In "1-3,2" page 2 is named twice and must end at 90, not
    // 180.
    struct Case {
        const char* name;
        std::vector<int> before;
        std::string range;
        int angleIndex;
        std::vector<int> after;
    } cases[] = {
        {"180 and 270 make 90", {180, 0, 0}, "1", 2, {90, 0, 0}},
        {"0 and 270 make 270", {0, 0, 0}, "2", 2, {0, 270, 0}},
        {"270 and 90 make 0", {0, 0, 270}, "3", 0, {0, 0, 0}},
        {"a page named twice turns once", {0, 0, 0, 0, 0}, "1-3,2", 0, {90, 90, 90, 0, 0}},
        {"every page by 180", {90, 0, 180}, "1-3", 1, {270, 180, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(static_cast<int>(c.before.size()), c.before);
        Open(doc);
        gAnswers = Answers{c.range, kEvenAndOdd, c.angleIndex};
        RotateCommand();
        EXPECT_EQ(doc.Rotations(), c.after);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Rotate pages");
        EXPECT_EQ(State().progressEnded, State().progressBegun);
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(doc.Rotations(), c.before);
        // The rotation is applied again before saving, so that the file pdfinfo reads has the
        // turned pages.
        ASSERT_TRUE(RedoLastGroup());
        std::string said;
        const std::string saved = doc.Save("turned.pdf");
        EXPECT_TRUE(QpdfChecks(saved, &said)) << said;
        // The last page asked for lies beyond the longest document in the table, so one command
        // serves each row.
        const std::string info = vqtest::CommandOutput("pdfinfo -f 1 -l 9 '" + saved + "'");
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // pdfinfo pads its columns with a varying number of spaces. The line end in the
            // pattern makes the whole number match, not just its first digits.
            const std::regex rot("Page +" + std::to_string(i + 1) + " rot: +" + std::to_string(c.after[i]) + "\\n");
            EXPECT_TRUE(std::regex_search(info, rot)) << "page " << i + 1 << ":\n" << info;
        }
        FreeUndoGroups();
        // The host adds these counters up over the commands, so they go back to 0 with each row.
        State().progressBegun = State().progressEnded = 0;
    }
}

// The core's page deletion, refusing the third call.
int gDeletions = 0;
HFTProc gCoreDelete = nullptr;
// The first two calls go through to the core and the third throws before it changes the document,
// which leaves a deletion half done.
void RefuseThirdDeletion(PDDoc doc, ASInt32 first, ASInt32 last, ASProgressMonitor monitor, void* data)
{
    if (++gDeletions == 3)
        throw CVqException::FromCode(kVqErrBadParameter);
    reinterpret_cast<void (*)(PDDoc, ASInt32, ASInt32, ASProgressMonitor, void*)>(gCoreDelete)(doc, first, last,
                                                                                               monitor, data);
}

TEST_F(PageEditCommands, RefusedDeletionEndsTheProgressTellsAndUndoRestoresExactly)
{
    MarkedDoc doc(5);
    Open(doc);
    gDeletions = 0;
    gCoreDelete = RecordingHost::Get().ReplacePD(86, reinterpret_cast<HFTProc>(&RefuseThirdDeletion));
    // Four pages are chosen, and pages 1, 2 and 3 are left after two deletions. Pages are thus
    // deleted from the back, 5 and then 4, so the numbers of those still to go do not shift.
    gAnswers = Answers{"2-5"};
    DeleteCommand();

    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1) << "the progress ends on the error path too";
    const auto alerts = LogLines("alert ");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts.front(), "alert ") << "the error's message is shown";
    ASSERT_EQ(State().undoGroups.size(), 1u);
    EXPECT_EQ(State().undoGroups[0].steps.size(), 2u) << "no step for the deletion that was refused";
    EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2, 3}));

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(SavedMarkers(doc, "undone.pdf"), (std::vector<int>{1, 2, 3, 4, 5})) << "no page comes back twice";
}

TEST_F(PageEditCommands, RefusedRangeChangesNothingAndOpensNoGroup)
{
    MarkedDoc doc(5);
    Open(doc);
    // The request is made by hand, without the dialog, so the refusal comes from DeletePages and
    // RotatePages themselves. The empty item in "1,,3" makes the range invalid, and each function
    // alerts once, hence two alerts.
    const ASCab request = vq::hft::VqASCabNew();
    vq::hft::VqASCabPutInt(request, kPageKeyDestPagesCount, 5);
    PutRequestText(request, kPageKeyPageRange, "1,,3");
    EXPECT_FALSE(DeletePages(doc.pd, request));
    EXPECT_FALSE(RotatePages(doc.pd, request));
    vq::hft::VqASCabDestroy(request);
    EXPECT_EQ(LogLines("alert ").size(), 2u);
    // The range has to be checked before the undo group and the progress begin, or a refused
    // request would leave an empty group for the person to undo.
    EXPECT_TRUE(State().undoGroups.empty());
    EXPECT_EQ(State().progressBegun, 0);
    EXPECT_EQ(SavedMarkers(doc, "same.pdf"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(PageEditCommands, CommandsDoNothingWithoutADocumentOrOnCancel)
{
    MarkedDoc doc(3);
    Open(doc);
    SetDeleteDialog([](ASCab) { return false; });
    DeleteCommand();
    State().activePDDoc = nullptr;
    // The person would accept here, so only the missing document can stop the command. If the
    // dialog is opened at all, the failure is recorded inside it.
    SetRotateDialog([](ASCab) -> bool { ADD_FAILURE() << "no dialog without a document"; return true; });
    RotateCommand();
    EXPECT_TRUE(State().undoGroups.empty());
    EXPECT_EQ(SavedMarkers(doc, "same.pdf"), (std::vector<int>{1, 2, 3}));
}

}  // namespace pageedittest
