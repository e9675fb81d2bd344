#pragma once
// The shell of the links plug-in: the handshake, the start-up callbacks,
// the links table of base entry 15, the Link button with its sub-items in
// the Insert tab's Navigation panel, the link context menu, the preference
// section "kLinksPlugin" and the Link annotation handler.

#include "core/hft/VqLinksServices.h"
#include "core/hft/VqTypes.h"

namespace v5links {

// The owner of the plug-in's registrations and menus.
void* PlugInIdentity();

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
// The first pass: the links table into entry 15 of the base table and of
// the plug-in's own copy.
ASInt32 PublishLinksHFT();
// 0 when the ribbon has no Insert category: nothing else is registered.
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The preference section "kLinksPlugin" taken at init; null before.
ASCab LinksPreferences();

// Slot 1 of the links table (LinkTools.cpp): a new link over the device
// rectangle, through the Create Link dialog, in one "new link" group.
void CreateLinkFromRect(AVPageView view, const AVDevRect* rect);
// Ctrl+L, Link and New Link: "EditLink" becomes the active tool and its
// next drag draws a new link.
void ActivateLinkTool();
// "Auto Keyword Links...": the one keyword links window, made on first use
// over the "KW" cab, shown and activated.
void AutoKeywordLinksCommand();

// Ribbon procedures: the link commands need an active document whose core
// document allows changes (permission bit 8); the Link button shows
// checked while the "Link" or "CreatePageLink" tool is active.
ASBool CanEditLinks(void* data = nullptr);
ASBool IsLinkToolChecked(void* data = nullptr);

}  // namespace v5links
