// The two names the plug-in exports.

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Scan2PDF/ScanDialogs.h"
#include "plugins/V5Scan2PDF/ScanPlugIn.h"

namespace {

ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    v5scan2pdf::SetScanWindows(v5scan2pdf::ProgramScanWindows());
    // An existing file the scan goes into that needs a password asks here.
    ZURID_NS::BPSetPasswordPrompt(&plugshell::AskSourcePassword);
    return v5scan2pdf::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(Setup, v5scan2pdf::PlugInMain)
