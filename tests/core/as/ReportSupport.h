#pragma once
// What the core's error list last recorded, for tests of the internal classes.

#include <string>

#include "core/as/CVqLibError.h"

namespace vqtest {

// The description of the last report, or "" when the last entry is none.
inline std::string LastReport()
{
    const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
    return last ? last->Description() : std::string();
}

}  // namespace vqtest
