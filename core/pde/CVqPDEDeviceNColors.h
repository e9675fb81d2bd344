#pragma once
// The component values of one colour in a DeviceN space, for a colour value
// that has more components than its seven.

#include <vector>

#include "core/pde/CVqPDEObject.h"

class CVqPDEDeviceNColors : public CVqPDEObject {
public:
    CVqPDEDeviceNColors() : CVqPDEObject(kDeviceNColors) {}

    // Keeps a copy of count values; a count below 1 is refused (kVqErrBadParameter).
    ASBool Init(const ASFixed* values, ASInt32 count);
    // False, reported, for an index outside the values.
    ASBool GetValue(ASFixed* value, ASInt32 index) const;

private:
    std::vector<ASFixed> values_;
};
