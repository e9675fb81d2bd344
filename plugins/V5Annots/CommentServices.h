#pragma once
// The comment services table this plug-in publishes in base entry 14 for the
// host and the note tool: add a note, mark up a text selection, a type's
// default colour, show or hide the comments pane, reply to the focus
// annotation.

#include "core/hft/VqTypes.h"

namespace v5annots {

// A new sticky note with its top-left corner at the device point: Rect 20
// by 18 units, the colour and opacity of the note section, F 20 (Print and
// NoRotate), Subj "Sticky Note", Name /Comment, its author and creation
// date, AP N and D; appended to the view's page. Raises what the core
// raises, and then the note is not on the page.
CosObj CommentAddNote(AVPageView view, ASInt32 x, ASInt32 y);
// A Highlight, StrikeOut or Underline over the selection (subject its
// subtype's name, no Print flag); the null object for another subtype. An
// error is shown to the user and gives the null object.
CosObj CommentMarkupSelection(AVPageView view, PDTextSelect selection, ASAtom subtype);
// Text: the colour of "MarkupAnnots" (yellow by default), true; false and
// the record untouched for every other subtype.
ASBool CommentGetDefaultColor(ASAtom subtype, PDColorValue* color);

// The table (kCommentServicesSize slots, slot 0 null), filled.
HFT CommentServicesTable();

// Fills the table and writes it into entry 14 of the base table and of the
// plug-in's own copies.
void PublishCommentServices(HFT* base);

}  // namespace v5annots
