#include "plugins/V5Annots/AnnotsNumbers.h"

#include <cmath>

#include "core/hft/VqHFTCall.h"

namespace v5annots {

ASFixed FloatToFixed(double value)
{
    if (std::isnan(value))
        return 0;
    const double scaled = value * 65536.0 + (value >= 0 ? 0.5 : -0.5);
    if (scaled >= 2147483647.0)
        return ASFixedMax;
    if (scaled <= -2147483648.0)
        return ASFixedMin;
    return static_cast<ASFixed>(scaled);
}

double FixedToDouble(ASFixed value) { return value / 65536.0; }

bool IsMarkupAnnotSubtype(ASAtom subtype)
{
    static const char* const kMarkup[] = {"Text",      "Line",      "Square", "Circle",   "Polygon",
                                          "PolyLine",  "Highlight", "Underline", "Squiggly", "StrikeOut",
                                          "Stamp",     "Caret",     "Ink"};
    for (const char* name : kMarkup)
        if (vq::hft::VqASAtomFromString(name) == subtype)
            return true;
    return false;
}

}  // namespace v5annots
