#pragma once
// The link tools and the link selection: "EditLink" draws new links,
// selects links (click, Shift, Ctrl, band), moves them by drag or arrow
// keys, resizes them by their handles, deletes them and offers the layout
// menu; "Link" moves or resizes the link under the pointer and draws new
// links; "LinkSelectionServer" holds the selected links as the document's
// selection. New links come from CreateLinkFromRect, which asks the user
// for the action through the Create Link dialog.

#include "core/hft/VqTypes.h"
#include "plugins/V5Links/LinkSelection.h"

namespace v5links {

// The Create Link dialog, run modally for the new link (not yet on its
// page) with action the choice to start from: true for "Next" with the
// choice made (GoTo, URI, Launch, or 0xFFFF for custom), false for
// Cancel. The program shows the window, the tests answer themselves.
using CreateLinkDialogProc = bool (*)(CosObj link, ASAtom* action);
void SetCreateLinkDialog(CreateLinkDialogProc dialog);

inline constexpr ASAtom kCustomAction = 0xFFFF;

// Registers "Link", "EditLink" and the selection server with its menus.
void RegisterLinkTools();
AVTool EditLinkTool();
AVTool LinkTool();
// Forgets the selection and the tools' state (unload, tests).
void ResetLinkTools();

// The ribbon's New Link: the next drag of "EditLink" draws a new link.
void SetNewLinkPending(bool pending);
bool NewLinkPending();

// The list the selection server holds; null without one.
LinkSelection* CurrentLinkSelection();

// The tool procedures, for the host and the tests.
ASBool EditLinkClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool EditLinkRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool EditLinkAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool EditLinkKey(AVTool tool, ASUns16 key, ASInt16 modifiers);
ASBool LinkToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
void DeleteSelectedLinks();
// The page's link menu: its Delete takes the active view's focus link off
// its page in a "delete link" group, as every other way of deleting a link
// does; enabled for a focus link of a document that may be changed.
void DeleteFocusLink(void* data = nullptr);
ASBool CanDeleteFocusLink(void* data = nullptr);

// The page-view drawing procedure of the selection's marks.
void DrawLinkSelection(AVPageView view, void* updateRect, void* clientData);

// The layout and edit commands of the link menu, on the current selection
// with the link of the last right click as reference.
enum class LinkMenuCommand {
    AlignLeft, AlignRight, AlignTop, AlignBottom, AlignVertically, AlignHorizontally,
    CenterVertically, CenterHorizontally, CenterBoth,
    DistributeVertically, DistributeHorizontally,
    Delete, SizeWidth, SizeHeight, SizeBoth, MakeDefault, Properties,
};
void RunLinkMenuCommand(LinkMenuCommand command);
ASBool IsLinkMenuEnabled(void* data = nullptr);

}  // namespace v5links
