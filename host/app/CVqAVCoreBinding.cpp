/*
 * Writes the host's procedures into two of the function tables reached through BaseTable, and
 * refreshes the host's copies of the later base entries. The core's two notification procedures
 * are saved in file-wide variables before their slots are overwritten, and the static accessors
 * return them from there. A table that is absent is left alone.
 */
#include "host/app/CVqAVCoreBinding.h"

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVRaise.h"

namespace {

AVRecordProc gCoreRegister = nullptr;
AVRecordProc gCoreUnregister = nullptr;

}  // namespace

void CVqAVCoreBinding::FillAVHFT()
{
    HFT table = BaseTable() ? BaseTable()[vq::hft::kAVHFT] : nullptr;
    if (!table)
        return;
    // Filled a second time in one process (the core stays loaded), the
    // table already holds the host's routers: the core's own procedures are
    // the ones kept from the first time.
    if (table[41] != reinterpret_cast<HFTProc>(&::VqAVAppRegisterNotification))
        gCoreRegister = table[41];
    if (table[42] != reinterpret_cast<HFTProc>(&::VqAVAppUnregisterNotification))
        gCoreUnregister = table[42];
    for (int s = 1; s <= kVqAVHFTCapacity; ++s)
        table[s] = nullptr;
// Only the host's slots expand to code, each an assignment to the local named table. The
// definitions stay in force for the second list in FillReservedHFT, which therefore needs a local
// of that name too.
#define VQ_TABLE(name, base, capacity)
#define VQ_SLOT(selector, name, result, params)
#define VQ_PENDING(selector, name)
#define VQ_HOST_PENDING(selector, name)
#define VQ_HOST_SLOT(selector, name, result, params) \
    table[selector] = reinterpret_cast<HFTProc>(static_cast<result(*) params>(&::name));
#include "core/hft/tables/AVHFT.def"
    // Written after the list, so these two slots hold the routers whatever the list put there.
    table[41] = reinterpret_cast<HFTProc>(&::VqAVAppRegisterNotification);
    table[42] = reinterpret_cast<HFTProc>(&::VqAVAppUnregisterNotification);
}

void CVqAVCoreBinding::FillReservedHFT()
{
    HFT table = BaseTable() ? BaseTable()[vq::hft::kReservedHFT] : nullptr;
    if (!table)
        return;
    for (int s = 1; s <= kVqReservedHFTCapacity; ++s)
        table[s] = nullptr;
#include "core/hft/tables/ReservedHFT.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING
#undef VQ_HOST_PENDING
#undef VQ_HOST_SLOT
}

void CVqAVCoreBinding::CopyPlugInEntries()
{
    // Each copy is the pointer held at this moment; without a base table it becomes null.
    for (int i = vq::hft::kCoreTableCount; i < vq::hft::kCopiedEntryCount; ++i)
        vq::hft::gTables[i] = vq::hft::TablePair{BaseTable() ? BaseTable()[i] : nullptr, vq::hft::kHFTVersion};
}

AVRecordProc CVqAVCoreBinding::CoreRegisterNotification() { return gCoreRegister; }
AVRecordProc CVqAVCoreBinding::CoreUnregisterNotification() { return gCoreUnregister; }

