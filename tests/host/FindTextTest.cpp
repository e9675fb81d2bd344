// The find bar's search over real documents: a file cairo wrote (its fonts
// embedded with their Unicode maps, Greek among them) and small files of
// our own with comments and bookmarks. Options come from the preference
// section the find bar's menu toggles.

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "Libraries/PageText/PageText.h"
#include "host/dialogs/VqAVSelectionServers.h"
#include "host/viewer/CVqAVFindText.h"
#include "host/viewer/CVqAVStatusBar.h"
#include "platform/sys/VqSysText.h"
#include "tests/host/PageViewSupport.h"
#include "tests/support/Bounded.h"

namespace {

using hosttest::PageViewTest;
using Hit = CVqAVFindText::Hit;
using HitKind = CVqAVFindText::HitKind;

// A run that had at least one hit ends with this message, a run without any with kNotFound. The
// tests compare the whole text, so new wording in the program has to be repeated here.
const char* const kFinished = "Velto PDF Professional has finished searching the document.";
const char* const kNotFound =
    "Velto PDF Professional has finished searching the document. The search item was not found.";

// Three pages written by cairo, one line of text each.
std::string CairoPdf(const std::vector<std::string>& lines)
{
    // cairo hands the file over in pieces, so this string has to outlive the surface. A lambda
    // without captures converts to the C function pointer cairo takes, and the string reaches it
    // through the closure pointer.
    std::string bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes, 300, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    for (const std::string& line : lines) {
        // Showing text moves the current point to the end of that text, so the start has to be set
        // again for the next line.
        cairo_move_to(cr, 20, 100);
        cairo_show_text(cr, line.c_str());
        cairo_show_page(cr);
    }
    // The order matters: the context goes first, then finishing the surface writes the rest of the
    // file into bytes. Before that call the PDF is not complete.
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // cairo's font selection keeps fontconfig patterns until its caches go.
    cairo_debug_reset_static_data();
    FcFini();
    return bytes;
}

// Compares one candidate with one find text, with no document or window. The text is first
// prepared under the same options it is then matched with, so both steps agree on them.
TEST(FindTextMatching, OptionsDecideWhatMatches)
{
    struct Case {
        const char* name;
        const char* candidate;
        const char* find;
        bool whole, caseSensitive, matches;
    };
    // "form" is found inside "platform" until whole words are asked for. "  form " loses its outer
    // spaces and matches even with both options on, while "   " leaves nothing to find, and that
    // must match nothing rather than everything.
    const Case cases[] = {
        {"part of a longer word", "Format", "form", false, false, true},
        {"the end of a word", "platform", "form", false, false, true},
        {"whole words need the word", "platform", "form", true, false, false},
        {"whole word without case", "Form", "form", true, false, true},
        {"with case", "Form", "form", true, true, false},
        {"spaces around the find text", "form", "  form ", true, true, true},
        {"a space inside never matches a word", "form", "for m", false, false, false},
        {"Greek capitals find small letters", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82",
         "\xCE\x9B\xCE\x8C\xCE\x93\xCE\x9F\xCE\xA3", true, false, true},
        {"Cyrillic", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0", true, false, true},
        {"an empty candidate", "", "form", false, false, false},
        {"only spaces to find", "form", "   ", false, false, false},
        {"a word ending in a no-break space", "form\xC2\xA0", "form", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVFindOptions o;
        o.wholeWords = c.whole;
        o.caseSensitive = c.caseSensitive;
        EXPECT_EQ(FindTextMatches(c.candidate, PrepareFindText(c.find, o), o), c.matches);
    }
}

// Runs the find over a document in a test window. The options live in the preference section, so
// Set decides what the next search does, and a value stays in force for the later searches of a
// test until it is set again.
class FindTextTest : public PageViewTest {
protected:
    void SetUp() override
    {
        PageViewTest::SetUp();
        app.Preferences().OpenFile((dir.path() / "prefs.cnf").string());
    }
    void TearDown() override
    {
        // The find is reset while the document and the window its last hit belongs to are still
        // there; the base class takes them down next.
        find().Reset();
        PageViewTest::TearDown();
    }
    CVqAVFindText& find() { return app.AppFrame().Find(); }
    void Set(const char* key, bool on)
    {
        vq::hft::VqASCabPutBool(app.Preferences().GetSection(CVqAVFindText::kSection), key, on ? 1 : 0);
    }
    // Runs searches until the end-of-search message; the hits on the way.
    std::vector<Hit> All(const std::string& text, bool forward = true, std::size_t limit = 20)
    {
        // A call of RunSearch gives either one hit or the closing message, so four hits take five
        // calls and the fifth ends the loop. The limit stops a search that goes round without
        // reporting its end; the 20 hits it returns then fail the caller's comparison.
        std::vector<Hit> hits;
        const std::size_t alerts = ui.alerts.size();
        while (hits.size() < limit) {
            find().RunSearch(text, forward);
            // Tested before the hit is taken: the call that raised the message found nothing new,
            // so LastHit would not be a hit of that call.
            if (ui.alerts.size() > alerts)
                break;
            hits.push_back(find().LastHit());
        }
        return hits;
    }
    // Pixels of the first page that differ from its flat colour: the
    // renderer of the tests paints a page in one colour, so any other is an
    // inverted mark.
    int Marks(CVqAVPageView& view)
    {
        window.Fire(CVqAVPageView::kRepaintTimer);
        window.Paint();
        const PageViewPage* r = view.Record(0);
        const AVDevPoint scroll = view.GetScrollPosition();
        // Page positions count from the start of the scrolled area, so the scroll offset is taken
        // off to get window pixels. The ground colour is read one pixel in and one down from the
        // page's corner, which holds as long as no mark covers that spot.
        const std::uint32_t ground = window.Pixel(r->x - scroll.x + 1, r->y - scroll.y + 1);
        int count = 0;
        for (int y = 0; y < r->cy; ++y)
            for (int x = 0; x < r->cx; ++x)
                count += window.Pixel(r->x - scroll.x + x, r->y - scroll.y + y) != ground;
        return count;
    }
    // Pages count from 0 and a bookmark has page -1, so hits read "1 Form" or "-1 Chapter alpha".
    // One string lets a test compare place, text and order at once.
    static std::vector<std::string> Texts(const std::vector<Hit>& hits)
    {
        std::vector<std::string> out;
        for (const Hit& h : hits)
            out.push_back(std::to_string(h.page) + " " + h.text);
        return out;
    }
};

TEST_F(FindTextTest, WordsOfACairoFileInOrderThenTheEndOfTheSearch)
{
    CVqAVPageView& view =
        OpenView(CairoPdf({"Format platform", "form Form \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82", "nothing here"}));
    // "form" is part of both words on the first page and of the first two on the second; the third
    // page has none. That makes four hits, and a fifth search that reports the end.
    const std::vector<Hit> hits = All("form");
    EXPECT_EQ(Texts(hits), (std::vector<std::string>{"0 Format", "0 platform", "1 form", "1 Form"}));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts.back(), kFinished);
    EXPECT_EQ(view.GetPageNum(), 0) << "back on the page the run began";
    EXPECT_FALSE(find().Searching()) << "reset after the message";

    Set(CVqAVFindText::kWholeWords, true);
    Set(CVqAVFindText::kCaseSensitive, true);
    EXPECT_EQ(Texts(All("Form")), (std::vector<std::string>{"1 Form"}));

    // Whole words is still on from the lines above; with case ignored the capitals find the small
    // letters of the page.
    Set(CVqAVFindText::kCaseSensitive, false);
    EXPECT_EQ(Texts(All("\xCE\x9B\xCE\x8C\xCE\x93\xCE\x9F\xCE\xA3")),
              (std::vector<std::string>{"1 \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82"}));
    EXPECT_EQ(view.GetPageNum(), 0);

    find().RunSearch("missing", true);
    EXPECT_EQ(ui.alerts.back(), kNotFound);
    const std::size_t alerts = ui.alerts.size();
    // The number of messages is compared, not the last one, because the last one is already
    // kNotFound and would look the same if it came again.
    find().RunSearch("", true);
    EXPECT_EQ(ui.alerts.size(), alerts) << "an empty text does nothing";
}

TEST_F(FindTextTest, TheRunWrapsAroundAndStopsBeforeItsStartPage)
{
    // The run starts on page 1, the second page. Forward it goes on to 2, 3 and 0, backward to 0,
    // 3 and 2, so the same two hits come in opposite order. Page 1 is where the view has to end up
    // again.
    CVqAVPageView& view = OpenView(CairoPdf({"alpha", "beta", "gamma alpha", "delta"}));
    view.GoToPage(1);
    window.Fire(CVqAVPageView::kRepaintTimer);
    const std::vector<Hit> forward = All("alpha");
    EXPECT_EQ(Texts(forward), (std::vector<std::string>{"2 alpha", "0 alpha"}));
    EXPECT_EQ(view.GetPageNum(), 1);
    EXPECT_EQ(Texts(All("alpha", false)), (std::vector<std::string>{"0 alpha", "2 alpha"}));

    // A hit shows its page and highlights the word.
    view.GoToPage(3);
    window.Fire(CVqAVPageView::kRepaintTimer);
    find().RunSearch("gamma", true);
    EXPECT_EQ(find().LastHit().page, 2);
    EXPECT_EQ(view.GetPageNum(), 2);
    EXPECT_NE(find().HitSelection(), nullptr);
}

// A hit names its page by number and its words by place: once the page is
// deleted, the page that took its number must show no mark, whether the
// find keeps the hit itself or hands it to the program's text selection.
TEST_F(FindTextTest, DeletingTheFoundWordsPageLeavesNoMark)
{
    find().RegisterDrawing(true);
    // The round without the server has to come first: the registration is not taken back inside
    // the loop, so any round after it would run with the server too.
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "as the document's text selection" : "as the find's own mark");
        if (server)
            RegisterTextSelectionServer(app);
        CVqAVPageView& view = OpenView(CairoPdf({"Languages of the world", "other words stand here"}),
                                       server ? "selected.pdf" : "own.pdf");
        const auto marks = [&] { return Marks(view); };
        find().RunSearch("Languages", true);
        ASSERT_EQ(find().LastHit().page, 0);
        ASSERT_GT(marks(), 0) << "the hit is marked";
        // Deletes from page 0 to page 0, so the second page moves up to number 0. A mark kept
        // under the old number and word places would now be painted on "other words stand here".
        VqPDDocDeletePages(doc->GetPDDoc(), 0, 0, nullptr, nullptr);
        ASSERT_EQ(view.PageCount(), 1);
        EXPECT_EQ(marks(), 0) << "no mark on the page that is now the first";
        EXPECT_FALSE(find().Searching());
        // This matters in the round with the server, where the hit became the document's text
        // selection, which has to go with its page.
        EXPECT_NE(doc->GetSelectionType(), VqASAtomFromString("Text"));
        app.DocTemplate().CloseAllDocuments();
    }
    find().RegisterDrawing(false);
}

// A search that finds nothing takes the last hit's mark away, whether the
// find kept the mark itself or handed it to the document's text selection.
TEST_F(FindTextTest, ASearchThatFindsNothingTakesTheOldMarkAway)
{
    find().RegisterDrawing(true);
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "as the document's text selection" : "as the find's own mark");
        if (server)
            RegisterTextSelectionServer(app);
        CVqAVPageView& view = OpenView(CairoPdf({"Languages of the world"}), server ? "selected.pdf" : "own.pdf");
        find().RunSearch("Languages", true);
        ASSERT_EQ(find().LastHit().page, 0);
        ASSERT_GT(Marks(view), 0) << "the hit is marked";
        // The one page does not hold this text, so a single call goes through the document and
        // ends with kNotFound. The mark of "Languages" must not stay behind under that message.
        find().RunSearch("missing", true);
        ASSERT_EQ(ui.alerts.back(), kNotFound);
        EXPECT_EQ(Marks(view), 0);
        EXPECT_NE(doc->GetSelectionType(), VqASAtomFromString("Text"));
        app.DocTemplate().CloseAllDocuments();
    }
    find().RegisterDrawing(false);
}

TEST_F(FindTextTest, CommentsOfAPageFollowItsWordsAndBookmarksComeLast)
{
    const std::string text = "BT /F1 12 Tf 72 150 Td (alpha beta) Tj ET";
    vqtest::PdfBuilder b;
    // Page 0 has two words and two comments, page 1 has nothing at all, and one of the two
    // bookmarks matches. The search therefore has to get past an empty page between the comments
    // and the bookmarks.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                "/Resources << /Font << /F1 6 0 R >> >> /Annots [7 0 R 8 0 R] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Stream(5, "", text);
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(7, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (an alpha note) >>");
    // "Notiz alpha" in UTF-16: its zero bytes must not cut it short.
    b.Object(8, "<< /Type /Annot /Subtype /Text /Rect [40 10 60 30] "
                "/Contents <FEFF004E006F00740069007A00200061006C007000680061> >>");
    b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>");
    b.Object(11, "<< /Title (Intro) /Parent 10 0 R /Next 12 0 R >>");
    b.Object(12, "<< /Title <FEFF004300680061007000740065007200200061006C007000680061> /Parent 10 0 R /Prev 11 0 R >>");
    b.Section("/Root 1 0 R");
    OpenView(b.Bytes(), "comments.pdf");

    EXPECT_EQ(Texts(All("alpha")), (std::vector<std::string>{"0 alpha"})) << "words only by default";
    Set(CVqAVFindText::kIncludeComments, true);
    Set(CVqAVFindText::kIncludeBookmarks, true);
    // The words of the page come first, then its comments in the order of the Annots array, then
    // the bookmarks after the last page. "Intro" does not hold the text and is passed over.
    const std::vector<Hit> hits = All("alpha");
    EXPECT_EQ(Texts(hits), (std::vector<std::string>{"0 alpha", "0 an alpha note", "0 Notiz alpha",
                                                     "-1 Chapter alpha"}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[1].kind, HitKind::Comment);
    EXPECT_EQ(hits[3].kind, HitKind::Bookmark);
    EXPECT_EQ(ui.alerts.back(), kFinished);
    // The bookmark hit and the closing message came after the comments, so this also shows that
    // neither takes the focus away again.
    CosObj focus{};
    EXPECT_TRUE(doc->GetPageView()->GetFocusAnnot(&focus)) << "a comment found takes the focus";

    // The page reads "alpha beta" and the other comment ends at "alpha", so the phrase fits one
    // comment only.
    EXPECT_EQ(Texts(All("alpha note")), (std::vector<std::string>{"0 an alpha note"}))
        << "a text with a space can match a comment";
    // Backward too a page's words come before its comments.
    EXPECT_EQ(Texts(All("alpha", false)), (std::vector<std::string>{"0 alpha", "0 Notiz alpha", "0 an alpha note",
                                                                      "-1 Chapter alpha"}));
}

// A page set in Helvetica by lines: phrases run across spaces, line ends
// and a word hyphenated at a line's end, as a copy of the page reads them.
TEST_F(FindTextTest, PhrasesAreFoundAcrossWordsLinesAndHyphens)
{
    // Three lines, 16 points apart. The first break falls between two words, the second inside
    // "information", and "well-known" has its hyphen in the middle of a line, where it belongs to
    // the word.
    const std::string text = "BT /F1 12 Tf 72 170 Td (See page 500 of the) Tj 0 -16 Td (quarterly figures on infor-) Tj "
                             "0 -16 Td (mation and the well-known FIGURES.) Tj ET";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
                "/Resources << /Font << /F1 6 0 R >> >> >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
                "/Resources << /Font << /F1 6 0 R >> >> >>");
    b.Stream(5, "", text);
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    OpenView(b.Bytes(), "phrases.pdf");

    struct Case {
        const char* name;
        const char* find;
        bool whole, caseSensitive;
        std::vector<std::string> hits;  // on the first page; the second holds the same
    };
    // A hit reports the whole words it touches: "age 50" gives "page 500" and "-mation and" gives
    // "information and", with the broken word joined and its hyphen gone. With whole words on "age
    // 50" finds nothing, while the full stop in "FIGURES." does not prevent a match.
    const Case cases[] = {
        {"across a space", "page 500", false, false, {"page 500"}},
        {"runs of spaces read as one", "  page   500 ", false, false, {"page 500"}},
        {"across a line end", "the quarterly figures", false, false, {"the quarterly figures"}},
        {"across a hyphenated line end", "information", false, false, {"information"}},
        {"across a hyphenated line end with its hyphen", "infor-mation", false, false, {"information"}},
        {"whole words across a hyphenated line end", "infor-mation", true, false, {"information"}},
        {"the part after a hyphenated line end", "-mation and", false, false, {"information and"}},
        {"a hyphen inside a line stays", "well-known", false, false, {"well-known"}},
        {"without case", "FIGURES", false, false, {"figures", "FIGURES."}},
        {"with case", "FIGURES", false, true, {"FIGURES."}},
        {"parts of words", "age 50", false, false, {"page 500"}},
        {"whole words refuse parts", "age 50", true, false, {}},
        {"whole words across lines", "of the quarterly", true, false, {"of the quarterly"}},
        {"whole words before punctuation", "figures", true, false, {"figures", "FIGURES."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are set for each case, because the preferences still hold the values of the
        // case before.
        Set(CVqAVFindText::kWholeWords, c.whole);
        Set(CVqAVFindText::kCaseSensitive, c.caseSensitive);
        std::vector<std::string> expected;
        for (int page = 0; page < 2; ++page)
            for (const std::string& h : c.hits)
                expected.push_back(std::to_string(page) + " " + h);
        const std::vector<Hit> hits = All(c.find);
        EXPECT_EQ(Texts(hits), expected);
        if (!hits.empty()) {
            // The selection holds every word of the phrase.
            std::u16string selected;
            // All ran on to the closing message, which resets the find, so one more search brings
            // back the first hit, the one c.hits[0] describes.
            find().RunSearch(c.find, true);
            ASSERT_NE(find().HitSelection(), nullptr);
            ASSERT_TRUE(vq::pagetext::SelectionCopyText(find().HitSelection(), selected));
            std::string utf8;
            ASSERT_TRUE(vq::sys::Utf16ToUtf8(selected, utf8));
            // The copy keeps line ends and a hyphen at one.
            for (std::size_t at; (at = utf8.find("-\n")) != std::string::npos;)
                utf8.erase(at, 2);
            // This has to follow the loop above, which needs the line ends to spot a broken word.
            // "infor-\nmation" is "information" by now, and here "the\nquarterly" becomes "the
            // quarterly".
            std::replace(utf8.begin(), utf8.end(), '\n', ' ');
            EXPECT_NE(vq::sys::FoldCase(utf8).find(vq::sys::FoldCase(c.hits[0])), std::string::npos) << utf8;
            find().Reset();
        }
    }
    // Backward the hits come in the other order.
    Set(CVqAVFindText::kWholeWords, false);
    // With two pages both directions visit page 0 and then page 1, so going backward shows in the
    // order within a page.
    Set(CVqAVFindText::kCaseSensitive, false);
    EXPECT_EQ(Texts(All("figures", false)),
              (std::vector<std::string>{"0 FIGURES.", "0 figures", "1 FIGURES.", "1 figures"}));
}

// What a hit highlights of its words: of "trees." only "trees", of
// "trace" only "ace", and of a word broken at a line's end both parts.
TEST_F(FindTextTest, AHitHighlightsOnlyWhatItMatchesOfItsWords)
{
    const std::string text =
        "BT /F1 20 Tf 20 150 Td (trace trees.) Tj 0 -40 Td (a mixed-) Tj 0 -40 Td (mode run) Tj ET";
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.Stream(4, "", text);
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    OpenView(b.Bytes(), "highlight.pdf");
    Set(CVqAVFindText::kWholeWords, false);
    Set(CVqAVFindText::kCaseSensitive, false);
    // The boxes a hit highlights, left to right in points.
    const auto boxes = [&](const std::string& what) {
        find().RunSearch(what, true);
        std::vector<ASFixedRect> out;
        if (PDTextSelect hit = find().HitSelection())
            VqPDTextSelectEnumQuads(
                hit,
                [](void* data, ASInt32, ASFixedQuad q) -> ASBool {
                    // The top left and bottom right corners are enough for a box because the text
                    // is upright. They go in as left, top, right and bottom.
                    static_cast<std::vector<ASFixedRect>*>(data)->push_back({q.tl.h, q.tl.v, q.br.h, q.br.v});
                    // A nonzero answer asks for the next quad. With 0 the enumeration would stop
                    // at the first, and a word broken over two lines would give one box.
                    return 1;
                },
                &out);
        // The boxes are copied out by now, so the hit can go. Without the reset the next call
        // could carry on from this hit instead of starting a new run.
        find().Reset();
        return out;
    };
    // ASFixed keeps 16 bits for the fraction, so 65536 stands for one point.
    const auto points = [](ASFixed f) { return f / 65536.0; };
    const std::vector<ASFixedRect> word = boxes("trees."), part = boxes("trees"), inner = boxes("ace");
    ASSERT_EQ(word.size(), 1u);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_DOUBLE_EQ(points(part[0].left), points(word[0].left));
    // Helvetica's period is 5.56 points wide at 20 points.
    EXPECT_NEAR(points(word[0].right) - points(part[0].right), 5.56, 0.1);
    ASSERT_EQ(inner.size(), 1u);
    const std::vector<ASFixedRect> trace = boxes("trace");
    ASSERT_EQ(trace.size(), 1u);
    // At 20 points Helvetica's t is 5.56 points wide and its r 6.66, so "ace" begins 12.22 points
    // to the right of "trace".
    EXPECT_NEAR(points(inner[0].left) - points(trace[0].left), 5.56 + 6.66, 0.1) << "after t and r";
    EXPECT_DOUBLE_EQ(points(inner[0].right), points(trace[0].right));
    for (const char* broken : {"mixed-mode", "mixedmode"}) {
        SCOPED_TRACE(broken);
        const std::vector<ASFixedRect> both = boxes(broken);
        ASSERT_EQ(both.size(), 2u) << "both lines";
        // Heights grow upward on a PDF page. The baselines of the two parts are at 110 and 70, so
        // the first part has the greater top.
        EXPECT_GT(points(both[0].top), points(both[1].top));
    }
}

TEST_F(FindTextTest, AnOutlineThatLoopsEndsTheWalk)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.Object(10, "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>");
    // Entry 11 leads to 12 both as its next and as its child, and 12 leads back to 11, so
    // following the links comes to no end.
    b.Object(11, "<< /Title (one) /Parent 10 0 R /Next 12 0 R /First 12 0 R >>");
    b.Object(12, "<< /Title (two) /Parent 11 0 R /Next 11 0 R >>");
    b.Section("/Root 1 0 R");
    OpenView(b.Bytes(), "loop.pdf");
    Set(CVqAVFindText::kIncludeBookmarks, true);
    // The loop must be seen when an entry comes round again, not after the
    // walk's step limit, which would freeze the window for seconds.
    const long long cpu0 = vqtest::ThreadCpuMilliseconds();
    EXPECT_EQ(Texts(All("missing")), std::vector<std::string>{});
    EXPECT_EQ(ui.alerts.back(), kNotFound);
    // Entry 12 can be reached in two ways, yet it has to count as one hit.
    EXPECT_EQ(Texts(All("two")).size(), 1u);
    // Measures the CPU time of this thread, so a busy machine does not fail the test. The one
    // second covers both searches above.
    EXPECT_LT(vqtest::ThreadCpuMilliseconds() - cpu0, 1000);
}

TEST_F(FindTextTest, TheFindCommandsShowTheBoxToggleOptionsAndNeedADocument)
{
    CVqAVCommandTable& t = app.AppFrame().Commands();
    EXPECT_FALSE(t.Update(kCmdFind).enabled);
    OpenView(CairoPdf({"Format platform"}));
    EXPECT_TRUE(t.Update(kCmdFind).enabled);
    EXPECT_FALSE(t.Update(kCmdFindNext).enabled) << "no window, no text";
    EXPECT_FALSE(t.Update(kCmdFindWholeWords).checked);
    // The command changes the stored option, and the check mark and ReadOptions both follow it.
    // The second run of the command puts it back.
    t.Execute(kCmdFindWholeWords);
    EXPECT_TRUE(t.Update(kCmdFindWholeWords).checked);
    EXPECT_TRUE(find().ReadOptions().wholeWords);
    t.Execute(kCmdFindWholeWords);
    EXPECT_FALSE(find().ReadOptions().wholeWords);
}

}  // namespace
