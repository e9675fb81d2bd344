#pragma once
// The attachments plug-in's shell: the handshake, start-up (the Insert tab's
// Attach button, the pane in the review bar, the Show/Hide check box and the
// review bar's menu item, the attachment context menu), the per-document
// visibility of the pane and the notifications that keep its lists in step.

#include "core/hft/VqTypes.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Attachments/AttachmentsPane.h"

namespace v5attach {

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();
// Tests: the plug-in as before its handshake.
void ResetPlugIn();

// The pane's docking window under the main frame, with its caption and
// first rectangle; null when it cannot be made. The entry source sets the
// window layer's; without one start-up stops at the pane.
using PaneWindowMaker = void* (*)(void* mainFrame, const char* caption, const AVDevRect& rect);
void SetPaneWindowMaker(PaneWindowMaker make);

// The one pane, null before start-up made it.
AttachmentsPane* Pane();
// Whether the pane is shown, as the plug-in last showed or hid it.
bool PaneVisible();

// Ribbon and menu procedures.
ASBool AttachCommandExecute(void* data);
ASBool AttachCommandIsEnabled(void* data);
ASBool TogglePaneExecute(void* data);
ASBool TogglePaneIsEnabled(void* data);
ASBool TogglePaneIsMarked(void* data);

// The settings of each viewer document.
inline constexpr const char* kUseAttachmentsKey = "kUseAttachments";
inline constexpr const char* kAttachmentsAutoHideKey = "kIsAttachmentsAutoHide";
// The pane's height in pixels from the section (200 for none or below 1).
ASInt32 PaneHeight(ASCab section);

}  // namespace v5attach
