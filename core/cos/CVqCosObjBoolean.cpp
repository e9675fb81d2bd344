/*
 * Keeps a boolean directly in the value word of its element, so no separate record is needed.
 * Reading and writing go through CosObjTypedElement, which accepts a reference to a boolean as
 * well, and the Vq services raise where these two return false.
 */
#include "core/cos/CVqCosObjBoolean.h"

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

ASBool CosBooleanGetValue(CosObj obj, ASBool* value)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosBoolean), "Cannot get value from boolean object, due the preview error.",
                           "This cos object is not boolean type.", kVqErrCosExpectedBoolean, &target);
    if (!element)
        return false;
    *value = static_cast<ASBool>(element->value);
    return true;
}

ASBool CosBooleanSetValue(CosObj obj, ASBool value)
{
    CosObj target;
    CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosBoolean), "Cannot set value to boolean object, due the preview error.",
                           "This cos object is not boolean type.", kVqErrCosExpectedBoolean, &target);
    if (!element)
        return false;
    element->value = value;
    // The mark goes to the resolved target, not to the handle passed in, so that the containers of
    // the boolean itself are marked when it was reached through a reference.
    return CosObjMarkChanged(target);
}

CosObj VqCosNewBoolean(CosDoc doc, ASBool indirect, ASBool value)
{
    return VQ_SERVICE("VqCosNewBoolean", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewBoolean.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosBoolean);
        // The value is set while the object is still direct, because CosFinishNew may hand back an
        // anchor in its place.
        if (!CosBooleanSetValue(obj, value))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

ASBool VqCosBooleanValue(CosObj obj)
{
    return VQ_SERVICE("VqCosBooleanValue", [&]() -> ASBool {
        ASBool value = 0;
        if (!CosBooleanGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}
