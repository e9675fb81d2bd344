#pragma once
// The outline root's Count: the number of visible outline items, kept in
// step by the bookmark operations when items are added, removed, opened or
// closed. Each walk remembers the items it has seen, so an outline whose
// links loop ends.

#include "core/hft/VqTypes.h"

// 1 when every item between the bookmark and the outline root is open.
// Creates the outline root when the document has none.
ASBool PDBookmarkIsVisible(CosObj bookmark);
// The items under the bookmark that are not hidden by a closed item; 0 for a
// closed bookmark. Read from the tree, never from stored Counts.
ASInt32 PDBookmarkCountVisibleDescendants(CosObj bookmark);
// For a visible bookmark, adds to (add != 0) or subtracts from the root's
// Count its visible descendants, and one for itself unless descendantsOnly.
void PDBookmarkAdjustRootCount(CosObj bookmark, ASBool add, ASBool descendantsOnly);
