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

PDEPS VqPDEPSCreateFromCosObj(const CosObj* obj)
{
    return VQ_SERVICE("VqPDEPSCreateFromCosObj", [&]() {
        // Kept, so that a page written back still names its PostScript
        // XObject (readers draw nothing of it, but it is the file's).
        PDEPS ps = NewPS();
        if (ps && obj)
            ps->Create(*obj);
        return ps;
    });
}
