// Insert, Replace and Extract on documents of marked pages, from the command
// through the dialog's decision to the saved file: the page order poppler
// reads, what qpdf says of each file, sources made by Ghostscript and
// secured by qpdf, and cores that refuse a copy half-way.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageRangeGroup.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageSourceDialogs.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/support/SharedFontForm.h"

// A named namespace: its using-directives stay out of the files the unity
// build compiles after this one.
namespace pageedittransfer {

namespace fs = std::filesystem;
using namespace plugintest;
using namespace pageedit;
using vq::hft::VqASCabGetBool;
using vq::hft::VqASCabGetInt;
using vq::hft::VqASCabPutInt;

// Pages 612 by 792, page n showing "Source n".
std::string SourcePdf(int pages)
{
    // The lambda is called with the page number and returns that page's content stream, so page 3
    // shows "Source 3". The word differs from the "Marker n" of the documents under test, which
    // lets Sequence tell the origin of each page after a transfer.
    return vqtest::HelveticaPagesPdf(pages, [&](int n) {
        return "BT /F1 24 Tf 72 650 Td (Source " + std::to_string(n) + ") Tj ET";
    });
}

// Three pages by Ghostscript: a two-level outline, a link to page 3 and a
// web link on page 1.
const char* kLinkedPostScript = R"(%!PS
<< /PageSize [612 792] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
[ /Title (Chapter 1) /Count 2 /Page 1 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Section 1.1) /Page 1 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Section 1.2) /Page 2 /View [/XYZ null null null] /OUT pdfmark
[ /Title (Chapter 2) /Page 3 /View [/XYZ null null null] /OUT pdfmark
72 700 moveto (Source 1) show
[ /Rect [72 600 300 630] /Page 3 /View [/XYZ null null null] /Subtype /Link /Border [0 0 1] /ANN pdfmark
[ /Rect [72 500 300 530] /Action << /Subtype /URI /URI (https://example.org/) >> /Subtype /Link /ANN pdfmark
showpage
72 700 moveto (Source 2) show
showpage
72 700 moveto (Source 3) show
showpage
)";

// What poppler reads of a file, page by page: "S2" for "Source 2", "3" for
// "Marker 3".
std::vector<std::string> Sequence(const std::string& pdf)
{
    // Error text is merged into the output, where it does not match the pattern below. A file
    // pdftotext cannot read therefore gives an empty list, and the caller's comparison with the
    // expected order fails.
    const std::string text = vqtest::CommandOutput("pdftotext '" + pdf + "' - 2>&1");
    std::vector<std::string> out;
    // The two groups are the word and the number. Text holding "Marker 1", "Source 4", "Marker 2"
    // in that order becomes {"1", "S4", "2"}.
    const std::regex word("(Marker|Source) (\\d+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back(((*it)[1] == "Source" ? "S" : "") + (*it)[2].str());
    return out;
}

using Seq = std::vector<std::string>;

// Where the link annotations of a file lead, as qpdf reads them: "3: page 5"
// for a link on page 3 to page 5, "3: https://..." for a web link.
std::vector<std::string> LinkTargets(const std::string& pdf)
{
    using nlohmann::json;
    // With exceptions turned off, bad input gives a discarded value instead of a throw. The check
    // below turns that into one telling entry, so the test fails with a readable difference.
    const json d = json::parse(vqtest::CommandOutput("qpdf --json '" + pdf + "'"), nullptr, false);
    std::vector<std::string> out;
    if (d.is_discarded())
        return {"qpdf --json gave no JSON"};
    // The second element of qpdf's array maps keys such as "obj:12 0 R" to the objects. The page
    // list gives references without the "obj:" prefix, so the prefix is added at each lookup.
    const json& objects = d["qpdf"][1];
    std::vector<std::string> pages;
    for (const json& p : d["pages"])
        pages.push_back(p["object"].get<std::string>());
    // An indirect reference ("12 0 R") read through to its value.
    const auto value = [&](const json& x) -> json {
        // Names and text are JSON strings as well, so a string counts as a reference when it ends
        // in " R" and is a key of the object map.
        if (x.is_string()) {
            const std::string ref = x.get<std::string>();
            if (ref.size() > 2 && ref.compare(ref.size() - 2, 2, " R") == 0 && objects.contains("obj:" + ref))
                return objects["obj:" + ref]["value"];
        }
        // Direct values come back unchanged, so callers can pass an entry without knowing whether
        // the writer stored it in place or as a separate object.
        return x;
    };
    // The position in pages is the page order, so index i stands for page i + 1, both for the page
    // that carries a link and for the page it leads to.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const json page = value(json(pages[i]));
        if (!page.contains("/Annots"))
            continue;
        // Both the /Annots array and each annotation in it may be a reference or a direct value,
        // so each level is resolved on its own.
        for (const json& entry : value(page["/Annots"])) {
            const json a = value(entry);
            if (a.value("/Subtype", "") != "/Link")
                continue;
            const json action = a.contains("/A") ? value(a["/A"]) : json();
            // A link can name its target directly in /Dest or through a /GoTo action's /D. The
            // action is consulted when /Dest gives nothing, and both forms end up in dest.
            json dest = a.contains("/Dest") ? value(a["/Dest"]) : json();
            if (dest.is_null() && action.is_object() && action.value("/S", "") == "/GoTo" && action.contains("/D"))
                dest = value(action["/D"]);
            const std::string on = std::to_string(i + 1) + ": ";
            // An explicit destination is an array whose first element refers to the page object.
            // It is compared as a reference, not resolved, because its place in pages is the
            // answer. A target that is no page of this file gives end(), which is reported as
            // "nowhere" unless the link carries a URI.
            const auto target = dest.is_array() && !dest.empty() && dest[0].is_string()
                                    ? std::find(pages.begin(), pages.end(), dest[0].get<std::string>())
                                    : pages.end();
            if (target != pages.end())
                out.push_back(on + "page " + std::to_string(target - pages.begin() + 1));
            else if (action.is_object() && action.contains("/URI"))
                out.push_back(on + action["/URI"].get<std::string>().substr(2));  // "u:" + the text
            else
                out.push_back(on + "nowhere");
        }
    }
    return out;
}

// What the person answers in the dialogs.
struct InsertAnswer {
    // False means after the chosen place, true means before it. With someSourcePages false the
    // from and to texts play no part and the whole source is inserted.
    bool before = false;
    bool someSourcePages = false;
    std::string from, to;
    int destination = kDestFirst;
    // The page box's text as typed, counted from 1. The tests fill it together with kDestPage and
    // leave it empty for the first or last page.
    std::string page;
};
// The answers are globals because the dialog functions installed in SetUp receive just the
// request. A test sets them before it runs the command.
InsertAnswer gInsert;
struct ReplaceAnswer {
    std::string first, last, replacement;
};
ReplaceAnswer gReplace;
struct ExtractAnswer {
    std::string range;
    // Parity is a choice separate from the text. The tests leave it at both and write "odd" in the
    // range itself.
    int parity = kEvenAndOdd;
    bool deleteAfter = false;
};
ExtractAnswer gExtract;
// InsertAnswered counts after a source has been accepted, the other two on entry. After an insert
// whose source was refused or cancelled the count therefore stays where it was.
int gDialogsShown = 0;

// The insert dialog asks for its source first, as the window does.
bool InsertAnswered(ASCab request)
{
    // A refused or cancelled source ends the dialog here, before it counts as shown.
    if (!ChooseSourceFile(request))
        return false;
    ++gDialogsShown;
    // Init runs first so that the state takes its page counts from the request. The six choices
    // are then overwritten, so what an earlier use left in the request does not leak into the
    // test.
    InsertDialogState s = InitInsertDialog(request);
    s.before = gInsert.before;
    s.someSourcePages = gInsert.someSourcePages;
    s.fromText = gInsert.from;
    s.toText = gInsert.to;
    s.destination = gInsert.destination;
    s.destText = gInsert.page;
    // StayOpen and StayInRange both become false, as if the person had given up, because nobody is
    // there to correct the boxes and press OK again.
    return InsertDialogOk(request, s) == DialogAnswer::Ok;
}

// Plays the replace dialog in the order a person would: the run to replace, then the source, then
// the first replacement page. The model is told whether a source was chosen, and Ok, which also
// asks for confirmation, decides the result.
bool ReplaceAnswered(ASCab request)
{
    ++gDialogsShown;
    ReplaceDialogModel model(request);
    model.SetFirstToReplace(gReplace.first);
    model.SetLastToReplace(gReplace.last);
    model.SourceChosen(ChooseSourceFile(request));
    model.SetFirstReplacement(gReplace.replacement);
    return model.Ok() == DialogAnswer::Ok;
}

// Plays the extract dialog with the choice fixed to typed pages, so the range text decides what is
// copied. The delete option is passed beside the range group, not inside it.
bool ExtractAnswered(ASCab request)
{
    ++gDialogsShown;
    RangeGroupState g = InitRangeGroup(PageDialog::Extract, request);
    g.choice = kRangePages;
    g.rangeText = gExtract.range;
    g.parity = gExtract.parity;
    return ExtractDialogOk(request, g, gExtract.deleteAfter) == DialogAnswer::Ok;
}

// Shared ground for the transfer tests: scripted dialogs, a file chooser that answers with a
// five-page source, and a temporary directory for everything written. Tests open a document, set
// the answer globals, run a command and compare what Saved reads back.
class PageEditTransfer : public PageEditTest {
protected:
    void SetUp() override
    {
        // The base goes first and the scripted dialogs are installed on top of the state it
        // prepares.
        PageEditTest::SetUp();
        SetInsertDialog(&InsertAnswered);
        SetReplaceDialog(&ReplaceAnswered);
        SetExtractDialog(&ExtractAnswered);
        gDialogsShown = 0;
        // Pages S1 to S5 in the expected sequences come from this file. A test that needs another
        // source calls Choose again, which replaces the hook.
        source = dir.write("source.pdf", SourcePdf(5)).string();
        Choose(source);
    }
    void TearDown() override
    {
        // The hook is global and outlives the fixture, so it is cleared to keep a later test from
        // being answered with a path in a deleted directory.
        vq::ui::SetFileDialogHook({});
        PageEditTest::TearDown();
    }
    // The file chooser answers path (nothing: the person cancels).
    void Choose(const std::string& path)
    {
        // The path is captured by value because the hook is called long after Choose has returned.
        // Each call also checks that the chooser was asked to open, not save, and with the
        // expected filter.
        vq::ui::SetFileDialogHook([path](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            EXPECT_FALSE(o.save);
            EXPECT_EQ(o.filter, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*");
            if (path.empty())
                return false;
            paths = {path};
            return true;
        });
    }
    void Open(MarkedDoc& doc)
    {
        // The commands find their document through the host's state, so the active and the viewed
        // document are set to the same one.
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
    }
    // Saves, checks the file with qpdf and answers what poppler reads.
    Seq Saved(PDDoc doc, const std::string& name)
    {
        // Using the same name again in a later pass overwrites the earlier file. The qpdf check is
        // an EXPECT because an ASSERT cannot be used in a function that returns a value, and its
        // output is shown on failure.
        const std::string path = (dir.path() / name).string();
        SavePdf(doc, path);
        std::string said;
        EXPECT_TRUE(QpdfChecks(path, &said)) << said;
        return Sequence(path);
    }
    // The entries keep their "alert " prefix, so expected texts carry it too. They pile up until
    // the log is cleared.
    static std::vector<std::string> Alerts() { return LogLines("alert "); }

    vqtest::TempDir dir{"vq-pagetransfer"};
    std::string source;
};

TEST_F(PageEditTransfer, InsertPutsTheChosenSourcePagesWhereTheDialogSays)
{
    // Each row gives the answers and the resulting order. In the last one source pages 4 and 5 go
    // after page 2 of five, giving 1, 2, S4, S5, 3, 4, 5.
    struct Case {
        const char* name;
        InsertAnswer answer;
        Seq pages;
    } cases[] = {
        {"pages 2-3 before the first page", {true, true, "2", "3", kDestFirst, ""},
         {"S2", "S3", "1", "2", "3", "4", "5"}},
        {"all before page 3", {true, false, "", "", kDestPage, "3"},
         {"1", "2", "S1", "S2", "S3", "S4", "S5", "3", "4", "5"}},
        {"all after the last page", {false, false, "", "", kDestLast, ""},
         {"1", "2", "3", "4", "5", "S1", "S2", "S3", "S4", "S5"}},
        {"pages 4-5 after page 2", {false, true, "4", "5", kDestPage, "2"}, {"1", "2", "S4", "S5", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from an untouched five-page document, so the cases do not build on each
        // other's insertions.
        MarkedDoc doc(5);
        Open(doc);
        gInsert = c.answer;
        InsertCommand();
        EXPECT_EQ(Saved(doc.pd, "inserted.pdf"), c.pages);
        EXPECT_TRUE(State().undoGroups.empty()) << "Insert records no undo steps";
        // Exactly one progress display is opened and closed per insert. An unequal pair would
        // leave the display standing.
        EXPECT_EQ(State().progressBegun, 1);
        EXPECT_EQ(State().progressEnded, 1);
        EXPECT_EQ(State().progressTexts, std::vector<std::string>{"Inserting new pages..."});
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        // The section keeps the choices for the next use.
        const ASCab section = State().sections["kPageEditInsert"];
        // The file's name without its directory is kept, along with the source's page count.
        EXPECT_EQ(RequestText(section, kPageKeySourceFileName), "source.pdf");
        EXPECT_EQ(VqASCabGetInt(section, kPageKeySourcePagesCount, 0), 5);
        // The counters add up over commands, so they go back to zero to let the next pass expect
        // exactly one again.
        State().progressBegun = State().progressEnded = 0;
        State().progressTexts.clear();
    }
}

TEST_F(PageEditTransfer, ReplaceSwapsTheRunForAsManySourcePages)
{
    MarkedDoc doc(5);
    Open(doc);
    // The run is pages 1 to 2, two pages, so the source gives two from its page 4 on. S4 and S5
    // take the first two places and pages 3 to 5 stay where they were.
    gReplace = ReplaceAnswer{"1", "2", "4"};
    ReplaceCommand();
    // An ASSERT, because the checks that follow mean nothing if the dialog did not run.
    ASSERT_EQ(gDialogsShown, 1);
    const auto asked = LogLines("confirm ");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "confirm Are you sure you want to replace pages 1 to 2 in " + (doc.dir.path() / "marked.pdf").string());
    // As many pages come in as go out, so the count stays at five.
    EXPECT_EQ(doc.PageMarkers().size(), 5u);
    EXPECT_TRUE(State().undoGroups.empty());
    EXPECT_EQ(State().progressBegun, State().progressEnded);
    EXPECT_EQ(State().progressTexts, std::vector<std::string>{"Replacing pages..."});
    EXPECT_EQ(Saved(doc.pd, "replaced.pdf"), (Seq{"S4", "S5", "3", "4", "5"}));
    // Unlike Insert, which keeps a section of its choices, Replace leaves none under its name.
    EXPECT_TRUE(State().sections.find("kPageEditReplace") == State().sections.end()) << "nothing is remembered";
}

TEST_F(PageEditTransfer, ExtractCopiesInTheOrderWrittenAndDeletesOnlyWhenAsked)
{
    // The copy follows the text while the deletion works on the set of pages. "2,1-2" copies 2, 1,
    // 2, yet pages 1 and 2 go once each, leaving 3, 4, 5. Deleting once per mention would take out
    // a page that was not named.
    struct Case {
        const char* name;
        int pages;
        ExtractAnswer answer;
        Seq extracted;
        Seq left;
    } cases[] = {
        {"2-3 with delete", 5, {"2-3", kEvenAndOdd, true}, {"2", "3"}, {"1", "4", "5"}},
        {"odd pages of four", 4, {"odd", kEvenAndOdd, false}, {"1", "3"}, {"1", "2", "3", "4"}},
        {"5,2 with delete", 5, {"5,2", kEvenAndOdd, true}, {"5", "2"}, {"1", "3", "4"}},
        {"a page named twice is deleted once", 5, {"2,1-2", kEvenAndOdd, true}, {"2", "1", "2"}, {"3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(c.pages);
        Open(doc);
        gExtract = c.answer;
        ExtractCommand();
        // The extracted document is reached through the window the command opens for it, so there
        // must be exactly one before it is indexed.
        ASSERT_EQ(State().newWindows.size(), 1u);
        const std::string path = (dir.path() / "extracted.pdf").string();
        EXPECT_EQ(Saved(State().newWindows[0], "extracted.pdf"), c.extracted);
        EXPECT_NE(vqtest::CommandOutput("pdfinfo '" + path + "'").find("Creator:         Velto PDF Professional\n"),
                  std::string::npos);
        // The original is saved after the extraction, so its sequence shows both the deletion when
        // it was asked for and an untouched document when it was not.
        EXPECT_EQ(Saved(doc.pd, "left.pdf"), c.left);
        EXPECT_TRUE(State().undoGroups.empty()) << "Extract records no undo steps";
        EXPECT_EQ(State().progressBegun, State().progressEnded);
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        // The next pass again expects exactly one new window, so this pass's window is let go
        // first.
        RecordingHost::Get().Release();
    }
}

// Pages of a form whose fields share one embedded font, extracted as one
// run and scattered (a page at a time): the new document holds the font
// once and, saved, is about the size qpdf makes of the same pages.
TEST_F(PageEditTransfer, ExtractedPagesHoldEachObjectOfTheSourceOnce)
{
    const std::string form = dir.write("form.pdf", vqtest::SharedFontForm(4, 6)).string();
    // The same selection is written once for the command and once for qpdf. "2-3" is a single run,
    // while "1,3,4" makes the copy go through several items, where a shared object could be copied
    // once per item.
    const struct {
        const char* range;
        const char* qpdfPages;
    } cases[] = {{"2-3", "2-3"}, {"1,3,4", "1,3,4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        const PDDoc doc = OpenPdf(form);
        ASSERT_NE(doc, nullptr);
        State().activePDDoc = doc;
        State().viewPDDoc = doc;
        gExtract = ExtractAnswer{c.range, kEvenAndOdd, false};
        ExtractCommand();
        ASSERT_EQ(State().newWindows.size(), 1u);
        const std::string path = (dir.path() / "extracted.pdf").string();
        // Called for the file it writes and for its qpdf check. The page sequence is not compared
        // here.
        Saved(State().newWindows[0], "extracted.pdf");
        EXPECT_EQ(vqtest::SharedFontCopies(path), 1);
        const std::uintmax_t qpdf = vqtest::QpdfPagesSize(form, c.qpdfPages, (dir.path() / "qpdf.pdf").string());
        // A size of 0 would make the limit below 0 as well and blame the extraction for a qpdf run
        // that gave no file.
        ASSERT_GT(qpdf, 0u);
        // A quarter more than qpdf's size is allowed for differences in writing: if qpdf writes
        // 40000 bytes, up to 50000 pass.
        EXPECT_LE(fs::file_size(path), qpdf + qpdf / 4) << "qpdf writes " << qpdf << " bytes";
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        RecordingHost::Get().Release();
        // This document was opened by hand, without a MarkedDoc around it, so the test closes it
        // itself.
        vq::hft::VqPDDocClose(doc);
    }
}

// Ghostscript's file with links and a two-level outline.
class PageEditLinkedSource : public PageEditTransfer {
protected:
    void SetUp() override
    {
        PageEditTransfer::SetUp();
        const fs::path ps = dir.write("linked.ps", kLinkedPostScript);
        linked = (dir.path() / "linked.pdf").string();
        // The shell prints the exit status last, and errors are merged into the output. Comparing
        // with "0\n" therefore demands success and silence: a warning from Ghostscript fails the
        // set-up too.
        ASSERT_EQ(vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + linked + "' '" +
                                        ps.string() + "' 2>&1; echo $?"),
                  "0\n");
    }
    std::string linked;
};

TEST_F(PageEditLinkedSource, InsertedPagesKeepTheirLinksAndTheOutlineComes)
{
    MarkedDoc doc(2);
    Open(doc);
    // Replaces the five-page source the base fixture had chosen.
    Choose(linked);
    // The three source pages go after the last of two, so source page n becomes page n + 2. That
    // is why the link from page 1 to page 3 must now run from page 3 to page 5.
    gInsert = InsertAnswer{false, false, "", "", kDestLast, ""};
    InsertCommand();
    const std::string path = (dir.path() / "inserted.pdf").string();
    EXPECT_EQ(Saved(doc.pd, "inserted.pdf"), (Seq{"1", "2", "S1", "S2", "S3"}));
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=pages --json-key=outlines '" + path + "'");
    // Both links of the source's first page are on the document's third,
    // the one to the source's page 3 leading to the document's page 5.
    EXPECT_EQ(LinkTargets(path), (std::vector<std::string>{"3: page 5", "3: https://example.org/"}));
    // All four bookmarks are looked for, the nested ones as well, because the whole source was
    // inserted. The quotes around the title make the match exact.
    for (const char* title : {"Chapter 1", "Section 1.1", "Section 1.2", "Chapter 2"})
        EXPECT_NE(json.find(std::string("\"title\": \"") + title + "\""), std::string::npos) << title;
}

TEST_F(PageEditLinkedSource, ExtractionBringsTheOutlineOnceWhateverTheItems)
{
    const PDDoc doc = OpenPdf(linked);
    ASSERT_NE(doc, nullptr);
    State().activePDDoc = doc;
    State().viewPDDoc = doc;
    // Three items that overlap: page 1, the run 2 to 3, and page 3 again. The pages come out as
    // S1, S2, S3, S3, with the repeated page copied twice.
    gExtract = ExtractAnswer{"1,2-3,3", kEvenAndOdd, false};
    ExtractCommand();
    ASSERT_EQ(State().newWindows.size(), 1u);
    const std::string path = (dir.path() / "extracted.pdf").string();
    EXPECT_EQ(Saved(State().newWindows[0], "extracted.pdf"), (Seq{"S1", "S2", "S3", "S3"}));
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=outlines '" + path + "'");
    // The outline comes with the first item, page 1: the bookmarks that
    // lead there come once, those of pages copied later do not come.
    const std::pair<const char*, std::size_t> titles[] = {
        {"Chapter 1", 1}, {"Section 1.1", 1}, {"Section 1.2", 0}, {"Chapter 2", 0}};
    for (const auto& [title, times] : titles) {
        const std::string key = std::string("\"title\": \"") + title + "\"";
        std::size_t n = 0;
        // Each search starts just after the previous hit, so a bookmark brought in once per item
        // would be counted as often as it appears, not merely found.
        for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
            ++n;
        EXPECT_EQ(n, times) << title << "\n" << json;
    }
    vq::hft::VqPDDocClose(doc);
}

// The core's page copy, refusing the call whose number is refuseAt, or with
// refusePage 0 or more every call whose pages hold that page; with partly
// set, the refused call first copies one page as a copy that fails half-way
// would.
int gCopies = 0;
// Counted from 1, since gCopies is raised before the comparison. It has no effect while
// gRefusePage is 0 or more.
int gRefuseAt = 0;
// A page index counted from 0, so 1 means page 2. A negative value switches to refusing by call
// number.
int gRefusePage = -1;
bool gPartly = false;
HFTProc gCoreInsert = nullptr;
using InsertProc = void (*)(PDDoc, ASInt32, PDDoc, ASInt32, ASInt32, ASUns16, ASProgressMonitor, void*, PDCancelProc,
                            void*);
// The parameters must match InsertProc exactly, because the function is installed through a cast
// that the compiler cannot check.
void RefusingInsert(PDDoc doc, ASInt32 after, PDDoc src, ASInt32 first, ASInt32 count, ASUns16 flags,
                    ASProgressMonitor monitor, void* data, PDCancelProc cancel, void* cancelData)
{
    const auto core = reinterpret_cast<InsertProc>(gCoreInsert);
    // In page mode a call is refused if gRefusePage lies in first up to but not including first +
    // count. With index 1, a run of 3 from 0 is refused, and so is 1 page from 1, while 1 page
    // from 0 or from 2 goes through. Calls are counted in the other mode alone.
    const bool refused =
        gRefusePage >= 0 ? first <= gRefusePage && gRefusePage < first + count : ++gCopies == gRefuseAt;
    if (refused) {
        // One page really arrives before the throw, so a five-page document has six pages when the
        // caller catches the error and must take the extra one out again.
        if (gPartly)
            core(doc, after, src, first, 1, flags, monitor, data, cancel, cancelData);
        throw CVqException::FromCode(kVqErrBadParameter);
    }
    core(doc, after, src, first, count, flags, monitor, data, cancel, cancelData);
}

TEST_F(PageEditTransfer, ExtractWithDeleteKeepsThePageWhoseCopyFailedAndNamesIt)
{
    MarkedDoc doc(5);
    Open(doc);
    // Page 2 does not copy, alone or in a run.
    gRefusePage = 1;
    gPartly = false;
    // RefusingInsert takes the place of the core's copy in the table, and the core's proc is kept
    // for the calls that are let through.
    gCoreInsert = RecordingHost::Get().ReplacePD(88, reinterpret_cast<HFTProc>(&RefusingInsert));
    gExtract = ExtractAnswer{"1-3", kEvenAndOdd, true};
    ExtractCommand();
    ASSERT_EQ(State().newWindows.size(), 1u);
    // Any call that includes page 2 throws without copying, so pages 1 and 3 can have arrived only
    // through calls that leave it out. One bad page must not cost the others of its run.
    EXPECT_EQ(Saved(State().newWindows[0], "extracted.pdf"), (Seq{"1", "3"}));
    // Deletion was asked for pages 1 to 3 but may touch just those that were copied. Deleting page
    // 2 as well would lose it from both documents.
    EXPECT_EQ(Saved(doc.pd, "left.pdf"), (Seq{"2", "4", "5"})) << "the page that did not copy stays";
    EXPECT_EQ(Alerts(),
              std::vector<std::string>{"alert These pages could not be extracted and stay in the document: 2."});
    EXPECT_EQ(State().progressBegun, 2);
    EXPECT_EQ(State().progressEnded, 2);
}

TEST_F(PageEditTransfer, RefusedCopiesLeaveTheDocumentAsItWas)
{
    struct Case {
        const char* name;
        bool replace;
        bool partly;
    } cases[] = {
        {"replace, refused at once", true, false},
        {"replace, refused after one page", true, true},
        {"insert, refused after one page", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedDoc doc(5);
        Open(doc);
        // The count starts anew in each pass, so with gRefuseAt at 1 it is the first copy of each
        // command that is refused.
        gCopies = 0;
        gRefuseAt = 1;
        gRefusePage = -1;
        // With partly false the document has not been touched when the error comes. With it true a
        // foreign page is already in, and the command must remove it for the sequence below to
        // hold.
        gPartly = c.partly;
        gCoreInsert = RecordingHost::Get().ReplacePD(88, reinterpret_cast<HFTProc>(&RefusingInsert));
        gReplace = ReplaceAnswer{"2", "3", "1"};
        gInsert = InsertAnswer{false, false, "", "", kDestPage, "2"};
        if (c.replace)
            ReplaceCommand();
        else
            InsertCommand();
        // The whole order is compared, not the page count: a replace that had removed pages 2 and
        // 3 before its copy failed could have the right count and still be wrong.
        EXPECT_EQ(Saved(doc.pd, "same.pdf"), (Seq{"1", "2", "3", "4", "5"}));
        // An ASSERT, because the next line indexes the first alert. A single failure must also be
        // reported once, not once per step.
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_NE(Alerts()[0], "alert ") << "the error's message is shown";
        EXPECT_EQ(State().progressBegun, 1);
        // The progress display must be closed on the error path too.
        EXPECT_EQ(State().progressEnded, 1);
        // Takes the refusing copy out again and clears the log and counters for the next pass. The
        // plug-in's procs are then set up anew, and the two dialogs this test uses are installed
        // after that. The file chooser's hook is kept apart from the host and stays as it was.
        RecordingHost::Get().Reset();
        PageEditProcs::Reset();
        ASSERT_TRUE(PageEditProcs::Setup(kVqPISDKVersion, &handshake));
        SetInsertDialog(&InsertAnswered);
        SetReplaceDialog(&ReplaceAnswered);
    }
}

TEST_F(PageEditTransfer, SourcesThatCannotBeUsedAreRefusedWithTheirReasons)
{
    const std::string plain = dir.path() / "plain.pdf";
    ASSERT_EQ(vqtest::CommandOutput("cp '" + source + "' '" + plain + "'; echo $?"), "0\n");
    // The name ends in .pdf while the content is plain text, so the refusal has to come from
    // reading the file and not from its extension.
    const std::string text = dir.write("notes.pdf", "These are notes, not a PDF file.\n").string();
    const std::string locked = (dir.path() / "locked.pdf").string();
    const std::string printOnly = (dir.path() / "print-only.pdf").string();
    // This file has a user password, which nobody supplies here, so it fails at opening.
    ASSERT_EQ(vqtest::CommandOutput("qpdf --encrypt user owner 128 --use-aes=y -- '" + source + "' '" + locked +
                                    "'; echo $?"),
              "0\n");
    // Unlike the locked file, this one is expected to open and to be turned down for its
    // permissions: printing is on, while modifying, extracting, annotating and assembling are off.
    ASSERT_EQ(vqtest::CommandOutput("qpdf --encrypt '' owner 128 --use-aes=y --print=full --modify=none --extract=n "
                                    "--annotate=n --assemble=n -- '" + source + "' '" + printOnly + "'; echo $?"),
              "0\n");
    // The core's own permission word, not the test host's.
    const HFTProc corePermissions = RecordingHost::Get().ReplacePD(114, nullptr);
    // The call above put null in the entry just to get hold of the core's proc. This puts that
    // proc in its place, so the file's real security settings decide and the entry is not left
    // null.
    RecordingHost::Get().ReplacePD(114, corePermissions);

    struct Case {
        const char* name;
        std::string path;
        std::string alert;  // empty: any message of the core
    } cases[] = {
        {"a text file", text, "alert The file \"notes.pdf\" is not a PDF file."},
        {"a file that needs a password", locked, ""},
        {"a print-only file", printOnly,
         "alert The file \"print-only.pdf\" cannot be used: its security does not allow assembling its pages into "
         "other documents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASCab request = vq::hft::VqASCabNew();
        // The request already names a usable source, which shows that a refused choice leaves the
        // earlier one standing.
        PutRequestText(request, kPageKeySourceFilePath, plain);
        Choose(c.path);
        // The InsertCommand of the previous pass raised an alert of its own, so the log is emptied
        // before counting.
        State().log.clear();
        EXPECT_FALSE(ChooseSourceFile(request));
        ASSERT_EQ(Alerts().size(), 1u);
        // The wording for the locked file belongs to the core, so the test asks only that some
        // text follows the prefix.
        if (c.alert.empty())
            EXPECT_GT(Alerts()[0].size(), std::string("alert ").size());
        else
            EXPECT_EQ(Alerts()[0], c.alert);
        EXPECT_EQ(RequestText(request, kPageKeySourceFilePath), plain) << "a refused file is not the source";
        vq::hft::VqASCabDestroy(request);

        // The insert dialog never shows, and nothing changes.
        MarkedDoc doc(2);
        Open(doc);
        gDialogsShown = 0;
        // The chooser still answers with the same refused file, so the command itself now meets
        // the refusal.
        InsertCommand();
        EXPECT_EQ(gDialogsShown, 0);
        EXPECT_EQ(doc.PageMarkers(), (std::vector<int>{1, 2}));
    }
    // Cancel in the chooser: no message, no dialog.
    Choose("");
    State().log.clear();
    MarkedDoc doc(2);
    Open(doc);
    InsertCommand();
    // The counter was last set to 0 inside the loop, so this also covers the cancelled command.
    EXPECT_EQ(gDialogsShown, 0);
    EXPECT_TRUE(Alerts().empty());
}

// Drives the dialogs' decisions directly on a request, without running a command. The request
// belongs to the fixture, which makes a fresh one for each test and destroys it before the base is
// torn down.
class PageEditSourceDialogs : public PageEditTransfer {
protected:
    void SetUp() override
    {
        PageEditTransfer::SetUp();
        request = vq::hft::VqASCabNew();
    }
    void TearDown() override
    {
        vq::hft::VqASCabDestroy(request);
        PageEditTransfer::TearDown();
    }
    ASCab request = nullptr;
};

TEST_F(PageEditSourceDialogs, InsertDialogRefusesPagesOutsideEitherDocument)
{
    // Typed numbers count from 1 and stored ones from 0. After page 10 with all five source pages
    // gives dest 9, from 0, to 4, count 5; pages 2-4 give from 1, to 3, count 3. A bad destination
    // page answers StayInRange, bad source boxes StayOpen. Refused rows leave the numbers at 0,
    // since they are not compared.
    struct Case {
        const char* name;
        InsertAnswer answer;
        std::string alert;  // empty: OK
        DialogAnswer result;
        ASInt32 dest = 0, from = 0, to = 0, count = 0;
    } cases[] = {
        {"after page 10 of 10", {false, false, "", "", kDestPage, "10"}, "", DialogAnswer::Ok, 9, 0, 4, 5},
        {"page 11 of 10", {false, false, "", "", kDestPage, "11"},
         "The number you have entered is out of range. Document has 10 pages.", DialogAnswer::StayInRange},
        {"an empty page box", {true, false, "", "", kDestPage, ""},
         "The number you have entered is out of range. Document has 10 pages.", DialogAnswer::StayInRange},
        {"a page box of zero", {true, false, "", "", kDestPage, "0"},
         "The number you have entered is out of range. Document has 10 pages.", DialogAnswer::StayInRange},
        {"from 3 to 2", {false, true, "3", "2", kDestFirst, ""},
         "The starting page number must be less or the same as the ending page number.", DialogAnswer::StayOpen},
        {"source page 6 of 5", {false, true, "2", "6", kDestFirst, ""},
         "There is no page number '6' in the source document.", DialogAnswer::StayOpen},
        {"an empty from box", {false, true, "", "2", kDestFirst, ""},
         "There is no page number '0' in the source document.", DialogAnswer::StayOpen},
        {"a number too long to hold", {false, true, "1", "99999999999999999999", kDestFirst, ""},
         "There is no page number '2147483647' in the source document.", DialogAnswer::StayOpen},
        {"pages 2-4 to the last page", {false, true, "2", "4", kDestLast, ""}, "", DialogAnswer::Ok, 9, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqASCabPutInt(request, kPageKeyDestPagesCount, 10);
        VqASCabPutInt(request, kPageKeySourcePagesCount, 5);
        // No real page index is negative, so -7 still standing after OK shows that the destination
        // was not written.
        VqASCabPutInt(request, kPageKeyDestPage, -7);
        State().log.clear();
        // The counts have to be in the request before this call, because the range messages and
        // the labels are built from them.
        InsertDialogState s = InitInsertDialog(request);
        s.before = c.answer.before;
        s.someSourcePages = c.answer.someSourcePages;
        s.fromText = c.answer.from;
        s.toText = c.answer.to;
        s.destination = c.answer.destination;
        s.destText = c.answer.page;
        EXPECT_EQ(InsertDialogOk(request, s), c.result);
        const auto alerts = Alerts();
        if (c.alert.empty()) {
            EXPECT_TRUE(alerts.empty()) << alerts.front();
            EXPECT_EQ(VqASCabGetInt(request, kPageKeyDestPage, -7), c.dest);
            EXPECT_EQ(VqASCabGetInt(request, kPageKeyFromPage, -7), c.from);
            EXPECT_EQ(VqASCabGetInt(request, kPageKeyToPage, -7), c.to);
            EXPECT_EQ(VqASCabGetInt(request, kPageKeyPagesCount, -7), c.count);
        } else {
            EXPECT_EQ(alerts, std::vector<std::string>{"alert " + c.alert});
            // A refusal must leave the destination alone, so that a caller cannot pick up a place
            // from a half-checked dialog.
            EXPECT_EQ(VqASCabGetInt(request, kPageKeyDestPage, -7), -7) << "nothing more is written";
        }
        // The before or after choice is stored even when OK is refused, so it is checked for all
        // rows. The default of 2 would read as true, so the first row, which expects false, fails
        // if the key was not written.
        EXPECT_EQ(VqASCabGetBool(request, kPageKeyBeforePage, 2) != 0, c.answer.before);
    }
    // The last choices come back the next time.
    const InsertDialogState again = InitInsertDialog(request);
    // These values come from the last row, pages 2-4 to the last page. The page box is disabled
    // because the destination is not a typed page.
    EXPECT_TRUE(again.someSourcePages);
    EXPECT_EQ(again.fromText, "2");
    EXPECT_EQ(again.toText, "4");
    EXPECT_EQ(again.destination, kDestLast);
    EXPECT_FALSE(again.PageBoxEnabled());
    EXPECT_EQ(again.destCount, "10");
    EXPECT_EQ(again.sourceCount, "5");
}

TEST_F(PageEditSourceDialogs, ReplacementEndFollowsTheBoxesAndTheSource)
{
    VqASCabPutInt(request, kPageKeyDestPagesCount, 10);
    PutRequestText(request, kPageKeyCurrentFileName, (dir.path() / "current.pdf").string());
    ReplaceDialogModel model(request);
    // Question marks stand for an end that cannot be worked out, here because no source has been
    // chosen.
    EXPECT_EQ(model.EndLabel(), "???") << "no source yet";
    EXPECT_EQ(model.SourceName(), "<no file selected>");
    EXPECT_EQ(model.SourceCountLabel(), "???");
    EXPECT_EQ(model.DocumentName(), "current.pdf");
    EXPECT_EQ(model.DocumentCountLabel(), "10");
    const std::string six = dir.write("six.pdf", SourcePdf(6)).string();
    Choose(six);
    // ChooseSourceFile writes the file into the request and its result is passed on, after which
    // the model can show the new name and count.
    model.SourceChosen(ChooseSourceFile(request));
    EXPECT_EQ(model.SourceName(), "six.pdf");
    EXPECT_EQ(model.SourceCountLabel(), "6");

    // The end is the replacement page plus last minus first. For 2-4 by 4 that is 4 + 2 = 6, the
    // source's last page, so it fits; by 5 it would be 7 of 6. The last row, 1-6 by 1, uses all
    // six source pages.
    struct Case {
        const char* name;
        std::string first, last, replacement;
        std::string end;
    } cases[] = {
        {"2-4 by 4-6", "2", "4", "4", "6"},
        {"2-4 by 5-7: past the source's end", "2", "4", "5", "???"},
        {"past the document's end", "9", "11", "1", "???"},
        {"last before first", "4", "2", "1", "???"},
        {"an empty box reads 0", "", "2", "1", "???"},
        {"the whole document by one run", "1", "6", "1", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes change one at a time, so the model may pass through runs that do not fit. What
        // counts is the label after the third setter.
        model.SetFirstToReplace(c.first);
        model.SetLastToReplace(c.last);
        model.SetFirstReplacement(c.replacement);
        EXPECT_EQ(model.EndLabel(), c.end);
        // The return value must agree with the label: true when an end page is shown, false for
        // question marks.
        EXPECT_EQ(model.UpdateReplacementEnd(), c.end != "???");
    }

    // OK on a run that does not fit stays without a message; on one that
    // fits asks first and writes the request.
    model.SetFirstToReplace("2");
    model.SetLastToReplace("4");
    model.SetFirstReplacement("5");
    State().log.clear();
    // Pages 2-4 by 5 would need source page 7 of 6. The question marks already tell the person, so
    // there is no alert.
    EXPECT_EQ(model.Ok(), DialogAnswer::StayOpen);
    EXPECT_TRUE(Alerts().empty());
    // Page 12 is beyond the ten pages and also after the last box's 4. The expected message shows
    // that the page's existence is what gets reported.
    model.SetFirstToReplace("12");
    EXPECT_EQ(model.Ok(), DialogAnswer::StayOpen);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"alert The original document does not contain a page numbered 12."});
    model.SetFirstToReplace("2");
    model.SetFirstReplacement("4");
    // Answering no to the confirmation keeps the dialog open, so the boxes can still be changed.
    // The same values pass once the answer is yes.
    State().confirm = false;
    EXPECT_EQ(model.Ok(), DialogAnswer::StayOpen);
    State().confirm = true;
    EXPECT_EQ(model.Ok(), DialogAnswer::Ok);
    // Stored from 0: page 2 becomes 1, source page 4 becomes 3, and the run 2 to 4 has a count of
    // 3.
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyDestPage, -1), 1);
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyFromPage, -1), 3);
    EXPECT_EQ(VqASCabGetInt(request, kPageKeyPagesCount, -1), 3);
    // The declined attempt was logged as well, so the latest confirmation is the one compared.
    EXPECT_EQ(LogLines("confirm ").back(),
              "confirm Are you sure you want to replace pages 2 to 4 in " + (dir.path() / "current.pdf").string());
}

TEST_F(PageEditSourceDialogs, ReplaceRefusesTheDocumentItselfByAnyName)
{
    const fs::path current = dir.write("current.pdf", SourcePdf(3));
    // The directory has to exist for the spelling "sub/../current.pdf" to lead anywhere.
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink(current, dir.path() / "link.pdf");
    // A hard link has a path of its own that does not resolve to the other name, so comparing
    // paths, even with symbolic links followed, would not find it.
    fs::create_hard_link(current, dir.path() / "hard.pdf");
    // Same bytes but a separate file, so it must be accepted: the rule is about being the same
    // file, not about equal content.
    fs::copy_file(current, dir.path() / "copy.pdf");
    struct Case {
        const char* name;
        std::string source;
        bool refused;
    } cases[] = {
        {"the same path", current.string(), true},
        {"another spelling", (dir.path() / "sub" / ".." / "current.pdf").string(), true},
        {"a symbolic link", (dir.path() / "link.pdf").string(), true},
        {"a hard link", (dir.path() / "hard.pdf").string(), true},
        {"a copy", (dir.path() / "copy.pdf").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ASCab cab = vq::hft::VqASCabNew();
        VqASCabPutInt(cab, kPageKeyDestPagesCount, 3);
        PutRequestText(cab, kPageKeyCurrentFileName, current.string());
        ReplaceDialogModel model(cab);
        State().log.clear();
        // Without a source OK is refused with its own message, before the question of replacing
        // the document by itself can arise.
        EXPECT_EQ(model.Ok(), DialogAnswer::StayOpen);
        EXPECT_EQ(Alerts(), std::vector<std::string>{"alert No document was selected."});
        Choose(c.source);
        model.SourceChosen(ChooseSourceFile(cab));
        // Drops the alert of the attempt without a source, so what follows holds the second answer
        // alone.
        State().log.clear();
        // The page boxes are left as the model starts them, so the rows differ in nothing but the
        // source file.
        const DialogAnswer answer = model.Ok();
        if (c.refused) {
            EXPECT_EQ(answer, DialogAnswer::StayOpen);
            EXPECT_EQ(Alerts(), std::vector<std::string>{
                                    "alert A document cannot be replaced by itself. Please select a different document."});
        } else {
            EXPECT_EQ(answer, DialogAnswer::Ok);
            EXPECT_TRUE(Alerts().empty());
        }
        vq::hft::VqASCabDestroy(cab);
    }
}

}  // namespace pageedittransfer
