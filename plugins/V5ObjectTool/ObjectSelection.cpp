/*
 * Keeps the list of page objects a document has selected and shows them with red outlines. The
 * host drives it through the functions put into gObjectServer, which pass copy, cut, delete and
 * paste on to the object edits. A selection given to SetObjectSelection belongs to the host until
 * ObjectSelLosing deletes it, and in between ObjectSelectionDrawProc draws its outlines again when
 * a page view paints. The entries are borrowed from the page object list, so they have to leave
 * the selection before that list drops them.
 */
#include "plugins/V5ObjectTool/ObjectSelection.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

AVSelectionServerRec gObjectServer{};

// Called for page views in general, so it first checks that the view shows the selection's own
// document and page; otherwise outlines would appear on other pages.
void ObjectSelectionDrawProc(AVPageView view, void*, void* data)
{
    auto* selection = static_cast<CVqObjectSelection*>(data);
    plugshell::Quietly([&] {
        if (selection && VqAVPageViewGetAVDoc(view) == selection->Doc() &&
            VqAVPageViewGetPageNum(view) == selection->PageNum())
            HighlightSelection(selection, true);
    });
}

ASAtom ObjectSelGetType() { return ObjectSelectionType(); }

void ObjectSelGetting(AVDoc, void* data, ASBool highlight)
{
    auto* selection = static_cast<CVqObjectSelection*>(data);
    if (highlight)
        HighlightSelection(selection, true);
    // The selection itself is registered as the callback's data, so the callback must be
    // unregistered when the selection goes.
    plugshell::Quietly([&] { VqAVAppRegisterForPageViewDrawing(&ObjectSelectionDrawProc, data); });
}

// Ends the selection's life: any pointer got from GetObjectSelection is invalid afterwards. The
// outlines are erased first, because that needs the entries and their boxes.
void ObjectSelLosing(AVDoc doc, void* data, ASBool highlight)
{
    auto* selection = static_cast<CVqObjectSelection*>(data);
    plugshell::Quietly([&] {
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (highlight && selection && view && VqAVPageViewGetPageNum(view) == selection->PageNum())
            HighlightSelection(selection, false);
    });
    delete selection;
    plugshell::Quietly([] { VqAVAppUnregisterForPageViewDrawing(&ObjectSelectionDrawProc); });
}

// Serves as the test for delete, copy and cut alike, so an empty selection offers none of them.
ASBool ObjectSelCanEdit(AVDoc, void* data)
{
    const auto* selection = static_cast<const CVqObjectSelection*>(data);
    return selection && selection->GetSize() > 0 ? 1 : 0;
}

ASBool ObjectSelDelete(AVDoc doc, void*) { return DeleteSelectedObjects(doc) ? 1 : 0; }

void ObjectSelCopy(AVDoc doc, void*)
{
    plugshell::Quietly([&] { CopySelectedObjects(doc); });
}

void ObjectSelShow(AVDoc, void* data) { HighlightSelection(static_cast<CVqObjectSelection*>(data), true); }

ASBool ObjectSelCut(AVDoc doc, void*)
{
    bool done = false;
    plugshell::Quietly([&] {
        if (CopySelectedObjects(doc))
            done = DeleteSelectedObjects(doc);
    });
    return done ? 1 : 0;
}

ASBool ObjectSelCanPaste(AVDoc) { return ObjectClipboardExists() ? 1 : 0; }

void ObjectSelPaste(AVDoc doc)
{
    if (doc)
        plugshell::Quietly([&] { PasteObjects(doc); });
}

}  // namespace

CVqObjectSelection::~CVqObjectSelection() = default;

CVqPageObject* CVqObjectSelection::GetAt(ASInt32 i) const
{
    if (i < 0 || i >= GetSize())
        return nullptr;
    return mEntries[static_cast<std::size_t>(i)];
}

// Refuses null and duplicates. A duplicate would stop a deletion halfway: its first pass takes the
// entry out of the page object list, and the second no longer finds it there.
bool CVqObjectSelection::Add(CVqPageObject* entry)
{
    if (!entry || FindSelected(entry) >= 0)
        return false;
    mEntries.push_back(entry);
    return true;
}

bool CVqObjectSelection::RemoveAt(ASInt32 i)
{
    if (i < 0 || i >= GetSize())
        return false;
    mEntries.erase(mEntries.begin() + i);
    return true;
}

ASInt32 CVqObjectSelection::FindSelected(const CVqPageObject* entry) const
{
    const auto it = std::find(mEntries.begin(), mEntries.end(), entry);
    return it == mEntries.end() ? -1 : static_cast<ASInt32>(it - mEntries.begin());
}

// Answers -1 when the entry was not selected and 1 when it was taken out; the others keep their
// order.
ASInt32 CVqObjectSelection::Unselect(const CVqPageObject* entry)
{
    const ASInt32 at = FindSelected(entry);
    if (at < 0)
        return -1;
    return RemoveAt(at) ? 1 : 0;
}

// Asked of the core each time, never kept: a core started again (as the
// program's tests start it) numbers its atoms anew.
ASAtom ObjectSelectionType() { return plugshell::Atom(kObjectSelectionType); }

CVqObjectSelection* GetObjectSelection(AVDoc doc)
{
    if (!doc)
        return nullptr;
    CVqObjectSelection* selection = nullptr;
    plugshell::Quietly([&] {
        // The type is compared before the cast, because the host hands out untyped data that may
        // belong to another selection server.
        if (VqAVDocGetSelectionType(doc) == ObjectSelectionType())
            selection = static_cast<CVqObjectSelection*>(VqAVDocGetSelection(doc));
    });
    return selection;
}

// Takes ownership in every case: on success the host holds the selection, on failure it is deleted
// here. The caller must not delete it, nor use it after a false answer.
bool SetObjectSelection(CVqObjectSelection* selection)
{
    if (!selection)
        return false;
    bool set = false;
    plugshell::Quietly([&] { set = VqAVDocSetSelection(selection->Doc(), ObjectSelectionType(), selection, 1) != 0; });
    if (!set)
        delete selection;
    return set;
}

// Switching on draws the outline over the page at once. Switching off draws nothing itself: it
// invalidates the box and has the page painted there again.
bool HighlightPageObject(CVqPageObject* entry, AVPageView view, bool on)
{
    ASFixedRect box{};
    if (!entry || !view || !entry->GetBox(&box))
        return false;
    bool drawn = false;
    plugshell::Quietly([&] {
        AVDevRect rect{};
        VqAVPageViewRectToDevice(view, &box, &rect);
        if (on) {
            PDColorValue red{};
            red.space = 1;
            red.value[0] = ToFixed(1.0);
            VqAVPageViewSetColor(view, &red);
            VqAVPageViewDrawRectOutline(view, &rect, 1, nullptr, 0);
        } else {
            VqAVPageViewInvalidateRect(view, &rect);
            VqAVPageViewFlushInvalidRects(view);
        }
        drawn = true;
    });
    return drawn;
}

void HighlightSelection(CVqObjectSelection* selection, bool on)
{
    if (!selection)
        return;
    AVPageView view = nullptr;
    // If this raises, view stays null and HighlightPageObject turns down each entry, so nothing is
    // drawn.
    plugshell::Quietly([&] { view = VqAVDocGetPageView(selection->Doc()); });
    for (ASInt32 i = 0; i < selection->GetSize(); ++i)
        if (CVqPageObject* entry = selection->GetAt(i))
            HighlightPageObject(entry, view, on);
}

AVSelectionServer ObjectSelectionServer() { return &gObjectServer; }

void RegisterObjectSelectionServer()
{
    // The record is cleared and completely filled before it is registered. It has static storage
    // because the host is given its address, not a local copy.
    gObjectServer = AVSelectionServerRec{};
    gObjectServer.size = sizeof(AVSelectionServerRec);
    gObjectServer.GetType = &ObjectSelGetType;
    gObjectServer.GettingSelection = &ObjectSelGetting;
    gObjectServer.LosingSelection = &ObjectSelLosing;
    gObjectServer.CanDelete = &ObjectSelCanEdit;
    gObjectServer.Delete = &ObjectSelDelete;
    gObjectServer.CanCopy = &ObjectSelCanEdit;
    gObjectServer.Copy = &ObjectSelCopy;
    gObjectServer.reserved60 = reinterpret_cast<AVRecordProc>(&ObjectSelShow);
    gObjectServer.CanCut = &ObjectSelCanEdit;
    gObjectServer.Cut = &ObjectSelCut;
    gObjectServer.CanPaste = &ObjectSelCanPaste;
    gObjectServer.Paste = &ObjectSelPaste;
    plugshell::Quietly([] { VqAVAppRegisterSelectionServer(&gObjectServer); });
}

}  // namespace v5objtool
