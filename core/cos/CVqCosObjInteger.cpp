#include "core/cos/CVqCosObjInteger.h"

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASUns32 kIntegerNumbers = CosTypeBit(CosInteger) | CosTypeBit(CosFixed);

// The nearest integer of a 16.16 value, halves rounded upward.
ASInt32 FixedToInteger(ASUns32 word)
{
    return static_cast<ASInt32>((static_cast<ASInt64>(static_cast<ASInt32>(word)) + 0x8000) >> 16);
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
    *value = element->type == CosFixed ? FixedToInteger(element->value) : static_cast<ASInt32>(element->value);
    return true;
}

ASBool CosIntegerGetLowBits(CosObj obj, ASUns32* bits)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, kIntegerNumbers, "Cannot get value from integer object, due the preview error.",
                           "This cos object is not integer type.", kVqErrCosExpectedNumber, &target);
    if (!element)
        return false;
    *bits = element->type == CosFixed ? (element->extra ? element->extra
                                                         : static_cast<ASUns32>(FixedToInteger(element->value)))
                                      : element->value;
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
    element->value = element->type == CosFixed ? static_cast<ASUns32>(value) << 16 : static_cast<ASUns32>(value);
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
