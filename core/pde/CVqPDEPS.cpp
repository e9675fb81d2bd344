#include "core/pde/CVqPDEPS.h"

#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

PDEPS NewPS()
{
    return VqPDENewObject<CVqPDEPS>([](CVqPDEPS*) { return true; });
}

}  // namespace

PDEPS VqPDEPSCreate(const void*, ASInt32, VqASStm, const CosObj*, ASInt32)
{
    return VQ_SERVICE("VqPDEPSCreate", [&]() { return NewPS(); });
}

PDEPS VqPDEPSCreateFromCosObj(const CosObj*)
{
    return VQ_SERVICE("VqPDEPSCreateFromCosObj", [&]() { return NewPS(); });
}
