#pragma once
// The object tool's edits of selected page objects: delete, send to back
// and bring to front, drag, copy, cut and paste. Page-changing edits write
// the page and record one undo group. Copied objects go to the object
// clipboard, a one-page document of the plug-in's own that each copy saves
// into the process's private temporary folder, so that a paste reads them
// back from there into any document.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5objtool {

// The page offset of each paste: right and down.
inline constexpr ASFixed kPasteOffset = 10 * 0x10000;

// Each catches what the core raises and answers false.
// Deletes what the document's object, image or path selection holds. It
// answers false also after a deletion, so the host passes the Delete key
// on to the view.
bool DeleteSelectedObjects(AVDoc doc);
// Moves the selected objects, one by one in selection order, to the back
// (kToBack) or the front (kToFront) of the page content.
bool ChangeObjectOrder(AVDoc doc, ASInt32 position);
// Replaces the object clipboard with the selected objects (text lines go
// to the system clipboard too). No selection: true, clipboard kept.
bool CopySelectedObjects(AVDoc doc);
// Adds the clipboard's objects at the front of the view's page, each
// paste 10 units further right and down, selects them and records a
// "Paste" undo group.
bool PasteObjects(AVDoc doc);
// Cut: copy, then delete when the copy succeeded.
bool CutSelectedObjects(AVDoc doc);
// Drags the object selection from the press at device (x, y); true when
// the objects moved. A press on a handle of the first object's box moves
// nothing.
bool DragSelectedObjects(AVPageView view, ASInt32 x, ASInt32 y);

// The object clipboard.
bool ObjectClipboardExists();
void FreeObjectClipboard();
// The file the clipboard was last saved to (empty before a copy).
std::string ObjectClipboardPath();

// A device rectangle grown by dx on the left and right, dy above and below.
AVDevRect GrowRect(const AVDevRect& r, ASInt32 dx, ASInt32 dy);

}  // namespace v5objtool
