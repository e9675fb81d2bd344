#pragma once
// The atom of a dictionary key, for the mark writers.

#include "core/hft/VqHFTCall.h"

namespace marks {

inline ASAtom Key(const char* name) { return vq::hft::VqASAtomFromString(name); }

}  // namespace marks
