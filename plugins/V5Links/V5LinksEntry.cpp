// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Links/CreateLinkDialog.h"
#include "plugins/V5Links/LinkTools.h"
#include "plugins/V5Links/LinksPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // In the program new links ask through the dialog's window.
    v5links::SetCreateLinkDialog(&v5links::RunCreateLinkDialog);
    return v5links::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5links::PlugInMain)
