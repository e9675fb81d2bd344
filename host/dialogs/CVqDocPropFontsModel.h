#pragma once
// The Fonts tab of the document properties without its windows: each font
// the pages use, named by its base font with a note on embedding, with its
// type, its encoding and the image the tree shows beside it.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

struct DocPropFontItem {
    std::string name;      // "Arial (Embedded Subset)"
    std::string type;      // "TrueType", "Type 1 (CID)", ...
    std::string encoding;  // "Ansi", "Built-in", "Custom", ...
    int image = 3;         // 0 Type 1, 1 TrueType, 2 other font, 3 blank
};

// Each text is empty when the core cannot tell it.
std::string FontNameText(PDFont font);
std::string FontTypeText(PDFont font);
std::string FontEncodingText(PDFont font);
int FontTypeImage(const std::string& typeText);

// The fonts of every page in the core's order of enumeration (an indirect
// font used by several pages once); a font whose name, type or encoding
// cannot be read is left out.
std::vector<DocPropFontItem> ListDocumentFonts(PDDoc doc);
