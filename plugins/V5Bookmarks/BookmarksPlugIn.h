#pragma once
// The shell of the bookmarks plug-in: the handshake, the start-up callbacks,
// the bookmark services of base entry 12, the Insert tab's Navigation panel
// with the Bookmark button, the Bookmarks check box of the Home tab, the
// pane in the navigation bar with one tree per document, the notifications
// that keep it in step, and the "Bookmark" annotation handler.

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqTypes.h"
#include "plugins/Shared/NavigationPane.h"
#include "plugins/V5Bookmarks/BookmarkTree.h"

namespace bookmarks {

void* PlugInIdentity();

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
// The first pass: the services table into entry 12 of the base table and
// of the plug-in's own copy.
ASInt32 PublishBookmarkServices();
ASInt32 Init();
void Unload();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

// The pane's window: made as a child of parent with the caption, null when
// it cannot be made; it shows the pane's trees through the view it gives
// (null: none). The program makes the tree window, the tests a stand-in.
using PaneWindowMaker = void* (*)(void* parent, const char* caption, CBookmarksPane* pane);
void SetPaneWindowMaker(PaneWindowMaker make, void (*destroy)(void* window));

CBookmarksPane& Pane();
navpane::CNavigationPane& NavigationPane();

// The services, as the table holds them.
void SelectBookmarksInPane(AVDoc doc, const CosObj* bookmarks, ASInt32 count);
CosObj AddBookmarkFromHost(AVDoc doc, const char* title, ASInt32 length);
void SetBookmarkTextHeight(ASInt32 height);

// The commands: a new bookmark in the active document's tree; every
// bookmark of it, asked first.
void NewBookmarkCommand();
void DeleteAllBookmarksCommand();
// "Auto Build Bookmarks": the builder window over the stored settings
// (section "kBookmarkBuilder").
void BuildBookmarksCommand();
// The active document's tree read again from its outline and shown.
void RefillActiveTree();
// The whole outline of the document goes, with no undo step (the builder
// overwriting the bookmarks); false for a null document or a core error.
bool DestroyOutline(PDDoc doc);

// The tree's context menu at the screen point, for the item right-clicked
// (null: empty space); the Properties sheet of an item; the sheet, when
// open, following the selection.
void ShowTreeMenu(CBookmarkTree* tree, multitree::Item item, ASInt32 x, ASInt32 y);
void ShowBookmarkProperties(CBookmarkTree* tree, multitree::Item item);
void BookmarkSelected(CBookmarkTree* tree, multitree::Item item);

// Enable rules over the active document.
ASBool HasActiveDocument(void* data = nullptr);
ASBool CanAddBookmark(void* data = nullptr);
ASBool CanBuildBookmarks(void* data = nullptr);
ASBool CanDeleteAllBookmarks(void* data = nullptr);

}  // namespace bookmarks
