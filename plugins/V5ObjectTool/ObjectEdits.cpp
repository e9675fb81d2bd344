/*
 * Edits the page content behind a document's selection and carries copies of page elements from
 * one page to another. Delete, reorder and drag work on entries of the shared page object list and
 * finish in one CommitPageContent call. Copy fills a private one-page document held in gClipboard,
 * saves it to a file and reads it back. Paste shifts that document's elements, adds them to the
 * view's page, writes the page itself and records its own undo step; it has to give up the page
 * object list before writing and have it built again afterwards. Failures travel as CVqException
 * and end as a false answer.
 */
#include "plugins/V5ObjectTool/ObjectEdits.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/Shared/DragRects.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/PathSelection.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// The element type of text in the content layer.
constexpr ASInt32 kTextElement = 1;
// Both page writes that involve the clipboard use these flags: the commit of its own page and the
// write of the page a paste adds to.
constexpr ASUns32 kClipboardWriteFlags = 0x160;
// A press this close to a handle of the first selected box is not a drag.
constexpr ASInt32 kDragHandleTolerance = 6;

// Nothing here gives the handles back by itself, so FreeObjectClipboard must run before the struct
// is dropped. When a commit fails after releasing the page, page and content stay null, and a
// paste then adds nothing.
struct CVqObjectClipboard {
    PDDoc doc = nullptr;
    PDPage page = nullptr;
    PDEContent content = nullptr;
    std::string path;  // the file of its last commit
};

// Null until a copy creates it and again after FreeObjectClipboard. Its mere presence is what
// ObjectClipboardExists reports, even when the copy in it failed halfway.
std::unique_ptr<CVqObjectClipboard> gClipboard;
// Only counts up and is not reset when the clipboard is freed, so a new save does not write over
// the file the open clipboard document reads from: object-clipboard-1.pdf is followed by
// object-clipboard-2.pdf.
unsigned gClipboardSaves = 0;

AVDevRect DeviceBox(AVPageView view, const ASFixedRect& box)
{
    AVDevRect d{};
    VqAVPageViewRectToDevice(view, &box, &d);
    return d;
}

// The margin is added after the conversion to device pixels, so it stays equally wide at any zoom.
// A null view is accepted because the edits also run for a document without one.
void InvalidateGrown(AVPageView view, const ASFixedRect& box, ASInt32 dx, ASInt32 dy)
{
    if (!view)
        return;
    const AVDevRect r = GrowRect(DeviceBox(view, box), dx, dy);
    VqAVPageViewInvalidateRect(view, &r);
}

// The entry's box as it is now (an image's or path's from its element).
void InvalidateEntry(AVPageView view, const CVqPageObject* entry, ASInt32 grow)
{
    ASFixedRect box{};
    if (entry->GetBox(&box))
        InvalidateGrown(view, box, grow, grow);
}

// Adds in 64 bits and clamps to the ends of the ASFixed range, because a wrapped coordinate would
// throw an object to the far side of the page. With kPasteOffset (0xA0000), 0x7FFFFFF0 gives
// 0x7FFFFFFF and not a negative number.
ASFixed ShiftFixed(ASFixed a, ASFixed b)
{
    const long long s = static_cast<long long>(a) + b;
    return static_cast<ASFixed>(std::max<long long>(std::numeric_limits<ASFixed>::min(),
                                                     std::min<long long>(std::numeric_limits<ASFixed>::max(), s)));
}

void RemoveClipboardFile(const std::string& path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

// Fills a local struct and hands it to gClipboard only when document, page and content all exist,
// so a failure leaves gClipboard as it was. An older clipboard must be freed first: assigning over
// it would lose its handles unreleased.
bool CreateObjectClipboard()
{
    auto clipboard = std::make_unique<CVqObjectClipboard>();
    try {
        clipboard->doc = VqPDDocCreate();
        clipboard->page = VqPDDocCreatePage(clipboard->doc, -1, ASFixedRect{0, 0, 0, 0});
        clipboard->content = VqPDPageAcquirePDEContent(clipboard->page, PlugInIdentity());
    } catch (const CVqException&) {
        // The page goes before the document that holds it; a handle still null was not reached
        // before the raise.
        if (clipboard->page)
            plugshell::Quietly([&] { VqPDPageRelease(clipboard->page); });
        if (clipboard->doc)
            plugshell::Quietly([&] { VqPDDocClose(clipboard->doc); });
        return false;
    }
    gClipboard = std::move(clipboard);
    return true;
}

// Saves the clipboard's page into a file of the private folder and reads
// its content back from there, so its elements no longer share anything
// with the page they came from.
bool CommitObjectClipboard()
{
    CVqObjectClipboard* c = gClipboard.get();
    if (!c || !c->page)
        return false;
    try {
        // The elements added to the content reach the page only with this write, so it has to come
        // before the content and page are released.
        if (!VqPDPageSetPDEContentWithFlags(c->page, kClipboardWriteFlags))
            VqASRaiseError(0);
        const std::string folder = vq::sys::TempDir();
        if (folder.empty())
            VqASRaiseError(0);
        // The name is joined on directly, so the folder string is taken to end in a separator.
        const std::string path = folder + "object-clipboard-" + std::to_string(++gClipboardSaves) + ".pdf";
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, plugshell::Atom("Cstring"), path.c_str(), nullptr);
        if (!name)
            VqASRaiseError(0);
        // Both handles are given back before the save and their fields cleared at once. If the
        // save raises, FreeObjectClipboard then finds null and does not release them a second
        // time.
        VqPDPageReleasePDEContent(c->page, PlugInIdentity());
        c->content = nullptr;
        VqPDPageRelease(c->page);
        c->page = nullptr;
        try {
            VqPDDocSaveWithFlags(c->doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
        } catch (...) {
            // The path name is ours on both ways out of the save, so it is released here too
            // before the exception goes on to the outer handler.
            plugshell::Quietly([&] { VqASFileSysReleasePath(nullptr, name); });
            throw;
        }
        plugshell::Quietly([&] { VqASFileSysReleasePath(nullptr, name); });
        // The saved document reads from its new file: the old one can go.
        RemoveClipboardFile(c->path);
        c->path = path;
        // The clipboard document has a single page, so index 0 is the one released above, now read
        // from the saved file.
        c->page = VqPDDocAcquirePage(c->doc, 0);
        c->content = VqPDPageAcquirePDEContent(c->page, PlugInIdentity());
        return c->content != nullptr;
    } catch (const CVqException&) {
        return false;
    }
}

// The clipboard's elements added to content at position, each moved by the
// paste offset first when a view is given (the clipboard keeps the moved
// ones, so the next paste lands further on). Answers how many were added.
ASInt32 PasteClipboardInto(AVPageView view, PDEContent target, ASInt32 position)
{
    CVqObjectClipboard* c = gClipboard.get();
    if (!c || !c->content)
        return 0;
    // Counted only after an element is in the target. When a call raises midway, the caller still
    // learns how many arrived and can select just those.
    ASInt32 added = 0;
    // Clips move with what they clip, each member once.
    std::vector<const void*> movedClips;
    // The vertical part is negative because page coordinates grow upwards: 10 units right and 10
    // down.
    const DMatrix offset{1, 0, 0, 1, ToDouble(kPasteOffset), -ToDouble(kPasteOffset)};
    try {
        const ASInt32 count = VqPDEContentGetNumElems(c->content);
        for (ASInt32 i = 0; i < count; ++i) {
            const PDEElement element = VqPDEContentGetElem(c->content, i);
            if (view) {
                // The list of moved clips lives across the whole loop, since elements may share a
                // clip. Moving a shared one again for the second element would put it 20 units
                // away while its content moved 10.
                if (const PDEClip clip = VqPDEElementGetClip(element))
                    PlaceClip(clip, offset, movedClips);
                if (VqPDEGetType(reinterpret_cast<PDEObject>(element)) == kTextElement) {
                    const auto text = reinterpret_cast<PDEText>(element);
                    // Each run of a text element has a matrix of its own, so all of them are
                    // shifted; other elements have one matrix. A run at (100, 700) lands at (110,
                    // 690), and on the next paste at (120, 680).
                    for (ASInt32 run = 0, runs = VqPDETextGetNumRuns(text); run < runs; ++run) {
                        ASFixedMatrix m{};
                        VqPDETextGetMatrix(text, kPDETextRun, run, &m);
                        m.h = ShiftFixed(m.h, kPasteOffset);
                        m.v = ShiftFixed(m.v, -kPasteOffset);
                        VqPDETextRunSetMatrix(text, run, &m);
                    }
                } else {
                    ASFixedMatrix m{};
                    VqPDEElementGetMatrix(element, &m);
                    m.h = ShiftFixed(m.h, kPasteOffset);
                    m.v = ShiftFixed(m.v, -kPasteOffset);
                    VqPDEElementSetMatrix(element, &m);
                }
                ASFixedRect box{};
                // Read after the matrices are set, so the area repainted is where the element now
                // lies. The old place needs no repaint, as nothing was taken from the target page.
                VqPDEElementGetBBox(element, &box);
                const AVDevRect d = DeviceBox(view, box);
                VqAVPageViewInvalidateRect(view, &d);
            }
            VqPDEContentAddElem(target, position, element);
            ++added;
        }
    } catch (const CVqException&) {
    }
    return added;
}

// A paste is undone as the other page edits are: otherwise the next Undo
// would put back the contents from before an earlier edit and drop the
// pasted objects with it.
void RecordPaste(const ContentUndoStep& change)
{
    // The unique_ptr keeps the step until the host has accepted it. From then on the undo history
    // owns it and frees it through ContentStepFree, so it must be let go here; a refused step is
    // deleted on return.
    auto step = std::make_unique<ContentUndoStep>(change);
    if (!VqAVDocBeginUndoGroup("Paste"))
        return;
    if (VqAVDocAddUndoClientStep(&ContentStepUndo, &ContentStepRedo, &ContentStepFree, step.get()))
        step.release();
}

AVPageView EditView(AVDoc doc) { return doc ? VqAVDocGetPageView(doc) : nullptr; }

// An empty object selection of the page takes the place of an image or
// path selection whose element is about to leave the page: the host drops
// the old selection while its element is still there to erase.
void ReplaceWithEmptySelection(AVDoc doc, ASInt32 pageNum)
{
    plugshell::Quietly([&] { SetObjectSelection(new CVqObjectSelection(doc, pageNum)); });
}

}  // namespace

// Saturates at the ASInt32 limits, so a huge rectangle does not turn inside out. Growing (10, 20,
// 50, 60) by dx 2 and dy 16 gives (8, 4, 52, 76). The amounts are widened before they are negated,
// since the smallest ASInt32 has no positive counterpart.
AVDevRect GrowRect(const AVDevRect& r, ASInt32 dx, ASInt32 dy)
{
    auto add = [](ASInt32 a, long long b) {
        const long long s = a + b;
        return static_cast<ASInt32>(std::max<long long>(std::numeric_limits<ASInt32>::min(),
                                                         std::min<long long>(std::numeric_limits<ASInt32>::max(), s)));
    };
    return AVDevRect{add(r.left, -static_cast<long long>(dx)), add(r.top, -static_cast<long long>(dy)),
                     add(r.right, dx), add(r.bottom, dy)};
}

bool ObjectClipboardExists() { return gClipboard != nullptr; }

std::string ObjectClipboardPath() { return gClipboard ? gClipboard->path : std::string(); }

// Goes from the inside out: content, page, document, and the file last, because the open document
// reads from it. Every step is tested on its own, as a failed commit can leave some handles null.
// Calling it without a clipboard does nothing.
void FreeObjectClipboard()
{
    if (!gClipboard)
        return;
    CVqObjectClipboard& c = *gClipboard;
    if (c.page && c.content)
        plugshell::Quietly([&] { VqPDPageReleasePDEContent(c.page, PlugInIdentity()); });
    if (c.page)
        plugshell::Quietly([&] { VqPDPageRelease(c.page); });
    if (c.doc)
        plugshell::Quietly([&] { VqPDDocClose(c.doc); });
    RemoveClipboardFile(c.path);
    gClipboard.reset();
}

// True means there was nothing to delete: no selection of the three kinds, or an object selection
// without entries. Every other way out answers false.
bool DeleteSelectedObjects(AVDoc doc)
{
    if (!doc)
        return false;
    CVqObjectSelection* objects = GetObjectSelection(doc);
    CVqImageSelection* image = GetImageSelection(doc);
    CVqPathSelection* path = GetPathSelection(doc);
    if (!objects && !image && !path)
        return true;
    try {
        const AVPageView view = EditView(doc);
        if (objects) {
            if (objects->GetSize() == 0)
                return true;
            auto& entries = PageObjects().entries;
            // Takes index 0 each time because removing an entry moves the rest down; a counting
            // loop would skip every second one.
            while (objects->GetSize() > 0) {
                CVqPageObject* entry = objects->GetAt(0);
                if (!entry)
                    VqASRaiseError(0);
                // Must come before Remove, as the box of an image or path is read from its
                // element.
                InvalidateEntry(view, entry, 2);
                // Looked up before the element is removed, so an entry that is not in the list
                // raises while its element is still on the page.
                const ASInt32 index = FindPageObject(entry);
                if (index < 0)
                    VqASRaiseError(0);
                if (!entry->Remove())
                    VqASRaiseError(0);
                // The selection drops its pointer before the list gives up the entry, so it does
                // not hold on to one that is gone.
                objects->RemoveAt(0);
                entries.erase(entries.begin() + index);
            }
        } else {
            // Entry and page number are copied out now, because ReplaceWithEmptySelection makes
            // the host drop the selection. After that call, image and path may be compared with
            // null but not followed.
            CVqPageObject* entry = image ? image->entry : path->entry;
            const ASInt32 pageNum = image ? image->pageNum : path->pageNum;
            if (!entry || FindPageObject(entry) < 0)
                VqASRaiseError(0);
            ASFixedRect box{};
            entry->GetBox(&box);
            ReplaceWithEmptySelection(doc, pageNum);
            if (!entry->Remove())
                VqASRaiseError(0);
            // Nothing may find the entry of the removed element again.
            auto& entries = PageObjects().entries;
            entries.erase(entries.begin() + FindPageObject(entry));
            if (image)
                InvalidateGrown(view, box, 16, 16);
            else
                InvalidateGrown(view, box, 2, 16);
        }
        // One commit after all removals makes them a single undo group.
        CommitPageContent("Delete Objects");
        if (view)
            VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
    return false;
}

bool ChangeObjectOrder(AVDoc doc, ASInt32 position)
{
    if (!doc)
        return false;
    CVqObjectSelection* objects = GetObjectSelection(doc);
    if (!objects)
        return true;
    try {
        const AVPageView view = EditView(doc);
        bool result = true;
        // Selection order decides the result: with A and B selected, sending to the back leaves B
        // behind A, and bringing to the front leaves B above A.
        for (ASInt32 i = 0; i < objects->GetSize(); ++i) {
            CVqPageObject* entry = objects->GetAt(i);
            if (!entry)
                VqASRaiseError(0);
            InvalidateEntry(view, entry, 2);
            // Reorder stands before the && so that it still runs for the remaining entries after
            // one has failed.
            result = entry->Reorder(PageObjects().content, position) && result;
        }
        CommitPageContent("Change order");
        if (view)
            VqAVPageViewFlushInvalidRects(view);
        return result;
    } catch (const CVqException&) {
        return false;
    }
}

bool CopySelectedObjects(AVDoc doc)
{
    if (!doc)
        return false;
    CVqObjectSelection* objects = GetObjectSelection(doc);
    CVqImageSelection* image = GetImageSelection(doc);
    CVqPathSelection* path = GetPathSelection(doc);
    if (!objects && !image && !path)
        return true;
    // The old clipboard goes before the new one is filled, so a copy that fails does not leave the
    // earlier objects to be pasted by mistake.
    FreeObjectClipboard();
    if (!CreateObjectClipboard())
        return false;
    try {
        bool result = true;
        const CosDoc into = VqPDDocGetCosDoc(gClipboard->doc);
        if (objects) {
            for (ASInt32 i = 0; i < objects->GetSize(); ++i) {
                CVqPageObject* entry = objects->GetAt(i);
                if (!entry)
                    VqASRaiseError(0);
                result = entry->CopyTo(gClipboard->content, into) && result;
            }
        } else if (image && image->entry) {
            result = image->entry->CopyTo(gClipboard->content, into);
        } else if (path && path->entry) {
            result = path->entry->CopyTo(gClipboard->content, into);
        } else {
            result = false;
        }
        // The commit stands first and runs even when some entry could not be copied, so the others
        // can still be pasted. The answer is then false, which keeps a cut from deleting objects
        // that have no copy.
        return CommitObjectClipboard() && result;
    } catch (const CVqException&) {
        return false;
    }
}

bool CutSelectedObjects(AVDoc doc)
{
    if (!CopySelectedObjects(doc))
        return false;
    return DeleteSelectedObjects(doc);
}

bool PasteObjects(AVDoc doc)
{
    if (!doc || !gClipboard)
        return false;
    try {
        const PDDoc pd = VqAVDocGetPDDoc(doc);
        const AVPageView view = VqAVDocGetPageView(doc);
        const ASInt32 pageNum = view ? VqAVPageViewGetPageNum(view) : 0;
        // The list gives its content back first: the page is read again
        // from what the paste writes, and shares no element with the
        // clipboard.
        ReleasePageObjectList();
        ASInt32 added = 0;
        {
            const PDPage page = VqPDDocAcquirePage(pd, pageNum);
            PDEContent content = nullptr;
            try {
                content = VqPDPageAcquirePDEContent(page, PlugInIdentity());
                added = PasteClipboardInto(view, content, kToFront);
                const CosObj dict = VqPDPageGetCosObj(page);
                // The undo step needs the page's Contents and Resources from both sides of the
                // write: these two are read before it, the other pair after it.
                const CosObj contentsBefore = VqCosDictGet(dict, plugshell::Atom("Contents"));
                const CosObj resourcesBefore = VqCosDictGet(dict, plugshell::Atom("Resources"));
                if (!VqPDPageSetPDEContentWithFlags(page, kClipboardWriteFlags))
                    VqASRaiseError(0);
                RecordPaste(ContentUndoStep{dict, contentsBefore, resourcesBefore,
                                            VqCosDictGet(dict, plugshell::Atom("Contents")),
                                            VqCosDictGet(dict, plugshell::Atom("Resources"))});
            } catch (...) {
                if (content)
                    plugshell::Quietly([&] { VqPDPageReleasePDEContent(page, PlugInIdentity()); });
                plugshell::Quietly([&] { VqPDPageRelease(page); });
                throw;
            }
            VqPDPageReleasePDEContent(page, PlugInIdentity());
            VqPDPageNotifyContentsDidChange(page);
            VqPDPageRelease(page);
        }
        VqAVDocClearSelection(doc, 1);
        if (!PageObjects().Built() && !BuildPageObjectList(doc, pageNum)) {
            VqAVAlertNote("Cannot initialize Object tool for this document");
            plugshell::Quietly([&] { VqAVDocSetActiveTool(doc, VqAVAppGetDefaultTool(), 1); });
            return false;
        }
        auto* selection = new CVqObjectSelection(doc, pageNum);
        CVqObjectSelection* held = selection;
        // From here the host owns the selection, or it has already been deleted on failure, so it
        // is not deleted here. It is set while empty and filled afterwards through held.
        if (!SetObjectSelection(selection))
            return false;
        for (ASInt32 i = 0; i < added; ++i) {
            // The paste put its elements at the front of the page, which is the end of its
            // content, so they are looked for from the end: with three added, positions 0, 1 and 2
            // counted backwards.
            CVqPageObject* entry = PageObjectFromEnd(i);
            if (!entry)
                continue;
            if ((entry->kind == kImageObject || entry->kind == kPathObject) && entry->element)
                VqPDEElementGetBBox(entry->element, &entry->box);
            if (held->Add(entry))
                HighlightPageObject(entry, view, true);
        }
        if (view)
            VqAVPageViewFlushInvalidRects(view);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool DragSelectedObjects(AVPageView view, ASInt32 x, ASInt32 y)
{
    if (!view)
        return false;
    try {
        const AVDoc doc = VqAVPageViewGetAVDoc(view);
        CVqObjectSelection* objects = GetObjectSelection(doc);
        if (!objects || objects->GetSize() == 0)
            return false;
        // All boxes are read before the mouse is tracked, so an unreadable one ends the drag
        // before any object has moved.
        std::vector<ASFixedRect> rects;
        for (ASInt32 i = 0; i < objects->GetSize(); ++i) {
            CVqPageObject* entry = objects->GetAt(i);
            ASFixedRect box{};
            if (!entry || !entry->GetBox(&box))
                VqASRaiseError(0);
            rects.push_back(box);
        }
        if (plugshell::HitTestRectHandles(DeviceBox(view, rects[0]), x, y, kDragHandleTolerance) > 0)
            return false;
        const plugshell::RectDrag drag = plugshell::TrackDragRects(view, x, y, rects);
        // A press that moves nothing leaves the page, and the history, as
        // they were.
        const bool moved = drag.dx != 0 || drag.dy != 0;
        if (!moved)
            return false;
        for (ASInt32 i = 0; i < objects->GetSize(); ++i) {
            CVqPageObject* entry = objects->GetAt(i);
            // The area is invalidated on both sides of the move: first where the object was, to
            // erase it, then where it now is.
            InvalidateEntry(view, entry, 2);
            entry->Move(drag.dx, drag.dy);
            InvalidateEntry(view, entry, 2);
        }
        CommitPageContent("Drag Objects");
        VqAVPageViewFlushInvalidRects(view);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

}  // namespace v5objtool
