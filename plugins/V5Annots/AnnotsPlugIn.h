#pragma once
// The plug-in shell: the handshake with the host, the four plug-in
// procedures, what start-up registers in which order, and what shut-down
// takes down. Everything the plug-in asks of the host and the core goes
// through the table copies bound in the handshake.

#include <memory>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

class CVqCommentsPane;

// The handshake words kept for the whole run.
const plugshell::Handshake& Handshake();
// The owner of the plug-in's registrations and menus.
void* PlugInIdentity();

// What start-up sets and shut-down takes down.
struct AnnotsGlobals {
    // The tool last chosen from each split button of the Comment panel.
    ASAtom currentHighlightTool = ASAtomNull;
    ASAtom currentDrawingTool = ASAtomNull;
    ASAtom currentPencilTool = ASAtomNull;
    // The split buttons of the three groups, and where each group's images
    // start in the Review tab's small and large lists.
    struct SplitButton {
        AVRibbonKitElement kit = nullptr;
        ASInt32 smallBase = -1;
        ASInt32 largeBase = -1;
    };
    SplitButton highlightButton;
    SplitButton drawingButton;
    SplitButton pencilButton;
    AVRibbonKitElement openPaneButton = nullptr;
    AVMenu migrateMenu = nullptr;
    ASCab markupSection = nullptr;
    // Copies of the host's hand-tool menu offering the other pencil tool.
    AVMenu eraserMenu = nullptr;
    AVMenu pencilMenu = nullptr;
    std::unique_ptr<CVqCommentsPane> commentsPane;
    // The annotation context menus; null until they are built.
    AVMenu markupMenu = nullptr;
    AVMenu attachMenu = nullptr;
    AVMenu freeTextMenu = nullptr;
    bool shellNotificationsRegistered = false;
};
AnnotsGlobals& Globals();

// The bodies of the exports: version 0x10000 only, with a handshake record.
ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);

// The plug-in procedures. Init answers 0 when the ribbon has no Review tab
// or no Tools panel there, or the comments pane cannot be made; what it
// registered until then stays registered.
ASInt32 FirstPass();
ASInt32 SecondPass();
ASInt32 Init();
void Unload();

// Forgets the handshake and every global without calling the host; the
// stand-ins of missing preference sections are destroyed (tests).
void ResetPlugIn();

}  // namespace v5annots
