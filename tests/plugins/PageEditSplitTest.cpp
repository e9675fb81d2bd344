// Splitting a document into part files: the names the parts get, the page
// ranges' grammar and the page maps it fills, the parts themselves (their
// pages and outline as poppler and qpdf read them), and what a failing
// insert, a failing save or a part named like the source leave behind.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysError.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/SplitCommand.h"
#include "plugins/V5PageEdit/SplitDialog.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5PageEdit/SplitEngineBookmarks.h"
#include "plugins/V5PageEdit/SplitEngineByRange.h"
#include "tests/plugins/PageEditFixture.h"
#include "tests/support/SharedFontForm.h"

namespace pageeditsplittest {

namespace fs = std::filesystem;
using namespace plugintest;
using namespace pageedit;
using vq::hft::VqASCabPutBool;
using vq::hft::VqASCabPutInt;

// The options of one split, put into a cab of the test's own.
struct Split {
    ASInt32 method = kSplitByPages;
    ASInt32 perFile = 1;
    std::string range{};
    ASInt32 nameOption = kNameNumber;
    ASInt32 first = 1;
    // With the other defaults this gives one page a part, named Report_1.pdf, Report_2.pdf and so
    // on. Many checks below build their file names on that.
    std::string base = "Report";
    std::string folder{};
    bool useFileName = false;
    bool sameAsSource = false;
    // On by default, so a part is first saved linearized. The test of a failing save counts on
    // this when it expects a second try without.
    bool fastWebView = true;
    bool updateTitle = false;
    // Copies the pages of a part one at a time instead of in one insert. The tests of failing
    // inserts and of shared objects run both ways, since each way can lose or repeat something
    // different.
    bool pageByPage = false;
};

class Cab {
public:
    // Puts the options under the keys the engines read and owns the cabinet until the destructor.
    // One Cab can serve more than one engine, as the range test does, and is declared before them
    // so that it is destroyed after them.
    explicit Cab(const Split& s) : cab(vq::hft::VqASCabNew())
    {
        VqASCabPutInt(cab, kOLMPSMSplitOperation, s.method);
        VqASCabPutInt(cab, kOLMPSMPagesPerFile, s.perFile);
        PutRequestText(cab, kOLMPSMPageRange, s.range);
        VqASCabPutInt(cab, kOLMPSMOutputFilenameOptions, s.nameOption);
        VqASCabPutInt(cab, kOLMPSMFirstFileNumber, s.first);
        PutRequestText(cab, kOLMPSMBaseFileName, s.base);
        PutRequestText(cab, kOLMPSMTargetFolderName, s.folder);
        VqASCabPutBool(cab, kOLMPUseFileNameAsBase, s.useFileName);
        VqASCabPutBool(cab, kOLMPSMSameAsSource, s.sameAsSource);
        VqASCabPutBool(cab, kOLMPSMFastWebView, s.fastWebView);
        VqASCabPutBool(cab, kOLMPSMUpdateTitle, s.updateTitle);
        VqASCabPutBool(cab, kOLMPSMPageByPageCopy, s.pageByPage);
    }
    ~Cab() { vq::hft::VqASCabDestroy(cab); }
    Cab(const Cab&) = delete;
    Cab& operator=(const Cab&) = delete;
    ASCab cab;
};

// The engine of the method, as the command makes it.
std::unique_ptr<SplitEngine> Engine(ASInt32 method)
{
    // Only the range method is told apart; any other number gives the engine by pages. Tests that
    // split by bookmarks make that engine themselves.
    if (method == kSplitByRange)
        return std::make_unique<SplitEngineByRange>();
    return std::make_unique<SplitEngineByPages>();
}

// The names of the parts, without their folder.
std::vector<std::string> Names(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& p : paths)
        out.push_back(fs::path(p).filename().string());
    return out;
}

std::vector<std::string> Alerts()
{
    std::vector<std::string> out;
    // The entries keep their "alert " prefix and, where the alert has one, the number after it, as
    // in "alert 2 Error: ". Expected texts have to include both.
    for (const std::string& line : State().log)
        if (line.rfind("alert ", 0) == 0)
            out.push_back(line);
    return out;
}

// The part files in the folder, sorted.
std::vector<std::string> PartFiles(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class PageEditSplit : public PageEditTest {
protected:
    // Makes the document both the active one and the one in view. Nothing is owned here: the
    // MarkedDoc belongs to the test and must live as long as the engine works on it.
    void Open(MarkedDoc& doc)
    {
        State().activePDDoc = doc.pd;
        State().viewPDDoc = doc.pd;
    }
    vqtest::TempDir out{"vq-split-out"};
};

TEST_F(PageEditSplit, PartNamesForEachNamingOption)
{
    const std::string folder = out.path().string() + "/";
    // Stands for the source's own folder.
    const std::string sourceFolder = "{source}/";
    struct Row {
        const char* name;
        // With the default of one page a part this is also the number of parts. The row of page
        // ranges takes three pages a part, so its ten pages give four parts and the last is
        // p10-p10.
        ASInt32 pages;  // of the document
        Split split;
        // Only the telling parts are listed. Padding follows the last number used: nine parts
        // starting at 5 end at 5 + 9 - 1 = 13, which has two digits, so the first is Report_05.
        // Letters double after z, so part 27 is aa and part 28 is bb.
        std::map<int, std::string> expected;  // part number: its path
        std::size_t count;
    } rows[] = {
        {"padded nine parts take one digit", 9, {.nameOption = kNamePadded, .folder = folder},
         {{1, folder + "Report_1.pdf"}, {9, folder + "Report_9.pdf"}}, 9},
        {"padded ten parts take two digits", 10, {.nameOption = kNamePadded, .folder = folder},
         {{1, folder + "Report_01.pdf"}, {10, folder + "Report_10.pdf"}}, 10},
        {"padded from five: the last number's digits", 9, {.nameOption = kNamePadded, .first = 5, .folder = folder},
         {{1, folder + "Report_05.pdf"}, {9, folder + "Report_13.pdf"}}, 9},
        {"padded from zero with one part: no padding", 1, {.perFile = 1, .nameOption = kNamePadded, .first = 0,
                                                           .folder = folder},
         {{1, folder + "Report_0.pdf"}}, 1},
        {"letters run z, aa, bb", 28, {.nameOption = kNameLetters, .folder = folder},
         {{1, folder + "Report_a.pdf"}, {26, folder + "Report_z.pdf"}, {27, folder + "Report_aa.pdf"},
          {28, folder + "Report_bb.pdf"}}, 28},
        {"number from zero", 2, {.nameOption = kNameNumber, .first = 0, .folder = folder},
         {{1, folder + "Report_0.pdf"}, {2, folder + "Report_1.pdf"}}, 2},
        {"page ranges", 10, {.perFile = 3, .nameOption = kNamePageRange, .folder = folder},
         {{1, folder + "Report_p1-p3.pdf"}, {4, folder + "Report_p10-p10.pdf"}}, 4},
        {"a base name ending in .PDF gets no second ending", 2, {.base = "Report.PDF", .folder = folder},
         {{1, folder + "Report_1.pdf"}, {2, folder + "Report_2.pdf"}}, 2},
        {"the source's name as base", 2, {.folder = folder, .useFileName = true},
         {{1, folder + "marked_1.pdf"}, {2, folder + "marked_2.pdf"}}, 2},
        {"the source's folder", 2, {.base = "b", .sameAsSource = true},
         {{1, sourceFolder + "b_1.pdf"}}, 2},
        {"a folder typed with backslashes and no final one", 2,
         {.folder = out.path().string() + "\\sub"},
         {{1, out.path().string() + "/sub/Report_1.pdf"}}, 2},
        {"two parts named alike are told apart", 2, {.nameOption = kNameNothing, .folder = folder},
         {{1, folder + "Report.pdf"}, {2, folder + "Report-2.pdf"}}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MarkedDoc doc(r.pages);
        Open(doc);
        Cab cab(r.split);
        auto engine = Engine(r.split.method);
        ASSERT_TRUE(engine->Init(cab.cab, doc.pd));
        // The paths are known after Prepare, so Run is not needed. That is why a row can name a
        // folder "sub" that this test does not create.
        ASSERT_TRUE(engine->Prepare());
        ASSERT_EQ(engine->PartPaths().size(), r.count);
        // Taken by value because the path may be rewritten: the source's folder is a temporary one
        // known only once the document exists, so the row holds a placeholder that is replaced
        // here.
        for (auto [part, path] : r.expected) {
            if (path.rfind(sourceFolder, 0) == 0)
                path = doc.dir.path().string() + "/" + path.substr(sourceFolder.size());
            EXPECT_EQ(engine->PartPath(part), path) << "part " << part;
        }
    }
}

TEST_F(PageEditSplit, RangeTextsMapPagesAndBuildTheirParts)
{
    MarkedDoc doc(10);
    Open(doc);
    using Parts = std::vector<std::vector<int>>;
    struct Row {
        const char* text;
        // The marker n is drawn on page n of the source, so these lists show both which pages a
        // part has and their order. "5-3;" must give 5, 4, 3.
        Parts parts;            // the markers of each part file, in order
        // A page named more than once belongs to the part that named it last. For "1-3;2-4;" pages
        // 2 and 3 are in both files, yet the map gives them to part 2.
        std::vector<int> part;  // page-to-part of pages 1 to 10 (0: none)
        // The position counts from 0 within the part, and here too the last mention wins: in
        // "1-3,2;" page 2 stands at 1 and again at 3, and the map says 3.
        std::vector<int> index; // page-to-index (-1: none)
        // The maps of an invalid text keep what was read before the error: "1-3;99;" still has
        // pages 1 to 3 in part 1.
        bool invalid = false;   // the range message, no part saved
    } rows[] = {
        {"1-3;4-6;", {{1, 2, 3}, {4, 5, 6}}, {1, 1, 1, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, -1, -1, -1, -1}},
        {"5-3;", {{5, 4, 3}}, {0, 0, 1, 1, 1, 0, 0, 0, 0, 0}, {-1, -1, 2, 1, 0, -1, -1, -1, -1, -1}},
        {"1-10 EVENS;", {{2, 4, 6, 8, 10}}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {-1, 0, -1, 1, -1, 2, -1, 3, -1, 4}},
        {"10-1 odds;", {{9, 7, 5, 3, 1}}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {4, -1, 3, -1, 2, -1, 1, -1, 0, -1}},
        {"1-10 EE;", {{2, 4, 6, 8, 10}}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {-1, 0, -1, 1, -1, 2, -1, 3, -1, 4}},
        {"1-3,2;", {{1, 2, 3, 2}}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 3, 2, -1, -1, -1, -1, -1, -1, -1}},
        {"1 - 3 ;", {{1, 2, 3}}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, -1, -1, -1, -1, -1, -1, -1}},
        {"3,1;", {{3, 1}}, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {1, -1, 0, -1, -1, -1, -1, -1, -1, -1}},
        {"1-3;;4-6", {{1, 2, 3}, {4, 5, 6}}, {1, 1, 1, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, -1, -1, -1, -1}},
        {";1-3;4-6", {{1, 2, 3}, {4, 5, 6}}, {1, 1, 1, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, -1, -1, -1, -1}},
        {"1-3;2-4;", {{1, 2, 3}, {2, 3, 4}}, {1, 2, 2, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, -1, -1, -1, -1, -1, -1}},
        {"1-3,\n4-6;", {}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, -1, -1, -1, -1, -1, -1, -1}, true},
        {"1-10 EVENS EVENS;", {}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {-1, 0, -1, 1, -1, 2, -1, 3, -1, 4}, true},
        // Part 1 was whole, but a split that fails leaves no part.
        {"1-3;99;", {}, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, -1, -1, -1, -1, -1, -1, -1}, true},
    };
    int run = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
        State().log.clear();
        const fs::path folder = out.path() / std::to_string(++run);
        fs::create_directories(folder);
        Split s{.method = kSplitByRange, .range = r.text, .folder = folder.string()};
        Cab cab(s);
        // Two engines take the same cabinet. This one is only prepared, so that its maps can be
        // read; the other does the whole run and writes the files.
        SplitEngineByRange maps;
        ASSERT_TRUE(maps.Init(cab.cab, doc.pd));
        // Succeeds for the invalid texts as well. Run is where those are refused.
        ASSERT_TRUE(maps.Prepare());
        std::vector<int> part;
        // Any value below 1 means that the page is in no part, so they are folded into one 0 for
        // the comparison.
        for (ASInt32 p : maps.PageToPart())
            part.push_back(p < 1 ? 0 : p);
        EXPECT_EQ(part, r.part);
        EXPECT_EQ(maps.PageToIndex(), r.index);

        SplitEngineByRange engine;
        ASSERT_TRUE(engine.Init(cab.cab, doc.pd));
        EXPECT_EQ(engine.Run(), !r.invalid);
        const std::vector<std::string> files = PartFiles(folder);
        // The counts must agree before the loop, which uses the position of a file to index the
        // expected parts.
        ASSERT_EQ(files.size(), r.parts.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i], "Report_" + std::to_string(i + 1) + ".pdf");
            EXPECT_EQ(Markers((folder / files[i]).string()), r.parts[i]);
        }
        // Compares the whole list, so for an invalid text the range message must be the only alert
        // of the row. The log was cleared at the top of the loop for this.
        const bool told = Alerts() == std::vector<std::string>{std::string("alert ") +
                                                               PageEditString(kStrInvalidSplitRange)};
        EXPECT_EQ(told, r.invalid);
    }
}

// Twenty marked pages with an outline: chapters, sections below them, one
// section given by a named destination, a deep item and a web address; with
// form, a form too: "Dish" (a field that is its own widget) on page 2, and
// "Names", whose two widgets are on pages 9 and 16.
class OutlinedDoc {
public:
    explicit OutlinedDoc(bool form = false)
    {
        vqtest::PdfBuilder b;
        std::string kids;
        for (int i = 0; i < kPages; ++i)
            kids += std::to_string(Page(i + 1)) + " 0 R ";
        // The destination S12 leads to page 8 and is what Section 1.2 refers to by name. With
        // form, the catalog also gets the form's own entries, which the parts must carry over.
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 100 0 R /Metadata 4 0 R /Dests << /S12 [" + Ref(8) +
                        " /XYZ 0 700 0] >>" +
                        (form ? " /AcroForm << /Fields [60 0 R 61 0 R] /NeedAppearances true /DA (/Helv 0 Tf 0 g) "
                                "/DR << /Font << /Helv 3 0 R >> >> >>"
                              : "") +
                        " >>");
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
        b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.Stream(4, "/Type /Metadata /Subtype /XML",
                 "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                 "</x:xmpmeta><?xpacket end='w'?>");
        // Gives a page its widget: object 60 on page 2, 62 on page 9 and 63 on page 16. Cut at
        // seven pages a part, each of these is the second page of its part, as 9 is 7 + 2 and 16
        // is 14 + 2.
        const auto widgetOn = [form](int page) {
            return form && (page == 2 || page == 9 || page == 16) ? std::string(" /Annots [") +
                                                                        std::to_string(page == 2 ? 60 : page == 9 ? 62 : 63) +
                                                                        " 0 R]"
                                                                  : std::string();
        };
        for (int i = 1; i <= kPages; ++i) {
            b.Object(Page(i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                  std::to_string(Page(i) + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >>" +
                                  widgetOn(i) + " >>");
            b.Stream(Page(i) + 1, "", "BT /F1 24 Tf 72 700 Td (Marker " + std::to_string(i) + ") Tj ET");
        }
        if (form) {
            // The three widgets share this place on the page and the one appearance stream, object
            // 64. They differ in the page they name and in the field they belong to.
            const std::string look = " /Rect [72 600 272 630] /F 4 /AP << /N 64 0 R >> /DA (/Helv 12 Tf 0 g)";
            b.Object(60, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Dish) /V (salad) /P " + Ref(2) + look + " >>");
            // The field itself sits on no page; its two widgets do, and they fall into different
            // parts. Copying one of them must not drag the other's page along through /Kids and
            // /P.
            b.Object(61, "<< /FT /Tx /T (Names) /V (kale) /Kids [62 0 R 63 0 R] >>");
            b.Object(62, "<< /Type /Annot /Subtype /Widget /Parent 61 0 R /P " + Ref(9) + look + " >>");
            b.Object(63, "<< /Type /Annot /Subtype /Widget /Parent 61 0 R /P " + Ref(16) + look + " >>");
            b.Stream(64, "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 3 0 R >> >>",
                     "/Tx BMC BT /Helv 12 Tf 2 10 Td (salad) Tj ET EMC");
        }
        const auto item = [&](int n, const std::string& title, int parent, const std::string& links,
                              const std::string& target) {
            b.Object(n, "<< /Title (" + title + ") /Parent " + std::to_string(parent) + " 0 R " + links + " " +
                            target + " >>");
        };
        b.Object(100, "<< /Type /Outlines /First 101 0 R /Last 106 0 R /Count 6 >>");
        // The items lead to their pages in different ways: a direct destination, a GoTo action, a
        // name and, for Web, an address that is no page. A reader of outlines has to cope with
        // each of them.
        item(101, "Chapter 1", 100, "/Next 104 0 R /First 102 0 R /Last 103 0 R /Count 2",
             "/Dest [" + Ref(1) + " /Fit]");
        item(102, "Section 1.1", 101, "/Next 103 0 R", "/A << /S /GoTo /D [" + Ref(3) + " /XYZ 0 700 0] >>");
        item(103, "Section 1.2", 101, "/Prev 102 0 R", "/Dest /S12");
        // A negative /Count marks an item as closed, a positive one as open. Chapter 1 is open and
        // Chapter 2 closed, so a part that loses the states can be noticed.
        item(104, "Chapter 2", 100, "/Prev 101 0 R /Next 106 0 R /First 105 0 R /Last 105 0 R /Count -2",
             "/Dest [" + Ref(10) + " /Fit]");
        item(105, "Section 2.1", 104, "/First 107 0 R /Last 107 0 R /Count 1", "/Dest [" + Ref(15) + " /FitH 700]");
        item(107, "Deep", 105, "", "/Dest [" + Ref(20) + " /Fit]");
        item(106, "Web", 100, "/Prev 104 0 R", "/A << /S /URI /URI (https://example.org/) >>");
        b.Section("/Root 1 0 R");
        path = dir.write("outlined.pdf", b.Bytes()).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
    }
    ~OutlinedDoc()
    {
        // The body of a destructor runs before the members are destroyed, so the document is
        // closed before the folder object that holds its file goes. The test makes sure of pd
        // itself, since a failed open may leave it null.
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    OutlinedDoc(const OutlinedDoc&) = delete;
    OutlinedDoc& operator=(const OutlinedDoc&) = delete;

    static constexpr int kPages = 20;
    // Page n is object 200 + 2n and its content the number after it: page 8 is 216 with content
    // 217. Pages thus run from 202 to 240, clear of the form's objects in the sixties and the
    // outline's from 100.
    static int Page(int n) { return 200 + 2 * n; }
    static std::string Ref(int n) { return std::to_string(Page(n)) + " 0 R"; }

    vqtest::TempDir dir{"vq-split-src"};
    std::string path;
    PDDoc pd = nullptr;
};

// The outline as qpdf reads it, item by item in order: the title and the
// page it leads to (0: none).
std::vector<std::pair<std::string, int>> QpdfOutline(const std::string& pdf)
{
    using json = nlohmann::json;
    const json root =
        json::parse(vqtest::CommandOutput("qpdf --json --json-key=outlines '" + pdf + "'"), nullptr, false);
    std::vector<std::pair<std::string, int>> out;
    // The function returns a value, so ASSERT_FALSE cannot be used. The failure is recorded, and
    // the empty list returned below makes the caller's comparison fail too.
    EXPECT_FALSE(root.is_discarded());
    if (root.is_discarded())
        return out;
    std::function<void(const json&)> walk = [&](const json& items) {
        for (const json& item : items) {
            // This is a number only when the item leads to a page of the file; otherwise 0 is
            // reported, which no real page has because pages count from 1.
            const json& page = item["destpageposfrom1"];
            out.emplace_back(item["title"].get<std::string>(), page.is_number() ? page.get<int>() : 0);
            // Children follow their parent directly, before the next sibling. The lists of titles
            // in the tests are written in that order.
            walk(item["kids"]);
        }
    };
    walk(root["outlines"]);
    return out;
}

// The outline as poppler reads it: titles with the page each leads to.
std::vector<std::pair<std::string, int>> PopplerOutline(const std::string& pdf)
{
    const std::string xml = vqtest::CommandOutput("pdftohtml -xml -i -stdout -q '" + pdf + "'");
    std::vector<std::pair<std::string, int>> out;
    // The page attribute is optional: poppler leaves it out for an item that leads to no page. The
    // first group then did not match, and 0 is reported as in QpdfOutline, so both readers can be
    // held to the same checks.
    const std::regex item("<item(?: page=\"(\\d+)\")?>([^<]*)</item>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[2].str(), (*it)[1].matched ? std::stoi((*it)[1]) : 0);
    return out;
}

TEST_F(PageEditSplit, TwentyPagesBySevenKeepTheirPagesAndOneOutlineEach)
{
    OutlinedDoc doc;
    ASSERT_NE(doc.pd, nullptr);
    State().activePDDoc = doc.pd;
    Split s{.perFile = 7, .folder = out.path().string(), .updateTitle = true};
    Cab cab(s);
    SplitEngineByPages engine;
    ASSERT_TRUE(engine.Init(cab.cab, doc.pd));
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(Alerts().empty()) << Alerts().front();
    ASSERT_EQ(PartFiles(out.path()), (std::vector<std::string>{"Report_1.pdf", "Report_2.pdf", "Report_3.pdf"}));

    // Where each source item leads in the source, by title.
    const std::map<std::string, int> sourcePage = {{"Chapter 1", 1},   {"Section 1.1", 3}, {"Section 1.2", 8},
                                                   {"Chapter 2", 10},  {"Section 2.1", 15}, {"Deep", 20}};
    const std::vector<std::string> titles = {"Chapter 1",   "Section 1.1", "Section 1.2", "Chapter 2",
                                             "Section 2.1", "Deep",        "Web"};
    for (int part = 1; part <= 3; ++part) {
        SCOPED_TRACE(part);
        const std::string pdf = (out.path() / ("Report_" + std::to_string(part) + ".pdf")).string();
        std::string said;
        EXPECT_TRUE(QpdfChecks(pdf, &said)) << said;
        std::vector<int> expected;
        // Twenty pages at seven a part are 1-7, 8-14 and 15-20; the minimum keeps the last part
        // from expecting page 21.
        for (int page = (part - 1) * 7 + 1; page <= std::min(part * 7, 20); ++page)
            expected.push_back(page);
        const std::vector<int> markers = Markers(pdf);
        EXPECT_EQ(markers, expected);
        const std::string info = vqtest::CommandOutput("pdfinfo '" + pdf + "'");
        EXPECT_NE(info.find("Creator:         Velto PDF Professional\n"), std::string::npos) << info;
        // The title of each part is its file name without the ending, because this split asks for
        // updated titles.
        EXPECT_NE(info.find("Title:           Report_" + std::to_string(part) + "\n"), std::string::npos) << info;

        // Both readers are held to the same expectations, so a part that only one of them
        // understands fails.
        for (const auto& reader : {&QpdfOutline, &PopplerOutline}) {
            const auto outline = reader(pdf);
            std::vector<std::string> seen;
            for (const auto& [title, page] : outline) {
                seen.push_back(title);
                const auto found = sourcePage.find(title);
                // Tells whether the item's page went into this part: page 8 gives (8 - 1) / 7 + 1
                // = 2, page 7 gives 1. Web has no page in the table and so belongs to no part,
                // which means it must lead nowhere.
                const bool inPart = found != sourcePage.end() && (found->second - 1) / 7 + 1 == part;
                if (!inPart) {
                    EXPECT_EQ(page, 0) << title << " leads nowhere in this part";
                    continue;
                }
                ASSERT_GE(page, 1) << title << "\n" << vqtest::CommandOutput("qpdf --json --json-key=outlines '" + pdf + "'");
                // Both bounds are asserted, not just expected, because the page is used as an
                // index into the markers next.
                ASSERT_LE(page, static_cast<int>(markers.size())) << title;
                // The marker on the page reached must be the page the item had in the source.
                // Section 1.2 leads to page 1 of part 2, and the marker there is 8.
                EXPECT_EQ(markers[page - 1], found->second) << title << " reaches the page its source item reached";
            }
            EXPECT_EQ(seen, titles) << "every source item once, in order";
        }
    }
    // The open states: Chapter 1 open, Chapter 2 closed, as in the source.
    const std::string json = vqtest::CommandOutput("qpdf --json --json-key=outlines '" +
                                                   (out.path() / "Report_1.pdf").string() + "'");
    EXPECT_NE(json.find("\"open\": true"), std::string::npos);
    EXPECT_NE(json.find("\"open\": false"), std::string::npos);
}

// A document opened as the viewer opens it: an encrypted file with its
// empty user password, or with the password the person types.
PDDoc OpenPdf(const std::string& path, std::string password = "")
{
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    PDDoc doc = nullptr;
    // Handed to the core as the function that asks for a password. It captures nothing, so the
    // typed text comes in through the data pointer; without any text it answers 0 and the file
    // does not open. The two calls try the text with 2 and, failing that, with 1, so one function
    // serves both the user's and the owner's password.
    const auto typed = [](PDDoc d, void* data) -> ASBool {
        auto* text = static_cast<std::string*>(data);
        if (text->empty())
            return 0;
        return (vq::hft::VqPDDocAuthorize(d, 2, text->data()) & 2) || (vq::hft::VqPDDocAuthorize(d, 1, text->data()) & 1);
    };
    // A failed open raises. That is turned into a null document, so the path name below is
    // released either way and the test reports the failure with its own check.
    try {
        doc = vq::hft::VqPDDocOpenEx(name, nullptr, typed, &password, 0);
    } catch (const CVqException&) {
    }
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    return doc;
}

TEST_F(PageEditSplit, EncryptedFilesAndFormsSplitIntoWholeParts)
{
    OutlinedDoc plain;
    OutlinedDoc form(true);
    ASSERT_TRUE(plain.pd && form.pd);
    // In qpdf's --encrypt the user password comes first, then the owner's, then the key length in
    // bits; the lone dashes end these options.
    const std::string rc4 = "--encrypt '' owner 128 --use-aes=n --";
    const std::string aes = "--encrypt '' owner 128 --use-aes=y --";
    const std::string typed = "--encrypt user owner 128 --use-aes=y --";
    // The leading space lets this be appended to the encryption options. Where it is used alone,
    // the row cuts the space off.
    const std::string streams = " --object-streams=generate";
    const std::string junk = "From: someone@example.org\r\nContent-Type: application/pdf\r\n\r\n";
    struct Row {
        const char* name;
        std::string source;
        std::string qpdf;  // how qpdf makes the file from source; empty: as it is
        bool form;
        std::string password = "";  // what the person types to open it
        std::string leading = "";   // bytes before the file's header
        bool refused = false;       // its security does not let it be split
    } rows[] = {
        {"rc4, empty user password", plain.path, rc4, false},
        {"rc4, cleartext metadata", plain.path, "--encrypt '' owner 128 --use-aes=n --cleartext-metadata --", false},
        {"rc4, leading bytes", plain.path, rc4, false, "", junk},
        {"rc4, object streams", plain.path, rc4 + streams, false},
        {"aes-128", plain.path, aes, false},
        {"aes-128, object streams", plain.path, aes + streams, false},
        {"object streams", plain.path, streams.substr(1), false},
        {"a typed user password", plain.path, typed, false, "user"},
        {"opened with the owner password", plain.path, typed, false, "owner"},
        {"assembling not allowed", plain.path, "--encrypt '' owner 128 --assemble=n --", false, "", "", true},
        {"a form", form.path, "", true},
        {"a form, aes-128", form.path, aes, true},
        {"a form, object streams", form.path, streams.substr(1), true},
    };
    const std::vector<std::string> titles = {"Chapter 1",   "Section 1.1", "Section 1.2", "Chapter 2",
                                             "Section 2.1", "Deep",        "Web"};
    const std::map<std::string, int> sourcePage = {{"Chapter 1", 1},  {"Section 1.1", 3},  {"Section 1.2", 8},
                                                   {"Chapter 2", 10}, {"Section 2.1", 15}, {"Deep", 20}};
    int run = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path folder = out.path() / ("run" + std::to_string(++run));
        fs::create_directories(folder / "parts");
        std::string source = (folder / "source.pdf").string();
        if (r.qpdf.empty()) {
            fs::copy_file(r.source, source);
        } else {
            // qpdf refuses to write weak encryption such as RC4 unless told to allow it. The exit
            // status is echoed as the last line of the output, so the check below looks at the
            // last two characters; a warning also gives a status other than 0.
            const std::string said = vqtest::CommandOutput("qpdf --allow-weak-crypto " + r.qpdf + " '" + r.source +
                                                           "' '" + source + "' 2>&1; echo $?");
            ASSERT_EQ(said.substr(said.size() - 2), "0\n") << said;
        }
        if (!r.leading.empty()) {
            std::ifstream in(source, std::ios::binary);
            // The bytes are read in full before the file is opened again, since opening it with
            // trunc empties it. The added text moves the PDF header away from the start, so
            // offsets stored in the file no longer count from the file's first byte.
            const std::string bytes = r.leading + std::string(std::istreambuf_iterator<char>(in), {});
            in.close();
            std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;
        }
        const PDDoc doc = OpenPdf(source, r.password);
        ASSERT_NE(doc, nullptr);
        State().log.clear();
        State().activePDDoc = doc;
        // The test host's permissions slot answers what the core gives such
        // a file: qpdf's P without the assemble bit, opened as the user.
        State().permissions = r.refused ? (-1028 | 1) : -1;
        Split s{.perFile = 7, .folder = (folder / "parts").string()};
        Cab cab(s);
        SplitEngineByPages engine;
        ASSERT_TRUE(engine.Init(cab.cab, doc));
        EXPECT_EQ(engine.Run(), !r.refused);
        State().permissions = -1;
        vq::hft::VqPDDocClose(doc);
        std::vector<std::string> written;
        // Lists every entry whatever its ending, so a temporary file left beside the parts makes
        // the comparison below fail.
        for (const auto& entry : fs::directory_iterator(folder / "parts"))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        if (r.refused) {
            const auto alerts = Alerts();
            // A refused document must end in exactly one message and an empty folder. The checks
            // of the parts are skipped, as there are none.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find("security does not allow"), std::string::npos) << alerts[0];
            EXPECT_EQ(written, std::vector<std::string>{}) << "nothing written";
            continue;
        }
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        ASSERT_EQ(written, (std::vector<std::string>{"Report_1.pdf", "Report_2.pdf", "Report_3.pdf"}))
            << "the parts and nothing else";
        for (int part = 1; part <= 3; ++part) {
            SCOPED_TRACE(part);
            const std::string pdf = (folder / "parts" / ("Report_" + std::to_string(part) + ".pdf")).string();
            std::string said;
            EXPECT_TRUE(QpdfChecks(pdf, &said)) << said;
            std::vector<int> expected;
            for (int page = (part - 1) * 7 + 1; page <= std::min(part * 7, 20); ++page)
                expected.push_back(page);
            const std::vector<int> markers = Markers(pdf);
            EXPECT_EQ(markers, expected);
            std::vector<std::string> seen;
            for (const auto& [title, page] : QpdfOutline(pdf)) {
                seen.push_back(title);
                const auto found = sourcePage.find(title);
                // Items that lead to no page of this part are passed over here and are covered by
                // the comparison of titles alone. Those that do lead somewhere must reach the page
                // they had in the source.
                if (page >= 1 && page <= static_cast<int>(markers.size()) && found != sourcePage.end()) {
                    EXPECT_EQ(markers[page - 1], found->second) << title;
                }
            }
            EXPECT_EQ(seen, titles);
            if (!r.form)
                continue;
            // The part's form: the fields with a widget on its pages, where
            // those widgets are, and the form's own entries.
            using json = nlohmann::json;
            const json acro = json::parse(
                vqtest::CommandOutput("qpdf --json --json-key=acroform '" + pdf + "'"), nullptr, false)["acroform"];
            ASSERT_TRUE(acro.is_object()) << pdf;
            EXPECT_EQ(acro["needappearances"], true);
            std::vector<std::string> fields;
            // Joins name, page and value into one text: Dish@2="u:salad" is the field Dish on the
            // part's second page. The value is dumped as JSON, so its quotes and qpdf's "u:"
            // belong to the expected text.
            for (const json& f : acro["fields"])
                fields.push_back(f["fullname"].get<std::string>() + "@" + std::to_string(f["pageposfrom1"].get<int>()) +
                                 "=" + f["value"].dump());
            const std::map<int, std::vector<std::string>> want = {
                {1, {"Dish@2=\"u:salad\""}}, {2, {"Names@2=\"u:kale\""}}, {3, {"Names@2=\"u:kale\""}}};
            EXPECT_EQ(fields, want.at(part));
            // Every object of the file, used or not: the field's other
            // widgets bring no page of another part along.
            const std::string objects = vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + pdf + "'");
            std::size_t pages = 0;
            // The closing quote is part of the search text, so the page tree's /Pages is not
            // counted. If a field's widgets had brought a page of another part along, the file
            // would hold more page objects than pages with markers.
            for (std::size_t at = 0; (at = objects.find("\"/Type\": \"/Page\"", at)) != std::string::npos; ++at)
                ++pages;
            EXPECT_EQ(pages, markers.size());
            EXPECT_NE(objects.find("\"/DA\": \"u:/Helv 0 Tf 0 g\""), std::string::npos);
            EXPECT_NE(objects.find("\"/DR\""), std::string::npos);
        }
    }
}

// A two-page form whose 22 fields share one embedded font, split a page a
// part (the pages of a part copied together, and a page at a time) and
// into one part of both pages a page at a time: each part holds the font
// once, as the source does, and is about the size qpdf makes of its pages.
TEST_F(PageEditSplit, PartsHoldEachObjectOfTheSourceOnce)
{
    // Two pages with eleven fields each. The source lies in the fixture's folder while each case
    // writes its parts into a folder of its own, so the files do not mix.
    const std::string source = (out.path() / "form.pdf").string();
    std::ofstream(source, std::ios::binary) << vqtest::SharedFontForm(2, 11);
    const struct {
        const char* name;
        ASInt32 perFile;
        bool pageByPage;
        std::vector<std::string> parts;  // the pages of each part, as qpdf takes them
    } cases[] = {
        {"a page a part", 1, false, {"1", "2"}},
        {"a page a part, a page at a time", 1, true, {"1", "2"}},
        {"both pages, a page at a time", 2, true, {"1-2"}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = out.path() / ("shared" + std::to_string(++run));
        fs::create_directories(folder);
        Split split{.perFile = c.perFile, .folder = folder.string(), .pageByPage = c.pageByPage};
        Cab cab(split);
        const PDDoc doc = OpenPdf(source);
        ASSERT_NE(doc, nullptr);
        State().activePDDoc = doc;
        SplitEngineByPages engine;
        ASSERT_TRUE(engine.Init(cab.cab, doc));
        EXPECT_TRUE(engine.Run());
        vq::hft::VqPDDocClose(doc);
        EXPECT_TRUE(Alerts().empty()) << Alerts().front();
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            SCOPED_TRACE(c.parts[i]);
            const std::string part = (folder / ("Report_" + std::to_string(i + 1) + ".pdf")).string();
            std::string said;
            EXPECT_TRUE(QpdfChecks(part, &said)) << said;
            EXPECT_EQ(vqtest::SharedFontCopies(part), 1);
            // Has qpdf take the same pages out of the same source, which gives a size to measure
            // by. Its file goes into the case's folder, but the parts are looked up by name, so it
            // does not disturb them.
            const std::uintmax_t qpdf =
                vqtest::QpdfPagesSize(source, c.parts[i], (folder / ("qpdf" + std::to_string(i) + ".pdf")).string());
            // A size of 0 would turn the limit below into 0 and blame the part for what went wrong
            // with qpdf's own file.
            ASSERT_GT(qpdf, 0u);
            // A part may be up to a quarter larger than qpdf's file: 1000 bytes there allow 1250
            // here. The exact sizes differ between writers, so equality cannot be asked.
            EXPECT_LE(fs::file_size(part), qpdf + qpdf / 4) << "qpdf writes " << qpdf << " bytes";
        }
    }
}

// The core's save and insert services failing where a test says.
HFTProc gCoreSave = nullptr;
// Holds the core's own insert while FailingInsert stands in its place. These are globals because a
// replaced service is a plain function with no room for state of its own.
HFTProc gCoreInsert = nullptr;
// Saves from this one on (counted from 1) fail; 0: none.
int gFailSavesFrom = 0;
// Counts the calls of the replaced save, failed ones included.
int gSaves = 0;
// A page of the source counted from 0. At -1 it lies before any range that is copied, so no insert
// fails.
ASInt32 gFailInsertAt = -1;
// The insert copies one page fewer than asked and returns as if whole.
bool gShortInsert = false;

void FailingSave(PDDoc doc, ASUns16 flags, VqASPathName path, VqASFileSys fs, ASProgressMonitor m, void* d)
{
    // Counted before the decision, so that with gFailSavesFrom at 2 the first call passes and the
    // second and later ones raise.
    ++gSaves;
    char* text = vq::hft::VqASFileSysDisplayStringFromPath(nullptr, path);
    const std::string name = text ? text : "";
    vq::hft::VqASMemFree(text);
    if (gFailSavesFrom > 0 && gSaves >= gFailSavesFrom)
        throw CVqException::FromCode(kVqErrInternalError);
    using Fn = void (*)(PDDoc, ASUns16, VqASPathName, VqASFileSys, ASProgressMonitor, void*);
    // The core's entry is stored as a general function pointer and has to be cast back to its real
    // type before the call. The parameters above must therefore match the core's exactly.
    reinterpret_cast<Fn>(gCoreSave)(doc, flags, path, fs, m, d);
}

void FailingInsert(PDDoc doc, ASInt32 after, PDDoc src, ASInt32 first, ASInt32 count, ASUns16 flags,
                   ASProgressMonitor monitor, void* data, PDCancelProc cancel, void* cancelData)
{
    using Fn = void (*)(PDDoc, ASInt32, PDDoc, ASInt32, ASInt32, ASUns16, ASProgressMonitor, void*, PDCancelProc,
                        void*);
    // The core copies the pages before the failing one, as a copy that
    // breaks half-way does.
    if (gFailInsertAt >= first && gFailInsertAt < first + count) {
        // The quiet failure: one page fewer is copied and the return looks normal, so only
        // counting the pages can reveal it. When a single page was asked for, nothing is copied at
        // all.
        if (gShortInsert) {
            if (count > 1)
                reinterpret_cast<Fn>(gCoreInsert)(doc, after, src, first, count - 1, flags, monitor, data, cancel,
                                                  cancelData);
            return;
        }
        // Copies the pages in front of the failing one and then raises. For pages 5 to 9 with the
        // failure at 6, page 5 arrives first; when page 6 is asked for alone, nothing arrives.
        if (gFailInsertAt > first)
            reinterpret_cast<Fn>(gCoreInsert)(doc, after, src, first, gFailInsertAt - first, flags, monitor, data,
                                              cancel, cancelData);
        throw CVqException::FromCode(kVqErrInternalError);
    }
    reinterpret_cast<Fn>(gCoreInsert)(doc, after, src, first, count, flags, monitor, data, cancel, cancelData);
}

// Every file in the folder, sorted: parts, and whatever else was left.
std::vector<std::string> FolderFiles(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(PageEditSplit, AFailedSaveLeavesNoPartBehindAndBuildsNoLaterOne)
{
    MarkedDoc doc(10);
    Open(doc);
    // A file of an earlier run stays as it was.
    std::ofstream(out.path() / "Report_1.pdf") << "earlier";
    gSaves = 0;
    gFailSavesFrom = 2;  // part 1 saves, part 2 does not
    // ReplacePD returns the entry it replaced, which FailingSave needs for the saves that are to
    // work and which is put back after the run.
    gCoreSave = RecordingHost::Get().ReplacePD(70, reinterpret_cast<HFTProc>(&FailingSave));
    Split s{.perFile = 2, .folder = out.path().string()};
    Cab cab(s);
    SplitEngineByPages engine;
    ASSERT_TRUE(engine.Init(cab.cab, doc.pd));
    EXPECT_FALSE(engine.Run());
    // Put back before the checks, since a failing ASSERT among them leaves the test at once and
    // the table would keep the failing save.
    RecordingHost::Get().ReplacePD(70, gCoreSave);
    gFailSavesFrom = 0;
    // Part 1 was saved without trouble, but the split as a whole failed, so not even that part may
    // remain. The file that bears its name must be the one from before, which the next check
    // reads.
    EXPECT_EQ(FolderFiles(out.path()), std::vector<std::string>{"Report_1.pdf"}) << "no part, no temporary file";
    std::ifstream earlier(out.path() / "Report_1.pdf");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    EXPECT_EQ(gSaves, 3) << "part 1 once, part 2 linearized and once more without";
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("alert 2 Error: ", 0), 0u) << alerts[0];
    EXPECT_EQ(alerts[0].find("Fragment"), std::string::npos) << alerts[0];
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    // Ten pages at two a part make five parts, and the working copy counts as one step more.
    EXPECT_EQ(State().progressDuration, 6) << "the working copy and five parts";
    // The progress stands where the failure came: the working copy and part 1 are done, part 2 is
    // not.
    EXPECT_EQ(State().progressValues.back(), 2);
}

TEST_F(PageEditSplit, APartWhosePagesDidNotAllCopyIsNotSaved)
{
    MarkedDoc doc(10);
    Open(doc);
    // A copy that raises half-way, and one that copies a page fewer than
    // asked and says nothing: either way the part lacks a page it names.
    for (bool shortCopy : {false, true})
        for (bool pageByPage : {false, true}) {
            SCOPED_TRACE(std::string(shortCopy ? "short" : "raising") + (pageByPage ? ", page by page" : ", at once"));
            // Each round counts its alerts on its own, so those of the round before have to go.
            State().log.clear();
            const fs::path folder =
                out.path() / ((shortCopy ? "short-" : "raise-") + std::string(pageByPage ? "one-by-one" : "at-once"));
            fs::create_directories(folder);
            // Counted from 0, so this is page 7 of the document. Part 2 holds 5 to 9 in this
            // counting, and the copy fails after its first page has gone through.
            gFailInsertAt = 6;  // the second page of part 2
            gShortInsert = shortCopy;
            gCoreInsert = RecordingHost::Get().ReplacePD(88, reinterpret_cast<HFTProc>(&FailingInsert));
            Split s{.perFile = 5, .folder = folder.string(), .pageByPage = pageByPage};
            Cab cab(s);
            SplitEngineByPages engine;
            ASSERT_TRUE(engine.Init(cab.cab, doc.pd));
            EXPECT_FALSE(engine.Run());
            // Has to happen in every round. If FailingInsert stayed in place, the next ReplacePD
            // would return it as the core's insert, and it would then call itself without end.
            RecordingHost::Get().ReplacePD(88, gCoreInsert);
            gShortInsert = false;
            // Part 1 was whole, yet a failed split leaves no part behind.
            EXPECT_TRUE(FolderFiles(folder).empty());
            const auto alerts = Alerts();
            EXPECT_EQ(alerts.size(), 1u);
            // The count above is only expected, so that the other rounds still run; the list may
            // therefore be empty here and is checked before it is indexed.
            if (!alerts.empty()) {
                EXPECT_EQ(alerts[0].find("line"), std::string::npos) << "no source line for the user: " << alerts[0];
            }
        }
}

TEST_F(PageEditSplit, APartNamedAsTheOpenSourceThroughALinkIsRefused)
{
    MarkedDoc doc(4);
    Open(doc);
    const fs::path source = doc.dir.path() / "marked.pdf";
    const auto before = fs::file_size(source);
    // With the base name "link", part 1 is to be written to link_1.pdf, which is this link to the
    // open source. The two paths look nothing alike, so the split must follow the link to see that
    // they are one file.
    fs::create_symlink(source, out.path() / "link_1.pdf");
    Split s{.perFile = 2, .base = "link", .folder = out.path().string()};
    Cab cab(s);
    SplitEngineByPages engine;
    ASSERT_TRUE(engine.Init(cab.cab, doc.pd));
    EXPECT_FALSE(engine.Run());
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("would replace the document being split"), std::string::npos) << alerts[0];
    // Part 2 would have had a free name. That it is missing too shows that the names are checked
    // before the first part is written.
    EXPECT_FALSE(fs::exists(out.path() / "link_2.pdf")) << "nothing is written";
    EXPECT_EQ(fs::file_size(source), before);
    EXPECT_EQ(Markers(source.string()), (std::vector<int>{1, 2, 3, 4}));
    // The refusal comes before any progress is shown.
    EXPECT_EQ(State().progressBegun, 0);
}

TEST_F(PageEditSplit, APathOverTheSystemsLimitIsRefused)
{
    MarkedDoc doc(2);
    Open(doc);
    {
        Split s{.base = std::string(5000, 'x'), .folder = out.path().string()};
        Cab cab(s);
        SplitEngineByPages engine;
        // Here the base name alone is past the limit, so Init already refuses and there is nothing
        // to run.
        EXPECT_FALSE(engine.Init(cab.cab, doc.pd));
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_NE(Alerts()[0].find("longer than the system allows"), std::string::npos);
        EXPECT_TRUE(PartFiles(out.path()).empty());
    }
    // A base path exactly at the limit passes the set-up; each part's suffix
    // takes its name past it, so the run refuses before it writes.
    OutlinedDoc outlined;
    ASSERT_NE(outlined.pd, nullptr);
    const std::string folder = out.path().string() + "/";
    // Leaves room for the folder and the four bytes of .pdf, so the three together are exactly as
    // long as the limit. Were the limit 4096 and the folder 30 bytes, the base would have 4062.
    const std::string base(vq::sys::kMaxPathBytes - folder.size() - 4, 'x');
    struct Row {
        const char* name;
        ASInt32 method;
        ASInt32 nameOption;
    } rows[] = {
        {"numbers", kSplitByPages, kNameNumber},
        {"page ranges", kSplitByPages, kNamePageRange},
        {"bookmark titles", kSplitByBookmarks, kNameNothing},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        State().log.clear();
        // The host keeps counting over the rows, so the count is set back for the check at the end
        // of each.
        State().progressBegun = 0;
        State().activePDDoc = outlined.pd;
        Split s{.method = r.method, .nameOption = r.nameOption, .base = base, .folder = out.path().string()};
        Cab cab(s);
        std::unique_ptr<SplitEngine> engine;
        // Engine() does not know the bookmark method, so the choice is made here.
        if (r.method == kSplitByBookmarks)
            engine = std::make_unique<SplitEngineBookmarks>();
        else
            engine = std::make_unique<SplitEngineByPages>();
        ASSERT_TRUE(engine->Init(cab.cab, outlined.pd));
        // Makes sure that the row tests what it means to: the base path must sit exactly at the
        // limit, or Run could refuse for another reason or not at all.
        EXPECT_EQ(engine->BasePath().size(), vq::sys::kMaxPathBytes);
        EXPECT_FALSE(engine->Run());
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_NE(Alerts()[0].find("longer than the system allows"), std::string::npos) << Alerts()[0];
        EXPECT_TRUE(PartFiles(out.path()).empty());
        EXPECT_EQ(State().progressBegun, 0);
    }
}

TEST_F(PageEditSplit, CommandRefusesOnePageAndUnknownMethods)
{
    {
        MarkedDoc doc(1);
        Open(doc);
        // Stands in for the dialog and must not be called, because one page is refused earlier.
        // The comma first records the failure and then returns false, so a call would show up and
        // still end like a cancelled dialog.
        SetSplitDialog([](ASCab) { return ADD_FAILURE() << "no dialog for one page", false; });
        SplitCommand();
        EXPECT_EQ(Alerts(), std::vector<std::string>{"alert Single page documents cannot be split. "});
    }
    State().log.clear();
    MarkedDoc doc(3);
    Open(doc);
    SetSplitDialog([](ASCab request) {
        // 1 is none of the methods: the dialog test has pages as 0, bookmarks as 2 and ranges as
        // 3. The command itself has to notice this, as the dialog answered yes.
        vq::hft::VqASCabPutInt(request, kOLMPSMSplitOperation, 1);
        return true;
    });
    SplitCommand();
    SetSplitDialog(nullptr);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"alert 2 An invalid string operation is selected."});
}

// The parts open nowhere: once they are written the command says how many
// there are and in which folder, as work done, not as a warning.
TEST_F(PageEditSplit, TheCommandSaysHowManyPartsThereAreAndWhere)
{
    MarkedDoc doc(3);
    Open(doc);
    // A static can be used in the lambda below without being captured. It is assigned on a line of
    // its own because a static's initializer runs only once, and a repeated run of the test has a
    // new folder.
    static std::string folder;
    folder = out.path().string();
    SetSplitDialog([](ASCab request) {
        // Plays the person who picks options and presses OK: the chosen cabinet goes into the
        // request, and true lets the command go on. The default of one page a part turns the three
        // pages into three files.
        Cab chosen(Split{.base = "Part", .folder = folder});
        vq::hft::VqASCabCopy(chosen.cab, request);
        return true;
    });
    State().log.clear();
    SplitCommand();
    SetSplitDialog(nullptr);
    EXPECT_EQ(PartFiles(out.path()), (std::vector<std::string>{"Part_1.pdf", "Part_2.pdf", "Part_3.pdf"}));
    EXPECT_EQ(Alerts(),
              (std::vector<std::string>{"alert 3 The document was split into 3 files in the folder " + folder + "."}));

    // The count comes from the list and the folder from its paths. One part is spelled out as "one
    // file", and for parts in the root the folder is "/" and not an empty text.
    EXPECT_EQ(SplitDoneText({"/home/ann/parts/Report_1.pdf"}),
              "The document was split into one file in the folder /home/ann/parts.");
    EXPECT_EQ(SplitDoneText({"/Report_1.pdf", "/Report_2.pdf"}), "The document was split into 2 files in the folder /.");
}

TEST_F(PageEditSplit, DialogChecksAndWritesTheOptions)
{
    MarkedDoc doc(12);
    Open(doc);
    const std::string folder = out.path().string();
    struct Row {
        const char* name;
        std::function<void(SplitDialogState&)> edit;
        // Besides OK, the answer names the box that gets the focus, so that the person lands where
        // the mistake is.
        SplitAnswer answer;
        const char* alert;  // empty: none
        // Only the keys that matter to the row; others may be written without being checked.
        // Numbers and switches are compared as text, so a switch is "0" or "1".
        std::map<std::string, std::string> written;  // key: value as text
    } rows[] = {
        {"Nothing with pages is refused", [](SplitDialogState& s) { s.nameOption = 0; }, SplitAnswer::FocusNameList,
         "File name option \"Nothing\" is allowed only with split by bookmarks.", {}},
        {"Nothing with bookmarks is taken",
         [](SplitDialogState& s) {
             // 2 is the split by bookmarks. The box for pages is not touched, and its starting 1
             // is written along with the levels.
             s.method = 2;
             s.nameOption = 0;
             s.lowerBox = "2";
             s.upperBox = "3";
         },
         SplitAnswer::Ok, "",
         {{kOLMPSMSplitOperation, "2"}, {kOLMPSMOutputFilenameOptions, "0"}, {kOLMPSMBookmarkLowerLevel, "2"},
          {kOLMPSMBookmarkUpperLevel, "3"}, {kOLMPSMPagesPerFile, "1"}}},
        {"13 pages a file of 12 is refused whatever the method",
         [](SplitDialogState& s) {
             // The pages box is checked although a split by bookmarks does not use it. The
             // document has 12 pages, so 13 is just past the end.
             s.method = 2;
             s.pagesBox = "13";
         },
         SplitAnswer::FocusPages, "The number 13 must be between 1 and 12", {}},
        {"0 pages a file is refused", [](SplitDialogState& s) { s.pagesBox = "0"; }, SplitAnswer::FocusPages,
         "The number 0 must be between 1 and 12", {}},
        {"a leading number is read", [](SplitDialogState& s) { s.pagesBox = "12abc"; }, SplitAnswer::Ok, "",
         {{kOLMPSMPagesPerFile, "12"}, {kOLMPSMSplitOperation, "0"}}},
        {"a range gets its final semicolon",
         [](SplitDialogState& s) {
             s.method = 3;
             // Comes back as "1-3;4-6;": the missing last semicolon is added when the options are
             // written.
             s.rangeBox = "1-3;4-6";
         },
         SplitAnswer::Ok, "", {{kOLMPSMPageRange, "1-3;4-6;"}, {kOLMPSMSplitOperation, "3"}}},
        {"a range that has one keeps it",
         [](SplitDialogState& s) {
             s.method = 3;
             s.rangeBox = "1-3;";
         },
         SplitAnswer::Ok, "", {{kOLMPSMPageRange, "1-3;"}}},
        {"the same folder with a folder left in the box",
         [](SplitDialogState& s) {
             // With the source's own folder chosen, the other folder need not exist and is not
             // checked. It is still stored, without its final slash.
             s.otherFolder = false;
             s.folder = "/out/";
         },
         SplitAnswer::Ok, "", {{kOLMPSMSameAsSource, "1"}, {kOLMPSMTargetFolderName, "/out"}}},
        {"a folder that does not exist is refused",
         [](SplitDialogState& s) {
             s.otherFolder = true;
             s.folder = "/no/such/folder";
         },
         SplitAnswer::FocusFolder, "Destination folder selected does not exist.", {}},
        {"an existing folder, typed with a final backslash",
         [folder](SplitDialogState& s) {
             s.otherFolder = true;
             // The ending backslash is taken as a separator and dropped, so the stored folder
             // equals the plain path.
             s.folder = folder + "\\";
         },
         SplitAnswer::Ok, "", {{kOLMPSMSameAsSource, "0"}, {kOLMPSMTargetFolderName, folder}}},
        {"the check boxes and lists",
         [](SplitDialogState& s) {
             s.fastWebView = false;
             s.updateNavigation = false;
             s.updateTitle = true;
             s.bookmarkState = 3;
             s.useFileName = false;
             s.baseName = "Book";
             s.nameOption = 3;
             s.firstNumber = "7";
         },
         SplitAnswer::Ok, "",
         {{kOLMPSMFastWebView, "0"}, {kOLMPSMUpdateNavigationalElements, "0"}, {kOLMPSMUpdateTitle, "1"},
          {kOLMPSMBookmarkState, "3"}, {kOLMPUseFileNameAsBase, "0"}, {kOLMPSMBaseFileName, "Book"},
          {kOLMPSMOutputFilenameOptions, "3"}, {kOLMPSMFirstFileNumber, "7"}}},
    };
    const auto text = [](ASCab cab, const std::string& key) -> std::string {
        // Asked first, so that a key that was never written is told apart from one that holds 0.
        if (!vq::hft::VqASCabKnown(cab, key.c_str()))
            return "(missing)";
        if (const char* t = vq::hft::VqASCabGetString(cab, key.c_str()))
            return t;
        // The value for a key that holds no integer is given as the last argument, and that is the
        // key read as a switch. Numbers and switches thus come out through one line.
        return std::to_string(vq::hft::VqASCabGetInt(cab, key.c_str(), vq::hft::VqASCabGetBool(cab, key.c_str(), 0)));
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        State().log.clear();
        Cab cab(Split{});
        // Cab has just filled in the options of a split, so they are thrown out again. The dialog
        // must open with its own defaults, and the check for "(missing)" only means something in
        // an empty cabinet.
        vq::hft::VqASCabMakeEmpty(cab.cab);
        SplitDialogState s = InitSplitDialog(cab.cab);
        EXPECT_EQ(s.method, 0);
        EXPECT_EQ(s.pagesBox, "1");
        EXPECT_EQ(s.nameOption, 2);
        EXPECT_TRUE(s.useFileName);
        s.pagesBox = s.method == 0 ? s.pagesBox : "";
        r.edit(s);
        EXPECT_EQ(SplitDialogOk(cab.cab, s), r.answer);
        const auto alerts = Alerts();
        if (*r.alert)
            EXPECT_EQ(alerts, std::vector<std::string>{std::string("alert ") + r.alert});
        else
            EXPECT_TRUE(alerts.empty()) << alerts.front();
        // The boxes are checked before anything is stored, so a refused dialog leaves the cabinet
        // without even the method.
        if (r.answer != SplitAnswer::Ok) {
            EXPECT_EQ(text(cab.cab, kOLMPSMSplitOperation), "(missing)") << "nothing is written";
        }
        for (const auto& [key, value] : r.written)
            EXPECT_EQ(text(cab.cab, key), value) << key;
    }

    // A stored bookmark split opens with its levels and nothing else filled.
    Cab stored(Split{.method = kSplitByBookmarks});
    // Only the lower level is stored; Cab does not write either level. The box for the upper one
    // therefore shows what the dialog takes when the key is missing, which is 1.
    VqASCabPutInt(stored.cab, kOLMPSMBookmarkLowerLevel, 2);
    const SplitDialogState s = InitSplitDialog(stored.cab);
    EXPECT_EQ(s.method, 2);
    EXPECT_TRUE(s.LevelsEnabled());
    EXPECT_FALSE(s.PagesEnabled());
    EXPECT_EQ(s.lowerBox, "2");
    EXPECT_EQ(s.upperBox, "1");
    // The cabinet does hold a number of pages, 1 from the defaults, but the box stays empty
    // because the stored method does not use it.
    EXPECT_EQ(s.pagesBox, "");
}

}  // namespace pageeditsplittest
