/*
 * Reads, writes and makes integer objects, converting when the object is a real. Each access finds
 * its element with CosObjTypedElement and then goes by the element's type; a real passes through
 * RealToInteger for its numeric value or RealLowBits for its bit pattern. The getters and
 * CosIntegerSetValue return false on failure, and the VqCos functions raise instead.
 */
#include "core/cos/CVqCosObjInteger.h"

#include <cmath>
#include <limits>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASUns32 kIntegerNumbers = CosTypeBit(CosInteger) | CosTypeBit(CosFixed);

// The nearest integer of a 16.16 value, halves rounded upward.
ASInt32 FixedToInteger(ASUns32 word)
{
    // Widened to 64 bits so that adding the half can't overflow. 0x28000 (2.5) gives 3, and -2.5
    // gives -2.
    return static_cast<ASInt32>((static_cast<ASInt64>(static_cast<ASInt32>(word)) + 0x8000) >> 16);
}

// The integer of a real: within the fixed range, as its fixed number gives
// it; beyond, a whole number of 32 bits read as unsigned keeps its low 32
// bits (as a permission word written unsigned reads), anything else the
// nearest integer, saturated to the 32-bit range.
ASInt32 RealToInteger(double d)
{
    // NaN fails every comparison below and would reach the last cast, whose result is undefined
    // for it.
    if (std::isnan(d))
        return 0;
    if (std::fabs(d) < 32768.0)
        return FixedToInteger(static_cast<ASUns32>(VqFixedFromDouble(d)));
    // For example 4294967292.0 becomes 0xFFFFFFFC and so returns -4. The cast goes through 64 bits
    // because the value may not fit a signed 32-bit integer.
    if (d == std::floor(d) && d >= -2147483648.0 && d <= 4294967295.0)
        return static_cast<ASInt32>(static_cast<ASUns32>(static_cast<ASInt64>(d)));
    // What is left has a fraction or lies outside those 32 bits: 40000.5 gives 40001, and
    // 5000000000.0 gives 2147483647. Both ends are tested before the cast, which is undefined for
    // a double out of range.
    const double nearest = std::floor(d + 0.5);
    if (nearest >= 2147483647.0)
        return std::numeric_limits<ASInt32>::max();
    if (nearest <= -2147483648.0)
        return std::numeric_limits<ASInt32>::min();
    return static_cast<ASInt32>(nearest);
}

// The low 32 bits of a whole real, however large (up to 64 bits).
ASUns32 RealLowBits(double d)
{
    // The limit lies just under 2^63, so the signed 64-bit cast is defined. 4294967297.0 gives 1
    // here, where RealToInteger would saturate. Fractions, infinities and larger values fall
    // through to RealToInteger.
    if (d == std::floor(d) && std::fabs(d) < 9.2e18)
        return static_cast<ASUns32>(static_cast<ASUns64>(static_cast<ASInt64>(d)));
    return static_cast<ASUns32>(RealToInteger(d));
}

}  // namespace

ASBool CosIntegerGetValue(CosObj obj, ASInt32* value)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, kIntegerNumbers, "Cannot get value from integer object, due the preview error.",
                           "This cos object is not integer type.", kVqErrCosExpectedNumber, &target);
    if (!element)
        return false;
    *value = element->type == CosFixed ? RealToInteger(CosElementReal(*element)) : static_cast<ASInt32>(element->value);
    return true;
}

// Differs from CosIntegerGetValue only for reals beyond 32 bits; an integer element gives its word
// unchanged, so -1 reads as 0xFFFFFFFF.
ASBool CosIntegerGetLowBits(CosObj obj, ASUns32* bits)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, kIntegerNumbers, "Cannot get value from integer object, due the preview error.",
                           "This cos object is not integer type.", kVqErrCosExpectedNumber, &target);
    if (!element)
        return false;
    *bits = element->type == CosFixed ? RealLowBits(CosElementReal(*element)) : element->value;
    return true;
}

ASBool CosIntegerSetValue(CosObj obj, ASInt32 value)
{
    CosObj target;
    CosElement* element =
        CosObjTypedElement(obj, kIntegerNumbers, "Cannot set value to integer object, due the preview error.",
                           "This cos object is not integer type.", kVqErrCosExpectedNumber, &target);
    if (!element)
        return false;
    // A real stays a real; its double holds any 32-bit integer exactly.
    if (element->type == CosFixed)
        CosElementSetReal(*element, value);
    else
        element->value = static_cast<ASUns32>(value);
    return CosObjMarkChanged(target);
}

void VqCosIntegerSetValue(CosObj obj, ASInt32 value)
{
    if (!CosIntegerSetValue(obj, value))
        CVqLibError::RaiseLast();
}

CosObj VqCosNewInteger(CosDoc doc, ASBool indirect, ASInt32 value)
{
    return VQ_SERVICE("VqCosNewInteger", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewInteger.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosInteger);
        if (!CosIntegerSetValue(obj, value))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

ASInt32 VqCosIntegerValue(CosObj obj)
{
    return VQ_SERVICE("VqCosIntegerValue", [&]() -> ASInt32 {
        ASInt32 value = 0;
        if (!CosIntegerGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}
