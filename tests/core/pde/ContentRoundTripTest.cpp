// Content streams parsed, written back and parsed again give the same
// element trees: geometry, graphics state, clips, text runs, marked content,
// XObjects and forms. Pages of files made by outside tools, written back
// into a copy, render as the originals do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqPDFStream.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/pde/CVqPDEContentWriter.h"
#include "core/pde/CVqPDEExtGState.h"
#include "core/pde/CVqPDEForm.h"
#include "core/pde/CVqPDEGroup.h"
#include "core/pde/CVqPDEText.h"
#include "tests/core/pde/ContentDump.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/RenderCompare.h"

// Drives the content parser and the content writer against each other inside a scratch document. A
// test puts content bytes into a Cos stream, parses them with VqPDEContentCreateFromCosObj, and
// has VqPDEContentToCosObj write the tree back as a new stream with a resource dictionary of its
// own. The result is judged either by parsing it again and comparing FullDump texts, or by
// comparing the decoded bytes with an exact expected string. The fixture restarts the app around
// each test and builds the resources that the streams name, so the Cos objects a test makes last
// no longer than that test.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

// Dictionary keys and names in these tests pass through here, so they are limited to what an atom
// can hold; the long-name test has to build its key another way.
ASAtom RoundTripAtom(const char* name) { return VqASAtomFromString(name); }

// Numbers to two decimals: a matrix written relative to another and read
// back may differ in its last fixed-point bits.
std::string N(ASFixed f)
{
    // ASFixed counts 65536ths, so 0x8000 prints as 0.50, and 65540, which is about 1.00006, prints
    // as 1.00 just like 65536 does. The widest value, -32768.00, fits the buffer easily.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", f / 65536.0);
    return text;
}

// Prints the six numbers in the order the cm and Tm operators take them, so a dump line can be
// compared with the content by eye.
std::string M(const ASFixedMatrix& m)
{
    return "[" + N(m.a) + " " + N(m.b) + " " + N(m.c) + " " + N(m.d) + " " + N(m.h) + " " + N(m.v) + "]";
}

// What ContentDump leaves out: the whole graphics state record, clip
// members, text runs and the contents of forms.
class FullDump {
public:
    // Clips compare by their members, not by which clip object holds them
    // (a level the writer opens gives its elements a clip of their own), and
    // an inline property list comes back as a Properties resource.
    std::string Of(CVqPDEElement* content)
    {
        // The two marks are cut from ContentDump's text before Walk adds its own lines: "
        // clip=#12" goes because the number tells which clip object it is, and " inline=1" because
        // an inline list turns into a named resource. What Walk then appends describes clips by
        // their members instead.
        std::string out = std::regex_replace(vqtest::ContentDump().Of(content), std::regex(" clip=#\\d+| inline=\\d"), "");
        Walk(content, out);
        return out;
    }

private:
    // Gives the line and dash state as one piece of text, used for elements and for text runs
    // alike. Of an extended graphics state just its CA entry is shown, so two states that differ
    // in other entries look the same here. A new test about such an entry has to print it too.
    static std::string GState(const PDEGState& g)
    {
        std::string out = " w=" + N(g.lineWidth) + " J=" + std::to_string(g.lineCap) + " j=" +
                          std::to_string(g.lineJoin) + " M=" + N(g.miterLimit) + " d=[";
        // Stops at eleven lengths even if count claims more. Each length is followed by a space,
        // so [3 2] gives "d=[3.00 2.00 ]", a text that the stray operand test searches for.
        for (ASInt32 i = 0; i < g.dash.count && i < 11; ++i)
            out += N(g.dash.lengths[i]) + " ";
        out += "]" + N(g.dash.phase);
        // An element without an extended graphics state prints nothing here, so losing one, or
        // gaining one from a neighbour, changes the dump.
        if (g.extGState) {
            CosObj dict;
            g.extGState->GetCosObj(&dict);
            out += " gs(CA=" + N(VqCosFixedValue(VqCosDictGet(dict, RoundTripAtom("CA")))) + ")";
        }
        return out;
    }
    // Goes depth first and writes one line for each child, followed by its text runs, its form
    // content and any inner content. Order therefore counts: the same elements in another order
    // give another dump. The children are borrowed from the parent and are not released here.
    void Walk(CVqPDEElement* parent, std::string& out)
    {
        ASInt32 count = 0;
        parent->GetChildCount(&count);
        for (ASInt32 i = 0; i < count; ++i) {
            CVqPDEElement* e = parent->GetChild(i);
            out += std::to_string(e->GetType()) + " " + M(e->Matrix());
            // Kinds that carry no graphics state are not asked for one.
            if (CVqPDEElement::HasGStateKind(e->GetType()))
                out += GState(e->GState());
            // Shows how many members the clip has and the matrix of each, in order. A clip path
            // that was dropped, doubled or placed under the wrong matrix shows up, while an equal
            // clip held by another object does not.
            if (CVqPDEClip* clip = e->GetClip()) {
                ASInt32 members = 0;
                clip->GetChildCount(&members);
                for (ASInt32 k = 0; k < members; ++k)
                    out += " clip" + std::to_string(k) + "=" + M(clip->GetChild(k)->Matrix());
            }
            out += "\n";
            if (e->GetType() == CVqPDEObject::kText)
                Runs(static_cast<CVqPDEText*>(e), out);
            // The form's content is a tree of its own, so it gets both descriptions, ContentDump's
            // and Walk's, between braces that keep its lines apart from those of the page around
            // it.
            if (e->GetType() == CVqPDEObject::kForm) {
                out += "{\n" + vqtest::ContentDump().Of(static_cast<CVqPDEForm*>(e)->GetContent());
                Walk(static_cast<CVqPDEForm*>(e)->GetContent(), out);
                out += "}\n";
            }
            // Elements that hold further elements give them through PrivateContent; without this
            // step a change inside them would be missing from Walk's lines.
            if (CVqPDEElement* inner = e->PrivateContent())
                Walk(inner, out);
        }
    }
    // Lists each run with its bytes, text state, matrix and graphics state. Colour or spacing can
    // change between two runs of one text element, so what belongs to the element as a whole would
    // not be enough.
    static void Runs(CVqPDEText* text, std::string& out)
    {
        for (ASInt32 r = 0; r < text->NumRuns(); ++r) {
            CVqPDETextItem* run = text->Run(r);
            // The buffer has exactly the run's length, and the string keeps that length, so zero
            // bytes in the text are kept as well.
            std::string bytes(static_cast<std::size_t>(run->GetTextLength()), '\0');
            VqPDETextItemCopyText(run, reinterpret_cast<ASUns8*>(bytes.data()), static_cast<ASInt32>(bytes.size()));
            // Zeroed first, so a field that GetTextState leaves alone prints as 0 and not as
            // whatever was in memory.
            PDETextStateRecord ts{};
            run->GetTextState(&ts, sizeof ts);
            ASFixedMatrix m;
            VqPDETextItemGetMatrix(run, 0, &m);
            out += "  run (" + bytes + ") size=" + N(ts.fontSize) + " Tc=" + N(ts.charSpacing) + " Tw=" +
                   N(ts.wordSpacing) + " Tz=" + N(ts.hScale) + " Ts=" + N(ts.textRise) + " Tr=" +
                   std::to_string(ts.renderMode) + " m=" + M(m) + GState(run->GState()) + "\n";
        }
    }
};

// Gives each test a freshly started app, its scratch document and a resource dictionary with one
// or two entries of each kind the streams use. A name used in a test stream must have its entry in
// SetUp, unless the test adds it itself.
class ContentRoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        // Ended first, so that InitializeApp starts from nothing even if earlier code in the same
        // process left the app running. The document is fetched after that, and everything below
        // is made in it.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        doc_ = CVqCoreApp::Instance().GetScratchCosDoc();
        resources_ = Dict();
        // The two states differ in CA, 0x8000 being 0.50 and 0x4000 being 0.25, so a dump tells
        // them apart if the writer mixes them up.
        Put(resources_, "ExtGState",
            Dict({{"GS0", Dict({{"CA", VqCosNewFixed(doc_, false, 0x8000)}})},
                  {"GS1", Dict({{"CA", VqCosNewFixed(doc_, false, 0x4000)}})}}));
        // The highest index is 1, so the table needs two entries of three components, six bytes.
        // The length is passed because the string begins with a zero byte.
        const CosObj indexed = VqCosNewArray(doc_, false, 4);
        VqCosArrayInsert(indexed, 0, Name("Indexed"));
        VqCosArrayInsert(indexed, 1, Name("DeviceRGB"));
        VqCosArrayInsert(indexed, 2, VqCosNewInteger(doc_, false, 1));
        VqCosArrayInsert(indexed, 3, VqCosNewString(doc_, false, "\0\0\0\xFF\xFF\xFF", 6));
        Put(resources_, "ColorSpace", Dict({{"CS0", indexed}}));
        Put(resources_, "Properties", Dict({{"MC0", Dict({{"MCID", VqCosNewInteger(doc_, false, 7)}})}}));
        Put(resources_, "Pattern", Dict({{"P0", Dict({{"PatternType", VqCosNewInteger(doc_, false, 2)}})}}));
        Put(resources_, "Shading", Dict({{"Sh0", Dict({{"ShadingType", VqCosNewInteger(doc_, false, 2)}})}}));
        Put(resources_, "Font",
            Dict({{"F1", Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}})},
                  {"F2", Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Courier")}})}}));
        // One pixel of one 8-bit component takes one byte, which is all the data the Im0 stream
        // below has.
        const CosObj image = Dict({{"Subtype", Name("Image")},
                                   {"Width", VqCosNewInteger(doc_, false, 1)},
                                   {"Height", VqCosNewInteger(doc_, false, 1)},
                                   {"BitsPerComponent", VqCosNewInteger(doc_, false, 8)},
                                   {"ColorSpace", Name("DeviceGray")}});
        // The form brings Resources of its own with a GS0 entry, since its stream names /GS0.
        const CosObj formDict = Dict({{"Subtype", Name("Form")}});
        Put(formDict, "Resources",
            Dict({{"ExtGState", Dict({{"GS0", Dict({{"CA", VqCosNewFixed(doc_, false, 0x8000)}})}})}}));
        Put(resources_, "XObject",
            Dict({{"Im0", Stream("\x7F", image)}, {"Fm0", Stream("q /GS0 gs 1 0 0 rg 0 0 5 5 re f Q", formDict)}}));
    }
    void TearDown() override { TerminateApp(); }

    CosObj Name(const char* n) { return VqCosNewName(doc_, false, RoundTripAtom(n)); }
    // Called without entries it gives an empty dictionary, which serves as the attributes of a
    // plain content stream.
    CosObj Dict(std::initializer_list<std::pair<const char*, CosObj>> entries = {})
    {
        const CosObj d = VqCosNewDict(doc_, false, 4);
        for (const auto& [key, value] : entries)
            Put(d, key, value);
        return d;
    }
    static void Put(CosObj dict, const char* key, CosObj value) { VqCosDictPut(dict, RoundTripAtom(key), value); }
    // The false argument stores the bytes as they are; the form test passes true there to have
    // plain text encoded by the dictionary's Filter. A char literal given as bytes ends at its
    // first zero byte on the way into std::string, so test streams must not contain one.
    CosObj Stream(const std::string& bytes, CosObj dict)
    {
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj s = VqCosInitializeStream(doc_, true, stm, 0, false, dict, VqCosNewNull(), -1);
        VqASStmClose(stm);
        return s;
    }

    // Belongs to the app, so tests neither close it nor use it after TerminateApp.
    CosDoc doc_ = nullptr;
    CosObj resources_{};
};

TEST_F(ContentRoundTrip, ParsingWhatWasWrittenGivesTheSameTree)
{
    // Each entry aims at one area, so the trace of a failure points to it. The nested clips with a
    // scale inside and an element after each Q check that the writer returns to the right level.
    // The matrix of zeros has no inverse, so nothing can be written relative to it, and the
    // elements after it must still come out right. The inline image has 2 x 1 pixels of 8 bits,
    // hence two data bytes between ID and EI.
    const char* const streams[] = {
        "2 0 0 2 10 10 cm 0 0 100 50 re f 1 0 0 1 5 5 cm 0 0 1 1 re S",
        "q 0 0 300 400 re W n 10 10 20 20 re f 2 0 0 2 0 0 cm 5 5 m 10 10 l S Q 1 1 1 1 re f",
        "q 0 0 300 400 re W n q 2 0 0 2 0 0 cm 0 0 10 10 re W* n 1 1 1 1 re f Q 3 3 1 1 re f Q",
        "q /GS0 gs 0 0 1 1 re f Q 2 2 1 1 re f /GS1 gs 4 4 1 1 re f",
        "0.5 g 1 0 0 RG 0 0 1 1 re B 0 1 0 0 k /CS0 cs 1 sc 2 2 1 1 re f* /Pattern cs /P0 scn 4 4 1 1 re f",
        "3 w 1 J 2 j 4 M [3 2] 1 d /Perceptual ri 0 0 m 10 10 l 20 0 20 10 30 10 c h S",
        "BT /F1 12 Tf 72 720 Td (Hello) Tj ( World) Tj 0 -14 Td [(Hel) -250 (lo) 120 (!)] TJ ET",
        "BT /F1 12 Tf 2 Tc 3 Tw 90 Tz 1 Ts 1 Tr 1 0 0 1 10 20 Tm (a\\(b\\)) Tj /F2 10 Tf (c) Tj ET "
        "BT /F1 12 Tf 10 50 Td 1 0 0 rg (red) Tj 0 g (black) Tj ET",
        "q /GS0 gs BT /F1 12 Tf 10 10 Td (faint) Tj ET Q BT /F1 12 Tf 10 30 Td (solid) Tj ET",
        "/Span <</MCID 3>> BDC 0 0 1 1 re f EMC /P /MC0 BDC /X MP /Y /MC0 DP EMC",
        "q 100 0 0 50 10 10 cm /Im0 Do Q q 2 0 0 2 0 0 cm /Fm0 Do Q /Sh0 sh",
        "q 0 0 0 0 0 0 cm 0 0 1 1 re f Q 5 5 1 1 re f 0.0001 0 0 0.0001 0 0 cm 0 0 1 1 re f",
        "q 10 0 0 20 5 5 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI Q",
    };
    for (const char* bytes : streams) {
        SCOPED_TRACE(bytes);
        const CosObj contents = Stream(bytes, Dict());
        CVqPDEContent* first = VqPDEContentCreateFromCosObj(&contents, &resources_);
        // Taken before writing, so the comparison is with what the parser made, even if writing
        // were to touch the tree.
        const std::string before = FullDump().Of(first);
        CosObj written, writtenResources;
        ASSERT_EQ(VqPDEContentToCosObj(first, 0, nullptr, 0, doc_, nullptr, &written, &writtenResources), 1);
        // Must be read with the resources the writer made, not with resources_: the writer gives
        // out its own names, as where /F1 comes back as /F0 in the byte tests below.
        CVqPDEContent* second = VqPDEContentCreateFromCosObj(&written, &writtenResources);
        EXPECT_EQ(FullDump().Of(second), before);
        CVqPDEObject::ReleaseRef(first);
        CVqPDEObject::ReleaseRef(second);
    }
}

// Some producers write a number too many before an operator. It must not
// stay on the stack: the dash operator and inline images find their array
// or BI at its bottom, and would be lost.
TEST_F(ContentRoundTrip, AStrayOperandLosesNeitherTheDashNorTheInlineImageAfterIt)
{
    // In "1 2 3 w" the operator takes the 3, and 1 and 2 are left over. If they stayed, the array
    // of the following d would lie third from the bottom of the stack. The second string of each
    // pair is the same content without the two extra numbers.
    const std::pair<const char*, const char*> cases[] = {
        {"1 2 3 w [3 2] 0 d 0 0 m 10 10 l S", "3 w [3 2] 0 d 0 0 m 10 10 l S"},
        {"1 2 3 w q 10 0 0 20 5 5 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI Q",
         "3 w q 10 0 0 20 5 5 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI Q"},
    };
    for (const auto& [stray, clean] : cases) {
        SCOPED_TRACE(stray);
        const CosObj strayContents = Stream(stray, Dict());
        const CosObj cleanContents = Stream(clean, Dict());
        CVqPDEContent* parsed = VqPDEContentCreateFromCosObj(&strayContents, &resources_);
        CVqPDEContent* expected = VqPDEContentCreateFromCosObj(&cleanContents, &resources_);
        const std::string tree = FullDump().Of(expected);
        // Without this the test could pass for nothing: if both parses lost the dash or the image,
        // their trees would still be equal. Each case satisfies its own half of the condition.
        ASSERT_TRUE(tree.find("d=[3.00 2.00 ]") != std::string::npos || tree.find("image 2x1") != std::string::npos)
            << tree;
        EXPECT_EQ(FullDump().Of(parsed), tree);
        CosObj written, writtenResources;
        ASSERT_EQ(VqPDEContentToCosObj(parsed, 0, nullptr, 0, doc_, nullptr, &written, &writtenResources), 1);
        CVqPDEContent* again = VqPDEContentCreateFromCosObj(&written, &writtenResources);
        EXPECT_EQ(FullDump().Of(again), tree);
        CVqPDEObject::ReleaseRef(parsed);
        CVqPDEObject::ReleaseRef(expected);
        CVqPDEObject::ReleaseRef(again);
    }
}

// Ghostscript scales every page down by ten and text and forms up again: the
// matrices come back as the content spelt them, not 1.00006, which moves a
// line of text by a pixel at the top of a page.
TEST_F(ContentRoundTrip, MatricesScaledDownAndUpAgainAreWrittenAsTheContentMeantThem)
{
    // In fixed point 0.1 is 6554/65536, and ten times that is 65540/65536, the 1.00006 named
    // above. The expected numbers are the exact ones. In the first case the text at 60 740 lies at
    // 600 7400 in the space scaled by 0.1, and the step of -14 leads to 7260. In the second, 600
    // and 7000 times 0.1 give 60 and 700. In the third the matrix flips y, so each step of -1.4
    // adds 14: 102, 116, 130.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"q 0.1 0 0 0.1 0 0 cm 200 2000 1500 30 re f q 10 0 0 10 0 0 cm BT /F1 12 Tf 1 0 0 1 60 740 Tm (a) Tj "
         "0 -14 Td (b) Tj ET Q Q",
         "0.1 0 0 0.1 0 0 cm\n200 2000 1500 30 re\nf\nBT\n/F0 12 Tf\n10 0 0 10 600 7400 Tm\n(a)Tj\n"
         "10 0 0 10 600 7260 Tm\n(b)Tj\nET\n"},
        {"q 0.1 0 0 0.1 0 0 cm q 10 0 0 10 600 7000 cm /Fm0 Do Q Q", "q\n1 0 0 1 60 700 cm\n/X0 Do\nQ\n"},
        {"BT /F1 1 Tf 10 0 0 -10 60 102 Tm (a) Tj 0 -1.4 Td (b) Tj 0 -1.4 Td (c) Tj ET",
         "BT\n/F0 1 Tf\n10 0 0 -10 60 102 Tm\n(a)Tj\n10 0 0 -10 60 116 Tm\n(b)Tj\n10 0 0 -10 60 130 Tm\n(c)Tj\nET\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        const CosObj contents = Stream(bytes, Dict());
        CVqPDEContent* content = VqPDEContentCreateFromCosObj(&contents, &resources_);
        CosObj written, writtenResources;
        ASSERT_EQ(VqPDEContentToCosObj(content, 0, nullptr, 0, doc_, nullptr, &written, &writtenResources), 1);
        // Mode 2 reads the decoded bytes, so the comparison does not depend on how the stream is
        // stored.
        VqASStm stm = VqCosStreamOpenStm(written, 2);
        std::string text(4096, '\0');
        // The item size is 1, so the count returned is a number of bytes and cuts the buffer to
        // what was read. The expected texts are far shorter than 4096; a longer output would be
        // cut there and fail the comparison.
        text.resize(VqASStmRead(text.data(), 1, 4096, stm));
        VqASStmClose(stm);
        // Compares spelling as well as meaning: a change to the writer's spacing, line ends or
        // resource names fails here even when the tree stays the same.
        EXPECT_EQ(text, expected);
        CVqPDEObject::ReleaseRef(content);
    }
}

// A tiling pattern's cell drawn in a space of 0.000008 points a unit, and
// coordinates beyond the fixed-point range: the element tree keeps them as
// the content gave them, and the writer writes them so.
TEST_F(ContentRoundTrip, TinyScalesAndLargeCoordinatesAreWrittenAsTheContentGaveThem)
{
    // A 16.16 number ends just below 32768 and has steps of about 0.000015, so it can hold neither
    // 50000 nor 0.000008. The first cell is nevertheless an ordinary size on the page: 1250000
    // units of 0.000008 make 10 points.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"q 0.000008 0 0 0.000008 0 0 cm 0 0 1250000 1250000 re f Q 5 5 1 1 re f",
         "q\n0.000008 0 0 0.000008 0 0 cm\n0 0 1250000 1250000 re\nf\nQ\n5 5 1 1 re\nf\n"},
        {"0 0 m 50000 -50000.25 l 12.3456789 0.0012345 l S",
         "0 0 m\n50000 -50000.25 l\n12.3456789 0.0012345 l\nS\n"},
        {"q 1 0 0 1 50000 40000 cm /Im0 Do Q", "q\n1 0 0 1 50000 40000 cm\n/X0 Do\nQ\n"},
        {"BT /F1 12 Tf 50000 20 Td (far) Tj ET", "BT\n/F0 12 Tf\n1 0 0 1 50000 20 Tm\n(far)Tj\nET\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        const CosObj contents = Stream(bytes, Dict());
        CVqPDEContent* content = VqPDEContentCreateFromCosObj(&contents, &resources_);
        CosObj written, writtenResources;
        ASSERT_EQ(VqPDEContentToCosObj(content, 0, nullptr, 0, doc_, nullptr, &written, &writtenResources), 1);
        VqASStm stm = VqCosStreamOpenStm(written, 2);
        std::string text(4096, '\0');
        text.resize(VqASStmRead(text.data(), 1, 4096, stm));
        VqASStmClose(stm);
        EXPECT_EQ(text, expected);
        // Read again, it is written the same: nothing is lost on the way.
        CVqPDEContent* again = VqPDEContentCreateFromCosObj(&written, &writtenResources);
        CosObj rewritten, rewrittenResources;
        // This time the source already uses the writer's own names, such as /F0 and /X0, and they
        // must come out the same again.
        ASSERT_EQ(VqPDEContentToCosObj(again, 0, nullptr, 0, doc_, nullptr, &rewritten, &rewrittenResources), 1);
        stm = VqCosStreamOpenStm(rewritten, 2);
        std::string second(4096, '\0');
        second.resize(VqASStmRead(second.data(), 1, 4096, stm));
        VqASStmClose(stm);
        EXPECT_EQ(second, expected);
        CVqPDEObject::ReleaseRef(content);
        CVqPDEObject::ReleaseRef(again);
    }
}

TEST_F(ContentRoundTrip, AResourceNameLongerThanAnAtomIsFound)
{
    // Dict cannot make this entry, because its keys go through an atom. The font dictionary is
    // therefore parsed from text, which keeps the key at its full 140 characters.
    const std::string name(140, 'F');
    const CosObj fonts = VqCosDictGet(resources_, RoundTripAtom("Font"));
    // A key no atom holds, as the parser of a file makes it.
    const std::string dictText = "<< /" + name + " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    CVqPDFStream source(dictText.data(), static_cast<ASInt64>(dictText.size()));
    CosObj parsed;
    ASSERT_TRUE(CosDocStore(doc_)->ParseObject(&parsed, &source, nullptr));
    Put(resources_, "Font", parsed);
    const CosObj contents = Stream("BT /" + name + " 12 Tf 10 10 Td (long) Tj ET", Dict());
    CVqPDEContent* content = VqPDEContentCreateFromCosObj(&contents, &resources_);
    CosObj written, writtenResources;
    ASSERT_EQ(VqPDEContentToCosObj(content, 0, nullptr, 0, doc_, nullptr, &written, &writtenResources), 1);
    VqASStm stm = VqCosStreamOpenStm(written, 2);
    std::string text(4096, '\0');
    text.resize(VqASStmRead(text.data(), 1, 4096, stm));
    VqASStmClose(stm);
    // The long name is needed just to find the font; the writer then gives it a short one of its
    // own.
    EXPECT_EQ(text, "BT\n/F0 12 Tf\n1 0 0 1 10 10 Tm\n(long)Tj\nET\n");
    CVqPDEObject::ReleaseRef(content);
    Put(resources_, "Font", fonts);
}

// Follows one form through an edit: read its content, add a path, set the content back, and look
// at the stream that results. The same form then serves to set, read and remove a transparency
// group, and a second form checks how the box is worked out.
TEST_F(ContentRoundTrip, AFormRewrittenKeepsItsFilterAndGroupUnderANewObject)
{
    const CosObj group = Dict({{"Type", Name("Group")}, {"S", Name("Transparency")}});
    const CosObj dict = Dict({{"Subtype", Name("Form")}, {"Filter", Name("FlateDecode")}, {"Group", group}});
    // The stream's bytes are stored encoded.
    VqASStm stm = VqASMemStmOpen("0 0 10 10 re f", 14);
    // Here the flag is true: the 14 plain characters are run through the dictionary's FlateDecode
    // filter when stored, and parsing them gives the one path expected below.
    const CosObj stream = VqCosInitializeStream(doc_, true, stm, 0, true, dict, VqCosNewNull(), -1);
    VqASStmClose(stm);
    PDEForm form = VqPDEFormCreateFromCosObj(&stream, &resources_, nullptr);
    PDEContent content = VqPDEFormGetContent(form);
    // The form hands out the same content object each time, so elements added through one pointer
    // are seen through the other. The test does not release it.
    EXPECT_EQ(VqPDEFormGetContent(form), content);
    ASSERT_EQ(VqPDEContentGetNumElems(content), 1);
    PDEPath path = VqPDEPathCreate();
    // Segment type 5 is a rectangle given as x, y, width and height, and paint operation 1
    // strokes, as the "re" and "S" in the expected text show. The last two arguments have no use
    // for a rectangle.
    VqPDEPathAddSegment(path, 5, 0, 0, 5 * ASFixedOne, 5 * ASFixedOne, 0, 0);
    VqPDEPathSetPaintOp(path, 1);
    // This index stands for the place after the last element, so the new path is written second.
    VqPDEContentAddElem(content, 0x7FFFFFFE, reinterpret_cast<PDEElement>(path));
    // The content keeps a reference of its own, so the test can give up its one straight away.
    VqPDERelease(reinterpret_cast<PDEObject>(path));
    ASSERT_EQ(VqPDEFormSetContent(form, content), 1);

    CosObj rewritten;
    VqPDEFormGetCosObj(form, &rewritten);
    // A new object is made instead of changing the old stream, so whatever else refers to the old
    // one keeps drawing what it did.
    EXPECT_NE(VqCosObjGetID(rewritten), VqCosObjGetID(stream));
    const CosObj newDict = VqCosStreamDict(rewritten);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(newDict, RoundTripAtom("Filter"))), RoundTripAtom("FlateDecode"));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(VqCosDictGet(newDict, RoundTripAtom("Group")), RoundTripAtom("S"))), RoundTripAtom("Transparency"));
    EXPECT_EQ(VqPDEFormHasXGroup(form), 1);
    const CosObj newResources = VqCosDictGet(newDict, RoundTripAtom("Resources"));
    // The form's dictionary came without Resources; the rewritten one has its own and does not
    // simply point to the dictionary passed in at creation.
    EXPECT_EQ(VqCosObjEqual(newResources, resources_), 0);
    // Decoded, the new stream holds both paths, and the old one is unchanged.
    VqASStm decoded = VqCosStreamOpenStm(rewritten, 2);
    std::string text(256, '\0');
    text.resize(VqASStmRead(text.data(), 1, 256, decoded));
    VqASStmClose(decoded);
    EXPECT_EQ(text, "0 0 10 10 re\nf\n0 0 5 5 re\nS\n");
    PDEContent reparsed = VqPDEContentCreateFromCosObj(&rewritten, &newResources);
    EXPECT_EQ(VqPDEContentGetNumElems(reparsed), 2);
    VqPDERelease(reinterpret_cast<PDEObject>(reparsed));

    // Transparency groups: made, flags set twice, read back, removed.
    PDEXGroup made = VqPDEXGroupCreate(doc_, 1);
    EXPECT_EQ(VqPDEXGroupGetKnockout(made), 0);
    // The second call must replace the value the first one put in, so the flag reads 0 at the end.
    VqPDEXGroupSetIsolated(made, 1);
    VqPDEXGroupSetIsolated(made, 0);
    EXPECT_EQ(VqPDEXGroupGetIsolated(made), 0);
    PDEColorSpace rgb = VqPDEColorSpaceCreateFromName(RoundTripAtom("DeviceRGB"));
    VqPDEXGroupSetColorSpace(made, rgb);
    // Released before the group is asked for its colour space, which shows that the group does not
    // depend on the caller's reference. The one acquired next is a reference too and is released
    // in turn.
    VqPDERelease(reinterpret_cast<PDEObject>(rgb));
    PDEColorSpace cs = VqPDEXGroupAcquireColorSpace(made);
    EXPECT_EQ(VqPDEColorSpaceGetName(cs), RoundTripAtom("DeviceRGB"));
    VqPDERelease(reinterpret_cast<PDEObject>(cs));
    ASSERT_EQ(VqPDEFormSetXGroup(form, made), 1);
    PDEXGroup read = VqPDEFormAcquireXGroup(form);
    CosObj a, b;
    VqPDEXGroupGetCosObj(read, &a);
    VqPDEXGroupGetCosObj(made, &b);
    // The group read from the form is compared by its Cos object, as the two PDEXGroup pointers
    // need not be the same.
    EXPECT_EQ(VqCosObjEqual(a, b), 1);
    VqPDERelease(reinterpret_cast<PDEObject>(read));
    // A null group removes the entry. After that, asking for the group gives null and raises
    // nothing, while made stays usable until its own release below.
    VqPDEFormSetXGroup(form, nullptr);
    EXPECT_EQ(VqPDEFormHasXGroup(form), 0);
    EXPECT_EQ(VqPDEFormAcquireXGroup(form), nullptr);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDEXGroupCreate(doc_, 2); }), kVqErrBadParameter);
    VqPDERelease(reinterpret_cast<PDEObject>(made));

    // The box of BBox [0 0 100 50] under Matrix [2 0 0 2 0 0].
    const CosObj boxDict = Dict({{"Subtype", Name("Form")}});
    const CosObj bbox = VqCosNewArray(doc_, false, 4);
    const CosObj matrix = VqCosNewArray(doc_, false, 6);
    for (int v : {0, 0, 100, 50})
        VqCosArrayInsert(bbox, VqCosArrayLength(bbox), VqCosNewInteger(doc_, false, v));
    for (int v : {2, 0, 0, 2, 0, 0})
        VqCosArrayInsert(matrix, VqCosArrayLength(matrix), VqCosNewInteger(doc_, false, v));
    Put(boxDict, "BBox", bbox);
    Put(boxDict, "Matrix", matrix);
    const CosObj boxed = Stream("", boxDict);
    // The stream is empty and names nothing, so null resources are enough.
    PDEForm boxForm = VqPDEFormCreateFromCosObj(&boxed, nullptr, nullptr);
    ASFixedRect box{};
    VqPDEElementGetBBox(reinterpret_cast<PDEElement>(boxForm), &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 200 * ASFixedOne);
    // Twice the height of 50 gives 100. Taking the larger of the two edges keeps the check
    // independent of which field holds the upper one.
    EXPECT_EQ(std::max(box.top, box.bottom), 100 * ASFixedOne);
    VqPDERelease(reinterpret_cast<PDEObject>(boxForm));
    VqPDERelease(reinterpret_cast<PDEObject>(form));
}

}  // namespace
