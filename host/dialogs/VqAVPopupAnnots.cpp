#include "host/dialogs/VqAVPopupAnnots.h"

#include "core/hft/VqHFTCall.h"

bool IsMarkupAnnotSubtype(ASAtom subtype)
{
    static const char* const kMarkup[] = {"Text",      "Line",      "Square", "Circle", "Polygon",
                                          "PolyLine",  "Highlight", "Underline", "Squiggly", "StrikeOut",
                                          "Stamp",     "Caret",     "Ink"};
    for (const char* name : kMarkup)
        if (subtype == vq::hft::VqASAtomFromString(name))
            return true;
    return false;
}

void DrawPopupConnector(CosObj, CVqAVPageView&) {}

void ErasePopupConnector(CVqAVPageView&, bool) {}
