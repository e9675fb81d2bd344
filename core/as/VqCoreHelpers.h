#pragma once
// Small helpers that many core sources use, written once: the core's sources
// are compiled several to a unit, where a copy in each source's anonymous
// namespace would be defined twice. A source takes the ones it uses with
// using-declarations in its anonymous namespace.

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/hft/VqServices.h"

namespace vq::core {

inline ASAtom Atom(const char* name) { return VqASAtomFromString(name); }
inline ASAtom Atom(VqPredefinedAtom which) { return VqAtom(which); }
inline ASAtom Key(const char* name) { return VqASAtomFromString(name); }
inline ASAtom Key(VqPredefinedAtom which) { return VqAtom(which); }

inline double D(ASFixed value) { return ASFixedToDouble(&value); }
inline ASFixed F(double value) { return ASDoubleToFixed(&value); }
inline double ToDouble(ASFixed value) { return ASFixedToDouble(&value); }
inline ASFixed ToFixed(double value) { return ASDoubleToFixed(&value); }

constexpr ASFixedMatrix kIdentity = {ASFixedOne, 0, 0, ASFixedOne, 0, 0};

}  // namespace vq::core
