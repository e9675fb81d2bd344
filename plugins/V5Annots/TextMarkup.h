#pragma once
// Highlight, StrikeOut and Underline annotations: the appearance written
// from their QuadPoints whenever their colour changes, the notification
// procedures that keep it so, and the click of their handlers. A
// quadrilateral is eight numbers (x1 y1 x2 y2 x3 y3 x4 y4): upper left,
// upper right, lower left, lower right, as the text selection gives a
// word's quad.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5annots {

enum class MarkupKind { Highlight, StrikeOut, Underline };

// The subtype name of the kind ("Highlight", "StrikeOut", "Underline").
const char* MarkupSubtypeName(MarkupKind kind);
// The kind of a subtype name; false for any other subtype.
bool MarkupKindOf(ASAtom subtype, MarkupKind* kind);

// The content text one quadrilateral adds to the appearance: a band with
// bulged ends for Highlight (filled), a line at 45 % of the right side's
// height for StrikeOut and at 10 % for Underline (stroked), in rgb, with a
// width of a sixteenth of the left side's height.
std::string MarkupQuadContent(MarkupKind kind, const double rgb[3], const double quad[8]);

// What the change of key on annot does to a markup annotation of kind:
// after a change of C (or when it has no normal appearance) the appearance
// is rebuilt from QuadPoints in a bounding box that never shrinks below
// Rect; then M is set to now. Without QuadPoints, or with no whole
// quadrilateral in it, nothing is written. Writes through the object
// layer only, so no further change notice follows. False when the
// annotation is not of kind or nothing was written; the core's errors reach
// the caller.
bool RefreshMarkupAppearance(MarkupKind kind, CosObj annot, ASAtom key);

// Registers the did-change procedure of the subtype's kind (27) and the
// one of application shutdown (1002) that takes both down again; raises
// what the host raises.
void RegisterMarkupNotifications(MarkupKind kind);

// The handlers' click: a double click opens or closes the pop-up note;
// every click is handled, so a single click only leaves the focus the view
// gave the annotation.
ASBool MarkupClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);

}  // namespace v5annots
