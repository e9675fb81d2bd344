#pragma once
// The context menus of comments (markup, free text, attachment) and the
// plug-in's own commands on them: Reply and Make Current Properties Default.
// The other items run the host's commands by name.

#include "core/hft/VqTypes.h"

namespace v5annots {

// A reply to the focus annotation of the active page view: a Text note
// along the top 18 units of the parent's Rect, orange, "Re:" and the
// parent's subject, IRT the parent; the parent's pop-up opens. Nothing
// happens without a focus annotation or when annotating is not allowed;
// errors stop it silently. The reply, null when none was made.
CosObj ReplyToFocusAnnot();
void ReplyCommand(void* clientData);
ASBool ReplyEnabled(void* clientData);

// Stores the focus annotation's look as its type's defaults through its
// handler's MakeDefault; nothing when there is no handler or procedure.
void MakeDefaultCommand(void* clientData);

}  // namespace v5annots
