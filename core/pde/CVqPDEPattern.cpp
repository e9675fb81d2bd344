/*
 * Creates pattern objects from a Cos object and hands that object back, leaving both jobs to the
 * helpers shared by Cos-backed resources and supplying the kind and the error text.
 */
#include "core/pde/CVqPDEPattern.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

// Table services.

PDEPattern VqPDEPatternCreate(const CosObj* obj)
{
    return VQ_SERVICE("VqPDEPatternCreate", [&]() {
        return VqPDECosResourceCreate<CVqPDEPattern>("Bad input param in function VqPDEPatternCreate.", obj);
    });
}

void VqPDEPatternGetCosObj(PDEPattern pattern, CosObj* obj)
{
    VQ_SERVICE("VqPDEPatternGetCosObj", [&]() {
        VqPDECosResourceGetCosObj("Bad input param in function VqPDEPatternGetCosObj.", CVqPDEObject::kPattern,
                                  pattern, obj);
    });
}
