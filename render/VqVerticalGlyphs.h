#pragma once
// The vertical forms of an OpenType font's glyphs (its 'vrt2', else 'vert'
// single substitutions): an installed face drawing vertical text turns
// brackets, dashes and small kana upright as the file's own font would.

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace vq::render {

// Glyph to vertical glyph, from the bytes of a GSUB table; empty for a
// table that is missing, has no such feature or is malformed (what lies
// outside the table is never read).
std::unordered_map<std::uint16_t, std::uint16_t> VerticalGlyphs(std::string_view gsub);

}  // namespace vq::render
