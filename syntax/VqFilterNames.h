#pragma once
// The names of stream filters. Inline images name theirs by abbreviations
// (/AHx, /A85, /LZW, /Fl, /RL, /CCF, /DCT), and writers put the same
// abbreviations into the dictionaries of ordinary streams, where readers
// take them too: every reader of a Filter goes through FullFilterName, so
// an abbreviation means what its full name means.

#include <string_view>

namespace vq::syntax {

// The full name of a filter named by its abbreviation; any other name as
// given.
std::string_view FullFilterName(std::string_view name);

}  // namespace vq::syntax
