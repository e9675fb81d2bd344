#pragma once
// The comment services table this plug-in publishes in base entry 14 for the
// host and the note tool: add a note, mark up a text selection, a type's
// default colour, show or hide the comments pane, reply. Until those
// services are built every slot is set and answers the null object, false,
// or does nothing, so a caller never meets an empty slot.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The table (kCommentServicesSize slots, slot 0 null), filled.
HFT CommentServicesTable();

// Fills the table and writes it into entry 14 of the base table and of the
// plug-in's own copies.
void PublishCommentServices(HFT* base);

}  // namespace v5annots
