#pragma once
// The save dialog offered to outside programs (an office suite's add-in):
// the caller's folder, file name, title, default extension and filter in,
// the chosen path out as text. The dialog is the GUI layer's; the toolkit
// is started here when the calling process runs none.

namespace veltosd {

// Each argument is the address of a pointer to a UTF-8 text; a null text
// counts as empty. The filter is description and pattern pairs separated by
// '|' ("PDF|*.pdf|All|*.*"). The answer: the chosen path, with the default
// extension added to a name without one and no question before replacing
// a file; "nothing" on cancel or when the dialog cannot be shown; null when
// the call fails here (a null argument address, the toolkit not starting,
// any exception). The text stays valid until the next call.
const char* ShowSaveDialog(const char** folder, const char** name, const char** title, const char** defext,
                           const char** filter);

}  // namespace veltosd
