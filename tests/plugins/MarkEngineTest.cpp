// The mark engine: page ranges, dynamic text and Bates numbers, settings
// cabs, and whole runs over a ten-page document read back by outside tools.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CPageRangeList.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"
#include "tests/plugins/MarkFixture.h"

namespace plugintest {
namespace {

using namespace vq::hft;
using marks::CBatesMarkEngine;

// The ranges of a list as "1-3 7-7".
std::string RangesText(const marks::CPageRangeList& list)
{
    // Ranges keep their direction, so a descending one reads "10-5"; an empty list gives an empty
    // string.
    std::string out;
    for (ASInt32 i = 0; i < list.GetCount(); ++i)
        out += (i ? " " : "") + std::to_string(list.GetAt(i)->GetFirst()) + "-" +
               std::to_string(list.GetAt(i)->GetLast());
    return out;
}

// Every page has one content stream and refers to font object 20, so these pages are used together
// with kBodyFont, which supplies it.
MarkPages TenPages()
{
    MarkPages pages;
    for (int k = 1; k <= 10; ++k)
        pages.push_back({"BT /F1 10 Tf 72 700 Td (Body " + std::to_string(k) + ") Tj ET",
                         "/Resources << /Font << /F1 20 0 R >> >>"});
    return pages;
}
const std::vector<std::pair<int, std::string>> kBodyFont = {
    {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};

// The one-based pages whose Contents gained a stream.
std::vector<int> MarkedPages(MarkDoc& doc)
{
    std::vector<int> marked;
    // Made for TenPages documents: their pages start with one stream, so a second one is the mark.
    // The result is one-based although the loop is not.
    for (ASInt32 i = 0; i < 10; ++i)
        if (doc.Streams(i).size() > 1)
            marked.push_back(i + 1);
    return marked;
}

// A progress that says cancel once a value has been set `after` times.
class CancellingProgress : public marks::CMarkProgress {
public:
    // The count is of SetValue calls, not of the values passed. With 2, the engine is told to stop
    // once two pages have been reported.
    explicit CancellingProgress(int after) : mAfter(after) {}
    void Begin(ASInt32) override { log += "begin "; }
    void SetText(const std::string& text) override { log += "text " + text + " "; }
    void SetValue(ASInt32 value) override
    {
        log += std::to_string(value) + " ";
        ++mSet;
    }
    bool IsCancelled() override { return mSet >= mAfter; }
    void End() override { log += "end"; }
    // The calls in the order they came, so a single string comparison checks their sequence as
    // well as their values.
    std::string log;

private:
    int mAfter;
    int mSet = 0;
};

// The Bates counter and the last error text outlive an engine, so they are reset to keep one test
// from starting with another's numbers or message.
class MarkEngine : public MarkTest {
protected:
    void SetUp() override
    {
        MarkTest::SetUp();
        marks::Bates() = marks::BatesState{};
        marks::ClearLastErrorText();
    }
    void TearDown() override
    {
        // Gives the real clock back even when a test stopped at a failed assertion before its end.
        marks::SetDynamicTextClock(nullptr);
        marks::Bates() = marks::BatesState{};
        MarkTest::TearDown();
    }
};

// Covers parsing of typed ranges first, then the setters behind the other page choices. Page
// numbers are one-based throughout, except in ContainsPage.
TEST_F(MarkEngine, PageRangesParseAndRefuseWithTheirMessages)
{
    // A filter after a range keeps the range's direction: "9-2 even" gives 8, 6, 4, 2.
    struct Case {
        const char* text;
        bool ok;
        const char* ranges;
        const char* message;
    } cases[] = {
        {"1-3,7", true, "1-3 7-7", ""},
        {"even", true, "2-2 4-4 6-6 8-8 10-10", ""},
        {"odd", true, "1-1 3-3 5-5 7-7 9-9", ""},
        {"2-9 odd", true, "3-3 5-5 7-7 9-9", ""},
        {"9-2 even", true, "8-8 6-6 4-4 2-2", ""},
        {"10-5", true, "10-5", ""},
        {"0", false, "", "The start page 0 must be a number."},
        {"11", false, "", "The start page 11 is greater than the number of pages in the document."},
        {"3-12", false, "", "The end page 12 is greater than the number of pages in the document."},
        {"1,,3", false, "1-1", ""},
        {"x,2", false, "", "The start page x must be a number."},
        {" 4 - 6 ", true, "4-6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        marks::CPageRangeList list(10);
        EXPECT_EQ(list.ParseRanges(c.text), c.ok);
        // Ranges read before an error stay in the list: "1,,3" is refused but leaves 1-1, and with
        // no message. A caller has to go by the result, not by an empty list or message.
        EXPECT_EQ(RangesText(list), c.ranges);
        EXPECT_EQ(list.GetMessage(), c.message);
    }
    marks::CPageRangeList reversed(10);
    ASSERT_TRUE(reversed.ParseRanges("10-5"));
    // ContainsPage takes a zero-based index, so pages 5 to 10 are 4 to 9, and a descending range
    // contains the same pages as an ascending one.
    for (ASInt32 i = 0; i < 10; ++i)
        EXPECT_EQ(reversed.ContainsPage(i), i >= 4 && i <= 9) << i;

    marks::CPageRangeList every(10);
    // Starts at page 3 and steps by 4: 3, 7, and then 11, which is past the end of ten pages.
    EXPECT_TRUE(every.SetEvery(3, 4));
    EXPECT_EQ(RangesText(every), "3-3 7-7");
    EXPECT_FALSE(every.SetEvery(11, 1));
    EXPECT_EQ(every.GetMessage(), "The start page 11 is greater than the number of pages in the document.");

    // By index: all pages, odd, even, first, last, none. The loop goes one further, to 6, which
    // has to be refused.
    const char* stampOn[] = {"1-10", "1-1 3-3 5-5 7-7 9-9", "2-2 4-4 6-6 8-8 10-10", "1-1", "10-10", ""};
    for (ASInt32 choice = 0; choice <= 6; ++choice) {
        SCOPED_TRACE(choice);
        // A new list already covers the whole document, which is why a refused choice reads
        // "1-10".
        marks::CPageRangeList list(10);
        EXPECT_EQ(list.SetStampOn(choice), choice <= 5);
        EXPECT_EQ(RangesText(list), choice <= 5 ? stampOn[choice] : "1-10") << "a refused choice keeps the list";
    }
    marks::CPageRangeList single(10);
    EXPECT_FALSE(single.SetSingleRange(0, 3));
    EXPECT_EQ(single.GetMessage(), "The start page must be greater than or equal to one.");
    EXPECT_FALSE(single.SetSingleRange(2, -1));
    // The two spaces after "page" belong to the message, which is compared exactly.
    EXPECT_EQ(single.GetMessage(), "The end page  must be greater than or equal to one.");
}

std::time_t FixedClock() { return 1700000000; }  // 2023-11-14 22:13:20 UTC

// Checks each token against a document with a known name, title and time, then the helpers that
// look for tokens, and last the Roman numerals.
TEST_F(MarkEngine, DynamicTextExpandsEachTokenOnce)
{
    vqtest::TempDir dir("vq-dynamic");
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // The title contains its own token, so expanding the result a second time would change it and
    // fail the case below.
    b.Object(4, "<< /Title (x $PDInfoTitle y) >>");
    b.Section("/Root 1 0 R /Info 4 0 R");
    const std::string path = dir.write("a b.pdf", b.Bytes()).string();
    marks::CBPDoc named;
    ASSERT_TRUE(named.OpenFile(path.c_str()));

    marks::BatesState& s = marks::Bates();
    // The shared state holds just the handle; named owns the document and has to stay open while
    // the state points to it.
    s.currentDoc = named.GetPDDoc();
    s.totalPages = 10;
    const char* tz = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string oldTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    // setenv alone need not reach the C library's time functions; tzset makes them read the new
    // zone.
    tzset();
    marks::SetDynamicTextClock(&FixedClock);
    // A token without its closing bracket, or with nothing between the brackets, stays as typed
    // while later tokens are still expanded. An overlong number is cut to its first nine digits.
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Page $PageNo[5] of $TotalPages", "Page 5 of 10"},
        {"Page $PageNo[5 of $TotalPages", "Page $PageNo[5 of 10"},
        {"Page $PageNo[] end", "Page $PageNo[] end"},
        {"$PageNo[1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
         "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
         "111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111]",
         "111111111"},
        {"$PDInfoTitle", "x $PDInfoTitle y"},
        {"$FileName", "a b.pdf"},
        {"$Day.$Month.$Year $Hour:$Min:$Sec", "14.11.23 22:13:20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(marks::ExpandDynamicTextTokens(c.text), c.expanded);
    }
    EXPECT_EQ(marks::GetDynamicTextValue(7), path);
    // A number that stands for no token gives an empty text.
    EXPECT_EQ(marks::GetDynamicTextValue(20), "");
    // Cleared before the last expansion: without a document, the file name and title tokens vanish
    // and do not stay as typed.
    s.currentDoc = nullptr;
    EXPECT_EQ(marks::ExpandDynamicTextTokens("[$FileName][$PDInfoTitle]"), "[][]");
    if (tz)
        setenv("TZ", oldTz.c_str(), 1);
    else
        unsetenv("TZ");
    // Needed again after the variable is put back, so that later tests run in the machine's own
    // zone.
    tzset();

    EXPECT_TRUE(marks::HasPageNumberToken("a $BatchPageNo[1]"));
    // The total is the same on every page, so it does not count as a page number token.
    EXPECT_FALSE(marks::HasPageNumberToken("$TotalPages"));
    EXPECT_TRUE(marks::HasBatchTotalToken("$BatesTotalPages"));
    EXPECT_TRUE(marks::HasBatesToken("$BatesNo[3]"));
    // An underscore multiplies the letter before it by 1,000: "mv_" is 5,000 less 1,000, which is
    // 4,000. Numbers outside 1 to 3,999,999 give an empty text.
    struct Roman {
        ASInt32 n;
        const char* text;
    } romans[] = {{4, "iv"}, {1994, "mcmxciv"}, {4000, "mv_"}, {3999999, "m_m_m_c_m_x_c_mx_cmxcix"}, {4000000, ""}, {0, ""}};
    for (const Roman& r : romans) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(marks::FormatRoman(r.n), r.text);
    }
}

// Runs Bates numbering as the Bates command does and answers each page's
// mark text, "" for a page left alone.
std::vector<std::string> RunBates(MarkDoc& doc, ASCab cab)
{
    // The engine works on the caller's cab, so settings changed between two runs take effect in
    // the next one.
    CBatesMarkEngine engine(cab);
    // Sets up the numbering for this run and so has to come before ApplyToDocument.
    engine.BeginBatesRun(doc.pd);
    EXPECT_TRUE(engine.ApplyToDocument(doc.pd, false)) << engine.GetErrorText();
    std::vector<std::string> texts;
    // Takes the first string shown with Tj, up to its first closing parenthesis, so the numbers
    // tested must not contain one.
    static const std::regex shown(R"(\(([^)]*)\) Tj)");
    for (ASInt32 i = 0; i < vq::hft::VqPDDocGetNumPages(doc.pd); ++i) {
        // Kept in a variable because the match refers to the text of the last stream, which must
        // live until the match has been read.
        const auto streams = doc.Streams(i);
        std::smatch m;
        texts.push_back(streams.size() > 1 && std::regex_search(streams.back(), m, shown) ? m[1].str() : "");
    }
    return texts;
}

TEST_F(MarkEngine, BatesNumbersFollowTheStartAndTheCounter)
{
    marks::CSettingsCab cab;
    VqASCabPutInt(cab.Get(), "kOpacityS", 100);
    VqASCabPutBool(cab.Get(), "kOverlay", 1);
    cab.PutString("kPrefix", "ABC");
    // The zeros set the width as well as the start: six digits are kept for the numbers that
    // follow.
    cab.PutString("kStartAt", "000001");
    cab.PutString("kSuffix", "X");
    {
        MarkDoc first(MarkPages{{""}, {""}, {""}});
        EXPECT_EQ(RunBates(first, cab.Get()), (std::vector<std::string>{"ABC000001X", "ABC000002X", "ABC000003X"}));
        // With kCounter on, the start number is passed over and the run goes on after the last
        // number used, 3. The count survives from one document and engine to the next.
        VqASCabPutBool(cab.Get(), "kCounter", 1);
        MarkDoc second(MarkPages{{""}, {""}, {""}});
        EXPECT_EQ(RunBates(second, cab.Get()), (std::vector<std::string>{"ABC000004X", "ABC000005X", "ABC000006X"}))
            << "the counter carries on";
        // Switched off again, the numbering returns to kStartAt.
        VqASCabPutBool(cab.Get(), "kCounter", 0);
        MarkDoc third(MarkPages{{""}});
        EXPECT_EQ(RunBates(third, cab.Get()), (std::vector<std::string>{"ABC000001X"}));
    }
    cab.PutString("kPrefix", "");
    cab.PutString("kSuffix", "");
    // A start of 0 begins at 1. "7" has no padding, so it grows to two digits at 10, while "0099"
    // keeps four digits on its way to 0100.
    struct Start {
        const char* start;
        std::vector<std::string> numbers;
    } starts[] = {{"0", {"1", "2", "3", "4"}}, {"7", {"7", "8", "9", "10"}}, {"0099", {"0099", "0100", "0101", "0102"}}};
    for (const Start& s : starts) {
        SCOPED_TRACE(s.start);
        cab.PutString("kStartAt", s.start);
        MarkDoc doc(MarkPages{{""}, {""}, {""}, {""}});
        EXPECT_EQ(RunBates(doc, cab.Get()), s.numbers);
    }
    cab.PutString("kStartAt", "1");
    // kPages 1 selects the ranges written in kPagesE. Numbers are given to the selected pages
    // alone, so page 3 gets 1.
    VqASCabPutInt(cab.Get(), "kPages", 1);
    cab.PutString("kPagesE", "3-5");
    MarkDoc ranged(MarkPages{{""}, {""}, {""}, {""}, {""}});
    EXPECT_EQ(RunBates(ranged, cab.Get()), (std::vector<std::string>{"", "", "1", "2", "3"}))
        << "the first selected page carries the start number";
}

// Changes one group of settings at a time on an engine with an otherwise empty cab. The page
// choices are judged by the marked pages, the rest by what Prepare sets up.
TEST_F(MarkEngine, SettingsChooseThePagesThePlaceAndTheLook)
{
    struct StampOn {
        ASInt32 choice;
        std::vector<int> pages;
    } stampOn[] = {{0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {1, {1, 3, 5, 7, 9}}, {2, {2, 4, 6, 8, 10}},
                   {3, {1}}, {4, {10}}, {5, {}}};
    for (const StampOn& c : stampOn) {
        SCOPED_TRACE(c.choice);
        MarkDoc doc(TenPages(), "", kBodyFont);
        CBatesMarkEngine engine;
        VqASCabPutInt(engine.GetCab(), "kStampOnC", c.choice);
        EXPECT_TRUE(engine.ApplyToDocument(doc.pd, false));
        EXPECT_EQ(MarkedPages(doc), c.pages);
    }
    {
        SCOPED_TRACE("an unknown choice fails with the page-range message");
        MarkDoc doc(TenPages(), "", kBodyFont);
        CBatesMarkEngine engine;
        VqASCabPutInt(engine.GetCab(), "kStampOnC", 6);
        EXPECT_FALSE(engine.ApplyToDocument(doc.pd, false));
        // Nothing follows the colon, as the page list has no message of its own for an unknown
        // choice.
        EXPECT_EQ(marks::GetLastErrorText(), "Cannot set the selected page range: ");
        EXPECT_TRUE(MarkedPages(doc).empty());
    }
    {
        SCOPED_TRACE("every 4th page from page 3");
        MarkDoc doc(TenPages(), "", kBodyFont);
        CBatesMarkEngine engine;
        VqASCabPutInt(engine.GetCab(), "kPages", 2);
        VqASCabPutInt(engine.GetCab(), "kFromPageE", 3);
        // kPages 2 means every so many pages from a first one: 3, then 7; the next would be 11.
        VqASCabPutInt(engine.GetCab(), "kEveryPageE", 4);
        EXPECT_TRUE(engine.ApplyToDocument(doc.pd, false));
        EXPECT_EQ(MarkedPages(doc), (std::vector<int>{3, 7}));
    }
    {
        SCOPED_TRACE("page ranges stored as a text entry");
        MarkDoc doc(TenPages(), "", kBodyFont);
        CBatesMarkEngine engine;
        VqASCabPutInt(engine.GetCab(), "kPages", 1);
        // The ranges are put in as a text object where the other tests use a string; the engine
        // has to read both kinds.
        VqASCabPutText(engine.GetCab(), "kPagesE", VqASTextFromUnicode(u"2,9", kUTF16HostEndian));
        EXPECT_TRUE(engine.ApplyToDocument(doc.pd, false));
        EXPECT_EQ(MarkedPages(doc), (std::vector<int>{2, 9}));
    }
    // Shared by the blocks below, which stop at Prepare and add no marks to it.
    MarkDoc doc(TenPages(), "", kBodyFont);
    // Unit 0 is inches, 1 centimetres and 2 millimetres; 2.54 cm and 25.4 mm are both one inch, or
    // 72 points. An unknown code leaves the number as it is.
    struct Place {
        const char* name;
        ASInt32 unit;
        double horizontal;
        double points;
    } places[] = {{"centimetres", 1, 2.54, 72}, {"inches", 0, 0.5, 36}, {"millimetres", 2, 25.4, 72}, {"code 7 is points", 7, 20, 20}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        CBatesMarkEngine engine;
        VqASCabPutInt(engine.GetCab(), "kUnitC", p.unit);
        VqASCabPutDouble(engine.GetCab(), "kHorizontalS", p.horizontal);
        VqASCabPutInt(engine.GetCab(), "kRotationS", 90);
        ASSERT_TRUE(engine.Prepare(doc.pd));
        EXPECT_NEAR(engine.GetTextState()->hOffset, p.points, 1e-9);
        EXPECT_DOUBLE_EQ(engine.GetTextState()->rotation, 270) << "clockwise 90 is counter-clockwise 270";
    }
    // mode is the text render mode of PDF, where 0 fills, 1 strokes and 2 does both. -1 in a
    // colour column leaves its key out of the cab.
    struct Mode {
        const char* name;
        ASInt32 glyphs;
        ASInt32 outline;
        ASInt32 mode;
    } modes[] = {{"glyph colour only", 0x0000FF, -1, 0}, {"outline only", -1, 255, 1}, {"both", 0, 255, 2}, {"neither", -1, -1, 4}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        CBatesMarkEngine engine;
        // Tests for 0 or more, since 0 is black and has to be stored like any other colour.
        if (m.glyphs >= 0)
            VqASCabPutInt(engine.GetCab(), "kColorFontC", m.glyphs);
        if (m.outline >= 0)
            VqASCabPutInt(engine.GetCab(), "kColorC", m.outline);
        ASSERT_TRUE(engine.Prepare(doc.pd));
        // The writer is fetched after Prepare, which makes it; a Bates engine's writer is a text
        // writer, so the cast holds.
        EXPECT_EQ(static_cast<marks::CTextMarkWriter*>(engine.GetWriter())->GetRenderMode(), m.mode);
    }
    {
        SCOPED_TRACE("a standard font index outside the table");
        CBatesMarkEngine engine;
        // PDF has 14 standard fonts, numbered here from 0 to 13, so 14 is the first index outside.
        VqASCabPutInt(engine.GetCab(), "kStyleStandardC", 14);
        EXPECT_FALSE(engine.Prepare(doc.pd));
        EXPECT_EQ(marks::GetLastErrorText(), "Error in creating the standard font 14");
        EXPECT_NE(engine.GetWriter(), nullptr) << "marking still runs, in the default font";
    }
}

TEST_F(MarkEngine, CancelStopsBeforeTheNextPageAndEndsTheProgress)
{
    MarkDoc doc(TenPages(), "", kBodyFont);
    CBatesMarkEngine engine;
    VqASCabPutInt(engine.GetCab(), "kStampOnC", 1);
    // The engine keeps a pointer to this object, so it has to outlive the run.
    CancellingProgress progress(2);
    engine.SetProgress(&progress);
    EXPECT_FALSE(engine.ApplyToDocument(doc.pd, true));
    // Pages marked before the cancel keep their marks; the run is stopped, not undone.
    EXPECT_EQ(MarkedPages(doc), (std::vector<int>{1, 3}));
    // Five pages are marked out of ten, so each moves the bar by 10 / 5 = 2. "end" must come after
    // a cancel too, or the progress window would stay open.
    EXPECT_EQ(progress.log, "begin text Adding Bates number... 2 4 end") << "odd pages of ten: steps of 2";
    EXPECT_EQ(marks::GetLastErrorText(), "Process was cancelled by the user.");
}

// Stores a document, strings and numbers in a cab and reads them back, directly and through a
// settings file, then checks the names made for stamps.
TEST_F(MarkEngine, SettingsCabCarriesAWholeFile)
{
    MarkDoc doc(TenPages(), "", kBodyFont);
    marks::CSettingsCab cab;
    ASSERT_TRUE(cab.PutFileEntry("kActionC", doc.pd));
    ASUns32 size = 0;
    ASSERT_NE(VqASCabGetBinary(cab.Get(), "kActionC", &size), nullptr);
    // The size is stored a second time as a number, under the entry's key with "FileSize" added.
    EXPECT_EQ(VqASCabGetInt(cab.Get(), "kActionCFileSize", 0), static_cast<ASInt32>(size));
    std::string temp;
    const PDDoc back = cab.ExtractFileEntry("kActionC", temp);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(VqPDDocGetNumPages(back), 10);
    // The document goes before the file behind it, the same order as wherever an entry is
    // extracted.
    VqPDDocClose(back);
    std::remove(temp.c_str());
    EXPECT_FALSE(cab.PutFileEntry("kOther", nullptr));
    EXPECT_EQ(cab.ExtractFileEntry("kMissing", temp), nullptr);
    std::remove(temp.c_str());

    VqASCabPutInt(cab.Get(), "kTextE", 5);
    cab.PutString("kTextE", "now text");
    EXPECT_STREQ(cab.GetString("kTextE"), "now text") << "a key of another type is replaced";

    const std::string file = (doc.dir.path() / "settings.ini").string();
    ASSERT_TRUE(cab.WriteToFile(file));
    // A new cab, so that the text found can have come from nowhere but the file.
    marks::CSettingsCab read;
    ASSERT_TRUE(read.ReadFromFile(file));
    EXPECT_STREQ(read.GetString("kTextE"), "now text");
    EXPECT_FALSE(read.ReadFromFile(file + ".missing"));

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // The callback answers whether a name is taken. Each name is added to seen below, so the
        // next call has to find another one, even within the same second.
        const std::string name = marks::MakeRandomStampName([&](const std::string& n) { return seen.count(n) > 0; });
        ASSERT_EQ(name.size(), 11u);
        // rfind from position 0 looks at the start of the name alone.
        EXPECT_EQ(name.rfind("Vq", 0), 0u);
        EXPECT_TRUE(seen.insert(name).second) << "names made in one second differ";
    }
}

TEST_F(MarkEngine, StampFoldersAndRepositoryLiveInTheUsersDataFolder)
{
    // The data folder has not been set yet at this point, so this and the next lines show the
    // behaviour without one.
    EXPECT_EQ(marks::GetStampsFolder(), "") << "a host that cannot name the folder";
    PDDoc loose = marks::OpenStampRepository();
    ASSERT_NE(loose, nullptr) << "an empty repository in memory";
    EXPECT_EQ(VqPDDocGetNumPages(loose), 0);
    marks::CloseStampRepository(loose, true);

    vqtest::TempDir data("vq-userdata");
    State().dataDir = data.str();
    // Asking for the folder also creates it, together with the Stamps folder above it.
    const std::string preview = marks::GetStampPreviewFolder();
    EXPECT_EQ(preview, data.str() + "/Stamps/Preview/");
    EXPECT_TRUE(std::filesystem::is_directory(preview)) << "made with its parent";
    EXPECT_TRUE(std::filesystem::is_directory(marks::GetStampRibbonFolder()));
    const std::string repository = marks::GetStampRepositoryPath();
    EXPECT_EQ(repository, data.str() + "/Stamps/Stamps.pdf");
    PDDoc made = marks::OpenStampRepository();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(std::filesystem::exists(repository)) << "a missing repository is made and saved";
    marks::CloseStampRepository(made, false);
    PDDoc reopened = marks::OpenStampRepository();
    ASSERT_NE(reopened, nullptr);
    // A document with a file behind it was opened from disk; an empty one made in memory would
    // also pass the check for null.
    EXPECT_NE(VqPDDocGetFile(reopened), nullptr) << "read back from its file";
    marks::CloseStampRepository(reopened, false);

    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the repository is opened.
    std::ofstream(repository, std::ios::trunc) << "not a PDF file";
    PDDoc broken = marks::OpenStampRepository();
    ASSERT_NE(broken, nullptr) << "an unreadable repository gives an empty one";
    EXPECT_EQ(VqPDDocGetNumPages(broken), 0);
    marks::CloseStampRepository(broken, false);

    // A message already set wins over the numbered one. After it is cleared, number 1013 is shown
    // with "Stamp 7" filled in.
    marks::SetLastErrorText("Kept message");
    marks::ShowLastErrorOr(1021);
    marks::ClearLastErrorText();
    marks::ShowLastErrorOr(1013, {"Stamp 7"});
    EXPECT_EQ(LogFrom("alert "), (std::vector<std::string>{"alert Kept message",
                                                          "alert Stamp 7 is referencing a page that has corrupted resources"}));
    // The preferences are read and written between Bind and Unbind; the first reads show the
    // defaults, page 1 and previews on.
    marks::CStamperPreferences::Bind();
    EXPECT_EQ(marks::CStamperPreferences::GetPreviewPageNumber(), 1);
    marks::CStamperPreferences::SetPreviewPageNumber(3);
    EXPECT_EQ(marks::CStamperPreferences::GetPreviewPageNumber(), 3);
    EXPECT_TRUE(marks::CStamperPreferences::GetPreviewProfiles());
    marks::CStamperPreferences::Unbind();
}

// Checks the whole way from settings to a saved file with pdftotext, which knows nothing of the
// engine: each page's number first, then its place.
TEST_F(MarkEngine, BatesNumbersReadBackFromTheSavedFile)
{
    MarkDoc doc(TenPages(), "", kBodyFont);
    CBatesMarkEngine engine;
    const ASCab cab = engine.GetCab();
    VqASCabPutInt(cab, "kOpacityS", 100);
    VqASCabPutBool(cab, "kOverlay", 1);
    VqASCabPutInt(cab, "kUnitC", 3);
    VqASCabPutDouble(cab, "kHorizontalS", 36);
    VqASCabPutDouble(cab, "kVerticalS", 36);
    // 1 in both entries measures the offsets from the right and bottom edges, as the positions
    // checked below show.
    VqASCabPutInt(cab, "kHorizontalC", 1);
    VqASCabPutInt(cab, "kVerticalC", 1);
    VqASCabPutInt(cab, "kStyleStandardC", 4);
    VqASCabPutInt(cab, "kColorFontC", 0);
    marks::CSettingsCab(cab).PutString("kPrefix", "ABC");
    marks::CSettingsCab(cab).PutString("kStartAt", "000001");
    engine.BeginBatesRun(doc.pd);
    ASSERT_TRUE(engine.ApplyToDocument(doc.pd, false)) << engine.GetErrorText();
    const std::string path = doc.Save();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QpdfProblems(path), "");
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        const std::string text = PageText(path, k);
        char number[16];
        std::snprintf(number, sizeof number, "ABC%06d", k);
        EXPECT_NE(text.find(number), std::string::npos) << text;
        // The second search begins just behind the first "ABC", so any further number on the page
        // is found.
        EXPECT_EQ(text.find("ABC", text.find(number) + 3), std::string::npos) << "one number a page";
        const std::string bbox =
            vqtest::CommandOutput("pdftotext -q -bbox -f " + std::to_string(k) + " -l " + std::to_string(k) + " '" +
                                  path + "' - 2>/dev/null");
        static const std::regex word(R"re(xMax="([0-9.]+)" yMax="([0-9.]+)">ABC)re");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(bbox, m, word)) << bbox;
        EXPECT_NEAR(std::stod(m[1]), 612 - 36, 1.0);
        // pdftotext counts y from the top of the page, so 36 points above the foot of a 792-point
        // page is 756. The wider tolerance leaves room for how it measures a font's height.
        EXPECT_NEAR(std::stod(m[2]), 792 - 36, 3.0) << "the box's foot 36 points up";
    }
}

}  // namespace
}  // namespace plugintest
