#pragma once
// The "Link" annotation handler: draws a link's border or underline in its
// colour with a focus frame, shows the hand cursor, gives the press
// feedback of its highlight mode and performs its action, shows a web
// address while the pointer rests on a URI link, opens the link properties
// ("Appearance" beside the host's action tab) and copies a link's look into
// the default look.

#include "core/hft/VqTypes.h"

namespace v5links {

// The handler's context menu, and the properties sheet asked for the one
// that is showing.
inline constexpr const char* kLinkMenu = "AVAnnotHandlerLinkMenu";
inline constexpr ASAtom kVisibleSheet = 0xFFFF;

// Puts the default look into "kDefaultProperties" of the section (made
// when missing), takes the atom and the hand cursor and registers the
// handler (registering again replaces it). The section is kept.
void RegisterLinkAnnotHandler(ASCab section);
AVAnnotHandler LinkAnnotHandler();
// The default look's cab; null before registration.
ASCab LinkDefaults();

// The handler's procedures.
ASBool LinkAnnotDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, AVDevRect* rect);
ASBool LinkAnnotClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool LinkAnnotRightClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool LinkAnnotAdjustCursor(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y);
void LinkAnnotFocusLost(AVAnnotHandler handler, CosObj annot, AVPageView view);
void LinkAnnotFocusGained(AVAnnotHandler handler, CosObj annot, AVPageView view);
void LinkAnnotMouseEnter(AVAnnotHandler handler, CosObj annot, AVPageView view);
void LinkAnnotMouseLeave(AVAnnotHandler handler, CosObj annot, AVPageView view);
void LinkAnnotProperties(AVAnnotHandler handler, CosObj annot, AVPageView view);
void LinkAnnotMakeDefault(AVAnnotHandler handler, CosObj annot);

// The properties page (LinkAppearancePanel.cpp): the one "Appearance"
// window, made inside the sheet on first use and bound to the link; null
// without the toolkit running. Disable turns every input off.
void* LinkAppearancePage(void* sheet, CosObj annot);
void DisableLinkAppearancePage();
// Unload: the page window goes with the plug-in's code.
void DestroyLinkAppearancePage();

}  // namespace v5links
