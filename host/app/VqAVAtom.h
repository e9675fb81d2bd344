#pragma once
// The atom of a name, written once for every host source that needs it:
// sources are compiled several to a unit, where a copy in each source's
// anonymous namespace would be defined twice.

#include "core/hft/VqHFTCall.h"

namespace vq::host {

inline ASAtom Atom(const char* name) { return vq::hft::VqASAtomFromString(name); }

}  // namespace vq::host
