#pragma once
// What the Word document builder writes through: one call per editing step,
// with the values the builder's rules have already settled (page sizes
// raised, margins not negative, text boxes widened, colours mapped). The
// document writer produces a .docx file; tests put a recorder in its place.
// Every call answers whether it took effect; none throws.

#include <cstdint>
#include <string>

namespace v5pdf2word {

// Character formatting of the text typed next.
struct WordFont {
    std::string name;  // face name; empty keeps the document's default face
    float size = 0;    // points
    bool bold = false;
    bool italic = false;
    // Word's colour number: red + 256 * green + 65536 * blue.
    std::uint32_t color = 0;
    // The text's own ground, the same kind of number, when it has one.
    bool shaded = false;
    std::uint32_t shading = 0;
    // A line under the text, or through it.
    bool underline = false;
    bool strike = false;
    // The characters' width in percent of the face's.
    int scale = 100;
};

class WordBackend {
public:
    virtual ~WordBackend() = default;

    // Makes the backend ready; the writer has nothing to start.
    virtual bool Start() = 0;
    // An empty document with one section and one empty paragraph.
    virtual bool NewDocument() = 0;
    // Page size and margins of the current (last) section, in points.
    virtual bool SetPageSize(float width, float height) = 0;
    virtual bool SetMargins(float left, float right, float top, float bottom) = 0;
    // UTF-8 text at the insertion point; "\t" is a tab.
    virtual bool TypeText(const std::string& utf8) = 0;
    // Ends the current paragraph count times; each new one takes over the
    // paragraph's format.
    virtual bool TypeParagraphs(int count) = 0;
    virtual bool SetFont(const WordFont& font) = 0;
    virtual bool SetFontSize(float size) = 0;
    // Format of the paragraph holding the insertion point, in points.
    virtual bool SetLeftIndent(float indent) = 0;
    // Where the first line starts, from the left indent (negative: hanging).
    virtual bool SetFirstLineIndent(float indent) = 0;
    // Room the paragraph's lines leave free at the right.
    virtual bool SetRightIndent(float indent) = 0;
    // Room above the paragraph.
    virtual bool SetSpaceBefore(float space) = 0;
    virtual bool SetExactLineSpacing(float spacing) = 0;
    // Lines set flush to both edges, the last one to the left; or to the
    // left only.
    virtual bool SetJustified(bool justified) = 0;
    virtual bool AddTabStop(float position) = 0;
    virtual bool ClearTabStops() = 0;
    // A borderless text box without inner margins at that place of the
    // page, growing downwards to hold its text; what is typed next goes into
    // it.
    virtual bool AddTextBox(float left, float top, float width, float height) = 0;
    // The picture in the file, floating behind the text at that place
    // of the page.
    virtual bool InsertPicture(const std::string& file, float left, float top, float width, float height) = 0;
    // The picture in the file, in line at the insertion point: it takes its
    // own room in the text, its line as high as the picture.
    virtual bool InsertInlinePicture(const std::string& file, float width, float height) = 0;
    // Back from a text box to the main text, at its end.
    virtual bool LeaveTextBox() = 0;
    // A section break that starts a new page; the new section takes over the
    // page size and margins.
    virtual bool InsertSectionBreak() = 0;
    virtual bool SaveAs(const std::string& path) = 0;
    // Hands the saved document to the user.
    virtual bool Show() = 0;
    // Ends the document without showing it.
    virtual bool Quit() = 0;
};

}  // namespace v5pdf2word
