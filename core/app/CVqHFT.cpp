#include "core/app/CVqHFT.h"

#include "core/hft/VqServices.h"

namespace vq::hft {
namespace {

// The host fills its own slots of AVHFT and ReservedHFT; the core leaves them null.
#define VQ_HOST_SLOT(selector, name, result, params)
#define VQ_HOST_PENDING(selector, name)

// Zero-initialised storage: every selector starts null. Capacity + 1 because
// selectors start at 1 and element 0 stays null.
#define VQ_TABLE(name, base, capacity) HFTProc g##name[(capacity) + 1];
#define VQ_PENDING(selector, name)
#define VQ_SLOT(selector, name, result, params)
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_SLOT

HFT gBaseHFT[kBaseEntryCount];
HFT* gPublished = nullptr;

void FillTables()
{
    HFTProc* table = nullptr;
    // static_cast pins each service to the signature its list gives.
#define VQ_TABLE(name, base, capacity) table = g##name;
#define VQ_SLOT(selector, name, result, params) \
    table[selector] = reinterpret_cast<HFTProc>(static_cast<result(*) params>(&::name));
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_SLOT
    (void)table;

    for (HFT& entry : gBaseHFT)
        entry = nullptr;
#define VQ_TABLE(name, base, capacity) gBaseHFT[base] = g##name;
#define VQ_SLOT(selector, name, result, params)
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
}

}  // namespace

HFT* CoreBaseTable()
{
    if (!gPublished) {
        FillTables();
        gPublished = gBaseHFT;
    }
    return gPublished;
}

int CoreTableCapacity(int index)
{
    switch (index) {
#define VQ_TABLE(name, base, capacity) \
    case base:                         \
        return capacity;
#define VQ_PENDING(selector, name)
#define VQ_SLOT(selector, name, result, params)
#include "core/hft/tables/AllTables.def"
#undef VQ_TABLE
#undef VQ_PENDING
#undef VQ_SLOT
    default:
        return 0;
    }
}

#undef VQ_HOST_SLOT
#undef VQ_HOST_PENDING

}  // namespace vq::hft
