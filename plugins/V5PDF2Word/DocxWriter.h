#pragma once
// The Word backend that writes a .docx file (WordprocessingML in a zip
// package) directly: every PDF page a section with its own page size and
// margins, runs with their fonts, paragraphs with left indents, exact line
// spacing and tab stops, text boxes and pictures as floating shapes placed
// on the page, the pictures' bytes in word/media/. The document is kept in
// memory until SaveAs, which writes a temporary file beside the target and
// renames it over the target, so a failure leaves an older file untouched.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/V5PDF2Word/WordBackend.h"

namespace v5pdf2word {

class DocxWriter : public WordBackend {
public:
    // Hands a saved file to the user; false when it could not.
    using Opener = std::function<bool(const std::string& path)>;

    // Show opens the saved file with the desktop's program for it.
    DocxWriter();
    explicit DocxWriter(Opener opener);
    ~DocxWriter() override;

    bool Start() override;
    bool NewDocument() override;
    bool SetPageSize(float width, float height) override;
    bool SetMargins(float left, float right, float top, float bottom) override;
    bool TypeText(const std::string& utf8) override;
    bool TypeParagraphs(int count) override;
    bool SetFont(const WordFont& font) override;
    bool SetFontSize(float size) override;
    bool SetLeftIndent(float indent) override;
    bool SetFirstLineIndent(float indent) override;
    bool SetRightIndent(float indent) override;
    bool SetSpaceBefore(float space) override;
    bool SetExactLineSpacing(float spacing) override;
    bool SetJustified(bool justified) override;
    bool AddTabStop(float position) override;
    bool ClearTabStops() override;
    bool AddTextBox(float left, float top, float width, float height) override;
    bool InsertPicture(const std::string& file, float left, float top, float width, float height) override;
    bool InsertInlinePicture(const std::string& file, float width, float height) override;
    bool LeaveTextBox() override;
    bool InsertSectionBreak() override;
    bool SaveAs(const std::string& path) override;
    bool Show() override;
    bool Quit() override;

    // word/document.xml of the document as it stands; empty without one.
    std::string DocumentXml() const;

    struct Document;

private:
    std::unique_ptr<Document> mDoc;
    std::string mSavedPath;
    Opener mOpener;
};

// Text made safe for an XML text node or attribute: markup characters
// escaped, characters XML cannot carry (controls, U+FFFE, U+FFFF) dropped.
std::string XmlText(const std::string& utf8);

}  // namespace v5pdf2word
