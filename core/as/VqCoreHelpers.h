#pragma once
// Small helpers that many core sources use, written once: the core's sources
// are compiled several to a unit, where a copy in each source's anonymous
// namespace would be defined twice. A source takes the ones it uses with
// using-declarations in its anonymous namespace.

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqFixed.h"
#include "core/hft/VqErrorCodes.h"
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

// Reads up to count bytes of an opened stream, for readers that use what
// there is: data that end early end here (0) as whole data do. Every other
// failure raises.
inline ASUns32 ReadKeepingCut(char* buffer, ASUns32 count, VqASStm stm)
{
    try {
        return VqASStmRead(buffer, 1, count, stm);
    } catch (const CVqException& e) {
        if (e.Code() != kVqErrCosStreamTooShort)
            throw;
        return 0;
    }
}

}  // namespace vq::core
