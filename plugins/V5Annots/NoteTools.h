#pragma once
// The tools that place a comment at a point or in a small box: the sticky
// note tool adds a note and opens its pop-up; the text box tool makes a
// FreeText from a dragged rectangle (130 by 130 units from a click) and
// starts typing into it in place; the file attachment tool asks for a file,
// embeds it and adds a paper clip. Over an annotation of its own subtype
// (the attachment tool: of any subtype) that may be edited, a click moves
// that annotation instead.

#include <functional>
#include <string>

#include "core/hft/VqTypes.h"

namespace v5annots {

// The size of a text box made by a click, in page units.
inline constexpr double kDefaultTextBoxSize = 130;

// The text box tool's record procedures. Its key procedure never handles a
// key, so keys reach the focused annotation's handler (the editor).
ASBool TextBoxToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool TextBoxToolCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
ASBool TextBoxToolKey(AVTool tool, ASUns16 key, ASInt16 modifiers);

// The sticky note tool: the cursor, and the click. The pop-up of a new note
// opens, and the default tool comes back, on the host's next idle turn, so
// nothing else runs in the middle of the note's creation.
ASBool NoteToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers, ASInt16 clickCount);
ASBool NoteToolCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);

// The file attachment tool. A cancelled dialog leaves the tool active; any
// error is shown ("Could not open the file" when the core has no text for
// it) and the Hand tool becomes active, as after an attachment.
ASBool AttachmentToolClick(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                           ASInt16 clickCount);
ASBool AttachmentToolCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);

// The open dialog of the attachment tool: gives the chosen file's path;
// false when the user cancels. The program's open dialog unless a test set
// a hook of its own.
using OpenFileNameAsker = std::function<bool(std::string& path)>;
void SetOpenFileNameAsker(OpenFileNameAsker asker);

// Moves the annotation with the mouse (the whole rectangle, kept inside the
// page's crop box); an unmoved rectangle changes nothing. Raises what the
// services raise.
void MoveAnnotByDragging(AVPageView view, CosObj annot, ASInt32 x, ASInt32 y);

// "DS" of a new text box.
inline constexpr const char kTextBoxStyle[] = "font: Arial,sans-serif 9.0pt; text-align:left;\ncolor:#000000";

}  // namespace v5annots
