#pragma once
// Typed calls through the function tables, for modules that do not link the
// core (the host, plug-ins, table-level tests). Each module keeps its own
// copies of base entries 0 to 16 as {table, version} pairs; Bind fills them.
//
// vq::hft::VqASMemAlloc(n) calls ASHFT selector 1 of the bound tables. A
// service that the core has not built has no helper here. Calling a null slot
// raises CVqException kVqErrNotImplemented in the calling module.

#include <utility>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqTypes.h"

namespace vq::hft {

struct TablePair {
    HFT table;
    ASUns32 version;
};

inline TablePair gTables[kCopiedEntryCount] = {};

inline void Bind(HFT* base)
{
    for (int i = 0; i < kCopiedEntryCount; ++i)
        gTables[i] = TablePair{base ? base[i] : nullptr, kHFTVersion};
}

inline HFTProc Slot(int table, int selector)
{
    const HFT t = gTables[table].table;
    return t ? t[selector] : nullptr;
}

inline HFTProc RequireSlot(int table, int selector)
{
    HFTProc p = Slot(table, selector);
    if (!p)
        throw CVqException::FromCode(kVqErrNotImplemented);
    return p;
}

#define VQ_PENDING(selector, name)
#define VQ_SLOT(selector, name, result, params)                                          \
    template <class... Args>                                                              \
    inline result name(Args&&... args)                                                    \
    {                                                                                     \
        using Fn = result(*) params;                                                      \
        return reinterpret_cast<Fn>(RequireSlot(VQ_CURRENT_TABLE, selector))(             \
            std::forward<Args>(args)...);                                                 \
    }
#define VQ_TABLE(name, base, capacity)
// The host's services are called the same way as the core's.
#define VQ_HOST_SLOT(selector, name, result, params) VQ_SLOT(selector, name, result, params)
#define VQ_HOST_PENDING(selector, name)
#define VQ_HOST_LISTED(selector, name, result, params) VQ_SLOT(selector, name, result, params)

#define VQ_CURRENT_TABLE kServicesHFT
#include "core/hft/tables/ServicesHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kASHFT
#include "core/hft/tables/ASHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kCosHFT
#include "core/hft/tables/CosHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kPDHFT
#include "core/hft/tables/PDHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kPDEReadHFT
#include "core/hft/tables/PDEReadHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kPDEWriteHFT
#include "core/hft/tables/PDEWriteHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kPDSysFontHFT
#include "core/hft/tables/PDSysFontHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kPDPageContentHFT
#include "core/hft/tables/PDPageContentHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kAVHFT
#include "core/hft/tables/AVHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kFormsHFT
#include "core/hft/tables/FormsHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kASExtraHFT
#include "core/hft/tables/ASExtraHFT.def"
#undef VQ_CURRENT_TABLE
#define VQ_CURRENT_TABLE kReservedHFT
#include "core/hft/tables/ReservedHFT.def"
#undef VQ_CURRENT_TABLE

#undef VQ_TABLE
#undef VQ_PENDING
#undef VQ_SLOT
#undef VQ_HOST_SLOT
#undef VQ_HOST_PENDING
#undef VQ_HOST_LISTED

}  // namespace vq::hft
