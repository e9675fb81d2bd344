#pragma once
// The clipping path of an element: an ordered list of member elements (its
// children), shared with the clips it was copied from or into.

#include "core/pde/CVqPDEElement.h"

class CVqPDEClip : public CVqPDEElement {
public:
    CVqPDEClip() : CVqPDEElement(kClip) {}

    ASBool Init() { return true; }
    // Appends the other clip's members, acquiring each; they are shared.
    ASBool CopyElements(CVqPDEClip* other);
    // Calls proc for each member until it answers 0; result holds its last
    // answer (0 for no members).
    ASBool EnumElements(PDEClipEnumProc proc, void* clientData, ASBool* result);
};
