// The two names the plug-in exports.

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Stamper/CBatesNumberingDlg.h"
#include "plugins/V5Stamper/CStampDialogs.h"
#include "plugins/V5Stamper/StamperPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    stamper::SetBatesDialog(&stamper::RunBatesDialog);
    // A PDF file made into a stamp that needs a password asks in this window.
    ZURID_NS::BPSetPasswordPrompt(&plugshell::AskSourcePassword);
    stamper::SetStampDialogs(&stamper::RunManageStampsDialog, &stamper::RunStampPropertiesDialog);
    return stamper::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, stamper::PlugInMain)
