// The optimizer over the recording host and the real core: which kinds of
// objects each option removes from the copy (and which stay), what outside
// readers make of every copy, the copy's size, the driver's names, copy and
// save, the command's permission and save checks, and the dialog's settings.

#include <sys/stat.h>

#include "tests/plugins/OptimizerFixture.h"

namespace plugintest {
namespace optimizer_test {

// These strings are the names KindsIn reports, and the tests compare whole sets, so one kind too
// many fails as surely as one missing. A kind added to the fixture has to be added here, and to
// the gone list of each DiscardCases row that removes it.
const std::set<std::string> kFixtureKinds = {
    "AcroForm", "AA", "OpenAction", "Dests", "EmbeddedFiles", "JavaScript", "bookmark Part", "bookmark Chapter 1",
    "bookmark Bad", "bookmark Script", "bookmark Named", "thumbnail", "font file", "font named ABCDEF+LiberationSans",
    "Dest link", "URI link", "JavaScript link", "GoTo link", "Text", "Popup", "FileAttachment", "Widget"};

// One row of the option table. The kinds expected in the copy are kFixtureKinds without gone, then
// with added, so a row names only what changes. An empty gone says that the option must leave each
// kind in place.
struct DiscardCase {
    const char* name;
    std::vector<const char*> keys;
    // Names must be spelled as in kFixtureKinds. A name that is not there takes nothing out of the
    // expected set, so the row fails if the option does remove the object.
    std::set<std::string> gone;
    // Kinds that exist only after the option has run. Removing the embedded font also takes the
    // ABCDEF+ subset prefix off its name, so the same font turns up again as LiberationSans.
    std::set<std::string> added = {};
    // False means that the pixels are not compared, not that they have to differ.
    bool keepsPixels = false;  // the pages render as the input's
    // False replaces the comparison of the whole text by a search for one known line, since a
    // removed field takes its value out of what pdftotext prints.
    bool keepsText = true;     // pdftotext reads the input's text (a field's value is text too)
};

// The rows run from single options to combinations, because some options reach into the kinds of
// others. JavaScript takes the script link and the script bookmark as well as the name tree and
// AA. OpenAction is in no gone list, so even the row with everything chosen expects it to stay.
std::vector<DiscardCase> DiscardCases()
{
    // kKeyRemoveInvalid removes nothing by itself; it narrows the link, bookmark and destination
    // options. With it, links and bookmarks together lose only "bookmark Bad". In the last row
    // "bookmark Script" and "JavaScript link" still go, because the JavaScript option takes them,
    // while Dests and the other three links stay.
    return {
        {"annotations", {kKeyRemoveAnnot}, {"Text", "Popup"}},
        {"form widgets", {kKeyRemoveForms}, {"Widget", "AcroForm"}, {}, false, false},
        {"JavaScript", {kKeyRemoveJavaScript}, {"JavaScript link", "bookmark Script", "JavaScript", "AA"}, {}, true},
        {"links", {kKeyRemoveLinks}, {"Dest link", "URI link", "JavaScript link", "GoTo link"}},
        {"bookmarks",
         {kKeyRemoveBmk},
         {"bookmark Part", "bookmark Chapter 1", "bookmark Bad", "bookmark Script", "bookmark Named"},
         {},
         true},
        {"attachments", {kKeyRemoveAttach}, {"FileAttachment", "EmbeddedFiles"}, {}, true},
        {"named destinations", {kKeyRemoveNamedDest}, {"Dests"}},
        {"thumbnails", {kKeyRemoveThumb}, {"thumbnail"}, {}, true},
        {"fonts", {kKeyRemoveFonts}, {"font file", "font named ABCDEF+LiberationSans"}, {"font named LiberationSans"}},
        {"fast web view", {kKeyLinearize}, {}},
        {"only invalid items, alone", {kKeyRemoveInvalid}, {}},
        {"links and bookmarks, only invalid ones",
         {kKeyRemoveLinks, kKeyRemoveBmk, kKeyRemoveInvalid},
         {"bookmark Bad"}},
        {"everything",
         {kKeyRemoveAnnot, kKeyRemoveForms, kKeyRemoveJavaScript, kKeyRemoveLinks, kKeyRemoveBmk, kKeyRemoveAttach,
          kKeyRemoveNamedDest, kKeyRemoveThumb, kKeyRemoveFonts, kKeyLinearize},
         {"Text", "Popup", "Widget", "AcroForm", "JavaScript link", "JavaScript", "AA", "Dest link", "URI link",
          "GoTo link", "bookmark Part", "bookmark Chapter 1", "bookmark Bad", "bookmark Script", "bookmark Named",
          "FileAttachment", "EmbeddedFiles", "Dests", "thumbnail", "font file", "font named ABCDEF+LiberationSans"},
         {"font named LiberationSans"},
         false,
         false},
        {"everything, links, bookmarks and names only when invalid or unused",
         {kKeyRemoveAnnot, kKeyRemoveForms, kKeyRemoveJavaScript, kKeyRemoveLinks, kKeyRemoveBmk, kKeyRemoveAttach,
          kKeyRemoveNamedDest, kKeyRemoveThumb, kKeyRemoveFonts, kKeyRemoveInvalid},
         {"Text", "Popup", "Widget", "AcroForm", "JavaScript link", "JavaScript", "AA", "bookmark Bad",
          "bookmark Script", "FileAttachment", "EmbeddedFiles", "thumbnail", "font file",
          "font named ABCDEF+LiberationSans"},
         {"font named LiberationSans"},
         false,
         false},
    };
}

// The source is written and measured once, and each row then makes its own copy from it. A row is
// judged by the kinds found, by qpdf's check, by the extracted text, by the size and, where the
// row asks for it, by the rendered pages.
TEST_F(OptimizerTest, EachOptionRemovesExactlyItsKindsAndOutsideReadersAgree)
{
    const std::string source = WriteFixture("source.pdf");
    // This guards the whole table: if the fixture lacked a kind, a row that lists it as gone would
    // seem to prove a removal that never took place.
    ASSERT_EQ(KindsIn(source), kFixtureKinds);
    const std::string sourceText = vqtest::CommandOutput("pdftotext -layout '" + source + "' -");
    // Without this, a pdftotext that printed nothing would give two empty texts, and the
    // comparison with each copy would pass.
    ASSERT_NE(sourceText.find(vqtest::OptimizableLine(2, 0)), std::string::npos);
    const auto sourceSize = fs::file_size(source);
    std::vector<vqtest::RgbImage> sourcePages(3);
    // Annotations are left out of the rendering, here and for the copies, so a removed attachment
    // icon does not count as a change of the page. Pages are numbered from 1 for the renderer and
    // from 0 in the vector.
    for (int p = 0; p < 3; ++p)
        ASSERT_TRUE(vqtest::RenderPage(source, p + 1, 36, (dir.path() / "src").string(), &sourcePages[p],
                                       "-hide-annotations"));

    for (const DiscardCase& c : DiscardCases()) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty section. Keys put in by an earlier row would otherwise
        // stay set, and the options would add up from row to row.
        VqASCabDestroy(section);
        section = VqASCabNew();
        for (const char* key : c.keys)
            VqASCabPutBool(section, key, 1);
        const std::string copy = (dir.path() / "copy.pdf").string();
        std::string error;
        EXPECT_TRUE(OptimizeCopy(source, copy, &error)) << error;

        // For the fonts row this gives the 22 fixture kinds less 2 gone, plus 1 added, so 21
        // names. The added kinds go in last, after the removal has been worked out.
        std::set<std::string> expected;
        for (const std::string& k : kFixtureKinds)
            if (!c.gone.count(k))
                expected.insert(k);
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(KindsIn(copy), expected);

        // The shell appends qpdf's exit status to the captured output, so one string carries both
        // the messages and the result. qpdf ends with a status other than 0 for warnings too, so a
        // copy that only draws a warning fails here.
        const std::string check = vqtest::CommandOutput("qpdf --check '" + copy + "' 2>&1; echo exit $?");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_NE(check.find("exit 0"), std::string::npos) << check;
        const std::string text = vqtest::CommandOutput("pdftotext -layout '" + copy + "' -");
        if (c.keepsText)
            EXPECT_EQ(text, sourceText);
        else
            EXPECT_NE(text.find(vqtest::OptimizableLine(3, 0)), std::string::npos) << text;
        // The object nothing refers to goes with every save; what an option
        // removes comes off on top.
        EXPECT_LT(fs::file_size(copy), sourceSize);
        if (c.keepsPixels) {
            // The comparison allows no tolerance: a single differing pixel on one of the three
            // pages fails the row.
            for (int p = 0; p < 3; ++p) {
                vqtest::RgbImage page;
                ASSERT_TRUE(vqtest::RenderPage(copy, p + 1, 36, (dir.path() / "copy").string(), &page,
                                               "-hide-annotations"));
                EXPECT_EQ(vqtest::DifferingPixels(page, sourcePages[p]), 0) << "page " << p + 1;
            }
        }
    }
}

// qpdf's rewrite is the yardstick for an ordinary save without options, so growth caused by the
// optimizer's own way of writing shows here even though nothing was to be removed.
TEST_F(OptimizerTest, WithNothingChosenTheCopyIsNoLargerThanQpdfsRewriteOfTheSameFile)
{
    const std::string source = WriteFixture("plain.pdf", {5, 3, 20});
    const std::string copy = (dir.path() / "plain_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));
    const std::string qpdf = (dir.path() / "qpdf.pdf").string();
    // Object streams are switched off and stream data is kept as it is, so qpdf only rewrites the
    // objects. If it compressed anything further, the sizes would no longer compare like with
    // like.
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --object-streams=disable --stream-data=preserve '" + source + "' '" +
                                        qpdf + "'"));
    // One per cent is allowed for differences in how the two programs write: against a rewrite of
    // 200000 bytes, the copy may have up to 202000.
    EXPECT_LE(static_cast<double>(fs::file_size(copy)), fs::file_size(qpdf) * 1.01)
        << fs::file_size(copy) << " against qpdf's " << fs::file_size(qpdf);
    EXPECT_EQ(KindsIn(copy), kFixtureKinds);
}

// A file as compact as it gets already (its objects in streams, every
// stream at zlib's strongest level) with nothing chosen to remove: the
// optimizer's own save comes out larger, so the copy gives back the bytes
// it had, and still reads with everything in it.
TEST_F(OptimizerTest, ACopyThatComesOutLargerKeepsTheInputsBytes)
{
    const std::string plain = WriteFixture("plain.pdf", {5, 1, 20});
    const std::string tight = (dir.path() / "tight.pdf").string();
    // Both halves matter here: the objects go into compressed streams, and existing Flate streams
    // are decoded and packed again at level 9. That leaves the optimizer's save no room to come
    // out smaller.
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --object-streams=generate --compression-level=9 --recompress-flate '" +
                                        plain + "' '" + tight + "'"));
    const std::string copy = (dir.path() / "tight_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(tight, copy));
    EXPECT_EQ(fs::file_size(copy), fs::file_size(tight));
    // The comparison sits inside EXPECT_TRUE so that a failure prints the short message instead of
    // the bytes of both files.
    EXPECT_TRUE(ReadBytes(copy) == ReadBytes(tight)) << "the copy is not the input's bytes";
    EXPECT_EQ(KindsIn(copy), kFixtureKinds);
    // No file of the run's own is left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files += entry.is_regular_file() ? 1 : 0;
    // The three are plain.pdf, tight.pdf and tight_opt.pdf. A temporary file left behind by the
    // run would make four. The count relies on the test's folder being empty at the start.
    EXPECT_EQ(files, 3u);
}

// The status bar's progress: the counting run sets the length, every step
// moves on by one up to it, and a second run starts again from the first
// step.
TEST_F(OptimizerTest, ProgressCountsEveryStepAndStartsAgainOnTheNextRun)
{
    const std::string source = WriteFixture("steps.pdf", {4, 1, 1});
    Keys({kKeyRemoveAnnot, kKeyRemoveJavaScript, kKeyRemoveBmk, kKeyRemoveAttach, kKeyRemoveThumb, kKeyRemoveFonts});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Only the values are cleared between the runs. The begun and ended counters go on adding
        // up, which is why both are expected to be 2 after the loop.
        State().progressValues.clear();
        ASSERT_TRUE(OptimizeCopy(source, (dir.path() / "steps_opt.pdf").string()));
        // 4 pages of annotations, the whole outline in one step, 2 fonts
        // counted but not shown, 2 for JavaScript, 1 each for attachments
        // and thumbnails.
        EXPECT_EQ(State().progressDuration, 4 + 1 + 2 + 2 + 1 + 1);
        // The check has to stop the test, because front() and back() on an empty vector are
        // undefined.
        ASSERT_FALSE(State().progressValues.empty());
        EXPECT_EQ(State().progressValues.front(), 1);
        EXPECT_EQ(State().progressValues.back(), State().progressDuration);
        // The values must rise strictly, but not by exactly one, since a step that is counted
        // without being shown may leave a gap.
        for (std::size_t i = 1; i < State().progressValues.size(); ++i)
            EXPECT_GT(State().progressValues[i], State().progressValues[i - 1]);
    }
    EXPECT_EQ(State().progressBegun, 2);
    EXPECT_EQ(State().progressEnded, 2);
}

// An outline whose items lead back to themselves, and one nested deeper
// than the walk goes: the walk ends and the items it could not judge stay.
TEST_F(OptimizerTest, LoopingAndVeryDeepOutlinesEndTheWalk)
{
    // The file is written object by object, because the outline has to be malformed. Items 10 and
    // 11 name each other as Next, so following the siblings never reaches an end, and item 11 also
    // carries the deep chain that starts at object 100.
    vqtest::PdfBuilder b;
    // Taken from the walk's own limit, so the chain still goes 20 levels past it when the limit is
    // changed.
    const int depth = optimizer::kMaxBookmarkDepth + 20;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Outlines /First 10 0 R /Last 11 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Object(10, "<< /Title (Loop) /Parent 3 0 R /Next 11 0 R /A << /S /JavaScript /JS (1) >> >>");
    b.Object(11, "<< /Title (Deep) /Parent 3 0 R /Next 10 0 R /First 100 0 R /Last 100 0 R >>");
    // Level k is object 100 + k, and each level has the next as its only child. Level 0 is object
    // 100 with parent 11 and child 101. Only the deepest level has an action, a script, and it
    // lies beyond the walk's limit.
    for (int k = 0; k < depth; ++k) {
        const int n = 100 + k;
        // The parent is the level above, or item 11 for level 0. The second choice ends the chain:
        // the last level gets the action in place of First and Last, so no reference points to an
        // object that was never written.
        b.Object(n, "<< /Title (Level " + std::to_string(k) + ") /Parent " + std::to_string(k ? n - 1 : 11) + " 0 R" +
                        (k + 1 < depth ? " /First " + std::to_string(n + 1) + " 0 R /Last " + std::to_string(n + 1) +
                                             " 0 R"
                                       : " /A << /S /JavaScript /JS (2) >>") +
                        " >>");
    }
    b.Section("/Root 1 0 R");
    const std::string source = (dir.path() / "loop.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    Keys({kKeyRemoveJavaScript});
    const std::string copy = (dir.path() / "loop_opt.pdf").string();
    EXPECT_TRUE(OptimizeCopy(source, copy));
    const std::set<std::string> kinds = KindsIn(copy);
    EXPECT_FALSE(kinds.count("bookmark Loop")) << "the JavaScript item before the loop goes";
    // These two lead down to the part the walk does not reach, so they must not be dropped along
    // with it. The test asks nothing about the deepest item itself.
    EXPECT_TRUE(kinds.count("bookmark Deep"));
    EXPECT_TRUE(kinds.count("bookmark Level 0"));
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + copy + "'"));
}

TEST_F(OptimizerTest, TheProposedNameReplacesTheFileNamesExtension)
{
    // Only the last dot of the file name starts the extension: "/d/a.b.pdf" keeps "a.b", and in
    // "/d/x.y/z" the dot belongs to the folder, so the suffix is simply added. The result ends in
    // lower-case ".pdf" even when the input had capitals.
    const struct {
        const char* name;
        const char* path;
        const char* proposed;
    } cases[] = {
        {"pdf extension", "/d/a.pdf", "/d/a_opt.pdf"},
        {"capitals", "/d/a.PDF", "/d/a_opt.pdf"},
        {"no extension", "/d/a", "/d/a_opt.pdf"},
        {"two dots", "/d/a.b.pdf", "/d/a.b_opt.pdf"},
        {"dot in a folder only", "/d/x.y/z", "/d/x.y/z_opt.pdf"},
        {"bare name", "a.pdf", "a_opt.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(optimizer::ProposeOptimizedName(c.path), c.proposed);
    }
}

// This follows the driver from the open document through the save dialog to the opened copy. The
// fixture's answer is what the save dialog returns, and asked records what the dialog was given.
TEST_F(OptimizerTest, TheDriverCopiesOptimisesAndOpensTheCopyLeavingTheSourceAlone)
{
    const std::string source = WriteFixture("report.pdf");
    const std::string before = ReadBytes(source);
    const PDDoc doc = Activate(source);
    ASSERT_NE(doc, nullptr);
    Keys({kKeyRemoveAnnot, kKeyRemoveThumb});
    const std::string target = (dir.path() / "chosen.pdf").string();
    answer = target;
    optimizer::OptimizeDocument(doc, section, false);

    // The entry is read by index below, so the test must stop here if the dialog was not asked
    // exactly once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].initialName, "report_opt.pdf");
    EXPECT_EQ(asked[0].folder, dir.path().string()) << "the dialog opens in the document's folder";
    EXPECT_EQ(asked[0].defaultExtension, "pdf");
    EXPECT_EQ(asked[0].filter, "Velto PDF Files (*.pdf)|*.pdf");
    EXPECT_EQ(ReadBytes(source), before);
    const std::set<std::string> kinds = KindsIn(target);
    EXPECT_FALSE(kinds.count("Text"));
    EXPECT_FALSE(kinds.count("thumbnail"));
    // Widgets were not among the chosen options. Their presence shows that the driver passed on
    // the section's own choices and not a fixed set.
    EXPECT_TRUE(kinds.count("Widget"));
    EXPECT_EQ(State().openedFiles, std::vector<std::string>{target});
    EXPECT_TRUE(Logged("alert").empty());

    // Cancel in the save dialog: nothing asked further, nothing opened.
    answer.reset();
    // Cleared so that the file opened by the first run cannot be taken for one opened after
    // Cancel.
    State().openedFiles.clear();
    EXPECT_FALSE(optimizer::OptimizeDocument(doc, section, false));
    EXPECT_TRUE(State().openedFiles.empty());
}

// The source file gone from under the open document: the copy fails, and
// the file the user chose keeps its bytes instead of being optimised.
TEST_F(OptimizerTest, AFailedCopyStopsAndLeavesTheDestinationsBytes)
{
    const std::string source = WriteFixture("gone.pdf");
    const PDDoc doc = Activate(source);
    ASSERT_NE(doc, nullptr);
    const std::string other = WriteFixture("other.pdf");
    const std::string otherBytes = ReadBytes(other);
    // The file may go only after Activate, because the document has to be open while its path no
    // longer leads to anything.
    fs::remove(source);
    Keys({kKeyRemoveAnnot});
    answer = other;
    EXPECT_FALSE(optimizer::OptimizeDocument(doc, section, false));
    EXPECT_EQ(ReadBytes(other), otherBytes);
    EXPECT_TRUE(State().openedFiles.empty());
    const std::vector<std::string> alerts = Logged("alert");
    // Exactly one alert: the failed copy ends the run, so no later step adds a message of its own.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "alert Can't create the destination file!");
}

// Choosing the document's own file optimises it in place: a new file is
// written and renamed over the old one, so the open document still reads
// the file it opened.
TEST_F(OptimizerTest, TheSourceAsDestinationIsRewrittenThroughANewFile)
{
    const std::string source = WriteFixture("self.pdf");
    const PDDoc doc = Activate(source);
    ASSERT_NE(doc, nullptr);
    // The inode number tells the two ways of writing apart. Writing into the existing file keeps
    // the number, while renaming a new file over the path gives it another. The old inode lives on
    // for as long as the document holds it open.
    struct stat was {};
    ASSERT_EQ(stat(source.c_str(), &was), 0);
    Keys({kKeyRemoveAnnot, kKeyRemoveAttach});
    answer = source;
    optimizer::OptimizeDocument(doc, section, false);
    struct stat now {};
    ASSERT_EQ(stat(source.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino) << "written in place instead of renamed over";
    const std::set<std::string> kinds = KindsIn(source);
    EXPECT_FALSE(kinds.count("Text"));
    EXPECT_FALSE(kinds.count("EmbeddedFiles"));
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + source + "'"));
    EXPECT_EQ(State().openedFiles, std::vector<std::string>{source});
    // The open document reads its pages from the file it opened.
    EXPECT_EQ(KindsIn(doc), kFixtureKinds);
    EXPECT_TRUE(Logged("alert").empty());
}

// A pass that fails stores its message; the others still run, the copy is
// saved and shown, then the alert says what failed.
HFTProc gCoreRemoveNameTree = nullptr;
// Takes the place of the core's entry while a test runs. It throws for the JavaScript tree and
// passes other kinds on to the entry saved in gCoreRemoveNameTree, which therefore has to be set
// before such a call arrives.
void RefuseJavaScriptTree(PDDoc doc, ASAtom kind)
{
    if (kind == VqASAtomFromString("JavaScript"))
        throw CVqException::FromCode(kVqErrBadParameter);
    // The table holds entries under one generic function type, so the pointer is cast back to its
    // real signature before the call. The cast must match the core's function, or the call is
    // undefined.
    reinterpret_cast<void (*)(PDDoc, ASAtom)>(gCoreRemoveNameTree)(doc, kind);
}

TEST_F(OptimizerTest, AFailingPassStillSavesAndShowsTheCopyThenAlerts)
{
    const std::string source = WriteFixture("failing.pdf");
    const PDDoc doc = Activate(source);
    ASSERT_NE(doc, nullptr);
    Keys({kKeyRemoveAnnot, kKeyRemoveJavaScript});
    const std::string target = (dir.path() / "failing_opt.pdf").string();
    answer = target;
    // ReplacePD returns the entry it replaces. That value serves both to pass calls on and to put
    // the table back afterwards.
    gCoreRemoveNameTree = RecordingHost::Get().ReplacePD(329, reinterpret_cast<HFTProc>(&RefuseJavaScriptTree));
    const bool ok = optimizer::OptimizeDocument(doc, section, false);
    // The core's entry returns before anything is checked, so KindsIn reads the copy through the
    // real core. It also matters for the second replacement below: had the refusing function still
    // been in the table, it would be saved as the core's entry and would call itself without end.
    RecordingHost::Get().ReplacePD(329, gCoreRemoveNameTree);
    EXPECT_FALSE(ok);
    const std::set<std::string> kinds = KindsIn(target);
    EXPECT_FALSE(kinds.count("Text")) << "the passes after the failing one ran";
    EXPECT_FALSE(kinds.count("JavaScript link"));
    // Only the name tree was refused, so it remains, while the script link, which is removed by
    // other calls, is gone.
    EXPECT_TRUE(kinds.count("JavaScript"));
    EXPECT_EQ(State().openedFiles, std::vector<std::string>{target});
    EXPECT_EQ(Logged("alert"), std::vector<std::string>{"alert 1 An error occurred while removing JavaScript."});

    // Quiet: the same failure shows nothing.
    State().log.clear();
    gCoreRemoveNameTree = RecordingHost::Get().ReplacePD(329, reinterpret_cast<HFTProc>(&RefuseJavaScriptTree));
    optimizer::OptimizeDocument(doc, section, true);
    RecordingHost::Get().ReplacePD(329, gCoreRemoveNameTree);
    EXPECT_TRUE(Logged("alert").empty());
}

// A check of an action that fails on the way keeps the link or bookmark:
// only a check that finds it should go removes it.
HFTProc gCoreActionSubtype = nullptr;
// Throws on each call, so no check that asks for an action's subtype can come to a decision.
ASAtom RefuseSubtype(PDAction) { throw CVqException::FromCode(kVqErrBadParameter); }

TEST_F(OptimizerTest, ALinkOrBookmarkWhoseCheckFailsStays)
{
    const std::string source = WriteFixture("checks.pdf");
    Keys({kKeyRemoveJavaScript, kKeyRemoveLinks, kKeyRemoveBmk, kKeyRemoveInvalid});
    const std::string copy = (dir.path() / "checks_opt.pdf").string();
    // The replacement covers only the run itself. The entry is back before KindsIn looks at the
    // copy, since reading the kinds may need the same call.
    gCoreActionSubtype = RecordingHost::Get().ReplacePD(6, reinterpret_cast<HFTProc>(&RefuseSubtype));
    const bool ran = OptimizeCopy(source, copy);
    RecordingHost::Get().ReplacePD(6, gCoreActionSubtype);
    EXPECT_TRUE(ran);
    // With working checks these options would also remove "bookmark Bad" and "bookmark Script".
    // Here both stay expected, because an unfinished check must not count as a reason to remove.
    // The name tree and AA go all the same, as their removal does not hang on that check.
    std::set<std::string> expected = kFixtureKinds;
    expected.erase("JavaScript");
    expected.erase("AA");
    // The link stays; its script goes with the rest of the document's
    // scripts, which leaves a link that goes nowhere.
    expected.erase("JavaScript link");
    EXPECT_EQ(KindsIn(copy), expected);
}

// ---- The command ----------------------------------------------------------

int gDialogRuns = 0;
bool gDialogAnswer = false;
// Plays the person in the options dialog. It counts its calls, and on OK it ticks the annotations
// box in the section before it returns. On Cancel it leaves the section untouched, which a later
// test relies on. A null section means the plug-in's own.
bool FakeOptimizeDialog(ASCab section)
{
    ++gDialogRuns;
    if (!section)
        section = optimizer::OptimizerSection();
    if (gDialogAnswer)
        VqASCabPutBool(section, kKeyRemoveAnnot, 1);
    return gDialogAnswer;
}

class OptimizeCommand : public OptimizerTest {
protected:
    // The counter and the answer are globals that outlive a test, so they are set back each time.
    // A test gets Cancel unless it asks for OK.
    void SetUp() override
    {
        OptimizerTest::SetUp();
        gDialogRuns = 0;
        gDialogAnswer = false;
        optimizer::SetOptimizeDialog(&FakeOptimizeDialog);
    }
};

TEST_F(OptimizeCommand, InitPutsTheButtonUnderPrepareWithItsTextsImagesAndKeyTip)
{
    // The menu has to exist before Init runs, because Init attaches the button to it. The second
    // half of the test shows what happens without it.
    FakeRibbonElement* prepare = AddAppMenuElement("Prepare", "Prepare");
    ASSERT_EQ(optimizer::Init(), 1);
    const FakeRibbonElement* button = RibbonElement("CBCGPRibbonButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent, prepare->name);
    EXPECT_EQ(button->caption, "Optimize Document");
    EXPECT_EQ(button->tooltip, "Optimize Document");
    EXPECT_EQ(button->description, "Repurpose PDF content to reduce file size and prepare for distribution.");
    EXPECT_EQ(button->keyTip, "Z");
    EXPECT_GE(button->smallImage, 0);
    EXPECT_GE(button->largeImage, 0);
    // Both callbacks are called through or relied on below, so the test stops here if one is
    // missing.
    ASSERT_TRUE(button->execute && button->enabled);
    EXPECT_TRUE(button->enabled(button->data));
    State().activeDoc = nullptr;
    EXPECT_FALSE(button->enabled(button->data)) << "no document, no command";

    // A program without Prepare starts the plug-in with no button.
    RecordingHost::Get().Reset();
    // Resetting the host drops the Prepare element, and the plug-in has to forget its own state
    // too. SetupSDK then connects it to the host again, which must happen before Init can register
    // anything.
    optimizer::ResetPlugIn();
    ASSERT_TRUE(optimizer::SetupSDK(kVqPISDKVersion, &handshake));
    EXPECT_EQ(optimizer::Init(), 1);
    EXPECT_EQ(RibbonElement("CBCGPRibbonButton"), nullptr);
}

TEST_F(OptimizeCommand, WithoutEveryPermissionBitTheCommandAlertsOnceAndStops)
{
    Activate(WriteFixture("perm.pdf"));
    // The command needs 0x08, 0x20 and 0x80 together, and 0x08 + 0x20 + 0x80 is 0xA8. The first
    // two rows have all three bits, as -1 has each bit set. The next three each lack just one, so
    // a check that accepted some of the bits would fail a row.
    const struct {
        const char* name;
        ASInt32 permissions;
        bool dialog;
    } cases[] = {
        {"no security", -1, true},
        {"exactly the three bits", 0xA8, true},
        {"no modify", 0xFF & ~0x08, false},
        {"no annotate", 0xFF & ~0x20, false},
        {"no assemble", 0xFF & ~0x80, false},
        {"only printing", 0x04, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the counter are emptied for each row, so "alerts once" is measured per
        // command and not over the whole table.
        State().log.clear();
        gDialogRuns = 0;
        State().permissions = c.permissions;
        optimizer::OptimizeCommandExecute();
        EXPECT_EQ(gDialogRuns, c.dialog ? 1 : 0);
        const std::vector<std::string> alerts = Logged("alert");
        if (c.dialog)
            EXPECT_TRUE(alerts.empty());
        else
            EXPECT_EQ(alerts, std::vector<std::string>{
                                  "alert The document does not have the required security permissions for this "
                                  "operation."});
    }
    EXPECT_TRUE(asked.empty()) << "a cancelled dialog asks for no file";
}

TEST_F(OptimizeCommand, UnsavedChangesAreSavedFirstOrTheCommandEnds)
{
    const std::string source = WriteFixture("changed.pdf");
    const PDDoc doc = Activate(source);
    // Changing the title is enough to set the lowest bit of the document's flags, which marks
    // unsaved changes. The 7 is the length of "Changed".
    VqPDDocSetInfo(doc, "Title", "Changed", 7);
    ASSERT_TRUE(VqPDDocGetFlags(doc) & 1);

    State().confirm = false;
    optimizer::OptimizeCommandExecute();
    EXPECT_EQ(gDialogRuns, 0);
    EXPECT_TRUE(VqPDDocGetFlags(doc) & 1) << "Cancel leaves the document unsaved";
    EXPECT_EQ(Logged("confirm").size(), 1u);

    // The counter is not reset in between, so the 1 expected below also confirms that the declined
    // run never reached the dialog.
    State().confirm = true;
    optimizer::OptimizeCommandExecute();
    EXPECT_EQ(gDialogRuns, 1);
    EXPECT_FALSE(VqPDDocGetFlags(doc) & 1);
    // Looking for the new title in the bytes on disk shows that the save reached the file, and not
    // just that the flag was cleared.
    EXPECT_NE(ReadBytes(source).find("Changed"), std::string::npos);
}

TEST_F(OptimizeCommand, OptimizeInTheDialogRunsTheDriverOnTheSectionCancelChangesNothing)
{
    const std::string source = WriteFixture("cmd.pdf");
    Activate(source);
    optimizer::OptimizeCommandExecute();
    EXPECT_EQ(gDialogRuns, 1);
    EXPECT_TRUE(asked.empty());
    const ASCab prefs = State().sections[optimizer::kOptimizerSection];
    // Indexing the map creates a null entry when the section does not exist, so this check is what
    // tells whether the plug-in really has one.
    ASSERT_NE(prefs, nullptr);
    // Asks whether the key exists at all, which is stricter than reading it as false: Cancel must
    // not even store an unticked box.
    EXPECT_FALSE(VqASCabKnown(prefs, kKeyRemoveAnnot));

    gDialogAnswer = true;
    answer = (dir.path() / "cmd_opt.pdf").string();
    optimizer::OptimizeCommandExecute();
    // One request in total, since the cancelled command before it asked for no file.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(State().openedFiles, std::vector<std::string>{*answer});
    EXPECT_FALSE(KindsIn(*answer).count("Text"));
}

// ---- The dialog's settings ------------------------------------------------

TEST(OptimizeSettingsModel, ValuesRoundTripAndThePositionStaysOnTheScreen)
{
    // This test has no fixture, so it prepares the host itself and releases it at the end. The
    // settings live in cabinets, which are created through the host's tables.
    RecordingHost::Get().Reset();
    // The dialog is 300 by 200 on a screen of 1000 by 800. Without stored values it is centred:
    // (1000 - 300) / 2 = 350 and (800 - 200) / 2 = 300.
    const optimizer::DialogPlace place{300, 200, 1000, 800};
    const optimizer::OptimizeSettings first = optimizer::LoadOptimizeSettings(nullptr, place);
    EXPECT_EQ(first.percent, 50);
    EXPECT_EQ(first.x, 350);
    EXPECT_EQ(first.y, 300);
    for (bool b : first.boxes)
        EXPECT_FALSE(b);

    // A stored position holds from 0 up to and including the screen's size, so 1000 and 800 stay.
    // Each axis is judged by itself: with x 10 and y 801 only y falls back to the centre, giving
    // 10 and 300.
    const struct {
        const char* name;
        ASInt32 percent;
        ASInt32 x, y;
        ASInt32 wantX, wantY;
    } cases[] = {
        {"percent 0, on screen", 0, 10, 20, 10, 20},
        {"percent 50, at the screen's far edges", 50, 1000, 800, 1000, 800},
        {"percent 100, left of the screen", 100, -5, 20, 350, 20},
        {"right of the screen", 30, 1001, 20, 350, 20},
        {"below the screen", 30, 10, 801, 10, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ASCab cab = VqASCabNew();
        optimizer::OptimizeSettings s;
        // Every third box is ticked, and the percentage shifts the pattern: 0 ticks boxes 0, 3, 6
        // and so on, 50 starts at box 1 and 100 at box 2. Two neighbouring boxes stored under each
        // other's key would show up.
        for (int i = 0; i < optimizer::kOptimizeBoxCount; ++i)
            s.boxes[i] = (i + c.percent) % 3 == 0;
        s.percent = c.percent;
        s.x = c.x;
        s.y = c.y;
        s.batch = c.percent == 100;
        optimizer::StoreOptimizeSettings(cab, s);
        const optimizer::OptimizeSettings back = optimizer::LoadOptimizeSettings(cab, place);
        for (int i = 0; i < optimizer::kOptimizeBoxCount; ++i)
            EXPECT_EQ(back.boxes[i], s.boxes[i]) << optimizer::kOptimizeBoxes[i].key;
        EXPECT_EQ(back.percent, c.percent);
        EXPECT_EQ(back.batch, s.batch);
        EXPECT_EQ(back.x, c.wantX);
        EXPECT_EQ(back.y, c.wantY);
        VqASCabDestroy(cab);
    }
    RecordingHost::Get().Release();
}

}  // namespace optimizer_test
}  // namespace plugintest
