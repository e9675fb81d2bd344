#pragma once
// The fonts installed on the machine, as the font configuration lists them.

#include <string>
#include <vector>

namespace vq::sys {

// The paths (UTF-8) of the installed font files, in the order the font
// configuration gives them, each once. False, with the list empty, when the
// font configuration cannot be read; a machine without fonts gives true and
// an empty list.
bool InstalledFontFiles(std::vector<std::string>& paths);

}  // namespace vq::sys
