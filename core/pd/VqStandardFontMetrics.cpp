#include "core/pd/VqStandardFontMetrics.h"

#include <cstring>

namespace {
#include "VqStandardFontMetricsData.inc"
}  // namespace

const VqStandardFontRecord* VqFindStandardFont(const char* name)
{
    if (!name)
        return nullptr;
    for (const VqStandardFontRecord& font : kVqStandardFonts)
        if (std::strcmp(font.name, name) == 0)
            return &font;
    return nullptr;
}
