#include "core/cos/CVqCosObjName.h"

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

ASBool CosNameGetValue(CosObj obj, ASAtom* value)
{
    CosObj target;
    const CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosName), "Cannot get value from name object, due the preview error.",
                           "This cos object is not name type.", kVqErrCosExpectedName, &target);
    if (!element)
        return false;
    *value = static_cast<ASAtom>(element->value);
    return true;
}

ASBool CosNameSetValue(CosObj obj, ASAtom value)
{
    CosObj target;
    CosElement* element =
        CosObjTypedElement(obj, CosTypeBit(CosName), "Cannot set value to name object, due the preview error.",
                           "This cos object is not name type.", kVqErrCosExpectedName, &target);
    if (!element)
        return false;
    element->value = value;
    return CosObjMarkChanged(target);
}

CosObj VqCosNewName(CosDoc doc, ASBool indirect, ASAtom value)
{
    return VQ_SERVICE("VqCosNewName", [&]() -> CosObj {
        if (!CosDocStore(doc))
            VQ_COS_BAD_INPUT("Bad parameter in method VqCosNewName.", kVqErrBadParameter);
        const CosObj obj = CosNewDirect(doc, CosName);
        if (!CosNameSetValue(obj, value))
            CVqLibError::RaiseLast();
        return CosFinishNew(doc, indirect, obj);
    });
}

ASAtom VqCosNameValue(CosObj obj)
{
    return VQ_SERVICE("VqCosNameValue", [&]() -> ASAtom {
        ASAtom value = ASAtomNull;
        if (!CosNameGetValue(obj, &value))
            CVqLibError::RaiseLast();
        return value;
    });
}
