/*
 * Connects the object tool to the host: it takes the handshake, hands back the start-up
 * procedures, registers the tool with its selection servers, and later drops the state they built
 * up. One handshake record holds the identity and the base table the rest of the plug-in asks for,
 * so it must be taken before either is used. Unload and ResetPlugIn both release the page object
 * list while that record is still filled.
 */
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"

#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/ImageSelection.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/PathSelection.h"
#include "plugins/V5ObjectTool/TextFormatConnect.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"
#include "plugins/V5ObjectTool/TextPanel.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"

namespace v5objtool {

namespace {

plugshell::Handshake gObjectToolHandshake;

}  // namespace

void* PlugInIdentity() { return gObjectToolHandshake.Identity(); }

const HFT* PlugInBase() { return gObjectToolHandshake.base; }

TextFormatLink& TextFormat()
{
    static TextFormatLink link;
    return link;
}

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gObjectToolHandshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    // The tool and its servers stay registered whatever the ribbon lacks.
    RegisterObjectSelectionTool();
    RegisterObjectSelectionServer();
    plugshell::Quietly([] { RegisterTextEditServer(); });
    RegisterImageSelectionServer();
    RegisterPathSelectionServer();
    ConnectTextFormat();
    // Without the text panel start-up ends with 0, before the menus are built.
    if (!AddTextPanel())
        return 0;
    return BuildObjectToolMenus();
}

void Unload()
{
    plugshell::Quietly([] { ReleasePageObjectList(); });
    FreeObjectClipboard();
    ClearFontList();
    ForgetCopiedText(true);
}

void ResetPlugIn()
{
    plugshell::Quietly([] { ReleasePageObjectList(); });
    SetTextClipboardWriter(nullptr);
    FreeObjectClipboard();
    ResetTextEditServer();
    ResetObjectTool();
    ResetObjectToolMenus();
    ResetTextPanel();
    ClearFontList();
    ForgetCopiedText(true);
    // Cleared last, because releasing the page object list above passes the identity from this
    // record.
    gObjectToolHandshake = plugshell::Handshake{};
}

}  // namespace v5objtool
