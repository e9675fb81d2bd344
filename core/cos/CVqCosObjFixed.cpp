/*
 * Reads, writes and makes real number objects through 16.16 fixed-point values. The getters and
 * the setter find their element with CosObjTypedElement, which accepts an integer or a real and
 * looks through a reference, then convert by the type found. On failure they return false and
 * leave the output as it was; VqCosNewFixed and VqCosFixedValue turn that false into a raised
 * error.
 */
#include "core/cos/CVqCosObjFixed.h"

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASUns32 kNumbers = CosTypeBit(CosInteger) | CosTypeBit(CosFixed);

}  // namespace

ASBool CosFixedGetValue(CosObj obj, ASFixed* value)
{
    CosObj target;
    const CosElement* element = CosObjTypedElement(obj, kNumbers, "Cannot get value from fixed object, due the preview error.",
                                                   "This cos object is not fixed type.", kVqErrCosExpectedNumber,
                                                   &target);
    if (!element)
        return false;
    // An integer read as fixed wraps modulo 2^32, as the shift of a 32-bit word does;
    // a real beyond the fixed range gives the end of the range.
    if (element->type == CosInteger)
        *value = static_cast<ASFixed>(element->value << 16);
    else if (CosElementIsFixedReal(*element))
        *value = static_cast<ASFixed>(element->value);
    else
        *value = VqFixedFromDouble(CosElementReal(*element));
    return true;
}

// An integer's word is held unsigned, so it is cast to signed first: 0xFFFFFFFF reads as -1.0, not
// 4294967295.0.
ASBool CosRealGetValue(CosObj obj, double* value)
{
    CosObj target;
    const CosElement* element = CosObjTypedElement(obj, kNumbers, "Cannot get value from fixed object, due the preview error.",
                                                   "This cos object is not fixed type.", kVqErrCosExpectedNumber,
                                                   &target);
    if (!element)
        return false;
    *value = element->type == CosInteger ? static_cast<double>(static_cast<ASInt32>(element->value))
                                         : CosElementReal(*element);
    return true;
}

// An integer object stays an integer and takes the nearest whole number, halves upward: 0x18000
// (1.5) gives (0x18000 + 0x8000) >> 16 = 2, and -1.5 gives -1. The sum is made in 64 bits, as
// adding 0x8000 near the top of the range would overflow 32.
ASBool CosFixedSetValue(CosObj obj, ASFixed value)
{
    CosObj target;
    CosElement* element = CosObjTypedElement(obj, kNumbers, "Cannot set value to fixed object, due the preview error.",
                                             "This cos object is not fixed type.", kVqErrCosExpectedNumber, &target);
    if (!element)
        return false;
    // A real takes the fixed value as it stands, and is written as that value.
    if (element->type == CosInteger)
        element->value = static_cast<ASUns32>(static_cast<ASInt32>((static_cast<ASInt64>(value) + 0x8000) >> 16));
    else
        CosElementSetFixedReal(*element, value);
    // When obj is a reference, the object it leads to is the one that changed, so target is
    // marked.
    return CosObjMarkChanged(target);
}

CosObj VqCosNewFixed(CosDoc doc, ASBool indirect, ASFixed value)
{
    return VQ_SERVICE("VqCosNewFixed", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewFixed.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosFixed);
        if (!CosFixedSetValue(obj, value))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

ASFixed VqCosFixedValue(CosObj obj)
{
    return VQ_SERVICE("VqCosFixedValue", [&]() -> ASFixed {
        ASFixed value = 0;
        if (!CosFixedGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}
