// Splitting with the navigation repaired: links, named destinations and
// bookmarks that lead into other parts keep working (checked with qpdf and
// poppler alone on a file Ghostscript makes), the rewriting of single
// actions, the named destinations each part keeps, the open states of the
// parts' outlines, where split by bookmarks starts its parts, and the
// working copy that never outlives a split.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5PageEdit/SplitEngineBookmarks.h"
#include "plugins/V5PageEdit/SplitEngineByRange.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/support/SplitNavigationCheck.h"

namespace pageeditsplitnavtest {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace plugintest;
using namespace pageedit;
using vq::hft::VqASCabPutBool;
using vq::hft::VqASCabPutInt;

// Splits PDF documents and judges the written parts by what other programs read in them. A test
// fills Options, Cab puts them into the cabinet an engine takes, and SplitInto runs Init and then
// Run and hands back the sorted part paths. The sources come from Ghostscript, from a stored
// export or from MarkedPdf, whose fixed object numbers let a test hang links, names and outlines
// on known pages. LinkActions and OpenStates turn qpdf's JSON into maps to compare. The fixture
// points TMPDIR at its own folder, so a working copy left behind shows up there.
struct Options {
    ASInt32 method = kSplitByPages;
    ASInt32 perFile = 10;
    std::string range{};
    // Bookmark levels count from 1 for the items directly under the outline's root. Levels 1 to 1
    // therefore cut at the chapters and 2 to 2 at the sections below them, as the rows of
    // BookmarksStartTheParts show.
    ASInt32 lower = 1;
    ASInt32 upper = 1;
    // How the outline items of a part stand: 0 keeps the state each had in the source, 1 opens
    // those with children, 2 closes them, and 3 opens only those that lead to a page of the part
    // itself. OpenStatesFollowTheChosenState holds these four meanings.
    ASInt32 state = 0;
    ASInt32 nameOption = kNameNumber;
    std::string base = "part";
    bool navigation = true;
};

class Cab {
public:
    // The cabinet belongs to this object from here to its destructor. The tests declare the Cab
    // before the engine they pass it to, so the engine is destroyed first and cannot outlive the
    // cabinet it was set up with.
    Cab(const Options& o, const std::string& folder) : cab(vq::hft::VqASCabNew())
    {
        VqASCabPutInt(cab, kOLMPSMSplitOperation, o.method);
        VqASCabPutInt(cab, kOLMPSMPagesPerFile, o.perFile);
        PutRequestText(cab, kOLMPSMPageRange, o.range);
        VqASCabPutInt(cab, kOLMPSMBookmarkLowerLevel, o.lower);
        VqASCabPutInt(cab, kOLMPSMBookmarkUpperLevel, o.upper);
        VqASCabPutInt(cab, kOLMPSMBookmarkState, o.state);
        VqASCabPutInt(cab, kOLMPSMOutputFilenameOptions, o.nameOption);
        // Numbering is fixed at 1, so with number names and the default base the parts are
        // part_1.pdf, part_2.pdf and so on.
        VqASCabPutInt(cab, kOLMPSMFirstFileNumber, 1);
        PutRequestText(cab, kOLMPSMBaseFileName, o.base);
        PutRequestText(cab, kOLMPSMTargetFolderName, folder);
        VqASCabPutBool(cab, kOLMPSMUpdateNavigationalElements, o.navigation);
    }
    ~Cab() { vq::hft::VqASCabDestroy(cab); }
    // A copy would hold the same handle, and the second destructor would destroy a cabinet that is
    // already gone.
    Cab(const Cab&) = delete;
    Cab& operator=(const Cab&) = delete;
    ASCab cab;
};

// Picks the engine by method. A number that is neither the range nor the bookmark method ends in
// the engine by pages, so a mistyped method in a test shows as wrong parts and not as an error
// here.
std::unique_ptr<SplitEngine> Engine(ASInt32 method)
{
    if (method == kSplitByRange)
        return std::make_unique<SplitEngineByRange>();
    if (method == kSplitByBookmarks)
        return std::make_unique<SplitEngineBookmarks>();
    return std::make_unique<SplitEngineByPages>();
}

std::vector<std::string> Alerts()
{
    std::vector<std::string> out;
    // The host's log keeps growing while a test runs, so a test that makes several splits clears
    // it before each one it wants to judge alone. Searching backwards from position 0 can only
    // match at the very start, which makes this a prefix test.
    for (const std::string& line : State().log)
        if (line.rfind("alert ", 0) == 0)
            out.push_back(line);
    return out;
}

std::vector<std::string> PartFiles(const fs::path& folder)
{
    std::vector<std::string> out;
    // A folder that is not there counts as empty; directory_iterator would throw for it. Entries
    // are taken whatever their ending, because the same function also has to notice a working copy
    // in the temporary folder.
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            out.push_back(entry.path().string());
    // The order in which a directory is read is not defined, so the paths are sorted as text. With
    // number names, position 0 is then part 1, but only up to nine parts: part_10.pdf would come
    // before part_2.pdf.
    std::sort(out.begin(), out.end());
    return out;
}

// The open state of each outline item with children, by title.
std::map<std::string, bool> OpenStates(const std::string& pdf)
{
    std::map<std::string, bool> out;
    // With exceptions turned off, output that is no JSON gives a discarded value instead of a
    // throw. The map then stays empty, and the caller's at() fails on the first title it asks for.
    const json root =
        json::parse(vqtest::CommandOutput("qpdf --json --json-key=outlines '" + pdf + "'"), nullptr, false);
    std::function<void(const json&)> walk = [&](const json& items) {
        for (const json& item : items) {
            // An item without children has nothing to open and gets no entry. Titles are the keys,
            // so two parents with the same title would share one entry and the later would win;
            // the sources used here have distinct chapter titles.
            if (!item.value("kids", json::array()).empty())
                out[item.value("title", "")] = item.value("open", false);
            walk(item.value("kids", json::array()));
        }
    };
    if (!root.is_discarded())
        walk(root.value("outlines", json::array()));
    return out;
}

class PageEditSplitNavigation : public PageEditTest {
protected:
    void SetUp() override
    {
        PageEditTest::SetUp();
        // The working copies go into a folder of the test's own, which must
        // be empty again after every split.
        const char* old = std::getenv("TMPDIR");
        // getenv points into the environment, which the setenv below may change, so the text is
        // copied first. Whether the variable existed is kept apart from its text, since an unset
        // TMPDIR and an empty one are different things to restore.
        oldTmp = old ? old : "";
        hadTmp = old != nullptr;
        setenv("TMPDIR", temp.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        PageEditTest::TearDown();
    }
    // Runs one split of the open document into a new folder of out; the
    // parts' paths.
    std::vector<std::string> SplitInto(PDDoc doc, const Options& o, const std::string& folderName)
    {
        State().activePDDoc = doc;
        const fs::path folder = out.path() / folderName;
        // Each call needs a folder name of its own within a test. The return value is simply what
        // the folder holds, so parts of an earlier split in the same folder would be counted with
        // the new ones.
        fs::create_directories(folder);
        Cab cab(o, folder.string());
        auto engine = Engine(o.method);
        // ASSERT_TRUE does not compile in a function that returns a value, so a failing Init is
        // recorded and the method goes on to Run. The callers stop instead, by asserting the
        // number of parts before they index into them.
        EXPECT_TRUE(engine->Init(cab.cab, doc));
        EXPECT_TRUE(engine->Run());
        // The engine is still alive here, so the working copy has to be removed by the end of Run;
        // leaving it to the engine's destructor would be too late for this check.
        EXPECT_TRUE(PartFiles(temp.path()).empty()) << "the working copy is gone";
        return PartFiles(folder);
    }

    vqtest::TempDir out{"vq-splitnav-out"};
    // Fixture members are made before SetUp and destroyed after TearDown. The path is therefore
    // ready when TMPDIR is set, and TMPDIR is back to its old value before this object goes.
    vqtest::TempDir temp{"vq-splitnav-tmp"};
    vqtest::TempDir fixtures{"vq-splitnav-src"};
    std::string oldTmp;
    bool hadTmp = false;
};

TEST_F(PageEditSplitNavigation, FilesOfOutsideToolsNavigateAcrossTheirParts)
{
    // Ghostscript's file is made now; LibreOffice's was exported once from
    // the flat document beside it.
    const std::string ps = std::string(VQ_TEST_FIXTURES) + "/split/chapters.ps";
    const std::string gs = (fixtures.path() / "chapters.pdf").string();
    // Ghostscript has to be installed where the tests run. A missing program or an error gives a
    // status other than 0 and ends the test here, before a half-made file is opened. The paths
    // stand in single quotes for the shell, so they must not contain one themselves.
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + gs + "' '" + ps +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const std::string writer = std::string(VQ_TEST_FIXTURES) + "/split/chapters-writer.pdf";
    struct Row {
        const char* name;
        std::string source;
        Options options;
        // How many part files the row must give. A file of 24 pages cut at ten a part, for
        // instance, gives pages 1-10, 11-20 and 21-24, so 3.
        std::size_t parts;
    } rows[] = {
        {"gs: bookmarks of level 1", gs, {.method = kSplitByBookmarks, .nameOption = kNameNothing}, 3},
        {"gs: ten pages a part", gs, {.perFile = 10}, 3},
        {"gs: three ranges", gs, {.method = kSplitByRange, .range = "1-8;9-16;17-24;"}, 3},
        {"gs: open where local", gs, {.perFile = 10, .state = 3}, 3},
        {"writer: bookmarks of level 1", writer, {.method = kSplitByBookmarks, .nameOption = kNameNothing}, 4},
        {"writer: ten pages a part", writer, {.perFile = 10}, 2},
        {"writer: three ranges, open where local", writer,
         {.method = kSplitByRange, .range = "1-6;7-11;12-16;", .state = 3}, 3},
    };
    int run = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        State().log.clear();
        const PDDoc doc = OpenPdf(r.source);
        ASSERT_NE(doc, nullptr);
        // The folder is the row's number counted from 1. The first row's folder is opened again
        // after the loop to look at its file names, so that row has to stay the bookmark split of
        // the Ghostscript file.
        const std::vector<std::string> parts = SplitInto(doc, r.options, std::to_string(++run));
        vq::hft::VqPDDocClose(doc);
        ASSERT_EQ(parts.size(), r.parts);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        // The check is given paths, not open documents, and compares the source with the parts as
        // files. Each problem it finds becomes a failure of its own, so one run shows them
        // together.
        vqtest::SplitNavigationCheck check(r.source, parts);
        for (const std::string& problem : check.Problems())
            ADD_FAILURE() << problem;
    }
    // Split by bookmarks names the parts after the chapters.
    const std::vector<std::string> named = PartFiles(out.path() / "1");
    ASSERT_EQ(named.size(), 3u);
    // The first chapter is titled "Chapter 1: Opening". The colon becomes an underscore in the
    // file name, and the base name and another underscore stand in front of the title.
    EXPECT_EQ(fs::path(named[0]).filename(), "part_Chapter 1_ Opening.pdf");
}

TEST_F(PageEditSplitNavigation, OpenStatesFollowTheChosenState)
{
    const std::string ps = std::string(VQ_TEST_FIXTURES) + "/split/chapters.ps";
    const std::string source = (fixtures.path() / "chapters.pdf").string();
    ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + source + "' '" + ps +
                           "' > /dev/null 2>&1")
                              .c_str()),
              0);
    const PDDoc doc = OpenPdf(source);
    ASSERT_NE(doc, nullptr);
    // State 0 has no fixed expectation: it must give back whatever the source has, so that is read
    // here with the same function. The four titles must each have children, or at() below throws
    // for want of an entry.
    const std::map<std::string, bool> sourceStates = OpenStates(source);
    struct Row {
        ASInt32 state;
        // Chapter 1, Chapter 2, Section 2.1, Chapter 3 in the middle part
        // (pages 9 to 16: chapter 2 and its sections).
        std::vector<bool> open;
    } rows[] = {
        {0, {sourceStates.at("Chapter 1: Opening"), sourceStates.at("Chapter 2: Middle"),
             sourceStates.at("Section 2.1"), sourceStates.at("Chapter 3: Closing")}},
        {1, {true, true, true, true}},
        {2, {false, false, false, false}},
        {3, {false, true, true, false}},
    };
    // For state 3 the second part holds pages 9 to 16, which are chapter 2 and its sections.
    // Chapter 2 and Section 2.1 lead into it and are open, while chapters 1 and 3 lead to other
    // parts and are closed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // The document stays open over the four splits, each of which writes into a folder of its
        // own, such as state2.
        const std::vector<std::string> parts =
            SplitInto(doc, {.method = kSplitByRange, .range = "1-8;9-16;17-24;", .state = r.state},
                      "state" + std::to_string(r.state));
        ASSERT_EQ(parts.size(), 3u);
        const std::map<std::string, bool> states = OpenStates(parts[1]);
        const std::vector<bool> open = {states.at("Chapter 1: Opening"), states.at("Chapter 2: Middle"),
                                        states.at("Section 2.1"), states.at("Chapter 3: Closing")};
        EXPECT_EQ(open, r.open);
    }
    vq::hft::VqPDDocClose(doc);
}

// Twenty (or forty) marked pages with the links, names and outline a test
// gives, as object bodies after the pages (objects 10 + 2 (n - 1) are the
// pages).
std::string MarkedPdf(int pages, const std::string& catalogExtra, const std::map<int, std::string>& pageExtra,
                      const std::map<int, std::string>& objects, const std::string& trailerExtra = "")
{
    // Objects 1 to 3 are the catalog, the page tree and the font. The pages and their contents
    // then take the numbers from 10 to 9 + 2 * pages, so 20 pages end at 49 and 40 pages at 89.
    // Objects a test adds must stay clear of these.
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        // The loop counts from 0, but pageExtra is keyed by the page number counted from 1, as
        // PageRef and the tests count.
        const auto extra = pageExtra.find(i + 1);
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> " +
                                 (extra == pageExtra.end() ? "" : extra->second) + " >>");
        b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 72 700 Td (Marker " + std::to_string(i + 1) + ") Tj ET");
    }
    for (const auto& [n, body] : objects)
        b.Object(n, body);
    b.Section("/Root 1 0 R " + trailerExtra);
    return b.Bytes();
}

// The reference MarkedPdf gives a page counted from 1: page 15 is 10 + 2 * 14, so "38 0 R". It
// must follow the numbering there, or links would point at other objects.
std::string PageRef(int page) { return std::to_string(10 + 2 * (page - 1)) + " 0 R"; }

// Each Link of the file by page and its Rect's left edge: its action as
// qpdf writes it (references read through, a page named "page N").
std::map<std::string, json> LinkActions(const std::string& pdf)
{
    json all = json::parse(vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + pdf + "'"), nullptr, false);
    std::map<std::string, json> out;
    if (all.is_discarded())
        return out;
    // In qpdf's JSON the second element of "qpdf" holds the objects, keyed like "obj:38 0 R", and
    // the trailer. The copy is not const on purpose of use: operator[] then adds a missing key as
    // null, so a stream object, which has no "value", reads as null.
    json objects = all["qpdf"][1];
    // Follows one reference and returns other values unchanged. The length is tested first because
    // compare() throws when its start lies past the end. A reference to an object the file does
    // not have gives null.
    const auto deref = [&](const json& v) -> json {
        if (v.is_string() && v.get<std::string>().size() > 2 &&
            v.get<std::string>().compare(v.get<std::string>().size() - 2, 2, " R") == 0)
            return objects.contains("obj:" + v.get<std::string>()) ? objects["obj:" + v.get<std::string>()]["value"]
                                                                     : json();
        return v;
    };
    std::vector<std::string> pages;
    // Walks the page tree in order and collects the leaves by their reference, not by their
    // content. The position in this list is the page number, and the references are what
    // destinations are compared with further down.
    std::function<void(const json&)> kids = [&](const json& node) {
        const json n = deref(node);
        if (n.contains("/Kids"))
            for (const json& k : n["/Kids"])
                kids(k);
        else
            pages.push_back(node.get<std::string>());
    };
    kids(deref(objects["trailer"]["value"]["/Root"])["/Pages"]);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // A page without /Annots gives null here, and a loop over null has no rounds.
        for (const json& a : deref(deref(objects["obj:" + pages[p]]["value"])["/Annots"])) {
            json annot = deref(a);
            json action = deref(annot["/A"]);
            // A link may carry its destination directly instead of in an action. It is written as
            // the GoTo it amounts to, so a row can expect one form for both.
            if (action.is_null() && annot.contains("/Dest"))
                action = json{{"/S", "/GoTo"}, {"/D", annot["/Dest"]}};
            // The key is the page and the left edge: the link made with left 100 on page 1 is
            // "1@100". Links on one page need different left edges, or the later one replaces the
            // earlier.
            const long left = static_cast<long>(deref(annot["/Rect"])[0].get<double>());
            if (action.is_null()) {
                out[std::to_string(p + 1) + "@" + std::to_string(left)] = action;
                continue;
            }
            // Object numbers differ from part to part, so a destination's page reference is
            // replaced by "page N". A remote destination begins with a number and is left as it
            // is.
            json d = deref(action["/D"]);
            if (d.is_array() && !d.empty() && d[0].is_string())
                for (std::size_t q = 0; q < pages.size(); ++q)
                    if (pages[q] == d[0].get<std::string>())
                        d[0] = "page " + std::to_string(q + 1);
            // An action without a destination ends up with a null /D, which is why the rows for
            // /Named actions expect one.
            action["/D"] = d;
            action.erase("/Type");
            out[std::to_string(p + 1) + "@" + std::to_string(left)] = action;
        }
    }
    return out;
}

TEST_F(PageEditSplitNavigation, LinksBecomeRemoteGoTosToThePartOfTheirPage)
{
    const auto link = [](int left, const std::string& action) {
        return "<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(left) + " 10 " + std::to_string(left + 20) +
               " 30] " + action + " >>";
    };
    const std::string path = (fixtures.path() / "links.pdf").string();
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // written out and closed before it is opened as a document.
    std::ofstream(path, std::ios::binary) << MarkedPdf(
        20, "/Names << /Dests << /Names [(Far) << /D [" + PageRef(15) + " /Fit] >>] >> >>",
        {{1, "/Annots [100 0 R 101 0 R 102 0 R 103 0 R]"}, {10, "/Annots [104 0 R]"}, {20, "/Annots [105 0 R]"}},
        {{100, link(0, "/A << /S /GoTo /D [" + PageRef(15) + " /XYZ 10 20 0] >>")},
         {101, link(100, "/A << /S /GoTo /D (Far) >>")},
         {102, link(200, "/A << /S /Named /N /PrevPage >>")},
         {103, link(300, "/Dest [" + PageRef(3) + " /Fit]")},
         {104, link(0, "/A << /S /Named /N /LastPage >>")},
         {105, link(0, "/A << /S /Named /N /NextPage >>")}});
    const PDDoc doc = OpenPdf(path);
    ASSERT_NE(doc, nullptr);
    // The parts hold pages 1-10 and 11-20. A remote destination gives its page as a number counted
    // from 0 in the other file: page 15 is number 4 of part 2, and page 20, where LastPage leads,
    // is number 9.
    const std::vector<std::string> parts = SplitInto(doc, {.perFile = 10}, "by10");
    ASSERT_EQ(parts.size(), 2u);
    const std::map<std::string, json> one = LinkActions(parts[0]);
    const std::map<std::string, json> two = LinkActions(parts[1]);
    struct Row {
        const char* name;
        json got;
        // The "u:" in front of texts is how qpdf marks a text string. The target file is expected
        // as a bare file name, without a folder.
        json expected;
    } rows[] = {
        {"page 15 of 20 split by 10: position 4 of part 2", one.at("1@0"),
         {{"/S", "/GoToR"}, {"/D", {4, "/XYZ", 10, 20, 0}}, {"/F", "u:" + fs::path(parts[1]).filename().string()}}},
        {"a name is kept", one.at("1@100"), {{"/S", "/GoToR"}, {"/D", "u:Far"}, {"/F", "u:" + fs::path(parts[1]).filename().string()}}},
        // A page-navigation action that leads nowhere stays as it was.
        {"PrevPage on the first page leads nowhere", one.at("1@200"),
         {{"/S", "/Named"}, {"/N", "/PrevPage"}, {"/D", nullptr}}},
        // Within its own part a link is a GoTo, never a GoToR to its own file.
        {"a bare destination in its own part", one.at("1@300"), {{"/S", "/GoTo"}, {"/D", {"page 3", "/Fit"}}}},
        {"LastPage", one.at("10@0"),
         {{"/S", "/GoToR"}, {"/D", {9, "/XYZ", nullptr, nullptr, nullptr}}, {"/F", "u:" + fs::path(parts[1]).filename().string()}}},
        {"NextPage on the last page leads nowhere", two.at("10@0"),
         {{"/S", "/Named"}, {"/N", "/NextPage"}, {"/D", nullptr}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, r.expected) << r.got.dump();
    }

    // Pages in no part: a link to page 15 with only pages 1 to 10 split
    // leads to no page of the part, so it comes without a target rather
    // than with a destination whose page is null; a link within the part
    // keeps its own.
    const std::vector<std::string> first = SplitInto(doc, {.method = kSplitByRange, .range = "1-10;"}, "range");
    ASSERT_EQ(first.size(), 1u);
    const std::map<std::string, json> ranged = LinkActions(first[0]);
    EXPECT_TRUE(ranged.at("1@0").is_null()) << ranged.at("1@0").dump();
    EXPECT_FALSE(ranged.at("1@300").is_null());
    vq::hft::VqPDDocClose(doc);
}

TEST_F(PageEditSplitNavigation, EachPartKeepsTheNamesOfItsPages)
{
    const std::string path = (fixtures.path() / "names.pdf").string();
    // The source has both kinds of named destinations PDF knows: a name tree, whose leaf is object
    // 90, and the catalog's /Dests dictionary. With 40 pages, 90 is the first number free after
    // the pages.
    std::ofstream(path, std::ios::binary) << MarkedPdf(
        40,
        "/Names << /Dests << /Kids [90 0 R] >> >> /Dests << /Old [" + PageRef(5) + " /Fit] /Bad 7 /Empty [] /Short [" +
            PageRef(4) + " /FitR] /Late << /D [" + PageRef(35) + " /Fit] >> >>",
        {},
        {{90, "<< /Limits [(Bare) (Intro)] /Names [(Bare) [" + PageRef(12) + " /Fit] (Index) << /D [" + PageRef(40) +
                  " /Fit] >> (Intro) << /D [" + PageRef(3) + " /Fit] >>] >>"}});
    const PDDoc doc = OpenPdf(path);
    ASSERT_NE(doc, nullptr);
    const std::vector<std::string> parts = SplitInto(doc, {.perFile = 10}, "names");
    ASSERT_EQ(parts.size(), 4u);
    // pdfinfo lists the names that lead to a page of the file.
    const auto dests = [](const std::string& pdf) {
        std::map<std::string, int> out;
        const std::string text = vqtest::CommandOutput("pdfinfo -dests '" + pdf + "' 2>/dev/null");
        // Matches a line that begins with a page number and ends with a quoted name, so pdfinfo's
        // heading is passed over. The first group is the page in the part, the second the name.
        const std::regex row("^\\s*(\\d+)\\s.*\"([^\"]+)\"\\s*$");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (std::smatch m; std::regex_match(line, m, row))
                out[m[2]] = std::stoi(m[1]);
        return out;
    };
    EXPECT_EQ(dests(parts[0]), (std::map<std::string, int>{{"Intro", 3}, {"Old", 5}}));
    // Bare leads to page 12 of the source, the second page of part 2. In the same way Index on
    // page 40 becomes page 10 of part 4, and Late on page 35 its page 5.
    EXPECT_EQ(dests(parts[1]), (std::map<std::string, int>{{"Bare", 2}}));
    // Destinations that raise when read (no page, a FitR without its
    // rectangle) are left out, and the names after them still come.
    EXPECT_EQ(dests(parts[3]), (std::map<std::string, int>{{"Index", 10}, {"Late", 5}}));
    // The tree keeps every key, those of other parts with a null value.
    const std::string json1 = vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + parts[0] + "'");
    EXPECT_NE(json1.find("\"u:Index\""), std::string::npos);
    for (const std::string& part : parts) {
        const std::string objects = vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + part + "'");
        EXPECT_EQ(objects.find("\"/Short\""), std::string::npos) << part;
        EXPECT_EQ(objects.find("\"/Empty\""), std::string::npos) << part;
    }
    vq::hft::VqPDDocClose(doc);
}

TEST_F(PageEditSplitNavigation, BookmarksStartTheParts)
{
    const auto item = [](const char* title, int parent, const std::string& links, const std::string& target) {
        return std::string("<< /Title (") + title + ") /Parent " + std::to_string(parent) + " 0 R " + links + " " +
               target + " >>";
    };
    struct Row {
        const char* name;
        std::map<int, std::string> outline;  // objects from 100; 100 is the root
        ASInt32 lower;
        ASInt32 upper;
        // Names made from titles end in .PDF and the one for pages before the first bookmark in
        // .pdf; the comparison minds the case. In the first row pages 1 and 2 precede bookmark A
        // on page 3 and so form the untitled part.
        std::vector<std::pair<int, std::string>> entries;  // first page (1-based), name
    } rows[] = {
        {"a first bookmark on page 3 leaves an untitled part",
         {{100, "<< /First 101 0 R /Last 102 0 R >>"},
          {101, item("A", 100, "/Next 102 0 R", "/Dest [" + PageRef(3) + " /Fit]")},
          {102, item("B", 100, "/Prev 101 0 R", "/Dest [" + PageRef(11) + " /Fit]")}},
         1, 1, {{1, "untitled.pdf"}, {3, "A.PDF"}, {11, "B.PDF"}}},
        {"two on one page: the first in the outline",
         {{100, "<< /First 101 0 R /Last 103 0 R >>"},
          {101, item("One", 100, "/Next 102 0 R", "/Dest [" + PageRef(1) + " /Fit]")},
          {102, item("Two", 100, "/Prev 101 0 R /Next 103 0 R", "/Dest [" + PageRef(6) + " /Fit]")},
          {103, item("Also six", 100, "/Prev 102 0 R", "/Dest [" + PageRef(6) + " /Fit]")}},
         1, 1, {{1, "One.PDF"}, {6, "Two.PDF"}}},
        {"levels 2 to 2 start at the sections",
         {{100, "<< /First 101 0 R /Last 101 0 R >>"},
          {101, item("Chapter", 100, "/First 102 0 R /Last 103 0 R", "/Dest [" + PageRef(1) + " /Fit]")},
          {102, item("S1", 101, "/Next 103 0 R", "/Dest [" + PageRef(4) + " /Fit]")},
          {103, item("S2", 101, "/Prev 102 0 R", "/Dest [" + PageRef(9) + " /Fit]")}},
         2, 2, {{1, "untitled.pdf"}, {4, "S1.PDF"}, {9, "S2.PDF"}}},
        {"a web bookmark starts no part",
         {{100, "<< /First 101 0 R /Last 102 0 R >>"},
          {101, item("Start", 100, "/Next 102 0 R", "/Dest [" + PageRef(1) + " /Fit]")},
          {102, item("Web", 100, "/Prev 101 0 R", "/A << /S /URI /URI (https://example.org/) >>")}},
         1, 1, {{1, "Start.PDF"}}},
        {"equal titles ignoring case are numbered",
         {{100, "<< /First 101 0 R /Last 103 0 R >>"},
          {101, item("Chapter", 100, "/Next 102 0 R", "/Dest [" + PageRef(1) + " /Fit]")},
          {102, item("chapter", 100, "/Prev 101 0 R /Next 103 0 R", "/Dest [" + PageRef(5) + " /Fit]")},
          {103, item("CHAPTER", 100, "/Prev 102 0 R", "/Dest [" + PageRef(9) + " /Fit]")}},
         1, 1, {{1, "Chapter.PDF"}, {5, "chapter2.PDF"}, {9, "CHAPTER3.PDF"}}},
        {"titles with path characters and a long title",
         {{100, "<< /First 101 0 R /Last 102 0 R >>"},
          {101, item("a:b/c.d", 100, "/Next 102 0 R", "/Dest [" + PageRef(1) + " /Fit]")},
          {102, item(std::string(70, 'x').c_str(), 100, "/Prev 101 0 R", "/Dest [" + PageRef(2) + " /Fit]")}},
         1, 1, {{1, "a_b_c_d.PDF"}, {2, std::string(50, 'x') + ".PDF"}}},
    };
    int run = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = (fixtures.path() / ("bookmarks" + std::to_string(++run) + ".pdf")).string();
        std::ofstream(path, std::ios::binary) << MarkedPdf(12, "/Outlines 100 0 R", {}, r.outline);
        const PDDoc doc = OpenPdf(path);
        ASSERT_NE(doc, nullptr);
        State().activePDDoc = doc;
        Cab cab({.method = kSplitByBookmarks, .lower = r.lower, .upper = r.upper, .nameOption = kNameNothing},
                out.path().string());
        SplitEngineBookmarks engine;
        ASSERT_TRUE(engine.Init(cab.cab, doc));
        // Prepare alone already fills the entries, so the starts and names can be compared without
        // Run and without reading part files.
        ASSERT_TRUE(engine.Prepare());
        std::vector<std::pair<int, std::string>> entries;
        for (const SplitEngineBookmarks::Entry& e : engine.Entries())
            entries.emplace_back(e.page + 1, e.name);
        EXPECT_EQ(entries, r.entries);
        vq::hft::VqPDDocClose(doc);
    }
    // A title cut at 50 characters is cut between characters.
    std::string utf16 = "\xFE\xFF";
    for (int i = 0; i < 60; ++i)
        utf16 += std::string("\x00\xE9", 2);  // é
    const std::string name = BookmarkFileName(utf16);
    // The 60 characters are cut to 50. Each é takes two bytes in UTF-8, and .PDF adds four, so the
    // name has 104 bytes; a cut after 50 bytes would give a different size.
    EXPECT_EQ(name.size(), 50u * 2 + 4);
    EXPECT_EQ(name.substr(0, 2), "\xC3\xA9");
}

// Every part carries the source's document information and its catalog's
// page layout, page mode, base URI and viewer preferences.
TEST_F(PageEditSplitNavigation, PartsCarryTheInformationAndCatalogEntriesOfTheSource)
{
    const std::string path = (fixtures.path() / "info.pdf").string();
    std::ofstream(path, std::ios::binary) << MarkedPdf(
        20,
        "/PageLayout /TwoColumnLeft /PageMode /UseOutlines /URI << /Base (https://example.org/) >> "
        "/ViewerPreferences << /HideToolbar true /Direction /R2L >>",
        {}, {{90, "<< /Author (Ann Writer) /Subject (Parts) /Keywords (split test) >>"}}, "/Info 90 0 R");
    const PDDoc doc = OpenPdf(path);
    ASSERT_NE(doc, nullptr);
    const std::vector<std::string> parts = SplitInto(doc, {.perFile = 10}, "info");
    ASSERT_EQ(parts.size(), 2u);
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        json all = json::parse(vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + part + "'"), nullptr, false);
        ASSERT_FALSE(all.is_discarded());
        json objects = all["qpdf"][1];
        // Follows a reference and returns any other text unchanged, since a name such as /R2L is
        // no object key. An entry passes whether the part holds it directly or as an object of its
        // own.
        const auto deref = [&](const json& v) -> json {
            if (v.is_string() && objects.contains("obj:" + v.get<std::string>()))
                return objects["obj:" + v.get<std::string>()]["value"];
            return v;
        };
        const json info = deref(objects["trailer"]["value"]["/Info"]);
        // value() gives null for a missing entry, so it fails as a plain mismatch that names the
        // entry, and the remaining checks still run.
        EXPECT_EQ(info.value("/Author", json()), "u:Ann Writer");
        EXPECT_EQ(info.value("/Subject", json()), "u:Parts");
        EXPECT_EQ(info.value("/Keywords", json()), "u:split test");
        const json root = deref(objects["trailer"]["value"]["/Root"]);
        EXPECT_EQ(root.value("/PageLayout", json()), "/TwoColumnLeft");
        EXPECT_EQ(root.value("/PageMode", json()), "/UseOutlines");
        EXPECT_EQ(deref(root.value("/URI", json())).value("/Base", json()), "u:https://example.org/");
        const json preferences = deref(root.value("/ViewerPreferences", json()));
        EXPECT_EQ(preferences.value("/HideToolbar", json()), true);
        EXPECT_EQ(preferences.value("/Direction", json()), "/R2L");
    }
    vq::hft::VqPDDocClose(doc);
}

// A split by bookmarks that finds nowhere to cut says why, writes no part and
// leaves no working copy.
TEST_F(PageEditSplitNavigation, BookmarkSplitsWithNowhereToCutSayWhyAndLeaveNothing)
{
    const struct {
        const char* name;
        std::string catalog;
        std::map<int, std::string> objects;
        const char* says;
    } rows[] = {
        {"no outline", "", {}, "Document has no bookmarks, so you cannot split by bookmarks."},
        {"an outline without items", "/Outlines 100 0 R", {{100, "<< /Type /Outlines >>"}},
         "Document has no bookmarks, so you cannot split by bookmarks."},
        {"no item leads to a page",
         "/Outlines 100 0 R",
         {{100, "<< /First 101 0 R /Last 101 0 R >>"},
          {101, "<< /Title (Web) /Parent 100 0 R /A << /S /URI /URI (https://example.org/) >> >>"}},
         "None of the bookmarks point to pages in this file.  Cannot split by bookmarks."},
    };
    int run = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        State().log.clear();
        const std::string path = (fixtures.path() / ("nowhere" + std::to_string(++run) + ".pdf")).string();
        std::ofstream(path, std::ios::binary) << MarkedPdf(4, r.catalog, {}, r.objects);
        const PDDoc doc = OpenPdf(path);
        ASSERT_NE(doc, nullptr);
        State().activePDDoc = doc;
        Cab cab({.method = kSplitByBookmarks}, out.path().string());
        SplitEngineBookmarks engine;
        // Init accepts such a document; the refusal comes only with Run.
        ASSERT_TRUE(engine.Init(cab.cab, doc));
        EXPECT_FALSE(engine.Run());
        const std::vector<std::string> alerts = Alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(r.says), std::string::npos) << alerts[0];
        // The rows share this folder, which works because none of them may write into it.
        EXPECT_TRUE(PartFiles(out.path()).empty());
        EXPECT_TRUE(PartFiles(temp.path()).empty());
        vq::hft::VqPDDocClose(doc);
    }
}

TEST_F(PageEditSplitNavigation, AnUntitledDocumentIsRefusedAndLeavesNothing)
{
    // This document is made in memory and has no file of its own, which is the case under test.
    // The three marked pages are copied in below, so it has content to split.
    const PDDoc doc = vq::hft::VqPDDocCreate();
    MarkedDoc marked(3);
    vq::hft::VqPDDocInsertPages(doc, -2, marked.pd, 0, 3, 0, nullptr, nullptr, nullptr, nullptr);
    State().activePDDoc = doc;
    Cab cab({.perFile = 1}, out.path().string());
    SplitEngineByPages engine;
    ASSERT_TRUE(engine.Init(cab.cab, doc));
    // The folder is compared with what it held before Run, so anything that making the two
    // documents put there does not count against the split.
    const std::vector<std::string> before = PartFiles(temp.path());
    EXPECT_FALSE(engine.Run());
    EXPECT_EQ(PartFiles(temp.path()), before) << "no working copy is left";
    const std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("alert 2 Error: ", 0), 0u) << alerts[0];
    // The message is for the user and must not carry the name of a source file.
    EXPECT_EQ(alerts[0].find("SplitEngine"), std::string::npos) << alerts[0];
    EXPECT_TRUE(PartFiles(out.path()).empty());
    // Whether or not the run got as far as showing progress, what was begun must also be ended.
    EXPECT_EQ(State().progressBegun, State().progressEnded);
    vq::hft::VqPDDocClose(doc);
}

}  // namespace pageeditsplitnavtest
