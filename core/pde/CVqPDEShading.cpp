/*
 * Wraps a shading's Cos object in a page element and returns it on request.
 */
#include "core/pde/CVqPDEShading.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

ASBool CVqPDEShading::Init(CosObj shading, const ASFixedMatrix* matrix)
{
    // The shading is stored before the matrix is tried; if the matrix is refused, creation deletes
    // the whole object. A null matrix is allowed and leaves the element's matrix alone.
    shading_ = shading;
    if (matrix && !SetMatrix(matrix)) {
        VQ_REPORT("CreateFromCosObj error.", kVqErrInternalError, 0);
        return false;
    }
    return true;
}

// Table services.

PDEShading VqPDEShadingCreateFromCosObj(const CosObj* shading, const ASFixedMatrix* matrix)
{
    return VQ_SERVICE("VqPDEShadingCreateFromCosObj", [&]() {
        if (!shading)
            VQ_BAD_PARAM("VqPDEShadingCreateFromCosObj");
        return VqPDENewObject<CVqPDEShading>([&](CVqPDEShading* s) { return s->Init(*shading, matrix); });
    });
}

ASBool VqPDEShadingGetCosObj(PDEShading shading, CosObj* obj)
{
    return VQ_SERVICE("VqPDEShadingGetCosObj", [&]() -> ASBool {
        // The output pointer is checked before the handle, so a call with both wrong reports the
        // parameter error.
        if (!obj)
            VQ_BAD_PARAM("VqPDEShadingGetCosObj");
        VqPDECheckType(shading, CVqPDEObject::kShading);
        return shading->GetCosObj(obj);
    });
}
