#pragma once
// The tools that draw a shape with one drag: the rectangle and oval tools
// make Square and Circle annotations from a rubber band, the line and arrow
// tools Line annotations from a dragged segment (the arrow's with the intent
// LineArrow). Colours, border, opacity and endings come from the type's
// preference section; the appearance follows from the change notice of the
// last property written. Every click ends with the default tool active.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The click procedures of the tool records.
ASBool RectangleToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                          ASInt16 clickCount);
ASBool LineToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);

// How the drag of a new line's end ended, and where (device coordinates).
enum class LineDragEnd {
    Moved,      // released somewhere else than the press
    Unmoved,    // released where it was pressed: the default line
    Cancelled,  // Escape or the right button: nothing is made
};
struct LineDrag {
    LineDragEnd end = LineDragEnd::Unmoved;
    ASInt32 x = 0;
    ASInt32 y = 0;
};
// Drags the end of a segment that starts at the press point (x, y) until the
// button goes up.
using LineEndTracker = LineDrag (*)(AVPageView view, ASInt32 x, ASInt32 y);
// The tracker the line and arrow tools use; null restores the plug-in's own,
// a vertex editor of no annotation that drags the segment's end in the
// view's mouse loop.
void SetLineEndTracker(LineEndTracker tracker);

// The length, in device pixels, of the line an unmoved click makes (to the
// right of the press).
inline constexpr ASInt32 kDefaultLineLength = 100;

}  // namespace v5annots
