#pragma once
// The Optimize Document driver: asks where the optimised copy goes
// (proposing "<name>_opt.pdf"), copies the document's file there, opens the
// copy as a second core document, runs the optimizer on it with the
// section's settings, saves it, and shows it in a new viewer window. The
// document the user has open changes only when its own file is chosen, and
// then through a new file renamed over the old one.

#include <string>

#include "core/hft/VqTypes.h"

namespace optimizer {

// The name proposed for the copy of the file at path: everything from the
// last "." of the file name on replaced by "_opt.pdf" (appended when the
// name has none).
std::string ProposeOptimizedName(const std::string& path);

// True when the optimised copy was shown in a viewer window and nothing
// failed. quiet suppresses the final error alert.
bool OptimizeDocument(PDDoc doc, ASCab section, bool quiet);

}  // namespace optimizer
