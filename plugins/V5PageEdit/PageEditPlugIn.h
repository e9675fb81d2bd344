#pragma once
// The shell of the page-editing plug-in: the handshake, the four start-up
// callbacks, the Insert tab's Pages panel with its seven buttons, the pages
// pane in the navigation bar with its check box and menu item, the pane's
// two context menus and the notifications that keep the pane in step with
// the active document.

#include "core/hft/VqTypes.h"
#include "plugins/Shared/NavigationPane.h"

namespace pageedit {

// The handshake's words: the plug-in's module is also the owner of its
// registrations and menus.
void* PlugInIdentity();

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The pane's window: made as a child of parent (the main frame) with the
// caption, null when it cannot be made; the program makes a panel, the
// tests a stand-in. Without a maker init fails, as without a window.
using PaneWindowMaker = void* (*)(void* parent, const char* caption);
void SetPaneWindowMaker(PaneWindowMaker make, void (*destroy)(void* window));

// The pages pane's show and hide procedures over the navigation bar.
navpane::CNavigationPane& PagesPane();
// The pane's context menu: on a thumbnail, else outside every thumbnail.
AVMenu ThumbMenu(bool onThumbnail);

// The enable procedures of the page commands, over the active document's
// permission word.
ASBool HasActiveDocument(void* data = nullptr);
ASBool CanEditPages(void* data = nullptr);
ASBool CanExtractPages(void* data = nullptr);

}  // namespace pageedit
