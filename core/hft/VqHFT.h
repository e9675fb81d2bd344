#pragma once
// Shape of the function tables: the base table holds 40 table pointers, of
// which the core sets entries 0 to 11; a table is an array of procedures
// indexed by selector from 1, element 0 and every unfilled selector null.

#include "core/hft/VqBaseTypes.h"

using HFTProc = void (*)();
using HFT = HFTProc*;

namespace vq::hft {

enum TableIndex : int {
    kServicesHFT = 0,
    kASHFT = 1,
    kCosHFT = 2,
    kPDHFT = 3,
    kPDEReadHFT = 4,
    kPDEWriteHFT = 5,
    kPDSysFontHFT = 6,
    kPDPageContentHFT = 7,
    kAVHFT = 8,
    kFormsHFT = 9,
    kASExtraHFT = 10,
    kReservedHFT = 11,
};

inline constexpr int kCoreTableCount = 12;
inline constexpr int kBaseEntryCount = 40;
// Modules keep copies of base entries 0 to 16 (12 to 16 are published by plug-ins).
inline constexpr int kCopiedEntryCount = 17;
inline constexpr ASUns32 kHFTVersion = 0x60000;

}  // namespace vq::hft

// Exports of the core library, found by name with dlsym.
extern "C" {
typedef ASInt32 (*InitializeAppProc)();
typedef HFT* (*ProvideCoreHFTProc)();
typedef ASInt32 (*TerminateAppProc)();
}
