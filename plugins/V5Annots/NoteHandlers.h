#pragma once
// Sticky notes (Text) and file attachments shown as small icons: their view
// box, drawing, clicks (dragging, also onto another page; a double click
// opens the pop-up or the attached file), the icon appearances rewritten
// when their colour changes, and the removal of reply notes together with
// the annotation they answer. Moving an annotation to another page is
// shared with the stamps.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The box a note's icon takes on screen: the device rectangle's top-left
// corner, at most 32 wide and 28 high, the larger side giving the width
// and the smaller the height.
AVDevRect NoteViewBox(const AVDevRect& rect);

// Record slots of the Text handler (and of FileAttachment where named).
ASBool NoteGetViewRect(AVAnnotHandler handler, AVPageView view, CosObj annot, AVDevRect* rect);
ASBool NoteDraw(AVAnnotHandler handler, CosObj annot, AVPageView view, AVDevRect* rect);
ASBool NoteAdjustCursor(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x, ASInt32 y);
ASBool NoteClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
ASBool AttachmentClick(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);

// Notification 27 for Text and FileAttachment: after a change of C, or
// when AP lacks N or D, writes both icon appearances (keeping CA as their
// opacity); then M is set to now and the annotation repainted. False when
// the annotation is not a note or an attachment, or is a reply. The core's
// errors reach the caller.
bool RefreshIconAppearance(CosObj annot, ASAtom key);

// Moves annot from page fromPage to the end of page toPage's Annots of doc,
// with the Text replies that answer it and its Popup, and sets their P to
// the new page. The replies are not removed along the way. False when the
// annotation is not on fromPage.
bool MoveAnnotToPage(PDDoc doc, ASInt32 fromPage, ASInt32 toPage, CosObj annot);

// The drag of a note, attachment or stamp by the host's rectangle drag:
// handle 0 moves (the view may turn the page), 1 to 4 resize from a corner
// keeping the proportions (snapped drag). Rect follows the box's top-left
// corner, keeping its size in page units when the box is the note's
// clamped icon; a new page moves the annotation there. Repaints.
void DragAnnot(CosObj annot, AVPageView view, ASInt32 x, ASInt32 y, ASInt32 handle, bool snapped, bool keepSize);

// Registers the icon refresh (27), the reply removal (23 and 24) and the
// shutdown notice (1002) that takes them down again.
void RegisterNoteNotifications();

}  // namespace v5annots
