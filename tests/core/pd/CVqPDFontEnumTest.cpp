// The fonts of a page range: each indirect font dictionary once, only the
// pages' own resources, the progress monitor, and the same fonts pdffonts
// lists in files made by Ghostscript.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/hft/VqServices.h"
#include "core/pd/CVqPDFont.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/FontTestSupport.h"
#include "tests/support/RaisedCode.h"

namespace {

using vqtest::Fixture;
using vqtest::LastReport;
using vqtest::PdfBuilder;
using vqtest::RaisedCode;

// What the procedure saw, and the monitor's state.
struct Seen {
    // Collect adds one entry here and one to names in each call, so the two vectors have the same
    // length and the Ghostscript test can pair them by index.
    std::vector<PDFont> fonts;
    std::vector<std::string> names;
    int stopAfter = -1;  // answer 0 after this many fonts of the current call
    // Stays -1 until the monitor's setDuration is called, which lets a test prove that a refused
    // call never reached the monitor.
    ASInt32 duration = -1;
    ASInt32 current = -1;
    // Keeps the whole sequence of steps, where current holds just the latest, so a test can tell a
    // monitor that went 0, 1 from one that jumped.
    std::vector<ASInt32> values;
};

// The enumeration's callback: the client data must be a Seen, and the second argument is expected
// to be null. It records the font before it asks for the name, so a nameless font is still
// counted.
ASBool Collect(PDFont font, void* unused, void* data)
{
    auto* seen = static_cast<Seen*>(data);
    EXPECT_EQ(unused, nullptr);
    seen->fonts.push_back(font);
    char name[64] = {};
    try {
        VqPDFontGetName(font, name, sizeof name);
    } catch (const CVqException&) {
        // A font without a name makes VqPDFontGetName raise. Letting that escape would end the
        // enumeration, so it is caught here and replaced by the text pdffonts prints for such a
        // font; the Ghostscript test compares the two.
        std::snprintf(name, sizeof name, "[none]");
    }
    seen->names.push_back(name);
    // The count reaches 0 with the refusal, and the test for > 0 then fails, so a Seen refuses
    // once and accepts every later font. With stopAfter 1 the first font is answered 0 and the
    // second 1.
    if (seen->stopAfter > 0 && --seen->stopAfter == 0)
        return false;
    return true;
}

// The callbacks capture nothing, so that they convert to plain function pointers; their state
// comes through data. Whoever passes this record must therefore pass a Seen as the monitor's
// client data, the last argument of VqPDDocEnumFonts.
ASProgressMonitorRec Monitor()
{
    ASProgressMonitorRec m{};
    // The enumeration checks this field: another size, as the argument test sets, has the whole
    // record refused.
    m.size = sizeof m;
    m.setDuration = [](ASInt32 d, void* data) { static_cast<Seen*>(data)->duration = d; };
    m.setCurrValue = [](ASInt32 v, void* data) {
        static_cast<Seen*>(data)->current = v;
        static_cast<Seen*>(data)->values.push_back(v);
    };
    m.getDuration = [](void* data) { return static_cast<Seen*>(data)->duration; };
    m.getCurrValue = [](void* data) { return static_cast<Seen*>(data)->current; };
    return m;
}

class FontEnumeration : public vqtest::FontDocTest {
protected:
    // Pages 3, 4, 5, ... with the given resources ("" for none of their own),
    // under a root Pages node 2 with inherited resources; fonts from object 20.
    PDDoc Pages(const std::vector<std::string>& resources, const std::vector<std::string>& fonts = {})
    {
        // Page i is object 3 + i and font i is object 20 + i, so a test can have at most 17 pages
        // before the two number ranges collide.
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (std::size_t i = 0; i < resources.size(); ++i)
            kids += std::to_string(3 + i) + " 0 R ";
        // The inherited FI entry is bait: it names object 20, which would turn up for a page
        // without its own resources if the enumeration followed inheritance.
        b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(resources.size()) +
                        " /Resources << /Font << /FI 20 0 R >> >> >>");
        for (std::size_t i = 0; i < resources.size(); ++i)
            b.Object(static_cast<int>(3 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]" +
                                                  (resources[i].empty() ? "" : " /Resources " + resources[i]) + " >>");
        for (std::size_t i = 0; i < fonts.size(); ++i)
            b.Object(static_cast<int>(20 + i), fonts[i]);
        b.Section("/Root 1 0 R");
        return OpenPD(b.Bytes());
    }
    static std::string FontDict(const char* name)
    {
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " >>";
    }
};

TEST_F(FontEnumeration, EachIndirectFontOnceAndDirectFontsEveryTime)
{
    PDDoc doc = Pages({"<< /Font << /F1 20 0 R /F2 21 0 R /D << /Type /Font /Subtype /Type1 /BaseFont /Direct >> >> >>",
                       "<< /Font << /G1 21 0 R /G2 22 0 R /D << /Type /Font /Subtype /Type1 /BaseFont /Direct >> >> >>",
                       "<< /Font << /H 20 0 R >> /XObject << /X 23 0 R >> >>"},
                      {FontDict("Inherited"), FontDict("Courier"), FontDict("Symbol"),
                       "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /FX 24 0 R >> >> "
                       "/Length 0 >>\nstream\n\nendstream",
                       FontDict("InForm")});
    Seen seen;
    VqPDDocEnumFonts(doc, 0, 2, Collect, &seen, nullptr, nullptr);
    // Page 0 gives objects 20 and 21 and its direct font. Page 1 skips 21, already reported, and
    // gives 22 and its own direct font. Page 2 adds nothing: 20 is known, and object 24 is named
    // only inside the form X, which is not entered.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Inherited", "Courier", "Direct", "Symbol", "Direct"}));
    // The PD fonts are the document's own, one per dictionary.
    EXPECT_EQ(seen.fonts[0], PDFontFromCosObj(VqCosDocGetObjByID(doc->GetCosDoc(), 20)));
    // The two direct dictionaries read alike but are separate objects, so each has a PD font of
    // its own.
    EXPECT_NE(seen.fonts[2], seen.fonts[4]);

    // A narrower range starts afresh.
    Seen last;
    // Object 20 was reported by the call above and is reported again here, because what has been
    // seen is remembered for one call only.
    VqPDDocEnumFonts(doc, 2, 2, Collect, &last, nullptr, nullptr);
    EXPECT_EQ(last.names, (std::vector<std::string>{"Inherited"}));
}

TEST_F(FontEnumeration, AnswerZeroStopsOnlyThePage)
{
    PDDoc doc = Pages({"<< /Font << /A 20 0 R /B 21 0 R >> >>", "<< /Font << /C 22 0 R >> >>"},
                      {FontDict("A"), FontDict("B"), FontDict("C")});
    Seen seen;
    seen.stopAfter = 1;
    VqPDDocEnumFonts(doc, 0, 1, Collect, &seen, nullptr, nullptr);
    // B follows the refused A on the same page and is lost; C is on the next page and still comes.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"A", "C"}));
}

TEST_F(FontEnumeration, PagesWithoutTheirOwnResourcesReportNothingAndDoNotStep)
{
    // Page 0 names a font, page 1 has no Resources, page 2 has Resources without Font, and the
    // Font of page 3 is a number. The name Inherited can come from page 0 alone, as object 20 is
    // seen once.
    PDDoc doc = Pages({"<< /Font << /A 20 0 R >> >>", "", "<< /ProcSet [/PDF] >>", "<< /Font 5 >>"},
                      {FontDict("Inherited")});
    Seen seen;
    ASProgressMonitorRec monitor = Monitor();
    VqPDDocEnumFonts(doc, 0, 3, Collect, &seen, &monitor, &seen);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"Inherited"}));
    // The duration is the number of pages in the range, 3 - 0 + 1 = 4, whether or not they have
    // fonts.
    EXPECT_EQ(seen.duration, 4);
    // Pages without resources of their own or without a Font dictionary do
    // not step the monitor, which ends below its duration.
    EXPECT_EQ(seen.values, (std::vector<ASInt32>{0, 1}));

    // Taking the count first limits ReportsSince to what the next call adds. A page without
    // resources is reported but does not raise, or the test would end here.
    const ASInt32 before = CVqLibError::EntryCount();
    VqPDDocEnumFonts(doc, 1, 1, Collect, &seen, nullptr, nullptr);
    const auto reports = vqtest::ReportsSince(before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].description, "Page don't have resources.");
    EXPECT_EQ(reports[0].code, 0x10070038);
}

TEST_F(FontEnumeration, ArgumentsAreCheckedBeforeAnythingIsReported)
{
    // Three pages make 2 the highest index, so 3 is the first one out of range. A backwards range
    // whose ends both exist has a code of its own.
    PDDoc doc = Pages({"<< /Font << /A 20 0 R >> >>", "<< >>", "<< >>"}, {FontDict("A")});
    Seen seen;
    struct Case {
        const char* name;
        ASInt32 first, last;
        ASErrorCode code;
        const char* report;
    };
    const Case cases[] = {
        {"range backwards", 2, 1, 0x40030048, "firstPage is higher as lastPage in function VqPDDocEnumFonts."},
        {"last page is the count", 0, 3, 0x40000003, "Bad input param in function VqPDDocEnumFonts."},
        {"negative first", -1, 1, 0x40000003, "Bad input param in function VqPDDocEnumFonts."},
        {"negative last", 0, -1, 0x40000003, "Bad input param in function VqPDDocEnumFonts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedCode([&] { VqPDDocEnumFonts(doc, c.first, c.last, Collect, &seen, nullptr, nullptr); }), c.code);
        EXPECT_EQ(LastReport(), c.report);
    }
    ASProgressMonitorRec monitor = Monitor();
    // The callbacks stay valid, so the size alone causes the refusal.
    monitor.size = 32;
    EXPECT_EQ(RaisedCode([&] { VqPDDocEnumFonts(doc, 0, 0, Collect, &seen, &monitor, &seen); }), 0x40000003);
    EXPECT_EQ(LastReport(), "Bad progress monitor in function VqPDDocEnumFonts.");
    EXPECT_EQ(RaisedCode([&] { VqPDDocEnumFonts(doc, 0, 0, nullptr, &seen, nullptr, nullptr); }), 0x40000003);
    int notADoc = 0;
    EXPECT_EQ(RaisedCode([&] {
                  VqPDDocEnumFonts(reinterpret_cast<PDDoc>(&notADoc), 0, 0, Collect, &seen, nullptr, nullptr);
              }),
              0x40000003);
    // Every call above shared this Seen, so one look at the end shows that none of them reached
    // the procedure or the monitor.
    EXPECT_TRUE(seen.fonts.empty());
    EXPECT_EQ(seen.duration, -1);
}

TEST_F(FontEnumeration, AFailureEndsTheWalkAfterCompletingTheMonitor)
{
    // The font on page 1 has no Type, which PDFontFromCosObj refuses. The good font on page 2
    // shows whether the walk went on after the failure.
    PDDoc doc = Pages({"<< /Font << /A 20 0 R >> >>", "<< /Font << /B << /Subtype /Type1 >> >> >>",
                       "<< /Font << /C 21 0 R >> >>"},
                      {FontDict("A"), FontDict("C")});
    Seen seen;
    ASProgressMonitorRec monitor = Monitor();
    EXPECT_EQ(RaisedCode([&] { VqPDDocEnumFonts(doc, 0, 2, Collect, &seen, &monitor, &seen); }), 0x40000003);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"A"}));
    // The monitor is brought to its duration, 2 - 0 + 1 = 3, although just one page was finished.
    EXPECT_EQ(seen.current, 3);

    // An error raised by the procedure ends it the same way.
    Seen raising;
    // There is no return statement, so this relies on VqRaise never returning.
    auto raise = [](PDFont, void*, void*) -> ASBool { VqRaise(0x40000001); };
    EXPECT_EQ(RaisedCode([&] { VqPDDocEnumFonts(doc, 0, 0, raise, &raising, nullptr, nullptr); }), 0x40000001);
}

// One row of pdffonts: name, type and whether it is embedded.
struct Row {
    std::string name;
    std::string type;
    bool embedded;
    // Orders by all three fields, since a std::set drops what compares as equal: two rows that
    // differ only in embedding must both stay.
    bool operator<(const Row& o) const
    {
        return std::tie(name, type, embedded) < std::tie(o.name, o.type, o.embedded);
    }
    bool operator==(const Row& o) const { return name == o.name && type == o.type && embedded == o.embedded; }
};

// Runs pdffonts and cuts its table at fixed columns. An empty set means that it could not be run
// or listed nothing, and the caller then skips its test.
std::set<Row> PdfFonts(const std::string& path)
{
    std::set<Row> rows;
    FILE* out = popen(("pdffonts '" + path + "' 2>/dev/null").c_str(), "r");
    if (!out)
        return rows;
    char line[512];
    int n = 0;
    while (std::fgets(line, sizeof line, out)) {
        if (n++ < 2)
            continue;  // the heading and its rule
        const std::string s(line);
        // A line too short for the columns read below is passed over; substr and compare would
        // throw for a start beyond the end.
        if (s.size() < 80)
            continue;
        auto trim = [](std::string t) {
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            return t;
        };
        // The name takes 36 columns and the type 17, each followed by a space; a 16 column
        // encoding and a space come next, so the embedded flag starts at 37 + 17 + 1 + 16 + 1 =
        // 72.
        rows.insert({trim(s.substr(0, 36)), trim(s.substr(37, 17)), s.compare(72, 3, "yes") == 0});
    }
    pclose(out);
    return rows;
}

// A font as pdffonts names its type: from the subtype, the descendant's and
// the kind of program embedded.
std::string TypeName(PDFont font)
{
    const std::string subtype = VqASAtomGetString(VqPDFontGetSubtype(font));
    if (subtype == "Type0") {
        const std::string inner = VqASAtomGetString(VqPDFontGetSubtype(VqPDFontGetDescendant(font)));
        return inner == "CIDFontType2" ? "CID TrueType" : "CID Type 0C";
    }
    if (subtype == "Type1") {
        const CosObj descriptor = VqCosDictGet(PDFontGetCosObj(font), VqASAtomFromString("FontDescriptor"));
        // The type is tested first because a font that is not embedded may have no descriptor;
        // such a font comes out as Type 1.
        const bool compact = VqCosObjGetType(descriptor) == CosDict &&
                             VqCosDictKnown(descriptor, VqASAtomFromString("FontFile3"));
        return compact ? "Type 1C" : "Type 1";
    }
    if (subtype == "Type3")
        return "Type 3";
    return subtype;
}

TEST_F(FontEnumeration, FilesMadeByGhostscriptListTheFontsPdffontsLists)
{
    for (const char* file : {"fonts/simple-fonts.pdf", "fonts/cid-truetype.pdf"}) {
        SCOPED_TRACE(file);
        const std::set<Row> expected = PdfFonts(Fixture(file));
        if (expected.empty())
            GTEST_SKIP() << "pdffonts is not installed";
        PDDoc doc = OpenPDPath(Fixture(file));
        ASSERT_NE(doc, nullptr);
        Seen seen;
        VqPDDocEnumFonts(doc, 0, VqPDDocGetNumPages(doc) - 1, Collect, &seen, nullptr, nullptr);
        std::set<Row> ours;
        for (std::size_t i = 0; i < seen.fonts.size(); ++i) {
            const std::string type = TypeName(seen.fonts[i]);
            // A Type 3 font's glyphs are in the file, which pdffonts calls
            // embedded; it has no font program, which we do not.
            const bool embedded = type == "Type 3" || VqPDFontIsEmbedded(seen.fonts[i]);
            ours.insert({seen.names[i].substr(0, 36), type, embedded});
        }
        // Equal rows merge in the set, so fewer rows than fonts means a repeat. This also needs
        // the fixtures to have no two fonts alike in name, type and embedding.
        EXPECT_EQ(ours.size(), seen.fonts.size()) << "a font was reported twice";
        EXPECT_EQ(ours, expected);
    }
}

}  // namespace
