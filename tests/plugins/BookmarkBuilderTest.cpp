// The bookmark builder over the recording host: the outline it builds from
// Ghostscript's report (compared with what qpdf and pdftotext read), the
// pattern matcher's language and errors, the insertion modes, placeholders,
// numbering, joined and repeated headings, the stop between pages, and one
// Undo taking a build away (an overwritten outline coming back as it was).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "plugins/V5Bookmarks/BookmarkBuilder.h"
#include "plugins/V5Bookmarks/BookmarkUndo.h"
#include "plugins/V5Bookmarks/BuilderDialogModel.h"
#include "plugins/V5Bookmarks/RectangleTool.h"
#include "plugins/V5Bookmarks/PatternMatcher.h"
#include "tests/plugins/BookmarksFixture.h"
#include "tests/support/CommandOutput.h"

namespace buildertest {

using namespace bookmarkstest;
using S = std::vector<std::string>;
using namespace vq::hft;
using json = nlohmann::json;
namespace fs = std::filesystem;

// ---- The pattern matcher ---------------------------------------------------

std::string gPatternError;
// The reporter is a plain function pointer that carries no context, so the message lands in a
// namespace-level string. It is copied there, and nothing depends on how long the caller's buffer
// lives.
void KeepError(const char* message) { gPatternError = message; }

// "error text" when the pattern does not compile, else "1" or "0" for
// whether it matches the text.
std::string Match(const char* pattern, const char* text)
{
    // Emptied first, so a pattern that failed to compile without reporting would give a bare
    // "error " rather than the text left by an earlier case.
    gPatternError.clear();
    SetPatternErrorReporter(&KeepError);
    PatternPtr program = CompilePattern(pattern);
    // A result and an error share one string, which lets one table check both. MatchPattern's
    // number is printed as it is, so a true value other than 1 would fail its case.
    std::string out = program ? std::to_string(MatchPattern(program.get(), text)) : "error " + gPatternError;
    // The reporter outlives this call unless it is taken out again. Code that wants messages after
    // calling Match has to set it anew.
    SetPatternErrorReporter(nullptr);
    return out;
}

// Neighbouring rows pin the two sides of a rule. Nine nested groups compile and ten are refused;
// "(a*)?" is accepted although its operand can be empty, while "(a*)*" and "(a*)+" are not; "]"
// straight after "[" and "-" just before "]" are ordinary characters of the set.
TEST(PatternMatcher, MatchesAndRefusesAsItsLanguageSays)
{
    // The UTF-8 strings are split after their escape on purpose. A \x escape takes every hex digit
    // that follows, so "\x9Cberblick" in one piece would swallow the "be" of the word.
    const struct {
        const char* pattern;
        const char* text;
        const char* result;
    } cases[] = {
        {"^Chapter", "Chapter 3", "1"},
        {"^Chapter", "The Chapter", "0"},
        {"Chapter", "The Chapter", "1"},
        {"Results$", "4 Results", "1"},
        {"Results$", "Results of 4", "0"},
        {"^$", "", "1"},
        // Only the last byte of a run repeats; a group repeats whole.
        {"^ab*$", "abbb", "1"},
        {"^ab*$", "abab", "0"},
        {"^(ab)*$", "abab", "1"},
        {"^(ab)+c", "ababc", "1"},
        {"^colou?r$", "color", "1"},
        {"^[0-9]+\\.[0-9]+ ", "2.1 Scope", "1"},
        {"^[0-9]+\\.[0-9]+ ", "2 Scope", "0"},
        {"^[^0-9]", "Appendix", "1"},
        {"[]x]", "a]b", "1"},
        {"[a-]", "-", "1"},
        {"a\\.b", "axb", "0"},
        {"a\\.b", "a.b", "1"},
        // Alternatives by "|" or by a line end.
        {"^Chapter|^Appendix", "Appendix A", "1"},
        {"^Chapter\n^Appendix", "Appendix A", "1"},
        {"^Chapter\n^Appendix", "Index", "0"},
        // Word starts and ends, also next to letters beyond ASCII.
        {"\\<in", "in the end", "1"},
        {"\\<in", "begin", "0"},
        {"in\\>", "in the end", "1"},
        {"in\\>", "begin", "1"},
        {"\\<berblick", "\xC3\x9C" "berblick", "0"},
        {"\\<\xC3\x9C" "berblick\\>", "Ein \xC3\x9C" "berblick.", "1"},
        {"Ein\\>", "Ein\xC3\xBC", "0"},
        {"(a*)?", "b", "1"},
        {"", "anything", "1"},
        {"(((((((((a)))))))))", "a", "1"},
        // Errors, each with its text.
        {"a**", "a", "error nested *?+"},
        {"*a", "a", "error ?+* follows nothing"},
        {"(ab", "ab", "error unmatched ()"},
        {"ab)", "ab", "error unmatched ()"},
        {"[z-a]", "a", "error invalid [] range"},
        {"[ab", "a", "error unmatched []"},
        {"ab\\", "ab", "error trailing \\"},
        {"(a*)*", "a", "error *+ operand could be empty"},
        {"(a*)+", "a", "error *+ operand could be empty"},
        {"((((((((((a))))))))))", "a", "error too many ()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Match(c.pattern, c.text), c.result) << "pattern \"" << c.pattern << "\" on \"" << c.text << "\"";
    // Match has left no reporter set, so the null checks below need it again to receive their
    // messages.
    SetPatternErrorReporter(&KeepError);
    EXPECT_EQ(CompilePattern(nullptr), nullptr);
    EXPECT_EQ(gPatternError, "NULL argument");
    // A null program gives 0, the same number as a pattern that does not match; the reported text
    // is what tells the two apart.
    EXPECT_EQ(MatchPattern(nullptr, "x"), 0);
    EXPECT_EQ(gPatternError, "NULL parameter");
    SetPatternErrorReporter(nullptr);
}

// A keyword has to stand as a whole word. In "Introduction intro" the first occurrence runs on
// into further letters and is rejected, and the search goes on to the second, which ends the text
// and counts. Folding has to work on characters and not on bytes: the capital C3 9C and the small
// C3 BC are the same letter here.
TEST(PatternMatcher, KeywordsAreFoldedPerCharacterAndEveryOccurrenceIsTried)
{
    const struct {
        const char* text;
        std::vector<std::string> keywords;
        bool found;
    } cases[] = {
        {"Intro: part one", {"intro"}, true},
        {"Introduction", {"intro"}, false},
        {"Introduction intro", {"intro"}, true},
        {"\xC3\x9C" "BERBLICK und mehr", {"\xC3\xBC" "berblick"}, true},
        {"Summary (draft)", {"appendix", "DRAFT"}, true},
        {"Summary-draft", {"draft"}, true},
        {"Summarydraft", {"draft"}, false},
        {"", {"x"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsKeyword(c.text, c.keywords), c.found) << c.text;
    // Each line is one entry: outer blanks and the carriage return go, an empty line gives no
    // entry, and the blank inside "two words" stays.
    EXPECT_EQ(ParseKeywordList("  one \r\n\ntwo words\nthree"), (std::vector<std::string>{"one", "two words", "three"}));
    vqtest::TempDir dir("vq-keywords");
    const fs::path list = dir.write("keywords.txt", "alpha\nbeta\n");
    // The same function also takes the path of an existing file and then returns the lines in that
    // file instead of the path itself.
    EXPECT_EQ(ParseKeywordList(list.string()), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(StripLeadingNumbers("3.2 Results"), "Results");
    // A text of numbers alone strips to nothing. The builder drops such a heading, as the "12."
    // case of the nesting test expects.
    EXPECT_EQ(StripLeadingNumbers("12."), "");
}

// ---- Documents -------------------------------------------------------------

// A line of text on a page: font resource (F1 Helvetica, F2 Helvetica-Bold,
// F3 Times-Roman), size, position, text and fill colour operator.
struct TextLine {
    const char* font;
    double size;
    // Page space in points with y counted upwards from the bottom edge; the pages are 612 by 792,
    // so y 700 is near the top.
    double x, y;
    // Written unescaped between the parentheses of a PDF string, so a text with a parenthesis or a
    // backslash would need escaping first.
    std::string text;
    // "0 g" is black in grey space. A heading meant to meet an RGB condition needs an "rg"
    // operator instead, such as "0 0 0.5 rg".
    std::string colour = "0 g";
};
using Page = std::vector<TextLine>;

// A file of the pages with the outline objects given (the root is 20).
fs::path TextPdf(const fs::path& path, const std::vector<Page>& pages, const std::string& outline = {})
{
    // Object numbers are fixed so that an outline passed in can refer to pages: 1 to 6 are the
    // catalog, the page tree and the fonts, 20 is the outline root, its items count from 21, and
    // page i (from 0) is 100 + 2i with its content right after it. The third page is therefore
    // "104 0 R".
    vqtest::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    // Without an outline the catalog gets no /Outlines entry at all. The undo test needs such a
    // file to see that the entry is gone again afterwards.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R" + std::string(outline.empty() ? "" : " /Outlines 20 0 R") + " >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    b.Object(3, "<< /F1 4 0 R /F2 5 0 R /F3 6 0 R >>");
    b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // A subset name, and widths without a font box: its words have no height.
    std::string widths;
    // One width for each code from 32 to 126, 95 in all, matching /FirstChar and /LastChar below.
    for (int c = 32; c <= 126; ++c)
        widths += "600 ";
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold /Encoding /WinAnsiEncoding "
                "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
    if (!outline.empty())
        b.Object(20, "<< /Type /Outlines " + outline.substr(0, outline.find('\x01')) + " >>");
    // The outline string is a list divided by \x01. The part before the first divider is the
    // inside of the root dictionary, written above as object 20; the later parts are whole objects
    // numbered 21, 22 and so on in their order.
    std::size_t extra = outline.find('\x01');
    int number = 21;
    while (extra != std::string::npos) {
        const std::size_t next = outline.find('\x01', extra + 1);
        // The last part has no divider after it, so it runs to the end of the string.
        b.Object(number++, outline.substr(extra + 1, next == std::string::npos ? std::string::npos : next - extra - 1));
        extra = next;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string content;
        for (const TextLine& l : pages[i]) {
            std::ostringstream s;
            s << "BT " << l.colour << " /" << l.font << " " << l.size << " Tf " << l.x << " " << l.y << " Td ("
              << l.text << ") Tj ET\n";
            content += s.str();
        }
        const int page = 100 + 2 * static_cast<int>(i);
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font 3 0 R >> /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
        b.Stream(page + 1, "", content);
    }
    // /Size is one more than the highest object number. Three pages use 100 to 105, which gives
    // 106.
    b.Section("/Root 1 0 R /Size " + std::to_string(100 + 2 * pages.size()));
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the path is returned.
    std::ofstream(path, std::ios::binary) << b.Bytes();
    return path;
}

PDDoc OpenPdf(const fs::path& path)
{
    // The path name is needed only for the open and is released at once. The document itself
    // belongs to the caller; the fixture collects the ones it opens and closes them in TearDown.
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    const PDDoc pd = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    return pd;
}

// ---- Settings --------------------------------------------------------------

struct Level {
    double size = 0;     // 0: no size condition
    double left = -1;    // below 0: no indent condition
    std::string font;    // empty: no name condition
    // 0 is grey, 1 RGB and 2 CMYK, and the space decides how the colour values are read: with
    // space 1, colour[2] is the blue part.
    int space = -1;      // -1: no colour condition
    double colour[4] = {};
    std::string mask, keywords;
    bool include = true, multiline = false, ignoreRepeated = false;
    // 0 leaves the heading's own numbers as they are, 1 puts outline numbers in front, 2 removes
    // leading numbers.
    int numbers = 0;
};

void PutText(ASCab cab, const std::string& key, const std::string& text)
{
    // The string is copied into the host's own memory, terminator included, and handed to the cab.
    // It is not freed here.
    char* copy = static_cast<char*>(VqASMemAlloc(static_cast<ASUns32>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    VqASCabPutString(cab, key.c_str(), copy);
}

void PutLevels(ASCab cab, const std::vector<Level>& levels)
{
    // Levels are numbered from 1 in the keys but from 0 in the vector: levels[0] is written under
    // the keys of level 1. The order of the vector is the nesting, outermost level first.
    for (int n = 1; n <= static_cast<int>(levels.size()); ++n) {
        const Level& l = levels[static_cast<std::size_t>(n - 1)];
        auto key = [n](const char* k) { return LevelKey(k, n); };
        VqASCabPutInt(cab, key("mtype").c_str(), 0);
        // Each condition is a switch plus its value. The switch comes from the marker values of
        // Level (size 0, left below 0, an empty font, space below 0), and the value is written
        // even when its switch is off.
        VqASCabPutBool(cab, key("misFontSize").c_str(), l.size > 0);
        VqASCabPutDouble(cab, key("mfontSize").c_str(), l.size);
        VqASCabPutDouble(cab, key("mfontSizeTol").c_str(), 0.5);
        VqASCabPutBool(cab, key("misFontRectLeft").c_str(), l.left >= 0);
        VqASCabPutDouble(cab, key("mrectLeft").c_str(), l.left);
        VqASCabPutDouble(cab, key("mrectLeftTol").c_str(), 4);
        VqASCabPutBool(cab, key("misFontName").c_str(), !l.font.empty());
        PutText(cab, key("mfontName"), l.font);
        VqASCabPutBool(cab, key("misFontColor").c_str(), l.space >= 0);
        VqASCabPutInt(cab, key("mfontColorSpace").c_str(), l.space);
        // This key carries two digits, first the colour component and then the level: the blue
        // part of level 1 is "mfontColorValue21".
        for (int c = 0; c < 4; ++c)
            VqASCabPutDouble(cab, (std::string("mfontColorValue") + std::to_string(c) + std::to_string(n)).c_str(),
                             l.colour[c]);
        VqASCabPutBool(cab, key("misFontMask").c_str(), !l.mask.empty());
        PutText(cab, key("mmask"), l.mask);
        VqASCabPutBool(cab, key("misKeywordList").c_str(), !l.keywords.empty());
        PutText(cab, key("mkeywordList"), l.keywords);
        VqASCabPutBool(cab, key("minclude").c_str(), l.include);
        VqASCabPutBool(cab, key("mMultiline").c_str(), l.multiline);
        VqASCabPutBool(cab, key("mIgnoreHeadings").c_str(), l.ignoreRepeated);
        VqASCabPutInt(cab, key("mLeadingNumbers").c_str(), l.numbers);
    }
}

// The settings of the report: chapters by size and colour (joined over
// two lines), sections by size and indent, subsections by font (named
// without the subset prefix), size and indent.
void PutReportSettings(ASCab cab, const std::string& italicFont)
{
    Level chapter;
    chapter.size = 18;
    chapter.space = 1;
    chapter.colour[2] = 0.5;
    chapter.multiline = true;
    Level section;
    section.size = 13;
    section.left = 72;
    Level subsection;
    subsection.size = 11;
    subsection.left = 90;
    subsection.font = italicFont;
    PutLevels(cab, {chapter, section, subsection});
    VqASCabPutInt(cab, "mbuilderInsertion", 0);
    // Magnification 1 with 100 percent makes destinations of type XYZ with zoom 1, the number that
    // ExpectTitlesAtDestinations asks for.
    VqASCabPutInt(cab, "mmagnification", 1);
    VqASCabPutInt(cab, "mmagPercent", 100);
    VqASCabPutBool(cab, "mIsBatch", 0);
}

// ---- Outlines --------------------------------------------------------------

// Titles as UTF-8 indented two spaces a level.
S Titles(PDDoc pd)
{
    S out;
    // The walk goes through the raw First and Next links instead of asking the builder, so a link
    // missing from the built outline shows as a missing title. It is a std::function because it
    // calls itself.
    std::function<void(CosObj, int)> walk = [&](CosObj item, int depth) {
        // An absent First or Next is no dictionary and ends the loop. The limit of 1000 siblings
        // keeps a Next chain that closes on itself from hanging the test.
        for (int n = 0; VqCosObjGetType(item) == CosDict && n < 1000; ++n) {
            out.push_back(std::string(2 * static_cast<std::size_t>(depth), ' ') + DecodeTitle(TitleBytes(item)));
            walk(VqCosDictGet(item, VqASAtomFromString("First")), depth + 1);
            item = VqCosDictGet(item, VqASAtomFromString("Next"));
        }
    };
    walk(VqCosDictGet(VqPDDocGetBookmarkRoot(pd), VqASAtomFromString("First")), 0);
    return out;
}

// The whole outline as the file would hold it, object numbers aside: per
// item its depth, every entry but the links, values written out (page
// references as page numbers), and the root's entries first.
S Serialized(PDDoc pd)
{
    // Turns a Cos value into text so that two states of an outline can be compared as strings. It
    // calls itself for arrays and dictionaries, and depth counts how far it has gone down from the
    // entry it started at.
    std::function<std::string(CosObj, int)> value = [&](CosObj v, int depth) -> std::string {
        switch (VqCosObjGetType(v)) {
        case CosNull:
            return "null";
        case CosInteger:
            return std::to_string(VqCosIntegerValue(v));
        case CosFixed:
            // The raw 16.16 number is written, so the comparison is exact. The "f" keeps the fixed
            // 1.0, "f65536", apart from the integer 65536.
            return "f" + std::to_string(VqCosFixedValue(v));
        case CosBoolean:
            return "bool";
        case CosName:
            return "/" + std::string(VqASAtomGetString(VqCosNameValue(v)));
        case CosString: {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(v, &length);
            return "(" + std::string(bytes, static_cast<std::size_t>(length)) + ")";
        }
        case CosArray: {
            std::string a = "[";
            for (ASInt32 i = 0; i < VqCosArrayLength(v); ++i)
                a += value(VqCosArrayGet(v, i), depth + 1) + " ";
            return a + "]";
        }
        case CosDict: {
            // A page stops the descent at its number. Following its entries would lead through
            // Parent into the page tree and on to the rest of the document.
            const CosObj type = VqCosDictGet(v, VqASAtomFromString("Type"));
            if (VqCosObjGetType(type) == CosName && std::string(VqASAtomGetString(VqCosNameValue(type))) == "Page")
                return "page " + std::to_string(VqPDPageNumberFromCosObj(v));
            // Cuts off deep or circular structures, since any other dictionary may refer back to
            // one above it.
            if (depth > 4)
                return "<<...>>";
            // A map sorts the keys, so entries written back in another order after Undo still
            // compare equal.
            std::map<std::string, std::string> entries;
            // The enumeration takes a plain function and a data pointer, which a capturing lambda
            // cannot serve. This struct carries the captures through the pointer.
            struct Walk {
                std::map<std::string, std::string>* entries;
                std::function<std::string(CosObj, int)>* value;
                int depth;
                static ASBool Entry(CosObj key, CosObj v, void* data)
                {
                    auto* w = static_cast<Walk*>(data);
                    const std::string k = VqASAtomGetString(VqCosNameValue(key));
                    // The links are left out because they hold object references, and following
                    // them would pull in the neighbouring items. The order of the lines and the
                    // depth in front of them already show the structure.
                    if (k != "Parent" && k != "First" && k != "Last" && k != "Next" && k != "Prev")
                        (*w->entries)[k] = (*w->value)(v, w->depth + 1);
                    // Returning 1 keeps the enumeration going to the next entry.
                    return 1;
                }
            } w{&entries, &value, depth};
            VqCosObjEnum(v, &Walk::Entry, &w);
            std::string d = "<<";
            for (const auto& [k, e] : entries)
                d += " /" + k + " " + e;
            return d + " >>";
        }
        default:
            return "?";
        }
    };
    // The root comes first, so its own entries, such as /Count, are compared along with those of
    // the items.
    S out{value(VqPDDocGetBookmarkRoot(pd), 0)};
    std::function<void(CosObj, int)> walk = [&](CosObj item, int depth) {
        for (int n = 0; VqCosObjGetType(item) == CosDict && n < 1000; ++n) {
            out.push_back(std::to_string(depth) + " " + value(item, 0));
            walk(VqCosDictGet(item, VqASAtomFromString("First")), depth + 1);
            item = VqCosDictGet(item, VqASAtomFromString("Next"));
        }
    };
    walk(VqCosDictGet(VqPDDocGetBookmarkRoot(pd), VqASAtomFromString("First")), 0);
    return out;
}

// The destination of a bookmark's GoTo: page index, fit type and its
// numbers as points.
struct Target {
    // Stays -1 when the bookmark has no action dictionary or no explicit destination array, which
    // callers can check before they look at the rest.
    int page = -1;
    std::string fit;
    std::vector<double> numbers;
};
Target TargetOf(PDDoc pd, CosObj item)
{
    Target t;
    const CosObj action = VqCosDictGet(item, VqASAtomFromString("A"));
    if (VqCosObjGetType(action) != CosDict)
        return t;
    const CosObj d = VqCosDictGet(action, VqASAtomFromString("D"));
    // The array has to hold at least the page and the fit type, because both are read without a
    // further check below.
    if (VqCosObjGetType(d) != CosArray || VqCosArrayLength(d) < 2)
        return t;
    t.page = VqPDPageNumberFromCosObj(VqCosArrayGet(d, 0));
    t.fit = VqASAtomGetString(VqCosNameValue(VqCosArrayGet(d, 1)));
    // What follows the fit type depends on it: XYZ has left, top and zoom, FitH a top, FitV a
    // left, and Fit nothing.
    for (ASInt32 i = 2; i < VqCosArrayLength(d); ++i) {
        const CosObj n = VqCosArrayGet(d, i);
        // Coordinates may be integers or 16.16 fixed numbers, and both come out as points: a fixed
        // 4718592 divided by 65536 is 72. Anything else, a null for instance, becomes -1.
        t.numbers.push_back(VqCosObjGetType(n) == CosInteger ? VqCosIntegerValue(n)
                            : VqCosObjGetType(n) == CosFixed ? VqCosFixedValue(n) / 65536.0
                                                             : -1);
    }
    return t;
}

CosObj ByTitle(PDDoc pd, const std::string& title)
{
    // Null until a title matches, and null is returned when none does. With equal titles the first
    // in outline order wins, since later matches find the result already set.
    CosObj found = VqCosNewNull();
    std::function<void(CosObj)> walk = [&](CosObj item) {
        for (int n = 0; VqCosObjGetType(item) == CosDict && n < 1000; ++n) {
            if (DecodeTitle(TitleBytes(item)) == title && VqCosObjGetType(found) == CosNull)
                found = item;
            walk(VqCosDictGet(item, VqASAtomFromString("First")));
            item = VqCosDictGet(item, VqASAtomFromString("Next"));
        }
    };
    walk(VqCosDictGet(VqPDDocGetBookmarkRoot(pd), VqASAtomFromString("First")));
    return found;
}

// Each test gets its own temporary folder, settings cab and list of open documents. Tests open
// files through Active, which makes the document the one that BuildForActiveDocument works on, and
// leave closing to TearDown.
class BookmarkBuilder : public Bookmarks {
protected:
    void SetUp() override
    {
        Bookmarks::SetUp();
        ASSERT_EQ(bookmarks::Init(), 1);
        cab = VqASCabNew();
    }
    void TearDown() override
    {
        // The undo groups are released while the documents they were recorded on are still open;
        // the documents follow, and the base class is torn down last.
        FreeUndoGroups();
        for (PDDoc pd : docs)
            VqPDDocClose(pd);
        VqASCabDestroy(cab);
        Bookmarks::TearDown();
    }
    PDDoc Active(const fs::path& path)
    {
        const PDDoc pd = OpenPdf(path);
        EXPECT_NE(pd, nullptr);
        // Recorded for TearDown, so a test may open several documents in turn, as the loops over
        // modes, cases and views do, without closing any.
        docs.push_back(pd);
        State().activePDDoc = pd;
        // The pane shows the document's tree, which follows the builds.
        Pane().RemoveAll();
        // The pane is emptied before this, so it shows the tree of the new document and nothing
        // left by the one opened before it.
        Pane().ShowDocumentTree(State().activeDoc);
        return pd;
    }
    fs::path Report()
    {
        const fs::path pdf = dir.path() / "report.pdf";
        // Ghostscript runs at most once in a test, since the folder belongs to the test; a second
        // call returns the file already made. The gs program has to be on the path.
        if (!fs::exists(pdf)) {
            const std::string ps = std::string(VQ_TEST_FIXTURES) + "/builder/report.ps";
            EXPECT_TRUE(vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/prepress "
                                                "-sOutputFile='" + pdf.string() + "' '" + ps + "'"));
        }
        return pdf;
    }
    fs::path Save(PDDoc pd, const std::string& name)
    {
        const fs::path path = dir.path() / name;
        const VqASPathName p = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        // A copy is written, which lets a test save between a build, its Undo and its Redo and
        // carry on with the same open document.
        VqPDDocSaveWithFlags(pd, kPDSaveCopy, p, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, p);
        // Every saved outline also has to pass qpdf's own check, so broken links or counts are
        // noticed even where a test compares nothing but titles.
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + path.string() + "'")) << path;
        return path;
    }

    // Destroyed with the fixture object, which happens after TearDown, so the documents are closed
    // before their files are deleted.
    vqtest::TempDir dir{"vq-builder"};
    std::vector<PDDoc> docs;
    ASCab cab = nullptr;
};

// Two blanks a level, the form that both Titles and QpdfTree return, so the tree in memory and the
// one read back from the saved file compare with this list directly.
const S kReportTree = {"1 Introduction",
                       "  1.1 Purpose",
                       "    1.1.1 Audience",
                       "  1.2 Scope",
                       "2 Background",
                       "  2.1 History",
                       "    2.1.1 Early Work",
                       "    2.1.2 Recent Work",
                       "  2.2 Related Studies",
                       "3 Methods and Materials",
                       "  3.1 Design",
                       "  3.2 Sampling",
                       "    3.2.1 Criteria",
                       "4 Results",
                       "  4.1 Findings",
                       "  4.2 Analysis",
                       "    4.2.1 Tables",
                       "    4.2.2 Figures",
                       "5 Discussion",
                       "  5.1 Limits",
                       "  5.2 Outlook",
                       "6 Conclusion",
                       "A Appendix",
                       "  A.1 Data"};

// pdftotext's words of a page: text and box (top-down y).
struct BoxWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
std::vector<BoxWord> PageWords(const fs::path& pdf, int page, double* height)
{
    // Pages count from 1 here, while destinations hold indexes from 0; the caller adds the one.
    // The page height is returned too, because pdftotext measures from the top edge and PDF from
    // the bottom.
    const std::string html = vqtest::CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                   std::to_string(page) + " '" + pdf.string() + "' -");
    std::smatch size;
    *height = std::regex_search(html, size, std::regex("<page width=\"[0-9.]+\" height=\"([0-9.]+)\"")) ? std::stod(size[1].str()) : 0;
    std::vector<BoxWord> out;
    // The text is taken as the markup has it, without undoing entities: a word with an ampersand
    // would come back as "&amp;" and not equal its title.
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                       std::stod((*it)[3].str()), std::stod((*it)[4].str())});
    return out;
}


// The outline qpdf reads: titles indented by depth, with " p" and the
// destination's page when asked.
S QpdfTree(const fs::path& pdf, bool pages = false)
{
    const json outlines =
        json::parse(vqtest::CommandOutput("qpdf --json --json-key=outlines '" + pdf.string() + "'"))["outlines"];
    S read;
    // Items without children have an empty "kids" list, which ends the recursion. The page
    // position is a JSON number, so dump() gives plain digits, as in "Title p3".
    std::function<void(const json&, int)> walk = [&](const json& items, int depth) {
        for (const json& o : items) {
            read.push_back(std::string(2 * static_cast<std::size_t>(depth), ' ') + o["title"].get<std::string>() +
                           (pages ? " p" + o["destpageposfrom1"].dump() : ""));
            walk(o["kids"], depth + 1);
        }
    };
    walk(outlines, 0);
    return read;
}

// Each title's destination: an XYZ on a page whose words, as pdftotext
// reads them, hold the title, its top within the first word's box (2 pt
// allowed) and its left at the word's.
void ExpectTitlesAtDestinations(PDDoc pd, const fs::path& saved, const S& tree)
{
    for (const std::string& line : tree) {
        // The tree lines carry their depth as leading blanks, which are no part of the title
        // stored in the document.
        const std::string title = line.substr(line.find_first_not_of(' '));
        SCOPED_TRACE(title);
        const Target t = TargetOf(pd, ByTitle(pd, title));
        // The ASSERT checks leave this function at the first broken title but do not end the
        // calling test. They guard the reads of t.page and t.numbers that follow.
        ASSERT_GE(t.page, 0);
        EXPECT_EQ(t.fit, "XYZ");
        ASSERT_EQ(t.numbers.size(), 3u);
        EXPECT_NEAR(t.numbers[2], 1, 1e-3) << "the zoom";
        std::vector<std::string> parts;
        std::istringstream in(title);
        for (std::string w; in >> w;)
            parts.push_back(w);
        double height = 0;
        const std::vector<BoxWord> words = PageWords(saved, t.page + 1, &height);
        bool found = false;
        // Looks for the title's words one after another in the page's word list. Written as a sum,
        // the condition also holds for a page with fewer words than the title, where a subtraction
        // of unsigned sizes would wrap round. The first run that fits is the one measured.
        for (std::size_t i = 0; i + parts.size() <= words.size() && !found; ++i) {
            bool all = true;
            for (std::size_t k = 0; k < parts.size(); ++k)
                all = all && words[i + k].text == parts[k];
            if (!all)
                continue;
            found = true;
            // Turns the destination's height from bottom-up to top-down: on a page 792 high a top
            // of 715 becomes 77, which can be held against the word's yMin and yMax.
            const double top = height - t.numbers[1];
            EXPECT_GE(top, words[i].yMin - 2);
            EXPECT_LE(top, words[i].yMax + 2);
            EXPECT_NEAR(t.numbers[0], words[i].xMin, 2);
        }
        EXPECT_TRUE(found) << "page " << t.page + 1;
    }
}

TEST_F(BookmarkBuilder, TheReportBuildsItsHeadingTreeWhereTheHeadingsAre)
{
    const fs::path report = Report();
    const PDDoc pd = Active(report);
    ASSERT_NE(pd, nullptr);
    // pdfwrite names its subset fonts with a prefix; the level names the
    // font without one.
    const std::string fonts = vqtest::CommandOutput("pdffonts '" + report.string() + "'");
    // A precondition of the test: unless the file really names the font with a prefix, matching
    // the bare name would prove nothing about prefixes.
    ASSERT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+Times-Italic"))) << fonts;
    PutReportSettings(cab, "Times-Italic");
    const BuildResult result = BuildForActiveDocument(cab);
    EXPECT_EQ(result.pagesDone, 14);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(Titles(pd), kReportTree);
    // The builder has to be back at rest once the call returns; the stop test checks the opposite
    // from within a running build.
    EXPECT_TRUE(BuilderIdle());

    // The progress: a value and a text per page, begun and ended once.
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    EXPECT_EQ(State().progressDuration, 14);
    ASSERT_EQ(State().progressTexts.size(), 14u);
    EXPECT_EQ(State().progressTexts.front(), "Building page 1 of 14...");
    EXPECT_EQ(State().progressTexts.back(), "Building page 14 of 14...");

    // Saved, qpdf reads the same tree; each destination's page holds the
    // title, and the destination's top lies in its first word's box.
    const fs::path saved = Save(pd, "built.pdf");
    // Read by another program from the saved file, this also covers what Titles cannot see in
    // memory, namely that the outline is written out whole.
    EXPECT_EQ(QpdfTree(saved), kReportTree);
    ExpectTitlesAtDestinations(pd, saved, kReportTree);

    // The name with the file's own prefix matches too; another prefix
    // does not.
    std::smatch prefixed;
    ASSERT_TRUE(std::regex_search(fonts, prefixed, std::regex("[A-Z]{6}\\+Times-Italic")));
    // With a prefix that does not fit, the third level takes no line. The subsections disappear,
    // and the chapters and sections keep their places, so the expected tree is the full one
    // without the lines indented by four.
    S withoutSubsections;
    for (const std::string& line : kReportTree)
        if (line.rfind("    ", 0) != 0)
            withoutSubsections.push_back(line);
    for (const auto& [name, tree] :
         std::vector<std::pair<std::string, S>>{{prefixed[0].str(), kReportTree}, {"XYZABC+Times-Italic", withoutSubsections}}) {
        // The same document is built again each time. Insertion mode 0 replaces the outline,
        // otherwise the trees of the three builds would pile up.
        PutReportSettings(cab, name);
        BuildForActiveDocument(cab);
        EXPECT_EQ(Titles(pd), tree) << name;
    }
}

// A Writer document with headings in three fonts (tests/fixtures/builder/
// writer-headings.fodt), exported by LibreOffice 7.4 without an outline
// (writer-headings.pdf: soffice --headless --convert-to 'pdf:writer_pdf_
// Export:{"ExportBookmarks":{"type":"boolean","value":"false"}}') and with
// one (writer-headings-outline.pdf: --convert-to pdf): the build on the
// first gives the outline LibreOffice made for the second.
TEST_F(BookmarkBuilder, AWriterExportGetsTheOutlineLibreOfficeGaveIt)
{
    const fs::path fixtures = fs::path(VQ_TEST_FIXTURES) / "builder";
    // The build works on a copy in the test's folder, and the fixture file is not the one opened.
    fs::copy_file(fixtures / "writer-headings.pdf", dir.path() / "writer.pdf");
    const PDDoc pd = Active(dir.path() / "writer.pdf");
    ASSERT_NE(pd, nullptr);
    Level chapter, section, subsection;
    chapter.size = 18;
    chapter.font = "LiberationSans-Bold";
    section.size = 14;
    section.font = "LiberationSerif-Bold";
    subsection.size = 11;
    subsection.font = "DejaVuSans-Oblique";
    PutLevels(cab, {chapter, section, subsection});
    VqASCabPutInt(cab, "mmagnification", 1);
    // The insertion mode is not set in this cab; without the key it is 0, which replaces the
    // outline.
    BuildForActiveDocument(cab);
    const fs::path saved = Save(pd, "writer-built.pdf");
    const S theirs = QpdfTree(fixtures / "writer-headings-outline.pdf", true);
    // Checked by itself, because two empty lists would compare equal if qpdf read no outline from
    // either file.
    ASSERT_EQ(theirs.size(), 15u);
    EXPECT_EQ(QpdfTree(saved, true), theirs);
    ExpectTitlesAtDestinations(pd, saved, QpdfTree(saved));
}

TEST_F(BookmarkBuilder, OneUndoTakesTheBuildAwayAndGivesAnOverwrittenOutlineBackExactly)
{
    // Object 20 and its items 21 and 22, divided by \x01 as TextPdf expects. The hex title is
    // UTF-16 with a byte order mark: 00DC and 0062 are the two letters of the second title. The
    // colour, the /Fit destination and the /F style are there because a restored outline must
    // bring them back, not just the titles.
    const std::string outline = "/First 21 0 R /Last 22 0 R /Count 2\x01"
                                "<< /Title (A) /Parent 20 0 R /Next 22 0 R /C [1 0 0] /A << /S /GoTo /D [104 0 R /Fit] >> >>\x01"
                                "<< /Title <FEFF00DC0062> /Parent 20 0 R /Prev 21 0 R /F 2 >>";
    const std::vector<Page> pages = {
        {{"F2", 18, 72, 700, "X"}, {"F3", 10, 72, 650, "body"}},
        {{"F2", 18, 72, 700, "Y"}},
        {{"F2", 18, 72, 700, "Z"}},
    };
    Level chapter;
    chapter.size = 18;
    PutLevels(cab, {chapter});
    VqASCabPutBool(cab, "mIsBatch", 1);
    // Insertion modes: overwrite, after, before.
    for (const auto& [mode, tree] : std::vector<std::pair<int, S>>{
             {0, {"X", "Y", "Z"}}, {1, {"A", "\xC3\x9C" "b", "X", "Y", "Z"}}, {2, {"X", "Y", "Z", "A", "\xC3\x9C" "b"}}}) {
        SCOPED_TRACE(mode);
        const PDDoc pd = Active(TextPdf(dir.path() / ("modes" + std::to_string(mode) + ".pdf"), pages, outline));
        const S original = Serialized(pd);
        VqASCabPutInt(cab, "mbuilderInsertion", mode);
        // Groups left by the mode before are dropped, so the count of one below belongs to this
        // build alone.
        FreeUndoGroups();
        BuildForActiveDocument(cab);
        EXPECT_EQ(Titles(pd), tree);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].title, "Add bookmark");
        // Kept for the comparison after Redo, which has to give the same entries and not merely
        // the same titles.
        const S built = Serialized(pd);
        Save(pd, "built" + std::to_string(mode) + ".pdf");
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Serialized(pd), original);
        Save(pd, "undone" + std::to_string(mode) + ".pdf");
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(Serialized(pd), built);
        // A second Undo shows that the group can still be taken back after Redo, and that it again
        // leads to the original outline.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Serialized(pd), original);
        // The tree follows.
        CBookmarkTree* shown = Pane().FindTree(State().activeDoc);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Shape(*shown), (S{" A", " \xC3\x9C" "b"}));
    }

    // Overwriting a document without an outline leaves none after Undo.
    const PDDoc bare = Active(TextPdf(dir.path() / "bare.pdf", pages));
    // The loop has left mode 2 in the cab, so overwriting has to be asked for again.
    VqASCabPutInt(cab, "mbuilderInsertion", 0);
    FreeUndoGroups();
    BuildForActiveDocument(cab);
    EXPECT_EQ(Titles(bare), (S{"X", "Y", "Z"}));
    ASSERT_TRUE(UndoLastGroup());
    // Looks for the key in the catalog itself. An empty outline root left behind would show no
    // titles either, but would differ from the file as it was.
    EXPECT_FALSE(VqCosDictKnown(VqCosDocGetRoot(VqPDDocGetCosDoc(bare)), VqASAtomFromString("Outlines")));
}

TEST_F(BookmarkBuilder, LevelsNestWithPlaceholdersNumbersJoinsAndRepeats)
{
    Level big, mid, small;
    big.size = 18;
    mid.size = 14;
    small.size = 12;
    struct Case {
        const char* what;
        std::vector<Page> pages;
        // Changes the three standard levels (18, 14 and 12 points) for one case; null leaves them
        // as they are.
        std::function<void(std::vector<Level>&)> tune;
        S tree;
        // How many steps the undo group must hold; -1 leaves it unchecked. The placeholder case is
        // the one that sets it, so that steps for bookmarks without a heading on the page are
        // counted too.
        int steps = -1;
    };
    // Each case is one document built from nothing. In the numbering case the second level starts
    // again under each parent, so Gamma is 2.1 and not 2.3. In the joining case the lines at 700
    // and 680 become one title with a blank between them, while the body line at 660 keeps
    // "Results" separate although it has the same size.
    const Case cases[] = {
        {"a first heading of the third level gets two placeholders",
         {{{"F2", 12, 72, 700, "Deep"}, {"F2", 18, 72, 650, "Top"}}},
         nullptr,
         {"Unknown", "  Unknown", "    Deep", "Top"},
         5},
        {"outline numbers added",
         {{{"F2", 18, 72, 700, "One"}, {"F2", 14, 72, 680, "Alpha"}, {"F2", 14, 72, 660, "Beta"}},
          {{"F2", 18, 72, 700, "Two"}, {"F2", 14, 72, 680, "Gamma"}}},
         [](std::vector<Level>& l) { l[0].numbers = l[1].numbers = 1; },
         {"1 One", "  1.1 Alpha", "  1.2 Beta", "2 Two", "  2.1 Gamma"}},
        {"leading numbers removed; a heading of numbers only is dropped",
         {{{"F2", 18, 72, 700, "3.2 Results"}, {"F2", 18, 72, 650, "12."}, {"F2", 18, 72, 600, "4 Outlook"}}},
         [](std::vector<Level>& l) { l[0].numbers = 2; },
         {"Results", "Outlook"}},
        {"two heading lines of a multiline level join; another line keeps them apart; pages never join",
         {{{"F2", 18, 72, 700, "Methods and"}, {"F2", 18, 72, 680, "Materials"}, {"F3", 10, 72, 660, "body"},
           {"F2", 18, 72, 640, "Results"}},
          {{"F2", 18, 72, 700, "continued"}}},
         [](std::vector<Level>& l) { l[0].multiline = true; },
         {"Methods and Materials", "Results", "continued"}},
        {"a running header repeated on every page is kept once",
         {{{"F2", 18, 72, 760, "Report"}, {"F2", 14, 72, 700, "Part one"}},
          {{"F2", 18, 72, 760, "Report"}, {"F2", 14, 72, 700, "Part two"}},
          {{"F2", 18, 72, 760, "Report"}}},
         [](std::vector<Level>& l) { l[0].ignoreRepeated = true; },
         {"Report", "  Part one", "  Part two"}},
        {"a level without conditions takes every line and shadows the later ones",
         {{{"F2", 18, 72, 700, "Top"}, {"F3", 10, 72, 680, "body text"}}},
         [](std::vector<Level>& l) { l[0] = Level{}; },
         {"Top", "body text"}},
        {"keywords and patterns pick lines within a level",
         {{{"F2", 18, 72, 700, "Chapter One"}, {"F2", 18, 72, 680, "Intro: part one"}, {"F2", 18, 72, 660, "Index"}}},
         [](std::vector<Level>& l) {
             // The pattern takes "Chapter One" and "Index" for level 1. Level 2 copies the same
             // size but asks for the keyword instead, so "Intro: part one", which the pattern
             // refuses, falls through to it and lands under "Chapter One"; "Index" is back on
             // level 1.
             l[0].mask = "^Chapter|^Index";
             l[1] = l[0];
             l[1].mask.clear();
             l[1].keywords = "intro";
         },
         {"Chapter One", "  Intro: part one", "Index"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Level> levels = {big, mid, small};
        if (c.tune)
            c.tune(levels);
        // A new cab for each case, so nothing set for one case reaches the next.
        ASCab settings = VqASCabNew();
        PutLevels(settings, levels);
        VqASCabPutBool(settings, "mIsBatch", 1);
        VqASCabPutBool(settings, "mbuilderColapse", 0);
        const PDDoc pd = Active(TextPdf(dir.path() / ("case" + std::to_string(++n) + ".pdf"), c.pages));
        FreeUndoGroups();
        const BuildResult r = BuildForActiveDocument(settings);
        // The settings are given up straight after the build. Undo and Redo below have to work
        // from what was recorded and cannot need the cab.
        VqASCabDestroy(settings);
        EXPECT_EQ(Titles(pd), c.tree);
        // Placeholders count as bookmarks: the first case has two headings and reports four. A
        // heading dropped for being numbers only is not counted.
        EXPECT_EQ(r.bookmarks, static_cast<ASInt32>(c.tree.size()));
        ASSERT_EQ(State().undoGroups.size(), 1u);
        if (c.steps >= 0) {
            EXPECT_EQ(static_cast<int>(State().undoGroups[0].steps.size()), c.steps);
        }
        // One Undo takes every bookmark away, placeholders too.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_TRUE(Titles(pd).empty());
        // Redo also brings the bookmarks back for the save that follows, so the checked file holds
        // the built outline.
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(Titles(pd), c.tree);
        Save(pd, "case" + std::to_string(n) + "-saved.pdf");
    }
}

TEST_F(BookmarkBuilder, ViewsGiveTheirFitTypesAndAStopEndsBetweenPagesKeepingWhatWasBuilt)
{
    std::vector<Page> pages;
    for (int i = 1; i <= 6; ++i)
        pages.push_back({{"F2", 18, 100, 700, "Page " + std::to_string(i), "0 0 0.5 rg"}});
    // Each condition matches how the headings above are drawn: x 100 and "0 0 0.5 rg", which is
    // RGB with a blue part of 0.5.
    Level chapter;
    chapter.size = 18;
    chapter.left = 100;
    chapter.space = 1;
    chapter.colour[2] = 0.5;
    PutLevels(cab, {chapter});
    VqASCabPutBool(cab, "mIsBatch", 0);
    // A -1 among the numbers is no coordinate. It marks the heading's top, whose exact value
    // depends on the font and is checked loosely below. View 42 is outside the known range and has
    // to behave like view 0.
    const struct {
        int view;
        const char* fit;
        std::vector<double> numbers;  // left, top, zoom as the fit type takes them
    } views[] = {{0, "XYZ", {100, -1, 0}}, {1, "XYZ", {100, -1, 2}},  {2, "FitH", {-1}}, {3, "FitV", {100}},
                 {4, "Fit", {}},            {5, "FitBH", {-1}},        {42, "XYZ", {100, -1, 0}}};
    int n = 0;
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        const PDDoc pd = Active(TextPdf(dir.path() / ("view" + std::to_string(++n) + ".pdf"), pages));
        VqASCabPutInt(cab, "mmagnification", v.view);
        // The percentage is the same for all views, but view 1 is the one that uses it: 200
        // percent becomes zoom 2, while views 0 and 42 keep zoom 0.
        VqASCabPutInt(cab, "mmagPercent", 200);
        BuildForActiveDocument(cab);
        const Target t = TargetOf(pd, ByTitle(pd, "Page 3"));
        // Page indexes count from 0, so the heading "Page 3" leads to index 2.
        EXPECT_EQ(t.page, 2);
        EXPECT_EQ(t.fit, v.fit);
        ASSERT_EQ(t.numbers.size(), v.numbers.size());
        for (std::size_t i = 0; i < v.numbers.size(); ++i)
            if (v.numbers[i] >= 0) {
                EXPECT_NEAR(t.numbers[i], v.numbers[i], 0.01) << i;
            } else {
                // The text's baseline is at 700, so the top of the heading cannot be lower than
                // that.
                EXPECT_GE(t.numbers[i], 700) << "the heading's top";
            }
    }

    // Stopped after two pages: two bookmarks kept, the progress ended, and
    // one Undo removes them.
    const PDDoc pd = Active(TextPdf(dir.path() / "stop.pdf", pages));
    FreeUndoGroups();
    // The builds of the views above have raised both counters, so they start again from 0 for the
    // single build that follows.
    State().progressBegun = State().progressEnded = 0;
    // The callback runs while the build is under way and receives the pages done and the page
    // count. Asking for the stop at 2 lets page 2 stay finished and keeps page 3 from being
    // started, which gives two bookmarks out of six.
    const BuildResult r = BuildForActiveDocument(cab, [](ASInt32 done, ASInt32 count) {
        EXPECT_EQ(count, 6);
        EXPECT_FALSE(BuilderIdle());
        if (done == 2)
            StopBuild();
    });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.pagesDone, 2);
    EXPECT_EQ(Titles(pd), (S{"Page 1", "Page 2"}));
    EXPECT_EQ(State().progressBegun, 1);
    EXPECT_EQ(State().progressEnded, 1);
    EXPECT_TRUE(BuilderIdle());
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_TRUE(Titles(pd).empty());

    // Nothing without settings or a document.
    EXPECT_EQ(BuildBookmarks(nullptr, pd).pagesDone, 0);
    EXPECT_EQ(BuildBookmarks(cab, nullptr).pagesDone, 0);
}

}  // namespace buildertest

namespace buildertest {

// ---- The dialogs' settings, without windows ------------------------------

class BuilderSettingsModel : public BookmarkBuilder {
protected:
    void TearDown() override
    {
        // The length unit and the receiver outlive a test. The unit goes back to millimetres,
        // which the next test's defaults assume, and the receiver is removed because it refers to
        // local variables of a test body that has already ended.
        SetCurrentLengthUnit(kShownMillimetres);
        SetExampleReceiver(nullptr);
        BookmarkBuilder::TearDown();
    }
    // The cab's text, as a settings file holds it.
    std::string Text(ASCab settings)
    {
        // A new file name on every call, so an earlier export cannot be read by mistake. Comparing
        // these texts compares all the settings at once, including keys that a test does not name.
        const fs::path file = dir.path() / ("text" + std::to_string(++texts) + ".inb");
        std::string message;
        EXPECT_TRUE(ExportSettings(settings, file.string(), &message)) << message;
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int texts = 0;
};

// The values go through three forms here: what the dialog shows (lengths in the current unit, zoom
// in percent), what the cab stores (lengths in points), and what the engine reads (16.16 fixed
// numbers).
TEST_F(BuilderSettingsModel, TheDialogsDefaultsUnitsAndLimitsReachTheEngineAsStored)
{
    // An empty cab: the dialogs' defaults, and the engine's.
    const BuilderOptions options = LoadBuilderOptions(cab);
    EXPECT_EQ(options.view, 1);
    EXPECT_EQ(options.zoom, 100);
    EXPECT_EQ(options.insertion, 0);
    EXPECT_TRUE(options.collapse);
    EXPECT_FALSE(options.exactText);
    const LevelValues fresh = LoadLevel(cab, 1);
    EXPECT_TRUE(fresh.isFontName && fresh.isFontSize);
    EXPECT_FALSE(fresh.isColor || fresh.isLeft || fresh.isMask || fresh.isKeywords);
    EXPECT_EQ(fresh.size, 12.0);
    EXPECT_EQ(fresh.sizeTolerance, 0.5);
    EXPECT_EQ(fresh.left, 0.0);
    EXPECT_NEAR(fresh.leftTolerance, 5.0, 1e-9) << "5 of the current unit";
    EXPECT_TRUE(fresh.include && fresh.ignoreRepeated);
    // The dialog fills an empty level with defaults to show, but the engine finds no level until
    // one has been stored. It also takes missing options as a batch run, which storing the
    // dialog's options turns off.
    const BuilderSettings engine = LoadBuilderSettings(cab);
    EXPECT_TRUE(engine.levels.empty());
    EXPECT_TRUE(engine.batch);

    // Accepted as shown, the engine reads what the dialog showed; the
    // stored options are no batch and the zoom within its limits.
    LevelValues level = fresh;
    level.fontName = "Helvetica-Bold";
    StoreLevel(cab, 1, level);
    BuilderOptions o = options;
    o.zoom = 2000;
    StoreBuilderOptions(cab, o);
    const BuilderSettings read = LoadBuilderSettings(cab);
    ASSERT_EQ(read.levels.size(), 1u);
    EXPECT_EQ(read.levels[0].fontName, "Helvetica-Bold");
    // 16.16 fixed numbers: 12 points are 12 << 16 = 786432, and the tolerance of half a point is 1
    // << 15 = 32768.
    EXPECT_EQ(read.levels[0].fontSize, 12 << 16);
    EXPECT_EQ(read.levels[0].fontSizeTolerance, 1 << 15);
    EXPECT_FALSE(read.batch);
    EXPECT_EQ(VqASAtomGetString(read.fitType), std::string("XYZ"));
    // The 2000 percent asked for are held at 1600 when stored, and the engine reads percent as a
    // factor: 1600 / 100 = 16, shifted by 16 bits.
    EXPECT_EQ(read.zoom, 16 << 16);
    EXPECT_EQ(ClampZoom(5), 12);
    EXPECT_EQ(ClampZoom(2000), 1600);
    EXPECT_EQ(ClampZoom(250), 250);

    // A name of one character is not stored; the earlier name stays.
    level.fontName = "H";
    StoreLevel(cab, 1, level);
    EXPECT_EQ(LoadLevel(cab, 1).fontName, "Helvetica-Bold");

    // Inches: 1 is stored as 72 points and shown as 1 again.
    SetCurrentLengthUnit(kShownInches);
    level.isLeft = true;
    level.left = 1;
    StoreLevel(cab, 1, level);
    // The cab keeps points whatever unit is shown, so changing the unit never changes what the
    // engine reads.
    EXPECT_DOUBLE_EQ(VqASCabGetDouble(cab, "mrectLeft1", 0), 72.0);
    EXPECT_DOUBLE_EQ(LoadLevel(cab, 1).left, 1.0);
    // Points to millimetres: 72 becomes 25.4.
    SetCurrentLengthUnit(kShownPoints);
    LevelValues shown = LoadLevel(cab, 1);
    EXPECT_DOUBLE_EQ(shown.left, 72.0);
    // Converts the lengths of the values in hand and makes the new unit the current one: 72 points
    // are one inch, that is 25.4 millimetres.
    ChangeUnit(shown, kShownMillimetres);
    EXPECT_NEAR(shown.left, 25.4, 1e-9);
    EXPECT_EQ(CurrentLengthUnit(), kShownMillimetres);
    // In the order of the unit constants, since each constant serves as the index into this list.
    const S names = {"mm", "cm", "In", "pt"};
    for (int unit : {kShownMillimetres, kShownCentimetres, kShownInches, kShownPoints})
        EXPECT_EQ(ShownUnitName(unit), names[static_cast<std::size_t>(unit)]);

    // Range checks in the dialog's order; the texts' limit.
    LevelValues bad = fresh;
    EXPECT_EQ(CheckLevel(bad), "");
    bad.size = 1001;
    EXPECT_EQ(CheckLevel(bad), "Please enter a number between 0 and 1000.");
    bad = fresh;
    bad.left = -10001;
    EXPECT_EQ(CheckLevel(bad), "Please enter a number between -10000 and 10000.");
    bad = fresh;
    bad.mask = std::string(256, 'a');
    EXPECT_EQ(CheckLevel(bad), "Please enter no more than 255 characters.");

    // Clear on level 2 leaves level 1 alone for the engine; a level whose
    // summary repeats an earlier one is disabled in the dialog only.
    LevelValues second = fresh;
    second.fontName = "Times-Roman";
    StoreLevel(cab, 2, second);
    StoreLevel(cab, 3, fresh);
    EXPECT_EQ(ValidLevels(cab), (std::array<bool, 5>{true, true, true, false, false}));
    // Level 3 now repeats level 2 and is shown as disabled, yet the engine still reads three
    // levels; the two views of the same cab differ here on purpose.
    StoreLevel(cab, 3, second);
    EXPECT_EQ(ValidLevels(cab), (std::array<bool, 5>{true, true, false, false, false}));
    EXPECT_EQ(LoadBuilderSettings(cab).levels.size(), 3u);
    // Level 3 is still stored, but the engine reads levels in order and stops at the first gap, so
    // clearing level 2 leaves it one level.
    ClearLevel(cab, 2);
    EXPECT_EQ(ValidLevels(cab), (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_EQ(LoadBuilderSettings(cab).levels.size(), 1u);
}

TEST_F(BuilderSettingsModel, LevelSummariesNameColoursUnitsPatternsAndKeywords)
{
    struct Case {
        std::function<void(LevelValues&)> set;
        const char* summary;
    };
    // The defaults have the name and size conditions on, so a case about something else turns them
    // off first. Parts of a colour are scaled to 255 and cut, not rounded: 0.5 gives 127. Picked
    // colours have red in the lowest byte, so 0x102030 reads as 48,32,16 and 0xFF0000 is blue.
    // Line ends between keywords are shown as blanks.
    const Case cases[] = {
        {[](LevelValues& v) { v.fontName = "Helvetica"; }, "Helvetica Size:12.00 "},
        {[](LevelValues& v) { v.isFontName = false; v.size = 13.5; }, "Size:13.50 "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isLeft = true; v.left = 25.4; },
         "Indent:25.40 mm "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isMask = true; v.mask = "^Chapter"; },
         "Mask:^Chapter "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; }, "Color GRAY Black "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; v.color[0] = 1; },
         "Color GRAY White "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; v.color[0] = 0.5; },
         "Color GRAY:127 "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; PickColour(v, 0xFF0000); },
         "Color RGB Blue "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; PickColour(v, 0x7F7F7F); },
         "Color RGB Grey "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isColor = true; PickColour(v, 0x102030); },
         "Color RGB:48,32,16 "},
        {[](LevelValues& v) {
             v.isFontName = v.isFontSize = false;
             v.isColor = true;
             v.colorSpace = 2;
             v.color[3] = 1;
         },
         "Color CMYK:0,0,0,255 "},
        {[](LevelValues& v) { v.isFontName = v.isFontSize = false; v.isKeywords = true; v.keywords = "intro\nsummary"; },
         "Keyword list:intro summary"},
    };
    for (const Case& c : cases) {
        const ASCab fresh = VqASCabNew();
        LevelValues v = LoadLevel(fresh, 1);
        c.set(v);
        StoreLevel(fresh, 1, v);
        EXPECT_EQ(LevelSummary(fresh, 1), c.summary);
        // Stored in the shared cab as well, so that ClearLevel after the loop has a filled level
        // to empty.
        StoreLevel(cab, 1, v);
        VqASCabDestroy(fresh);
    }
    ClearLevel(cab, 1);
    EXPECT_EQ(LevelSummary(cab, 1), "");
    // The button shows CMYK as RGB.
    LevelValues cmyk;
    cmyk.colorSpace = 2;
    cmyk.color[0] = 1;
    cmyk.color[3] = 0.2;
    // Cyan 1 takes red to 0; black 0.2 leaves green and blue at 0.8, and 0.8 times 255 is 204 or
    // 0xCC. With red in the lowest byte that is 0xCCCC00.
    EXPECT_EQ(ButtonColour(cmyk), 0xCCCC00u) << "red none, green and blue 204";
}

TEST_F(BuilderSettingsModel, SettingsFilesGoBackAndForthAndBadOnesChangeNothing)
{
    // Letters beyond ASCII and a line end inside a value are the parts most easily lost on the way
    // to a file and back.
    LevelValues v = LoadLevel(cab, 1);
    v.fontName = "\xC3\x9C" "bersicht-Bold";
    v.isKeywords = true;
    v.keywords = "\xC3\xBC" "berblick\nkapitel";
    StoreLevel(cab, 1, v);
    StoreBuilderOptions(cab, BuilderOptions{});
    const std::string settings = Text(cab);
    const fs::path file = dir.path() / "levels.inb";
    std::string message;
    ASSERT_TRUE(ExportSettings(cab, file.string(), &message)) << message;
    const ASCab other = VqASCabNew();
    // A key that the file does not hold. The texts can be equal afterwards only if the import
    // replaces the cab's contents instead of adding to them.
    VqASCabPutInt(other, "mtype4", 0);
    ASSERT_TRUE(ImportSettings(other, file.string(), &message)) << message;
    EXPECT_EQ(Text(other), settings) << "the same cab";
    EXPECT_EQ(LoadLevel(other, 1).keywords, v.keywords);

    // A missing, a truncated and a garbled file: the settings stay, and
    // each says so.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line declares a
    // function instead of a string.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path truncated = dir.write("truncated.inb", whole.substr(0, whole.size() / 2));
    const fs::path garbled = dir.write("garbled.inb", "\x01\x02 not a settings file");
    for (const fs::path& bad : {dir.path() / "missing.inb", truncated, garbled}) {
        SCOPED_TRACE(bad.string());
        message.clear();
        EXPECT_FALSE(ImportSettings(other, bad.string(), &message));
        EXPECT_NE(message.find(bad.string()), std::string::npos) << message;
        // Checked after each bad file, since a partly read one could have changed some keys before
        // the error was found.
        EXPECT_EQ(Text(other), settings);
    }
    // A file that cannot be written: a folder that is not there, a folder
    // in the file's place, and (for a user other than root) a folder
    // without the right to write.
    std::vector<fs::path> unwritable = {dir.path() / "no-such-folder" / "levels.inb", dir.path()};
    // Root may write to a folder whatever its permissions say, so the locked folder would not make
    // the export fail there.
    if (geteuid() != 0) {
        fs::create_directories(dir.path() / "locked");
        fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        unwritable.push_back(dir.path() / "locked" / "levels.inb");
    }
    for (const fs::path& bad : unwritable) {
        SCOPED_TRACE(bad.string());
        message.clear();
        EXPECT_FALSE(ExportSettings(cab, bad.string(), &message));
        EXPECT_NE(message.find(bad.string()), std::string::npos) << message;
    }
    // The right to write is given back so that the temporary folder can be removed at the end.
    if (geteuid() != 0)
        fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    VqASCabDestroy(other);
}

TEST_F(BuilderSettingsModel, TheRectangleToolPicksTheFirstWordUnderTheDraggedRectangle)
{
    // Zero-height words (fonts without a box); the rectangle over both
    // picks the one the word finder gives first.
    const std::vector<Page> pages = {{{"F2", 18, 150, 600, "Second", "0 0 1 rg"}, {"F3", 10, 72, 700, "First"}}};
    const PDDoc pd = Active(TextPdf(dir.path() / "tool.pdf", pages));
    std::string first;
    {
        // Asks the word finder for its own order instead of assuming one. The list is released
        // before the finder that owns it is destroyed.
        const PDWordFinder finder = VqPDDocCreateWordFinder(pd, nullptr, nullptr, nullptr, 0, 4, nullptr);
        PDWord* words = nullptr;
        ASInt32 count = 0;
        VqPDWordFinderAcquireWordList(finder, 0, nullptr, &words, nullptr, &count);
        ASSERT_EQ(count, 2);
        char text[64] = {};
        VqPDWordGetString(words[0], text, sizeof text - 1);
        // The word's text may carry a blank or a no-break space (A0) at its end, which is cut off
        // here.
        first = std::string(text).substr(0, std::string(text).find_first_of(" \xA0"));
        VqPDWordFinderReleaseWordList(finder, 0);
        VqPDWordFinderDestroy(finder);
    }
    RegisterRectangleTool();
    std::vector<std::pair<std::string, double>> got;
    // Called from within RectangleToolClick. The finder and the word are used during the call and
    // not kept; what the checks after the click need is copied into got. The left edge arrives in
    // page space as a 16.16 number.
    SetExampleReceiver([&](PDWordFinder finder, PDWord word, ASFixed left) {
        char text[64] = {};
        VqPDWordGetString(word, text, sizeof text - 1);
        got.emplace_back(text, left / 65536.0);
        LevelValues v;
        v.isLeft = false;
        FillFromExample(v, finder, word, left);
        const bool second = std::string(text).rfind("Second", 0) == 0;
        EXPECT_EQ(v.fontName, second ? "ABCDEF+Helvetica-Bold" : "Times-Roman");
        EXPECT_EQ(v.size, second ? 18 : 10);
        EXPECT_EQ(v.colorSpace, second ? 1 : 0);
        // The index follows the colour space: component 2 is blue in RGB, and component 0 is the
        // single value of grey, where 0 is black.
        EXPECT_EQ(v.color[second ? 2 : 0], second ? 1.0 : 0.0);
        EXPECT_FALSE(v.isLeft) << "the switches stay";
        EXPECT_NEAR(v.left, PointsToShown(left / 65536.0, CurrentLengthUnit()), 1e-9);
    });
    // Device coordinates are whole pixels, so the fraction is cut off. That is why the left edge
    // is later compared with a tolerance of 1.5 points.
    auto device = [](double x, double y) {
        double dx, dy;
        PageToDevice(x, y, &dx, &dy);
        return std::pair<ASInt32, ASInt32>(static_cast<ASInt32>(dx), static_cast<ASInt32>(dy));
    };
    const struct {
        const char* what;
        bool band;
        double x1, y1, x2, y2;  // page space
        // An empty name stands for whichever word the finder gives first; the number is the
        // expected left edge, which is the rectangle's and not the word's.
        std::vector<std::pair<std::string, double>> picked;
    } cases[] = {
        {"a click without dragging fills nothing", false, 160, 600, 160, 600, {}},
        {"nothing under the rectangle", true, 300, 300, 400, 400, {}},
        {"both words: the finder's first", true, 50, 550, 400, 720, {{"", 50}}},
        {"a word of no height counts; the left is the rectangle's", true, 140, 590, 160, 610, {{"Second", 140}}},
        {"another word alone", true, 60, 690, 80, 710, {{"First", 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        got.clear();
        // Page y grows upwards and device y downwards, so the rectangle's top comes from y2 and
        // its bottom from y1.
        const auto [l, t] = device(c.x1, c.y2);
        const auto [r, b] = device(c.x2, c.y1);
        // The fake host hands the tool this band as the result of the drag. Without a band the
        // click counts as no drag, and the receiver is not called.
        State().hasBand = c.band;
        State().band = AVDevRect{l, t, r, b};
        const auto [px, py] = device(c.x1, c.y1);
        // The click returns 1 even when no word was picked; whether one was is seen from the
        // number of calls the receiver got.
        EXPECT_EQ(RectangleToolClick(RectangleTool(), FakeView(), px, py, 0, 1), 1);
        ASSERT_EQ(got.size(), c.picked.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const std::string want = c.picked[i].first.empty() ? first : c.picked[i].first;
            EXPECT_EQ(got[i].first.substr(0, want.size()), want);
            EXPECT_NEAR(got[i].second, c.picked[i].second, 1.5);
        }
    }
    // Without a document the click does nothing and says so.
    State().activeDoc = nullptr;
    EXPECT_EQ(RectangleToolClick(RectangleTool(), FakeView(), 0, 0, 0, 1), 0);
}

}  // namespace buildertest
