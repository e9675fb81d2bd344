// Page words and lines of the PDF-to-Word engine, read from small generated
// documents through the core's word finder.

#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/plugins/Pdf2WordFixture.h"

namespace plugintest {
namespace {

using v5pdf2word::CPdf2WordConverter;
using v5pdf2word::PageRect;

class Pdf2WordPage : public Pdf2WordTest {
protected:
    // Reads page index of doc as the conversion does.
    std::unique_ptr<CPdf2WordConverter> Read(const TextDoc& doc, ASInt32 index, bool unicode = false)
    {
        return Read(doc.pd, index, unicode);
    }
    std::unique_ptr<CPdf2WordConverter> Read(PDDoc pd, ASInt32 index, bool unicode = false)
    {
        auto c = Converter();
        c->SetOptions(false, false, true, unicode, false);
        c->SetDocument(pd);
        EXPECT_TRUE(c->CreateWordFinder());
        c->OpenPage(index);
        EXPECT_TRUE(c->ReadPageWords(index));
        return c;
    }

    static std::string Host(const v5pdf2word::CConvWord& w, bool unicode)
    {
        if (!unicode)
            return w.text;
        std::string out;
        for (std::size_t i = 0; i + 1 < w.text.size(); i += 2)
            out += w.text[i];
        return out;
    }

    // The lines as their words' texts joined by spaces.
    static std::vector<std::string> LineTexts(const CPdf2WordConverter& c, bool unicode = false)
    {
        std::vector<std::string> out;
        for (const v5pdf2word::ConvLine& line : c.Lines()) {
            std::string text;
            for (ASInt32 i = line.first; i <= line.last; ++i)
                text += (i > line.first ? " " : "") + Host(*c.Words()[static_cast<std::size_t>(i)], unicode);
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(Pdf2WordPage, WordsComeInReadingOrderAndARaisedWordJoinsItsLine)
{
    // Drawn out of order: the second line first, the line's right word
    // before its left one, and a superscript 3 points up.
    TextDoc doc({TextPage{Text(1, 10, 100, 650, "second") + Text(1, 10, 200, 700, "world") +
                  Text(1, 10, 100, 700, "Hello") + Text(1, 6, 232, 703, "2") + Text(1, 10, 300, 600, "third")}});
    auto c = Read(doc, 0);
    EXPECT_EQ(LineTexts(*c), (std::vector<std::string>{"Hello world 2", "second", "third"}));
}

TEST_F(Pdf2WordPage, BlocksReadColumnByColumnUnderAHeadingAcrossThem)
{
    // A heading across the gap between two columns of three lines, drawn
    // line by line across both columns.
    std::string columns = Text(3, 14, 150, 740, "Heading across both columns");
    for (int i = 0; i < 3; ++i) {
        const double y = 700 - 14 * i;
        const std::string n = std::to_string(i);
        columns += Text(1, 10, 72, y, "left" + n + " one two three four five six") +
                   Text(1, 10, 320, y, "right" + n + " one two three four five six");
    }
    // No columns: a line with a wide gap in it, and narrow labels beside
    // their items.
    std::string list = Text(1, 10, 72, 600, "name") + Text(1, 10, 400, 600, "value");
    for (int i = 0; i < 3; ++i)
        list += Text(1, 10, 72, 560 - 14 * i, "1.") + Text(1, 10, 100, 560 - 14 * i, "item" + std::to_string(i));
    TextDoc doc({TextPage{columns}, TextPage{list}});
    const auto firstWords = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    };
    // Both layouts read the same blocks: the heading, the left column (its
    // lines one paragraph), the right column.
    for (bool textBoxes : {false, true}) {
        SCOPED_TRACE(textBoxes ? "text boxes" : "flowing text");
        auto c = Converter();
        c->SetOptions(textBoxes, false, true, false, false);
        c->SetDocument(doc.pd);
        ASSERT_TRUE(c->CreateWordFinder());
        c->OpenPage(0);
        ASSERT_TRUE(c->ReadPageWords(0));
        EXPECT_EQ(firstWords(LineTexts(*c)),
                  (std::vector<std::string>{"Heading", "left0", "left1", "left2", "right0", "right1", "right2"}));
        std::vector<std::pair<ASInt32, ASInt32>> blocks;
        for (const v5pdf2word::ConvBlock& b : c->Blocks())
            blocks.emplace_back(b.firstLine, b.lastLine);
        EXPECT_EQ(blocks, (std::vector<std::pair<ASInt32, ASInt32>>{{0, 0}, {1, 3}, {4, 6}}));
        std::vector<bool> paragraphs;
        for (const v5pdf2word::ConvLine& line : c->Lines())
            paragraphs.push_back(line.paragraph);
        EXPECT_EQ(paragraphs, (std::vector<bool>{true, true, false, false, true, false, false}));
    }
    EXPECT_EQ(LineTexts(*Read(doc, 1)), (std::vector<std::string>{"name value", "1. item0", "1. item1", "1. item2"}));
}

// Two lines of a title set closer than the font's box is tall (a box of
// 2.15 times the size, lines 1.03 sizes apart): each line keeps its own
// words in their order, never the two interleaved word by word; a raised
// and a lowered index still join their line.
TEST_F(Pdf2WordPage, TheWordsOfTwoLinesSetCloseNeverMix)
{
    TextDoc doc({TextPage{Text(3, 16, 150, 700, "DEMANDE DE PENSION") + Text(3, 16, 150, 683.5, "DES AYANTS DE DROIT") +
                          Text(1, 10, 72, 640, "water H") + Text(1, 6, 109, 638, "2") + Text(1, 10, 113, 640, "O and x") +
                          Text(1, 6, 150, 644, "2")}},
                false, kFixtureFonts, "-1011 -1071 2260 1078");
    std::vector<std::string> lines = LineTexts(*Read(doc, 0));
    for (std::string& line : lines)
        line = std::regex_replace(line, std::regex(" +"), " ");
    EXPECT_EQ(lines, (std::vector<std::string>{"DEMANDE DE PENSION", "DES AYANTS DE DROIT", "water H 2 O and x 2"}));
}

// Text below two columns that end together, a blank line under them (a
// heading over what follows, a footnote), comes after both columns, never
// between them; a column that runs on below the other stays one block.
TEST_F(Pdf2WordPage, TextBelowTwoColumnsComesAfterBoth)
{
    std::string columns;
    for (int i = 0; i < 4; ++i) {
        const double y = 700 - 12 * i;
        const std::string n = std::to_string(i);
        columns += Text(1, 10, 72, y, "left" + n + " one two three four five six") +
                   Text(1, 10, 320, y, "right" + n + " one two three four five six");
    }
    // Under the left column only, as a heading of the next section is.
    const std::string below = columns + Text(3, 12, 72, 620, "Conclusion") + Text(1, 10, 72, 606, "after words");
    // The left column running on two lines further, at its spacing.
    const std::string runOn = columns + Text(1, 10, 72, 652, "left4 one two") + Text(1, 10, 72, 640, "left5 end");
    TextDoc doc({TextPage{below}, TextPage{runOn}});
    const auto firstWords = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            out.push_back(line.substr(0, line.find(' ')));
        return out;
    };
    EXPECT_EQ(firstWords(LineTexts(*Read(doc, 0))),
              (std::vector<std::string>{"left0", "left1", "left2", "left3", "right0", "right1", "right2", "right3",
                                        "Conclusion", "after"}));
    EXPECT_EQ(firstWords(LineTexts(*Read(doc, 1))),
              (std::vector<std::string>{"left0", "left1", "left2", "left3", "left4", "left5", "right0", "right1",
                                        "right2", "right3"}));
}

TEST_F(Pdf2WordPage, MarginsAreMeasuredFromTheCropBoxAndClamped)
{
    struct Case {
        const char* name;
        std::string content;
        std::string extra;
        PageRect margins;  // left, top, right, bottom
    };
    const Case cases[] = {
        {"no words", "", "", {70, 70, 70, 70}},
        // A word 30 points from the left edge; the others are far away.
        {"near the left edge", Text(1, 10, 30, 400, "edge"), "", {30, 70, 70, 70}},
        // Text running past the crop box's left and bottom edges.
        {"past the edges", Text(1, 10, -20, 2, "outside"), "", {0, 70, 70, 0}},
        // The crop box moves the edges: 40 points in on the left.
        {"crop box", Text(1, 10, 100, 400, "cropped"), "/CropBox [40 0 612 792]", {60, 70, 70, 70}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TextDoc doc({TextPage{k.content, "0 0 612 792", k.extra}});
        auto c = Read(doc, 0);
        EXPECT_EQ(c->Margins(), k.margins);
        EXPECT_EQ(c->Lines().empty(), k.content.empty());
    }
}

TEST_F(Pdf2WordPage, AQuarterTurnedPageSwapsItsSidesAndItsWordBoxes)
{
    TextDoc doc({TextPage{Text(1, 10, 100, 700, "turned"), "0 0 612 792", "/Rotate 90"},
                 {Text(1, 10, 100, 700, "turned")}});
    auto upright = Read(doc, 1);
    auto turned = Read(doc, 0);
    EXPECT_EQ(turned->PageRectangle(), (PageRect{0, 0, 792, 612}));
    EXPECT_EQ(upright->PageRectangle(), (PageRect{0, 0, 612, 792}));
    ASSERT_EQ(turned->Words().size(), 1u);
    ASSERT_EQ(upright->Words().size(), 1u);
    // Turned a quarter clockwise, the word's bottom edge becomes its left
    // one and its left edge lies 100 points below the top.
    const ASFixedRect& a = upright->Words()[0]->box;
    const ASFixedRect& b = turned->Words()[0]->box;
    EXPECT_EQ(b.left, a.bottom);
    EXPECT_EQ(b.right, a.top);
    EXPECT_EQ(b.top, (612 - 100) << 16);
    EXPECT_EQ(b.bottom, 612 * 65536 - a.right);
}

TEST_F(Pdf2WordPage, RotateWordBoxMapsEachTurnIntoTheUprightPage)
{
    const auto F = [](int points) { return static_cast<ASFixed>(points * 65536); };
    const ASFixedRect crop{F(10), F(800), F(600), F(20)};
    const ASFixedRect box{F(100), F(500), F(150), F(490)};
    struct Case {
        const char* name;
        ASInt16 rotation;
        ASFixedRect expected;  // left, top, right, bottom
    };
    const Case cases[] = {
        {"none", 0, box},
        {"quarter", 90, {F(480), F(700), F(490), F(650)}},
        {"half", 180, {F(450), F(310), F(500), F(300)}},
        {"three quarters", 270, {F(100), F(470), F(110), F(80)}},
        {"not a right angle", 45, box},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ASFixedRect r = CPdf2WordConverter::RotateWordBox(box, k.rotation, crop);
        EXPECT_EQ(r.left, k.expected.left);
        EXPECT_EQ(r.top, k.expected.top);
        EXPECT_EQ(r.right, k.expected.right);
        EXPECT_EQ(r.bottom, k.expected.bottom);
    }
}

TEST_F(Pdf2WordPage, LongWordsAreKeptWhole)
{
    // The core's length byte says 255 for anything longer: 300 bytes must
    // not become 44, nor 256 become none.
    struct Case {
        const char* name;
        std::size_t characters;
        bool unicode;
    };
    const Case cases[] = {
        {"300 bytes", 300, false},
        {"256 bytes", 256, false},
        {"255 bytes", 255, false},
        {"300 bytes of UTF-16", 150, true},
        {"256 bytes of UTF-16", 128, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string word;
        for (std::size_t i = 0; i < k.characters; ++i)
            word += static_cast<char>('a' + i % 26);
        // Size 1 keeps the word on the page.
        TextDoc doc({TextPage{Text(1, 1, 10, 400, word) + Text(1, 10, 10, 300, "after")}});
        auto c = Read(doc, 0, k.unicode);
        ASSERT_EQ(c->Words().size(), 2u);
        EXPECT_EQ(Host(*c->Words()[0], k.unicode), word);
        EXPECT_EQ(c->Words()[0]->text.size(), k.unicode ? 2 * k.characters : k.characters);
    }
}

TEST_F(Pdf2WordPage, AWordTakesItsSystemFontsFaceWeightAndSlant)
{
    const char* const fonts[] = {"ABCDEF+LiberationSans-Bold", "LiberationSerif-Italic", "NoSuchFace-Regular",
                                 "LiberationSans"};
    TextDoc doc({TextPage{Text(1, 10, 100, 700, "subset") + Text(2, 12, 100, 650, "slanted") +
                  Text(3, 9.6, 100, 600, "unknown")}},
                false, fonts);
    auto c = Read(doc, 0);
    ASSERT_EQ(c->Words().size(), 3u);
    struct Case {
        const char* face;
        int size;
        bool bold;
        bool italic;
    };
    // A face installed under no name of the font's: the one the renderer
    // draws it with.
    const Case expected[] = {{"Liberation Sans", 10, true, false},
                             {"Liberation Serif", 12, false, true},
                             {"Nimbus Sans", 10, false, false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(c->Words()[i]->text);
        EXPECT_EQ(c->Words()[i]->fontName, expected[i].face);
        EXPECT_EQ(c->Words()[i]->GetRoundedSize(), expected[i].size);
        EXPECT_EQ(c->Words()[i]->bold, expected[i].bold);
        EXPECT_EQ(c->Words()[i]->italic, expected[i].italic);
    }
}

// A font that no installed font matches by name is named by the installed
// face the renderer draws it with (the standard fonts' and URW's older
// names of them by their URW families, a fixed pitch by a monospaced one),
// with the weight, slant and pitch its name (Bold, Medi, Ital, Oblique), its
// descriptor (weight, flags, angle, stem) or its widths give.
TEST_F(Pdf2WordPage, AnUnmatchedFontIsNamedByItsStandInWithTheStyleItDescribes)
{
    std::string equal;
    for (int c = 32; c <= 126; ++c)
        equal += "525 ";
    const std::string descriptor = "/FontDescriptor << /Type /FontDescriptor /FontName /F /FontBBox [0 -200 1000 900] "
                                   "/Ascent 800 /Descent -200 /CapHeight 700 ";
    const struct {
        const char* font;
        const char* face;  // null: whatever the configuration puts in its place
        bool bold;
        bool italic;
        bool fixedPitch;
    } cases[] = {
        {"/Subtype /Type1 /BaseFont /Times-Bold", "Nimbus Roman", true, false, false},
        {"/Subtype /Type1 /BaseFont /Times-Roman", "Nimbus Roman", false, false, false},
        {"/Subtype /Type1 /BaseFont /Helvetica-BoldOblique", "Nimbus Sans", true, true, false},
        {"/Subtype /Type1 /BaseFont /Courier", "Nimbus Mono PS", false, false, true},
        {"/Subtype /TrueType /BaseFont /ZxqArial,BoldItalic", nullptr, true, true, false},
        {"/Subtype /TrueType /BaseFont /ZxqFace", nullptr, false, false, false},
        {"/Subtype /Type1 /BaseFont /ABCDEF+NimbusRomNo9L-Medi", "Nimbus Roman", true, false, false},
        {"/Subtype /Type1 /BaseFont /NimbusRomNo9L-ReguItal", "Nimbus Roman", false, true, false},
        {"/Subtype /Type1 /BaseFont /ZxqThickStem", nullptr, true, false, false},
        {"/Subtype /Type1 /BaseFont /ABCDEF+CMTT9", "Nimbus Mono PS", false, false, true},
        // Only the descriptor says so: weight 700 and a slant.
        {"/Subtype /TrueType /BaseFont /ZxqPlain", nullptr, true, true, false},
        // The name's weight and slant hold over a descriptor's stem, weight
        // and angle: a Times-Roman with a StemV of 500, a Regular of weight
        // 700.
        {"/Subtype /TrueType /BaseFont /Times-Roman", "Nimbus Roman", false, false, false},
        {"/Subtype /TrueType /BaseFont /ZxqFace-Regular", nullptr, false, false, false},
        // A face of the font's own family installed is named, before any
        // stand-in.
        {"/Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans-Bold", "DejaVu Sans", true, false, false},
        // A composite font's widths by code say nothing of its pitch.
        {"/Subtype /Type0 /BaseFont /ZxqComposite", nullptr, false, false, false},
        {"/Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans-Bold", "DejaVu Sans", true, false, false},
    };
    // What each font's dictionary holds besides its name.
    const auto entries = [&](const std::string& font) {
        if (font.find("ZxqThickStem") != std::string::npos)
            return descriptor + "/Flags 32 /StemV 140 >>";
        if (font.find("CMTT9") != std::string::npos)
            return "/FirstChar 32 /LastChar 126 /Widths [" + equal + "] " + descriptor + "/Flags 4 /StemV 65 >>";
        if (font.find("ZxqPlain") != std::string::npos)
            return descriptor + "/FontWeight 700 /Flags 32 /ItalicAngle -12 /StemV 80 >>";
        if (font.find("Nimbus") != std::string::npos)
            return descriptor + "/Flags 4 /StemV 80 >>";
        if (font.find("TrueType /BaseFont /Times-Roman") != std::string::npos)
            return descriptor + "/Flags 34 /StemV 500 /ItalicAngle -12 >>";
        if (font.find("ZxqFace-Regular") != std::string::npos)
            return descriptor + "/Flags 32 /FontWeight 700 /StemV 160 >>";
        if (font.find("Type0") != std::string::npos)
            return "/Encoding /Identity-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" +
                   font.substr(font.rfind('/') + 1) + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                   "/W [300 [500 600 700]] " + descriptor + "/Flags 32 /StemV 80 >> >>] /ToUnicode 5 0 R";
        return std::string();
    };
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string fonts;
    std::string content;
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i) {
        const bool composite = std::string(cases[i].font).find("Type0") != std::string::npos;
        fonts += "/F" + std::to_string(i) + " << /Type /Font " + cases[i].font + " " + entries(cases[i].font) +
                 (composite ? "" : " /Encoding /WinAnsiEncoding") + " >> ";
        const std::string shown = composite ? "<012C012D012E>" : "(word" + std::to_string(i) + ")";
        content += "BT /F" + std::to_string(i) + " 12 Tf 72 " + std::to_string(740 - 22 * i) + " Td " + shown +
                   " Tj ET\n";
    }
    b.Stream(5, "",
             "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Z def 1 "
             "begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <012C> <012E> <0061> endbfrange "
             "endcmap CMapName currentdict /CMap defineresource pop end end");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " +
                    fonts + ">> >> >>");
    b.Stream(4, "", content);
    b.Section("/Root 1 0 R");
    vqtest::TempDir dir("pdf2word-styles");
    const std::string path = dir.write("styles.pdf", b.Bytes()).string();
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(pd, nullptr);
    {
        auto c = Read(pd, 0);
        ASSERT_EQ(c->Words().size(), static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const v5pdf2word::CConvWord& w = *c->Words()[static_cast<std::size_t>(i)];
            SCOPED_TRACE(cases[i].font);
            if (cases[i].face) {
                EXPECT_EQ(w.fontName, cases[i].face);
            }
            EXPECT_FALSE(w.fontName.empty());
            EXPECT_EQ(w.bold, cases[i].bold);
            EXPECT_EQ(w.italic, cases[i].italic);
            EXPECT_EQ(w.fixedPitch, cases[i].fixedPitch);
            // A listing's pitch of 525 is set at 525/600 of the monospaced
            // stand-in's, so its lines end where the page's do.
            EXPECT_NEAR(w.widthScale, std::string(cases[i].font).find("CMTT9") != std::string::npos ? 0.875 : 1, 1e-9);
        }
    }
    vq::hft::VqPDDocClose(pd);
}

TEST_F(Pdf2WordPage, ColoursBecomeSixteenBitComponents)
{
    TextDoc doc({TextPage{"0.5 g " + Text(1, 10, 100, 700, "gray") + "0 1 0 0 k " + Text(1, 10, 100, 650, "magenta") +
                  "1 0 0 rg " + Text(1, 10, 100, 600, "red")}});
    auto c = Read(doc, 0);
    ASSERT_EQ(c->Words().size(), 3u);
    const ASInt32 expected[][3] = {{32767, 32767, 32767}, {65535, 0, 65535}, {65535, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(c->Words()[i]->text);
        EXPECT_EQ(c->Words()[i]->red, expected[i][0]);
        EXPECT_EQ(c->Words()[i]->green, expected[i][1]);
        EXPECT_EQ(c->Words()[i]->blue, expected[i][2]);
    }
}

}  // namespace
}  // namespace plugintest
