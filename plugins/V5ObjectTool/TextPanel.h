#pragma once
// The Insert tab's "Text" panel of the object tool: Insert (the tool armed
// to start a new line at its next click), the font box, case menu, colour
// and Properties buttons and the size box, which format the characters of
// the line being edited. The panel is found or made after Tools, whichever
// plug-in starts first.

#include "core/hft/VqTypes.h"

namespace v5objtool {

// False when the Insert tab or its Tools panel is missing, or a ribbon
// service raised.
bool AddTextPanel();
void ResetTextPanel();
// Fills the font box with the document's fonts, then the system's, once
// for each document an edit begins in.
void EnsureFontBox(AVDoc doc);
// Empties the font box; the next edit lists the fonts again.
void ClearFontBox();

// The panel's procedures, for tests.
ASBool InsertTextExecute(void*);
ASBool InsertTextIsMarked(void*);
ASBool DocumentIsModifiableProc(void*);
ASBool TextSelectionIsEditableProc(void*);
ASBool CaseExecute(void* mode);
ASBool CaseIsMarked(void* mode);
ASBool PropertiesIsEnabled(void*);
ASBool FontNameExecute(void*);
ASBool FontSizeExecute(void*);
ASBool FontColorExecute(void* button);

}  // namespace v5objtool
