#include "plugins/V5ObjectTool/TextSelectionServer.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/TextEdit.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

constexpr ASUns32 kCaretBlinkMs = 500;
// The core's notification that a document is about to be written.
constexpr ASInt32 kDocWillSave = 18;

AVSelectionServerRec gTextServer;
ASAtom gTextSelectionAtom = ASAtomNull;

CVqTextSelection* EditOf(void* data) { return static_cast<CVqTextSelection*>(data); }

// While an edit is open its line is out of the page and its text lives in
// objects a save does not keep (a full save reads the file it wrote
// afresh): the edit ends first, so the file holds the line as typed.
void TextSelDocWillSave(PDDoc doc, void* selection)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit || !doc)
        return;
    plugshell::Quietly([&] {
        const AVDoc av = edit->Doc();
        if (VqAVDocGetPDDoc(av) == doc && GetTextSelection(av) == edit)
            VqAVDocClearSelection(av, 1);
    });
}

VqAVNotificationProc WillSaveProc() { return reinterpret_cast<VqAVNotificationProc>(&TextSelDocWillSave); }

}  // namespace

void RegisterTextEditServer()
{
    gTextServer = AVSelectionServerRec{};
    gTextServer.size = sizeof(AVSelectionServerRec);
    gTextServer.GetType = &TextSelGetType;
    gTextServer.GettingSelection = &TextSelGaining;
    gTextServer.LosingSelection = &TextSelLosing;
    gTextServer.CanDelete = &TextSelCanDelete;
    gTextServer.Delete = &TextSelDelete;
    gTextServer.CanCopy = &TextSelCanCopy;
    gTextServer.Copy = &TextSelCopy;
    gTextServer.CanCut = &TextSelCanCut;
    gTextServer.Cut = &TextSelCut;
    gTextServer.CanPaste = &TextSelCanPaste;
    gTextServer.Paste = &TextSelPaste;
    gTextServer.CanSelectAll = &TextSelCanSelectAll;
    gTextServer.SelectAll = &TextSelSelectAll;
    // Position 15: show the selection.
    gTextServer.reserved60 = reinterpret_cast<AVRecordProc>(&TextSelShow);
    gTextSelectionAtom = VqASAtomFromString(kTextSelectionType);
    VqAVAppRegisterSelectionServer(&gTextServer);
}

void ResetTextEditServer()
{
    gTextServer = AVSelectionServerRec{};
    gTextSelectionAtom = ASAtomNull;
    SetEditClipboardWriter(nullptr);
}

ASAtom TextSelGetType()
{
    if (gTextSelectionAtom == ASAtomNull)
        gTextSelectionAtom = VqASAtomFromString(kTextSelectionType);
    return gTextSelectionAtom;
}

void TextSelGaining(AVDoc, void* selection, ASBool highlight)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit)
        return;
    // Registered first: drawing the edit may paint the view at once, and
    // that paint must draw the edit again over the page.
    plugshell::Quietly([&] { VqAVAppRegisterForPageViewDrawing(&TextSelDrawHook, edit); });
    if (highlight)
        edit->DrawSelection(true);
    plugshell::Quietly([&] { VqAVAppRegisterTimerProc(&TextSelBlinkCaret, edit, kCaretBlinkMs); });
    plugshell::Quietly([&] { VqAVAppRegisterNotification(kDocWillSave, PlugInIdentity(), WillSaveProc(), edit); });
}

void TextSelLosing(AVDoc doc, void* selection, ASBool highlight)
{
    CVqTextSelection* edit = EditOf(selection);
    plugshell::Quietly([&] { VqAVAppUnregisterTimerProc(&TextSelBlinkCaret, edit); });
    plugshell::Quietly([&] { VqAVAppUnregisterNotification(kDocWillSave, PlugInIdentity(), WillSaveProc(), edit); });
    // The drawing hook goes first: taking the highlight away repaints the
    // view at once, and the hook would draw the edit there again.
    plugshell::Quietly([] { VqAVAppUnregisterForPageViewDrawing(&TextSelDrawHook); });
    if (edit && highlight) {
        plugshell::Quietly([&] {
            const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
            if (view && VqAVPageViewGetPageNum(view) == edit->PageNum())
                edit->DrawSelection(false);
        });
    }
    // Its end writes the text back into the page.
    delete edit;
}

ASBool TextSelCanDelete(AVDoc, void* selection)
{
    const CVqTextSelection* edit = EditOf(selection);
    return edit && edit->RangeLength() > 0 ? 1 : 0;
}

ASBool TextSelDelete(AVDoc, void* selection)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit)
        return 0;
    ASInt32 start = 0, end = 0;
    edit->GetRange(&start, &end);
    if (end > start)
        edit->DeleteText(start, end - start);
    return 1;
}

ASBool TextSelCanCopy(AVDoc, void* selection)
{
    const CVqTextSelection* edit = EditOf(selection);
    return edit && edit->RangeLength() > 0 ? 1 : 0;
}

void TextSelCopy(AVDoc, void* selection)
{
    const CVqTextSelection* edit = EditOf(selection);
    if (!edit)
        return;
    ASInt32 start = 0, end = 0;
    edit->GetRange(&start, &end);
    edit->CopyTextToClipboard(start, end - start);
}

ASBool TextSelCanCut(AVDoc doc, void* selection)
{
    const CVqTextSelection* edit = EditOf(selection);
    return edit && edit->RangeLength() > 0 && EditableTextDoc() == doc ? 1 : 0;
}

ASBool TextSelCut(AVDoc doc, void* selection)
{
    if (!TextSelCanCut(doc, selection))
        return 0;
    CutTextExecute(nullptr);
    return 1;
}

ASBool TextSelCanPaste(AVDoc doc) { return doc && EditableTextDoc() == doc ? 1 : 0; }

void TextSelPaste(AVDoc doc)
{
    if (TextSelCanPaste(doc))
        PasteTextExecute(nullptr);
}

ASBool TextSelCanSelectAll(AVDoc, void* selection) { return EditOf(selection) ? 1 : 0; }

ASBool TextSelSelectAll(AVDoc, void* selection)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit)
        return 0;
    edit->SelectAll();
    return 1;
}

void TextSelShow(AVDoc, void* selection)
{
    if (CVqTextSelection* edit = EditOf(selection))
        edit->DrawSelection(true);
}

void TextSelDrawHook(AVPageView view, void*, void* selection)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit || !view)
        return;
    plugshell::Quietly([&] {
        if (VqAVPageViewGetAVDoc(view) == edit->Doc() && VqAVPageViewGetPageNum(view) == edit->PageNum())
            edit->DrawSelection(true);
    });
}

void TextSelBlinkCaret(void* selection)
{
    CVqTextSelection* edit = EditOf(selection);
    if (!edit || edit->RangeLength() > 0 || edit->Quads().size() != 1)
        return;
    edit->BlinkCaret();
}

CVqTextSelection* BeginTextEdit(AVDoc doc, ASInt32 pageNum, CVqPageObject* line, ASInt32 caret)
{
    auto* edit = new CVqTextSelection(doc, pageNum, line);
    if (!edit->IsValid()) {
        delete edit;
        return nullptr;
    }
    try {
        VqAVDocSetSelection(doc, TextSelGetType(), edit, 1);
    } catch (const CVqException&) {
        // Whether the host took it is unknown; it is the host's only if it is the selection now.
        if (GetTextSelection(doc) != edit)
            delete edit;
        return nullptr;
    }
    edit->SetSelection(caret, caret, -1, false);
    return edit;
}

}  // namespace v5objtool
