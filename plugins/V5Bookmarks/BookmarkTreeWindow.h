#pragma once
// The bookmarks pane's window: a panel holding one tree control that shows
// the pane's current tree. Clicks, the rubber band and keys go to the
// tree's model; the control only draws.

#include "plugins/V5Bookmarks/BookmarkTree.h"

namespace bookmarks {

// The window maker the plug-in's entry hands to the shell: a panel child of
// parent (the main frame), showing the pane's trees.
void* MakePaneWindow(void* parent, const char* caption, CBookmarksPane* pane);
void DestroyPaneWindow(void* window);

}  // namespace bookmarks
