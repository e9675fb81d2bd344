#pragma once
// The object tool's code in the program's own windows: a CommentSession
// (the program in the test's process on a file, its page view at 72
// pixels an inch) with the plug-in's code started in the same process over
// the program's own base table, as the plug-in manager starts a module.
// The program and the plug-in code then share one binding of the tables,
// so the list, the undo steps and the edits run on the real view, undo
// manager and core. Suites using it take pictures of the whole screen, so
// they are named MainProgram*.

#include <filesystem>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVDoc.h"
#include "platform/ui/VqUiServices.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "tests/gui/CommentToolCheck.h"

namespace guitest {

// The quick access toolbar's Undo and Redo.
inline constexpr int kUndoCommand = 57643;
inline constexpr int kRedoCommand = 57644;

class ObjectToolSession : public CommentSession {
public:
    ObjectToolSession(const fs::path& home, const fs::path& file) : CommentSession(home, file)
    {
        if (!run.started)
            return;
        v5objtool::ResetPlugIn();
        // What the module's entry hands in.
        v5objtool::SetSystemClipboard(&vq::ui::GetClipboardText, &vq::ui::SetClipboardText);
        static int module;  // stands for the module: the owner of what it registers
        VqPIHandshakeRec handshake{run.ui.MainWindow(), &module, run.app.Binding().BaseTable(), nullptr, &module};
        VqPIProcsRec procs{};
        started_ = v5objtool::SetupSDK(kVqPISDKVersion, &handshake) && v5objtool::PlugInMain(&procs) &&
                   procs.init && procs.init();
    }
    ~ObjectToolSession()
    {
        v5objtool::ReleasePageObjectList();
        v5objtool::ResetPlugIn();
    }

    bool ToolReady() { return started_ && Ready(); }
    // Makes the Object Selection tool the document's, as its command does.
    bool ActivateTool()
    {
        using namespace vq::hft;
        const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString("Object Selection"));
        if (!tool)
            return false;
        VqAVDocSetActiveTool(Doc()->Handle(), tool, 1);
        return true;
    }
    // The list of a page of the active document.
    bool BuildList(ASInt32 page = 0) { return v5objtool::BuildPageObjectList(Doc()->Handle(), page); }
    // The list's top line of text (the highest baseline); null when none.
    v5objtool::CVqPageObject* TopLine()
    {
        v5objtool::CVqPageObject* top = nullptr;
        for (auto& e : v5objtool::PageObjects().entries)
            if (e->kind == v5objtool::kTextLine && (!top || e->baseline > top->baseline))
                top = e.get();
        return top;
    }
    // The first entry of a kind in the list; null when none.
    v5objtool::CVqPageObject* First(ASInt32 kind)
    {
        for (auto& e : v5objtool::PageObjects().entries)
            if (e->kind == kind)
                return e.get();
        return nullptr;
    }
    // A key of the first page's dictionary.
    CosObj PageKey(const char* key)
    {
        using namespace vq::hft;
        const PDPage page = VqPDDocAcquirePage(Doc()->GetPDDoc(), 0);
        const CosObj value = VqCosDictGet(VqPDPageGetCosObj(page), VqASAtomFromString(key));
        VqPDPageRelease(page);
        return value;
    }

private:
    bool started_ = false;
};

}  // namespace guitest
