#pragma once
// The selection server shared by the image and the path selections: one
// object of the page object list shown with handles, drawn again after
// every paint while it is the document's selection and deleted by the
// server when it is dropped. Delete, copy, cut and paste go to the object
// edits, which read the selection back from the document.
//
// Selection needs members doc, pageNum and Draw(bool on).

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/PageObjects.h"

namespace v5objtool {

template <class Selection, const char* const* TypeName, ASInt32 Kind>
struct HandleSelectionServer {
    // Asked of the core each time: a core started again numbers its atoms anew.
    static ASAtom Type() { return plugshell::Atom(*TypeName); }

    static Selection* Get(AVDoc doc)
    {
        if (!doc)
            return nullptr;
        Selection* selection = nullptr;
        plugshell::Quietly([&] {
            if (vq::hft::VqAVDocGetSelectionType(doc) == Type())
                selection = static_cast<Selection*>(vq::hft::VqAVDocGetSelection(doc));
        });
        return selection;
    }

    // A new selection of the entry made the document's (highlighted); null
    // (nothing made) for an entry of another kind or when the host refuses.
    static Selection* Select(AVDoc doc, ASInt32 pageNum, CVqPageObject* entry)
    {
        if (!doc || !entry || entry->kind != Kind)
            return nullptr;
        auto* selection = new Selection(doc, pageNum, entry);
        bool set = false;
        plugshell::Quietly([&] { set = vq::hft::VqAVDocSetSelection(doc, Type(), selection, 1) != 0; });
        if (!set) {
            delete selection;
            return nullptr;
        }
        return selection;
    }

    static AVSelectionServer Server() { return &record; }

    static void Register()
    {
        record = AVSelectionServerRec{};
        record.size = sizeof(AVSelectionServerRec);
        record.GetType = &Type;
        record.GettingSelection = &Getting;
        record.LosingSelection = &Losing;
        record.CanDelete = &CanEdit;
        record.Delete = &Delete;
        record.CanCopy = &CanEdit;
        record.Copy = &Copy;
        record.reserved60 = reinterpret_cast<AVRecordProc>(&Show);
        record.CanCut = &CanEdit;
        record.Cut = &Cut;
        record.CanPaste = &CanPaste;
        record.Paste = &Paste;
        plugshell::Quietly([] { vq::hft::VqAVAppRegisterSelectionServer(&record); });
    }

private:
    static inline AVSelectionServerRec record{};

    static void DrawAfterPaint(AVPageView view, void*, void* data)
    {
        auto* selection = static_cast<Selection*>(data);
        plugshell::Quietly([&] {
            if (selection && vq::hft::VqAVPageViewGetAVDoc(view) == selection->doc &&
                vq::hft::VqAVPageViewGetPageNum(view) == selection->pageNum)
                selection->Draw(true);
        });
    }
    static void Getting(AVDoc, void* data, ASBool highlight)
    {
        auto* selection = static_cast<Selection*>(data);
        if (highlight && selection)
            selection->Draw(true);
        plugshell::Quietly([&] { vq::hft::VqAVAppRegisterForPageViewDrawing(&DrawAfterPaint, data); });
    }
    static void Losing(AVDoc doc, void* data, ASBool highlight)
    {
        auto* selection = static_cast<Selection*>(data);
        plugshell::Quietly([&] {
            const AVPageView view = doc ? vq::hft::VqAVDocGetPageView(doc) : nullptr;
            if (highlight && selection && view && vq::hft::VqAVPageViewGetPageNum(view) == selection->pageNum)
                selection->Draw(false);
        });
        plugshell::Quietly([] { vq::hft::VqAVAppUnregisterForPageViewDrawing(&DrawAfterPaint); });
        delete selection;
    }
    static ASBool CanEdit(AVDoc, void* data) { return data ? 1 : 0; }
    static ASBool Delete(AVDoc doc, void*) { return DeleteSelectedObjects(doc) ? 1 : 0; }
    static void Copy(AVDoc doc, void*)
    {
        plugshell::Quietly([&] { CopySelectedObjects(doc); });
    }
    static void Show(AVDoc, void* data)
    {
        if (data)
            static_cast<Selection*>(data)->Draw(true);
    }
    static ASBool Cut(AVDoc doc, void*)
    {
        bool done = false;
        plugshell::Quietly([&] { done = CutSelectedObjects(doc); });
        return done ? 1 : 0;
    }
    static ASBool CanPaste(AVDoc) { return ObjectClipboardExists() ? 1 : 0; }
    static void Paste(AVDoc doc)
    {
        if (doc)
            plugshell::Quietly([&] { PasteObjects(doc); });
    }
};

}  // namespace v5objtool
