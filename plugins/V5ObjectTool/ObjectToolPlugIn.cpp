#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"

namespace v5objtool {

namespace {

plugshell::Handshake gObjectToolHandshake;

}  // namespace

void* PlugInIdentity() { return gObjectToolHandshake.Identity(); }

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gObjectToolHandshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    RegisterObjectSelectionServer();
    RegisterImageSelectionServer();
    RegisterPathSelectionServer();
    plugshell::Quietly([] { RegisterTextEditServer(); });
    return 1;
}

void Unload()
{
    plugshell::Quietly([] { ReleasePageObjectList(); });
    FreeObjectClipboard();
    ClearFontList();
}

void ResetPlugIn()
{
    plugshell::Quietly([] { ReleasePageObjectList(); });
    SetTextClipboardWriter(nullptr);
    FreeObjectClipboard();
    ResetTextEditServer();
    ClearFontList();
    gObjectToolHandshake = plugshell::Handshake{};
}

}  // namespace v5objtool
