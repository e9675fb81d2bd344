/*
 * Offers creation of an XObject element from a Cos object and reading that object back, refusing
 * null arguments before they are dereferenced.
 */
#include "core/pde/CVqPDEXObject.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

PDEXObject VqPDEXObjectCreate(const CosObj* obj)
{
    return VQ_SERVICE("VqPDEXObjectCreate", [&]() {
        if (!obj)
            VQ_BAD_PARAM("VqPDEXObjectCreate");
        return VqPDENewObject<CVqPDEXObject>([&](CVqPDEXObject* x) { return x->Create(*obj); });
    });
}

ASBool VqPDEXObjectGetCosObj(PDEXObject xobject, CosObj* obj)
{
    return VQ_SERVICE("VqPDEXObjectGetCosObj", [&]() -> ASBool {
        if (!obj)
            VQ_BAD_PARAM("VqPDEXObjectGetCosObj");
        // The handle's type must be checked before the virtual call on it.
        VqPDECheckType(xobject, CVqPDEObject::kXObject);
        return xobject->GetCosObj(obj);
    });
}
