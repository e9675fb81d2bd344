#pragma once
// The Split command: on a document of more than one page it shows the split
// dialog on the preference section "kPageEditSplit" and, on OK, runs the
// engine of the chosen method.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace pageedit {

// Shows the split dialog on the request; true when it ended with OK. The
// program shows the window; tests answer as a person would.
using SplitDialog = bool (*)(ASCab request);
void SetSplitDialog(SplitDialog dialog);

// The execute procedure of the button.
void SplitCommand(void* data = nullptr);

// Runs the engine of the request's method; false when it wrote no part or
// the method is unknown (its message shown). The part files written go to
// parts when given.
bool RunSplit(PDDoc doc, ASCab request, std::vector<std::string>* parts = nullptr);

// What the user is told once the parts are written: how many, and the
// folder they are in.
std::string SplitDoneText(const std::vector<std::string>& parts);

}  // namespace pageedit
