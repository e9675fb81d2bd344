/*
 * Offers two table services, one that makes an extended graphics state from a Cos object and one
 * that gives that object back; the shared Cos resource helpers do the work.
 */
#include "core/pde/CVqPDEExtGState.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// Table services.

PDEExtGState VqPDEExtGStateCreate(const CosObj* obj)
{
    return VQ_SERVICE("VqPDEExtGStateCreate", [&]() {
        return VqPDECosResourceCreate<CVqPDEExtGState>("Bad input param in function VqPDEExtGStateCreate.", obj);
    });
}

void VqPDEExtGStateGetCosObj(PDEExtGState extGState, CosObj* obj)
{
    VQ_SERVICE("VqPDEExtGStateGetCosObj", [&]() {
        VqPDECosResourceGetCosObj("Bad input param in function VqPDEExtGStateGetCosObj.",
                                  CVqPDEObject::kExtGState, extGState, obj);
    });
}
