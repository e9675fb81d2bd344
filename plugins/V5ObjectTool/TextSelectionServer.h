#pragma once
// The selection server of in-place text edits: while an edit is the
// document's selection its caret blinks on a host timer and it is drawn
// over the view after every paint; losing the selection ends the edit.
// The host's Copy, Cut, Paste, Delete and Select All commands act on the
// edited line as the text edit menu's items do.

#include "core/hft/VqTypes.h"

namespace v5objtool {

class CVqTextSelection;

// Registers the server (the plug-in's init).
void RegisterTextEditServer();
// Forgets the registration, as a fresh load (tests).
void ResetTextEditServer();

// The server's procedures, for the host and for tests.
ASAtom TextSelGetType();
void TextSelGaining(AVDoc doc, void* selection, ASBool highlight);
void TextSelLosing(AVDoc doc, void* selection, ASBool highlight);
ASBool TextSelCanDelete(AVDoc doc, void* selection);
ASBool TextSelDelete(AVDoc doc, void* selection);
ASBool TextSelCanCopy(AVDoc doc, void* selection);
void TextSelCopy(AVDoc doc, void* selection);
ASBool TextSelCanCut(AVDoc doc, void* selection);
ASBool TextSelCut(AVDoc doc, void* selection);
ASBool TextSelCanPaste(AVDoc doc);
void TextSelPaste(AVDoc doc);
ASBool TextSelCanSelectAll(AVDoc doc, void* selection);
ASBool TextSelSelectAll(AVDoc doc, void* selection);
void TextSelShow(AVDoc doc, void* selection);
void TextSelDrawHook(AVPageView view, void* unused, void* selection);
void TextSelBlinkCaret(void* selection);

// Makes a new edit of the page object list's entry line the document's
// selection, with the caret at caret; null (and nothing selected) when
// the edit cannot begin.
CVqTextSelection* BeginTextEdit(AVDoc doc, ASInt32 pageNum, class CVqPageObject* line, ASInt32 caret);

}  // namespace v5objtool
