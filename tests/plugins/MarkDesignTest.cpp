// The mark design dialogs' model over the recording host: what a new mark
// opens with and writes, the checks Save makes, the action document, the
// PDF mark's page cap, and the destination dialogs' reading and writing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/MarkDesignModel.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/V5Watermarks/ProfilesModel.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/marks/CBPAction.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/ui/LineCombos.h"
#include "tests/plugins/MarkFixture.h"
#include "tests/plugins/PageEditFixture.h"

namespace plugintest {
namespace mark_design_test {
namespace {

using namespace vq::hft;
namespace fs = std::filesystem;
using watermarks::CMarkDesignModel;
using watermarks::DestinationFields;

// Used to compare a profile file before and after an edit, so it is read in binary, without any
// translation. A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The number of top-level bookmarks of the cab's action document; -1
// without one.
int ActionBookmarks(ASCab cab)
{
    std::string temp;
    // The entry is unpacked into a temporary file whose path comes back in temp. Closing the
    // document and deleting that file are left to the caller.
    const PDDoc doc = marks::CSettingsCab(cab).ExtractFileEntry("kActionC", temp);
    if (!doc)
        return -1;
    int n = 0;
    const PDBookmark root = VqPDDocGetBookmarkRoot(doc);
    // Follows the siblings of the first child and does not descend. The end of the list can show
    // as a null object or as an invalid bookmark, so both stop the loop.
    for (PDBookmark b = VqPDBookmarkGetFirstChild(root); VqCosObjGetType(b) != CosNull && VqPDBookmarkIsValid(b);
         b = VqPDBookmarkGetNext(b))
        ++n;
    EXPECT_EQ(VqPDDocGetNumPages(doc), 1);
    // The document is closed before its temporary file is deleted, as it may still read from it.
    VqPDDocClose(doc);
    fs::remove(temp);
    return n;
}

// The highest object number in use (of the first 2,000).
ASUns32 NewestObject(PDDoc doc)
{
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    ASUns32 newest = 0;
    // The scan goes on past gaps, since a higher number can still be in use. It counts on the test
    // documents having fewer than 2,000 objects.
    for (ASUns32 n = 1; n < 2000; ++n) {
        try {
            if (VqCosObjGetType(VqCosDocGetObjByID(cos, n)) != CosNull)
                newest = n;
        } catch (const CVqException&) {
            // A number not in use.
        }
    }
    return newest;
}

// The Go To Page dialog answered with page and fit.
watermarks::ActionEditor GoToPage(const char* page, int fit)
{
    // The editor gets the working action and the document it lives in, and returns true for OK or
    // false for Cancel. The lambda copies the page pointer, not the text, so callers pass string
    // literals.
    return [=](CosObj action, PDDoc doc) {
        DestinationFields fields;
        fields.page = page;
        fields.fit = fit;
        // The last argument chooses the dialog: false is Go To Page within the document, true the
        // one for a remote file.
        return watermarks::WriteDestination(fields, action, doc, false).ok;
    };
}

// Policy, Bates state and the host's active document are shared by the whole process, so they are
// set for each test and the policy is taken away again afterwards.
class MarkDesignTest : public MarkTest {
protected:
    void SetUp() override
    {
        MarkTest::SetUp();
        marks::SetMarkPolicy(&watermarks::WatermarkPolicy());
        marks::Bates() = marks::BatesState{};
        // Tests start with no document open; the one that needs an active document sets it itself.
        State().activeDoc = nullptr;
    }
    void TearDown() override
    {
        watermarks::ResetProfileMenus();
        marks::SetMarkPolicy(nullptr);
        MarkTest::TearDown();
    }
    // Supplies paths to files that do not exist; no test puts anything in this folder.
    vqtest::TempDir files{"vq-mark-design"};
};

// Follows a new mark from the dialog's defaults through Validate into the cab, then compares that
// cab with the one PutNewMarkDefaults fills, so the two sets of defaults cannot drift apart.
TEST_F(MarkDesignTest, ANewTextMarkOpensWithItsDefaultsAndSavesThemWithAnEmptyActionDocument)
{
    watermarks::CTextMarkEngine mark;  // a cab holding only its kind
    CMarkDesignModel m(&mark, 0);
    // The list stands for the fonts installed on the system; its first entry becomes the selected
    // system font.
    m.LoadFromCab({"DejaVu Sans", "Liberation Serif"});
    const watermarks::MarkDesignFields& f = m.f;
    EXPECT_EQ(f.unit, 0);
    EXPECT_EQ(f.horizontal, "0");
    EXPECT_EQ(f.rotation, "0");
    EXPECT_EQ(f.opacity, "100");
    EXPECT_TRUE(f.overlay);
    EXPECT_EQ(f.pages, 0);
    EXPECT_EQ(f.stampOn, 0);
    // -1 means no colour, while 0 is black, so the two must not be mixed up when a colour is
    // tested for presence.
    EXPECT_EQ(f.borderColor, -1);
    EXPECT_EQ(f.weightIndex, 0);
    EXPECT_EQ(f.fontColor, 0) << "black";
    EXPECT_EQ(f.fillColor, -1);
    EXPECT_EQ(f.fontType, 0);
    EXPECT_EQ(f.standardFont, 0) << "Courier";
    EXPECT_EQ(f.fontSize, "12");
    EXPECT_EQ(f.systemFont, "DejaVu Sans");
    EXPECT_EQ(m.ActionType(), ASAtomNull);
    EXPECT_FALSE(m.Validate().ok) << "no name yet";
    EXPECT_EQ(m.Validate().message, "Please insert watermark name");

    m.f.name = "Text";
    m.f.text = "Draft";
    ASSERT_TRUE(m.Validate().ok) << m.Validate().message;
    m.SaveToCab();
    const ASCab cab = mark.GetCab();
    // The fallback of -5 is a value the dialog does not save, so a missing key fails the check.
    // With -1 as fallback, a missing colour would look like no colour.
    EXPECT_EQ(VqASCabGetInt(cab, "kOpacityS", -5), 100);
    EXPECT_TRUE(VqASCabGetBool(cab, "kOverlay", 0));
    EXPECT_EQ(VqASCabGetInt(cab, "kColorC", -5), -1);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "kWeightC", -5), 0.1);
    EXPECT_EQ(VqASCabGetInt(cab, "kColorFontC", -5), 0);
    EXPECT_EQ(VqASCabGetInt(cab, "kFillColorC", -5), -1);
    // Expects 0 and not -1: SaveToCab stores an action document even when the mark has no action.
    EXPECT_EQ(ActionBookmarks(cab), 0) << "a one-page action document without bookmarks";

    // The defaults New Text gives a mark are what this dialog saves.
    const ASCab fresh = VqASCabNew();
    watermarks::PutNewMarkDefaults(fresh, 0);
    // The two fallbacks differ, -7 and -9, so a key missing from both cabs fails instead of
    // comparing equal.
    for (const char* key : {"kOpacityS", "kColorC", "kColorFontC", "kFillColorC", "kSizeE", "kStyleStandardC"})
        EXPECT_EQ(VqASCabGetInt(fresh, key, -7), VqASCabGetInt(cab, key, -9)) << key;
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(fresh, "kWeightC", 0), 0.1);
    // This cab was made by the test and has to be destroyed here; the other one belongs to mark.
    VqASCabDestroy(fresh);
}

// Each row starts from a mark that passes Validate and changes one thing, so the message can be
// traced to that change.
TEST_F(MarkDesignTest, SaveRefusesWhatItCannotStore)
{
    // kind is 0 for text, 1 for an image and 2 for a PDF mark. alert is true for the refused page
    // range alone; the other refusals carry just their message.
    const struct {
        const char* name;
        int kind;
        void (*set)(watermarks::MarkDesignFields&);
        bool ok;
        const char* message;
        bool alert;
    } rows[] = {
        {"a page range", 0, [](auto& f) { f.pages = 1, f.pagesText = "1-3,7"; }, true, "", false},
        {"a refused page range", 0, [](auto& f) { f.pages = 1, f.pagesText = "3-x"; }, false,
         "Invalid page range entered. Please review your settings.", true},
        {"a range text not in use", 0, [](auto& f) { f.pages = 0, f.pagesText = "3-x"; }, true, "", false},
        {"no text", 0, [](auto& f) { f.text.clear(); }, false, "Please insert text", false},
        {"a PDF mark without its file", 2, [](auto& f) { f.path.clear(); }, false, "Please select source PDF", false},
        {"an image mark without its file", 1, [](auto& f) { f.path.clear(); }, false, "Please insert source image",
         false},
        {"opacity above 100", 0, [](auto& f) { f.opacity = "101"; }, false, "Please select a number between 0 and 100",
         false},
        {"a font size of 5", 0, [](auto& f) { f.fontSize = "5"; }, false, "Please select a number between 6 and 72",
         false},
        {"a rotation that is no number", 0, [](auto& f) { f.rotation = "a"; }, false,
         "Please select a number between -360 and 360", false},
        {"an offset with a comma", 0, [](auto& f) { f.horizontal = "1,5"; }, true, "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<marks::CMarkEngine> mark = r.kind == 0   ? std::unique_ptr<marks::CMarkEngine>(new watermarks::CTextMarkEngine)
                                                   : r.kind == 1 ? std::unique_ptr<marks::CMarkEngine>(new watermarks::CImageMarkEngine)
                                                                 : std::unique_ptr<marks::CMarkEngine>(new watermarks::CPdfMarkEngine);
        // The model works on the mark through a plain pointer, so mark is declared first and
        // outlives it.
        CMarkDesignModel m(mark.get(), r.kind);
        m.LoadFromCab();
        // Name, text and path are filled in after loading, which would overwrite them, and before
        // the row's change. A row that clears one then fails for that reason alone.
        m.f.name = "Mark";
        m.f.text = "T";
        m.f.path = "/x.pdf";
        r.set(m.f);
        const watermarks::DesignCheck check = m.Validate();
        EXPECT_EQ(check.ok, r.ok);
        EXPECT_EQ(check.message, r.message);
        EXPECT_EQ(check.alert, r.alert);
    }
}

TEST_F(MarkDesignTest, APdfMarkShowsAtMostThePagesOfItsFile)
{
    MarkedDoc source(5);
    const std::string path = source.Save("five.pdf");
    watermarks::CPdfMarkEngine mark;
    marks::CSettingsCab(mark.GetCab()).PutString("kSelectFileE", path);
    // Page 9 of a five-page file: loading the cab cuts it down to 5.
    VqASCabPutInt(mark.GetCab(), "kPageNoS", 9);
    CMarkDesignModel m(&mark, 2);
    m.LoadFromCab();
    EXPECT_EQ(m.f.pageNumber, "5");
    m.f.pageNumber = "3";
    // The result is the number of pages in the file, not the page chosen; 3 lies within 5 and
    // stays.
    EXPECT_EQ(m.CheckPageNumber(), 5);
    EXPECT_EQ(m.f.pageNumber, "3");
    m.f.path = (files.path() / "none.pdf").string();
    m.f.pageNumber = "8";
    // Without a readable file there is no page count to cap at, so the result is 0 and the 8 stays
    // as typed.
    EXPECT_EQ(m.CheckPageNumber(), 0);
    EXPECT_EQ(m.f.pageNumber, "8") << "a missing file changes nothing";
}

// Takes one mark through choosing, saving, cancelling, refusing, removing and loading again. The
// steps build on each other: each starts from the action the one before left in the model.
TEST_F(MarkDesignTest, AnActionIsKeptInTheActionDocumentAndNoneRemovesIt)
{
    MarkedDoc user(4);
    State().activeDoc = reinterpret_cast<AVDoc>(0x1234);
    // The user's document is the one that must gain no objects while an action is being chosen.
    State().activePDDoc = user.pd;
    // Counted before the choice; a working action built in this document would raise the number.
    const ASUns32 userObjects = NewestObject(user.pd);

    watermarks::CTextMarkEngine mark;
    CMarkDesignModel m(&mark, 0);
    m.LoadFromCab();
    m.f.name = "Linked";
    m.f.text = "Go";
    ASSERT_TRUE(m.ChooseActionType("GoTo", GoToPage("3", 2), {}));
    EXPECT_EQ(m.ActionType(), VqASAtomFromString("GoTo"));
    EXPECT_EQ(NewestObject(user.pd), userObjects) << "the working action was not built in the user's document";
    m.SaveToCab();
    // The action is carried by a single bookmark of the action document, so the count tells
    // whether one is stored.
    EXPECT_EQ(ActionBookmarks(mark.GetCab()), 1);

    // The engine puts the link to page 3 on the page.
    MarkedDoc target(4);
    {
        watermarks::CTextMarkEngine engine(mark.GetCab());
        ASSERT_TRUE(engine.Prepare(target.pd)) << engine.GetErrorText();
        ASSERT_NE(engine.GetAction(), nullptr);
        // The dialog's page 3 is one-based and the action's page zero-based, hence 2.
        EXPECT_EQ(engine.GetAction()->GetPage(), 2);
    }

    // Cancelling the Go To dialog keeps the action there was.
    EXPECT_FALSE(m.ChooseActionType("GoTo", [](CosObj, PDDoc) { return false; }, {}));
    EXPECT_EQ(m.ActionType(), VqASAtomFromString("GoTo"));

    // Another type with no document open is refused with its message.
    State().activeDoc = nullptr;
    std::string told;
    // The message is kept in told, so the test can check what the user would have been shown.
    m.error = [&](const std::string& text) { told = text; };
    EXPECT_FALSE(m.ChooseActionType("Launch", {}, {}));
    EXPECT_EQ(told, "Please open a source file to work with actions");

    // An empty type removes the action. This works although no document is active at this point.
    ASSERT_TRUE(m.ChooseActionType("", {}, {}));
    EXPECT_EQ(m.ActionType(), ASAtomNull);
    m.SaveToCab();
    EXPECT_EQ(ActionBookmarks(mark.GetCab()), 0);
    watermarks::CTextMarkEngine engine(mark.GetCab());
    ASSERT_TRUE(engine.Prepare(target.pd));
    EXPECT_EQ(engine.GetAction(), nullptr) << "no action read";

    // Loaded again, the saved action comes back.
    ASSERT_TRUE(m.ChooseActionType("GoTo", GoToPage("2", 4), {}));
    m.SaveToCab();
    // A second model over the same mark has only the cab to read from, so the action it finds was
    // really saved.
    CMarkDesignModel again(&mark, 0);
    again.LoadFromCab();
    EXPECT_EQ(again.ActionType(), VqASAtomFromString("GoTo"));
}

// Edits go from the model's fields to the mark's cab with SaveToCab, and from there to the file
// with OnMarkEdited. Cancelling before the first step must leave both file and tree alone.
TEST_F(MarkDesignTest, CancellingAnEditLeavesTheProfileFileAsItWas)
{
    vqtest::TempDir data{"vq-mark-design-data"};
    // The data folder has to be named before CProfileFolders::Load, or the profiles would not go
    // into this temporary folder.
    State().dataDir = data.path().string();
    watermarks::CProfileFolders::Load();
    watermarks::CProfilesModel profiles(watermarks::kWatermarkProfiles);
    ASSERT_NE(profiles.NewProfile(), nullptr);
    // No openDesign is set yet, so the mark is added at once. With the callback in place, further
    // down, AddMark returns null and the mark comes later.
    ASSERT_NE(profiles.AddMark(0), nullptr);
    const fs::path file = data.path() / "Watermarks and Backgrounds" / "New Profile.vqp";
    const std::string before = Bytes(file);
    // Declared outside the callback, so that the model stays alive after openDesign returns, as an
    // open dialog would.
    std::unique_ptr<CMarkDesignModel> design;
    profiles.openDesign = [&](watermarks::CMarkItem* mark, bool) {
        design = std::make_unique<CMarkDesignModel>(mark->Mark(), 0);
        design->LoadFromCab();
    };
    ASSERT_TRUE(profiles.EditMark());
    EXPECT_FALSE(profiles.UpdateButtons().all) << "the profiles dialog waits";
    // These changes stay in the model's fields, because SaveToCab is not called before the cancel.
    design->f.text = "Changed";
    design->f.name = "Renamed";
    profiles.OnMarkEditCancelled();
    EXPECT_EQ(Bytes(file), before);
    EXPECT_TRUE(profiles.UpdateButtons().all);

    // Saved, the edit goes into the file and the tree.
    ASSERT_TRUE(profiles.EditMark());
    // EditMark has called openDesign again, so this is a new model loaded from the cab, without
    // the cancelled changes.
    design->f.name = "Renamed";
    // The cab must be filled before OnMarkEdited, which takes the label and the file's contents
    // from the mark.
    design->SaveToCab();
    profiles.OnMarkEdited();
    EXPECT_EQ(profiles.Tree().GetCaret()->label, "Renamed");
    EXPECT_NE(Bytes(file), before);

    // A new mark cancelled goes away; a new one saved comes after the caret.
    ASSERT_EQ(profiles.AddMark(0), nullptr) << "the dialog answers later";
    profiles.OnMarkAddCancelled();
    // Just the mark added at the start is left in the tree.
    EXPECT_EQ(profiles.Tree().GetChildCount(profiles.Tree().GetRoot()), 1);
    profiles.AddMark(0);
    ASSERT_NE(profiles.OnMarkAdded(), nullptr);
    EXPECT_EQ(profiles.Tree().GetChildCount(profiles.Tree().GetRoot()), 2);
}

TEST_F(MarkDesignTest, DestinationsAreReadAndWrittenAsTheDialogsShowThem)
{
    MarkedDoc doc(5);
    // Makes a new, unwritten action at every call, so no case sees a destination left by another.
    auto action = [&](const char* subtype = "GoTo") {
        return VqPDActionGetCosObj(VqPDActionNew(doc.pd, VqASAtomFromString(subtype)));
    };
    // shownZoom is what reading gives back. It differs from zoom in the last row: fit 0 has no
    // zoom, so the 250 is not stored and the default of 100 appears.
    const struct {
        const char* name;
        int page;
        int fit;
        const char* zoom;
        const char* shownZoom;
    } rows[] = {
        {"page 3 to fit its width", 3, 2, "100", "100"},
        {"a zoom of 150 %", 2, 1, "150", "150"},
        {"no zoom", 1, 0, "250", "100"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const CosObj a = action();
        DestinationFields in;
        in.page = std::to_string(r.page);
        in.fit = r.fit;
        in.zoom = r.zoom;
        ASSERT_TRUE(watermarks::WriteDestination(in, a, doc.pd, false).ok);
        const DestinationFields out = watermarks::ReadDestination(a, doc.pd, false);
        EXPECT_EQ(out.page, std::to_string(r.page));
        EXPECT_EQ(out.fit, r.fit);
        EXPECT_EQ(out.zoom, r.shownZoom);
    }
    // A null object instead of an action gives the dialog's defaults and no error.
    const DestinationFields unread = watermarks::ReadDestination(CosObj{}, doc.pd, false);
    EXPECT_EQ(unread.page, "1");
    EXPECT_EQ(unread.fit, 0);
    EXPECT_EQ(unread.zoom, "100");

    // Zoom 0: the page dialog refuses it, the remote one takes it.
    DestinationFields zero;
    zero.zoom = "0";
    // Fit 1 is the one that uses the zoom; with fit 0 the refused value would not matter.
    zero.fit = 1;
    EXPECT_EQ(watermarks::WriteDestination(zero, action(), doc.pd, false).message,
              "Please select a number between 1 and 6400");
    // The remote dialog checks that its file exists, so a real one is saved first.
    const std::string remoteFile = doc.Save("remote.pdf");
    const CosObj remote = action("GoToR");
    zero.file = remoteFile;
    EXPECT_TRUE(watermarks::WriteDestination(zero, remote, doc.pd, true).ok);
    EXPECT_EQ(watermarks::ReadDestination(remote, doc.pd, true).file, remoteFile);

    // A missing file is refused and nothing is written.
    const CosObj missing = action("GoToR");
    DestinationFields gone;
    gone.file = (files.path() / "gone.pdf").string();
    const watermarks::DesignCheck refused = watermarks::WriteDestination(gone, missing, doc.pd, true);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Source file " + gone.file + " does not exist");
    // Neither entry is there, which shows that the file is checked before anything is written into
    // the action.
    EXPECT_FALSE(VqCosDictKnown(missing, VqASAtomFromString("F")));
    EXPECT_FALSE(VqCosDictKnown(missing, VqASAtomFromString("D")));

    // Paths: a relative name against "/", an absolute one as it is.
    const struct {
        const char* path;
        const char* full;
        const char* base;
    } paths[] = {{"docs/a.pdf", "/docs/a.pdf", "/"}, {"/d/x/a.pdf", "/d/x/a.pdf", ""}, {"a.pdf", "/a.pdf", "/"}};
    for (const auto& p : paths) {
        // base is an output: the folder a relative name was completed with, or empty for a path
        // that was already absolute.
        std::string base;
        EXPECT_EQ(watermarks::ToFullDosPath(p.path, base), p.full) << p.path;
        EXPECT_EQ(base, p.base) << p.path;
    }
    EXPECT_EQ(watermarks::PdfPathToDosPath("/d/x/a.pdf"), "/d/x/a.pdf");
    // A relative name is stored relative.
    const std::string relativeName = remoteFile.substr(1);
    DestinationFields rel;
    // This is the saved file's path without its first slash. Relative names are completed with
    // "/", so it still leads to the existing file and passes the check.
    rel.file = relativeName;
    const CosObj relative = action("GoToR");
    ASSERT_TRUE(watermarks::WriteDestination(rel, relative, doc.pd, true).ok);
    const std::string shown = watermarks::ReadDestination(relative, doc.pd, true).file;
    // Guards the call to front() below, which is undefined on an empty string.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front(), '/') << shown;
    EXPECT_EQ(shown.substr(shown.size() - 10), "remote.pdf");
}

TEST_F(MarkDesignTest, BorderWidthsMapToTheirItemsAndOthersToTheFirst)
{
    // A width has to match an item exactly: 0.25 is item 1, but 0.3 matches none and falls to item
    // 0, as does 7, beyond the widest.
    const struct {
        double width;
        int index;
    } rows[] = {{0, 0}, {0.3, 0}, {0.1, 0}, {0.25, 1}, {1.5, 5}, {3, 8}, {6, 11}, {7, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(marks::BorderWidthIndex(r.width), r.index) << r.width;
        // Going to an index and back keeps a listed width and turns the others into 0.1, the width
        // of item 0.
        EXPECT_DOUBLE_EQ(marks::BorderWidthOf(marks::BorderWidthIndex(r.width)), r.index == 0 ? 0.1 : r.width);
    }
    EXPECT_EQ(marks::BorderWidthOf(-1), 0) << "no selection";
    // A cab without a width saves 0.1.
    watermarks::CTextMarkEngine mark;
    ASSERT_FALSE(VqASCabKnown(mark.GetCab(), "kWeightC"));
    CMarkDesignModel m(&mark, 0);
    m.LoadFromCab();
    m.SaveToCab();
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(mark.GetCab(), "kWeightC", 0), 0.1);
}

}  // namespace
}  // namespace mark_design_test
}  // namespace plugintest
