#pragma once
// The tools that place a comment at a point or in a small box: the text box
// tool makes a FreeText from a dragged rectangle (130 by 130 units from a
// click) and starts typing into it in place. Over an annotation of its own
// subtype that may be edited, a click moves that annotation instead.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The size of a text box made by a click, in page units.
inline constexpr double kDefaultTextBoxSize = 130;

// The text box tool's record procedures. Its key procedure never handles a
// key, so keys reach the focused annotation's handler (the editor).
ASBool TextBoxToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool TextBoxToolCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool TextBoxToolKey(AVTool tool, ASUns16 key, ASInt16 modifiers);

// Moves the annotation with the mouse (the whole rectangle, kept inside the
// page's crop box); an unmoved rectangle changes nothing. Raises what the
// services raise.
void MoveAnnotByDragging(AVPageView view, CosObj annot, ASInt32 x, ASInt32 y);

// "DS" of a new text box.
inline constexpr const char kTextBoxStyle[] = "font: Arial,sans-serif 9.0pt; text-align:left;\ncolor:#000000";

}  // namespace v5annots
