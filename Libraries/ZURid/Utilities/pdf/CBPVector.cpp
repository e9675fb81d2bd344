/*
 * Keeps a plane vector and works out its unit vector only when one is asked for. Every constructor
 * with arguments and every setter goes through Store, which marks the kept unit vector as out of
 * date; ComputeUnit then fills it again for Normalize, GetUnitX and GetUnitY.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPVector.h"

#include <algorithm>
#include <cmath>

namespace ZURID_NS {

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.570796326795;

}  // namespace

CBPVector::CBPVector() = default;

CBPVector::CBPVector(double x, double y)
{
    Store(x, y);
}

CBPVector::CBPVector(double x1, double y1, double x2, double y2)
{
    Store(x2 - x1, y2 - y1);
}

CBPVector::CBPVector(const BPPoint& from, const BPPoint& to)
{
    Store(to.x - from.x, to.y - from.y);
}

CBPVector::CBPVector(const BPPoint& point)
{
    Store(point.x, point.y);
}

void CBPVector::Set(double x, double y)
{
    Store(x, y);
}

void CBPVector::Set(double x1, double y1, double x2, double y2)
{
    Store(x2 - x1, y2 - y1);
}

void CBPVector::Set(const BPPoint& from, const BPPoint& to)
{
    Store(to.x - from.x, to.y - from.y);
}

void CBPVector::SetPoint(const BPPoint& point)
{
    Store(point.x, point.y);
}

void CBPVector::Store(double x, double y)
{
    mX = x;
    mY = y;
    // Both flags must fall with new components, or Length would go on answering 1 and the old unit
    // vector would be returned.
    mUnitValid = false;
    mNormalized = false;
}

double CBPVector::Length() const
{
    if (mNormalized)
        return 1.0;
    return std::sqrt(mX * mX + mY * mY);
}

void CBPVector::ComputeUnit()
{
    if (mUnitValid)
        return;
    const double length = Length();
    mUnitX = length == 0 ? 0 : mX / length;
    mUnitY = length == 0 ? 0 : mY / length;
    mUnitValid = true;
}

void CBPVector::Normalize()
{
    // The kept unit vector stays valid afterwards, since a unit vector is its own unit vector.
    ComputeUnit();
    mX = mUnitX;
    mY = mUnitY;
    // The zero vector stays of length 0.
    mNormalized = mX != 0 || mY != 0;
}

double CBPVector::GetUnitX()
{
    ComputeUnit();
    return mUnitX;
}

double CBPVector::GetUnitY()
{
    ComputeUnit();
    return mUnitY;
}

double CBPVector::Dot(const CBPVector& other) const
{
    return mX * other.mX + mY * other.mY;
}

double CBPVector::AngleTo(const CBPVector& other) const
{
    const double cosine = Dot(other) / (other.Length() * Length());
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

double CBPVector::Direction() const
{
    if (mX == 0)
        return mY < 0 ? -kHalfPi : kHalfPi;
    // The arctangent covers only the right half plane, so half a turn is added or taken off on the
    // left: (-1, -1) gives 0.785 - 3.142 = -2.356, and (-1, 0) gives pi.
    double angle = std::atan(mY / mX);
    if (mX < 0)
        angle += mY < 0 ? -kPi : kPi;
    return angle;
}

}  // namespace ZURID_NS
