// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Attachments/AttachmentsPane.h"
#include "plugins/V5Attachments/AttachmentsPaneWindow.h"
#include "plugins/V5Attachments/AttachmentsPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // In the program the pane's window is a wx panel in the review bar.
    v5attach::SetPaneWindowMaker(&v5attach::MakeAttachmentsPaneWindow);
    v5attach::SetPaneRefresher(&v5attach::RefreshAttachmentsPaneWindow);
    v5attach::SetDescriptionDialog(&v5attach::RunDescriptionDialog);
    return v5attach::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5attach::PlugInMain)
