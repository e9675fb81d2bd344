#pragma once
// A signed count of seconds. Kept in 64 bits, as instants are, so the
// difference of any two dates fits; 32-bit values cross the tables.

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqTypes.h"

class CVqASTimeSpan {
public:
    ASInt64 Seconds() const { return seconds_; }
    void SetSeconds(ASInt64 seconds) { seconds_ = seconds; }

private:
    ASInt64 seconds_ = 0;
};
