#pragma once
// FDF documents written as files, by the comments' export and the form
// filler's alike: saved in full into a new file beside the target, which
// takes the target's place once it is whole, so a failure leaves an existing
// file as it was.

#include <functional>
#include <string>

#include "core/hft/VqCosTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Writes fdf under the header line given ("%FDF-1.2") as the file at path.
// finish, when given, may touch the written file before it takes path's
// place. Returns "" when done, or the system's reason when the folder
// refuses the new file or it cannot take path's place; a failure of the
// core's save raises its error. The new file never stays behind.
std::string SaveFdfReplacing(CosDoc fdf, const std::string& path, const char* header,
                             const std::function<void(const std::string&)>& finish = {});

}  // namespace ZURID_NS
