// The comments' context menus, Reply and Make Current Properties Default on
// the focus annotation, and comments exported to and imported from FDF
// files: the file's content, a round trip into a bare copy checked by qpdf
// and poppler, refused writes and files that are not FDF.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5Annots/AnnotHandlers.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentMenus.h"
#include "plugins/V5Annots/CommentServices.h"
#include "plugins/V5Annots/CommentsFdf.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/support/RenderCompare.h"

using namespace plugintest;
using namespace v5annots;
using namespace vq::hft;

namespace {

namespace fs = std::filesystem;

// The shell runs the command with both output streams thrown away, and only exit status 0 counts
// as success. A program that is not installed gives a non-zero status, so the same call also
// serves to probe for qpdf. Callers quote their own paths.
bool FdfCommandSucceeds(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string,
// so a missing file fails the content checks without an error of its own.
std::string FdfFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Alerts reach the tests as log lines starting with "alert "; those six characters are cut off and
// the message remains, in the order shown. The log keeps growing until it is cleared, so a test
// that counts alerts per step clears it before each step.
std::vector<std::string> AlertTexts()
{
    std::vector<std::string> alerts;
    for (const std::string& line : State().log)
        if (line.rfind("alert ", 0) == 0)
            alerts.push_back(line.substr(6));
    return alerts;
}

// A note with a pop-up and a reply, and a square with an appearance.
const std::vector<std::string> kReplyThread = {
    "/Subtype /Text /Rect [100 600 300 700] /C [1 1 0] /Contents (Parent) /T (Ann) /Subj (Budget) /Popup 11 0 R "
    "/F 4",
    "/Subtype /Popup /Rect [320 600 480 700] /Parent 10 0 R",
    "/Subtype /Text /Rect [100 682 300 700] /C [1 0.5 0] /Contents (Answer) /T (Bob) /IRT 10 0 R /F 4",
    "/Subtype /Square /Rect [50 50 250 200] /C [0 0 1] /Contents (Box) /T (Ann) /F 4 /AP << /N 50 0 R >>",
};
// The number 50 must match the /AP entry of the square above. The outline is inset by half its 4
// unit width: it runs from 52 to 248 across and 52 to 198 up, so the painted edge falls exactly on
// the box 50 50 250 200 and nothing is clipped.
const std::vector<FixtureStream> kThreadSquareAppearance = {
    {50, "/Type /XObject /Subtype /Form /BBox [50 50 250 200]", "0 0 1 RG 4 w 52 52 196 146 re S"}};

// Base fixture for both the menu tests and the FDF tests below. The tests steer the plug-in by
// setting fields of State() and then read back its log, so each test starts from a host that has
// just been reset.
class CommentMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        RegisterAnnotsStrings();
    }
    void TearDown() override
    {
        // The hook outlives the test body, while the dialog test installs a lambda that refers to
        // its local variables. Clearing it here keeps a later dialog from calling into variables
        // that are gone.
        vq::ui::SetFileDialogHook({});
        RecordingHost::Get().Release();
        ReleasePreferenceStandIns();
    }
    // Makes the document both the active and the viewed one and puts the focus on the given
    // annotation, which is what Reply and Make Current Properties Default act on. A test may call
    // it again to move the focus, as the reply test does for its second parent.
    void Show(const AnnotDoc& doc, CosObj focus)
    {
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
        State().viewPage = doc.page;
        State().hasFocus = true;
        State().focus = focus;
    }
};

TEST_F(CommentMenus, ThreeMenusInOrderWithHostCommandsAndOurs)
{
    BuildMarkupMenu();
    BuildFreeTextMenu();
    BuildAttachmentMenu();
    // Entries that name a command number carry flags 0, while the separators and the plug-in's own
    // entries carry flags 2. The menu is added to the host after its last item.
    const std::vector<std::string> expected = {
        "new menu AVAnnotHandlerMarkupMenu \"AVAnnotHandlerMarkupMenu\"",
        "add item Toogle \"Open/Close Pop-up Note\" to AVAnnotHandlerMarkupMenu at 0 flags 0 command 111",
        "add item ResetNoteLocation \"Reset Pop-up Note Location\" to AVAnnotHandlerMarkupMenu at 1 flags 0 command 113",
        "add item  \"-\" to AVAnnotHandlerMarkupMenu at 2 flags 2",
        "add item Delete \"Delete\" to AVAnnotHandlerMarkupMenu at 3 flags 0 command 110",
        "add item  \"-\" to AVAnnotHandlerMarkupMenu at 4 flags 2",
        "add item Reply \"Reply\" to AVAnnotHandlerMarkupMenu at 5 flags 2 runs enabled",
        "add item  \"Show/Hide Comments List\" to AVAnnotHandlerMarkupMenu at 6 flags 2 runs enabled",
        "add item  \"-\" to AVAnnotHandlerMarkupMenu at 7 flags 2",
        "add item DefaultProperties \"Make Current Properties Default\" to AVAnnotHandlerMarkupMenu at 8 flags 2 runs "
        "enabled",
        "add item Properties \"Properties...\" to AVAnnotHandlerMarkupMenu at 9 flags 0 command 109",
        "add menu AVAnnotHandlerMarkupMenu at 0",
    };
    // The log runs on into the other two menus, so only as many lines as expected are compared.
    // The size check has to come first, or the end of the copied range could lie past the end of
    // the log.
    const std::vector<std::string> log = LogFrom("new menu AVAnnotHandlerMarkupMenu");
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);

    const std::vector<std::string> attach = LogFrom("new menu AVAnnotHandlerAttachMenu");
    // One line creates the menu, nine add the items at positions 0 to 8 and one adds the menu
    // itself. An item's log index is therefore its position plus one: index 8 holds the item at 7.
    ASSERT_EQ(attach.size(), 11u);
    EXPECT_EQ(attach[8], "add item Open_File \"Open &File\" to AVAnnotHandlerAttachMenu at 7 flags 2 runs enabled");
    EXPECT_EQ(attach[9], "add item  \"&Save Embedded File to Disk\" to AVAnnotHandlerAttachMenu at 8 flags 2 runs "
                         "enabled");
    // The free text menu is built before the attachment menu and its log slice runs to the end of
    // the log, so taking off the attachment lines leaves the free text menu's own eight.
    EXPECT_EQ(LogFrom("new menu AVAnnotHandlerFreeTextMenu").size() - attach.size(), 8u);
    EXPECT_NE(Globals().markupMenu, nullptr);
    EXPECT_NE(Globals().freeTextMenu, nullptr);
    EXPECT_NE(Globals().attachMenu, nullptr);
}

// A reply shows in its parent's thread, not on the page: a note's box at the
// parent's upper left corner, hidden from every reader's page, no icon.
TEST_F(CommentMenus, ReplyIsAHiddenNoteAtTheParentsCornerAndOpensItsPopup)
{
    // The fixture numbers annotation objects from 10 in list order, so 12 0 R is the third entry,
    // the pop-up, and 10 0 R the note. Inserting an entry in between would break these links.
    AnnotDoc doc({"/Subtype /Text /Rect [100 600 300 700] /Subj (Budget) /F 4 /Popup 12 0 R",
                  "/Subtype /Square /Rect [10 10 50 50] /F 4",
                  "/Subtype /Popup /Rect [320 600 480 700] /Parent 10 0 R"});
    Show(doc, doc.Annot(0));
    BuildMarkupMenu();
    ASSERT_TRUE(MenuItemEnabled("Reply"));
    ASSERT_TRUE(RunMenuItem("Reply"));
    ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 4);
    const CosObj reply = doc.Annot(3);
    EXPECT_EQ(Entry(reply, "Subtype"), "/Text");
    // The parent's upper left corner is (100, 700). A note box 20 wide and 18 high hung from it
    // spans 100 to 120 and 682 to 700.
    EXPECT_EQ(Entry(reply, "Rect"), "[100 682 120 700]");
    // The flags add up as 2 hidden, 4 print, 8 no zoom and 16 no rotate.
    EXPECT_EQ(Entry(reply, "F"), "30");
    EXPECT_EQ(Entry(reply, "AP"), "absent");
    EXPECT_EQ(Entry(reply, "C"), "[1 0.5 0]");
    EXPECT_EQ(Entry(reply, "Subj"), "(Re:Budget)");
    EXPECT_EQ(Entry(reply, "Name"), "/Comment");
    // The link must lead to the parent object itself, so the objects are compared and not their
    // printed entries.
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(reply, Atom("IRT")), doc.Annot(0)));
    EXPECT_NE(Entry(reply, "T"), "absent");
    EXPECT_EQ(Entry(reply, "CreationDate").rfind("(D:", 0), 0u);
    EXPECT_TRUE(VqPDAnnotIsOpen(doc.Annot(0)));

    // A parent without a subject gives the bare prefix; the comment
    // services' reply is the same command.
    Show(doc, doc.Annot(1));
    // The service table holds untyped procedure pointers, so the slot is cast back to its real
    // signature before the call. The procedure takes no arguments and finds its parent through the
    // focus set just above.
    const HFT table = CommentServicesTable();
    reinterpret_cast<CommentReplyProc>(table[kCommentReplySel])();
    ASSERT_EQ(VqPDPageGetNumAnnots(doc.page), 5);
    EXPECT_EQ(Entry(doc.Annot(4), "Subj"), "(Re:)");
    // The same 20 by 18 box at the corner (10, 50): across from 10 to 30, up from 32 to 50.
    EXPECT_EQ(Entry(doc.Annot(4), "Rect"), "[10 32 30 50]");
    EXPECT_EQ(Entry(doc.Annot(4), "AP"), "absent");
}

TEST_F(CommentMenus, ReplyIsDisabledAndDoesNothingWithoutAnnotatingRights)
{
    AnnotDoc doc({"/Subtype /Text /Rect [100 600 300 700] /Subj (Budget)"});
    Show(doc, doc.Annot(0));
    State().permissions = 0x4;  // printing only
    BuildMarkupMenu();
    EXPECT_FALSE(MenuItemEnabled("Reply"));
    // The return value does not matter here. What counts is that the page keeps its single
    // annotation and that the parent is not opened.
    RunMenuItem("Reply");
    EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 1);
    EXPECT_FALSE(VqPDAnnotIsOpen(doc.Annot(0)));
}

TEST_F(CommentMenus, MakeDefaultStoresThroughTheHandlerOrDoesNothing)
{
    // The square's values differ from each other so that they can be traced: width 7 must arrive
    // as Thickness and the middle colour component as GreenValue 1.
    AnnotDoc doc({"/Subtype /Square /Rect [10 10 90 90] /C [0 1 0] /BS << /W 7 >>",
                  "/Subtype /Widget /Rect [10 10 90 90] /C [0 1 0]"});
    Show(doc, doc.Annot(0));
    // The command stores through the handler for the annotation's subtype, so the handlers have to
    // be registered before it runs. Widget has none even then.
    RegisterAnnotHandlers();
    BuildMarkupMenu();
    ASSERT_TRUE(RunMenuItem("Make Current Properties Default"));
    const ASCab square = PreferenceSection("SquareAnnots");
    EXPECT_EQ(VqASCabGetInt(square, "Thickness", 0), 7);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(square, "GreenValue", 0), 1.0);

    // No handler for the subtype: the sections stay as they were.
    const std::vector<std::string> before = State().log;
    Show(doc, doc.Annot(1));
    RunMenuItem("Make Current Properties Default");
    // Comparing the whole log also rules out an alert or any other recorded host call.
    EXPECT_EQ(State().log, before);
    EXPECT_EQ(VqASCabGetInt(square, "Thickness", 0), 7);
}

// ---- FDF ----------------------------------------------------------------------

class CommentsFdf : public CommentMenus {};

TEST_F(CommentsFdf, ExportedThreadImportsIntoABareCopyAlike)
{
    if (!vqtest::HavePdftoppm() || !FdfCommandSucceeds("qpdf --version"))
        GTEST_SKIP() << "poppler's pdftoppm and qpdf are test dependencies";
    // Both documents get the same page size and the same extra stream and differ only in their
    // annotations, so after the import the two pages can be compared pixel by pixel.
    AnnotDoc source(kReplyThread, "", "", "0 0 612 792", kThreadSquareAppearance);
    AnnotDoc target({}, "", "", "0 0 612 792", kThreadSquareAppearance);
    const std::string fdf = source.Path("comments.fdf");
    ASSERT_TRUE(ExportCommentsToPath(source.pd, fdf));
    EXPECT_TRUE(AlertTexts().empty());

    const std::string text = FdfFileText(fdf);
    EXPECT_EQ(text.rfind("%FDF-1.0", 0), 0u);
    EXPECT_NE(text.find("/Page 0"), std::string::npos);
    EXPECT_NE(text.find("/FDF"), std::string::npos);
    // qpdf reads it; what it says is only that this is no PDF with pages.
    const std::string check = source.Path("check.txt");
    std::system(("qpdf --check '" + fdf + "' > '" + check + "' 2>&1").c_str());
    const std::string report = FdfFileText(check);
    // The exit status is left aside because qpdf objects to a file without pages. The report is
    // searched instead for the words that would point to a broken file structure.
    EXPECT_EQ(report.find("xref"), std::string::npos) << report;
    EXPECT_EQ(report.find("damaged"), std::string::npos) << report;
    // The finished file has no dot before its name, so this pattern matches only a temporary name
    // built around it, whatever its ending.
    for (const char* name : {".comments.fdf."})
        for (const auto& entry : fs::directory_iterator(fs::path(fdf).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(name), std::string::npos) << "temporary file left";

    ASSERT_TRUE(ImportCommentsFromPath(target.pd, fdf));
    ASSERT_EQ(VqPDPageGetNumAnnots(target.page), 4);
    // The import keeps the order, so one index names the same comment on both pages. Only plain
    // values are compared as text; entries that refer to other objects are followed separately
    // below, since object numbers may differ between documents.
    for (ASInt32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (const char* key : {"Subtype", "Rect", "C", "Contents", "T", "F"})
            EXPECT_EQ(Entry(target.Annot(i), key), Entry(source.Annot(i), key)) << key;
    }
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(target.Annot(2), Atom("IRT")), target.Annot(0)));
    EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(target.Annot(1), Atom("Parent")), target.Annot(0)));
    EXPECT_EQ(StreamData(VqCosDictGet(VqCosDictGet(target.Annot(3), Atom("AP")), Atom("N"))),
              kThreadSquareAppearance[0].data);

    std::string paths[2];
    int i = 0;
    // Both documents are saved in full with the same flags, so a difference between the renderings
    // can only come from the comments. The path object is released after each save.
    for (const AnnotDoc* doc : {&source, &target}) {
        paths[i] = source.Path(i == 0 ? "source.pdf" : "imported.pdf");
        const VqASPathName path = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), paths[i].c_str(), nullptr);
        VqPDDocSaveWithFlags(doc->pd, kPDSaveFull | kPDSaveCollectGarbage, path, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, path);
        ++i;
    }
    EXPECT_TRUE(FdfCommandSucceeds("qpdf --check '" + paths[1] + "'"));
    vqtest::RgbImage before, after;
    ASSERT_TRUE(vqtest::RenderPage(paths[0], 1, 36, source.Path("a"), &before));
    ASSERT_TRUE(vqtest::RenderPage(paths[1], 1, 36, source.Path("b"), &after));
    EXPECT_EQ(vqtest::DifferingPixels(before, after), 0);
}

TEST_F(CommentsFdf, DocumentWithoutCommentsExportsAnEmptyList)
{
    AnnotDoc doc({});
    const std::string fdf = doc.Path("none.fdf");
    ASSERT_TRUE(ExportCommentsToPath(doc.pd, fdf));
    const std::string text = FdfFileText(fdf);
    EXPECT_EQ(text.rfind("%FDF-1.0", 0), 0u);
    // The key is written with an empty array and not left out, and an export with nothing to say
    // still succeeds.
    EXPECT_NE(text.find("/Annots []"), std::string::npos) << text;
}

// Whatever refuses the write, the file at the target stays as it was (or
// absent), no temporary file is left beside it and the user is told.
TEST_F(CommentsFdf, RefusedWritesLeaveNoFileAndSayWhy)
{
    AnnotDoc doc(kReplyThread);
    // A folder of its own lets the listing below show everything an export leaves behind.
    const fs::path folder = fs::path(doc.Path("out"));
    fs::create_directory(folder);
    const std::string kept = (folder / "kept.fdf").string();
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the first export.
    std::ofstream(kept) << "old";
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };

    // A folder that is not there, and a target that is a folder.
    fs::create_directory(folder / "taken.fdf");
    for (const fs::path& target : {folder / "missing" / "a.fdf", folder / "taken.fdf"}) {
        SCOPED_TRACE(target.string());
        State().log.clear();
        EXPECT_FALSE(ExportCommentsToPath(doc.pd, target.string()));
        ASSERT_EQ(AlertTexts().size(), 1u);
        EXPECT_NE(AlertTexts()[0].find("cannot be written"), std::string::npos) << AlertTexts()[0];
        EXPECT_EQ(entries(), (std::vector<std::string>{"kept.fdf", "taken.fdf"}));
    }

    // A device that fills up part-way (a file size limit stands in for it):
    // the core's message, and the old file untouched.
    State().log.clear();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the export can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered to 64 bytes. The hard limit stays, which is what allows the
    // old value to be put back.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept in a variable so that limit and signal handler are restored before any
    // expectation writes its own output.
    const bool written = ExportCommentsToPath(doc.pd, kept);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(FdfFileText(kept), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"kept.fdf", "taken.fdf"}));
    ASSERT_EQ(AlertTexts().size(), 1u);
    EXPECT_FALSE(AlertTexts()[0].empty());
}

TEST_F(CommentsFdf, ImportRefusesWhatIsNotFdfWithOneMessage)
{
    AnnotDoc doc({});
    AnnotDoc plain({"/Subtype /Square /Rect [0 0 9 9]"});
    const std::string garbage = doc.Path("garbage.fdf");
    std::ofstream(garbage) << "this is no FDF at all";
    const std::string pdf = doc.Path("plain.pdf");
    fs::copy_file(plain.Path("annots.pdf"), pdf);
    // Three kinds of failure must look alike to the user: text that is no PDF syntax, a
    // well-formed PDF that is not FDF, and a path with no file. The PDF does hold a square, so the
    // unchanged count of 0 shows that nothing was taken from it.
    for (const std::string& path : {garbage, pdf, doc.Path("missing.fdf")}) {
        SCOPED_TRACE(path);
        State().log.clear();
        EXPECT_FALSE(ImportCommentsFromPath(doc.pd, path));
        EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Error in import comments from file"});
        EXPECT_EQ(VqPDPageGetNumAnnots(doc.page), 0);
    }
}

TEST_F(CommentsFdf, DialogsCarryTheFilterAndACancelDoesNothing)
{
    AnnotDoc doc(kReplyThread);
    State().activePDDoc = doc.pd;
    std::vector<vq::ui::FileDialogOptions> asked;
    std::string answer;
    // The hook stands in for both dialogs. It records the options it is asked with and, while the
    // answer is empty, reports a cancel; setting the answer later turns the same hook into an
    // accepted choice.
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        asked.push_back(o);
        if (answer.empty())
            return false;
        paths = {answer};
        return true;
    });
    ExportComments(nullptr);
    ImportComments(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].title, "Export Comments");
    EXPECT_EQ(asked[0].defaultExtension, "fdf");
    EXPECT_EQ(asked[0].filter, "FDF Files (*.fdf)|*.fdf||");
    EXPECT_FALSE(asked[1].save);
    EXPECT_TRUE(asked[1].mustExist);
    EXPECT_EQ(asked[1].title, "Import Comments");
    EXPECT_TRUE(AlertTexts().empty());
    // The name x is only used to reach the document's folder. Its single entry is the fixture's
    // own file, so neither cancelled command left anything there.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(doc.Path("x")).parent_path()), {}), 1);

    answer = doc.Path("chosen.fdf");
    ExportComments(nullptr);
    EXPECT_EQ(FdfFileText(answer).rfind("%FDF-1.0", 0), 0u);
}

}  // namespace
