#pragma once
// The stamp tool: picking the stamp to place (with the recently used list
// and the stamp-shaped pointer), and one click that places it on the page
// turned with the view, after which the default tool is back.

#include <vector>

#include "core/hft/VqTypes.h"

namespace stamper {

// Which stamp a pick means, and the recently used list after it (byte 0
// newest, 0xFF empty). A gallery position counts the "Recently Used" items
// first, then the collection; a collection index (isRepositoryIndex) is a
// repository index. Only the list's entries the gallery shows count (filled
// and below count), so the item the user picks is the stamp that becomes
// current. False for a negative position.
bool ResolveStampPick(ASInt32 position, bool isRepositoryIndex, ASInt32 list, ASInt32 count, ASInt32* index,
                      ASInt32* newList);
// The list's byte positions the gallery shows in its "Recently Used" group,
// in order.
std::vector<int> ShownRecentBytes(ASInt32 list, ASInt32 count);
// The gallery's chosen item after a rebuild: the first when it lay in the
// recent group, one further down when that group grew, else where it was.
ASInt32 GallerySelectionAfterRefresh(ASInt32 selected, ASInt32 recentCount, ASInt32 previousRecentCount);

// How much a stamp is turned on a page: the page's own rotation plus the
// view's, in 0, 90, 180 or 270.
ASInt32 StampRotation(ASInt32 viewRotation, ASInt32 pageRotation);

// Where a stamp goes for a click: placedAtClick is the rectangle it takes
// with its top-left corner on screen at the click (PlaceStamp); the answer
// is the point to give in place of the click so that the stamp is centred
// on it, moved as little as it takes to lie inside the page box (its
// left and top edges kept inside first when it is larger than the page).
ASFixedPoint StampCornerForClick(ASFixedPoint click, const ASFixedRect& placedAtClick, const ASFixedRect& page);

// The pointer that shows a stamp of width x height points at size factor
// zoom in a view at viewZoom (1.0 = 100 %), in pixels.
struct CursorSize {
    int width = 0;
    int height = 0;
    bool operator==(const CursorSize&) const = default;
};
CursorSize StampCursorSize(double width, double height, double zoom, double viewZoom);
// Wider or taller than this, the pointer is the cross.
inline constexpr int kMaxStampCursorSide = 500;

// Builds and registers the tool (once per start-up).
void AVToolStamp_Initialize();
AVTool StampTool();
// Makes stamp `position` current (see ResolveStampPick), updates the list
// and the gallery, and builds the pointer for the active document's view;
// false without an active document or when the pointer cannot be made.
bool SelectStamp(ASInt32 position, bool isRepositoryIndex);
// The tool's procedures, for the host and tests.
ASBool StampToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 flags, ASInt16 clicks);
ASBool StampToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
// The pointer the tool shows now: a picture cursor, the cross, or null.
AVCursor StampCursor();
// Forgets the tool's state, as a fresh load (tests).
void ResetStampTool();

}  // namespace stamper
