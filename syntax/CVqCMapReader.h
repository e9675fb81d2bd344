#pragma once
// The one reader of CMaps, for a font's encoding CMap and its ToUnicode
// map: code space ranges, bfchar and bfrange (a range's text counted up in
// its last unit, or taken from an array, one string per code), cidchar and
// cidrange. The CMap's sections are read wherever they stand, whatever the
// lines; a section entry that is malformed (a code of no or more than four
// bytes, a CID that is no whole number from 0 to 65535) is passed over.
// Later entries of the same code win, in the handler's keeping.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/CVqContentLexer.h"

namespace vq::syntax {

// What a CMap maps, handed over entry by entry; an answer of false stops
// the reading.
class CMapHandler {
public:
    // Codes of `bytes` bytes from low to high are valid codes.
    virtual bool CodeSpace(std::uint32_t low, std::uint32_t high, int bytes) { return true; }
    // Codes of `bytes` bytes from low to high select CIDs from cid on.
    virtual bool Cids(std::uint32_t low, std::uint32_t high, int bytes, std::uint32_t cid) { return true; }
    // The code of `bytes` bytes stands for the text (UTF-16 units).
    virtual bool Text(std::uint32_t code, int bytes, const std::u16string& text) { return true; }

protected:
    ~CMapHandler() = default;
};

struct CMapOptions {
    // Entries handed over (ranges, and codes of bfranges one by one) before
    // the reading stops: a hostile CMap of many wide ranges stays quick.
    std::size_t maxEntries = std::size_t{1} << 20;
    // The codes one bfrange may map.
    std::uint32_t maxRangeCodes = 65536;
};

// Reads a CMap from bytes or a source to its end, or until the handler or
// the entry bound stops it. Gives the number of entries handed over.
std::size_t ReadCMap(std::string_view bytes, CMapHandler& handler, const CMapOptions& options = {});
std::size_t ReadCMap(ByteSource& source, CMapHandler& handler, const CMapOptions& options = {});

}  // namespace vq::syntax
