// The two names the plug-in exports.

#include "platform/ui/VqUiServices.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/TextPropertiesDlg.h"

namespace {

// Hands the object tool its text properties window and the system clipboard's read and write
// functions, then passes the handshake to SetupSDK, whose answer it returns as its own.
ASBool SetupObjectTool(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    v5objtool::SetTextPropertiesWindow(&v5objtool::RunTextPropertiesWindow);
    v5objtool::SetSystemClipboard(&vq::ui::GetClipboardText, &vq::ui::SetClipboardText);
    return v5objtool::SetupSDK(version, handshake);
}

}  // namespace

VQ_PLUGIN_EXPORTS(SetupObjectTool, v5objtool::PlugInMain)
