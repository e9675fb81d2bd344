#pragma once
// The rectangle selection tool of the builder's attributes dialog: the
// user drags a rectangle over an example heading; the first word of the
// page (in the word finder's order) under it, with the rectangle's left
// edge in the page's default space, goes to the dialog.

#include <functional>

#include "core/hft/VqTypes.h"

namespace bookmarks {

inline constexpr const char* kRectangleToolType = "NORM_RectangleSelection";

// Registers the tool once (init).
void RegisterRectangleTool();
AVTool RectangleTool();

// Who takes the example: the attributes dialog while it is open.
using ExampleReceiver = std::function<void(PDWordFinder finder, PDWord word, ASFixed left)>;
void SetExampleReceiver(ExampleReceiver receiver);

// The tool's click: true when it ran, false without an active document.
ASBool RectangleToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                          ASInt16 clicks);

}  // namespace bookmarks
