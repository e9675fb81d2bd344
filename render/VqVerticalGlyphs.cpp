/*
 * Extracts from an OpenType GSUB table the map from glyphs to their vertical forms. It goes from
 * the feature list to lookup indices, from those to subtables, and pairs each subtable's covered
 * glyphs with their replacements. Reads pass through one shared reader with a sticky failure flag,
 * and a failed read empties the whole result, so callers get no half-read map.
 */
#include "render/VqVerticalGlyphs.h"

#include <vector>

namespace vq::render {

namespace {

// Reads a hostile table may make by pointing many records at one large
// subtable; real tables need a few thousand.
constexpr std::size_t kMaxWork = std::size_t{1} << 22;

// Once ok is false it stays false and further reads give 0, so callers can read several fields in
// a row and test ok afterwards. The work count runs over the whole parse, not per subtable.
struct Table {
    std::string_view bytes;
    bool ok = true;
    std::size_t work = 0;

    bool Spend()
    {
        if (++work > kMaxWork)
            ok = false;
        return ok;
    }
    std::uint32_t U16(std::size_t at)
    {
        if (!Spend() || at + 2 > bytes.size()) {
            ok = false;
            return 0;
        }
        // Big-endian: bytes 01 2C give 300. The casts keep bytes from 80 up from being
        // sign-extended.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                          static_cast<unsigned char>(bytes[at + 1]));
    }
    std::uint32_t U32(std::size_t at) { return U16(at) << 16 | U16(at + 2); }
};

// The glyphs of a coverage table, in coverage order.
std::vector<std::uint16_t> Coverage(Table& t, std::size_t at)
{
    // The position in this list is the coverage index that format 2 substitutions count by: ranges
    // 10-12 and 20-20 give 10, 11, 12, 20, so glyph 20 has index 3. An unknown format gives an
    // empty list.
    std::vector<std::uint16_t> glyphs;
    const std::uint32_t format = t.U16(at), count = t.U16(at + 2);
    if (format == 1) {
        for (std::uint32_t i = 0; i < count && t.ok; ++i)
            glyphs.push_back(static_cast<std::uint16_t>(t.U16(at + 4 + 2 * std::size_t{i})));
    } else if (format == 2) {
        for (std::uint32_t i = 0; i < count && t.ok; ++i) {
            const std::size_t record = at + 4 + 6 * std::size_t{i};
            const std::uint32_t start = t.U16(record), end = t.U16(record + 2);
            // Ranges of one table cover each glyph at most once.
            for (std::uint32_t g = start; g <= end && glyphs.size() < 65536 && t.Spend(); ++g)
                glyphs.push_back(static_cast<std::uint16_t>(g));
        }
    }
    return glyphs;
}

void SingleSubstitution(Table& t, std::size_t at, std::unordered_map<std::uint16_t, std::uint16_t>& out)
{
    const std::uint32_t format = t.U16(at);
    const std::vector<std::uint16_t> covered = Coverage(t, at + t.U16(at + 2));
    if (format == 1) {
        // The sum wraps modulo 65536: a stored FFFE is -2 and turns glyph 10 into 8.
        const auto delta = static_cast<std::int16_t>(t.U16(at + 4));
        for (std::uint16_t g : covered)
            out[g] = static_cast<std::uint16_t>(g + delta);
    } else if (format == 2) {
        const std::uint32_t count = t.U16(at + 4);
        // Stops at the shorter of the two lists; covered glyphs without a replacement stay
        // unmapped.
        for (std::size_t i = 0; i < covered.size() && i < count && t.ok; ++i)
            out[covered[i]] = static_cast<std::uint16_t>(t.U16(at + 6 + 2 * i));
    }
}

}  // namespace

std::unordered_map<std::uint16_t, std::uint16_t> VerticalGlyphs(std::string_view gsub)
{
    std::unordered_map<std::uint16_t, std::uint16_t> out;
    Table t{gsub};
    const std::size_t features = t.U16(6), lookups = t.U16(8);
    if (!t.ok || t.U16(0) != 1)
        return out;
    // The lookups of 'vrt2', which holds all of 'vert', else of 'vert'.
    std::vector<std::uint32_t> chosen;
    for (const char* tag : {"vrt2", "vert"}) {
        const std::uint32_t count = t.U16(features);
        for (std::uint32_t i = 0; i < count && t.ok; ++i) {
            const std::size_t record = features + 2 + 6 * std::size_t{i};
            // The bound is tested first because substr throws when it starts past the end.
            if (record + 4 > gsub.size() || gsub.substr(record, 4) != tag)
                continue;
            const std::size_t feature = features + t.U16(record + 4);
            const std::uint32_t n = t.U16(feature + 2);
            for (std::uint32_t k = 0; k < n && t.ok; ++k)
                chosen.push_back(t.U16(feature + 4 + 2 * std::size_t{k}));
        }
        // A 'vrt2' that names no lookups does not count, and 'vert' is tried next.
        if (!chosen.empty())
            break;
    }
    const std::uint32_t lookupCount = t.U16(lookups);
    for (std::uint32_t index : chosen) {
        if (!t.ok || index >= lookupCount)
            break;
        const std::size_t lookup = lookups + t.U16(lookups + 2 + 2 * std::size_t{index});
        const std::uint32_t type = t.U16(lookup), subtables = t.U16(lookup + 4);
        for (std::uint32_t s = 0; s < subtables && t.ok; ++s) {
            // Offsets count from the table that holds them. An extension at 400 with offset 70000
            // leads to 70400, out of reach of a 16-bit offset.
            std::size_t sub = lookup + t.U16(lookup + 6 + 2 * std::size_t{s});
            std::uint32_t subType = type;
            if (type == 7) {  // an extension: the real subtable further on
                subType = t.U16(sub + 2);
                sub += t.U32(sub + 4);
            }
            // Other lookup types are passed over, as the map can only hold one glyph for one
            // glyph.
            if (subType == 1)
                SingleSubstitution(t, sub, out);
        }
    }
    if (!t.ok)
        out.clear();
    return out;
}

}  // namespace vq::render
