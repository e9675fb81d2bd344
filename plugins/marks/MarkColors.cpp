/*
 * Finds a colour's combo box entry by a linear scan from entry 1.
 */
#include "plugins/marks/MarkColors.h"

namespace marks {

int ColorComboIndex(ASInt32 color)
{
    for (int i = 1; i < kNamedColorCount; ++i)
        if (kNamedColors[i].color == color)
            return i;
    return kCustomColorIndex;
}

}  // namespace marks
