#pragma once
// The predefined CMaps of the CJK character collections (90ms-RKSJ-H,
// UniGB-UCS2-H, ...) and the Unicode of their CIDs, read from the CMap
// resources Debian ships in poppler-data: one file a CMap under
// cMap/<Registry>-<Ordering>/, and one file a collection under
// cidToUnicode/ (a line of hexadecimal Unicode a CID, from CID 0). A file
// that is missing answers as a CMap or collection that is not known.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/CVqCMapReader.h"

namespace vq::syntax {

// Where the resources are looked for: VQ_CMAP_RESOURCES when set, else
// poppler-data's folder.
std::string CMapResourceFolder();

// Reads the predefined CMap `name`, after the CMaps it builds on through
// usecmap (a chain of at most four). False when `name` is no predefined
// CMap: not found, or not a plain name (a name that could leave the
// folder is refused).
bool ReadPredefinedCMap(std::string_view name, CMapHandler& handler, const CMapOptions& options = {});

// A composite font's CMap as its text is read: the code space that splits a
// string into codes of one to four bytes, and the codes' CIDs. Filled as a
// handler of ReadCMap or ReadPredefinedCMap, then Finish()ed once; lookups
// take a binary search however many ranges the CMap has.
class CodeCidMap final : public CMapHandler {
public:
    bool CodeSpace(std::uint32_t low, std::uint32_t high, int bytes) override;
    bool Cids(std::uint32_t low, std::uint32_t high, int bytes, std::uint32_t cid) override;
    // Resolves overlapping ranges (the one read last counts) for lookups.
    void Finish();

    bool HasCodeSpace() const { return !space_.empty(); }
    bool HasCids() const { return !pieces_.empty(); }
    // The bytes of the code at the start of `bytes` (1 to 4, at most
    // `size`): those of the code-space range it falls in; for a code in
    // none, those of a range its first byte starts, else of the shortest
    // range. 0 without a code space or bytes.
    int CodeLength(const std::uint8_t* bytes, std::size_t size) const;
    // The CID of a code of `bytes` bytes; 0 (notdef) where the CMap maps
    // none or the CID would pass 65535.
    std::uint32_t Cid(std::uint32_t code, int bytes) const;

    // A hostile CMap's code space is cut here: real ones have a handful.
    static constexpr std::size_t kMaxCodeSpaceRanges = 256;

private:
    struct SpaceRange {
        std::array<std::uint8_t, 4> low, high;
        int bytes;
    };
    struct Piece {
        std::uint64_t low, high;  // keys: the byte count above the code
        std::uint64_t cid;        // of low
    };
    std::vector<SpaceRange> space_;
    std::vector<Piece> read_;    // as read, in order
    std::vector<Piece> pieces_;  // disjoint, sorted
};

// The predefined CMap `name` as a CodeCidMap, read once a process and
// shared; null when `name` is no predefined CMap.
std::shared_ptr<const CodeCidMap> PredefinedCodeCidMap(std::string_view name);

// The Unicode of each CID of the collection (`registry`-`ordering`, as
// "Adobe-Japan1"), indexed by CID, 0 where a CID has none; empty when the
// collection is not known.
std::vector<char32_t> ReadCidToUnicode(std::string_view collection);
// The same read once a process and shared; null when not known.
std::shared_ptr<const std::vector<char32_t>> SharedCidToUnicode(std::string_view collection);
// The Unicode of each CID by the collection's own CMap to UCS-2
// (Adobe-Japan1-UCS2), which gives vertical, proportional and other
// variant forms their plain character, for a face to draw them from; read
// once a process, null when not known.
std::shared_ptr<const std::vector<char32_t>> SharedCidToUcs2(std::string_view collection);

}  // namespace vq::syntax
