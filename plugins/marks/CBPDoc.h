#pragma once
// The document wrapper of the mark plug-ins: one core document, the viewer
// document that shows it when there is one, and whether destroying the
// wrapper closes the document. Opening, creating, changing, saving, closing
// and drawing catch what the services raise and answer failure; the
// constructor from a viewer document, GetCosDoc and GetPageCount let a
// raised CVqException reach the caller.
//
// Lives in the marks' namespace: the utility library has a document class of
// the same name, and both may be linked into one binary.

#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

class CBPDoc {
public:
    // Full save (1), linearized (4), objects no longer referenced removed (32).
    static constexpr ASUns16 kDefaultSaveFlags = 37;
    // A4 with both sides rounded down.
    static constexpr ASInt32 kBlankWidth = 595;
    static constexpr ASInt32 kBlankHeight = 841;

    CBPDoc() = default;
    explicit CBPDoc(PDDoc doc) : mDoc(doc) {}
    explicit CBPDoc(AVDoc doc);
    ~CBPDoc();
    CBPDoc(const CBPDoc&) = delete;
    CBPDoc& operator=(const CBPDoc&) = delete;

    // Holds doc from now on, owned as told; a document held before is left
    // open.
    bool Attach(PDDoc doc, bool owned);
    // An empty owned document with one blank page; false when one is held.
    bool CreateNew();
    // Opens the file with its key (BPSourceDoc.h): an encrypted file that
    // needs a password the person does not give is not opened.
    bool OpenPath(VqASPathName path);
    // path is UTF-8.
    bool OpenFile(const char* path);
    // The file at path (UTF-8) whose page becomes a mark or a stamp: opened
    // with its key and refused, with the message for the person in refusal,
    // when it needs a password nobody gave or its security forbids taking
    // its pages. False with refusal empty for any other failure.
    bool OpenSource(const char* path, std::string& refusal);
    // Saves with the save flags; false when empty or when the save failed.
    bool Save(const char* path);
    // Closes the document whether owned or not; a failure keeps both handles
    // so that a later Close tries again.
    bool Close();
    bool OpenInViewer();
    bool IsWithoutView() const { return mDoc && !mAVDoc; }
    PDDoc GetPDDoc() const { return mDoc; }
    AVDoc GetAVDoc() const { return mAVDoc; }
    bool IsOwned() const { return mOwned; }
    CosDoc GetCosDoc() const;
    ASInt32 GetPageCount() const;
    // A blank A4 page after pageIndex (-1: before the first page).
    bool InsertBlankPage(ASInt32 pageIndex);
    bool DeleteAllPages();
    // Brackets every page's content in " q " ... " Q ", so that content added
    // later starts in the default graphics state; records undo when
    // recordUndo is set.
    bool BracketAllPageContents(bool recordUndo = false);
    // The display text of the document's file path; empty when it has none.
    std::string GetDisplayPath() const;
    // The document information entry under key as UTF-8; empty when missing.
    std::string GetInfoText(const char* key) const;
    bool DrawPage(ASInt32 pageIndex, cairo_t* dc, const AVDevRect& rect) const;
    // 0 when the security data can be read, -1 otherwise or when empty.
    ASInt32 CheckSecurity() const;

    ASUns16 saveFlags = kDefaultSaveFlags;

private:
    PDDoc mDoc = nullptr;
    AVDoc mAVDoc = nullptr;
    bool mOwned = false;
};

}  // namespace marks
