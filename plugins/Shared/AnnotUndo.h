#pragma once
// Adding and removing annotations as undo steps of the active document,
// through the host's own steps, for every plug-in that puts annotations on
// pages or takes them off.

#include "core/hft/VqTypes.h"

namespace plugshell {

// Takes annot off page as one undo step under title, so that undo brings it
// back where it was with its pop-up and the replies the note handlers take
// along. One gesture that removes several passes the same group flag to
// each: the first opens the group and sets it, the others join it. A page
// of another document, or a host without the step, gets no step; the
// annotation goes all the same. False when it is not on the page. Raises
// what the services raise, with no step of it left behind.
bool RemoveAnnotAsUndoStep(PDPage page, CosObj annot, const char* title, bool* group = nullptr);

// Puts annot on page after addAfter (-2: last) as one undo step under
// title: undo takes it off, redo puts the same annotation back. Raises what
// the core raises, with no step of it left behind.
void AddAnnotAsUndoStep(PDPage page, ASInt32 addAfter, CosObj annot, const char* title);

// The same step for an annotation the core has just appended to page (a
// new annotation made and added in one call). True when a group was opened
// for it.
bool RecordAnnotAddedStep(PDPage page, CosObj annot, const char* title);

}  // namespace plugshell
