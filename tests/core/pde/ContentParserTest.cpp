// Element trees built from content streams, as compact dumps: paths under
// their matrices, shared and copied clips, colours, images (inline ones
// included), XObjects, shadings and marked content; and the failures that
// stop a parse, leaving nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <zlib.h>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqLibError.h"
#include "core/hft/VqErrorCodes.h"
#include "core/pde/CVqPDEContentParser.h"
#include "core/pde/CVqPDEText.h"
#include "tests/core/cos/FilterTestSupport.h"
#include "tests/core/pde/ContentDump.h"
#include "tests/support/RaisedCode.h"

// The fixture calls these around each test, so that no test sees library state left by another.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

// Gives each test a newly started library, a scratch document and one resource dictionary whose
// names the content strings refer to. The helpers build objects in doc_, so they work only once
// SetUp has fetched it.
class ContentParser : public testing::Test {
protected:
    void SetUp() override
    {
        // Ends whatever a previous user of the process left running, so that the start below is a
        // real one.
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        // Has to follow the start of the library and precede the first Dict, which creates its
        // objects in this document.
        doc_ = CVqCoreApp::Instance().GetScratchCosDoc();
        resources_ = Dict();
        const CosObj gs = Dict();
        // The width of 2 differs from both the default of 1 and the 3 that a later w sets, so a
        // test can tell which of them won.
        Put(gs, "GS0", Dict({{"LW", VqCosNewInteger(doc_, false, 2)}}));
        Put(resources_, "ExtGState", gs);
        const CosObj indexed = VqCosNewArray(doc_, false, 4);
        VqCosArrayInsert(indexed, 0, Name("Indexed"));
        VqCosArrayInsert(indexed, 1, Name("DeviceRGB"));
        VqCosArrayInsert(indexed, 2, VqCosNewInteger(doc_, false, 1));
        // The length is passed because the string begins with zero bytes. Six bytes are two RGB
        // entries, matching the highest index of 1 above.
        VqCosArrayInsert(indexed, 3, VqCosNewString(doc_, false, "\0\0\0\xFF\xFF\xFF", 6));
        Put(resources_, "ColorSpace", Dict({{"CS0", indexed}}));
        Put(resources_, "Properties", Dict({{"MC0", Dict({{"MCID", VqCosNewInteger(doc_, false, 7)}})}}));
        Put(resources_, "Pattern", Dict({{"P0", Dict({{"PatternType", VqCosNewInteger(doc_, false, 2)}})}}));
        Put(resources_, "Shading", Dict({{"Sh0", Dict({{"ShadingType", VqCosNewInteger(doc_, false, 2)}})}}));
        const CosObj xobjects = Dict();
        Put(xobjects, "Im0", Stream("\x7F", ImageDict()));
        Put(xobjects, "Fm0", Stream("0 0 m", Dict({{"Subtype", Name("Form")}})));
        Put(xobjects, "PS0", Stream("%!", Dict({{"Subtype", Name("PS")}})));
        // An entry that exists but is no stream, for the failure that differs from a missing name.
        Put(xobjects, "N0", VqCosNewInteger(doc_, false, 1));
        Put(resources_, "XObject", xobjects);
        // The font gives no widths of its own, so advances rest on those of Helvetica: A is 667
        // thousandths wide, or 6.67 at size 10, as the golden trees expect.
        Put(resources_, "Font", Dict({{"F1", Dict({{"Type", Name("Font")},
                                                   {"Subtype", Name("Type1")},
                                                   {"BaseFont", Name("Helvetica")}})}}));
    }
    void TearDown() override { TerminateApp(); }

    CosObj Name(const char* n) { return VqCosNewName(doc_, false, Atom(n)); }
    CosObj Dict(std::initializer_list<std::pair<const char*, CosObj>> entries = {})
    {
        const CosObj d = VqCosNewDict(doc_, false, 4);
        for (const auto& [key, value] : entries)
            Put(d, key, value);
        return d;
    }
    static void Put(CosObj dict, const char* key, CosObj value) { VqCosDictPut(dict, Atom(key), value); }
    CosObj ImageDict()
    {
        return Dict({{"Subtype", Name("Image")},
                     {"Width", VqCosNewInteger(doc_, false, 1)},
                     {"Height", VqCosNewInteger(doc_, false, 1)},
                     {"BitsPerComponent", VqCosNewInteger(doc_, false, 8)},
                     {"ColorSpace", Name("DeviceGray")}});
    }
    // Wraps bytes in a stream object with the given dictionary. The size comes from the string and
    // not from a terminator, so binary data such as deflated content passes through whole.
    CosObj Stream(const std::string& bytes, CosObj dict)
    {
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj s = VqCosInitializeStream(doc_, true, stm, 0, false, dict, VqCosNewNull(), -1);
        VqASStmClose(stm);
        return s;
    }
    CosObj Contents(const std::string& bytes) { return Stream(bytes, Dict()); }

    // The content made from bytes through the table service; the test owns it.
    CVqPDEContent* Parse(const std::string& bytes)
    {
        const CosObj contents = Contents(bytes);
        return VqPDEContentCreateFromCosObj(&contents, &resources_);
    }
    std::string Tree(const std::string& bytes)
    {
        CVqPDEContent* content = Parse(bytes);
        // The dump reads the elements and their clips, so it must be finished before the content
        // is released. A new dumper for each call makes clip numbers start at #1 in every tree.
        const std::string dump = vqtest::ContentDump().Of(content);
        CVqPDEObject::ReleaseRef(content);
        return dump;
    }
    // The decoded bytes of an image's stream.
    static std::string ImageData(CVqPDEElement* element)
    {
        CosObj stream;
        static_cast<CVqPDEImage*>(element)->GetCosObj(&stream);
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        // Room for 64 bytes, then cut to what was read. Longer data would be truncated, so this
        // suits only the tiny images; the large one is checked by its Length.
        std::string data(64, '\0');
        data.resize(VqASStmRead(data.data(), 1, 64, stm));
        VqASStmClose(stm);
        return data;
    }

    CosDoc doc_ = nullptr;
    CosObj resources_{};
};

TEST_F(ContentParser, GoldenTrees)
{
    struct Case {
        const char* name;
        std::string content;
        std::string tree;
    };
    // The colours of a path when no operator has set any, as most of the cases expect.
    const std::string gray = " fill=DeviceGray(0) stroke=DeviceGray(0)";
    // Paint 1 is a stroke, 2 a fill and 3 both; codes 0, 1, 5 and 6 are move, line, rectangle and
    // close. Text positions include advances: -500 in TJ at size 10 adds 5, so B stands at 6.67 +
    // 5 = 11.67. With leading 12 under a doubled matrix, ' moves from 100 to 88, shown as 176, and
    // " moves on to 76, shown as 152.
    const Case cases[] = {
        {"rectangle under cm", "q 1 0 0 1 100 200 cm 0 0 10 10 re f Q",
         "path paint=2 [5 0 0 10 10]" + gray + " m=[1 0 0 1 100 200] clip=#1(0)\n"},
        {"move-to replaced, rectangle kept", "0 0 m 5 5 m 9 9 l S 10 0 20 0 re 5 5 m b",
         "path paint=1 [0 5 5 1 9 9]" + gray + " clip=#1(0)\n"
         "path paint=3 [5 10 0 20 0 0 5 5 6]" + gray + " clip=#1(0)\n"},
        {"a clip shared by two paths", "0 0 100 100 re W n 0 0 10 10 re f 5 5 10 10 re S",
         "path paint=2 [5 0 0 10 10]" + gray + " clip=#1(1)\n"
         "path paint=1 [5 5 5 10 10]" + gray + " clip=#1(1)\n"},
        {"an earlier path keeps its clip", "0 0 1 1 re f 0 0 10 10 re W* f 0 0 2 2 re f",
         "path paint=2 [5 0 0 1 1]" + gray + " clip=#1(0)\n"
         "path paint=2 [5 0 0 10 10]" + gray + " clip=#1(0)\n"
         "path paint=2 [5 0 0 2 2]" + gray + " clip=#2(1)\n"},
        {"a clip restored by Q is copied before it changes",
         "0 0 1 1 re f q 0 0 5 5 re W n Q 0 0 9 9 re W n 0 0 2 2 re f",
         "path paint=2 [5 0 0 1 1]" + gray + " clip=#1(0)\n"
         "path paint=2 [5 0 0 2 2]" + gray + " clip=#2(1)\n"},
        {"colours by family",
         "1 0 0 rg 0.5 G 0 0 1 1 re B 0 0 0.5 1 k /DeviceRGB CS 0 1 0 SC 0 0 1 1 re B "
         "/CS0 cs 1 sc /DeviceCMYK CS 0 0 1 0 SCN 0 0 1 1 re B /Pattern cs /P0 scn 0 0 1 1 re f "
         "/Pattern cs /P9 scn 0 0 1 1 re f",
         "path paint=3 [5 0 0 1 1] fill=DeviceRGB(1 0 0) stroke=DeviceGray(0.5) clip=#1(0)\n"
         "path paint=3 [5 0 0 1 1] fill=DeviceCMYK(0 0 0.5 1) stroke=DeviceRGB(0 1 0) clip=#1(0)\n"
         "path paint=3 [5 0 0 1 1] fill=Indexed(1) stroke=DeviceCMYK(0 0 1 0) clip=#1(0)\n"
         "path paint=2 [5 0 0 1 1] fill=Pattern( pattern) stroke=DeviceCMYK(0 0 1 0) clip=#1(0)\n"
         "path paint=2 [5 0 0 1 1] fill=Pattern() stroke=DeviceCMYK(0 0 1 0) clip=#1(0)\n"},
        {"marked content",
         "/Span /MC0 BDC 0 0 1 1 re f EMC /Span << /MCID 2 >> BDC /Tag MP [3] 0 d 0 0 1 1 re S EMC "
         "/X /MC0 DP /Y <</A 1>> DP /Z /Nowhere DP",
         "container /Span dict inline=0 clip=#1(0)\n"
         "  path paint=2 [5 0 0 1 1]" + gray + " clip=#1(0)\n"
         "container /Span dict inline=1 clip=#1(0)\n"
         "  path paint=1 [5 0 0 1 1]" + gray + " clip=#1(0)\n"
         "place /X dict inline=0 clip=#1(0)\n"
         "place /Y dict inline=1 clip=#1(0)\n"
         "place /Z inline=1 clip=#1(0)\n"},
        {"operands an operator leaves behind do not reach the next",
         "/Pattern cs 0.5 /P0 scn [3] 0 d 0 0 1 1 re S",
         "path paint=1 [5 0 0 1 1] fill=Pattern( pattern) stroke=DeviceGray(0) clip=#1(0)\n"},
        {"containers left open are attached", "/P BMC /Q BMC 0 0 1 1 re f",
         "container /P inline=1 clip=#1(0)\n"
         "  container /Q inline=1 clip=#1(0)\n"
         "    path paint=2 [5 0 0 1 1]" + gray + " clip=#1(0)\n"},
        {"XObjects and shadings", "2 0 0 2 0 0 cm /Im0 Do /Fm0 Do /PS0 Do /Sh0 sh",
         "image 1x1 bpc=8 flags=1 m=[2 0 0 2 0 0] clip=#1(0)\n"
         "form m=[2 0 0 2 0 0] clip=#1(0)\n"
         "ps clip=#1(0)\n"
         "shading m=[2 0 0 2 0 0] clip=#1(0)\n"},
        {"two text objects make one text element",
         "BT /F1 10 Tf 100 700 Td (AB) Tj ET BT /F1 12 Tf 1 0 0 1 100 680 Tm (C) Tj ET",
         "text clip=#1(0)\n"
         "  run (AB) size=10 m=[1 0 0 1 100 700] clip=#1(0)\n"
         "  run (C) size=12 m=[1 0 0 1 100 680] clip=#1(0)\n"},
        {"a clip between runs starts a new text element",
         "BT /F1 10 Tf (A) Tj 0 0 5 5 re W n (B) Tj ET",
         "text clip=#1(0)\n"
         "  run (A) size=10 clip=#1(0)\n"
         "text clip=#2(1)\n"
         "  run (B) size=10 m=[1 0 0 1 6.67 0] clip=#2(1)\n"},
        {"TJ adjustments, before strings and in a row",
         "BT /F1 10 Tf [(A) -500 (B)] TJ 0 -20 Td [100 (A) -200 -300 (B)] TJ ET",
         "text clip=#1(0)\n"
         "  run (A) size=10 clip=#1(0)\n"
         "  run (B) size=10 m=[1 0 0 1 11.67 0] clip=#1(0)\n"
         "  run (A) size=10 m=[1 0 0 1 -1 -20] clip=#1(0)\n"
         "  run (B) size=10 m=[1 0 0 1 10.67 -20] clip=#1(0)\n"},
        {"' and \" move to the next line", "2 0 0 2 0 0 cm BT /F1 10 Tf 12 TL 0 100 Td (A) ' 3 1 (B) \" ET",
         "text clip=#1(0)\n"
         "  run (A) size=10 m=[2 0 0 2 0 176] clip=#1(0)\n"
         "  run (B) size=10 tc=1 tw=3 m=[2 0 0 2 0 152] clip=#1(0)\n"},
        {"an inline image between operators", "q 10 0 0 20 5 5 cm BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI Q",
         "image 2x1 bpc=8 flags=1 m=[10 0 0 20 5 5] clip=#1(0)\n"},
    };
    for (const Case& c : cases) {
        // Names the failing case, since all of them share the one expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tree(c.content), c.tree);
    }
}

// Sets each parameter to a value that differs from its default and reads it back from the path's
// record. The path after Q then shows that the whole set was undone.
TEST_F(ContentParser, ElementsCarryTheGraphicsStateInForce)
{
    CVqPDEContent* content =
        Parse("q /GS0 gs 3 w 1 J 2 j 4 M [2 1] 0.5 d /Perceptual ri 0 0 1 1 re S Q 0 0 1 1 re S");
    ASSERT_NE(content, nullptr);
    // A reference into the element, valid only while the content is held, so the release comes
    // after the last check.
    const PDEGState& first = content->GetChild(0)->GState();
    // The w came after gs, so its 3 replaces the LW of 2 from GS0.
    EXPECT_EQ(first.lineWidth, 3 * ASFixedOne);
    EXPECT_EQ(first.lineCap, 1);
    EXPECT_EQ(first.lineJoin, 2);
    EXPECT_EQ(first.miterLimit, 4 * ASFixedOne);
    EXPECT_EQ(first.dash.count, 2);
    EXPECT_EQ(first.dash.lengths[1], ASFixedOne);
    EXPECT_EQ(first.dash.phase, ASFixedOne / 2);
    EXPECT_EQ(first.renderIntent, Atom("Perceptual"));
    EXPECT_NE(first.extGState, nullptr);
    // Compared as a whole, so a flag set without cause fails the test just as a missing one does.
    EXPECT_EQ(first.setFlags, 0x20u | 0x100 | 0x200 | 0x40 | 0x10 | 0x400 | 0x800);
    // After Q the second path has the state from before q, and only what
    // changed since the first path is marked.
    const PDEGState& second = content->GetChild(1)->GState();
    // Nothing was set before q, so the width is back at its default of 1.
    EXPECT_EQ(second.lineWidth, ASFixedOne);
    EXPECT_EQ(second.extGState, nullptr);
    EXPECT_EQ(second.setFlags, 0u);
    CVqPDEObject::ReleaseRef(content);
}

// A second gs setting only the stroke's opacity leaves the fill's opacity
// an earlier one set in force: the element's one extended state holds both
// (what operators set too, the line width, the state's own record keeps).
// A state restored by Q forgets the earlier one.
TEST_F(ContentParser, AnEarlierExtendedStateStaysInForceUnderALaterOne)
{
    const CosObj states = VqCosDictGet(resources_, Atom("ExtGState"));
    // Scales to 16 fraction bits: 0.25 becomes 16384.
    const auto fixed = [&](double v) { return VqCosNewFixed(doc_, false, static_cast<ASFixed>(v * 65536)); };
    // Added to the dictionary that resources_ already holds, so the parse below finds the new
    // names without further setup.
    Put(states, "Fill", Dict({{"ca", fixed(0.5)}, {"LW", VqCosNewInteger(doc_, false, 6)}, {"BM", Name("Multiply")}}));
    Put(states, "Stroke", Dict({{"CA", fixed(0.25)}}));
    CVqPDEContent* content = Parse("q /Fill gs 2 w /Stroke gs 0 0 1 1 re f 0 0 2 2 re S Q "
                                   "/Stroke gs 0 0 3 3 re f /Fill gs 0 0 4 4 re f");
    ASSERT_NE(content, nullptr);
    // Lists the chosen keys of an element's extended state in a fixed order, so the text does not
    // depend on the order in the dictionary. Fixed values are cut to four characters, 0.500000 to
    // 0.50; names are spelled out; other types show the key alone; missing keys are left out.
    const auto entries = [&](ASInt32 index) {
        CosObj dict{};
        VqPDEExtGStateGetCosObj(content->GetChild(index)->GState().extGState, &dict);
        std::string out;
        for (const char* key : {"ca", "CA", "BM", "LW"}) {
            const CosObj v = VqCosDictGet(dict, Atom(key));
            if (VqCosObjGetType(v) == CosFixed)
                out += std::string(" ") + key + "=" + std::to_string(VqCosFixedValue(v) / 65536.0).substr(0, 4);
            else if (VqCosObjGetType(v) == CosName)
                out += std::string(" ") + key + "=" + VqASAtomGetString(VqCosNameValue(v));
            else if (VqCosObjGetType(v) != CosNull)
                out += std::string(" ") + key;
        }
        return out;
    };
    // The 2 w after Fill overrides its LW of 6, so LW is missing here and the width is found in
    // the record instead.
    EXPECT_EQ(entries(0), " ca=0.50 CA=0.25 BM=Multiply");
    EXPECT_EQ(content->GetChild(0)->GState().lineWidth, 2 * ASFixedOne);
    // One state for the elements drawn under the same two.
    EXPECT_EQ(content->GetChild(0)->GState().extGState, content->GetChild(1)->GState().extGState);
    // Q dropped what Fill had set, so the Stroke state after it stands alone.
    EXPECT_EQ(entries(2), " CA=0.25");
    // The same two states in the opposite order give the same opacities and blend mode. LW stays
    // this time because no w follows Fill; it is an integer, so only its key is shown.
    EXPECT_EQ(entries(3), " ca=0.50 CA=0.25 BM=Multiply LW");
    CVqPDEObject::ReleaseRef(content);
}

// Compares the addresses of the records, not their values, since equal copies would pass a
// comparison by value. The second half changes one path and one run through the service and checks
// that their neighbours are untouched.
TEST_F(ContentParser, ElementsInOneStateShareItsRecordAndAChangeToOneLeavesTheOthers)
{
    // The first element of each kind carries the flags of what was set;
    // those after it, drawn in the same state, hold one record.
    CVqPDEContent* content =
        Parse("3 w 0 0 1 1 re S 2 2 1 1 re S 4 4 1 1 re S BT /F1 10 Tf (a) Tj (b) Tj (c) Tj ET 6 6 1 1 re S");
    ASSERT_NE(content, nullptr);
    ASInt32 count = 0;
    ASSERT_TRUE(content->GetChildCount(&count));
    // Three paths, one text element holding the three runs, and a last path.
    ASSERT_EQ(count, 5);
    CVqPDEElement* second = content->GetChild(1);
    CVqPDEElement* third = content->GetChild(2);
    auto* text = static_cast<CVqPDEText*>(content->GetChild(3));
    CVqPDEElement* fourth = content->GetChild(4);
    // The first path is left out of the comparison: its flags mark the width as newly set, so its
    // record differs from that of the paths after it.
    EXPECT_EQ(&second->GState(), &third->GState());
    EXPECT_EQ(&text->GetChild(1)->GState(), &text->GetChild(2)->GState());
    // The text drawn between the two paths does not break the sharing.
    EXPECT_EQ(&third->GState(), &fourth->GState());

    // A change to one of them is its own; the others keep the width of the
    // content stream.
    PDEGState changed = third->GState();
    changed.lineWidth = 7 * ASFixedOne;
    VqPDEElementSetGState(reinterpret_cast<PDEElement>(third), &changed, sizeof changed);
    EXPECT_EQ(third->GState().lineWidth, 7 * ASFixedOne);
    EXPECT_EQ(second->GState().lineWidth, 3 * ASFixedOne);
    EXPECT_EQ(fourth->GState().lineWidth, 3 * ASFixedOne);
    // Item 2 is the run that GetChild(2) gives below. Child 1 shared its record until this call
    // and has to keep the old width.
    PDETextItem run = VqPDETextGetItem(reinterpret_cast<PDEText>(text), 2);
    VqPDEElementSetGState(reinterpret_cast<PDEElement>(run), &changed, sizeof changed);
    EXPECT_EQ(text->GetChild(1)->GState().lineWidth, 3 * ASFixedOne);
    EXPECT_EQ(text->GetChild(2)->GState().lineWidth, 7 * ASFixedOne);

    // Each holder gives the record back once: the sanitizer sees no record
    // freed twice or kept.
    CVqPDEObject::ReleaseRef(content);
}

// Four images in a row cover raw data, abbreviated keys with a filter, a stencil mask, and data
// that contain the letters EI. Each must end at its own EI, or the count and the later images go
// wrong.
TEST_F(ContentParser, InlineImagesKeepTheirDataAndDictionary)
{
    CVqPDEContent* content = Parse(
        "BI /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20\nEI "
        "BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] /F /AHx /DP <</Predictor 1>> /IM false "
        "/Intent /Perceptual /D [1 0] /I true ID 0A0B> EI\n"
        "BI /W 1 /H 1 /IM true /F [/AHx] ID FF>\r\nEI "
        "BI /W 100 /H 100 /BPC 8 /CS /G ID " + std::string(5000, 'E') + "EIx" + std::string(5000, 'E') + "\nEI");
    ASSERT_NE(content, nullptr);
    // The checks below index up to child 3, so a wrong count has to stop the test here.
    ASSERT_EQ(VqPDEContentGetNumElems(content), 4);
    // Data longer than a few kilobytes are kept whole, EI inside them too.
    CosObj large;
    static_cast<CVqPDEImage*>(content->GetChild(3))->GetCosObj(&large);
    // 5000 + 3 + 5000: the EIx in the middle is data because a letter follows it, and the line
    // break before the closing EI is not counted.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(VqCosStreamDict(large), Atom("Length"))), 10003);

    CVqPDEElement* plain = content->GetChild(0);
    EXPECT_EQ(ImageData(plain), std::string("\x10\x20"));
    EXPECT_TRUE(VqPDEImageIsCosObj(static_cast<CVqPDEImage*>(plain)));

    auto* filtered = static_cast<CVqPDEImage*>(content->GetChild(1));
    // The stream holds the hex text 0A0B> and the filter turns it into two bytes.
    EXPECT_EQ(ImageData(filtered), "\x0A\x0B");
    CosObj stream;
    filtered->GetCosObj(&stream);
    const CosObj dict = VqCosStreamDict(stream);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Filter"))), Atom("ASCIIHexDecode"));
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(dict, Atom("DecodeParms"))), CosDict);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Intent"))), Atom("Perceptual"));
    const CosObj cs = VqCosDictGet(dict, Atom("ColorSpace"));
    ASSERT_EQ(VqCosObjGetType(cs), CosArray);
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(cs, 0)), Atom("Indexed"));
    EXPECT_EQ(VqCosNameValue(VqCosArrayGet(cs, 1)), Atom("DeviceRGB"));
    PDEImageAttrs attrs{};
    ASSERT_TRUE(VqPDEImageGetAttrs(filtered, &attrs, sizeof attrs));
    EXPECT_EQ(attrs.flags, 0x01u | 0x04 | 0x08 | 0x10);
    // From the D entry, an inverted range of 1 to 0; the default for gray or indexed data would
    // start at 0.
    EXPECT_EQ(attrs.decode[0], ASFixedOne);
    EXPECT_EQ(attrs.intent, Atom("Perceptual"));

    auto* mask = static_cast<CVqPDEImage*>(content->GetChild(2));
    EXPECT_EQ(ImageData(mask), "\xFF");
    // Refills the record used for the previous image, so the flags and depth below belong to the
    // mask.
    ASSERT_TRUE(VqPDEImageGetAttrs(mask, &attrs, sizeof attrs));
    EXPECT_EQ(attrs.flags, 0x01u | 0x02 | 0x20);
    // The mask's dictionary gives no depth; one bit follows from its being a mask.
    EXPECT_EQ(attrs.bitsPerComponent, 1);
    CVqPDEObject::ReleaseRef(content);
}

// Puts each faulty piece between two good paths and counts what survives. An element after the
// fault shows that the parse went on, and a return without an error code shows that the fault was
// reported but not raised.
TEST_F(ContentParser, WhatCannotBeReadIsLeftOutAndTheRestKept)
{
    struct Case {
        const char* name;
        std::string content;
        // The report expected exactly once, or null where the case makes no claim about reports.
        const char* message;
        ASInt32 elements;  // of "0 0 1 1 re f" before and "2 2 1 1 re f" after
    };
    const Case cases[] = {
        {"Q first", "Q", "Fetch Graphics State error.", 2},
        {"Q past the first q", "q Q Q", "Fetch Graphics State error.", 2},
        {"EMC without BMC", "EMC", "PDEElementStack is empty.", 2},
        {"missing colour space", "/CS9 cs", "The resorce name is missing.", 2},
        {"missing XObject", "/Im9 Do", "The resorce name is missing.", 2},
        {"XObject that is no stream", "/N0 Do", "It's not possible to read an XObject.", 2},
        {"missing font", "/F0 12 Tf", "The resorce name is missing.", 2},
        {"J without a number", "/a J", "Pop Fixed error.", 2},
        // The text after a font that cannot be had shows in none, as in
        // readers, not in the font before it.
        {"text after a missing font", "BT /F1 12 Tf (a) Tj ET BT /F0 12 Tf ET BT (c) Tj ET",
         "No font for the text.", 3},
        {"an operator nobody knows", "1 2 zz", nullptr, 2},
        {"dash array of twelve", "[1 2 3 4 5 6 7 8 9 10 11 12] 0 d", nullptr, 2},
        {"inline image not at the bottom", "1 BI /W 1 ID x EI", nullptr, 2},
        // The image takes the rest of the stream as its data.
        {"inline image without EI", "BI /W 1 ID " + std::string(5000, 'x'), "Bad Token.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two elements mean that only the faulty piece was lost. The missing font case gives
        // three, the (a) before it being an element of its own, while (c) adds none. The image
        // without EI swallows the second path and is itself dropped, which leaves one.
        const CosObj contents = Contents("0 0 1 1 re f " + c.content + " 2 2 1 1 re f");
        PDEContent content = nullptr;
        ASErrorCode code = 0;
        // The inner wrapper turns a raised error into a code, so the outer one can finish counting
        // and the loop can go on to the next case.
        const int reports = vqtest::CountReports(c.message ? c.message : "", [&] {
            code = vqtest::RaisedCode([&] { content = VqPDEContentCreateFromCosObj(&contents, &resources_); });
        });
        EXPECT_EQ(code, 0);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(VqPDEContentGetNumElems(content), c.elements);
        if (c.message) {
            EXPECT_EQ(reports, 1);
        }
        VqPDERelease(reinterpret_cast<PDEObject>(content));
    }
}

// Limits against hostile content refuse it whole: each costs more the
// further a parse goes.
TEST_F(ContentParser, ContentPastItsLimitsIsRefused)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "q ";
    std::string clips;
    // The path painted last still holds the current clip, so each W has to copy it before adding a
    // member. Without a limit the copies would come to 1 + 2 + ... + 1500 = 1,125,750 members.
    for (int i = 0; i < 1500; ++i)
        clips += "0 0 1 1 re W n 0 0 1 1 re f\n";
    std::string damaged;
    // The bound is included, so this makes one more stray Q than may be skipped.
    for (int i = 0; i <= CVqContentParser::kMaxSkipped; ++i)
        damaged += "Q ";
    const std::pair<const char*, std::string> cases[] = {
        {"The content is too complex.", clips},
        {"Too many saved graphics states.", deep},
        {"The content is too damaged.", damaged},
    };
    for (const auto& [message, bytes] : cases) {
        SCOPED_TRACE(message);
        const CosObj contents = Contents(bytes);
        PDEContent content = nullptr;
        ASErrorCode code = 0;
        const int reports = vqtest::CountReports(message, [&] {
            code = vqtest::RaisedCode([&] { content = VqPDEContentCreateFromCosObj(&contents, &resources_); });
        });
        EXPECT_NE(code, 0);
        // The assignment inside the lambda is never reached when the call raises, so the null it
        // began with remains.
        EXPECT_EQ(content, nullptr);
        // Only reports with this message count; the stray Qs of the last case also bring reports
        // of their own.
        EXPECT_EQ(reports, 1);
    }
}

// A Flate bomb (a few kilobytes that decode to tens of megabytes of tiny
// operators, or to more bytes than any page holds) ends at the parser's
// bound of work, with the same message, whatever its operators build.
TEST_F(ContentParser, AFlateBombEndsAtTheBoundOfWork)
{
    // unit written times over, deflated a piece at a time.
    const auto bomb = [](const std::string& unit, ASInt64 times) {
        z_stream z{};
        EXPECT_EQ(deflateInit(&z, 9), Z_OK);
        std::string piece;
        for (int i = 0; i < 65536; ++i)
            piece += unit;
        std::string packed;
        char out[65536];
        for (ASInt64 left = times; left > 0; left -= 65536) {
            // The last piece is usually shorter. For times = 65541 the first round feeds 65536
            // units and the second 5.
            const std::size_t n = static_cast<std::size_t>(std::min<ASInt64>(left, 65536)) * unit.size();
            z.next_in = reinterpret_cast<Bytef*>(piece.data());
            z.avail_in = static_cast<uInt>(n);
            // Only the last piece may finish the stream; finishing earlier would end the data
            // there.
            const int flush = left <= 65536 ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means deflate may hold more, so it is called again until it
            // leaves room. Stopping after one call could lose input or the end of the stream.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out);
                z.avail_out = sizeof out;
                deflate(&z, flush);
                packed.append(out, sizeof out - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return packed;
    };
    // The first case goes five operators past the bound and stops at the one that crosses it,
    // hence the count of bound + 1. The second has units of 16 bytes, so the shift by 4 turns the
    // bound of bytes into units and the extra five exceed it; white space holds no operator, so
    // the count stays 0.
    const struct {
        const char* name;
        std::string packed;
        ASInt64 operators;  // the work done when the parse stopped
    } cases[] = {
        {"operators that build nothing", bomb("n\n", CVqContentParser::kMaxOperators + 5),
         CVqContentParser::kMaxOperators + 1},
        {"white space past the bound of bytes", bomb("               \n", (CVqContentParser::kMaxContentBytes >> 4) + 5),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CosObj contents = Stream(c.packed, Dict({{"Filter", Name("FlateDecode")}}));
        // The test drives the parser directly here, because the service would not let it read the
        // counters. It therefore owns the content and releases it even though the parse fails.
        auto* content = new CVqPDEContent();
        ASSERT_NE(content, nullptr);
        // These starting values fail the checks below, so a lambda that leaves early at its ASSERT
        // cannot pass unnoticed.
        ASInt64 operators = -1;
        bool parsed = true;
        const int reports = vqtest::CountReports("The content is too complex.", [&] {
            CVqPDEContentParser parser(content);
            ASSERT_TRUE(parser.Open(&contents, &resources_));
            parsed = parser.ParseContent(0, nullptr, nullptr);
            // Read before Close, while the parser still has the state of the stopped parse.
            operators = parser.OperatorCount();
            parser.Close();
        });
        EXPECT_FALSE(parsed);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(operators, c.operators);
        CVqPDEObject::ReleaseRef(content);
    }
    // Each path and text run holds a graphics state: their bound comes far
    // before the operators' (lowered here, so the test stays small).
    for (const char* unit : {"0 0 1 1 re f\n", "BT /F1 1 Tf (a) Tj ET\n"}) {
        SCOPED_TRACE(unit);
        std::string bytes;
        for (int i = 0; i < 1200; ++i)
            bytes += unit;
        const CosObj contents = Contents(bytes);
        auto* content = new CVqPDEContent();
        ASInt64 elements = -1;
        bool parsed = true;
        const int reports = vqtest::CountReports("The content is too complex.", [&] {
            CVqPDEContentParser parser(content);
            // The bound has to be lowered before ParseContent starts counting.
            parser.SetMaxElements(1000);
            ASSERT_TRUE(parser.Open(&contents, &resources_));
            parsed = parser.ParseContent(0, nullptr, nullptr);
            elements = parser.ElementCount();
            parser.Close();
        });
        EXPECT_FALSE(parsed);
        EXPECT_EQ(reports, 1);
        // The element that crosses the bound is counted too, hence 1000 + 1.
        EXPECT_EQ(elements, 1001);
        CVqPDEObject::ReleaseRef(content);
    }
    // Through the table service the bomb is refused whole.
    const CosObj contents = Stream(cases[0].packed, Dict({{"Filter", Name("FlateDecode")}}));
    PDEContent content = nullptr;
    EXPECT_NE(vqtest::RaisedCode([&] { content = VqPDEContentCreateFromCosObj(&contents, &resources_); }), 0);
    EXPECT_EQ(content, nullptr);
}

// Makes images straight from streams, without a content parse, and looks at one flag bit. A
// stencil and a colour key must both set it, and an image without a mask must not.
TEST_F(ContentParser, ImageAttributesMarkAnyMask)
{
    struct Case {
        const char* name;
        CosObj mask;
        ASUns32 flag;
    };
    // One pair of lowest and highest value, as the single component of DeviceGray needs.
    const CosObj colourKey = VqCosNewArray(doc_, false, 2);
    VqCosArrayInsert(colourKey, 0, VqCosNewInteger(doc_, false, 0));
    VqCosArrayInsert(colourKey, 1, VqCosNewInteger(doc_, false, 3));
    const Case cases[] = {
        {"none", CosObj{}, 0},
        {"a stencil stream", Stream("\xFF", ImageDict()), 0x40},
        {"a colour key array", colourKey, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dictionary for each case, so a Mask from one case cannot carry over into the next.
        const CosObj dict = ImageDict();
        // The default CosObj of the first case has the null type and means that no Mask entry is
        // made at all.
        if (VqCosObjGetType(c.mask) != CosNull)
            Put(dict, "Mask", c.mask);
        const CosObj stream = Stream("\x01", dict);
        PDEImage image = VqPDEImageCreateFromCosObj(&stream, nullptr, nullptr, nullptr);
        PDEImageAttrs attrs{};
        ASSERT_TRUE(VqPDEImageGetAttrs(image, &attrs, sizeof attrs));
        // The other bits are masked off, so the test does not depend on what else the attributes
        // report.
        EXPECT_EQ(attrs.flags & 0x40, c.flag);
        CVqPDEObject::ReleaseRef(image);
    }
}

// Inputs the content fuzz target once failed on parse, or fail, harmlessly.
TEST_F(ContentParser, FuzzInputsAreReplayed)
{
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_FIXTURES) / "fuzz-content";
    // A missing folder makes the iterator throw, so the test fails instead of passing with nothing
    // replayed. The order of the files is unspecified; the trace names the one at fault.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        // Binary mode and stream iterators keep every byte, line ends and zeros included. The
        // extra brackets stop the line from being read as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const CosObj contents = Contents(bytes);
        // The release is inside the lambda, so it is skipped when the parse raises and there is no
        // content to give back.
        vqtest::RaisedCode([&] { CVqPDEObject::ReleaseRef(VqPDEContentCreateFromCosObj(&contents, &resources_)); });
    }
}

}  // namespace
