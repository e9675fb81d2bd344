// Keyword links over the recording host, on keywords.pdf made by
// Ghostscript from tests/fixtures/links/keywords.ps: matching a word or a
// phrase in the page text, the search over pages with its wrap, the look
// and action of the links read back by qpdf, the keyword window's
// settings, the action dialogs' answers, and Create All checked against
// pdftotext's word boxes of the saved file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/PageText/PageText.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/ActionDialogs.h"
#include "plugins/V5Links/KeywordLinks.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/KeywordSettings.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "tests/plugins/LinksFixture.h"
#include "tests/support/PdfBuilder.h"

namespace plugintest {
namespace keywordlinkstest {

using namespace vq::hft;
using namespace v5links;

// 1.0 in the 16.16 fixed-point numbers of the core.
constexpr ASFixed kOne = 65536;

// The corners go in the order top left, top right, bottom left, bottom right. Rounding instead of
// cutting off keeps a value such as 0.1 at the nearest fixed number.
ASFixedQuad Box(double left, double bottom, double right, double top)
{
    auto f = [](double v) { return static_cast<ASFixed>(std::lround(v * 65536)); };
    return {{f(left), f(top)}, {f(right), f(top)}, {f(left), f(bottom)}, {f(right), f(bottom)}};
}

void PutText(ASCab cab, const char* key, const std::string& text) { VqASCabPutString(cab, key, CabText(text)); }

// The words pdftotext finds on a page whose middle lies inside a PDF
// rectangle, in reading order, joined by blanks.
std::string WordsInside(const std::string& pdf, int page, double left, double bottom, double right, double top)
{
    // pdftotext numbers pages from 1, while the plug-in's calls in these tests count from 0, so
    // callers add one.
    const std::string xml = vqtest::CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                  std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
    // pdftotext counts from the top of the page.
    double height = 792;
    const std::size_t pageAt = xml.find("<page ");
    if (pageAt != std::string::npos)
        std::sscanf(xml.c_str() + xml.find("height=\"", pageAt), "height=\"%lf\"", &height);
    std::string out;
    for (std::size_t at = 0; (at = xml.find("<word ", at)) != std::string::npos;) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1);
        const std::size_t textAt = xml.find('>', at) + 1;
        const std::string word = xml.substr(textAt, xml.find('<', textAt) - textAt);
        at = textAt;
        // Turns the middle of the word into PDF coordinates, which count from the bottom: on a
        // page 792 high, a word from 80 to 92 has its middle at 706. Testing the middle leaves out
        // neighbours that the rectangle merely touches.
        const double cx = (x0 + x1) / 2, cy = height - (y0 + y1) / 2;
        if (cx > left && cx < right && cy > bottom && cy < top)
            out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// Reads the numbers of an array as qpdf prints it, "[0,0,3]" giving 0, 0 and 3. Reading stops at
// the first thing that is no number, so a null or a name ends the list.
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

// Every test gets the plug-in started, the eight pages of keywords.pdf open and an empty cab that
// stands for the keyword window's settings.
class KeywordLinks : public LinksTest {
protected:
    void SetUp() override
    {
        LinksTest::SetUp();
        // PlugInMain fills in the procedures, so it must run before firstPass can be called, and
        // both come before Init.
        VqPIProcsRec procs{};
        v5links::PlugInMain(&procs);
        procs.firstPass();
        ASSERT_EQ(v5links::Init(), 1);
        doc.Make("keywords");
        ASSERT_TRUE(doc.Made()) << "Ghostscript made no keywords.pdf";
        cab = VqASCabNew();
        // Drops what starting up wrote to the log, so a test sees only its own entries.
        State().log.clear();
    }
    void TearDown() override
    {
        // The blinking and the current hit belong to the plug-in, not to this fixture, and the hit
        // names a document. Both are cleared before the base class takes the host down.
        StopFlashing();
        ClearKeywordHit();
        // Null when an assertion ended SetUp before the cab was made.
        if (cab)
            VqASCabDestroy(cab);
        LinksTest::TearDown();
    }
    // The text of the word at index on a page.
    std::string WordText(ASInt32 page, ASInt32 index)
    {
        // Words are matched by the index they carry, not by their place in the list. The "?" for a
        // missing index shows up as a plain mismatch in the test's output.
        for (const PageWord& w : ReadPageWords(doc.pd, page))
            if (w.index == index)
                return w.text;
        return "?";
    }

    LinksDoc doc;
    ASCab cab = nullptr;
};

// The keyword and the matching mode are read from the cab, as when the window's settings are used;
// the hit must also be remembered with its document and page.
TEST_F(KeywordLinks, FindsWordsAndPhrasesOnAPageAsTheMatchingModeSays)
{
    // The literals with an umlaut are split in two because the b and e that follow would otherwise
    // be read as more digits of the hexadecimal escape.
    struct Case {
        const char* name;
        ASInt32 page;
        const char* keyword;
        bool exact;
        ASInt32 after;     // search after this word
        const char* word;  // the occurrence's first word; null: none
    } cases[] = {
        {"inside a word, case ignored", 0, "Link", false, -1, "unlinked"},
        {"the next one in upper case", 0, "Link", false, 6, "LINK"},
        {"exact passes over Linked for the whole Link", 0, "Link", true, -1, "Link"},
        {"exact counts case", 0, "link", true, -1, nullptr},
        {"a phrase of whole words", 0, "then Link", true, -1, "then"},
        {"folded per character: über in ÜBERBLICK", 0, "\xC3\xBC" "ber", false, -1, "\xC3\x9C" "BERBLICK"},
        {"blanks around the keyword trimmed", 1, "  Chapter Two ", true, -1, "Chapter"},
        {"nothing after the last", 1, "Chapter", false, 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutText(cab, kKeyFind, c.keyword);
        VqASCabPutBool(cab, kKeyMatchAll, c.exact);
        // Goes in as the word to search after, -1 meaning from the page's start, and comes out as
        // the first word of the occurrence.
        ASInt32 hit = c.after;
        const bool found = FindKeywordOnPage(doc.pd, c.page, hit, false, cab);
        ASSERT_EQ(found, c.word != nullptr);
        if (found) {
            EXPECT_EQ(WordText(c.page, hit), c.word);
            EXPECT_EQ(CurrentKeywordHit().page, c.page);
            EXPECT_EQ(CurrentKeywordHit().doc, doc.pd);
        }
    }

    // A phrase broken over two lines: one rectangle over both lines' words.
    PutText(cab, kKeyFind, "Second Part");
    VqASCabPutBool(cab, kKeyMatchAll, 0);
    ASInt32 hit = -1;
    ASSERT_TRUE(FindKeywordOnPage(doc.pd, 2, hit, false, cab));
    // The remembered rectangle is in fixed point, so it is divided by 65536 before pdftotext's
    // words are looked up on page 3, which is index 2 here.
    const ASFixedRect r = CurrentKeywordHit().rect;
    const std::string under =
        WordsInside(doc.Path(), 3, r.left / 65536.0, r.bottom / 65536.0, r.right / 65536.0, r.top / 65536.0);
    EXPECT_NE(under.find("Second"), std::string::npos) << under;
    EXPECT_NE(under.find("Part"), std::string::npos) << under;
    // More than 24 units high, where the rectangle of only one of the words would be about one
    // line.
    EXPECT_GT(r.top - r.bottom, 24 * kOne) << "both lines";
}

// Words made by hand give exact edges. The first pair shares the edge at 110 and reads as "x2";
// the second pair has a gap from 210 to 214 and reads as "x 2".
TEST_F(KeywordLinks, TouchingWordsReadAsOneAndATrailingBlankDoesNotWidenTheOccurrence)
{
    // "x" touching "2", then "x" and "2" apart, then "y z".
    const std::vector<PageWord> words = {
        {"x", Box(100, 700, 110, 712), 0, false}, {"2", Box(110, 700, 116, 712), 1},
        {"x", Box(200, 700, 210, 712), 2}, {"2", Box(214, 700, 220, 712), 3},
        {"y", Box(300, 700, 306, 712), 4}, {"z", Box(310, 700, 316, 712), 5},
    };
    // The right edge tells which words were taken. Plain "x" is found inside "x2" and so covers
    // both touching words, up to 116. Exact "x" skips that pair and stops at word 2, at 210. "y "
    // ends at 306; had the blank pulled in "z", it would be 316.
    struct Case {
        const char* name;
        const char* keyword;
        bool exact;
        ASInt32 first;  // -1: none
        ASFixed right;  // of the occurrence's rectangle
    } cases[] = {
        {"x2 over the touching pair", "x2", false, 0, 116 * kOne},
        {"x 2 over the pair apart", "x 2", true, 2, 220 * kOne},
        {"x takes the word touching it", "x", false, 0, 116 * kOne},
        {"exact x is no whole word in x2", "x", true, 2, 210 * kOne},
        {"a trailing blank adds no word", "y ", false, 4, 306 * kOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Occurrence o;
        const bool found = FindInPageWords(words, c.keyword, c.exact, -1, o);
        ASSERT_EQ(found, c.first >= 0);
        if (found) {
            EXPECT_EQ(o.firstWord, c.first);
            EXPECT_EQ(o.rect.right, c.right);
        }
    }
}

TEST_F(KeywordLinks, OverlapTestCountsSharedEdgesAndCrossingRectangles)
{
    // The order is left, top, right, bottom: this one spans 0 to 100 across and 10 to 20 up.
    const ASFixedRect wide{0, 20 * kOne, 100 * kOne, 10 * kOne};
    struct Case {
        const char* name;
        // In the tall thin case neither rectangle has a corner inside the other, so a test of
        // corners alone would miss it. The one with its corners given the other way has its top at
        // 0 and its bottom at 15, so the edges must be put in order first.
        ASFixedRect other;
        bool overlaps;
    } cases[] = {
        {"shared edge", {100 * kOne, 20 * kOne, 150 * kOne, 10 * kOne}, true},
        {"tall thin crossing wide flat", {40 * kOne, 60 * kOne, 50 * kOne, -30 * kOne}, true},
        {"inside", {10 * kOne, 18 * kOne, 20 * kOne, 12 * kOne}, true},
        {"corners given the other way", {50 * kOne, 0, 60 * kOne, 15 * kOne}, true},
        {"apart", {101 * kOne, 20 * kOne, 150 * kOne, 10 * kOne}, false},
        {"above", {0, 40 * kOne, 100 * kOne, 21 * kOne}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked both ways round, since the answer must not depend on which rectangle comes first.
        EXPECT_EQ(RectsIntersect(wide, c.other), c.overlaps);
        EXPECT_EQ(RectsIntersect(c.other, wide), c.overlaps);
    }
}

// The page and the hit are both input and output: each call goes on from where the last one
// stopped. The progress texts record which pages were searched and in what order.
TEST_F(KeywordLinks, FindNextVisitsEveryPageOnceAndWrapsBackToTheStartPagesFirstPart)
{
    // "again" stands twice on page 4 and nowhere else.
    PutText(cab, kKeyFind, "again");
    ASInt32 page = 0, hit = -1;
    ASSERT_TRUE(KeywordFindNext(doc.pd, page, -1, hit, false, true, cab, true));
    EXPECT_EQ(page, 3);
    const ASInt32 first = hit;
    // Starts from the first hit on page 4 and has to find the second on the same page before it
    // moves on.
    ASSERT_TRUE(KeywordFindNext(doc.pd, page, -1, hit, false, true, cab, true));
    EXPECT_EQ(page, 3);
    EXPECT_GT(hit, first);

    State().progressTexts.clear();
    // Now it starts from the last hit there is. The rest of page 4 comes first, then 5 to 8, 1 to
    // 3, and at last the part of page 4 up to the hit: nine steps for eight pages.
    ASSERT_TRUE(KeywordFindNext(doc.pd, page, -1, hit, false, true, cab, true));
    EXPECT_EQ(page, 3);
    EXPECT_EQ(hit, first) << "the start page's part before the hit is searched last";
    std::vector<std::string> visited;
    // Cuts everything up to and including "(page ", so a text ending in "(page 4)" leaves "4)".
    for (const std::string& t : State().progressTexts)
        visited.push_back(t.substr(t.find("(page ") + 6));
    EXPECT_EQ(visited, (std::vector<std::string>{"4)", "5)", "6)", "7)", "8)", "1)", "2)", "3)", "4)"}));

    // A word that is nowhere: every page once, and nothing found.
    PutText(cab, kKeyFind, "absent");
    // With no hit to start after, the start page is searched whole the first time and needs no
    // second visit: eight steps, not nine. A search that fails leaves the page number as it was.
    page = 5;
    hit = -1;
    State().progressTexts.clear();
    EXPECT_FALSE(KeywordFindNext(doc.pd, page, -1, hit, false, true, cab, true));
    EXPECT_EQ(State().progressTexts.size(), 8u);
    EXPECT_EQ(page, 5);
}

// The keyword stands on page 2, index 1, while the search starts on page 1, so the view has to
// turn before anything can be outlined.
TEST_F(KeywordLinks, FindNextWithHighlightTurnsTheViewAndBlinksOnTheOverlay)
{
    PutText(cab, kKeyFind, "Chapter Two");
    ASInt32 page = 0, hit = -1;
    ASSERT_TRUE(KeywordFindNext(doc.pd, page, -1, hit, true, true, cab, false));
    EXPECT_EQ(State().viewPageNum, 1);
    EXPECT_EQ(State().outlines.size(), 2u) << "one outline a word";
    ASSERT_EQ(State().timers.size(), 1u);
    // The outlines are up already when the timer starts; five firings take them off, on, off, on
    // and off, which makes three blinks. The timer must then have removed itself.
    for (int i = 0; i < 5; ++i)
        FireTimers();
    EXPECT_TRUE(State().outlines.empty()) << "three blinks leave the page as it was";
    EXPECT_TRUE(State().timers.empty());
}

// Link i of page 1 made and given the cab's look and action.
CosObj MakeLink(PDDoc pd, ASCab cab, int i)
{
    const PDPage page = VqPDDocAcquirePage(pd, 0);
    // Links are 15 units square on a grid with a step of 20, 25 to a row, so none overlaps
    // another. Link 0 spans 60 to 75 across and 485 to 500 up; link 25 would start the next row.
    ASFixedRect r{(60 + 20 * (i % 25)) * kOne, (500 - 20 * (i / 25)) * kOne, (75 + 20 * (i % 25)) * kOne,
                  (485 - 20 * (i / 25)) * kOne};
    const CosObj link = VqPDPageCreateAnnot(page, VqASAtomFromString("Link"), &r);
    // The test finds the links in the saved file by the order they were made, so each must be
    // added behind the earlier ones.
    VqPDPageAddAnnot(page, -2, link);
    VqPDPageRelease(page);
    ApplyLinkStyle(link, cab);
    SetLinkActionFromSettings(pd, link, cab);
    return link;
}

// One link is made for each setting and n counts them. In the saved file 0 to 3 are the looks, 4
// to 9 the magnifications, and 10 to 16 the remaining actions in the order they are made below.
TEST_F(KeywordLinks, StyleAndActionFromTheSettingsAsQpdfReadsThem)
{
    // The look: invisible ignores the thickness; visible thick dashed;
    // underline; highlight 7 is no mode.
    struct Look {
        // The stored width counts from 0 for the thinnest line, so 0, 1 and 2 give borders of 1, 2
        // and 3. Type 0 is invisible and gives [0,0,0] even with width 2.
        const char* name;
        int type, width, style, highlight;
        const char* border;  // /Border as qpdf shows it
        const char* s;       // BS S
        const char* h;       // "" when absent
    } looks[] = {
        {"invisible", 0, 2, 0, 1, "[0,0,0]", "\"/S\"", "\"/I\""},
        {"visible thick dashed", 1, 2, 1, 2, "[0,0,3,[3.0]]", "\"/D\"", "\"/O\""},
        {"underline", 1, 0, 2, 3, "[0,0,1]", "\"/U\"", "\"/P\""},
        {"highlight out of range: none", 1, 1, 0, 7, "[0,0,2]", "\"/S\"", ""},
    };
    int n = 0;
    for (const Look& l : looks) {
        // Emptied each time, so that no key from the look before remains.
        VqASCabMakeEmpty(cab);
        VqASCabPutInt(cab, kKeyStyleType, l.type);
        VqASCabPutInt(cab, kKeyStyleWidth, l.width);
        VqASCabPutInt(cab, kKeyStyleStyle, l.style);
        VqASCabPutInt(cab, kKeyHighlight, l.highlight);
        // Colour space 1 takes the values as red, green and blue. Only red is given, and the
        // missing ones count as 0: /C is [1.0,0.0,0.0] for every look, the invisible one included.
        VqASCabPutInt(cab, kKeyColorSpace, 1);
        VqASCabPutDouble(cab, kKeyColorValue[0], 1.0);
        MakeLink(doc.pd, cab, n++);
    }
    // The actions: GoTo page 7 for every magnification, a named GoTo, a
    // GoToR by page and by name, a URI with blanks, blanks alone, next
    // instance, none.
    const char* fits[] = {"/XYZ", "/XYZ", "/FitH", "/FitV", "/Fit", "/FitBH"};
    for (int m = 0; m <= 5; ++m) {
        VqASCabMakeEmpty(cab);
        VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
        // Pages in the cab count from 0, so 6 is page 7 and is compared with pages[6].
        VqASCabPutInt(cab, kKeyActionPage, 6);
        VqASCabPutInt(cab, kKeyMagnification, m);
        VqASCabPutInt(cab, kKeyZoom, 150);
        MakeLink(doc.pd, cab, n++);
    }
    // From here on the cab is not emptied between links: each step changes only what differs and
    // relies on the keys set before it, so the order of these steps matters.
    VqASCabMakeEmpty(cab);
    VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
    VqASCabPutBool(cab, kKeyNamedDest, 1);
    PutText(cab, kKeyActionName, "chapter7");
    MakeLink(doc.pd, cab, n++);
    // The name chapter7 and the flag for named destinations still stand from the link before, so
    // this one points to a name in the other file.
    VqASCabPutInt(cab, kKeyActionType, kActionGoToR);
    PutText(cab, kKeyDocPath, "/docs/other file.pdf");
    MakeLink(doc.pd, cab, n++);  // named
    // The name stays in the cab, but with the flag off the page number has to win.
    VqASCabPutBool(cab, kKeyNamedDest, 0);
    VqASCabPutInt(cab, kKeyActionPage, 2);
    MakeLink(doc.pd, cab, n++);
    VqASCabPutInt(cab, kKeyActionType, kActionUri);
    PutText(cab, kKeyUrl, "  https://example.org/Path?Q=1  ");
    MakeLink(doc.pd, cab, n++);
    PutText(cab, kKeyUrl, "   ");
    MakeLink(doc.pd, cab, n++);
    VqASCabPutInt(cab, kKeyActionType, kActionNextInstance);
    PutText(cab, kKeyFind, "Chapter Two");
    // The search for the next instance starts at the top of page 4, so the destination must lie on
    // that page, as a rectangle to fit in the window.
    VqASCabPutInt(cab, kKeyFromPage, 3);
    VqASCabPutInt(cab, kKeyFromOffset, 0);
    MakeLink(doc.pd, cab, n++);
    VqASCabPutInt(cab, kKeyActionType, kActionNone);
    MakeLink(doc.pd, cab, n++);

    const std::string saved = doc.Save("styled.pdf");
    std::string said;
    EXPECT_TRUE(QpdfPasses(saved, &said)) << said;
    const QpdfObjects q(saved);
    const auto annots = q.PageAnnots();
    // Must hold before the checks below pick links by number.
    ASSERT_EQ(static_cast<int>(annots.size()), n);
    const std::vector<std::string> pages = q.PageRefs();
    ASSERT_EQ(pages.size(), 8u);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(looks[i].name);
        const auto& a = annots[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.at("/Border"), looks[i].border);
        // An absent key reads as empty text here, because at() would throw and end the test.
        EXPECT_EQ(a.count("/H") ? a.at("/H") : "", looks[i].h);
        const auto bs = q.Entries(a.count("/BS") ? a.at("/BS") : "");
        EXPECT_EQ(bs.count("/S") ? bs.at("/S") : "", looks[i].s);
        EXPECT_EQ(a.at("/C"), "[1.0,0.0,0.0]");
    }
    for (int m = 0; m <= 5; ++m) {
        SCOPED_TRACE(fits[m]);
        const auto action = q.Entries(annots[static_cast<std::size_t>(4 + m)].at("/A"));
        const std::string d = action.at("/D");
        EXPECT_EQ(action.at("/S"), "\"/GoTo\"");
        // Found at 0 means that the destination begins with this page and this fit; the numbers
        // after them are left open.
        EXPECT_EQ(d.find("[\"" + pages[6] + "\",\"" + fits[m] + "\""), 0u) << d;
        if (m == 1) {
            // Skips past the quoted name, so that the numbers of the destination remain. Its last
            // one is the zoom: 150 per cent is stored as 1.5.
            EXPECT_EQ(Numbers(d.substr(d.find("XYZ") + 4)).back(), 1.5) << d;
        }
    }
    // Gives the entries of link i's action, or none when the link has no /A. That is how the links
    // without an action are recognised.
    auto actionOf = [&](int i) { return q.Entries(annots[static_cast<std::size_t>(i)].count("/A")
                                                      ? annots[static_cast<std::size_t>(i)].at("/A")
                                                      : ""); };
    // qpdf shows strings as "u:" and their text.
    EXPECT_EQ(actionOf(10).at("/D"), "\"u:chapter7\"");
    const auto namedR = actionOf(11);
    EXPECT_EQ(namedR.at("/S"), "\"/GoToR\"");
    EXPECT_EQ(namedR.at("/D"), "\"u:chapter7\"");
    EXPECT_EQ(q.Entries(namedR.at("/F")).at("/F"), "\"u:/docs/other file.pdf\"");
    const auto pageR = actionOf(12);
    // A destination in another file holds the page's number, counted from 0, since a reference
    // could only name a page of this file.
    EXPECT_EQ(pageR.at("/D"), "[2,\"/FitH\",null]");
    EXPECT_EQ(actionOf(13).at("/URI"), "\"u:https://example.org/Path?Q=1\"");
    EXPECT_TRUE(actionOf(14).empty()) << "an address of blanks makes no action";
    const auto next = actionOf(15);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.at("/D").find("[\"" + pages[3] + "\",\"/FitR\""), 0u) << "the second Chapter Two on page 4";
    EXPECT_TRUE(actionOf(16).empty());
    EXPECT_NE(vqtest::CommandOutput("pdfinfo -dests '" + saved + "'").find("\"chapter7\""), std::string::npos);
}

// The result is checked from outside: qpdf gives each link's rectangle, and pdftotext tells which
// words lie under it in the same file.
TEST_F(KeywordLinks, CreateAllLinksEveryOccurrenceOverItsWordsToThePageChosen)
{
    PutText(cab, kKeyFind, "Chapter Two");
    VqASCabPutBool(cab, kKeyMatchAll, 1);
    VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
    VqASCabPutInt(cab, kKeyActionPage, 6);
    VqASCabPutInt(cab, kKeyStyleType, 1);
    KeywordLinksController engine(cab);
    engine.CreateAll();
    // Each progress display that was begun must also have been ended.
    EXPECT_EQ(State().progressBegun, State().progressEnded);

    const std::string saved = doc.Save("all.pdf");
    std::string said;
    EXPECT_TRUE(QpdfPasses(saved, &said)) << said;
    const QpdfObjects q(saved);
    const std::vector<std::string> pages = q.PageRefs();
    ASSERT_EQ(pages.size(), 8u);
    int links = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto page = q.Entries("\"" + pages[p] + "\"");
        if (!page.count("/Annots"))
            continue;
        const std::string list = q.Resolved(page.at("/Annots"));
        // The array holds references in quotes. Each round takes the text between a pair of
        // quotes, quotes included as Entries expects, and goes on behind the closing one.
        for (std::size_t i = 0; (i = list.find('"', i)) != std::string::npos;) {
            const std::size_t end = list.find('"', i + 1);
            const auto link = q.Entries(list.substr(i, end - i + 1));
            i = end + 1;
            ++links;
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const std::vector<double> r = Numbers(link.at("/Rect"));
            ASSERT_EQ(r.size(), 4u);
            // Comparing the whole text catches a rectangle that takes in a neighbouring word as
            // well as one that misses a word.
            EXPECT_EQ(WordsInside(saved, static_cast<int>(p) + 1, r[0], r[1], r[2], r[3]), "Chapter Two");
            const auto action = q.Entries(link.at("/A"));
            EXPECT_EQ(action.at("/D").find("[\"" + pages[6] + "\""), 0u);
        }
    }
    EXPECT_EQ(links, 5) << "pages 2, 4 (twice), 7 and 8";
    const std::string page7 = vqtest::CommandOutput("pdftotext -f 7 -l 7 '" + saved + "' -");
    // The page's own text must still be there after the links were added and the file saved.
    EXPECT_NE(page7.find("Seventh page marker"), std::string::npos);
}

// With the exact phrase, Create All links every whole-word occurrence the
// find bar's whole-word search finds on the same words: before a comma, a
// full stop and a line's end, and none inside a longer word.
TEST_F(KeywordLinks, CreateAllLinksEveryWholeWordOccurrenceFindFinds)
{
    LinksDoc punctuated;
    punctuated.Make("keywords-punctuated");
    ASSERT_TRUE(punctuated.Made()) << "Ghostscript made no keywords-punctuated.pdf";
    PutText(cab, kKeyFind, "SpiderMonkey");
    VqASCabPutBool(cab, kKeyMatchAll, 1);
    KeywordLinksController engine(cab);
    engine.CreateAll();

    // The find bar's search gets the very words that the link search reads, with a blank put back
    // wherever one follows a word, so a difference can only come from the searching.
    std::vector<vq::pagetext::PageText::Word> words;
    for (const PageWord& w : ReadPageWords(punctuated.pd, 0))
        words.push_back({w.text + (w.blankAfter ? " " : ""), w.quad});
    vq::pagetext::PageText text;
    text.Build(words, true);
    const std::string prepared = vq::pagetext::PrepareFindText("SpiderMonkey", true);
    int found = 0;
    // Each search starts right behind the last occurrence, so none is counted twice.
    for (ASInt32 from = 0, first = 0, last = 0; text.Find(prepared, true, true, from, first, last); from = last + 1)
        ++found;
    EXPECT_EQ(found, 3);

    const std::string saved = punctuated.Save("punctuated.pdf");
    const QpdfObjects q(saved);
    const auto page = q.Entries("\"" + q.PageRefs().at(0) + "\"");
    ASSERT_TRUE(page.count("/Annots"));
    const std::string list = q.Resolved(page.at("/Annots"));
    std::vector<std::string> under;
    for (std::size_t i = 0; (i = list.find('"', i)) != std::string::npos;) {
        const std::size_t end = list.find('"', i + 1);
        const std::vector<double> r = Numbers(q.Entries(list.substr(i, end - i + 1)).at("/Rect"));
        i = end + 1;
        ASSERT_EQ(r.size(), 4u);
        under.push_back(WordsInside(saved, 1, r[0], r[1], r[2], r[3]));
    }
    // pdftotext keeps punctuation joined to its word, which is why the comma and the full stop
    // appear here although the keyword has neither.
    EXPECT_EQ(under, (std::vector<std::string>{"SpiderMonkey,", "SpiderMonkey.", "SpiderMonkey"}));
    EXPECT_EQ(static_cast<int>(under.size()), found);
    // The document made in this test goes out of scope here, so the host is pointed back at the
    // fixture's document before TearDown.
    State().activePDDoc = State().viewPDDoc = doc.pd;
}

// Lines set as tightly as their type: a link made on one line reaches a
// little into the next line's words. Create All still gives every
// occurrence Find finds a link of its own, over its own word.
TEST_F(KeywordLinks, CreateAllLinksEveryOccurrenceOfTightlySetLines)
{
    // The two modes differ only in "SpiderMonkeys": a longer word counts when parts of words may
    // match and is left out for the exact phrase, giving five links and four.
    const struct {
        const char* name;
        bool exact;
        std::vector<std::string> under;  // pdftotext's words under each link
    } cases[] = {
        {"exact phrase", true, {"SpiderMonkey,", "SpiderMonkey,", "SpiderMonkey", "SpiderMonkey"}},
        {"inside words too", false, {"SpiderMonkey,", "SpiderMonkey,", "SpiderMonkey", "SpiderMonkey", "SpiderMonkeys"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, since Create All passes over places that already have a
        // link and the second case would find those of the first.
        LinksDoc tight;
        tight.Make("keywords-tight");
        ASSERT_TRUE(tight.Made()) << "Ghostscript made no keywords-tight.pdf";
        PutText(cab, kKeyFind, "SpiderMonkey");
        VqASCabPutBool(cab, kKeyMatchAll, c.exact);
        KeywordLinksController engine(cab);
        engine.CreateAll();

        std::vector<vq::pagetext::PageText::Word> words;
        for (const PageWord& w : ReadPageWords(tight.pd, 0))
            words.push_back({w.text + (w.blankAfter ? " " : ""), w.quad});
        vq::pagetext::PageText text;
        // The page text and the keyword are prepared with the same flag, so that they can be
        // compared.
        text.Build(words, false);
        const std::string prepared = vq::pagetext::PrepareFindText("SpiderMonkey", false);
        int found = 0;
        for (ASInt32 from = 0, first = 0, last = 0; text.Find(prepared, c.exact, true, from, first, last);
             from = last + 1)
            ++found;

        const std::string saved = tight.Save("tight.pdf");
        const QpdfObjects q(saved);
        const auto page = q.Entries("\"" + q.PageRefs().at(0) + "\"");
        ASSERT_TRUE(page.count("/Annots"));
        const std::string list = q.Resolved(page.at("/Annots"));
        std::vector<std::string> under;
        for (std::size_t i = 0; (i = list.find('"', i)) != std::string::npos;) {
            const std::size_t end = list.find('"', i + 1);
            const std::vector<double> r = Numbers(q.Entries(list.substr(i, end - i + 1)).at("/Rect"));
            i = end + 1;
            ASSERT_EQ(r.size(), 4u);
            // With the middle of a word as the test, a link that reaches slightly into the next
            // line still lists only its own word.
            under.push_back(WordsInside(saved, 1, r[0], r[1], r[2], r[3]));
        }
        EXPECT_EQ(under, c.under);
        EXPECT_EQ(static_cast<int>(under.size()), found) << "one link an occurrence Find finds";
    }
    State().activePDDoc = State().viewPDDoc = doc.pd;
}

// A second Create All finds the same occurrences under the first run's
// links: a link laid over them would take their clicks.
TEST_F(KeywordLinks, CreateAllMakesNoLinkOverALinkAlreadyThere)
{
    // The same controller runs twice with unchanged settings, so the second run meets exactly the
    // places where the first one put its links.
    PutText(cab, kKeyFind, "Chapter Two");
    VqASCabPutBool(cab, kKeyMatchAll, 1);
    VqASCabPutInt(cab, kKeyActionType, kActionGoTo);
    VqASCabPutInt(cab, kKeyActionPage, 6);
    // Counts the annotations of all pages. A first total of 5 also shows that the document brought
    // none of its own.
    const auto links = [&] {
        ASInt32 n = 0;
        for (ASInt32 p = 0; p < VqPDDocGetNumPages(doc.pd); ++p) {
            const PDPage page = VqPDDocAcquirePage(doc.pd, p);
            n += VqPDPageGetNumAnnots(page);
            VqPDPageRelease(page);
        }
        return n;
    };
    KeywordLinksController engine(cab);
    engine.CreateAll();
    ASSERT_EQ(links(), 5);
    engine.CreateAll();
    EXPECT_EQ(links(), 5);
}

// An occurrence belongs to the document it was found in. Using its page and rectangle in another
// document would put a link in an unrelated place.
TEST_F(KeywordLinks, CreateIsRefusedAfterTheActiveDocumentChanged)
{
    PutText(cab, kKeyFind, "Chapter Two");
    KeywordLinksController engine(cab);
    ASSERT_TRUE(engine.FindNext());
    ASSERT_TRUE(engine.CanCreate());

    // Another document becomes the active one.
    LinksDoc other;
    other.Make("links");
    ASSERT_TRUE(other.Made());
    const ASInt32 before = VqPDPageGetNumAnnots(other.page);
    // Switches the active document behind the controller's back, between finding and creating.
    State().activeDoc = SecondDoc();
    State().docPDDocs[SecondDoc()] = other.pd;
    EXPECT_FALSE(engine.Create());
    EXPECT_FALSE(engine.CanCreate()) << "the occurrence is forgotten";
    // The count on the other document's page shows that the refusal came before anything was
    // added.
    EXPECT_EQ(VqPDPageGetNumAnnots(other.page), before);

    // Nothing found: the note, and the search starts over at its page.
    PutText(cab, kKeyFind, "absent");
    State().log.clear();
    EXPECT_FALSE(engine.FindNext());
    // The size is asked first, so a missing note gives a failed comparison instead of a read past
    // the end of an empty list.
    EXPECT_EQ(LogFrom("alert").size() >= 1 ? LogFrom("alert")[0] : "",
              "alert Your keyword or phrase was not found in the document. No links were created.");
}

// The steps share one cab and build on each other: the empty cab gives the defaults, then values
// are saved, removed and set anew.
TEST_F(KeywordLinks, SettingsOfTheWindowWithTheirDefaultsLimitsAndColours)
{
    const KeywordFields empty = LoadKeywordFields(cab);
    EXPECT_EQ(empty.find, "");
    EXPECT_EQ(empty.actionType, kActionNone);
    EXPECT_EQ(empty.styleType, 0);
    EXPECT_EQ(empty.zoom, 100);
    EXPECT_EQ(empty.color, (RgbColor{0, 0, 0}));
    EXPECT_EQ(DestinationText(cab), "No action");

    KeywordFields f;
    // Longer than the window allows, so saving must cut it to kMaxFindChars.
    f.find = std::string(300, 'k');
    f.styleType = 1;
    f.width = 2;
    f.color = {255, 0, 0};
    SaveKeywordFields(cab, f);
    EXPECT_EQ(std::string(VqASCabGetString(cab, kKeyFind)).size(), kMaxFindChars);
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, kKeyColorValue[0], 0), 1.0);
    f.styleType = 0;
    // Saving an invisible style must also remove the width, style and colour keys left from the
    // visible one, not merely stop writing them.
    SaveKeywordFields(cab, f);
    for (const char* key : {kKeyStyleWidth, kKeyStyleStyle, kKeyColorSpace, kKeyColorValue[0], kKeyColorValue[3]})
        EXPECT_FALSE(VqASCabKnown(cab, key)) << key;

    // 0 means no zoom was given and becomes 100. Other values are held between 12.5 and 1600 per
    // cent: 5 is raised, 5000 lowered and 150 kept.
    EXPECT_EQ(ClampKeywordZoom(0), 100);
    EXPECT_EQ(ClampKeywordZoom(5), 12.5);
    EXPECT_EQ(ClampKeywordZoom(5000), 1600);
    EXPECT_EQ(ClampKeywordZoom(150), 150);

    // Colour space 2 is CMYK. Only cyan is set, as the colour values were removed above, so the
    // others count as 0: full cyan takes all the red away and leaves (0, 255, 255).
    VqASCabPutInt(cab, kKeyColorSpace, 2);
    VqASCabPutDouble(cab, kKeyColorValue[0], 1.0);
    EXPECT_EQ(ColorFromCab(cab, false), (RgbColor{0, 255, 255})) << "CMYK cyan";

    // The rows run in order on one cab. The page set in the first row is still there in the third,
    // once the name is switched off, which is where its "Page: 7" comes from.
    struct Dest {
        const char* name;
        std::function<void()> set;
        const char* text;
    } dests[] = {
        {"page", [&] { VqASCabPutInt(cab, kKeyActionType, 0); VqASCabPutInt(cab, kKeyActionPage, 6); },
         "Go to Page 7"},
        {"name", [&] { VqASCabPutBool(cab, kKeyNamedDest, 1); PutText(cab, kKeyActionName, "c7"); }, "Go to Dest 'c7'"},
        {"other file without a path", [&] { VqASCabPutInt(cab, kKeyActionType, 1); VqASCabPutBool(cab, kKeyNamedDest, 0); },
         "Open file 'Undefined'; Page: 7"},
        {"web", [&] { VqASCabPutInt(cab, kKeyActionType, 2); PutText(cab, kKeyUrl, "https://a.b"); },
         "Open URL 'https://a.b'"},
        {"next", [&] { VqASCabPutInt(cab, kKeyActionType, 3); }, "Go to next instance"},
    };
    for (const Dest& d : dests) {
        SCOPED_TRACE(d.name);
        d.set();
        EXPECT_EQ(DestinationText(cab), d.text);
    }
}

// The dialogs are replaced by functions with fixed answers, so the choices run without a window.
TEST_F(KeywordLinks, ActionChoicesStoreTheAnswersAndACancelStoresNothing)
{
    int opened = 0;
    ActionDialogs dialogs;
    dialogs.goTo = [&](ASCab, int pages, GoToAnswer& a) {
        ++opened;
        EXPECT_EQ(pages, 8);
        // The dialog counts pages from 1 and the cab from 0, so this answer is stored as 6.
        a.page = 7;
        return true;
    };
    // Empty text is a cancelled file choice. The dialog after it would agree, so the GoToR choice
    // can only fail because of the file.
    dialogs.chooseFile = [](const std::string&) { return std::string(); };
    dialogs.goToR = [](const std::string&, GoToRAnswer&) { return true; };
    dialogs.uri = [](ASCab, UriAnswer&) { return false; };

    ASSERT_TRUE(ChooseKeywordAction(cab, kActionGoTo, 8, dialogs));
    EXPECT_EQ(VqASCabGetInt(cab, kKeyActionType, -1), kActionGoTo);
    EXPECT_EQ(VqASCabGetInt(cab, kKeyActionPage, -1), 6);
    EXPECT_EQ(DestinationText(cab), "Go to Page 7");
    EXPECT_FALSE(ChooseKeywordAction(cab, kActionUri, 8, dialogs)) << "the address dialog cancelled";
    EXPECT_FALSE(ChooseKeywordAction(cab, kActionGoToR, 8, dialogs)) << "the file dialog cancelled";
    // The two cancelled choices must leave the earlier GoTo in place, its type included.
    EXPECT_EQ(VqASCabGetInt(cab, kKeyActionType, -1), kActionGoTo);
    EXPECT_FALSE(VqASCabKnown(cab, kKeyDocPath));
    EXPECT_TRUE(ChooseKeywordAction(cab, kActionNextInstance, 8, dialogs));
    EXPECT_EQ(VqASCabGetInt(cab, kKeyActionType, -1), kActionNextInstance);
    // Only the GoTo choice opened the page dialog; next instance has nothing to ask.
    EXPECT_EQ(opened, 1);

    // The address history.
    EXPECT_EQ(SplitStoredUrls("a b "), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitStoredUrls("a b"), (std::vector<std::string>{"a"}));
    std::vector<std::string> list = {"http://b.org/x", "https://a.org"};
    // The list already has an address on this host, compared without regard to case, so nothing is
    // added. The address on a new host below goes to the front.
    AddUrlToList(list, "HTTP://B.org");
    EXPECT_EQ(JoinStoredUrls(list), "http://b.org/x https://a.org ");
    AddUrlToList(list, "ftp://c.org");
    EXPECT_EQ(JoinStoredUrls(list), "ftp://c.org http://b.org/x https://a.org ");
}

// A document of n named destinations "dest001", ... made by Ghostscript.
std::string DestsPdf(const vqtest::TempDir& dir, int n)
{
    const std::string ps = (dir.path() / ("dests" + std::to_string(n) + ".ps")).string();
    const std::string pdf = (dir.path() / ("dests" + std::to_string(n) + ".pdf")).string();
    std::ofstream out(ps);
    out << "%!PS\n/Helvetica findfont 12 scalefont setfont 72 700 moveto (Names) show\n";
    for (int i = 1; i <= n; ++i) {
        char name[16];
        // Three digits with leading zeros make the order of the names the same as the order of the
        // numbers, which the test relies on when it expects a given name at a given index.
        std::snprintf(name, sizeof name, "dest%03d", i);
        out << "[ /Dest /" << name << " /View [/XYZ null null null] /DEST pdfmark\n";
    }
    out << "showpage\n";
    // Closed before Ghostscript starts, so that it reads the whole program and not just what has
    // been written out so far.
    out.close();
    vqtest::CommandOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" + ps + "'");
    return pdf;
}

// The short list holds at most 200 names, with "More..." as an extra last entry when some are left
// out: 250 names give 201 entries, 150 give 150, and none gives an empty list without it.
TEST_F(KeywordLinks, NamedDestinationListsHoldTwoHundredNamesThenMore)
{
    struct Case {
        int names;
        std::size_t listed;
        bool more;
    } cases[] = {{150, 150, false}, {250, 201, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const PDDoc pd = LinksDoc::Open(DestsPdf(doc.dir, c.names));
        ASSERT_NE(pd, nullptr);
        const std::vector<std::string> list = NamedDestChoices(pd);
        EXPECT_EQ(list.size(), c.listed);
        if (!list.empty()) {
            EXPECT_EQ(list.front(), "dest001");
        }
        EXPECT_EQ(!list.empty() && list.back() == "More...", c.more);
        // Only this case has more names than the short list shows. The full list must hold all
        // 250, and dest120 stands at index 119.
        if (c.names == 250) {
            int selected = -1;
            const std::vector<std::string> all = AllNamedDests(pd, "DEST120", &selected);
            EXPECT_EQ(all.size(), 250u);
            EXPECT_EQ(selected, 119) << "found without regard to case";
        }
        VqPDDocClose(pd);
    }
}

// Files of PDF 1.1 keep their names in the catalog's Dests dictionary; a
// name in both places is listed once, as the tree's.
TEST_F(KeywordLinks, NamedDestinationListsReadTheCatalogsDestsToo)
{
    // Names from the tree come first, then those found only in the catalog, each part in
    // alphabetical order. With both present, intro is listed once, among the tree's names. The
    // chapter2 entry also covers a destination wrapped in a dictionary with /D.
    struct Case {
        const char* name;
        const char* names;  // the Names dictionary of the catalog, or ""
        std::vector<std::string> listed;
    } cases[] = {
        {"catalog only", "", {"chapter2", "intro", "zeta"}},
        {"tree and catalog", "/Names << /Dests << /Names [(intro) [3 0 R /Fit] (tree-only) [3 0 R /Fit]] >> >>",
         {"intro", "tree-only", "chapter2", "zeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqtest::PdfBuilder b("%PDF-1.1");
        b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R ") + c.names +
                        " /Dests << /zeta [3 0 R /Fit] /intro [3 0 R /XYZ 0 792 0] /chapter2 << /D [3 0 R /Fit] >> >> >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        b.Section("/Root 1 0 R");
        const std::string path = (doc.dir.path() / "dests11.pdf").string();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before it is opened below.
        std::ofstream(path, std::ios::binary) << b.Bytes();
        const PDDoc pd = LinksDoc::Open(path);
        ASSERT_NE(pd, nullptr);
        EXPECT_EQ(NamedDestChoices(pd), c.listed);
        int selected = -1;
        EXPECT_EQ(AllNamedDests(pd, "ZETA", &selected), c.listed);
        EXPECT_EQ(c.listed[static_cast<std::size_t>(selected)], "zeta");
        VqPDDocClose(pd);
    }
}

TEST_F(KeywordLinks, TheOtherDocumentOfAGoToRDialogIsClosedWithIt)
{
    // Declared outside the block, so that the handle can still be tried after the object that
    // owned the document is gone.
    PDDoc opened = nullptr;
    {
        OtherDocument other;
        ASSERT_TRUE(other.Open(doc.Path()));
        opened = other.Doc();
        EXPECT_EQ(other.PageCount(), 8);
        EXPECT_EQ(VqPDDocGetNumPages(opened), 8);
        // A failed Open also lets go of the document that was open before, so Doc() is null
        // afterwards.
        EXPECT_FALSE(other.Open(doc.Path() + ".missing")) << "a path that opens nothing";
        EXPECT_EQ(other.Doc(), nullptr);
        // Opened once more, so that there is a document left for the end of the block to close.
        ASSERT_TRUE(other.Open(doc.Path()));
        opened = other.Doc();
    }
    // The core throws for a handle that is no longer open, which is how the closing is observed.
    EXPECT_THROW(VqPDDocGetNumPages(opened), CVqException) << "closed when the dialog ended";
}

}  // namespace keywordlinkstest
}  // namespace plugintest
