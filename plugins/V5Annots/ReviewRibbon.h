#pragma once
// The plug-in's elements on the ribbon's Review tab: the Review panel
// (comments pane, identity, migrating comments) and the Comment panel (the
// comment tools, three groups of them behind split buttons that show and
// choose the tool chosen last from their group), and the procedures behind
// them: choosing a tool, checking the active one, enabling by permissions.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Start-up: the image lists of the elements, then the elements of the
// Review panel and of the Comment panel, in order.
void LoadRibbonResources();
void FillReviewPanels(AVRibbonBar bar);

// The tool commands. The client data is the atom of a tool type, or of
// "Default" for the group's current tool: the markup command knows "Text",
// "Highlight", "StrikeOut", "Underline" and "FileAttachment", the drawing
// command the seven shape tools, the pencil command "Ink" and "Eraser".
// Nothing happens without an active document.
ASBool MarkupToolCommand(void* toolName);
ASBool DrawingToolCommand(void* toolName);
ASBool PencilToolRibbonCommand(void* toolName);
// The pencil command as a menu item's execute procedure.
void PencilToolCommand(void* toolName);

// Whether the named tool (or the group's current one) is the active
// document's active tool.
ASBool MarkupToolMarked(void* toolName);
ASBool DrawingToolMarked(void* toolName);
ASBool PencilToolMarked(void* toolName);

// Annotating is allowed in the active document; a document is open.
ASBool AnnotatingAllowedProc(void* clientData);
ASBool DocumentOpenProc(void* clientData);

// A tool type's atom as client data, and back.
void* ToolNameData(const char* name);

}  // namespace v5annots
