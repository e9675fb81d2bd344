#pragma once
// Annotation pop-ups on the page: which annotations carry a pop-up, and the
// connector drawn between an annotation and its open pop-up. The connector
// is not drawn yet; its two calls stand where the page view's input makes
// them, so drawing it later changes nothing around them.

#include "core/hft/VqTypes.h"

class CVqAVPageView;

// True for the markup subtypes, the ones that have a pop-up of their own:
// Text, Line, Square, Circle, Polygon, PolyLine, Highlight, Underline,
// Squiggly, StrikeOut, Stamp, Caret and Ink.
bool IsMarkupAnnotSubtype(ASAtom subtype);

// Shows the connector of annot on view (keeps the one shown for it).
void DrawPopupConnector(CosObj annot, CVqAVPageView& view);
// Takes the connector away when it shows, or always with force.
void ErasePopupConnector(CVqAVPageView& view, bool force);
