#pragma once
// The selection of page objects ("MySelectionServer"): entries of the page
// object list chosen on one page of one viewer document, in the order they
// were chosen, shown as red outlines that the view draws again after every
// paint. The host holds the selection; its server deletes it when it is
// dropped or replaced. The server hands delete, copy, cut and paste to the
// object edits.

#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/PageObjects.h"

namespace v5objtool {

class CVqObjectSelection {
public:
    CVqObjectSelection(AVDoc doc, ASInt32 pageNum) : mDoc(doc), mPageNum(pageNum) {}
    ~CVqObjectSelection();
    CVqObjectSelection(const CVqObjectSelection&) = delete;
    CVqObjectSelection& operator=(const CVqObjectSelection&) = delete;

    ASInt32 GetSize() const { return static_cast<ASInt32>(mEntries.size()); }
    // Null outside the selection.
    CVqPageObject* GetAt(ASInt32 i) const;
    // Appends an entry (the selection does not own it); false for null or
    // an entry already selected.
    bool Add(CVqPageObject* entry);
    bool RemoveAt(ASInt32 i);
    // Index by identity, or -1.
    ASInt32 FindSelected(const CVqPageObject* entry) const;
    // Takes the entry out; -1 when it was not selected.
    ASInt32 Unselect(const CVqPageObject* entry);

    AVDoc Doc() const { return mDoc; }
    ASInt32 PageNum() const { return mPageNum; }

private:
    AVDoc mDoc;
    ASInt32 mPageNum;
    std::vector<CVqPageObject*> mEntries;
};

// The selection type's name and atom.
inline constexpr const char* kObjectSelectionType = "MySelectionServer";
ASAtom ObjectSelectionType();

// The document's object selection, or null when it holds another kind.
CVqObjectSelection* GetObjectSelection(AVDoc doc);
// Hands the selection to the host as the document's (highlighted); the
// host's server owns it from then on. False (selection deleted) when the
// host refuses.
bool SetObjectSelection(CVqObjectSelection* selection);

// Draws the entry's red outline on the view, or has the view repaint it
// away; false when the entry has no box.
bool HighlightPageObject(CVqPageObject* entry, AVPageView view, bool on);
void HighlightSelection(CVqObjectSelection* selection, bool on);

// The server's procedures (exposed for the tests) and its registration,
// once at start-up.
AVSelectionServer ObjectSelectionServer();
void RegisterObjectSelectionServer();

}  // namespace v5objtool
