/*
 * Keeps, for each document shown, a grid of its attachments: rows of kind 1 for the files in the
 * EmbeddedFiles name tree, rows of kind 0 for FileAttachment annotations. ShowDocument builds a
 * grid once through FillList and makes it mCurrent; the notification methods then keep rows, page
 * numbers and annotation indexes in step with the document. The commands, started through Run, act
 * on mCurrent: open, save and edit on its focused row, delete on its selected rows. Changed asks
 * the window to redraw after the data has changed, and busy makes the pane ignore notices while it
 * sets the focus itself.
 */
#include "plugins/V5Attachments/AttachmentsPane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/AnnotUndo.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Attachments/AttachmentsStrings.h"

namespace v5attach {

namespace {

using namespace vq::hft;

using plugshell::Atom;
using plugshell::Quietly;

// While this is null, EditDescription does nothing.
DescriptionDialog gDescriptionDialog = nullptr;
// While this is null, Changed does nothing, so the grids can be kept without a window.
PaneRefresher gPaneRefresher = nullptr;

constexpr const char* kEmbeddedFiles = "EmbeddedFiles";

// The same annotation, whatever handle the core gave for it each time.
bool SameObj(CosObj a, CosObj b)
{
    // Null objects are ruled out first, so that two rows lacking an annotation do not pass for the
    // same one.
    return a.doc == b.doc && VqCosObjGetType(a) != CosNull && VqCosObjEqual(a, b) != 0;
}

// The raw bytes of a Cos string; empty for what is no string.
std::string StringBytes(CosObj obj)
{
    if (VqCosObjGetType(obj) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

CosObj NewString(CosDoc cos, const std::string& bytes)
{
    // The length goes with the bytes, because PDF text in UTF-16 can contain zero bytes.
    return VqCosNewString(cos, 0, bytes.data(), static_cast<ASInt32>(bytes.size()));
}

// The embedded file stream's Params of a file specification; null when a
// step is missing.
CosObj ParamsOf(CosObj fileSpec)
{
    // Goes from the file specification to its embedded stream, then to the stream's dictionary and
    // its Params entry.
    CosObj stream{};
    if (!attachsvc::GetEmbeddedFile(fileSpec, &stream, nullptr))
        return CosObj{};
    const CosObj params = VqCosDictGet(VqCosStreamDict(stream), Atom("Params"));
    return VqCosObjGetType(params) == CosDict ? params : CosObj{};
}

// The cells every row has alike, from its file specification.
void FillFileCells(AttachmentRowData& row)
{
    row.cells[kColName] = attachsvc::FileSpecName(row.fileSpec);
    row.cells[kColModified] = DateText(EmbeddedFileParamText(row.fileSpec, "ModDate"));
    const std::string size = EmbeddedFileParamText(row.fileSpec, "Size");
    // The text only tells whether there is a size to show; SizeText needs the number, so it is
    // read again below.
    if (size == "-") {
        row.cells[kColSize] = "-";
    } else {
        const CosObj value = VqCosDictGet(ParamsOf(row.fileSpec), Atom("Size"));
        row.cells[kColSize] = SizeText(static_cast<ASUns32>(VqCosIntegerValue(value)));
    }
}

// Keeps the text within the dialog's limit of characters (UTF-8 aware).
std::string CutDescription(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Reached at the first byte of the character after the last one allowed, so no character
        // is split. With a limit of 3, "aébc" is cut to "aéb", which is four bytes.
        if (count == kMaxDescription)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

// The pages a pages-inserted notice added to a document now numPages long:
// position -1 before the first page, -2 after the last.
bool InsertedPages(ASInt32 position, ASInt32 firstSource, ASInt32 endSource, ASInt32 numPages, ASInt32& first,
                   ASInt32& count)
{
    // endSource is one past the last page taken: pages 0 up to 3 make three.
    count = endSource - firstSource;
    if (count <= 0)
        return false;
    // Otherwise position is the page the new ones follow. Three pages put after page 2 start at 3;
    // three put at the end of what is now a document of 10 pages start at 7.
    first = position == -2 ? numPages - count : position + 1;
    return first >= 0 && first + count <= numPages;
}

// The name tree's enumeration passes on a single pointer, so the pane and the grid travel together
// in this.
struct FillContext {
    AttachmentsPane* pane;
    AttachmentGrid* grid;
};

ASBool AddTreeEntry(CosObj key, CosObj value, void* data)
{
    auto* fill = static_cast<FillContext*>(data);
    // AddEmbeddedFileRow keeps the core's errors to itself, so one bad entry does not cut the
    // enumeration short.
    fill->pane->AddEmbeddedFileRow(key, value, *fill->grid);
    return 1;
}

}  // namespace

// ---- Cells -----------------------------------------------------------------

std::string SizeText(ASUns32 bytes)
{
    // A small file shows its bytes: "0 KB" would read as empty.
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // Adding a half before the fraction is dropped rounds to the nearest: 1536 bytes are 1.5 KB
    // and show as "2 KB", 1100 bytes show as "1 KB".
    const auto kb = static_cast<unsigned long long>(static_cast<double>(bytes) / 1024.0 + 0.5);
    return std::to_string(kb) + " KB";
}

// A text that cannot be read as a PDF date gives "-", which also covers the "-" that
// EmbeddedFileParamText returns for a missing entry.
std::string DateText(const std::string& pdfDate)
{
    vq::sys::LocalTime local;
    if (!attachsvc::LocalTimeOfPdfDate(pdfDate, local))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%lld/%02d/%02d %02d:%02d:%02d", static_cast<long long>(local.year), local.month,
                  local.day, local.hour, local.minute, local.second);
    return text;
}

// Gives a string's raw bytes or an integer in decimal, and "-" for a missing entry, another type
// or an error of the core, so that callers need no error handling of their own.
std::string EmbeddedFileParamText(CosObj fileSpec, const char* key)
{
    try {
        const CosObj params = ParamsOf(fileSpec);
        if (VqCosObjGetType(params) != CosDict || !VqCosDictKnown(params, Atom(key)))
            return "-";
        const CosObj value = VqCosDictGet(params, Atom(key));
        switch (VqCosObjGetType(value)) {
        case CosString:
            return StringBytes(value);
        case CosInteger:
            // Read as unsigned, so that a large size held as a negative integer still shows as a
            // size: -1 becomes 4294967295.
            return std::to_string(static_cast<ASUns32>(VqCosIntegerValue(value)));
        default:
            return "-";
        }
    } catch (const CVqException&) {
        return "-";
    }
}

// Tries the name itself, then numbers from 2 on: with "a.txt" and "a.txt (2)" taken, the key is
// "a.txt (3)". Each candidate is converted to PDF text before the lookup, as that is the form in
// which it will be stored. In a tree that is not valid nothing counts as taken.
std::string UniqueAttachmentKey(CosObj tree, const std::string& name)
{
    const std::string base = vq::sys::Utf8ToPdfText(name);
    auto taken = [&](const std::string& key) {
        CosObj value{};
        return VqPDNameTreeIsValid(tree) &&
               VqPDNameTreeGet(tree, key.data(), static_cast<ASInt32>(key.size()), &value) != 0;
    };
    if (!taken(base))
        return base;
    for (int n = 2;; ++n) {
        const std::string key = vq::sys::Utf8ToPdfText(name + " (" + std::to_string(n) + ")");
        if (!taken(key))
            return key;
    }
}

void SetDescriptionDialog(DescriptionDialog dialog) { gDescriptionDialog = dialog; }
void SetPaneRefresher(PaneRefresher refresh) { gPaneRefresher = refresh; }

// ---- Grid ------------------------------------------------------------------

ASInt32 AttachmentGrid::SelectedCount() const
{
    return static_cast<ASInt32>(std::count_if(mRows.begin(), mRows.end(), [](const auto& r) { return r.selected; }));
}

void AttachmentGrid::RemoveRow(std::size_t row)
{
    if (row >= mRows.size())
        return;
    mRows.erase(mRows.begin() + static_cast<long>(row));
    // The focus stays on the same attachment: with row 4 focused, removing row 2 makes it row 3.
    // Removing the focused row itself leaves none focused.
    if (mFocused == static_cast<ASInt32>(row))
        mFocused = -1;
    else if (mFocused > static_cast<ASInt32>(row))
        --mFocused;
}

// ---- Documents -------------------------------------------------------------

void AttachmentsPane::Changed() const
{
    if (gPaneRefresher)
        gPaneRefresher();
}

// Finds the grid by the open view of the document; notices that carry only the PDDoc go through
// GridOfPD.
AttachmentGrid* AttachmentsPane::GridOf(AVDoc doc) const
{
    for (const Entry& e : mEntries)
        if (e.doc == doc)
            return e.grid.get();
    return nullptr;
}

AttachmentGrid* AttachmentsPane::GridOfPD(PDDoc pd) const
{
    if (!pd)
        return nullptr;
    for (const Entry& e : mEntries)
        if (e.grid->Doc() == pd)
            return e.grid.get();
    return nullptr;
}

// The grid is filled only the first time a document is shown; later calls just make it current
// again, since the notices have kept it up to date. False when there is no document to list.
bool AttachmentsPane::ShowDocument(AVDoc doc)
{
    AttachmentGrid* grid = GridOf(doc);
    if (!grid) {
        const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pd)
            return false;
        auto made = std::make_unique<AttachmentGrid>(pd);
        // The plain pointer stays good when mEntries grows, because the entries own their grids
        // through pointers and the grids themselves do not move.
        grid = made.get();
        mEntries.push_back({doc, std::move(made)});
        FillList(pd, *grid);
    }
    mCurrent = grid;
    Changed();
    return true;
}

// Afterwards no grid is current, whichever document was removed, until ShowDocument chooses one;
// the methods that use mCurrent have to allow for null.
void AttachmentsPane::RemoveDocument(AVDoc doc)
{
    const auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.doc == doc; });
    if (it == mEntries.end())
        return;
    // The window lets go of the grid before it goes.
    mCurrent = nullptr;
    Changed();
    mEntries.erase(it);
}

// Lists the embedded files first and then the annotations page by page, the order
// InsertEmbeddedFileRow relies on. It only appends, so a grid that is to be filled again must be
// emptied first, as DocumentSaved does.
void AttachmentsPane::FillList(PDDoc doc, AttachmentGrid& grid)
{
    Quietly([&] {
        const CosObj tree = VqPDDocGetNameTree(doc, Atom(kEmbeddedFiles));
        if (VqPDNameTreeIsValid(tree)) {
            FillContext fill{this, &grid};
            VqPDNameTreeEnum(tree, &AddTreeEntry, &fill);
        }
    });
    const ASAtom fileAttachment = Atom("FileAttachment");
    ASInt32 pages = 0;
    // If the count cannot be read, pages stays 0 and only the embedded files are listed.
    Quietly([&] { pages = VqPDDocGetNumPages(doc); });
    for (ASInt32 p = 0; p < pages; ++p) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, p);
            // Within a page the annotations are listed from the highest index down.
            for (ASInt32 i = VqPDPageGetNumAnnots(page) - 1; i >= 0; --i) {
                const PDAnnot annot = VqPDPageGetAnnot(page, i);
                if (VqPDAnnotIsValid(annot) && VqPDAnnotGetSubtype(annot) == fileAttachment)
                    AddAnnotationRow(annot, p, grid);
            }
        } catch (const CVqException&) {
            // A page that fails is skipped.
        }
        // Runs after a failure as well, so a page that was acquired is released once; a null page
        // means acquiring it failed.
        if (page)
            Quietly([&] { VqPDPageRelease(page); });
    }
    Changed();
}

void AttachmentsPane::AddEmbeddedFileRow(CosObj key, CosObj value, AttachmentGrid& grid)
{
    // Appending is right only while the grid holds no annotation rows, as when FillList enumerates
    // the tree. Later additions go through InsertEmbeddedFileRow.
    AddEmbeddedFileRowAt(grid.Rows().size(), key, value, grid);
}

void AttachmentsPane::InsertEmbeddedFileRow(CosObj key, CosObj value, AttachmentGrid& grid)
{
    // After the last embedded file, so the list keeps embedded files first.
    const auto& rows = grid.Rows();
    // Stays 0 when there is no embedded file yet. With kinds 1, 1, 0, 0 the new row goes in at 2.
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == 1)
            at = i + 1;
    AddEmbeddedFileRowAt(at, key, value, grid);
}

// The row is completed before the grid is touched, so an error of the core while reading the entry
// adds nothing.
void AttachmentsPane::AddEmbeddedFileRowAt(std::size_t at, CosObj key, CosObj value, AttachmentGrid& grid)
{
    try {
        AttachmentRowData row;
        row.kind = 1;
        row.fileSpec = value;
        row.description = key;
        // The tree's key as raw bytes, which NameRemoved compares and DeleteAttachments passes
        // back to the tree.
        row.key = StringBytes(key);
        FillFileCells(row);
        // The file's own description (Desc), none without one: a key is the
        // tree's name for the entry, often a writer's internal one
        // ("l3ef0001") or the file's name, never a description.
        const CosObj desc = VqCosObjGetType(value) == CosDict ? VqCosDictGet(value, Atom("Desc")) : CosObj{};
        row.cells[kColDescription] = attachsvc::CosStringText(desc);
        row.cells[kColLocation] = "Attachments pane";
        auto& rows = grid.Rows();
        at = std::min(at, rows.size());
        rows.insert(rows.begin() + static_cast<long>(at), std::move(row));
        // The rows from here on moved down by one, and the focus goes with its attachment:
        // inserting at 2 turns a focus of 3 into 4.
        if (grid.Focused() >= static_cast<ASInt32>(at))
            grid.SetFocused(grid.Focused() + 1);
    } catch (const CVqException&) {
    }
}

// Appends a row for an annotation of the page with this zero-based index. The page is acquired
// here just to learn the annotation's index, so callers need not hold it; an error of the core
// adds no row.
void AttachmentsPane::AddAnnotationRow(CosObj annot, ASInt32 pageIndex, AttachmentGrid& grid)
{
    PDPage page = nullptr;
    try {
        AttachmentRowData row;
        row.kind = 0;
        row.annot = annot;
        row.pageIndex = pageIndex;
        page = VqPDDocAcquirePage(grid.Doc(), pageIndex);
        row.annotIndex = VqPDPageGetAnnotIndex(page, annot);
        row.fileSpec = VqCosDictGet(annot, Atom("FS"));
        row.description = VqCosDictGet(annot, Atom("Contents"));
        FillFileCells(row);
        row.cells[kColDescription] = attachsvc::CosStringText(row.description);
        // Page indexes start at 0, the pages shown to the user at 1.
        row.cells[kColLocation] = "Page " + std::to_string(pageIndex + 1);
        grid.Rows().push_back(std::move(row));
    } catch (const CVqException&) {
    }
    if (page)
        Quietly([&] { VqPDPageRelease(page); });
}

// ---- Selection -------------------------------------------------------------

void AttachmentsPane::SetSelection(const std::vector<ASInt32>& rows, ASInt32 focused)
{
    // Replaces the whole selection of the current grid. Numbers outside the grid are passed over,
    // and such a focus becomes -1. Changed is not called, so the window is not asked to redraw.
    if (!mCurrent)
        return;
    auto& all = mCurrent->Rows();
    for (auto& r : all)
        r.selected = false;
    for (const ASInt32 r : rows)
        if (r >= 0 && r < static_cast<ASInt32>(all.size()))
            all[static_cast<std::size_t>(r)].selected = true;
    mCurrent->SetFocused(focused >= 0 && focused < static_cast<ASInt32>(all.size()) ? focused : -1);
}

// Moves the view's focus to the annotation of the row chosen. Embedded files have no place on a
// page, and a grid whose document is not the active one leaves the view alone.
void AttachmentsPane::RowSelected(ASInt32 row)
{
    if (!mCurrent || row < 0 || row >= static_cast<ASInt32>(mCurrent->Rows().size()))
        return;
    const AttachmentRowData& data = mCurrent->Rows()[static_cast<std::size_t>(row)];
    if (data.kind != 0)
        return;
    // Setting the focus can lead back into FocusChanged, which would replace the selection just
    // made; busy makes it return at once.
    busy = true;
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (view && VqAVDocGetPDDoc(doc) == mCurrent->Doc()) {
            // An annotation that is a reply passes the focus to the one its chain of replies
            // starts from.
            const CosObj root = attachsvc::AnnotFindIRTRoot(data.annot);
            plugshell::OrIfMissing([&] { VqAVPageViewAnnotNoOp(view, data.annot); });
            VqAVPageViewSetFocusAnnot(view, root, 0);
        }
    } catch (const CVqException&) {
    }
    busy = false;
}

// ---- Notifications ---------------------------------------------------------

void AttachmentsPane::AnnotAdded(PDPage page, CosObj annot)
{
    if (!VqPDAnnotIsValid(annot) || VqPDAnnotGetSubtype(annot) != Atom("FileAttachment"))
        return;
    // A document without a grid needs no row: its list is read in full when it is first shown. An
    // annotation already listed is not added twice.
    AttachmentGrid* grid = GridOfPD(VqPDPageGetDoc(page));
    if (!grid || std::any_of(grid->Rows().begin(), grid->Rows().end(),
                             [&](const AttachmentRowData& r) { return r.kind == 0 && SameObj(r.annot, annot); }))
        return;
    // Annotations after it on the page moved one place up.
    const ASInt32 pageIndex = VqPDPageGetNumber(page);
    const ASInt32 index = VqPDPageGetAnnotIndex(page, annot);
    // Done before the new row is added, or that row would be shifted too. With a new annotation at
    // index 1, rows at 0, 1 and 2 become 0, 2 and 3.
    for (auto& r : grid->Rows())
        if (r.kind == 0 && r.pageIndex == pageIndex && r.annotIndex >= index)
            ++r.annotIndex;
    AddAnnotationRow(annot, pageIndex, *grid);
    Changed();
}

// Must run while the annotation is still on the page, because it is fetched by its index to find
// its row.
void AttachmentsPane::AnnotWillBeRemoved(PDPage page, ASInt32 index)
{
    AttachmentGrid* grid = GridOfPD(VqPDPageGetDoc(page));
    if (!grid)
        return;
    const CosObj annot = VqPDPageGetAnnot(page, index);
    const ASInt32 pageIndex = VqPDPageGetNumber(page);
    auto& rows = grid->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == 0 && SameObj(rows[i].annot, annot)) {
            grid->RemoveRow(i);
            break;
        }
    // This is needed even when the annotation removed had no row, since it still took up an index:
    // after removing index 1, the row at 2 is at 1.
    for (auto& r : rows)
        if (r.kind == 0 && r.pageIndex == pageIndex && r.annotIndex > index)
            --r.annotIndex;
    Changed();
}

// Only Contents appears in the grid, as the description, so a change of another key is ignored.
void AttachmentsPane::AnnotChanged(CosObj annot, ASAtom key)
{
    if (key != Atom("Contents"))
        return;
    for (const Entry& e : mEntries) {
        if (VqPDDocGetCosDoc(e.grid->Doc()) != VqCosObjGetDoc(annot))
            continue;
        for (auto& r : e.grid->Rows())
            if (r.kind == 0 && SameObj(r.annot, annot)) {
                r.description = VqCosDictGet(annot, Atom("Contents"));
                r.cells[kColDescription] = attachsvc::CosStringText(r.description);
                Changed();
                return;
            }
    }
}

// Adds a row when the tree is the EmbeddedFiles tree of a listed document. A document's other name
// trees send the same kind of notice and are passed over.
void AttachmentsPane::NameAdded(CosObj tree, CosObj key, CosObj value)
{
    if (busy)
        return;
    for (const Entry& e : mEntries) {
        const PDDoc pd = e.grid->Doc();
        if (VqPDDocGetCosDoc(pd) != VqCosObjGetDoc(tree))
            continue;
        if (VqCosObjEqual(VqPDDocGetNameTree(pd, Atom(kEmbeddedFiles)), tree)) {
            InsertEmbeddedFileRow(key, value, *e.grid);
            Changed();
        }
        return;
    }
}

// Finds rows by the bytes of the key, so it works with a key object other than the one the row was
// made from.
void AttachmentsPane::NameRemoved(CosObj tree, CosObj key)
{
    if (busy)
        return;
    const std::string bytes = StringBytes(key);
    for (const Entry& e : mEntries) {
        const PDDoc pd = e.grid->Doc();
        if (VqPDDocGetCosDoc(pd) != VqCosObjGetDoc(tree) ||
            !VqCosObjEqual(VqPDDocGetNameTree(pd, Atom(kEmbeddedFiles)), tree))
            continue;
        auto& rows = e.grid->Rows();
        // Runs backwards, because RemoveRow moves the later rows down and a forward loop would
        // skip one.
        for (std::size_t i = rows.size(); i-- > 0;)
            if (rows[i].kind == 1 && rows[i].key == bytes)
                e.grid->RemoveRow(i);
        Changed();
    }
}

// Makes the annotation that gained the view's focus the only selected row. When it has no row in
// the current grid, the selection stays as it is.
void AttachmentsPane::FocusChanged(AVPageView, CosObj annot)
{
    if (busy || !mCurrent || VqPDDocGetCosDoc(mCurrent->Doc()) != VqCosObjGetDoc(annot))
        return;
    auto& rows = mCurrent->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == 0 && SameObj(rows[i].annot, annot)) {
            for (auto& r : rows)
                r.selected = false;
            rows[i].selected = true;
            mCurrent->SetFocused(static_cast<ASInt32>(i));
            Changed();
            return;
        }
}

// Both page numbers are zero-based and last is included. Rows on the deleted pages go first; only
// then are the later ones renumbered.
void AttachmentsPane::PagesWillBeDeleted(PDDoc doc, ASInt32 first, ASInt32 last)
{
    AttachmentGrid* grid = GridOfPD(doc);
    if (!grid || last < first)
        return;
    auto& rows = grid->Rows();
    for (std::size_t i = rows.size(); i-- > 0;)
        if (rows[i].kind == 0 && rows[i].pageIndex >= first && rows[i].pageIndex <= last)
            grid->RemoveRow(i);
    // The pages after them move up.
    for (auto& r : rows)
        if (r.kind == 0 && r.pageIndex > last) {
            // Deleting pages 2 to 4 takes off three: a row on page index 7 moves to 4 and reads
            // "Page 5".
            r.pageIndex -= last - first + 1;
            r.cells[kColLocation] = "Page " + std::to_string(r.pageIndex + 1);
        }
    Changed();
}

void AttachmentsPane::DocumentSaved(PDDoc doc)
{
    AttachmentGrid* grid = GridOfPD(doc);
    if (!grid)
        return;
    // The list is read afresh, so no row keeps an object it got before the save. Selection and
    // focus are lost with the old rows.
    grid->Rows().clear();
    grid->SetFocused(-1);
    FillList(doc, *grid);
    if (grid == mCurrent)
        Changed();
}

void AttachmentsPane::PagesInserted(PDDoc doc, ASInt32 position, ASInt32 firstSource, ASInt32 endSource,
                                    ASInt32 error)
{
    AttachmentGrid* grid = GridOfPD(doc);
    ASInt32 first = 0, count = 0;
    // The page count is asked for only when there is a grid and the insertion succeeded; it is the
    // count with the new pages in it.
    if (!grid || error != 0 ||
        !InsertedPages(position, firstSource, endSource, VqPDDocGetNumPages(doc), first, count))
        return;
    // The new pages' attachment annotations, in index order.
    std::vector<std::pair<CosObj, ASInt32>> added;
    const ASAtom fileAttachment = Atom("FileAttachment");
    for (ASInt32 p = first; p < first + count; ++p) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(doc, p);
            const ASInt32 n = VqPDPageGetNumAnnots(page);
            for (ASInt32 i = 0; i < n; ++i) {
                const PDAnnot annot = VqPDPageGetAnnot(page, i);
                if (VqPDAnnotIsValid(annot) && VqPDAnnotGetSubtype(annot) == fileAttachment)
                    added.push_back({annot, p});
            }
        } catch (const CVqException&) {
        }
        if (page)
            Quietly([&] { VqPDPageRelease(page); });
    }
    // The core tells of each annotation it copied as it adds it, before this
    // notice: those rows go, so the new pages' annotations are listed once.
    auto& rows = grid->Rows();
    for (std::size_t i = rows.size(); i-- > 0;)
        if (rows[i].kind == 0 && std::any_of(added.begin(), added.end(),
                                             [&](const auto& a) { return SameObj(a.first, rows[i].annot); }))
            grid->RemoveRow(i);
    // Comes after the new pages' rows were taken out and before they are added again, as their
    // page numbers are already right. With two pages inserted at index 3, a row on 3 moves to 5
    // and reads "Page 6".
    for (auto& r : rows)
        if (r.kind == 0 && r.pageIndex >= first) {
            r.pageIndex += count;
            r.cells[kColLocation] = "Page " + std::to_string(r.pageIndex + 1);
        }
    for (const auto& [annot, p] : added)
        AddAnnotationRow(annot, p, *grid);
    Changed();
}

// ---- Commands --------------------------------------------------------------

void AttachmentsPane::AddAttachment()
{
    // Embeds a file the user chooses in the active document, under a key not yet in its tree.
    // Without a document, or when the dialog is cancelled, nothing happens.
    const AVDoc doc = VqAVAppGetActiveDoc();
    const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
    const CosDoc cos = pd ? VqPDDocGetCosDoc(pd) : nullptr;
    if (!cos)
        return;
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, "All Files (*.*)|*.*"};
    char* chosen = VqAVAppChooseFile(&dialog);
    if (!chosen)
        return;
    // The dialog's string has to be freed here, so it is copied first.
    const std::string path = chosen;
    VqASMemFree(chosen);
    if (path.empty())
        return;
    // Keeps what follows the last slash or backslash: "docs/a.txt" gives "a.txt".
    const std::size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    try {
        // Built before the tree is touched, so a file that cannot be read leaves the tree as it
        // was.
        const CosObj spec = attachsvc::BuildEmbeddedFileSpec(name.c_str(), path.c_str(), pd);
        const CosObj tree = VqPDDocGetNameTree(pd, Atom(kEmbeddedFiles));
        const CosObj key = NewString(cos, UniqueAttachmentKey(tree, name));
        VqPDNameTreePut(tree, key, spec);
        if (AttachmentGrid* grid = GridOfPD(pd)) {
            InsertEmbeddedFileRow(key, spec, *grid);
            Changed();
        }
    } catch (const CVqException& e) {
        char text[256] = {};
        Quietly([&] {
            // The exception's own code comes first, the core's last error when it has none. If
            // neither yields a text, the general message is shown.
            const ASErrorCode code = e.Code() != 0 ? e.Code() : VqASGetLastErrorCode();
            if (code != 0)
                VqASGetErrorString(code, text, 255);
        });
        plugshell::AlertNote(text[0] ? text : kCouldNotOpenFile);
    }
}

void AttachmentsPane::OpenAttachment()
{
    if (!mCurrent || mCurrent->Focused() < 0)
        return;
    // A copy, so that it stays good should the grid change while the question is open.
    const AttachmentRowData row = mCurrent->Rows()[static_cast<std::size_t>(mCurrent->Focused())];
    CosObj stream{};
    std::string name;
    if (!attachsvc::GetEmbeddedFile(row.fileSpec, &stream, &name))
        return;
    // Asked first: a copy written before a No would stay behind in the
    // private folder.
    if (!VqAVAlertConfirm(attachsvc::kConfirmOpenAttachment))
        return;
    std::string path;
    // A null message means the copy was written and path names it; otherwise the user is told why
    // and nothing is opened.
    if (const char* why = attachsvc::OpenCopyMessage(attachsvc::ExtractToPrivateFolder(stream, name, path))) {
        plugshell::AlertNote(why);
        return;
    }
    if (vq::sys::OpenWithDefaultApp(path) == vq::sys::OpenResult::NoAssociation)
        plugshell::AlertNote(attachsvc::kNoAssociationOpenCommand);
}

void AttachmentsPane::SaveAttachment()
{
    if (!mCurrent || mCurrent->Focused() < 0)
        return;
    const AttachmentRowData row = mCurrent->Rows()[static_cast<std::size_t>(mCurrent->Focused())];
    CosObj stream{};
    std::string name;
    if (!attachsvc::GetEmbeddedFile(row.fileSpec, &stream, &name))
        return;
    // The name in the document is whatever its writer put there, so it passes through
    // SafeAttachmentFileName before it is proposed. The string must outlive the dialog, which is
    // given only a pointer to it.
    const std::string initial = attachsvc::SafeAttachmentFileName(name);
    AVFileDialogRec dialog{sizeof(AVFileDialogRec), 1, 0, 1, nullptr, initial.c_str(), "All Files (*.*)|*.*"};
    char* chosen = VqAVAppChooseFile(&dialog);
    if (!chosen)
        return;
    const std::string path = chosen;
    VqASMemFree(chosen);
    if (path.empty())
        return;
    // Nothing that is not whole is saved: an existing file stays as it was.
    if (const char* why = attachsvc::SaveCopyMessage(attachsvc::SaveStreamToFile(stream, path.c_str())))
        plugshell::AlertNote(why);
}

// Deletes the selected rows' attachments from the active document, which must be the one the
// current grid lists. It takes no row out itself: NameRemoved and AnnotWillBeRemoved do that.
void AttachmentsPane::DeleteAttachments()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
    if (!pd || !mCurrent || mCurrent->Doc() != pd)
        return;
    // Copies, because rows can leave the grid while the loop is still running.
    std::vector<AttachmentRowData> chosen;
    for (const auto& r : mCurrent->Rows())
        if (r.selected)
            chosen.push_back(r);
    const AVPageView view = VqAVDocGetPageView(doc);
    // Every comment the command takes off is one undo step.
    bool grouped = false;
    for (const AttachmentRowData& row : chosen) {
        if (row.kind == 1) {
            const CosObj tree = VqPDDocGetNameTree(pd, Atom(kEmbeddedFiles));
            if (!VqPDNameTreeIsValid(tree))
                continue;
            VqPDNameTreeRemove(tree, row.key.data(), static_cast<ASInt32>(row.key.size()));
            // The key is made anew from the row's bytes, which is enough for NameRemoved to find
            // the row.
            VqPDNameTreeNotifyNameRemoved(tree, NewString(VqPDDocGetCosDoc(pd), row.key));
            continue;
        }
        const PDPage page = VqPDDocAcquirePage(pd, row.pageIndex);
        try {
            // A negative index means the annotation is no longer on the page, and the row is
            // passed over.
            const ASInt32 index = VqPDPageGetAnnotIndex(page, VqPDAnnotFromCosObj(row.annot));
            if (index >= 0) {
                AVDevRect rect{};
                bool shown = false;
                if (view) {
                    // The rectangle must be taken before the removal, as the annotation cannot be
                    // asked for it later. If this fails, shown stays false and nothing is
                    // repainted.
                    Quietly([&] { shown = VqAVPageViewGetAnnotRect(view, row.annot, &rect) != 0; });
                    Quietly([&] { VqAVPageViewClearFocusAnnot(view); });
                }
                // grouped lives outside the loop, so that later removals join the undo step of the
                // first.
                plugshell::RemoveAnnotAsUndoStep(page, row.annot, AttachmentsString(kStrDelete), &grouped);
                if (view && shown) {
                    Quietly([&] { VqAVPageViewInvalidateRect(view, &rect); });
                    Quietly([&] { VqAVPageViewFlushInvalidRects(view); });
                }
            }
        } catch (...) {
            // The page is given back before the error goes on to Run, which ends the command.
            Quietly([&] { VqPDPageRelease(page); });
            throw;
        }
        VqPDPageRelease(page);
    }
    Changed();
}

void AttachmentsPane::EditDescription()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
    const CosDoc cos = pd ? VqPDDocGetCosDoc(pd) : nullptr;
    if (!cos || !mCurrent || mCurrent->Doc() != pd || mCurrent->Focused() < 0 || !gDescriptionDialog)
        return;
    // The position is kept rather than a reference, which would dangle if the rows changed during
    // the dialog.
    const std::size_t at = static_cast<std::size_t>(mCurrent->Focused());
    std::string text = mCurrent->Rows()[at].cells[kColDescription];
    if (!gDescriptionDialog(text))
        return;
    // Cut while still UTF-8, because the limit counts characters and not the bytes of the
    // converted text.
    text = CutDescription(text);
    const std::string bytes = vq::sys::Utf8ToPdfText(text);
    // The dialog ran modally: the rows may have changed under it.
    if (!mCurrent || at >= mCurrent->Rows().size())
        return;
    AttachmentRowData& row = mCurrent->Rows()[at];
    const CosObj string = NewString(cos, bytes);
    // An embedded file's description is its file specification's Desc; the
    // tree's key, which names the entry, stays.
    if (row.kind == 1) {
        VqCosDictPut(row.fileSpec, Atom("Desc"), string);
    } else {
        VqCosDictPut(row.annot, Atom("Contents"), string);
        // The row's object and its cell are set here, so the grid is right without waiting for
        // AnnotChanged.
        row.description = string;
    }
    row.cells[kColDescription] = text;
    Changed();
}

// Decides by the number of selected rows: delete needs at least one, open and save exactly one.
// Without an active document, or on an error of the core, no button is enabled.
bool AttachmentsPane::ToolbarEnabled(ASInt32 command) const
{
    try {
        if (!VqAVAppGetActiveDoc() || !attachsvc::DocAllowsAnnotating())
            return false;
    } catch (const CVqException&) {
        return false;
    }
    const ASInt32 selected = CountSelectedRows();
    switch (command) {
    case kCmdAdd:
        return true;
    case kCmdDelete:
        return selected >= 1;
    case kCmdOpen:
    case kCmdSave:
        return selected == 1;
    default:
        return false;
    }
}

bool AttachmentsPane::MenuEnabled(ASInt32 command) const
{
    if (!attachsvc::DocAllowsAnnotating())
        return false;
    const ASInt32 selected = CountSelectedRows();
    switch (command) {
    case kCmdAdd:
    case kCmdDelete:
        return true;
    // None selected will do as well, since both commands work on the focused row and return when
    // there is none.
    case kCmdOpen:
    case kCmdSave:
        return selected <= 1;
    case kCmdEdit: {
        if (!mCurrent || mCurrent->Focused() < 0 || selected > 1)
            return false;
        const AttachmentRowData& row = mCurrent->Rows()[static_cast<std::size_t>(mCurrent->Focused())];
        // An embedded file's description can be edited in any case here; an annotation's depends
        // on the annotation.
        return row.kind == 1 || attachsvc::AnnotIsEditable(row.annot);
    }
    default:
        return false;
    }
}

// Runs one command and stops the core's errors here, so they do not reach the window that called
// it.
void AttachmentsPane::Run(ASInt32 command)
{
    try {
        switch (command) {
        case kCmdOpen:
            OpenAttachment();
            break;
        case kCmdSave:
            SaveAttachment();
            break;
        case kCmdAdd:
            AddAttachment();
            break;
        case kCmdDelete:
            DeleteAttachments();
            break;
        case kCmdEdit:
            EditDescription();
            break;
        default:
            break;
        }
    } catch (const CVqException&) {
        // The step stops; rows already handled stay handled.
        Changed();
    }
}

void AttachmentsPane::ShowContextMenu(ASInt32 row, ASInt32 screenX, ASInt32 screenY)
{
    // A negative row means the click was beside the rows. A menu that was not set shows nothing.
    const AVMenu menu = row >= 0 ? attachmentMenu : backgroundMenu;
    if (menu)
        Quietly([&] { VqAVMenuDoPopUp(menu, screenX, screenY); });
}

}  // namespace v5attach
