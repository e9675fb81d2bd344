#pragma once
// Shared by the host's callers and the bookmarks plug-in.

#include "core/hft/VqTypes.h"

// The bookmark services table that the bookmarks plug-in publishes in base
// entry 12 during its first pass; slot 0 null. Callers test the entry and
// the slot for null before use.
inline constexpr int kBookmarkServicesEntry = 12;
enum BookmarkServiceSelector : int {
    kBookmarkSelectInPaneSel = 1,
    kBookmarkAddFromHostSel = 2,
    kBookmarkSetTextHeightSel = 3,
};
inline constexpr int kBookmarkServicesSize = 4;

extern "C" {
// Shows the viewer document's tree in the bookmarks pane and selects the
// bookmarks (outline item dictionaries), loading closed branches on the way.
typedef void (*BookmarkSelectInPaneProc)(AVDoc doc, const CosObj* bookmarks, ASInt32 count);
// Adds a bookmark to the viewer document's outline after the tree's caret
// item; title bytes in the host encoding or UTF-16BE with FE FF (null:
// "Untitled"). Answers the new outline item, or the null object.
typedef CosObj (*BookmarkAddFromHostProc)(AVDoc doc, const char* title, ASInt32 length);
// Every open bookmark tree takes this text height.
typedef void (*BookmarkSetTextHeightProc)(ASInt32 height);
}
