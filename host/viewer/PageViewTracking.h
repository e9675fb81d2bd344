#pragma once
// The page view's input arithmetic, apart from any window: the key codes
// tools and handlers get, the rectangles the drag loops follow the pointer
// with, the frame shape of their feedback and the run of words a text drag
// covers. The view's loops call these once per pointer position; tests call
// them directly.

#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/ui/model/VqUiOverlay.h"

// Virtual keys the view reads (the numbers of the Windows key messages the
// window layer translates its keys into).
enum AVVirtualKey : ASInt32 {
    kVKTab = 9,
    kVKReturn = 13,
    kVKAlt = 18,
    kVKEscape = 27,
    kVKPageUp = 33,
    kVKPageDown = 34,
    kVKEnd = 35,
    kVKHome = 36,
    kVKLeft = 37,
    kVKUp = 38,
    kVKRight = 39,
    kVKDown = 40,
    kVKDelete = 46,
    kVKHelp = 47,
    kVKApps = 93,  // the context-menu key
    kVKBrowserBack = 166,
    kVKBrowserForward = 167,
};

// The code a key-down hands tools and annotation handlers; 0 for every key
// that is offered only as a character, or not at all.
ASUns16 TranslateViewKey(ASInt32 virtualKey);

// left <= right and top <= bottom.
AVDevRect NormaliseRect(const AVDevRect& rect);

// The click count of left presses: the toolkit tells single presses and
// double clicks apart, and a press soon after a double click, near it, is
// the third click (the desktop hands it over as a single press).
class ClickCounter {
public:
    // The count of a press at (x, y) at time (milliseconds): 1, 2 for the
    // toolkit's double click, 3 for a press within interval and slop pixels
    // of the double click before it.
    int Press(bool doubleClick, long long time, int x, int y, long long interval, int slop);

private:
    bool mAfterDouble = false;
    long long mTime = 0;
    int mX = 0;
    int mY = 0;
};

// Drag kinds of the rectangle drag: 0 moves it, 1 to 4 move the top-left,
// top-right, bottom-right or bottom-left corner, 5 to 8 the top, right,
// bottom or left edge.
enum AVDragKind : ASInt32 {
    kAVDragMove = 0,
    kAVDragTopLeft = 1,
    kAVDragTopRight = 2,
    kAVDragBottomRight = 3,
    kAVDragBottomLeft = 4,
    kAVDragTop = 5,
    kAVDragRight = 6,
    kAVDragBottom = 7,
    kAVDragLeft = 8,
};

// The rectangle a drag of kind shows when the pointer has moved by (dx, dy)
// from where it was pressed: a move is pushed back inside bounds whole (left
// edge first, then right, top, bottom), so it keeps its size; a corner or
// edge is clipped to bounds. Normalised, so an edge dragged past the
// opposite one flips the rectangle. Unknown kinds leave start as it was.
AVDevRect DragRectStep(const AVDevRect& start, ASInt32 kind, ASInt32 dx, ASInt32 dy, const AVDevRect& bounds);

// The same for the snapped drag: handle 0 moves as above; 1 to 4 move that
// corner across and give the rectangle the height that keeps start's
// proportions, on the side of the fixed edge where the pointer (pointerY,
// in the coordinates of the rectangles) is; other handles leave start.
// A start rectangle without width or height keeps its height.
AVDevRect SnappedRectStep(const AVDevRect& start, ASInt32 handle, ASInt32 dx, ASInt32 dy, ASInt32 pointerY,
                          const AVDevRect& bounds);

// The one-pixel frame just inside rect, drawn by inverting, as the drag
// loops and the rubber band show it. The same rectangle gives the same
// shape, so toggling it again takes it away.
vq::ui::OverlayShape DragFrameShape(const AVDevRect& rect);

// A word of a text drag by its page-space bounds (points, y up).
struct AVWordBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The bounds of a word's quad: left and right from the outer corners, top
// from the higher top corner, bottom from the lower bottom corner.
AVWordBounds WordBoundsOfQuad(const ASFixedQuad& quad);

// A run of words: the first word's index and the number of words.
struct AVTextRun {
    ASInt32 first = 0;
    ASInt32 count = 0;
    bool operator==(const AVTextRun&) const = default;
};

// The run a drag from anchor to current (page space) covers: on the
// anchor's line the words past the anchor in the drag's direction, on the
// pointer's line the words before the pointer, every word of the lines in
// between; along one line a word to the right counts once the pointer has
// passed a quarter of it, and a movement too small for a word counts for
// none. The run is the words in list (reading) order from the word at the
// anchor to the word at the pointer, so a drag within a column stays in it.
AVTextRun TextRunForDrag(const std::vector<AVWordBounds>& words, const ASFixedPoint& anchor,
                         const ASFixedPoint& current);
