#pragma once
// The predefined CMaps of the CJK character collections (90ms-RKSJ-H,
// UniGB-UCS2-H, ...) and the Unicode of their CIDs, read from the CMap
// resources Debian ships in poppler-data: one file a CMap under
// cMap/<Registry>-<Ordering>/, and one file a collection under
// cidToUnicode/ (a line of hexadecimal Unicode a CID, from CID 0). A file
// that is missing answers as a CMap or collection that is not known.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/PdfSyntax/CVqCMapReader.h"

namespace vq::syntax {

// Where the resources are looked for: VQ_CMAP_RESOURCES when set, else
// poppler-data's folder.
std::string CMapResourceFolder();

// Reads the predefined CMap `name`, after the CMaps it builds on through
// usecmap (a chain of at most four). False when `name` is no predefined
// CMap: not found, or not a plain name (a name that could leave the
// folder is refused).
bool ReadPredefinedCMap(std::string_view name, CMapHandler& handler, const CMapOptions& options = {});

// The Unicode of each CID of the collection (`registry`-`ordering`, as
// "Adobe-Japan1"), indexed by CID, 0 where a CID has none; empty when the
// collection is not known.
std::vector<char32_t> ReadCidToUnicode(std::string_view collection);

}  // namespace vq::syntax
