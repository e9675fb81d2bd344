// The two names the plug-in exports.

#include "plugins/Shared/PlugInShell.h"
#include "plugins/Velto5_Optimizer/CSimpleOptimizeDlg.h"
#include "plugins/Velto5_Optimizer/OptimizerPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    // The dialog is set before the handshake, so a program whose handshake succeeds already has it
    // when the command runs.
    optimizer::SetOptimizeDialog(&optimizer::RunOptimizeDialog);
    return optimizer::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, optimizer::PlugInMain)
