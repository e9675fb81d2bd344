#pragma once
// The handler procedures of FreeText annotations: while the box is being
// typed into (the document's selection is the editor's) they leave it to
// the editor; otherwise they draw its appearance with a blue frame, move
// and resize it, and store its properties as the defaults. The appearance
// is rebuilt from Contents whenever Rect, C, CA, BS or DA changes.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5annots {

void FreeTextLoseFocus(AVAnnotHandler handler, CosObj annot, AVPageView view);
void FreeTextDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, void* update);
ASBool FreeTextClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool FreeTextKeyDown(AVAnnotHandler handler, CosObj annot, AVPageView view, ASUns16 key, ASInt16 modifiers);
ASBool FreeTextGetViewRect(AVAnnotHandler handler, AVPageView view, CosObj annot, AVDevRect* rect);
void FreeTextMakeDefault(AVAnnotHandler handler, CosObj annot);

// The appearance refresh after key changed on annot: for a FreeText whose
// AP has no N, or after a change of C, CA, BS, Border, DA, Q, Contents or a
// Rect that was not only moved, a new AP whose N is built from Contents
// (the text "() Tj" without it); then M is set to now. Writes through the object layer only. False when annot is not a
// FreeText; the core's errors reach the caller.
bool RefreshFreeTextAppearance(CosObj annot, ASAtom key);

// Registers the refresh for the core's did-change notice (27) and the
// application's shutdown (1002) that takes both down again.
void RegisterFreeTextNotifications();

}  // namespace v5annots
