#pragma once
// The "Object Selection" tool: clicks select page objects and drag them,
// double-clicks edit a line of text or give an image or a path its
// handles, keys type into the edited line, a right click opens the menu of
// what is selected. While active it holds the view in single-page layout
// and keeps the page object list in step with the document it was
// activated on.

#include "core/hft/VqTypes.h"

namespace v5objtool {

inline constexpr const char* kObjectToolType = "Object Selection";
ASAtom ObjectToolType();
AVTool ObjectSelectionTool();
void RegisterObjectSelectionTool();
// Forgets the registration and what the tool held (tests).
void ResetObjectTool();

// Set by the Insert button: the tool's next click on a page starts a new
// line of text there.
bool InsertTextArmed();
void SetInsertTextArmed(bool armed);

// The document the tool's notifications are registered with (null while
// it is not active).
AVDoc ObjectToolDocument();

// The tool's procedures, for the host and for tests.
void ObjectToolActivate(AVTool tool, ASBool persistent);
void ObjectToolDeactivate(AVTool tool);
ASBool ObjectToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool ObjectToolRightClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool ObjectToolAdjustCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool ObjectToolKey(AVTool tool, ASUns16 key, ASInt16 modifiers);

}  // namespace v5objtool
