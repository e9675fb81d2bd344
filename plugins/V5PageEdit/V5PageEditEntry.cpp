// The two names the plug-in exports.

#include <wx/panel.h>

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageCrop.h"
#include "plugins/V5PageEdit/PageCropUi.h"
#include "plugins/V5PageEdit/PageDialogsUi.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "plugins/V5PageEdit/SplitCommand.h"
#include "plugins/V5PageEdit/SplitDialogUi.h"

namespace {

// The pages pane's window: an empty panel until the pane shows pages; the
// navigation bar takes it over and it goes with the frame. A host without
// the toolkit running has no window to give it.
void* MakePaneWindow(void* parent, const char* caption)
{
    if (!plugshell::CanMakeWindow(parent))
        return nullptr;
    auto* panel = new wxPanel(static_cast<wxWindow*>(parent), wxID_ANY, wxDefaultPosition, wxSize(200, 400));
    panel->SetName(wxString::FromUTF8(caption));
    return panel;
}

void DestroyPaneWindow(void*) {}

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    pageedit::SetPaneWindowMaker(&MakePaneWindow, &DestroyPaneWindow);
    pageedit::SetDeleteDialog(&pageedit::RunDeleteDialog);
    pageedit::SetRotateDialog(&pageedit::RunRotateDialog);
    pageedit::SetExtractDialog(&pageedit::RunExtractDialog);
    pageedit::SetInsertDialog(&pageedit::RunInsertDialog);
    pageedit::SetReplaceDialog(&pageedit::RunReplaceDialog);
    pageedit::SetSplitDialog(&pageedit::RunSplitDialog);
    pageedit::SetCropDialog(&pageedit::RunCropDialog);
    return pageedit::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, pageedit::PlugInMain)
