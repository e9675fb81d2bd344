#pragma once
// The attachments pane: per viewer document one list (grid) of the
// document's attachments, the embedded files of the catalog's
// "EmbeddedFiles" name tree first, then the FileAttachment annotations page
// by page, and the commands on it (add, open, save, delete, edit the
// description). The model holds no window: the pane's window shows the
// current grid and hands the user's selection back; the description dialog
// and the window's refresh are hooks the entry source sets.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/AttachmentServices.h"

namespace v5attach {

enum AttachmentColumn { kColName, kColDescription, kColModified, kColLocation, kColSize, kColumnCount };

// One row: what it lists and the texts of its cells.
struct AttachmentRowData {
    CosObj annot{};         // the FileAttachment annotation; null for embedded files
    CosObj fileSpec{};      // the annotation's FS, or the name tree's value
    ASInt32 kind = 0;       // 1 embedded file of the name tree, 0 annotation
    ASInt32 annotIndex = -1;
    ASInt32 pageIndex = -1;
    CosObj description{};   // the annotation's Contents, or the name tree key
    std::string key;        // an embedded file's key bytes, as the tree holds them
    std::string cells[kColumnCount];
    bool selected = false;
};

class AttachmentGrid {
public:
    explicit AttachmentGrid(PDDoc doc) : mDoc(doc) {}
    PDDoc Doc() const { return mDoc; }
    const std::vector<AttachmentRowData>& Rows() const { return mRows; }
    std::vector<AttachmentRowData>& Rows() { return mRows; }
    // The focused row, -1 for none.
    ASInt32 Focused() const { return mFocused; }
    void SetFocused(ASInt32 row) { mFocused = row; }
    ASInt32 SelectedCount() const;
    void RemoveRow(std::size_t row);

private:
    PDDoc mDoc;
    std::vector<AttachmentRowData> mRows;
    ASInt32 mFocused = -1;
};

// The cell texts of the list, as the pane shows them.
// "%d bytes" under 1 KB ("1 byte"), else "%d KB" of bytes / 1024 rounded
// half up; sizes above 4 GB keep 32 bits.
std::string SizeText(ASUns32 bytes);
// A PDF date as "YYYY/MM/DD hh:mm:ss" in the local time zone (a date
// without a zone as it stands); "-" for what is no date.
std::string DateText(const std::string& pdfDate);
// Params' key of the file specification's embedded file stream as the cell
// shows it: "-" when any step is missing.
std::string EmbeddedFileParamText(CosObj fileSpec, const char* key);

// A name tree key not yet in the tree: name, else "name (2)", "name (3)", ...
// (as PDF text).
std::string UniqueAttachmentKey(CosObj tree, const std::string& name);

// The window hooks. The description dialog edits text (UTF-8) and answers
// true for OK. The refresher is told whenever the current grid or its rows
// change.
using DescriptionDialog = bool (*)(std::string& text);
using PaneRefresher = void (*)();
void SetDescriptionDialog(DescriptionDialog dialog);
void SetPaneRefresher(PaneRefresher refresh);

// The messages of the commands.
inline constexpr const char* kCouldNotOpenFile = "Could not open the file";
inline constexpr const char* kCouldNotSave = attachsvc::kAttachmentNotSaved;
// The longest description the dialog keeps, in characters.
inline constexpr std::size_t kMaxDescription = 255;

class AttachmentsPane {
public:
    AttachmentsPane() = default;
    AttachmentsPane(const AttachmentsPane&) = delete;
    AttachmentsPane& operator=(const AttachmentsPane&) = delete;

    // The document's grid becomes the current one, made and filled on first
    // use. False without a core document.
    bool ShowDocument(AVDoc doc);
    void RemoveDocument(AVDoc doc);
    AttachmentGrid* CurrentGrid() const { return mCurrent; }
    AttachmentGrid* GridOf(AVDoc doc) const;
    // The grid listing the core document; null when none does.
    AttachmentGrid* GridOfPD(PDDoc pd) const;
    std::size_t GridCount() const { return mEntries.size(); }
    ASInt32 CountSelectedRows() const { return mCurrent ? mCurrent->SelectedCount() : -1; }

    void FillList(PDDoc doc, AttachmentGrid& grid);
    // The name tree's entry as the grid's last row (filling), or after its
    // last embedded file (a file added later).
    void AddEmbeddedFileRow(CosObj key, CosObj value, AttachmentGrid& grid);
    void InsertEmbeddedFileRow(CosObj key, CosObj value, AttachmentGrid& grid);
    void AddAnnotationRow(CosObj annot, ASInt32 pageIndex, AttachmentGrid& grid);

    // Selection from the window: the rows selected, the focused row.
    void SetSelection(const std::vector<ASInt32>& rows, ASInt32 focused);
    // A row of an annotation became the selection: the view's focus goes
    // to the top of its reply chain.
    void RowSelected(ASInt32 row);

    // Notifications, each for the grid of the document it concerns.
    void AnnotAdded(PDPage page, CosObj annot);
    void AnnotWillBeRemoved(PDPage page, ASInt32 index);
    void AnnotChanged(CosObj annot, ASAtom key);
    void NameAdded(CosObj tree, CosObj key, CosObj value);
    void NameRemoved(CosObj tree, CosObj key);
    void FocusChanged(AVPageView view, CosObj annot);
    void PagesWillBeDeleted(PDDoc doc, ASInt32 first, ASInt32 last);
    void PagesInserted(PDDoc doc, ASInt32 position, ASInt32 firstSource, ASInt32 endSource, ASInt32 error);
    // A full save reads the document anew, so the rows' objects are the old
    // file's: the grid is filled again from the saved one.
    void DocumentSaved(PDDoc doc);

    // The commands, on the active document and the current grid.
    void AddAttachment();
    void OpenAttachment();
    void SaveAttachment();
    void DeleteAttachments();
    void EditDescription();
    // Toolbar command ids and their enable rule.
    enum Command { kCmdOpen = 32771, kCmdSave = 32772, kCmdAdd = 32773, kCmdDelete = 32774, kCmdEdit = 1005 };
    bool ToolbarEnabled(ASInt32 command) const;
    bool MenuEnabled(ASInt32 command) const;
    void Run(ASInt32 command);

    // The attachment context menu and the review bar's menu, for the window's
    // right click: on a row (row >= 0) the first, elsewhere the second.
    void ShowContextMenu(ASInt32 row, ASInt32 screenX, ASInt32 screenY);
    AVMenu attachmentMenu = nullptr;
    AVMenu backgroundMenu = nullptr;

    bool busy = false;

private:
    struct Entry {
        AVDoc doc;
        std::unique_ptr<AttachmentGrid> grid;
    };
    void AddEmbeddedFileRowAt(std::size_t at, CosObj key, CosObj value, AttachmentGrid& grid);
    void Changed() const;

    std::vector<Entry> mEntries;
    AttachmentGrid* mCurrent = nullptr;
};

}  // namespace v5attach
