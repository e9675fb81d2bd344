#pragma once
// The "Create Link" dialog: the new link's look in an embedded appearance
// page (written into the link at once, without undo steps: the link is on
// no page yet) and the kind of action it gets.

#include "core/hft/VqTypes.h"

namespace v5links {

// Runs the dialog over the main frame for the link; true for "Next" with
// action set (GoTo, URI, Launch, or 0xFFFF for custom). The dialog starts
// from the action given.
bool RunCreateLinkDialog(CosObj link, ASAtom* action);

}  // namespace v5links
