#pragma once
// The "Create Weblinks" window: the page-range tab over a cab of its own.

#include "core/hft/VqTypes.h"

namespace v5links {

// Runs the window over the active document; on Create, cab is a new cab
// holding the choice (the caller destroys it) and the result is true.
bool RunWebLinksDialog(ASCab& cab);

// Answers the window in its place (tests): the cab is made and filled as
// the window fills it; the procedure applies the choice and answers Create.
using WebLinksDialogProc = bool (*)(ASCab cab);
void SetWebLinksDialog(WebLinksDialogProc dialog);

}  // namespace v5links
