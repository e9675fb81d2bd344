/*
 * Builds a document in memory from Word-like editing calls and turns it into the parts of a .docx
 * package. NewDocument creates the Document; the editing calls then change its last section, its
 * current story's last paragraph or its current font, and return false while there is no document.
 * A story is the main text or one text box, and currentBox tells which of them receives typed
 * text. SaveAs runs XmlOut over the model, builds the content types and relationships beside it,
 * and hands the lot to libzip. Pictures are tied together by their index in the pictures vector,
 * which gives the media file name, the relationship id and the reference in the XML.
 */
#include "plugins/V5PDF2Word/DocxWriter.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/sys/VqSysModule.h"
#include "platform/sys/VqSysShell.h"
#include "platform/sys/VqSysText.h"
#include "plugins/V5PDF2Word/WordDocBuilder.h"

namespace v5pdf2word {

namespace {

// libzip, and the cryptography library it brings, are opened when a package
// is first written: every start of the program loads this plug-in.
struct ZipApi {
    // The types come from zip.h, so a call through a pointer is checked like a direct call. The
    // pointers are null until Zip() has filled them.
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_source_buffer) sourceBuffer = nullptr;
    decltype(&::zip_file_add) fileAdd = nullptr;
    decltype(&::zip_source_free) sourceFree = nullptr;
    decltype(&::zip_close) close = nullptr;
    decltype(&::zip_discard) discard = nullptr;
};

// Both statics are initialised once, on the first call, and api comes first because opened fills
// it. The outcome is remembered too: after a failed load every later call returns null without
// trying again.
const ZipApi* Zip()
{
    static ZipApi api;
    static const bool opened = vq::sys::OpenSystemLibrary(
        "libzip.so.4", {vq::sys::Symbol("zip_open", api.open),
                        vq::sys::Symbol("zip_source_buffer", api.sourceBuffer),
                        vq::sys::Symbol("zip_file_add", api.fileAdd),
                        vq::sys::Symbol("zip_source_free", api.sourceFree),
                        vq::sys::Symbol("zip_close", api.close),
                        vq::sys::Symbol("zip_discard", api.discard)});
    return opened ? &api : nullptr;
}

// Declared once on the root element of document.xml, so the fragments written by XmlOut can use
// these prefixes freely.
constexpr const char* kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A new document's page: Letter with one-inch margins.
constexpr float kDefaultPageWidth = 612;
constexpr float kDefaultPageHeight = 792;
constexpr float kDefaultMargin = 72;

// Points as twentieths of a point and as English metric units; both kept
// within what Word reads (a page side is at most 22 inches).
long Twips(float points) { return std::lround(std::clamp(points, -31680.0f / 20, 31680.0f / 20) * 20); }
long long Emu(float points) { return std::llround(std::clamp(points, -1.0e6f, 1.0e6f) * 12700.0); }

std::string Num(long long v) { return std::to_string(v); }

// The lowest byte is written first, so red sits in the low byte of the number: 0x00332211 becomes
// "112233". Bits above the low 24 are ignored.
std::string ColourHex(std::uint32_t color)
{
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned bytes[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
    std::string out;
    for (unsigned b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Character formatting of a run or of a paragraph mark. The defaults produce no XML at all, which
// leaves the text to the defaults in kStyles.
struct RunProps {
    std::string font;
    float size = 0;  // 0: the default size
    bool bold = false;
    bool italic = false;
    std::uint32_t color = 0;
    // Separates black, which is 0, from no colour given; without it a chosen black would not be
    // written.
    bool colorSet = false;
    bool shaded = false;
    std::uint32_t shading = 0;
    bool underline = false;
    bool strike = false;
    int scale = 100;

    // AppendText compares all fields with this to decide whether new text may join the last run,
    // so a field added here takes part by itself.
    bool operator==(const RunProps&) const = default;
};

// One piece of a paragraph. Text uses the text field, Box and Picture use index, and Tab needs
// neither.
struct Run {
    enum Kind { Text, Tab, Box, Picture } kind = Text;
    std::string text;
    RunProps props;
    std::size_t index = 0;  // of the text box or picture
};

// Paragraph formatting in points. The two Set flags let an explicit zero be told from a value
// never given; NewParagraph copies the whole struct to the following paragraph.
struct ParaProps {
    bool indentSet = false;
    float indent = 0;
    float firstLine = 0;
    float right = 0;
    bool spacingSet = false;
    float spacing = 0;
    float before = 0;
    bool justified = false;
    std::vector<float> tabs;
};

struct Paragraph {
    ParaProps format;
    // Formatting of the paragraph mark itself, which in Word decides the height of a paragraph
    // without text.
    RunProps mark;
    std::vector<Run> runs;
    long sectionEnd = -1;  // the section this paragraph ends, if any
};

struct Story {
    // A story starts with one empty paragraph and none is ever removed, so paragraphs.back() is
    // valid at all times. It also gives an untouched text box the paragraph that WordprocessingML
    // requires in it.
    std::vector<Paragraph> paragraphs{Paragraph{}};
};

// Position and size are in points from the top-left corner of the page. The box is found by its
// place in Document::boxes, which the anchoring run stores.
struct TextBox {
    float left, top, width, height;
    Story story;
};

// Holds the file's bytes from insertion on, so the source file may vanish before SaveAs. The left
// and top values are ignored when inLine is set.
struct PictureFile {
    std::string bytes;
    std::string extension;
    float left, top, width, height;
    bool inLine = false;
};

struct Section {
    float width = kDefaultPageWidth;
    float height = kDefaultPageHeight;
    float left = kDefaultMargin;
    float right = kDefaultMargin;
    float top = kDefaultMargin;
    float bottom = kDefaultMargin;
};

// The picture types a package can carry, told by their first bytes.
struct ImageType {
    const char* extension;
    const char* contentType;
};
// ContentTypes declares a picture's type by looking its extension up here, so each extension that
// ImageExtension returns needs an entry.
constexpr ImageType kImageTypes[] = {
    {"tif", "image/tiff"}, {"png", "image/png"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
};

const char* ImageExtension(const std::string& bytes)
{
    // compare clips the range to the bytes there are, so a file shorter than the magic, even an
    // empty one, simply does not match.
    const auto starts = [&](const std::string& magic) { return bytes.compare(0, magic.size(), magic) == 0; };
    // The TIFF marks contain a zero byte, so their length is given; built from the bare literal
    // the string would end at that zero.
    if (starts(std::string("II*\0", 4)) || starts(std::string("MM\0*", 4)))
        return "tif";
    if (starts("\x89PNG\r\n\x1a\n"))
        return "png";
    if (starts("\xFF\xD8\xFF"))
        return "jpeg";
    if (starts("GIF8"))
        return "gif";
    if (starts("BM"))
        return "bmp";
    return nullptr;
}

// The file's bytes and its picture type's extension; null when it cannot be
// read or is no picture a package carries.
const char* ReadPicture(const std::string& file, std::string& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return nullptr;
    return ImageExtension(bytes);
}

}  // namespace

// The whole model between NewDocument and Quit. Boxes and pictures live in vectors and are
// referred to by index, since references into them would break when a vector grows.
struct DocxWriter::Document {
    Story body;
    std::vector<TextBox> boxes;
    std::vector<PictureFile> pictures;
    std::vector<Section> sections{Section{}};
    // Index of the box that receives typing, or -1 for the main text.
    long currentBox = -1;
    // Formatting for what is typed or inserted next; it does not touch runs already made.
    RunProps font;

    // The reference holds only until the next box is added, because the boxes vector may then move
    // its elements.
    Story& Current() { return currentBox < 0 ? body : boxes[static_cast<std::size_t>(currentBox)].story; }
    Paragraph& CurrentParagraph() { return Current().paragraphs.back(); }

    // Works like pressing Enter in Word: indents, spacing, justification and tab stops carry over,
    // while runs and the section end do not. The new paragraph is filled before push_back, which
    // may move the one it copies from.
    void NewParagraph(Story& story)
    {
        Paragraph next;
        next.format = story.paragraphs.back().format;
        next.mark = font;
        story.paragraphs.push_back(std::move(next));
    }

    // A floating picture anchors in the main text, never inside a box; one in
    // line stands at the insertion point.
    bool AddPicture(const std::string& file, float left, float top, float width, float height, bool inLine)
    {
        std::string bytes;
        // The file is read and recognised before anything in the document changes, so a failure
        // leaves no run pointing at a missing picture.
        const char* extension = ReadPicture(file, bytes);
        if (!extension)
            return false;
        pictures.push_back(PictureFile{std::move(bytes), extension, left, top, width, height, inLine});
        Run run;
        run.kind = Run::Picture;
        // Taken after the push, so it names the picture just added: the first one gets index 0 and
        // becomes image1 in the package.
        run.index = pictures.size() - 1;
        run.props = font;
        (inLine ? CurrentParagraph() : body.paragraphs.back()).runs.push_back(std::move(run));
        return true;
    }

    void AppendText(const std::string& text)
    {
        Paragraph& p = CurrentParagraph();
        // Text typed in several calls with the same font ends up in one run. A tab, box or picture
        // in between, or any change of font, starts a new one.
        if (!p.runs.empty() && p.runs.back().kind == Run::Text && p.runs.back().props == font) {
            p.runs.back().text += text;
            return;
        }
        Run run;
        run.text = text;
        run.props = font;
        p.runs.push_back(std::move(run));
    }
};

std::string XmlText(const std::string& utf8)
{
    // Bytes that are not UTF-8 would make the whole part unreadable.
    std::string text = utf8;
    std::u16string units;
    // On a failed conversion only the ASCII bytes are kept: the bytes "a", 0xFF, "b" become "ab".
    // The UTF-16 result itself is not used.
    if (!vq::sys::Utf8ToUtf16(utf8, units)) {
        text.clear();
        for (char c : utf8)
            if (static_cast<unsigned char>(c) < 0x80)
                text += c;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Each continue here goes on with the outer loop, so an escaped character skips the checks
        // and the plain copy below.
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        default: break;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        // U+FFFE and U+FFFF are not XML characters.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

namespace {

// Serialises one Document into document.xml. The methods append to out_ in document order, so the
// order of the calls is the order of the elements.
class XmlOut {
public:
    XmlOut(const DocxWriter::Document& doc) : doc_(doc) {}

    std::string DocumentXml()
    {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document";
        out_ += kNamespaces;
        out_ += "><w:body>";
        WriteStory(doc_.body);
        // The last section belongs to no paragraph: WordprocessingML wants its properties as the
        // final child of the body. Earlier sections are written inside the paragraph that ends
        // them.
        WriteSection(doc_.sections.back());
        out_ += "</w:body></w:document>";
        return std::move(out_);
    }

private:
    void WriteSection(const Section& s)
    {
        out_ += "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"" + Num(Twips(s.width)) + "\" w:h=\"" +
                Num(Twips(s.height)) + "\"/><w:pgMar w:top=\"" + Num(Twips(s.top)) + "\" w:right=\"" +
                Num(Twips(s.right)) + "\" w:bottom=\"" + Num(Twips(s.bottom)) + "\" w:left=\"" + Num(Twips(s.left)) +
                "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
    }

    // Serves runs and paragraph marks alike. The elements follow the schema's order, so a new
    // property has to go in at its proper place; with nothing to say, no empty rPr is written.
    static std::string RunPropsXml(const RunProps& p)
    {
        std::string x;
        if (!p.font.empty()) {
            const std::string f = XmlText(p.font);
            x += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:eastAsia=\"" + f + "\" w:cs=\"" + f + "\"/>";
        }
        if (p.bold)
            x += "<w:b/><w:bCs/>";
        if (p.italic)
            x += "<w:i/><w:iCs/>";
        if (p.strike)
            x += "<w:strike/>";
        if (p.colorSet)
            x += "<w:color w:val=\"" + ColourHex(p.color) + "\"/>";
        // Word's character widths are 1 to 600 percent.
        if (p.scale != 100)
            x += "<w:w w:val=\"" + Num(std::clamp(p.scale, 1, 600)) + "\"/>";
        // Word's sizes are half points from 1 to 1638.
        if (p.size >= 0.5f) {
            const long half = std::clamp<long>(std::lround(p.size * 2), 1, 3276);
            x += "<w:sz w:val=\"" + Num(half) + "\"/><w:szCs w:val=\"" + Num(half) + "\"/>";
        }
        // After the size, as the schema orders a run's properties.
        if (p.underline)
            x += "<w:u w:val=\"single\"/>";
        if (p.shaded)
            x += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + ColourHex(p.shading) + "\"/>";
        return x.empty() ? x : "<w:rPr>" + x + "</w:rPr>";
    }

    void WriteStory(const Story& story)
    {
        for (const Paragraph& p : story.paragraphs)
            WriteParagraph(p);
    }

    // The children of pPr have a fixed order in the schema: tabs, spacing, indents, justification,
    // mark formatting, section. The blocks below must stay in that order.
    void WriteParagraph(const Paragraph& p)
    {
        out_ += "<w:p><w:pPr>";
        if (!p.format.tabs.empty()) {
            out_ += "<w:tabs>";
            for (float pos : p.format.tabs)
                out_ += "<w:tab w:val=\"left\" w:pos=\"" + Num(Twips(pos)) + "\"/>";
            out_ += "</w:tabs>";
        }
        // A picture in line needs a line as high as itself: exact spacing
        // would cut it.
        const bool picture = std::any_of(p.runs.begin(), p.runs.end(), [&](const Run& r) {
            return r.kind == Run::Picture && doc_.pictures[r.index].inLine;
        });
        if (picture) {
            // With the "auto" rule the line value counts in 240ths of a line, so 240 is single
            // spacing that grows with the content. The space before is kept.
            out_ += "<w:spacing w:before=\"" + Num(Twips(p.format.before)) +
                    "\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>";
        } else if (p.format.spacingSet) {
            // With the "exact" rule the value is in twentieths of a point: 14.4 points give 288. A
            // spacing of zero or less is written as 1.
            out_ += "<w:spacing w:before=\"" + Num(Twips(p.format.before)) + "\" w:after=\"0\" w:line=\"" +
                    Num(std::max(1L, Twips(p.format.spacing))) + "\" w:lineRule=\"exact\"/>";
        } else if (Twips(p.format.before) > 0) {
            out_ += "<w:spacing w:before=\"" + Num(Twips(p.format.before)) + "\" w:after=\"0\"/>";
        }
        const long first = Twips(p.format.firstLine);
        const long right = Twips(p.format.right);
        // A first-line or right indent alone also brings this element, with the left indent at its
        // stored value, 0 unless set.
        if (p.format.indentSet || first != 0 || right != 0) {
            out_ += "<w:ind w:left=\"" + Num(Twips(p.format.indent)) + "\"";
            if (right != 0)
                out_ += " w:right=\"" + Num(right) + "\"";
            // Word has no negative first-line indent but a hanging one, given as a positive
            // number. A left indent of 36 with a first line of -18 writes left 720 and hanging
            // 360, so the first line starts 18 points in.
            if (first > 0)
                out_ += " w:firstLine=\"" + Num(first) + "\"";
            else if (first < 0)
                out_ += " w:hanging=\"" + Num(-first) + "\"";
            out_ += "/>";
        }
        if (p.format.justified)
            out_ += "<w:jc w:val=\"both\"/>";
        out_ += RunPropsXml(p.mark);
        if (p.sectionEnd >= 0)
            WriteSection(doc_.sections[static_cast<std::size_t>(p.sectionEnd)]);
        out_ += "</w:pPr>";
        for (const Run& r : p.runs)
            WriteRun(r);
        out_ += "</w:p>";
    }

    void WriteRun(const Run& r)
    {
        out_ += "<w:r>" + RunPropsXml(r.props);
        switch (r.kind) {
        case Run::Text:
            // Without the preserve attribute Word would drop spaces at the ends of a run, and
            // words split over two runs would close up.
            out_ += "<w:t xml:space=\"preserve\">" + XmlText(r.text) + "</w:t>";
            break;
        case Run::Tab:
            out_ += "<w:tab/>";
            break;
        case Run::Box:
            // This recurses, since a box's story is written through WriteStory again. It ends
            // because boxes are anchored in the main text alone, so a box never holds another.
            WriteTextBox(r.index);
            break;
        case Run::Picture:
            WritePicture(r.index);
            break;
        }
        out_ += "</w:r>";
    }

    // The opening of a floating shape placed from the page's top-left corner,
    // in front of the text.
    // A picture lies behind the text, as a page's text is drawn over the
    // pictures it overlaps; text boxes float in front.
    void Anchor(float left, float top, float width, float height, const std::string& name, bool behindText = false)
    {
        // The counter gives a shape its id in the document and also its stacking height, so of two
        // overlapping shapes the one written later is higher. The anchor element stays open: the
        // caller adds the graphic and closes it.
        const std::string id = Num(++shapeId_);
        out_ += "<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"" +
                Num(shapeId_) + "\" behindDoc=\"" + (behindText ? "1" : "0") +
                "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
                "y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
                Num(Emu(left)) + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
                Num(Emu(top)) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + Num(Emu(std::max(width, 0.0f))) +
                "\" cy=\"" + Num(Emu(std::max(height, 0.0f))) +
                "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" + id +
                "\" name=\"" + name + " " + id + "\"/>";
    }

    // The geometry inside a shape. Its offset is zero because the surrounding anchor or inline
    // element does the placing; negative sizes become 0, as they do there.
    static std::string Extent(float width, float height)
    {
        return "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + Num(Emu(std::max(width, 0.0f))) + "\" cy=\"" +
               Num(Emu(std::max(height, 0.0f))) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    }

    void WriteTextBox(std::size_t index)
    {
        const TextBox& box = doc_.boxes[index];
        out_ += "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>";
        Anchor(box.left, box.top, box.width, box.height, "Text Box");
        out_ += "<wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
                "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr "
                "txBox=\"1\"/><wps:spPr>" +
                Extent(box.width, box.height) + "<a:noFill/><a:ln><a:noFill/></a:ln></wps:spPr><wps:txbx><w:txbxContent>";
        WriteStory(box.story);
        // The zero insets make the text start at the box's own left and top edges, where Word
        // would otherwise add padding. spAutoFit lets Word fit the shape's height to its text.
        out_ += "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" wrap=\"square\" lIns=\"0\" tIns=\"0\" "
                "rIns=\"0\" bIns=\"0\" anchor=\"t\" anchorCtr=\"0\"><a:spAutoFit/></wps:bodyPr></wps:wsp>"
                "</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice></mc:AlternateContent>";
    }

    void WritePicture(std::size_t index)
    {
        const PictureFile& pic = doc_.pictures[index];
        out_ += "<w:drawing>";
        // An inline picture has no position, just its size, and moves with the text like a large
        // character. It draws its id from the same counter as the floating shapes, so ids do not
        // repeat.
        if (pic.inLine) {
            const std::string id = Num(++shapeId_);
            out_ += "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
                    Num(Emu(std::max(pic.width, 0.0f))) + "\" cy=\"" + Num(Emu(std::max(pic.height, 0.0f))) +
                    "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + id +
                    "\" name=\"Picture " + id + "\"/>";
        } else {
            Anchor(pic.left, pic.top, pic.width, pic.height, "Picture", true);
        }
        // Common to both forms. The rIdImage number must equal the one DocumentRels writes for the
        // same index, and the closing tag must match the form opened above.
        out_ += "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic>"
                "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
                "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image" +
                Num(static_cast<long long>(index + 1)) + "." + pic.extension +
                "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImage" +
                Num(static_cast<long long>(index + 1)) +
                "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>" + Extent(pic.width, pic.height) +
                "</pic:spPr></pic:pic></a:graphicData></a:graphic>" + (pic.inLine ? "</wp:inline>" : "</wp:anchor>") +
               "</w:drawing>";
    }

    // Borrowed, not copied: the document has to outlive this object and stay unchanged while it
    // writes.
    const DocxWriter::Document& doc_;
    std::string out_;
    long long shapeId_ = 0;
};

// The entry point of the package: a reader starts here to find the main document part.
constexpr const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// What text and paragraphs get when they set nothing themselves: 24 half points, that is 12
// points, with single line spacing and no space around paragraphs.
constexpr const char* kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
    "</w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "</w:styles>";

std::string ContentTypes(const DocxWriter::Document& doc)
{
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const ImageType& t : kImageTypes) {
        // An extension may be declared once per package, so the loop runs over the types and asks
        // whether any picture uses them; two PNG files still give one entry.
        const bool used = std::any_of(doc.pictures.begin(), doc.pictures.end(),
                                      [&](const PictureFile& p) { return p.extension == t.extension; });
        if (used)
            x += std::string("<Default Extension=\"") + t.extension + "\" ContentType=\"" + t.contentType + "\"/>";
    }
    x += "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
    return x;
}

std::string DocumentRels(const DocxWriter::Document& doc)
{
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    // The target is relative to the word folder, so media/image1.png here is the entry
    // word/media/image1.png that SaveAs adds. Id, name and extension must agree with WritePicture
    // and SaveAs.
    for (std::size_t i = 0; i < doc.pictures.size(); ++i) {
        const std::string n = Num(static_cast<long long>(i + 1));
        x += "<Relationship Id=\"rIdImage" + n +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
             "Target=\"media/image" +
             n + "." + doc.pictures[i].extension + "\"/>";
    }
    return x + "</Relationships>";
}

}  // namespace

DocxWriter::DocxWriter()
    : DocxWriter([](const std::string& path) {
          return vq::sys::OpenWithDefaultApp(path) == vq::sys::OpenResult::Opened;
      })
{
}

// An empty opener is accepted; Show then returns false.
DocxWriter::DocxWriter(Opener opener) : mOpener(std::move(opener)) {}

// Defined here, where Document is a complete type, because unique_ptr needs that to delete it.
DocxWriter::~DocxWriter() = default;

// There is no application to launch; the document begins with NewDocument and libzip is loaded in
// SaveAs.
bool DocxWriter::Start() { return true; }

// Drops any document being built, saved or not. The saved path goes as well, so Show cannot open
// the previous document's file in place of this one.
bool DocxWriter::NewDocument()
{
    mDoc = std::make_unique<Document>();
    mSavedPath.clear();
    return true;
}

// Changes the last section, the one still being filled. Earlier sections keep their size, so the
// call belongs after the InsertSectionBreak that starts the page.
bool DocxWriter::SetPageSize(float width, float height)
{
    if (!mDoc)
        return false;
    mDoc->sections.back().width = width;
    mDoc->sections.back().height = height;
    return true;
}

bool DocxWriter::SetMargins(float left, float right, float top, float bottom)
{
    if (!mDoc)
        return false;
    Section& s = mDoc->sections.back();
    s.left = left;
    s.right = right;
    s.top = top;
    s.bottom = bottom;
    return true;
}

// Splits the text at tabs and line ends: "a\tb\r\nc" becomes the runs a, tab and b, then a new
// paragraph with c. Going byte by byte is sound because no byte of a multi-byte UTF-8 character
// equals a tab, CR or LF.
bool DocxWriter::TypeText(const std::string& utf8)
{
    if (!mDoc)
        return false;
    std::string pending;
    const auto flush = [&] {
        if (!pending.empty())
            mDoc->AppendText(pending);
        pending.clear();
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\t') {
            // Text collected so far must go in before the tab, or the two would change places.
            flush();
            Run tab;
            tab.kind = Run::Tab;
            tab.props = mDoc->font;
            mDoc->CurrentParagraph().runs.push_back(std::move(tab));
        } else if (c == '\r' || c == '\n') {
            flush();
            // The LF of a CR LF pair adds nothing, as the CR has already begun the paragraph. The
            // pair is recognised within one call.
            if (!(c == '\n' && i > 0 && utf8[i - 1] == '\r'))
                mDoc->NewParagraph(mDoc->Current());
        } else {
            pending += c;
        }
    }
    flush();
    return true;
}

bool DocxWriter::TypeParagraphs(int count)
{
    if (!mDoc)
        return false;
    // A count of zero or less adds nothing and still succeeds.
    for (int i = 0; i < count; ++i)
        mDoc->NewParagraph(mDoc->Current());
    return true;
}

bool DocxWriter::SetFont(const WordFont& font)
{
    if (!mDoc)
        return false;
    // Starts from fresh properties, so nothing of the previous font survives. The current
    // paragraph's mark keeps its formatting; paragraphs begun later take this font for theirs.
    RunProps p;
    p.font = font.name;
    p.size = font.size;
    p.bold = font.bold;
    p.italic = font.italic;
    p.color = font.color;
    p.colorSet = true;
    p.shaded = font.shaded;
    p.shading = font.shading;
    p.underline = font.underline;
    p.strike = font.strike;
    p.scale = font.scale;
    mDoc->font = p;
    return true;
}

bool DocxWriter::SetFontSize(float size)
{
    if (!mDoc)
        return false;
    mDoc->font.size = size;
    // The mark is changed too, so that a paragraph left empty takes the height of this size.
    mDoc->CurrentParagraph().mark.size = size;
    return true;
}

bool DocxWriter::SetLeftIndent(float indent)
{
    if (!mDoc)
        return false;
    ParaProps& f = mDoc->CurrentParagraph().format;
    // The flag makes an indent of 0 be written as well.
    f.indentSet = true;
    f.indent = indent;
    return true;
}

bool DocxWriter::SetFirstLineIndent(float indent)
{
    if (!mDoc)
        return false;
    // Positive moves the first line in, negative makes a hanging indent; both are measured from
    // the left indent.
    mDoc->CurrentParagraph().format.firstLine = indent;
    return true;
}

bool DocxWriter::SetRightIndent(float indent)
{
    if (!mDoc)
        return false;
    mDoc->CurrentParagraph().format.right = indent;
    return true;
}

bool DocxWriter::SetSpaceBefore(float space)
{
    if (!mDoc)
        return false;
    mDoc->CurrentParagraph().format.before = space;
    return true;
}

bool DocxWriter::SetJustified(bool justified)
{
    if (!mDoc)
        return false;
    mDoc->CurrentParagraph().format.justified = justified;
    return true;
}

bool DocxWriter::SetExactLineSpacing(float spacing)
{
    if (!mDoc)
        return false;
    ParaProps& f = mDoc->CurrentParagraph().format;
    // From here on this paragraph, and those that inherit its format, are written with exact
    // spacing, except where one holds an inline picture.
    f.spacingSet = true;
    f.spacing = spacing;
    return true;
}

bool DocxWriter::AddTabStop(float position)
{
    if (!mDoc)
        return false;
    std::vector<float>& tabs = mDoc->CurrentParagraph().format.tabs;
    // The binary search relies on the stops being sorted, and inserting at the place it finds
    // keeps them so. With stops at 36 and 108, a new one at 72 goes between them.
    const auto at = std::lower_bound(tabs.begin(), tabs.end(), position);
    // One stop per position, in order, as Word keeps them.
    if (at == tabs.end() || Twips(*at) != Twips(position))
        tabs.insert(at, position);
    return true;
}

bool DocxWriter::ClearTabStops()
{
    if (!mDoc)
        return false;
    // New paragraphs inherit the stops of the one before, so a paragraph that needs its own set
    // has to clear them first.
    mDoc->CurrentParagraph().format.tabs.clear();
    return true;
}

bool DocxWriter::AddTextBox(float left, float top, float width, float height)
{
    if (!mDoc)
        return false;
    mDoc->boxes.push_back(TextBox{left, top, width, height, Story{}});
    Run anchor;
    anchor.kind = Run::Box;
    anchor.index = mDoc->boxes.size() - 1;
    // Shapes anchor in the main text, never inside another box.
    mDoc->body.paragraphs.back().runs.push_back(std::move(anchor));
    // From now on text and paragraph settings go into the box, until LeaveTextBox or a section
    // break returns to the main text. The box starts with default paragraph formatting, but the
    // current font stays.
    mDoc->currentBox = static_cast<long>(mDoc->boxes.size() - 1);
    return true;
}

bool DocxWriter::InsertPicture(const std::string& file, float left, float top, float width, float height)
{
    // False without a document, or when the file cannot be read or is of no known type. The
    // insertion point stays where it was.
    return mDoc && mDoc->AddPicture(file, left, top, width, height, false);
}

bool DocxWriter::InsertInlinePicture(const std::string& file, float width, float height)
{
    return mDoc && mDoc->AddPicture(file, 0, 0, width, height, true);
}

bool DocxWriter::LeaveTextBox()
{
    if (!mDoc)
        return false;
    // Typing resumes in the last paragraph of the main text, the one that carries the box's anchor
    // unless a section break came between.
    mDoc->currentBox = -1;
    return true;
}

bool DocxWriter::InsertSectionBreak()
{
    if (!mDoc)
        return false;
    mDoc->currentBox = -1;
    // The order matters. The paragraph is given the index of the section that ends before the new
    // one is added: at the first break it gets 0, and section 1 follows.
    mDoc->body.paragraphs.back().sectionEnd = static_cast<long>(mDoc->sections.size() - 1);
    // The new section begins as a copy, so page size and margins hold until they are set again.
    mDoc->sections.push_back(mDoc->sections.back());
    // The text after the break needs its own paragraph, because the paragraph carrying the
    // section's properties still belongs to the old section.
    mDoc->NewParagraph(mDoc->body);
    return true;
}

std::string DocxWriter::DocumentXml() const { return mDoc ? XmlOut(*mDoc).DocumentXml() : std::string(); }

bool DocxWriter::SaveAs(const std::string& path)
{
    if (!mDoc || path.empty())
        return false;
    const ZipApi* zip = Zip();
    if (!zip)
        return false;
    int error = 0;
    // libzip writes the package to a temporary file beside path and renames
    // it over path when it is closed; a failure leaves path as it was.
    zip_t* archive = zip->open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // The parts' bytes must live until the archive is closed.
    std::vector<std::pair<std::string, std::string>> parts;
    // The fixed parts come first and the pictures after them. The loop that adds them to the
    // archive counts on there being exactly five.
    parts.emplace_back("[Content_Types].xml", ContentTypes(*mDoc));
    parts.emplace_back("_rels/.rels", kRootRels);
    parts.emplace_back("word/document.xml", DocumentXml());
    parts.emplace_back("word/styles.xml", kStyles);
    parts.emplace_back("word/_rels/document.xml.rels", DocumentRels(*mDoc));
    // Pictures are listed by name with empty data; their bytes are taken straight from the
    // document below, which spares a second copy of each.
    for (std::size_t i = 0; i < mDoc->pictures.size(); ++i)
        parts.emplace_back("word/media/image" + Num(static_cast<long long>(i + 1)) + "." + mDoc->pictures[i].extension,
                           "");
    bool ok = true;
    for (std::size_t i = 0; i < parts.size() && ok; ++i) {
        // Entry 5 is picture 0, entry 6 picture 1, and so on. A further fixed part would shift
        // this, so both fives would have to change with it.
        const std::string& data = i >= 5 ? mDoc->pictures[i - 5].bytes : parts[i].second;
        // The final 0 tells libzip not to free the buffer, which stays owned by the parts or the
        // document. libzip reads it when the archive is closed, not here.
        zip_source_t* source = zip->sourceBuffer(archive, data.data(), data.size(), 0);
        if (!source) {
            ok = false;
            break;
        }
        if (zip->fileAdd(archive, parts[i].first.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // A successful add hands the source over to the archive; after a failed one it is
            // still ours to free.
            zip->sourceFree(source);
            ok = false;
        }
    }
    // When an entry failed, close is not tried at all. A failed close leaves the archive open, so
    // discard is needed in both cases to release it without writing.
    if (!ok || zip->close(archive) != 0) {
        zip->discard(archive);
        return false;
    }
    // Set after the file is complete, so a failed save leaves the path of an earlier successful
    // one for Show.
    mSavedPath = path;
    return true;
}

bool DocxWriter::Show()
{
    if (mSavedPath.empty() || !mOpener)
        return false;
    return mOpener(mSavedPath);
}

bool DocxWriter::Quit()
{
    // The saved path is kept, so Show still works after Quit, while the editing calls and SaveAs
    // fail until NewDocument.
    mDoc.reset();
    return true;
}

}  // namespace v5pdf2word
