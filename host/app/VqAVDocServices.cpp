// The viewer table's services of documents: the active document and tool,
// opening, finding and closing documents, selection, actions, the undo
// history and the progress monitor of the active document, the command
// names, and the system services of cursors, keys and mouse. Document
// handles are checked against the open documents before anything reads
// through them; a bad one raises 0x40060003.

#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVPageView.h"

namespace {

// Does the same as App() in VqAVAppServices.cpp but under another name, since sources compiled
// into one unit share their anonymous namespace and a second App() would clash.
CVqAVApp& DocApp()
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app)
        VqAVRaise(kVqErrInternalError);
    return *app;
}

// Looks the handle up among the open documents instead of casting it, so a stale handle raises and
// is not followed. Keep the reference only for the current call, as the document may be closed
// later.
CVqAVDoc& Doc(AVDoc handle)
{
    CVqAVDoc* doc = DocApp().DocTemplate().Find(handle);
    if (!doc)
        VqAVRaise(kVqErrViewerBadRecord);
    return *doc;
}

// The undo history of the active document, null without one.
CVqAVUndoManager* ActiveUndo()
{
    // Without an active document the undo services below return 0 and do not raise.
    CVqAVDoc* doc = DocApp().ActiveDocument();
    return doc ? &doc->GetUndoManager() : nullptr;
}

// Whether page is a page of the active document's core document.
bool OfActiveDoc(PDPage page)
{
    // Keeps steps for a page of some other document out of the active document's history.
    CVqAVDoc* doc = DocApp().ActiveDocument();
    return doc && page && vq::hft::VqPDPageGetDoc(page) == doc->GetPDDoc();
}

}  // namespace

AVDoc VqAVAppGetActiveDoc()
{
    return VqAVService([&]() -> AVDoc {
        CVqAVDoc* doc = DocApp().ActiveDocument();
        return doc ? doc->Handle() : nullptr;
    });
}

ASProgressMonitor VqAVAppGetDocProgressMonitor(void** clientData)
{
    return VqAVService([&] { return DocApp().DocProgressMonitor(clientData); });
}

AVTool VqAVAppGetActiveTool()
{
    return VqAVService([&]() -> AVTool {
        CVqAVDoc* doc = DocApp().ActiveDocument();
        return doc ? doc->GetActiveTool() : nullptr;
    });
}

AVTool VqAVAppGetLastActiveTool()
{
    return VqAVService([&]() -> AVTool {
        CVqAVDoc* doc = DocApp().ActiveDocument();
        return doc ? doc->GetPrevTool() : nullptr;
    });
}

ASBool VqAVDocClose(AVDoc handle)
{
    return VqAVService([&]() -> ASBool {
        // Uses Find and not Doc(), so an unknown handle gives false where the other document
        // services raise.
        CVqAVDoc* doc = DocApp().DocTemplate().Find(handle);
        if (!doc)
            return false;
        // CloseDocument's outcome is not looked at: true means the handle was known and the close
        // was asked for.
        DocApp().DocTemplate().CloseDocument(*doc);
        return true;
    });
}

PDDoc VqAVDocGetPDDoc(AVDoc doc)
{
    return VqAVService([&] { return Doc(doc).GetPDDoc(); });
}

AVPageView VqAVDocGetPageView(AVDoc doc)
{
    return VqAVService([&]() -> AVPageView {
        // A document may have no page view, which gives null; a bad handle still raises.
        CVqAVPageView* view = Doc(doc).GetPageView();
        return view ? view->Handle() : nullptr;
    });
}

ASAtom VqAVDocGetSelectionType(AVDoc doc)
{
    return VqAVService([&] { return Doc(doc).GetSelectionType(); });
}

void* VqAVDocGetSelection(AVDoc doc)
{
    return VqAVService([&] { return Doc(doc).GetSelection(); });
}

ASBool VqAVDocSetSelection(AVDoc doc, ASAtom type, void* data, ASBool highlight)
{
    return VqAVService([&] { return Doc(doc).SetSelection(type, data, highlight); });
}

ASBool VqAVDocClearSelection(AVDoc doc, ASBool highlight)
{
    return VqAVService([&] { return Doc(doc).ClearSelection(highlight); });
}

void VqAVDocPerformAction(AVDoc doc, CosObj action)
{
    VqAVService([&] { Doc(doc).PerformAction(action); });
}

ASUns16 VqAVSysGetModifiers()
{
    return VqAVService([&] { return ModifierMask(DocApp().Ui().ModifierKeys()); });
}

ASBool VqAVSysMouseIsStillDown()
{
    // Either the main or the middle button counts, so a drag made with the middle button also goes
    // on until release.
    return VqAVService([&]() -> ASBool { return DocApp().Ui().MouseIsDown() || DocApp().Ui().MiddleButtonIsDown(); });
}

// The argument is ignored: every value gives the same beep.
void VqAVSysBeep(ASInt32)
{
    VqAVService([&] { DocApp().Ui().Beep(); });
}

AVCursor VqAVSysGetStandardCursor(ASInt32 cursorId)
{
    return VqAVService([&]() -> AVCursor {
        const AVCursorSpec spec = StandardCursorSpec(cursorId);
        // A number without a standard shape gives null, and the user interface is not asked for a
        // cursor.
        return spec.shape == AVCursorShape::None ? nullptr : DocApp().Ui().Cursor(spec);
    });
}

AVCursor VqAVSysSetCursor(AVCursor cursor)
{
    return VqAVService([&]() -> AVCursor {
        CVqAVAppUi& ui = DocApp().Ui();
        AVCursor current = ui.CurrentCursor();
        // Null or the cursor already in use changes nothing and returns the current one, so
        // passing null works as a query.
        if (!cursor || cursor == current)
            return current;
        return ui.SetCursor(cursor);
    });
}

AVCursor VqAVSysCursorFromImage(const ASUns8* rgba, ASInt32 width, ASInt32 height, ASInt32 hotX, ASInt32 hotY)
{
    return VqAVService([&] { return DocApp().Ui().CursorFromImage(rgba, width, height, hotX, hotY); });
}

void VqAVSysReleaseCursor(AVCursor cursor)
{
    VqAVService([&] { DocApp().Ui().ReleaseCursor(cursor); });
}

AVCursor VqAVSysGetCursor()
{
    return VqAVService([&] { return DocApp().Ui().CurrentCursor(); });
}

AVDoc VqAVDocFromPDDoc(PDDoc pdDoc)
{
    return VqAVService([&]() -> AVDoc {
        // The callback captures nothing, so the wanted document and the result travel through its
        // data pointer.
        struct Walk {
            PDDoc wanted;
            AVDoc found;
        } walk{pdDoc, nullptr};
        // Null is answered before the walk, where it could match a viewer that has no core
        // document.
        if (!pdDoc)
            return nullptr;
        DocApp().EnumDocs(
            [](AVDoc doc, void* data) -> ASBool {
                auto* w = static_cast<Walk*>(data);
                // The handle is looked up again during the walk, and one that is no longer found
                // is passed over.
                CVqAVDoc* d = CVqAVApp::Current()->DocTemplate().Find(doc);
                // Returning false asks the walk to stop at the first match; true lets it go on.
                if (d && d->GetPDDoc() == w->wanted) {
                    w->found = doc;
                    return false;
                }
                return true;
            },
            &walk);
        return walk.found;
    });
}

AVDoc VqAVDocOpenFromFile(VqASPathName path, VqASFileSys fileSys, void*)
{
    return VqAVService([&]() -> AVDoc {
        if (!path)
            VqAVRaise(kVqErrViewerBadRecord);
        char* display = vq::hft::VqASFileSysDisplayStringFromPath(fileSys, path);
        // The text must be copied before the buffer is freed below. A path without a display
        // string is opened as an empty name.
        const std::string text = display ? display : "";
        if (display)
            vq::hft::VqASMemFree(display);
        return DocApp().OpenDocumentFile(text);
    });
}

// Opening always goes by file path, so pdDoc is set as the pending document for the open to take
// up. A null pdDoc raises, but failures inside the try block give null.
AVDoc VqAVDocOpenFromPDDoc(PDDoc pdDoc, void*)
{
    return VqAVService([&]() -> AVDoc {
        if (!pdDoc)
            VqAVRaise(kVqErrViewerBadRecord);
        // A core document that is shown already keeps its one viewer.
        if (AVDoc shown = VqAVDocFromPDDoc(pdDoc))
            return shown;
        CVqAVApp& app = DocApp();
        CVqAVDocTemplate& docs = app.DocTemplate();
        VqASPathName path = nullptr;
        bool temporary = false;
        AVDoc opened = nullptr;
        try {
            // A document that came from a file is opened under that file's path; one without a
            // file is first saved to a temporary path, so that there is something to open.
            if (VqASFile file = vq::hft::VqPDDocGetFile(pdDoc)) {
                path = vq::hft::VqASFileAcquirePathName(file);
            } else {
                path = AVSysNewUntitledTempPath();
                if (!path)
                    VqAVRaise(kVqErrInternalError);
                vq::hft::VqPDDocSaveWithFlags(pdDoc, 1, path, nullptr, nullptr, nullptr);
                // Set only after the save has returned, so a failed save does not count as a
                // temporary file.
                temporary = true;
            }
            // Must come before the open below, which is where the pending document is taken up.
            docs.SetPendingPDDoc(pdDoc);
            opened = VqAVDocOpenFromFile(path, nullptr, nullptr);
            CVqAVDoc* doc = docs.Find(opened);
            // A viewer already open on the same file did not take pdDoc.
            if (doc && doc->GetPDDoc() != pdDoc)
                opened = nullptr;
            else if (doc && temporary)
                doc->SetTemporary(true);
        } catch (...) {
            // Swallowing the failure here lets the cleanup below run on both ways out of the try
            // block.
            opened = nullptr;
        }
        // Cleared after success and failure alike; left set, pdDoc could be taken up by a later,
        // unrelated open.
        docs.SetPendingPDDoc(nullptr);
        if (path) {
            // A failed release must not raise, or the caller would lose the document that has just
            // been opened.
            try {
                vq::hft::VqASFileSysReleasePath(nullptr, path);
            } catch (...) {
            }
        }
        return opened;
    });
}

AVTool VqAVDocGetActiveTool(AVDoc doc)
{
    return VqAVService([&] { return Doc(doc).GetActiveTool(); });
}

ASBool VqAVDocSetActiveTool(AVDoc doc, AVTool tool, ASBool persistent)
{
    return VqAVService([&] { return Doc(doc).SetActiveTool(tool, persistent); });
}

// This and the next function give fixed answers and need neither an application nor a document.
void* VqAVAppGetFrameNull() { return nullptr; }

ASInt32 VqAVAppGetZero() { return 0; }

ASCab VqAVDocGetPropertyCab(AVDoc doc)
{
    return VqAVService([&] { return Doc(doc).GetPropertyCab(); });
}

ASInt32 VqAVAppGetCommandIdByName(ASAtom name)
{
    return VqAVService([&]() -> ASInt32 {
        // The null atom is answered before its name is asked for, with -1 as the command number.
        if (name == ASAtomNull)
            return -1;
        const std::string text = vq::hft::VqASAtomGetString(name);
        return CVqAVApp::CommandIdByName(text.c_str());
    });
}

// Without an active document the request is dropped silently, here and in
// VqAVDocProgressSetInfiniteMode.
void VqAVDocProgressSetState(ASBool textOnly)
{
    VqAVService([&] {
        if (CVqAVDoc* doc = DocApp().ActiveDocument())
            doc->GetProgressBar().SetTextOnly(textOnly != 0);
    });
}

void VqAVDocProgressSetInfiniteMode(ASBool infinite)
{
    VqAVService([&] {
        if (CVqAVDoc* doc = DocApp().ActiveDocument())
            doc->GetProgressBar().SetInfinite(infinite != 0);
    });
}

ASBool VqAVDocBeginUndoGroup(const char* title)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        return undo ? undo->BeginGroup(title) : 0;
    });
}

ASBool VqAVDocCancelUndoGroup()
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        return undo ? undo->CancelGroup() : 0;
    });
}

ASBool VqAVDocAddUndoCosEntryStep(CosObj container, ASInt32 index, CosObj value)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        return undo ? undo->AddCosEntryStep(container, index, value) : 0;
    });
}

ASBool VqAVDocAddUndoCosDictEntryStep(CosObj container, ASAtom key, CosObj value)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        return undo ? undo->AddCosDictEntryStep(container, key, value) : 0;
    });
}

// With no active document nothing is stored and free is not called here, so clientData stays the
// caller's to release.
ASBool VqAVDocAddUndoClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* clientData)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* manager = ActiveUndo();
        return manager ? manager->AddClientStep(undo, redo, free, clientData) : 0;
    });
}

ASBool VqAVDocAddUndoStepV(PDPage page, const char* category, const char* name, CosObj resource)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        // A step for another document's page is refused with 0, so check the result before relying
        // on undo.
        if (!undo || !OfActiveDoc(page))
            return 0;
        // The step is given the page's Cos object and not the PDPage handle, as in the annotation
        // steps below.
        return undo->AddResourceStep(vq::hft::VqPDPageGetCosObj(page), category, name, resource);
    });
}

ASBool VqAVDocAddUndoPageStep(PDPage page, ASInt32 index, CosObj annot)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        if (!undo || !OfActiveDoc(page))
            return 0;
        // The index comes last here, unlike in this function's own parameters; keep the order when
        // editing.
        return undo->AddAnnotAddedStep(vq::hft::VqPDPageGetCosObj(page), vq::hft::VqPDAnnotGetCosObj(annot), index);
    });
}

ASBool VqAVDocAddUndoAnnotRemovedStep(PDPage page, CosObj annot)
{
    return VqAVService([&]() -> ASBool {
        CVqAVUndoManager* undo = ActiveUndo();
        if (!undo || !OfActiveDoc(page))
            return 0;
        return undo->AddAnnotRemovedStep(vq::hft::VqPDPageGetCosObj(page), annot);
    });
}

// Takes a whole document where the steps above take a page, so pdDoc is compared directly with the
// active document's core document.
ASBool VqAVDocAddUndoDocStep(PDDoc pdDoc, ASInt32 pageIndex)
{
    return VqAVService([&]() -> ASBool {
        CVqAVDoc* doc = DocApp().ActiveDocument();
        // The null test on pdDoc matters by itself: null could otherwise equal the core document
        // of a viewer that has none.
        if (!doc || !pdDoc || pdDoc != doc->GetPDDoc())
            return 0;
        return doc->GetUndoManager().AddPageDeletedStep(pdDoc, pageIndex);
    });
}
