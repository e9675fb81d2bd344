#pragma once
// A plane vector for lengths, directions and angles, with its unit vector
// computed once and kept. The zero vector has no direction: its unit vector
// and its normalised form are the zero vector.

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

struct BPPoint {
    double x;
    double y;
};

class CBPVector {
public:
    CBPVector();
    CBPVector(double x, double y);
    // From (x1, y1) to (x2, y2).
    CBPVector(double x1, double y1, double x2, double y2);
    CBPVector(const BPPoint& from, const BPPoint& to);
    explicit CBPVector(const BPPoint& point);

    void Set(double x, double y);
    void Set(double x1, double y1, double x2, double y2);
    void Set(const BPPoint& from, const BPPoint& to);
    void SetPoint(const BPPoint& point);

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    // 1 once normalised.
    double Length() const;
    // Replaces the components by the unit vector.
    void Normalize();
    double GetUnitX();
    double GetUnitY();
    double Dot(const CBPVector& other) const;
    // Radians, 0 to pi; the cosine is clamped to [-1, 1] so that rounding
    // never leaves the domain of acos.
    double AngleTo(const CBPVector& other) const;
    // The angle from the x axis, -pi to pi, by 12-digit constants of pi and
    // pi/2; straight up for (0, 0).
    double Direction() const;

private:
    void Store(double x, double y);
    void ComputeUnit();

    double mX = 0;
    double mY = 0;
    double mUnitX = 0;
    double mUnitY = 0;
    bool mUnitValid = false;
    bool mNormalized = false;
};

}  // namespace ZURID_NS

using ZURID_NS::BPPoint;
using ZURID_NS::CBPVector;
