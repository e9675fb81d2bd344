// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5PDF2Word/Pdf2WordOptionsDlg.h"
#include "plugins/V5PDF2Word/Pdf2WordPlugIn.h"

namespace {

// Installs the options dialog before the handshake; without it, AskWordFileName would leave the
// Options button out of the save dialog.
ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    v5pdf2word::SetOptionsDialog(&v5pdf2word::RunOptionsDialog);
    return v5pdf2word::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5pdf2word::PlugInMain)
