// The two names the plug-in exports.

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // The files combined that need a password ask for it in this window.
    ZURID_NS::BPSetPasswordPrompt(&plugshell::AskSourcePassword);
    return v5createpdf::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5createpdf::PlugInMain)
