#pragma once
// A fixed-point matrix {a, b, c, d, h, v} (16.16 numbers, the core's
// layout) for placing page elements, and the length units of the library:
// 0 millimetre, 1 centimetre, 2 point, 3 inch.

#include <string>

#include "core/hft/VqFixedTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

enum BPLengthUnit : ASInt32 {
    kBPUnitMillimetre = 0,
    kBPUnitCentimetre = 1,
    kBPUnitPoint = 2,
    kBPUnitInch = 3,
};

class CBPMatrix {
public:
    // The identity.
    CBPMatrix();
    explicit CBPMatrix(const ASFixedMatrix& values);

    // Adds to h and v (saturating at the fixed range).
    void Translate(ASFixed dx, ASFixed dy);
    // Adds the doubles as fixed numbers to h and v; the new v.
    ASFixed Offset(double dx, double dy);
    // a and d; b, c, h and v stay.
    void SetScale(double sx, double sy);
    // other first, then this.
    void Concat(const CBPMatrix& other);
    // A turn by degrees, counterclockwise, concatenated onto this (the turn
    // first). Whole turns are taken off first and the angle is taken with
    // the full value of pi, so quarter turns are exact.
    void Rotate(double degrees);
    // Transforms the point in place.
    void TransformPoint(ASFixedPoint& point) const;
    void GetValues(ASFixedMatrix& out) const { out = mValues; }
    const ASFixedMatrix& Values() const { return mValues; }

private:
    ASFixedMatrix mValues;
};

// Concatenates the scaling {sx, 0, 0, sy, 0, 0} onto matrix.
void FixedMatrixScale(CBPMatrix& matrix, double sx, double sy);

// value in the unit from, expressed in the unit to; the value unchanged when
// the units are the same or either is not a unit code.
double ConvertLength(ASInt32 from, double value, ASInt32 to);
// The unit's short name from the library's strings; "" for other codes.
std::string LengthUnitName(ASInt32 unit);

}  // namespace ZURID_NS

using ZURID_NS::CBPMatrix;
using ZURID_NS::ConvertLength;
using ZURID_NS::FixedMatrixScale;
using ZURID_NS::LengthUnitName;
