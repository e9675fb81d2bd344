#pragma once
// Highlight, StrikeOut and Underline annotations: the appearance written
// from their QuadPoints whenever their colour changes (each quadrilateral
// drawn by the appearance library's MarkupQuadContent), the notification
// procedures that keep it so, and the click of their handlers.

#include "Libraries/AnnotAppearance/TextMarkupGeometry.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/AnnotsNumbers.h"

namespace v5annots {

// The subtype name of the kind ("Highlight", "StrikeOut", "Underline").
const char* MarkupSubtypeName(MarkupKind kind);
// The kind of a subtype name; false for any other subtype.
bool MarkupKindOf(ASAtom subtype, MarkupKind* kind);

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
