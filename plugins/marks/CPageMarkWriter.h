#pragma once
// Writes one page of another PDF document onto pages of the target
// document as a Form XObject: the source page's content streams joined,
// its resources copied into the target document once, and for each target
// page a new form, placed by the mark's CTextState upright as the source
// page is displayed (its Rotate honoured), with an opacity graphics state,
// drawn by a short stream behind or in front of the page's content, with an
// optional border and link.
//
// Order of use: open the source document (Source()), SetDocument (the
// target), SetTextState and the common settings, SetSourcePage(i),
// LoadSourceContents(i), CopySourceResources, then WriteToPage for each
// target page.

#include <string>
#include <vector>

#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkWriter.h"

namespace marks {

class CPageMarkWriter : public CMarkWriter {
public:
    CPageMarkWriter() = default;
    ~CPageMarkWriter() override = default;

    // The source document, owned by the writer once opened into it.
    CBPDoc& Source() { return mSource; }
    bool SetSourcePage(ASInt32 index)
    {
        mSourcePage = index;
        return true;
    }
    // Reads page index's content streams, every byte of each, joined with a
    // line end between them so no token runs into the next stream's.
    bool LoadSourceContents(ASInt32 index);
    // Appends the decoded bytes of stream to text; false for anything but a
    // stream with data.
    bool ReadStreamText(CosObj stream, std::string& text);
    // Copies the source page's (own or inherited) Resources with all they
    // reference into the target document.
    bool CopySourceResources();
    // The copy CopySourceResources made; the null object before or without.
    CosObj GetSourceResources() const { return mSourceResources; }
    void ClearContents() { mContents.clear(); }
    bool WriteToPage(ASInt32 pageIndex) override;

    const std::string& GetContents(ASInt32 index) const;
    // The last placed form's name.
    const std::string& GetFormName() const { return mFormName; }

private:
    CBPDoc mSource;
    ASInt32 mSourcePage = 0;
    std::vector<std::string> mContents;
    CosObj mSourceResources{};
    std::string mFormName;
};

}  // namespace marks
