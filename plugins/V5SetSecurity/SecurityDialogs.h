#pragma once
// The security plug-in's windows over its models (ProfileDialogModels.h):
// the profile manager, the first wizard page and the password page, modal
// over the program's main frame.

namespace setsecurity {

// The profile manager for kind (ProfileKind); true when a profile file was
// created, rewritten or deleted. False, showing nothing, without a window to
// show it in.
bool RunProfileManager(int kind);

}  // namespace setsecurity
