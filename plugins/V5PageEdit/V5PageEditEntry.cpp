// The two names the plug-in exports. Nothing may leave them as a C++
// exception: the host calls them across the module boundary.

#include <wx/app.h>
#include <wx/panel.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5PageEdit/PageCommands.h"
#include "plugins/V5PageEdit/PageDialogsUi.h"
#include "plugins/V5PageEdit/PageEditPlugIn.h"
#include "plugins/V5PageEdit/PageTransfer.h"

namespace {

// The pages pane's window: an empty panel until the pane shows pages; the
// navigation bar takes it over and it goes with the frame. A host without
// the toolkit running has no window to give it.
void* MakePaneWindow(void* parent, const char* caption)
{
    if (!parent || !wxTheApp)
        return nullptr;
    auto* panel = new wxPanel(static_cast<wxWindow*>(parent), wxID_ANY, wxDefaultPosition, wxSize(200, 400));
    panel->SetName(wxString::FromUTF8(caption));
    return panel;
}

void DestroyPaneWindow(void*) {}

}  // namespace

extern "C" VQ_VISIBLE ASBool PISetupSDK(ASInt32 version, VqPIHandshakeRec* handshake)
{
    try {
        pageedit::SetPaneWindowMaker(&MakePaneWindow, &DestroyPaneWindow);
        pageedit::SetDeleteDialog(&pageedit::RunDeleteDialog);
        pageedit::SetRotateDialog(&pageedit::RunRotateDialog);
        pageedit::SetExtractDialog(&pageedit::RunExtractDialog);
        pageedit::SetInsertDialog(&pageedit::RunInsertDialog);
        pageedit::SetReplaceDialog(&pageedit::RunReplaceDialog);
        return pageedit::SetupSDK(version, handshake);
    } catch (...) {
        return 0;
    }
}

extern "C" VQ_VISIBLE ASInt32 VeltoPlugInMain(VqPIProcsRec* procs)
{
    try {
        return pageedit::PlugInMain(procs);
    } catch (...) {
        return 0;
    }
}
