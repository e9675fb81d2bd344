#pragma once
// The Word document builder: the small set of editing steps the conversion
// engine makes (text, Unicode characters, paragraph ends, fonts, indents,
// exact line spacing, tab stops, text boxes, pictures behind the text or in
// line, page size and margins,
// next-page sections), each applying its rules before handing the values to
// a WordBackend. Every step answers whether the backend took it.

#include <memory>
#include <string>

#include "plugins/V5PDF2Word/ConvWord.h"
#include "plugins/V5PDF2Word/WordBackend.h"

namespace v5pdf2word {

// Pages are never smaller than this many points either way.
inline constexpr int kMinPageSide = 300;

class CWordDocBuilder {
public:
    // Writes .docx files when backend is null.
    explicit CWordDocBuilder(std::unique_ptr<WordBackend> backend = nullptr);
    ~CWordDocBuilder();
    CWordDocBuilder(const CWordDocBuilder&) = delete;
    CWordDocBuilder& operator=(const CWordDocBuilder&) = delete;

    bool StartWord();
    bool NewDocument();
    // The page rectangle in whole points; each side at least kMinPageSide.
    bool SetPageSize(int left, int top, int right, int bottom);
    // Negative margins become 0.
    bool SetMargins(float left, float right, float top, float bottom);
    // Text in the host's encoding, the core's (WinAnsi).
    bool TypeText(const std::string& text);
    // count UTF-16 units, typed one character at a time.
    bool TypeUnicode(const char16_t* units, int count);
    bool TypeParagraphs(int count);
    // The word's face, rounded size, bold, italic and colour.
    bool SetFont(const CConvWord& word);
    bool SetFontSize(float size);
    bool SetLeftIndent(float indent);
    bool SetFirstLineIndent(float indent);
    bool SetRightIndent(float indent);
    bool SetSpaceBefore(float space);
    bool SetExactLineSpacing(float spacing);
    bool SetJustified(bool justified);
    bool AddTabStop(float position);
    bool ClearTabStops();
    // A line's box in whole points from the page's top-left corner; the
    // right edge moves out by 5 % and 5 points so the text is not wrapped,
    // but not past limit (the next text on the right), where one is given.
    bool AddTextBox(int left, int top, int right, int bottom, int limit = kNoLimit);
    static constexpr int kNoLimit = 1 << 30;
    // The right edge of the text box AddTextBox makes for a line ending at
    // right.
    static int TextBoxRight(int right, int limit = kNoLimit);
    bool InsertPicture(const std::string& file, float left, float top, float width, float height);
    bool InsertInlinePicture(const std::string& file, float width, float height);
    // A next-page section; leaves the text box being filled first when asked.
    bool NewPage(bool leaveTextBox);
    bool SaveAs(const std::string& path);
    bool ShowWord(bool visible);
    bool QuitWord();

    WordBackend& Backend() { return *mBackend; }

private:
    std::unique_ptr<WordBackend> mBackend;
};

// Word's colour number of 16-bit components: their high bytes as red +
// 256 * green + 65536 * blue.
std::uint32_t WordColour(ASInt32 red, ASInt32 green, ASInt32 blue);

// The right edge of a text box around a line ending at right.
int WidenedRight(int right);

// Host-encoded (WinAnsi) bytes as UTF-8.
std::string HostToUtf8(const std::string& text);

}  // namespace v5pdf2word
