/*
 * Decides by a linear search whether an annotation subtype counts as markup.
 */
#include "plugins/V5Annots/AnnotsNumbers.h"

#include "core/hft/VqHFTCall.h"

namespace v5annots {

bool IsMarkupAnnotSubtype(ASAtom subtype)
{
    static const char* const kMarkup[] = {"Text",      "Line",      "Square", "Circle",   "Polygon",
                                          "PolyLine",  "Highlight", "Underline", "Squiggly", "StrikeOut",
                                          "Stamp",     "Caret",     "Ink"};
    // Equal names share one atom, so comparing atoms compares the names; FreeText or Link runs
    // through the whole list and answers false.
    for (const char* name : kMarkup)
        if (vq::hft::VqASAtomFromString(name) == subtype)
            return true;
    return false;
}

}  // namespace v5annots
