#pragma once
// What text needs of a composite (Type0) font beyond its ToUnicode map: how
// its strings are cut into codes (the code space of its encoding CMap:
// Identity-H or -V, an embedded CMap, or a predefined CJK CMap), the CID
// each code selects, and, for a font without a usable ToUnicode map, the
// Unicode of a CID: from the character collection's table (Adobe-Japan1,
// -GB1, -CNS1, -Korea1) or from the embedded TrueType program's own cmap
// through its CIDToGIDMap, as readers do.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace vq::syntax {
class CodeCidMap;
}

class CVqPDECodeMap {
public:
    CVqPDECodeMap() = default;
    ~CVqPDECodeMap();
    CVqPDECodeMap(const CVqPDECodeMap&) = delete;
    CVqPDECodeMap& operator=(const CVqPDECodeMap&) = delete;

    // Reads the font's encoding and descendant; never raises: what cannot
    // be read is left out (reported).
    void Load(CosObj type0);

    // Bytes of the first code of `bytes` by the code space; 0 when the
    // encoding gave no code space (the caller falls back).
    int CodeLength(const ASUns8* bytes, int length) const;
    // The CID of a code of `count` bytes (the code itself under Identity).
    std::uint32_t Cid(std::uint32_t code, int count) const;
    // The glyph of a CID in a TrueType program (the CIDToGIDMap's).
    std::uint32_t Gid(std::uint32_t cid) const;
    // The Unicode of a CID, or 0 when neither the collection nor the
    // program knows it.
    char32_t CidUnicode(std::uint32_t cid);

    bool Identity() const { return identity_; }
    // Whether the font draws cid with a glyph of its own: one of its
    // embedded TrueType program other than .notdef; any CID but 0 when the
    // program is of another kind or not embedded.
    bool DrawsCid(std::uint32_t cid);
    // The CID of the glyph the embedded program's own cmap gives u (or a
    // glyph name the program spells it with); 0 when none.
    std::uint32_t CidOfUnicode(char32_t u);

private:
    void LoadDescendant(CosObj descendant);
    void LoadProgramUnicode();

    bool identity_ = false;
    // The code space and the codes' CIDs, shared with the renderer's reading.
    std::shared_ptr<const vq::syntax::CodeCidMap> map_;
    const std::vector<char32_t>* collection_ = nullptr;
    // TrueType program: CID to glyph (empty for Identity) and glyph to
    // Unicode, made on first need.
    CosObj program_{};
    bool programRead_ = false;
    bool cidToGidIdentity_ = true;
    std::vector<std::uint16_t> cidToGid_;
    std::vector<char32_t> glyphUnicode_;
};
