// The .docx the PDF-to-Word engine writes, read back: its package with
// unzip, word/document.xml with libxml2, its text against pdftotext of the
// source, and (label office) LibreOffice's reading of it.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/V5PDF2Word/DocxWriter.h"
#include "tests/plugins/Pdf2WordFixture.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace {

using v5pdf2word::CPdf2WordConverter;
using v5pdf2word::DocxWriter;

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Named(const xmlNode* n, const char* name) { return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name); }

std::string Attr(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (xmlStrEqual(a->name, BAD_CAST name) && a->children && a->children->content)
            return reinterpret_cast<const char*>(a->children->content);
    return "";
}

// What word/document.xml holds: its text in document order (tabs and
// paragraph ends as spaces) and the page size of every section.
struct DocumentXml {
    bool parsed = false;
    std::string text;
    std::vector<std::pair<int, int>> pages;  // twentieths of a point
    int bold = 0;
    int italic = 0;

    explicit DocumentXml(const std::string& xml)
    {
        xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr, XML_PARSE_NONET);
        if (!doc)
            return;
        parsed = true;
        Walk(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
    }

    void Walk(const xmlNode* n)
    {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (Named(n, "t")) {
                xmlChar* content = xmlNodeGetContent(n);
                text += reinterpret_cast<const char*>(content);
                xmlFree(content);
            } else if (Named(n, "tab") && Named(n->parent, "r")) {
                text += ' ';
            } else if (Named(n, "pgSz")) {
                pages.emplace_back(std::atoi(Attr(n, "w").c_str()), std::atoi(Attr(n, "h").c_str()));
            } else if (Named(n, "b") && Named(n->parent, "rPr") && Named(n->parent->parent, "r")) {
                ++bold;
            } else if (Named(n, "i") && Named(n->parent, "rPr") && Named(n->parent->parent, "r")) {
                ++italic;
            }
            Walk(n->children);
            if (Named(n, "p"))
                text += ' ';
        }
    }
};

class Pdf2WordDocx : public Pdf2WordTest {
protected:
    // Text in two faces, bold and italic, one JPEG picture; Letter, A4 and
    // a small landscape page.
    static std::vector<TextPage> Pages()
    {
        return {{Text(1, 12, 72, 700, "Plain words on the first page") + Text(3, 12, 72, 680, "Bold heading") +
                     Text(1, 12, 72, 660, "and") + Text(1, 12, 300, 660, "far") +
                     "q 100 0 0 50 72 500 cm /Im1 Do Q",
                 "0 0 612 792"},
                {Text(2, 11, 60, 780, "Roman text of the second page") + Text(4, 11, 60, 760, "italic words follow"),
                 "0 0 595 842"},
                {Text(1, 10, 40, 250, "Third and last page"), "0 0 400 300"}};
    }

    // Converts doc to out.docx; the opener records what it was given.
    bool Convert(const TextDoc& doc, bool textBoxes, bool open = false)
    {
        auto backend = std::make_unique<DocxWriter>([this](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        CPdf2WordConverter c(std::move(backend));
        c.SetPump([] {});
        c.SetOptions(textBoxes, true, true, false, open);
        return c.Run(doc.pd, -1, doc.Path("out.docx").c_str());
    }

    std::vector<std::string> opened;
};

TEST_F(Pdf2WordDocx, ThePackageHoldsTheSectionsTextAndPicture)
{
    TextDoc doc(Pages(), true);
    const std::vector<std::string> source = Words(vqtest::CommandOutput("pdftotext -q " + Quote(doc.path) + " -"));
    ASSERT_FALSE(source.empty());
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        ASSERT_TRUE(Convert(doc, boxes));
        const std::string out = doc.Path("out.docx");
        EXPECT_TRUE(vqtest::CommandSucceeds("unzip -tq " + Quote(out)));
        const DocumentXml xml(vqtest::CommandOutput("unzip -p " + Quote(out) + " word/document.xml"));
        ASSERT_TRUE(xml.parsed);
        EXPECT_EQ(xml.pages, (std::vector<std::pair<int, int>>{{12240, 15840}, {11900, 16840}, {8000, 6000}}));
        EXPECT_EQ(Words(xml.text), source);
        EXPECT_GT(xml.bold, 0);
        EXPECT_GT(xml.italic, 0);
        const std::vector<std::string> entries = Words(vqtest::CommandOutput("unzip -Z1 " + Quote(out)));
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& e) { return e.rfind("word/media/", 0) == 0; }),
                  1);
    }
    EXPECT_TRUE(opened.empty());
}

// Words the page shows apart stay apart, and a word broken at a line's end
// is made whole, as pdftotext reads the page: figure labels side by side,
// an eighth to a sixth of the size apart, marks raised a hair after their
// words, and a justified paragraph whose lines end in hyphens, which keeps
// its justification in both layouts.
TEST_F(Pdf2WordDocx, WordsApartOnThePageStayApartAndBrokenWordsAreWhole)
{
    TextDoc doc({TextPage{
        Text(1, 10, 100, 700, "Linked") + Text(1, 10, 131.5, 700, "Linked") + Text(1, 10, 200, 700, "FORCES") +
        Text(1, 10, 231.2, 700, "STACK") + Text(1, 10, 330, 700, "trace") + Text(1, 10, 356.5, 700, "Leave") +
        Text(1, 10, 100, 650, "Tree") + "BT /F1 6 Tf 120.5 654 Td (1) Tj ET\n" + Text(1, 10, 200, 650, "Guard") +
        "BT /F1 6 Tf 225.5 654 Td (7) Tj ET\n" + Text(1, 10, 72, 500, "The compiler which we built is Trace-") +
        Text(1, 10, 72, 488, "Monkey and it runs programs in mixed-") +
        Text(1, 10, 72, 476, "mode with an interpreter and a tracer") + Text(1, 10, 72, 464, "for hot loops only.")}});
    std::vector<std::string> source = Words(vqtest::CommandOutput("pdftotext -q " + Quote(doc.path) + " -"));
    std::sort(source.begin(), source.end());
    for (const char* word : {"Linked", "FORCES", "STACK", "trace", "Leave", "1", "7", "TraceMonkey", "mixedmode"})
        ASSERT_NE(std::find(source.begin(), source.end(), word), source.end()) << word;
    for (bool boxes : {false, true}) {
        SCOPED_TRACE(boxes ? "text boxes" : "flowing text");
        ASSERT_TRUE(Convert(doc, boxes));
        const std::string xml = vqtest::CommandOutput("unzip -p " + Quote(doc.Path("out.docx")) + " word/document.xml");
        const DocumentXml read(xml);
        ASSERT_TRUE(read.parsed);
        std::vector<std::string> ours = Words(read.text);
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, source);
        EXPECT_NE(xml.find("<w:jc w:val=\"both\"/>"), std::string::npos);
    }
}

TEST_F(Pdf2WordDocx, SavingReplacesTheFileWholeOrLeavesItAlone)
{
    TextDoc doc({TextPage{Text(1, 12, 72, 700, "Replaced")}});
    const std::string out = doc.Path("out.docx");
    {
        std::ofstream old(out, std::ios::binary);
        old << "not a package";
    }
    ASSERT_TRUE(Convert(doc, false, true));
    const DocumentXml xml(vqtest::CommandOutput("unzip -p " + Quote(out) + " word/document.xml"));
    EXPECT_EQ(Words(xml.text), (std::vector<std::string>{"Replaced"}));
    // Shown once it is saved.
    EXPECT_EQ(opened, (std::vector<std::string>{out}));

    // A folder that does not exist: the alert, and nothing is shown.
    opened.clear();
    auto backend = std::make_unique<DocxWriter>([this](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    CPdf2WordConverter c(std::move(backend));
    c.SetPump([] {});
    c.SetOptions(false, false, true, false, true);
    EXPECT_TRUE(c.Run(doc.pd, -1, doc.Path("missing/out.docx").c_str()));
    EXPECT_EQ(HostLines("alert"), (std::vector<std::string>{"alert An error occurred while saving the Word document."}));
    EXPECT_TRUE(opened.empty());
}

// A page tree that cannot be read (here a negative Count) ends the
// conversion with its message; no error is let out and no file is written.
TEST_F(Pdf2WordDocx, APageTreeThatCannotBeReadEndsWithAMessageAndNoFile)
{
    using namespace vq::hft;
    TextDoc doc({TextPage{Text(1, 12, 72, 700, "Never"), "0 0 612 792"}});
    const CosDoc cos = VqPDDocGetCosDoc(doc.pd);
    const CosObj pages = VqCosDictGet(VqCosDocGetRoot(cos), VqASAtomFromString("Pages"));
    VqCosDictPut(pages, VqASAtomFromString("Count"), VqCosNewInteger(cos, 0, -1));
    bool converted = true;
    EXPECT_NO_THROW(converted = Convert(doc, true));
    EXPECT_FALSE(converted);
    EXPECT_EQ(HostLines("alert"), (std::vector<std::string>{"alert Unable to create a Word document."}));
    EXPECT_FALSE(std::filesystem::exists(doc.Path("out.docx")));
}

TEST_F(Pdf2WordDocx, TextThatXmlCannotCarryIsLeftOut)
{
    DocxWriter w([](const std::string&) { return true; });
    ASSERT_TRUE(w.NewDocument());
    // Markup characters, controls, U+FFFE, then a byte that is not UTF-8.
    w.TypeText("a<b>&\"c\x01\x1F\xEF\xBF\xBE\xC3\xA9");
    v5pdf2word::WordFont font;
    font.name = "Odd <Face> & \"Co\"";
    w.SetFont(font);
    w.TypeText("d\xFF");
    const DocumentXml xml(w.DocumentXml());
    ASSERT_TRUE(xml.parsed);
    EXPECT_EQ(xml.text, "a<b>&\"c\xC3\xA9" "d ");
}

// LibreOffice reads the package as the same text on pages of the same sizes.
class Pdf2WordOffice : public Pdf2WordDocx {
protected:
    void SetUp() override
    {
        Pdf2WordDocx::SetUp();
        if (!vqtest::CommandSucceeds("command -v soffice"))
            GTEST_SKIP() << "LibreOffice is not installed";
    }

    // soffice converting file into folder, with a profile of the test's own
    // in the document's folder, which holds folder.
    static bool Office(const std::string& filter, const std::string& file, const std::string& folder)
    {
        const std::string work = std::filesystem::path(folder).parent_path().string();
        return vqtest::CommandSucceeds(vqtest::OfficeCommand(work) + " --convert-to " + filter + " --outdir " +
                                       Quote(folder) + " " + Quote(file));
    }
};

TEST_F(Pdf2WordOffice, LibreOfficeReadsTheSameWordsOnPagesOfTheSameSizes)
{
    TextDoc doc(Pages(), true);
    ASSERT_TRUE(Convert(doc, false));
    const std::string out = doc.Path("out.docx");
    const std::string folder = doc.Path("office");
    ASSERT_TRUE(Office("txt:Text", out, folder));
    std::string text = TextDoc::ReadFile(folder + "/out.txt");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    EXPECT_EQ(Words(text), Words(vqtest::CommandOutput("pdftotext -q " + Quote(doc.path) + " -")));
    ASSERT_TRUE(Office("pdf", out, folder));
    // pdfinfo's "Page    N size:  W x H pts"; the office suite keeps sizes
    // in hundredths of a millimetre, a fraction of a point off.
    std::istringstream info(vqtest::CommandOutput("pdfinfo -f 1 -l 9 " + Quote(folder + "/out.pdf")));
    std::vector<std::pair<double, double>> sizes;
    for (std::string line; std::getline(info, line);) {
        double w = 0, h = 0;
        int page = 0;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3)
            sizes.emplace_back(w, h);
    }
    const std::pair<double, double> expected[] = {{612, 792}, {595, 842}, {400, 300}};
    ASSERT_EQ(sizes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].first, expected[i].first, 0.5) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 0.5) << "page " << i + 1;
    }
}

// The words of pdftotext -raw (content order) of a file, with a word
// hyphenated at a line's end joined to the next line's first, as a reader
// joins them.
std::vector<std::string> RawWords(const std::string& pdf)
{
    std::istringstream in(vqtest::CommandOutput("pdftotext -q -raw " + Quote(pdf) + " -"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words = Words(line);
        if (!out.empty() && !words.empty() && out.back().size() > 1 && out.back().back() == '-' &&
            std::isalpha(static_cast<unsigned char>(out.back()[out.back().size() - 2])) &&
            std::islower(static_cast<unsigned char>(words[0][0]))) {
            out.back().pop_back();
            out.back() += words[0];
            words.erase(words.begin());
        }
        out.insert(out.end(), words.begin(), words.end());
    }
    return out;
}

// Documents as groff, Ghostscript and LibreOffice write them (a title and
// an abstract across two columns, sections, a footnote; a heading over a
// two-column section), converted in both layouts and read back by
// LibreOffice: every word, none glued to the next or split, in the order the
// source's content gives (a column after the other under what runs across
// them), ligatures as letters.
TEST_F(Pdf2WordOffice, MadeDocumentsReadBackInOrderWithEverySpace)
{
    if (!vqtest::CommandSucceeds("command -v groff && command -v ps2pdf"))
        GTEST_SKIP() << "groff or Ghostscript is not installed";
    vqtest::TempDir dir("pdf2word-made");
    const std::string folder = dir.str();
    const char* const vocabulary[] = {"office", "difficult", "flow", "affine", "fluffy", "reading", "the",
                                      "column", "order", "of", "text", "page", "to", "emit", "generic",
                                      "considerably", "characteristically", "efficient", "machine", "notice"};
    const auto prose = [&](int seed, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::string(vocabulary[(seed * 5 + i * 7 + i / 3) % std::size(vocabulary)]) + " ";
        return out;
    };
    std::string ms = ".nr PS 10\n.nr VS 12\n.TL\nA Title Over Two Columns\n.AU\nAda Example\n.AB\n" + prose(0, 40) +
                     "\n.AE\n.2C\n";
    for (int p = 1; p < 7; ++p) {
        ms += (p % 3 == 1 ? ".NH\n" + prose(p, 3) + "\n" : "") + ".PP\n" + prose(p, 60) + (p == 2 ? "\\**" : "") + "\n";
        if (p == 2)
            ms += ".FS\n" + prose(9, 20) + "\n.FE\n";
    }
    dir.write("columns.ms", ms);
    std::string fodt =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>"
        "<style:style style:name=\"C\" style:family=\"section\"><style:section-properties><style:columns "
        "fo:column-count=\"2\" fo:column-gap=\"0.6cm\"/></style:section-properties></style:style>"
        "<style:style style:name=\"H\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:text-align=\"center\" fo:margin-bottom=\"0.4cm\"/><style:text-properties fo:font-size=\"20pt\" "
        "fo:font-weight=\"bold\"/></style:style><style:style style:name=\"J\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:text-align=\"justify\" fo:margin-bottom=\"0.2cm\"/></style:style>"
        "</office:automatic-styles><office:body><office:text><text:p text:style-name=\"H\">A Heading Over Two "
        "Columns</text:p><text:section text:style-name=\"C\" text:name=\"S\">";
    for (int p = 0; p < 6; ++p)
        fodt += "<text:p text:style-name=\"J\">" + prose(p + 3, 70) + "</text:p>";
    fodt += "</text:section></office:text></office:body></office:document>";
    dir.write("office.fodt", fodt);
    // A Type 3 font of square glyphs: a font without a name.
    dir.write("type3.ps",
              "%!PS\n/T3 8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def "
              "/FontBBox [0 0 600 700] def /Encoding StandardEncoding def /BuildChar { 600 0 0 0 500 700 "
              "setcachedevice pop pop 50 0 moveto 450 0 lineto 450 600 lineto closepath fill } bind def "
              "currentdict end definefont pop /T3 findfont 12 scalefont setfont\n"
              "72 700 moveto (Words drawn in a Type three font) show 72 680 moveto (and a second line) show "
              "showpage\n");
    const std::string q = Quote(folder);
    const std::string office = vqtest::OfficeCommand(folder) + " --convert-to pdf --outdir ";
    // groff's own PDF: unembedded Type 1 fonts re-encoded, ligature glyphs,
    // words parted by positioning; through PostScript and Ghostscript:
    // subset fonts, words parted by character spacing; LibreOffice's:
    // subset TrueType fonts, spaces as glyphs.
    ASSERT_TRUE(vqtest::CommandSucceeds("cd " + q + " && groff -ms -mpdfmark -Tpdf columns.ms > groff.pdf && " +
                                        "groff -ms -Tps columns.ms > columns.ps && ps2pdf columns.ps ghostscript.pdf " +
                                        "&& ps2pdf type3.ps type3.pdf && " + office + q + " office.fodt"));
    const auto convert = [&](const std::string& name, bool textBoxes) {
        const std::string pdf = folder + "/" + name + ".pdf";
        const VqASPathName path =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), pdf.c_str(), nullptr);
        PDDoc pd = vq::hft::VqPDDocOpen(path, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, path);
        CPdf2WordConverter c(std::make_unique<DocxWriter>([](const std::string&) { return true; }));
        c.SetPump([] {});
        c.SetOptions(textBoxes, true, true, false, false);
        const bool ok = c.Run(pd, -1, (folder + "/" + name + (textBoxes ? "-boxes" : "-flow") + ".docx").c_str());
        vq::hft::VqPDDocClose(pd);
        return ok;
    };
    const char* const names[] = {"groff", "ghostscript", "office", "type3"};
    std::string docx;
    for (const char* name : names) {
        for (bool boxes : {true, false}) {
            EXPECT_TRUE(convert(name, boxes)) << name;
            docx += " " + Quote(folder + "/" + name + (boxes ? "-boxes" : "-flow") + ".docx");
        }
    }
    // One LibreOffice run for all of them.
    ASSERT_TRUE(vqtest::CommandSucceeds(office + Quote(folder + "/back") + docx));
    for (const char* name : names) {
        const std::vector<std::string> source = RawWords(folder + "/" + name + ".pdf");
        EXPECT_GT(source.size(), 8u) << name;
        for (const char* layout : {"-boxes", "-flow"}) {
            SCOPED_TRACE(std::string(name) + layout);
            EXPECT_EQ(RawWords(folder + "/back/" + name + layout + ".pdf"), source);
        }
    }
}

// Grey pixels of a page drawn by pdftoppm at 72 dpi: one pixel a point.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> grey;
    unsigned At(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

GreyPage DrawGrey(const std::string& pdf, int page)
{
    vqtest::RgbImage rgb;
    GreyPage out;
    const std::string prefix = pdf + "-" + std::to_string(page) + "-drawn";
    if (!vqtest::RenderPage(pdf, page, 72, prefix, &rgb))
        return out;
    out.width = rgb.width;
    out.height = rgb.height;
    for (std::size_t i = 0; i + 2 < rgb.pixels.size(); i += 3)
        out.grey.push_back(static_cast<unsigned char>((rgb.pixels[i] * 3 + rgb.pixels[i + 1] * 6 + rgb.pixels[i + 2]) / 10));
    return out;
}

// Word boxes of one page as pdftotext -bbox gives them: points, y down.
struct WordBox {
    double left, top, right, bottom;
};

std::vector<WordBox> WordBoxes(const std::string& pdf, int page)
{
    const std::string n = std::to_string(page);
    const std::string html = vqtest::CommandOutput("pdftotext -q -bbox -f " + n + " -l " + n + " " + Quote(pdf) + " -");
    std::vector<WordBox> out;
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// Three pages in Helvetica: a figure of boxes over their soft shadows with
// arrows between them and labels in them; a picture that its form draws at
// half opacity; and text in a narrow face, which the office suite sets
// wider than the page does, over a green picture.
std::string FigurePagesPdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>");
    const std::string fonts = "/Font << /F1 10 0 R /F2 11 0 R >>";
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string narrow;
    for (int c = 32; c <= 255; ++c)
        narrow += c == 'i' || c == 'l' ? "150 " : "300 ";
    b.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /NarrowTestFace /FirstChar 32 /LastChar 255 /Widths [" +
                     narrow + "] /Encoding /WinAnsiEncoding >>");
    // A black sample shown through a soft shadow, opaque in its middle.
    std::string mask;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            mask += static_cast<char>(std::min({x, y, 15 - x, 15 - y, 4}) * 50);
    b.Stream(20, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/SMask 21 0 R",
             std::string(1, '\0'));
    b.Stream(21, "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8",
             mask);
    std::string figure = Text(1, 10, 72, 740, "A figure of boxes and arrows over their shadows follows.");
    const char* const labels[] = {"Interpret", "Monitor", "Record"};
    for (int i = 0; i < 3; ++i)
        figure += "q 100 0 0 40 " + std::to_string(105 + 150 * i) + " 493 cm /Sh Do Q\n";
    for (int i = 0; i < 3; ++i) {
        const int x = 100 + 150 * i;
        figure += "0.9 0.93 1 rg 0.1 0.2 0.5 RG 1.5 w " + std::to_string(x) + " 500 100 40 re B\n";
        figure += "0 0 0 rg " + Text(1, 10, x + 20, 516, labels[i]);
        if (i < 2)
            figure += "0 0 0 RG 1 w " + std::to_string(x + 100) + " 520 m " + std::to_string(x + 142) + " 520 l S " +
                      std::to_string(x + 150) + " 520 m " + std::to_string(x + 141) + " 524 l " +
                      std::to_string(x + 141) + " 516 l f\n";
    }
    figure += "0 0 0 rg " + Text(1, 10, 200, 470, "Linked") + Text(1, 10, 245, 470, "Linked") +
              Text(1, 10, 72, 420, "The text goes on under the figure.");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << " + fonts +
                    " /XObject << /Sh 20 0 R >> >> >>");
    b.Stream(4, "", figure);

    b.Stream(22, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\0\0\x80\0\0\x80\0\0\x80\0\0\x80", 12));
    b.Stream(23, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im 22 0 R >> >>",
             "q 200 0 0 200 200 400 cm /Im Do Q");
    b.Object(24, "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
    b.Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << " + fonts +
                    " /XObject << /Fm 23 0 R >> /ExtGState << /Half 24 0 R >> >> >>");
    b.Stream(6, "", Text(1, 10, 72, 740, "A picture at half opacity.") + "q /Half gs /Fm Do Q");

    std::string flowing;
    for (int i = 0; i < 14; ++i) {
        std::string line;
        while (line.size() < 150)
            line += std::string(i % 2 ? "paragraphs flow over the page " : "words of the text above it ");
        flowing += Text(2, 10, 72, 740 - 12 * i, line.substr(0, 150));
    }
    b.Stream(25, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             std::string("\0\xC8\0\0\xC8\0\0\xC8\0\0\xC8\0", 12));
    flowing += "q 240 0 0 150 186 400 cm /Green Do Q\n" + Text(1, 10, 72, 370, "And a line below the picture.");
    b.Object(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << " + fonts +
                    " /XObject << /Green 25 0 R >> >> >>");
    b.Stream(8, "", flowing);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The figures of the pages read back through LibreOffice: the boxes and
// arrows drawn by paths show with their shadows under them (the dark pixels
// of the figure's region, its words aside, are the source's), two labels
// apart stay two words, the picture at its form's half opacity reads back
// half as strong, and flowing text leaves the picture its own room: no word
// of the office suite's page lies on it.
TEST_F(Pdf2WordOffice, FiguresReadBackAsThePageDrawsThemAndFlowingTextLeavesThemRoom)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    vqtest::TempDir dir("pdf2word-figures");
    const std::string folder = dir.str();
    const std::string pdf = dir.write("figures.pdf", FigurePagesPdf()).string();
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), pdf.c_str(), nullptr);
    PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(pd, nullptr);
    State().drawForms = true;
    for (bool boxes : {true, false}) {
        CPdf2WordConverter c(std::make_unique<DocxWriter>([](const std::string&) { return true; }));
        c.SetPump([] {});
        c.SetOptions(boxes, true, true, false, false);
        EXPECT_TRUE(c.Run(pd, -1, (folder + (boxes ? "/boxes.docx" : "/flow.docx")).c_str()));
    }
    vq::hft::VqPDDocClose(pd);
    ASSERT_TRUE(vqtest::CommandSucceeds(vqtest::OfficeCommand(folder) + " --convert-to pdf --outdir " +
                                        Quote(folder + "/back") + " " + Quote(folder + "/boxes.docx") + " " +
                                        Quote(folder + "/flow.docx")));

    {
        SCOPED_TRACE("boxes and arrows over their shadows");
        const GreyPage source = DrawGrey(pdf, 1);
        const GreyPage back = DrawGrey(folder + "/back/boxes.pdf", 1);
        ASSERT_EQ(source.width, back.width);
        ASSERT_EQ(source.height, back.height);
        // The region of the figure, the words in it left aside: the office
        // suite sets them in its own face.
        std::vector<WordBox> words = WordBoxes(pdf, 1);
        const auto compared = [&](int x, int y) {
            for (const WordBox& w : words)
                if (x >= w.left - 2 && x <= w.right + 2 && y >= w.top - 2 && y <= w.bottom + 2)
                    return false;
            return true;
        };
        const auto dark = [](const GreyPage& p, int x, int y) { return p.At(x, y) < 110; };
        // Dark pixels of one with no dark pixel of the other a pixel away.
        const auto unmatched = [&](const GreyPage& a, const GreyPage& b, int* count) {
            int alone = 0;
            for (int y = 232; y < 312; ++y)
                for (int x = 90; x < 515; ++x) {
                    if (!compared(x, y) || !dark(a, x, y))
                        continue;
                    ++*count;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = dark(b, x + dx, y + dy);
                    alone += near ? 0 : 1;
                }
            return alone;
        };
        int sourceDark = 0, backDark = 0;
        const int missing = unmatched(source, back, &sourceDark);
        const int extra = unmatched(back, source, &backDark);
        ASSERT_GT(sourceDark, 1000);
        EXPECT_LE(missing + extra, sourceDark / 10) << sourceDark << " dark pixels, " << backDark << " read back";
    }
    // Two labels on one line, as far apart as a word gap and more, stay two
    // words.
    for (const char* back : {"/back/boxes.pdf", "/back/flow.pdf"}) {
        const std::vector<std::string> read =
            Words(vqtest::CommandOutput("pdftotext -q -f 1 -l 1 " + Quote(folder + back) + " -"));
        EXPECT_EQ(std::count(read.begin(), read.end(), "Linked"), 2) << back;
    }
    {
        SCOPED_TRACE("a picture at its form's half opacity");
        for (const char* back : {"/back/boxes.pdf", "/back/flow.pdf"}) {
            vqtest::RgbImage rgb;
            ASSERT_TRUE(vqtest::RenderPage(folder + back, 2, 72, folder + "/half", &rgb));
            // (0, 0, 128) at half strength over white.
            const unsigned char* p = rgb.At(300, 292);
            EXPECT_NEAR(p[0], 128, 20) << back;
            EXPECT_NEAR(p[1], 128, 20) << back;
            EXPECT_NEAR(p[2], 191, 20) << back;
        }
    }
    {
        SCOPED_TRACE("flowing text beside a picture");
        const std::string back = folder + "/back/flow.pdf";
        vqtest::RgbImage rgb;
        ASSERT_TRUE(vqtest::RenderPage(back, 3, 72, folder + "/flow", &rgb));
        int left = rgb.width, top = rgb.height, right = -1, bottom = -1;
        for (int y = 0; y < rgb.height; ++y)
            for (int x = 0; x < rgb.width; ++x) {
                const unsigned char* p = rgb.At(x, y);
                if (p[1] > 150 && p[0] < 80 && p[2] < 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        ASSERT_GT(right - left, 200) << "the picture is not on the page";
        ASSERT_GT(bottom - top, 120);
        const std::vector<WordBox> words = WordBoxes(back, 3);
        ASSERT_GT(words.size(), 100u);
        for (const WordBox& w : words)
            EXPECT_FALSE(w.right > left + 1 && w.left < right - 1 && w.bottom > top + 1 && w.top < bottom - 1)
                << "a word at " << w.left << ", " << w.top << " lies on the picture at " << left << ", " << top;
    }
}

// A page as a form and a cheat sheet set it: a table without a grid; a
// heading in white on a dark band; text and frames in a spot colour (brown,
// a separation through a CMYK alternate), with a swatch of it. Converted in
// both layouts and read back through LibreOffice: every row's cells on one
// line of pdftotext -layout, the white heading on its dark ground, the
// brown words brown as the page draws them, the frames drawn.
std::string FormPagePdf()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(11, "[/Separation /Brown /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 "/C1 [0 0.45 0.85 0.55] /N 1 >>]");
    std::string c = "0.2 0.2 0.2 rg 60 700 300 20 re f 1 1 1 rg " + Text(1, 12, 70, 706, "Transformations");
    c += "0 0 0 rg ";
    const char* const rows[][3] = {{"access-fannkuch", "10.1", "27"}, {"access-nbody", "8.5", "31"},
                                   {"bitops-3bit", "2.4", "5"}, {"crypto-aes", "7.7", "19"}};
    for (int r = 0; r < 4; ++r) {
        c += Text(1, 9, 72, 660 - 12 * r, rows[r][0]);
        for (int k = 1; k < 3; ++k)
            c += Text(1, 9, 250 + 50 * k - 5 * std::strlen(rows[r][k]), 660 - 12 * r, rows[r][k]);
    }
    c += "/CS0 cs /CS0 CS 1 scn 1 SCN 1.5 w 60 440 300 120 re S 60 300 300 100 re S " +
         Text(1, 11, 72, 530, "Applicant") + Text(1, 11, 72, 370, "Permit") + "60 100 40 20 re f";
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 10 "
                "0 R >> /ColorSpace << /CS0 11 0 R >> >> >>");
    b.Stream(4, "", c);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

TEST_F(Pdf2WordOffice, TablesGroundsSpotColoursAndFramesReadBackAsThePageShowsThem)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is not installed";
    vqtest::TempDir dir("pdf2word-form");
    const std::string folder = dir.str();
    const std::string pdf = dir.write("form.pdf", FormPagePdf()).string();
    const VqASPathName name =
        vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), pdf.c_str(), nullptr);
    PDDoc pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    ASSERT_NE(pd, nullptr);
    State().drawForms = true;
    for (bool boxes : {true, false}) {
        CPdf2WordConverter c(std::make_unique<DocxWriter>([](const std::string&) { return true; }));
        c.SetPump([] {});
        c.SetOptions(boxes, true, true, true, false);
        EXPECT_TRUE(c.Run(pd, -1, (folder + (boxes ? "/boxes.docx" : "/flow.docx")).c_str()));
    }
    vq::hft::VqPDDocClose(pd);
    ASSERT_TRUE(vqtest::CommandSucceeds(vqtest::OfficeCommand(folder) + " --convert-to pdf --outdir " +
                                        Quote(folder + "/back") + " " + Quote(folder + "/boxes.docx") + " " +
                                        Quote(folder + "/flow.docx")));
    // The brown the page draws: its swatch, at (70, 692) from the top.
    vqtest::RgbImage page;
    ASSERT_TRUE(vqtest::RenderPage(pdf, 1, 72, folder + "/page", &page));
    const unsigned char* brown = page.At(80, 682);
    const GreyPage source = DrawGrey(pdf, 1);
    for (const char* layout : {"boxes", "flow"}) {
        SCOPED_TRACE(layout);
        const std::string back = folder + "/back/" + layout + ".pdf";
        const std::string text = vqtest::CommandOutput("pdftotext -q -layout " + Quote(back) + " -");
        for (const char* row : {"access-fannkuch +10.1 +27", "access-nbody +8.5 +31", "bitops-3bit +2.4 +5",
                                "crypto-aes +7.7 +19"})
            EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << " in\n" << text;

        // Each word of the copy shows: its box is no one flat colour.
        vqtest::RgbImage drawn;
        ASSERT_TRUE(vqtest::RenderPage(back, 1, 72, folder + "/" + layout, &drawn));
        for (const WordBox& w : WordBoxes(back, 1)) {
            int low = 255, high = 0;
            for (int y = static_cast<int>(w.top); y <= static_cast<int>(w.bottom) && y < drawn.height; ++y)
                for (int x = static_cast<int>(w.left); x <= static_cast<int>(w.right) && x < drawn.width; ++x) {
                    const unsigned char* p = drawn.At(x, y);
                    const int g = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
            EXPECT_GT(high - low, 60) << "a word at " << w.left << ", " << w.top << " does not show";
        }

        // The spot colour's words, brown as the page draws them.
        const std::string xml =
            vqtest::CommandOutput("unzip -p " + Quote(folder + "/" + layout + ".docx") + " word/document.xml");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            xml, m,
            std::regex("<w:r><w:rPr>(?:(?!</w:rPr>).)*<w:color w:val=\"([0-9A-F]{6})\"/>(?:(?!</w:rPr>).)*</w:rPr>"
                       "<w:t[^>]*>Applicant")));
        const int rgb = std::stoi(m[1], nullptr, 16);
        EXPECT_NEAR((rgb >> 16) & 0xFF, brown[0], 24);
        EXPECT_NEAR((rgb >> 8) & 0xFF, brown[1], 24);
        EXPECT_NEAR(rgb & 0xFF, brown[2], 24);

        // The frames: the ink of their lines (x 60 and 360 from y 232 to
        // 352 and 392 to 492 from the top) is drawn in the copy.
        const GreyPage copy = DrawGrey(back, 1);
        ASSERT_EQ(copy.width, source.width);
        int ink = 0, kept = 0;
        for (int y = 232; y < 492; ++y)
            for (int x : {59, 60, 61, 359, 360, 361}) {
                if (source.At(x, y) >= 200)
                    continue;
                ++ink;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = copy.At(x + dx, y + dy) < 200;
                kept += near ? 1 : 0;
            }
        ASSERT_GT(ink, 200);
        EXPECT_GE(kept, ink * 9 / 10);
    }
}

}  // namespace
}  // namespace plugintest
