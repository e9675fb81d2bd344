// Fonts of page content: dictionaries written from attribute records, an
// installed font embedded and measured through FreeType, width sums over
// two-byte codes, translation to Unicode, and the space width of a font whose
// widths cannot be read.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqAtomManagement.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDSysFont.h"
#include "core/pde/CVqPDEFont.h"
#include "core/pde/CVqPDEFontSubset.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/support/FontFolder.h"
#include "tests/support/RaisedCode.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

using vqtest::LastReport;
using vqtest::RaisedCode;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }
const ASUns8* AsBytes(const char* text) { return reinterpret_cast<const ASUns8*>(text); }

class PDEFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_.emplace();
        dejaVu_ = folder_->Add(vqtest::kDejaVuFolder / "DejaVuSans.ttf").string();
        TerminateApp();
        ASSERT_EQ(InitializeApp(), 1);
        doc_ = CVqCoreApp::Instance().GetScratchCosDoc();
    }
    void TearDown() override
    {
        for (PDEFont f : fonts_)
            CVqPDEObject::ReleaseRef(f);
        TerminateApp();
        folder_.reset();
    }

    PDEFont Keep(PDEFont font)
    {
        fonts_.push_back(font);
        return font;
    }
    CosObj Name(const char* name) { return VqCosNewName(doc_, false, Atom(name)); }
    CosObj Int(ASInt32 value) { return VqCosNewInteger(doc_, false, value); }
    CosObj Stream(const std::string& bytes)
    {
        VqASStm stm = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
        const CosObj s = VqCosInitializeStream(doc_, true, stm, 0, false, VqCosNewDict(doc_, false, 1),
                                               VqCosNewNull(), -1);
        VqASStmClose(stm);
        return s;
    }
    CosObj FontDict(const char* subtype, const char* baseFont)
    {
        const CosObj dict = VqCosNewDict(doc_, true, 6);
        VqCosDictPut(dict, Atom("Type"), Name("Font"));
        VqCosDictPut(dict, Atom("Subtype"), Name(subtype));
        VqCosDictPut(dict, Atom("BaseFont"), Name(baseFont));
        return dict;
    }
    // A descriptor with a box, which a font's attributes need.
    CosObj DescribedFontDict(const char* subtype, const char* baseFont)
    {
        const CosObj dict = FontDict(subtype, baseFont);
        const CosObj fd = VqCosNewDict(doc_, true, 2);
        const CosObj box = VqCosNewArray(doc_, false, 4);
        for (ASInt32 i = 0; i < 4; ++i)
            VqCosArrayInsert(box, i, Int(i < 2 ? 0 : 1000));
        VqCosDictPut(fd, Atom("FontBBox"), box);
        VqCosDictPut(dict, Atom("FontDescriptor"), fd);
        return dict;
    }
    static bool Has(CosObj dict, const char* key) { return VqCosDictKnown(dict, Atom(key)); }
    static std::string Read(CosObj stream)
    {
        VqASStm stm = VqCosStreamOpenStm(stream, 2);
        std::string bytes;
        char chunk[65536];
        for (ASUns32 got; (got = VqASStmRead(chunk, 1, sizeof chunk, stm)) > 0;)
            bytes.append(chunk, got);
        VqASStmClose(stm);
        return bytes;
    }
    static PDSysFont DejaVuSysFont()
    {
        PDEFontAttributes wanted{};
        wanted.name = Atom("DejaVuSans");
        return PDFindSysFont(&wanted, sizeof wanted, kPDSysFontMatchName);
    }

    std::optional<vqtest::FontFolder> folder_;
    std::string dejaVu_;
    CosDoc doc_ = nullptr;
    std::vector<PDEFont> fonts_;
};

TEST_F(PDEFontTest, AttributeRecordsWriteTheDictionaryOfTheirKind)
{
    struct Case {
        const char* name;
        const char* subtype;
        const char* kind;
        const char* fileKey;  // where the program goes, or null for nowhere
        std::vector<const char*> lengths;
    };
    const Case cases[] = {
        {"Helvetica", "Type1", "", nullptr, {}},
        {"MyTrueType", "TrueType", "", "FontFile2", {"Length1"}},
        {"MyType1", "Type1", "", "FontFile", {"Length1", "Length2", "Length3"}},
        {"MyMM", "MMType1", "", "FontFile", {"Length1", "Length2", "Length3"}},
        {"MyCompact", "Type1", "Type1C", "FontFile3", {}},
        {"MyCIDCompact", "Type0", "CIDFontType0", "FontFile3", {}},
        {"MyCIDTrueType", "Type0", "CIDFontType2", "FontFile2", {"Length1"}},
        {"MyOther", "Type0", "", nullptr, {}},
    };
    ASInt32 widths[256] = {};
    widths[32] = 250;
    widths[33] = 333;
    widths[34] = 408;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDEFontAttributes attrs{};
        attrs.name = Atom(c.name);
        attrs.subtype = Atom(c.subtype);
        attrs.programKind = c.kind[0] ? Atom(c.kind) : ASAtomNull;
        attrs.flags = 32;
        attrs.bbox = {-0x10000, 0x20000, 0x30000, -0x40000};
        attrs.ascent = 700;
        const std::string program = "program bytes";
        VqASStm stm = VqASMemStmOpen(program.data(), static_cast<ASInt32>(program.size()));
        const PDEFont font = Keep(VqPDEFontCreate(&attrs, sizeof attrs, 32, 34, widths, nullptr,
                                                  Atom("WinAnsiEncoding"), stm, 11, 12, 13));
        VqASStmClose(stm);
        CosObj dict{};
        ASSERT_TRUE(VqPDEFontGetCosObj(font, &dict));
        EXPECT_EQ(VqCosObjGetDoc(dict), doc_);
        EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("BaseFont"))), attrs.name);
        EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Encoding"))), Atom("WinAnsiEncoding"));
        if (std::strcmp(c.name, "Helvetica") == 0) {
            // A standard font names itself: no widths, no descriptor.
            for (const char* key : {"FirstChar", "LastChar", "Widths", "FontDescriptor"})
                EXPECT_FALSE(Has(dict, key)) << key;
            continue;
        }
        // Widths are indexed by code in the caller's array.
        const CosObj array = VqCosDictGet(dict, Atom("Widths"));
        ASSERT_EQ(VqCosArrayLength(array), 3);
        EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(array, 0)), 250);
        EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(array, 2)), 408);
        const CosObj fd = VqCosDictGet(dict, Atom("FontDescriptor"));
        ASSERT_EQ(VqCosObjGetType(fd), CosDict);
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(fd, Atom("Ascent"))), 700);
        const CosObj box = VqCosDictGet(fd, Atom("FontBBox"));
        EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(box, 1)), -0x40000);  // [left bottom right top]
        EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(box, 3)), 0x20000);
        int files = 0;
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
            files += Has(fd, key);
        if (!c.fileKey) {
            EXPECT_EQ(files, 0);
            continue;
        }
        ASSERT_EQ(files, 1);
        const CosObj file = VqCosDictGet(fd, Atom(c.fileKey));
        EXPECT_EQ(Read(file), program);
        const CosObj fileDict = VqCosStreamDict(file);
        for (const char* key : {"Length1", "Length2", "Length3"}) {
            const bool wanted = std::find_if(c.lengths.begin(), c.lengths.end(), [&](const char* k) {
                                    return std::strcmp(k, key) == 0;
                                }) != c.lengths.end();
            EXPECT_EQ(Has(fileDict, key), wanted) << key;
        }
    }
}

TEST_F(PDEFontTest, CreationRefusesARecordOfAnotherSizeAndLeavesOutEmptyEntries)
{
    PDEFontAttributes attrs{};
    attrs.name = Atom("MyFont");
    attrs.subtype = Atom("TrueType");
    for (ASInt32 size : {83, 85}) {
        EXPECT_EQ(RaisedCode([&] { VqPDEFontCreate(&attrs, size, 0, 0, nullptr, nullptr, 0xFFFF, nullptr, 0, 0, 0); }),
                  kVqErrBadParameter);
        EXPECT_EQ(LastReport(), "Bad parameter in function VqPDEFontCreate.");
    }
    const ASInt32 widths[2] = {500, 600};
    const PDEFont font =
        Keep(VqPDEFontCreate(&attrs, sizeof attrs, 1, 0, widths, nullptr, 0xFFFF, nullptr, 0, 0, 0));
    CosObj dict{};
    VqPDEFontGetCosObj(font, &dict);
    for (const char* key : {"FirstChar", "Widths", "Encoding"})
        EXPECT_FALSE(Has(dict, key)) << key;
    EXPECT_TRUE(Has(dict, "FontDescriptor"));
    const PDEFont negative =
        Keep(VqPDEFontCreate(&attrs, sizeof attrs, -1, 1, widths + 1, nullptr, 0xFFFF, nullptr, 0, 0, 0));
    VqPDEFontGetCosObj(negative, &dict);
    EXPECT_FALSE(Has(dict, "Widths"));
}

// The glyphs a font program has for the characters of text, as "Hx" for H
// present and x absent.
std::string GlyphsOf(const std::string& program, const std::string& text)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string out;
    if (FT_Init_FreeType(&library) != 0)
        return "(no FreeType)";
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) == 0) {
        for (char c : text)
            out += FT_Get_Char_Index(face, static_cast<unsigned char>(c)) != 0 ? c : '.';
        FT_Done_Face(face);
    } else {
        out = "(no face)";
    }
    FT_Done_FreeType(library);
    return out;
}

TEST_F(PDEFontTest, AnInstalledFontIsEmbeddedAsASubsetThatGrowsWithTheTextWrittenInIt)
{
    const PDSysFont sysFont = DejaVuSysFont();
    ASSERT_NE(sysFont, nullptr);
    const PDEFont font = Keep(PDEFontCreateFromSysFont(sysFont));
    CosObj dict{};
    ASSERT_TRUE(VqPDEFontGetCosObj(font, &dict));
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(dict, Atom("Encoding"))), Atom("WinAnsiEncoding"));
    EXPECT_EQ(VqPDEFontSumWidths(font, AsBytes("A"), 1), sysFont->GetWidths()['A']);

    ASSERT_TRUE(VqPDEFontEmbedNow(font, true));
    const std::string file = vqtest::ReadFile(dejaVu_);
    const CosObj fd = VqCosDictGet(dict, Atom("FontDescriptor"));
    auto program = [&] { return Read(VqCosDictGet(fd, Atom("FontFile2"))); };
    // A tagged subset of no glyph yet; its name says so in both places.
    const std::string name = VqASAtomGetString(VqCosNameValue(VqCosDictGet(dict, Atom("BaseFont"))));
    ASSERT_EQ(name.size(), 7 + std::strlen("DejaVuSans")) << name;
    EXPECT_EQ(name.substr(6), "+DejaVuSans");
    EXPECT_TRUE(std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) << name;
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(fd, Atom("FontName"))), Atom(name.c_str()));
    EXPECT_LT(program().size(), file.size() / 20);
    EXPECT_EQ(GlyphsOf(program(), "HelWd"), ".....");
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(VqCosStreamDict(VqCosDictGet(fd, Atom("FontFile2"))), Atom("Length1"))),
              static_cast<ASInt32>(program().size()));

    // Text written in the font brings its glyphs and its map; later text
    // adds to them. The font as the written content names it.
    CosObj written{};
    auto write = [&](std::initializer_list<const char*> runs) {
        const PDEText element = VqPDETextCreate();
        PDEGState gs{};
        VqPDEGStateGetDefault(&gs, sizeof gs);
        PDETextStateRecord state{};
        state.fontSize = 12 * 65536;
        state.hScale = 100 * 65536;
        ASInt32 line = 700;
        for (const char* text : runs) {
            const ASFixedMatrix m{0x10000, 0, 0, 0x10000, 72 * 65536, line-- * 65536};
            VqPDETextAdd(element, kPDETextRun, VqPDETextGetNumRuns(element), AsBytes(text),
                         static_cast<ASInt32>(std::strlen(text)), font, &gs, sizeof gs, &state, sizeof state, &m,
                         nullptr);
        }
        // The default state's colour spaces are the caller's.
        for (PDEColorSpace space : {gs.fillColorSpec.space, gs.strokeColorSpec.space})
            if (space)
                VqPDERelease(reinterpret_cast<PDEObject>(space));
        const PDEContent content = VqPDEContentCreate();
        VqPDEContentAddElem(content, -1, reinterpret_cast<PDEElement>(element));
        CosObj stream{}, resources{};
        EXPECT_EQ(VqPDEContentToCosObj(content, 0, nullptr, 0, doc_, nullptr, &stream, &resources), 1);
        written = VqCosDictGet(VqCosDictGet(resources, Atom("Font")), Atom("F0"));
        VqPDERelease(reinterpret_cast<PDEObject>(element));
        VqPDERelease(reinterpret_cast<PDEObject>(content));
    };
    write({"Hello"});
    ASSERT_EQ(VqCosObjGetType(written), CosDict);
    EXPECT_EQ(GlyphsOf(program(), "HelWd"), "Hel..");
    const std::string map = Read(VqCosDictGet(written, Atom("ToUnicode")));
    EXPECT_NE(map.find("<48> <0048>"), std::string::npos) << map;
    EXPECT_EQ(map.find("<57>"), std::string::npos) << map;
    // The program and map a growth replaces were made here for this font
    // alone: they go, number and bytes, so no save writes them, even one
    // that keeps what nothing refers to.
    const CosObj replaced[] = {VqCosDictGet(fd, Atom("FontFile2")), VqCosDictGet(written, Atom("ToUnicode"))};
    const std::string replacedBytes[] = {Read(replaced[0]), Read(replaced[1])};
    const ASUns32 replacedIds[] = {VqCosObjGetID(replaced[0]), VqCosObjGetID(replaced[1])};
    const CosDoc replacedDoc = VqCosObjGetDoc(replaced[0]);
    write({"World"});
    EXPECT_EQ(GlyphsOf(program(), "HelWd"), "HelWd");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "the replaced program" : "the replaced map");
        EXPECT_EQ(VqCosObjGetType(VqCosDocGetObjByID(replacedDoc, replacedIds[i])), CosNull);
        std::string still;
        vqtest::RaisedCode([&] {
            if (VqCosObjGetType(replaced[i]) == CosStream)
                still = Read(replaced[i]);
        });
        EXPECT_NE(still, replacedBytes[i]);
    }
    EXPECT_NE(Read(VqCosDictGet(written, Atom("ToUnicode"))).find("<57> <0057>"), std::string::npos);
    EXPECT_LT(program().size(), file.size() / 20);

    // The runs of one content grow it once, however many bring glyphs: a
    // content of six such runs takes as many new objects as one of one run
    // (a new program and map), not a pair a run.
    auto objectsTaken = [&](std::initializer_list<const char*> runs) {
        const ASUns32 before = VqCosObjGetID(VqCosDictGet(fd, Atom("FontFile2")));
        write(runs);
        return VqCosObjGetID(VqCosDictGet(fd, Atom("FontFile2"))) - before;
    };
    const ASUns32 oneRun = objectsTaken({"a"});
    EXPECT_EQ(objectsTaken({"b", "c", "d", "e", "f", "g"}), oneRun);
    EXPECT_EQ(GlyphsOf(program(), "HelWdabcdefg"), "HelWdabcdefg");
    EXPECT_NE(Read(VqCosDictGet(written, Atom("ToUnicode"))).find("<67> <0067>"), std::string::npos);

    // Codes of characters it has, or can have, and none for what WinAnsi
    // or the program lacks.
    const PDEFont again = Keep(VqPDEFontCreateFromCosObj(&dict));
    EXPECT_EQ(VqPDEFontEncodeChar(again, 'W'), 'W');
    EXPECT_EQ(VqPDEFontEncodeChar(again, 'z'), 'z');
    EXPECT_EQ(VqPDEFontEncodeChar(again, 0x20AC), 0x80);  // the euro
    EXPECT_EQ(VqPDEFontEncodeChar(again, 0x3B1), -1);     // alpha: not in WinAnsi
}

// What a document's fonts hold is recorded by its address; the records go
// with the document, or one made later at the same address would take them
// for its own (its streams dropped as replaced ones, glyphs taken as placed).
TEST_F(PDEFontTest, AClosedDocumentLeavesNoRecordOfItsFonts)
{
    CVqPDEFontSubsets& subsets = CVqPDEFontSubsets::Instance();
    const CosDoc doc = VqCosDocCreate(0);
    auto name = [&](const char* value) { return VqCosNewName(doc, false, Atom(value)); };
    const CosObj dict = VqCosNewDict(doc, true, 6);
    const CosObj fd = VqCosNewDict(doc, true, 2);
    VqCosDictPut(dict, Atom("Type"), name("Font"));
    VqCosDictPut(dict, Atom("Subtype"), name("TrueType"));
    VqCosDictPut(dict, Atom("BaseFont"), name("DejaVuSans"));
    VqCosDictPut(dict, Atom("Encoding"), name("WinAnsiEncoding"));
    VqCosDictPut(dict, Atom("FontDescriptor"), fd);
    const std::string file = vqtest::ReadFile(dejaVu_);
    ASSERT_TRUE(subsets.Embed(dict, vq::sys::FontFileBytes(std::vector<std::uint8_t>(file.begin(), file.end()))));
    ASSERT_TRUE(subsets.NoteShown(dict, AsBytes("Hi"), 2));
    const char32_t omega = 0x3A9;
    ASUns16 glyph = 0;
    ASInt16 width = 0;
    subsets.ShowChars(doc, dejaVu_.c_str(), CosObj{}, &omega, 1, &glyph, &width);
    ASSERT_NE(glyph, 0);
    ASSERT_TRUE(subsets.Records(doc));

    ASSERT_TRUE(VqCosDocClose(doc));
    EXPECT_FALSE(subsets.Records(doc));
}

TEST_F(PDEFontTest, AFontWhoseLicenceForbidsSubsettingGoesInWhole)
{
    std::string bytes = vqtest::ReadFile(vqtest::kDejaVuFolder / "DejaVuSans.ttf");
    vqtest::sfnt::SetFsType(bytes, 0x0100);
    const std::vector<std::uint8_t> program(bytes.begin(), bytes.end());
    EXPECT_FALSE(CVqPDEFontSubsets::MaySubset(program));
    vqtest::sfnt::SetFsType(bytes, 0x0000);
    EXPECT_TRUE(CVqPDEFontSubsets::MaySubset(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

TEST_F(PDEFontTest, ASubsetTagIsDroppedToFindTheSystemFontButNotToEmbed)
{
    const CosObj dict = DescribedFontDict("TrueType", "ABCDEF+DejaVuSans");
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&dict));
    EXPECT_EQ(RaisedCode([&] { VqPDEFontEmbedNow(font, true); }), kVqErrPDEFontNotFound);
    EXPECT_EQ(LastReport(), "Cannot embed font, due cannot get system font.");
    EXPECT_EQ(VqPDEFontGetSysFont(font), DejaVuSysFont());
    EXPECT_EQ(RaisedCode([&] { VqPDEFontEmbedNow(font, false); }), kVqErrBadParameter);

    const CosObj absent = DescribedFontDict("TrueType", "NoSuchFont");
    EXPECT_EQ(VqPDEFontGetSysFont(Keep(VqPDEFontCreateFromCosObj(&absent))), nullptr);

    const CosObj type1 = DescribedFontDict("Type1", "DejaVuSans");
    EXPECT_EQ(RaisedCode([&] { VqPDEFontEmbedNow(Keep(VqPDEFontCreateFromCosObj(&type1)), true); }),
              kVqErrNotImplemented);
    EXPECT_EQ(LastReport(), "Cannot embed font, due embeding this type of font is not implemented.");
}

// The installed list is read from the font configuration's index: a file
// that another font replaced after the list was read is refused, not
// copied into the document under the listed font's name.
TEST_F(PDEFontTest, AnInstalledFileReplacedSinceItWasListedIsNotEmbedded)
{
    ASSERT_NE(DejaVuSysFont(), nullptr);
    folder_->Copy(vqtest::kDejaVuFolder / "DejaVuSansMono.ttf", "DejaVuSans.ttf");
    const CosObj dict = DescribedFontDict("TrueType", "DejaVuSans");
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&dict));
    EXPECT_EQ(RaisedCode([&] { VqPDEFontEmbedNow(font, true); }), kVqErrPDBadFont);
    EXPECT_EQ(LastReport(), "Cannot embed font, due the preview error.");
    EXPECT_FALSE(VqCosDictKnown(VqCosDictGet(dict, Atom("FontDescriptor")), Atom("FontFile2")));
}

TEST_F(PDEFontTest, WidthsAreSummedOverTwoByteCodesOfTheToUnicodeMap)
{
    const CosObj cid = FontDict("CIDFontType2", "MyCID");
    const CosObj w = VqCosNewArray(doc_, false, 4);
    const CosObj a = VqCosNewArray(doc_, false, 1);
    VqCosArrayInsert(a, 0, Int(600));
    const CosObj dagger = VqCosNewArray(doc_, false, 1);
    VqCosArrayInsert(dagger, 0, Int(900));
    VqCosArrayInsert(w, 0, Int(0x41));
    VqCosArrayInsert(w, 1, a);
    VqCosArrayInsert(w, 2, Int(0x2020));
    VqCosArrayInsert(w, 3, dagger);
    VqCosDictPut(cid, Atom("W"), w);
    const CosObj type0 = FontDict("Type0", "MyCID");
    const CosObj descendants = VqCosNewArray(doc_, false, 1);
    VqCosArrayInsert(descendants, 0, cid);
    VqCosDictPut(type0, Atom("DescendantFonts"), descendants);
    VqCosDictPut(type0, Atom("Encoding"), Name("Identity-H"));
    const PDEFont noMap = Keep(VqPDEFontCreateFromCosObj(&type0));
    ASUns16 units[8] = {};
    // Identity-H without a map or a program reads its CIDs as Unicode, as
    // pdftotext does.
    EXPECT_EQ(noMap->TranslateToUnicode(AsBytes("\x00\x41"), 2, units, 8), 1);
    EXPECT_EQ(units[0], 0x41);

    VqCosDictPut(type0, Atom("ToUnicode"),
                 Stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "2 beginbfchar\n<0041> <0041>\n<2020> <0020>\nendbfchar\n"));
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&type0));
    EXPECT_EQ(VqPDEFontSumWidths(font, AsBytes("\x00\x41\x20\x20"), 4), 1500);
    ASInt32 spaces = -1;
    // 0x2020 maps to a space but is no one-byte space.
    EXPECT_EQ(font->SumWidths(AsBytes("\x20\x20\x00\x41"), 4, &spaces), 1500);
    EXPECT_EQ(spaces, 0);
    EXPECT_EQ(font->TranslateToUnicode(AsBytes("\x00\x41\x20\x20"), 4, units, 8), 2);
    EXPECT_EQ(units[0], u'A');
    EXPECT_EQ(units[1], u' ');
    // In bytes, the terminator not counted; a short buffer takes what fits.
    EXPECT_EQ(VqPDEFontTranslateGlyphIdsToUnicode(font, AsBytes("\x00\x41\x20\x20"), 4, units, 16), 4);
    EXPECT_EQ(VqPDEFontTranslateGlyphIdsToUnicode(font, AsBytes("\x00\x41\x20\x20"), 4, units, 4), 2);
    EXPECT_EQ(units[1], 0);
    ASInt16 widths[256] = {};
    VqPDEFontGetWidths(font, widths);
    EXPECT_EQ(widths[0x41], 600);

    // A code cut short at the end is read only as far as the string goes
    // (the sanitizer catches a read past it).
    const auto cut = std::make_unique<ASUns8[]>(3);
    cut[1] = 0x41;
    cut[2] = 0x20;
    // (the last byte is a code of its own, DW wide).
    EXPECT_EQ(font->SumWidths(cut.get(), 3, nullptr), 1600);
    EXPECT_EQ(font->GetCodeLength(AsBytes("\x20"), 1), 1);
}

// A code is never longer than the bytes left, whatever the maps' code
// spaces say: the callers step through the string by it.
TEST_F(PDEFontTest, ACodeIsNeverLongerThanTheBytesLeft)
{
    const CosObj cid = FontDict("CIDFontType2", "Wide");
    const CosObj type0 = FontDict("Type0", "Wide");
    const CosObj descendants = VqCosNewArray(doc_, false, 1);
    VqCosArrayInsert(descendants, 0, cid);
    VqCosDictPut(type0, Atom("DescendantFonts"), descendants);
    // An encoding we do not know, so that the ToUnicode map's four-byte
    // code space decides.
    VqCosDictPut(type0, Atom("Encoding"), Name("Unknown-Wide-H"));
    VqCosDictPut(type0, Atom("ToUnicode"),
                 Stream("1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                        "1 beginbfchar\n<00000041> <0041>\nendbfchar\n"));
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&type0));
    // Five bytes of their own, so that the sanitizer sees a read past them.
    const auto text = std::make_unique<ASUns8[]>(5);
    text[3] = 0x41;
    EXPECT_EQ(font->GetCodeLength(text.get(), 5), 4);
    EXPECT_EQ(font->GetCodeLength(text.get() + 4, 1), 1);
    ASUns16 units[8] = {};
    EXPECT_GE(font->TranslateToUnicode(text.get(), 5, units, 8), 1);
    EXPECT_EQ(units[0], u'A');
    // No bytes at all, or a count below none, gives no code.
    EXPECT_LE(font->GetCodeLength(text.get(), 0), 0);
    EXPECT_LE(font->GetCodeLength(AsBytes("AAAA"), -1), 0);
}

TEST_F(PDEFontTest, AFailedSpaceWidthIsNotKeptAsAWidth)
{
    // A Widths array shorter than the codes it is for gives no width table
    // (a font without Widths at all takes a stand-in's).
    const CosObj dict = FontDict("TrueType", "ShortWidths");
    VqCosDictPut(dict, Atom("FirstChar"), Int(32));
    VqCosDictPut(dict, Atom("LastChar"), Int(40));
    const CosObj shortWidths = VqCosNewArray(doc_, false, 1);
    VqCosArrayInsert(shortWidths, 0, Int(500));
    VqCosDictPut(dict, Atom("Widths"), shortWidths);
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&dict));
    EXPECT_EQ(font->GetSpaceWidth(), -1);
    EXPECT_EQ(LastReport(), "Cannot sumary widths of text, due cannot get widths from font.");
    EXPECT_NE(RaisedCode([&] { VqPDEFontSumWidths(font, AsBytes(" "), 1); }), 0);

    const ASInt16 space[1] = {278};
    ASSERT_TRUE(VqPDEFontSetWidths(font, 32, 32, space));
    EXPECT_EQ(font->GetSpaceWidth(), 278);
    EXPECT_EQ(VqCosIntegerValue(VqCosArrayGet(VqCosDictGet(dict, Atom("Widths")), 0)), 278);
}

TEST_F(PDEFontTest, AttributesAreReadBackAndAStepThatFailsKeepsWhatCameBefore)
{
    const CosObj dict = DescribedFontDict("TrueType", "MyFont");
    VqCosDictPut(dict, Atom("Encoding"), Name("MacRomanEncoding"));
    PDEFontAttributes attrs{};
    const PDEFont font = Keep(VqPDEFontCreateFromCosObj(&dict));
    ASSERT_TRUE(VqPDEFontGetAttrs(font, &attrs, sizeof attrs));
    EXPECT_EQ(attrs.name, Atom("MyFont"));
    EXPECT_EQ(attrs.psName, Atom("MyFont"));
    EXPECT_EQ(attrs.subtype, Atom("TrueType"));
    EXPECT_EQ(attrs.encoding, Atom("MacRomanEncoding"));
    EXPECT_EQ(attrs.reserved, 0xFFFF);
    EXPECT_EQ(attrs.bbox.right, 1000 << 16);
    EXPECT_EQ(RaisedCode([&] { VqPDEFontGetAttrs(font, &attrs, sizeof attrs - 1); }), kVqErrBadParameter);

    // With a box that cannot be read the fourth step fails; name, type and
    // encoding stay (a font without a box at all takes a stand-in's).
    const CosObj boxless = FontDict("TrueType", "NoBox");
    const CosObj brokenDescriptor = VqCosNewDict(doc_, true, 1);
    const CosObj halfBox = VqCosNewArray(doc_, false, 2);
    VqCosArrayInsert(halfBox, 0, Int(0));
    VqCosArrayInsert(halfBox, 1, Int(0));
    VqCosDictPut(brokenDescriptor, Atom("FontBBox"), halfBox);
    VqCosDictPut(boxless, Atom("FontDescriptor"), brokenDescriptor);
    PDEFontAttributes partial{};
    EXPECT_EQ(RaisedCode([&] { VqPDEFontGetAttrs(Keep(VqPDEFontCreateFromCosObj(&boxless)), &partial, sizeof partial); }),
              kVqErrPDEFontAttributes);
    EXPECT_EQ(LastReport(), "Cannot determine BBox of font, due the preview error.");
    EXPECT_EQ(partial.name, Atom("NoBox"));
    EXPECT_EQ(partial.encoding, 0xFFFF);
    EXPECT_EQ(partial.psName, 0);
}

}  // namespace
