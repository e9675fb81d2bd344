// Web links and page links over the recording host: addresses in webs.pdf
// and page numbers in toc.pdf (both made by Ghostscript from
// tests/fixtures/links/*.ps) become links, checked in the saved files with
// qpdf, pdfinfo and pdftotext; the page choices and the page-range tab's
// checks.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/PageRange/CPageRangeList.h"
#include "Libraries/ZURid/Utilities/ui/BPEscapeFlag.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/KeywordSettings.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/PageLinks.h"
#include "plugins/V5Links/PageRangeTab.h"
#include "plugins/V5Links/WebLinks.h"
#include "tests/plugins/LinksFixture.h"

namespace plugintest {
namespace webpagelinkstest {

using namespace vq::hft;
using namespace v5links;

// Runs the web-link and page-link functions on PDFs made by Ghostscript, then reads the saved
// result back through outside tools, so a link counts only once it is in the file. The fixture
// loads the plug-in and creates a settings cab before each test; a test opens a document, sets
// choices in the cab or the host's State(), runs the links and saves. The helpers turn the JSON
// and XML of the tools into rectangles, addresses and words that can be compared by position. The
// escape flag and the page-link region outlive a single test, so TearDown resets both. Coordinates
// passed to the plug-in are 16.16 fixed point, so one point is 65536.
constexpr ASFixed kOne = 65536;

// After WordsOf has flipped the axis, y0 is the bottom edge and y1 the top, the same order as a
// link's Rect.
struct Word {
    double x0, y0, x1, y1;  // PDF space
    std::string text;
};

// pdftotext's words of a page, in PDF coordinates.
std::vector<Word> WordsOf(const std::string& pdf, int page)
{
    // The 1-based page is given as both first and last page, so the output holds the words of that
    // page alone.
    const std::string xml = vqtest::CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                  std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    // Letter height is the fallback when the output has no page element; otherwise the height
    // attribute replaces it.
    double height = 792;
    const std::size_t pageAt = xml.find("<page ");
    if (pageAt != std::string::npos)
        std::sscanf(xml.c_str() + xml.find("height=\"", pageAt), "height=\"%lf\"", &height);
    std::vector<Word> out;
    for (std::size_t at = 0; (at = xml.find("<word ", at)) != std::string::npos;) {
        Word w{};
        // pdftotext measures y downwards from the top of the page, so yMin is the upper edge and
        // goes to y1, yMax to y0. On a page 792 high, yMin 72 and yMax 84 become y1 = 720 and y0 =
        // 708.
        std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.x0, &w.y1, &w.x1,
                    &w.y0);
        w.y0 = height - w.y0;
        w.y1 = height - w.y1;
        // The text is what stands between the end of the word tag and the next tag. XML escapes
        // are not undone.
        const std::size_t textAt = xml.find('>', at) + 1;
        w.text = xml.substr(textAt, xml.find('<', textAt) - textAt);
        // Moving past the opening tag makes the next search find the following word; without it
        // the loop would find the same one for ever.
        at = textAt;
        out.push_back(w);
    }
    return out;
}

// Blanks out brackets and commas and reads what is left as numbers, so "[72, 700, 144, 712]" gives
// four values. Reading stops at the first token that is no number, and an empty array gives an
// empty vector; callers therefore check for a size of 4.
std::vector<double> Numbers(const std::string& array)
{
    std::vector<double> out;
    std::string s = array;
    for (char& c : s)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream in(s);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// The links of a saved file by page (1-based): their Rect and entries.
struct SavedLink {
    int page;
    std::vector<double> rect;
    // Empty when the annotation has no /A entry; a lookup with at() then throws and fails the
    // test.
    std::map<std::string, std::string> action;
};
// Collects the annotations of each page in page order, then in the order of the /Annots array. The
// subtype is not looked at, so any annotation counts as a link, and one without /Rect makes at()
// throw.
std::vector<SavedLink> SavedLinks(const QpdfObjects& q)
{
    std::vector<SavedLink> out;
    const std::vector<std::string> pages = q.PageRefs();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Entries is given a reference in its JSON form, with quotes, while PageRefs yields it
        // bare; hence the quotes added here.
        const auto page = q.Entries("\"" + pages[p] + "\"");
        if (!page.count("/Annots"))
            continue;
        const std::string list = q.Resolved(page.at("/Annots"));
        // Each quoted string in the array's text is taken as a reference to one annotation. The
        // substring keeps both quotes, and the search goes on after the closing one, which would
        // otherwise pass for the next opening quote.
        for (std::size_t i = 0; (i = list.find('"', i)) != std::string::npos;) {
            const std::size_t end = list.find('"', i + 1);
            const auto link = q.Entries(list.substr(i, end - i + 1));
            i = end + 1;
            out.push_back({static_cast<int>(p) + 1, Numbers(link.at("/Rect")),
                           link.count("/A") ? q.Entries(link.at("/A")) : std::map<std::string, std::string>{}});
        }
    }
    return out;
}

std::string Unquoted(const std::string& json)
{
    std::string s = json.size() >= 2 ? json.substr(1, json.size() - 2) : json;
    return s.rfind("u:", 0) == 0 ? s.substr(2) : s;
}

// Gives each test a freshly initialised plug-in, an empty cab and a document slot, and holds the
// steps the tests share.
class WebPageLinks : public LinksTest {
protected:
    void SetUp() override
    {
        LinksTest::SetUp();
        // The record starts zeroed and PlugInMain has to fill it before firstPass can be called
        // through it; Init comes last.
        VqPIProcsRec procs{};
        v5links::PlugInMain(&procs);
        procs.firstPass();
        // A failure here leaves SetUp at once and the test body is skipped, but TearDown still
        // runs. The cab is then still null, which is why TearDown checks it.
        ASSERT_EQ(v5links::Init(), 1);
        cab = VqASCabNew();
    }
    void TearDown() override
    {
        // One test leaves the escape flag set and another leaves the media box as the region. Left
        // in place, the first would stop later runs before their first page and the second would
        // limit later scans.
        const ASInt16 zero = 0;
        BPSetEscapeFlag(&zero);
        ResetPageLinkRegion();
        if (cab)
            VqASCabDestroy(cab);
        LinksTest::TearDown();
    }
    // A failed assertion returns from this helper only, not from the test that called it.
    void Open(const char* name)
    {
        doc.Make(name);
        ASSERT_TRUE(doc.Made()) << "Ghostscript made no " << name << ".pdf";
        // Clears what opening the document logged, so the log starts with the test's own actions.
        State().log.clear();
    }
    // Makes the links and returns the number made in this run. The page choice is set each time,
    // null meaning no restriction, so a list passed to an earlier run does not carry over to the
    // next.
    ASInt32 RunWebLinks(const CPageRangeList* pages = nullptr)
    {
        SetWebLinkPages(pages);
        BeginWebLinkRun(1);
        CreateWebLinks(doc.pd, 0, false);
        return WebLinkCount();
    }

    LinksDoc doc;
    ASCab cab = nullptr;
};

// The words pdftotext finds under each link of page 1, glued, by the
// link's address; an address on two lines has both lines' words, in order.
std::map<std::string, std::string> WordsUnderLinks(const std::string& saved, int* links = nullptr)
{
    // Keyed by address, so the links on both lines of a broken address add their words to one
    // entry.
    std::map<std::string, std::string> under;
    int n = 0;
    for (const SavedLink& l : SavedLinks(QpdfObjects(saved))) {
        // Only page 1 is compared, as the fixture's other page is turned and its word boxes would
        // not line up with the Rect.
        if (l.page != 1 || l.rect.size() != 4)
            continue;
        // Counts annotations, not addresses: an address on two lines adds 2 here but one map
        // entry.
        ++n;
        // The entry is created before any word is found, so a link that covers nothing shows up
        // with an empty string instead of going missing.
        std::string& words = under[Unquoted(l.action.at("/URI"))];
        for (const Word& w : WordsOf(saved, l.page)) {
            // A word belongs to a link when its centre lies inside the Rect, so small differences
            // between the two boxes at the edges do not matter. A word from 100 to 150 across and
            // 708 to 720 up is tested at (125, 714).
            const double cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
            if (cx > l.rect[0] && cx < l.rect[2] && cy > l.rect[1] && cy < l.rect[3])
                words += w.text;
        }
    }
    if (links)
        *links = n;
    return under;
}

TEST_F(WebPageLinks, AddressesBecomeLinksOverTheirWordsWithTheirCaseKept)
{
    Open("webs");
    // The run counts addresses. Page 1 has five, one of them broken over two lines and so with two
    // annotations, and the turned page has the ftp one.
    EXPECT_EQ(RunWebLinks(), 6);
    const std::string saved = doc.Save("webs-linked.pdf");
    std::string said;
    EXPECT_TRUE(QpdfPasses(saved, &said)) << said;

    // An address without a scheme is stored with http://, as readers take
    // one without a scheme for a file; the full stop ends the sentence, not
    // the address; the address broken after its slash goes on.
    const std::set<std::string> expected = {"http://www.x",
                                            "HTTP://Example.COM/Path?Q=A",
                                            "https://example.org/a",
                                            "https://example.org/very/long/path",
                                            "mailto:someone@example.org",
                                            "ftp://files.example.net/pub"};
    // A set, because the two links of the broken address carry the same URI.
    std::set<std::string> uris;
    for (const SavedLink& l : SavedLinks(QpdfObjects(saved))) {
        uris.insert(Unquoted(l.action.at("/URI")));
        EXPECT_EQ(l.rect.size(), 4u);
    }
    EXPECT_EQ(uris, expected);
    // The words under the links, glued, are the addresses as the page shows
    // them (on the page that is not turned, where pdftotext's boxes are the
    // page's): the sentence's full stop under the link, out of its address.
    int links = 0;
    EXPECT_EQ(WordsUnderLinks(saved, &links),
              (std::map<std::string, std::string>{
                  {"http://www.x", "www.x"},
                  {"HTTP://Example.COM/Path?Q=A", "HTTP://Example.COM/Path?Q=A"},
                  {"https://example.org/a", "https://example.org/a."},
                  {"https://example.org/very/long/path", "https://example.org/very/long/path"},
                  {"mailto:someone@example.org", "mailto:someone@example.org"},
              }));
    EXPECT_EQ(links, 6) << "the broken address takes a link on each of its lines";
    const std::string listed = vqtest::CommandOutput("pdfinfo -url '" + saved + "' 2>/dev/null");
    // The newline pins the end of the address, so one stored with the sentence's full stop would
    // not match.
    for (const std::string& uri : expected)
        EXPECT_NE(listed.find(uri + "\n"), std::string::npos) << uri << " in\n" << listed;
}

// Addresses as sentences hold them: one broken at a line's end goes on
// over the next line (a link on each line, to the whole address); what ends
// the sentence or closes a bracket it does not open stays out; a line's
// last address before plain words, and addresses on lines of their own,
// stay apart.
TEST_F(WebPageLinks, AddressesBrokenOverLinesAndEndingSentencesLinkWhole)
{
    Open("webs-sentences");
    EXPECT_EQ(RunWebLinks(), 13) << "one web link per address";
    const std::string saved = doc.Save("webs-sentences-linked.pdf");
    std::string said;
    EXPECT_TRUE(QpdfPasses(saved, &said)) << said;
    int links = 0;
    const std::map<std::string, std::string> under = WordsUnderLinks(saved, &links);
    EXPECT_EQ(links, 15) << "the two broken addresses take a link on each of their lines";
    // On the left is the stored address, on the right the words under its link. The rectangle may
    // cover the punctuation that the address drops: "b)," loses two characters, while "A_(b)."
    // loses only its full stop, since that bracket is opened within the address.
    const std::map<std::string, std::string> expected = {
        {"http://lua-users.org/lists/lua-l/2008-02/msg00051.html", "http://lua-users.org/lists/lua-l/2008-02/msg00051.html"},
        {"https://example.org/a", "https://example.org/a."},
        {"https://example.org/b", "https://example.org/b),"},
        {"https://example.org/c", "https://example.org/c,"},
        {"mailto:someone@example.org", "mailto:someone@example.org;"},
        {"ftp://files.example.net/pub", "ftp://files.example.net/pub!"},
        {"https://example.org/d", "https://example.org/d?"},
        {"https://en.example.org/wiki/A_(b)", "https://en.example.org/wiki/A_(b)."},
        {"https://example.org/f", "https://example.org/f:"},
        {"http://example.net", "http://example.net"},
        {"http://example.com/one", "http://example.com/one"},
        {"http://example.com/two", "http://example.com/two"},
        {"http://www.example.com/start", "www.example.com/start"},
    };
    EXPECT_EQ(under, expected);
    const std::string listed = vqtest::CommandOutput("pdfinfo -url '" + saved + "' 2>/dev/null");
    for (const auto& [uri, words] : expected)
        EXPECT_NE(listed.find(uri + "\n"), std::string::npos) << uri << " in\n" << listed;

    // Endings come off one after another: "a)." loses the full stop, then the bracket nothing
    // opened. "(a)" keeps its pair, and the question mark in "a?b=c" stays because text follows
    // it. The bytes E2 80 9D are one closing curly quote in UTF-8 and must go as a unit.
    struct End {
        const char* address;
        const char* kept;
    } ends[] = {{"https://x.org/a.", "https://x.org/a"},       {"https://x.org/a).", "https://x.org/a"},
                {"https://x.org/(a)", "https://x.org/(a)"},    {"https://x.org/a\"", "https://x.org/a"},
                {"https://x.org/a\xE2\x80\x9D;", "https://x.org/a"}, {"https://x.org/a?!", "https://x.org/a"},
                {"https://x.org/a?b=c", "https://x.org/a?b=c"}, {"https://x.org/a]", "https://x.org/a"}};
    for (const End& e : ends)
        EXPECT_EQ(AddressWithoutSentenceEnd(e.address), e.kept) << e.address;
    struct GoesOn {
        const char* soFar;
        const char* next;
        bool goesOn;
    } lines[] = {{"http://x.org/2008-", "02", true},           {"http://x.org/", "path/file.html", true},
                 {"http://x.org", "and", false},                {"http://x.org/", "and", false},
                 {"www.x.", "com", false},                      {"www.x.", "com/start", true},
                 {"http://x.org/a", "http://x.org/b", false},   {"http://x.org/a", "HTTP://", false},
                 {"http://x.org/a", "www.", false},             {"http://x.org/a-", "[2]", false},
                 {"http://x.org/a?b=", "c&d=e ", true}};
    for (const GoesOn& g : lines)
        EXPECT_EQ(AddressGoesOn(g.soFar, g.next), g.goesOn) << g.soFar << " | " << g.next;
}

TEST_F(WebPageLinks, ASecondRunAddsNoneAndTheHostsCaseDoesNotMatter)
{
    Open("webs");
    ASSERT_EQ(RunWebLinks(), 6);
    // The links of the first run are still in the document, and each address found again matches
    // one of them.
    EXPECT_EQ(RunWebLinks(), 0);

    // The link of https://example.org/a now names its host in capitals:
    // still the same address; one whose path differs in case is another.
    CosObj link{};
    // Looks for the action of one known link so that its URI can be changed in place. The string
    // is built with its returned length rather than up to a terminator.
    for (ASInt32 i = 0; i < VqPDPageGetNumAnnots(doc.page); ++i) {
        const CosObj a = VqPDPageGetAnnot(doc.page, i);
        const PDAction action = VqPDLinkAnnotGetAction(a);
        ASInt32 n = 0;
        const char* uri = VqCosStringValue(VqCosDictGet(action, VqASAtomFromString("URI")), &n);
        if (std::string(uri, static_cast<std::size_t>(n)) == "https://example.org/a")
            link = action;
    }
    // The handle stays zeroed if no link had the address, and the edits below need a real
    // dictionary.
    ASSERT_NE(VqCosObjGetType(link), CosNull);
    const std::string upper = "https://EXAMPLE.ORG/a";
    VqCosDictPut(link, VqASAtomFromString("URI"),
                 VqCosNewString(VqCosObjGetDoc(link), 0, upper.data(), static_cast<ASInt32>(upper.size())));
    EXPECT_EQ(RunWebLinks(), 0);
    const std::string path = "https://example.org/A";
    VqCosDictPut(link, VqASAtomFromString("URI"),
                 VqCosNewString(VqCosObjGetDoc(link), 0, path.data(), static_cast<ASInt32>(path.size())));
    // The existing link now names /A, so the page's /a is without a link and gets one. The other
    // five addresses still match theirs.
    EXPECT_EQ(RunWebLinks(), 1);

    // Scheme and host compare without regard to case, the path and query with it. In a mailto
    // address only the scheme is free: "MAILTO:Someone" equals "mailto:Someone", but
    // "mailto:someone" is a different address.
    struct Same {
        const char* a;
        const char* b;
        bool same;
    } same[] = {{"HTTP://Example.COM/Path?Q=A", "http://example.com/Path?Q=A", true},
                {"http://example.com/Path", "http://example.com/path", false},
                {"www.Example.org/X", "WWW.example.ORG/X", true},
                {"mailto:Someone@example.org", "MAILTO:Someone@example.org", true},
                {"mailto:Someone@example.org", "mailto:someone@example.org", false}};
    for (const Same& s : same)
        EXPECT_EQ(SameWebAddress(s.a, s.b), s.same) << s.a << " " << s.b;
}

TEST_F(WebPageLinks, PrefixesAndPageChoicesOfTheWebLinks)
{
    EXPECT_EQ(UrlPrefixes().size(), 34u);
    EXPECT_EQ(UrlPrefixes().front(), "dns://");
    EXPECT_EQ(UrlPrefixes().back(), "www.");
    // Every prefix needs its own line end, so "c" is dropped here.
    EXPECT_EQ(ParseUrlPrefixes("a\r\nb\r\nc"), (std::vector<std::string>{"a", "b"})) << "text after the last line end";

    struct Prefix {
        const char* text;
        bool fits;
        ASInt32 cut;
    } prefixes[] = {{"ht", true, -1}, {"HTTPS://A", true, -1}, {"go", true, -1}, {"goal", false, -1},
                    {"www.x y", true, 5}, {"", true, -1}};
    for (const Prefix& p : prefixes) {
        // No case expects 7, so a cut that was never written is noticed, also for a text that does
        // not fit.
        ASInt32 cut = 7;
        EXPECT_EQ(MatchesUrlPrefix(p.text, &cut), p.fits) << p.text;
        EXPECT_EQ(cut, p.cut) << p.text;
    }

    Open("webs");
    CPageRangeList list(0, LinksRangeMessages());
    // The setting picks the pages: 0 for all, 1 for the one in view, 3 for the typed range.
    VqASCabPutInt(cab, "kPRCPageRangeRB", 0);
    ASSERT_TRUE(PageRangeFromSettings(doc.pd, cab, &list));
    EXPECT_TRUE(list.ContainsPage(0) && list.ContainsPage(1));
    VqASCabPutInt(cab, "kPRCPageRangeRB", 1);
    State().viewPageNum = 1;
    // The same list is filled again, so the earlier pages must be gone: page 0 was in it a moment
    // ago and now is not.
    ASSERT_TRUE(PageRangeFromSettings(doc.pd, cab, &list));
    EXPECT_FALSE(list.ContainsPage(0));
    EXPECT_TRUE(list.ContainsPage(1));
    EXPECT_EQ(RunWebLinks(&list), 1) << "the turned page alone";
    State().viewPDDoc = nullptr;
    EXPECT_FALSE(PageRangeFromSettings(doc.pd, cab, &list)) << "no window shows the document";
    State().viewPDDoc = doc.pd;
    VqASCabPutInt(cab, "kPRCPageRangeRB", 3);
    EXPECT_FALSE(PageRangeFromSettings(doc.pd, cab, &list)) << "no text";
    // Typed numbers count from 1 while the list counts from 0, so "1" is page 0.
    VqASCabPutString(cab, "kPRCPageRange", CabText("1"));
    ASSERT_TRUE(PageRangeFromSettings(doc.pd, cab, &list));
    EXPECT_TRUE(list.ContainsPage(0));
    EXPECT_FALSE(list.ContainsPage(1));

    // Escape before the first page: nothing is made.
    const ASInt16 one = 1;
    // The five addresses of page 1 still have no links, as the run above took only the turned
    // page. The 0 therefore comes from the flag and not from addresses already linked.
    BPSetEscapeFlag(&one);
    EXPECT_EQ(RunWebLinks(), 0);
}

TEST_F(WebPageLinks, ThePageRangeTabChecksTheTypedRange)
{
    // The range text matters only for the choice of typed pages: "nonsense" passes with all pages
    // chosen. With typed pages, a number above the page count is refused by name, which for a
    // document of 0 pages includes page 1.
    struct Case {
        const char* name;
        int choice;
        const char* text;
        int pages;
        const char* error;  // "" passes
    } cases[] = {
        {"all pages pass unchecked", kRangeAll, "nonsense", 50, ""},
        {"a range within the count", kRangePages, "20-30", 50, ""},
        {"empty", kRangePages, "", 50, "A page range is required."},
        // The parser refuses an empty piece first, with its own message.
        {"leading comma", kRangePages, ",3", 50, "The page range ',3' must be well defined."},
        {"trailing comma", kRangePages, "3,", 50, "The page range '3,' must be well defined."},
        {"semicolon", kRangePages, "1;3", 50, "Page range contain illegal character."},
        {"51 of 50", kRangePages, "51", 50, "There is no page number 51 in this document."},
        {"count 0", kRangePages, "1", 0, "There is no page number 1 in this document."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a question mark so that a passing check has to clear the message itself.
        std::string error = "?";
        EXPECT_EQ(ValidatePageRange(c.choice, c.text, c.pages, &error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }

    // An empty cab falls back to all pages and does not offer the current page.
    const PageRangeTabStart none = ReadPageRangeTab(cab);
    EXPECT_EQ(none.choice, kRangeAll);
    EXPECT_FALSE(none.currentOffered);
    VqASCabPutInt(cab, "kPRCCrrentPage", 1);
    VqASCabPutInt(cab, "kPRCPagesCount", 50);
    // Knowing the current page and the page count makes that choice available but does not select
    // it.
    EXPECT_EQ(ReadPageRangeTab(cab).choice, kRangeAll);
    EXPECT_TRUE(ReadPageRangeTab(cab).currentOffered);
    // Writes the two keys that PageRangeFromSettings reads in the test above. The default of -1 in
    // the next check would reveal a missing key.
    ApplyPageRange(cab, kRangePages, "2-3");
    EXPECT_EQ(VqASCabGetInt(cab, "kPRCPageRangeRB", -1), kRangePages);
    EXPECT_STREQ(VqASCabGetString(cab, "kPRCPageRange"), "2-3");
}

TEST_F(WebPageLinks, PageNumbersStrictlyInsideTheRegionAreFound)
{
    Open("toc");
    // The numbers' column: x 390 to 460, the lines from y 550 to 715.
    std::vector<PageNumberHit> hits;
    ASSERT_TRUE(FindPageNumbers(doc.pd, 0, 390 * kOne, 550 * kOne, 460 * kOne, 715 * kOne, hits));
    std::vector<ASInt32> targets;
    for (const PageNumberHit& h : hits)
        targets.push_back(h.target);
    // Targets are page indexes from 0, so these are the printed numbers 2, 5, 7, 12 and 20.
    ASSERT_EQ(targets, (std::vector<ASInt32>{1, 4, 6, 11, 19})) << "0, 21 and xii name no page; 12. is 12";

    // A region whose edge touches the word: not inside.
    const PageNumberHit seven = hits[2];
    // The third hit has target 6, the printed 7. The first region leaves room on three sides but
    // starts exactly at the word's left edge; the second leaves room on the left but ends one
    // point above the word's bottom.
    std::vector<PageNumberHit> touching;
    EXPECT_FALSE(FindPageNumbers(doc.pd, 0, seven.left, seven.bottom - kOne, seven.right + 10 * kOne,
                                 seven.top + kOne, touching));
    EXPECT_FALSE(FindPageNumbers(doc.pd, 0, seven.left - kOne, seven.bottom - kOne, seven.right + 10 * kOne,
                                 seven.bottom + kOne, touching))
        << "cuts the word";
}

TEST_F(WebPageLinks, CurrentPageLinksGoToThePagesTheirLinesName)
{
    Open("toc");
    // No region: the media box of the first page scanned.
    VqASCabPutInt(cab, "kPILPagesDefType", 0);
    // With type 0 the second key picks a fixed set of pages: 5 is the page in view, 1 the odd
    // pages. Type 1 reads the typed range instead.
    VqASCabPutInt(cab, "kPILPagesDefined", 5);
    VqASCabPutInt(cab, kKeyStyleType, 1);
    // This magnification is what the /Fit check on the saved destinations below relies on.
    VqASCabPutInt(cab, kKeyMagnification, 4);
    State().viewPageNum = 0;
    ASSERT_TRUE(CreatePageLinks(doc.pd, cab));
    EXPECT_NE(PageLinkRegion().right, 0) << "the media box stays the region";
    // Exactly one text, so only the page in view was scanned. Index 0 is shown to the user as page
    // 1.
    EXPECT_EQ(State().progressTexts, (std::vector<std::string>{"Generating links... (page 1)"}));

    const std::string saved = doc.Save("toc-linked.pdf");
    std::string said;
    EXPECT_TRUE(QpdfPasses(saved, &said)) << said;
    const QpdfObjects q(saved);
    const std::vector<std::string> pages = q.PageRefs();
    const std::vector<SavedLink> links = SavedLinks(q);
    ASSERT_EQ(links.size(), 5u);
    const std::vector<Word> words = WordsOf(saved, 1);
    for (const SavedLink& l : links) {
        // The title on the link's line, left of the number.
        std::string title;
        // Words ending left of 300 are the title, as the numbers start beyond 390. The middle of
        // the word's height must lie between the bottom and top of the link, which keeps out the
        // lines above and below.
        for (const Word& w : words)
            if (w.x1 < 300 && (w.y0 + w.y1) / 2 > l.rect[1] && (w.y0 + w.y1) / 2 < l.rect[3])
                title += (title.empty() ? "" : " ") + w.text;
        SCOPED_TRACE(title);
        // The destination is an array whose first quoted string is the page reference. From ["12 0
        // R", "/Fit"] this takes 12 0 R, the bare form in which PageRefs lists the pages.
        const std::string d = l.action.at("/D");
        const std::size_t ref = d.find('"') + 1;
        const std::string target = d.substr(ref, d.find('"', ref) - ref);
        int page = 0;
        // The page stays 0 when no reference matches, and the assertion below then stops the test.
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == target)
                page = static_cast<int>(i) + 1;
        ASSERT_GT(page, 0);
        EXPECT_NE(d.find("\"/Fit\""), std::string::npos);
        const std::string text = vqtest::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " +
                                                       std::to_string(page) + " '" + saved + "' -");
        // A search backwards from position 0 can match only at the start, so the target page's
        // text has to begin with the title.
        EXPECT_EQ(text.rfind(title, 0), 0u) << text;
    }
}

TEST_F(WebPageLinks, OddPagesAreScannedEachAsARangeOfItsOwn)
{
    Open("toc");
    VqASCabPutInt(cab, "kPILPagesDefType", 0);
    VqASCabPutInt(cab, "kPILPagesDefined", 1);
    EXPECT_TRUE(CreatePageLinks(doc.pd, cab));
    // The odd pages of 20 are 1, 3 and so on up to 19, ten texts in all, and progress is begun
    // once for each of them.
    std::vector<std::string> expected;
    for (int p = 1; p <= 20; p += 2)
        expected.push_back("Generating links... (page " + std::to_string(p) + ")");
    EXPECT_EQ(State().progressTexts, expected);
    EXPECT_EQ(State().progressBegun, 10);

    // A range that does not parse makes nothing.
    VqASCabPutInt(cab, "kPILPagesDefType", 1);
    VqASCabPutString(cab, "kPILPagesRange", CabText("3-x"));
    EXPECT_FALSE(CreatePageLinks(doc.pd, cab));
    // The current page of a document no window shows: nothing.
    VqASCabPutInt(cab, "kPILPagesDefType", 0);
    VqASCabPutInt(cab, "kPILPagesDefined", 5);
    State().viewPDDoc = nullptr;
    EXPECT_FALSE(CreatePageLinks(doc.pd, cab));
}

// Builds its own document, because the targets have to exist: numbers up to 150 need at least that
// many pages.
TEST_F(WebPageLinks, OneHundredFiftyNumbersInARegionAreAllLinked)
{
    const std::string ps = (doc.dir.path() / "numbers.ps").string();
    std::ofstream out(ps);
    // Sets the numbers in ten columns 50 points apart and fifteen rows 18 points apart. The first
    // stands at (40, 760) and 150 at 9 * 50 + 40 = 490 across and 760 - 14 * 18 = 508 up. The
    // second loop adds 159 blank pages, which makes 160.
    out << "%!PS\n/Helvetica findfont 9 scalefont setfont\n"
           "1 1 150 { /n exch def n 1 sub 10 mod 50 mul 40 add 760 n 1 sub 10 idiv 18 mul sub moveto n 4 string cvs "
           "show } for showpage\n"
           "2 1 160 { pop showpage } for\n";
    // Flushes the text to disk before Ghostscript reads it.
    out.close();
    const std::string pdf = (doc.dir.path() / "numbers.pdf").string();
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" + ps + "'");
    const PDDoc pd = LinksDoc::Open(pdf);
    ASSERT_NE(pd, nullptr);
    ASSERT_EQ(VqPDDocGetNumPages(pd), 160);
    ASSERT_TRUE(CreatePageLinksOnPage(pd, 0, cab));
    const PDPage page = VqPDDocAcquirePage(pd, 0);
    // One annotation for each number, including the 1 that names the page it stands on.
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 150);
    // The page was acquired here and is released before its document closes. This document is not
    // held by the fixture, so the test closes it too.
    VqPDPageRelease(page);
    VqPDDocClose(pd);
}

}  // namespace webpagelinkstest
}  // namespace plugintest
