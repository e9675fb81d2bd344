#pragma once
// The progress monitor record: seven procedures through which a long
// operation of the core (a save) or of a plug-in reports how far it is. Each
// procedure takes the caller's monitor data as its last argument. The caller
// sets size to sizeof the record; the core refuses any other size.

#include <type_traits>

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqBaseTypes.h"

extern "C" {
typedef ASBool (*ASProgressMonitorBeginProc)(void* clientData);
typedef void (*ASProgressMonitorEndProc)(void* clientData);
typedef void (*ASProgressMonitorSetDurationProc)(ASInt32 duration, void* clientData);
typedef void (*ASProgressMonitorSetCurrValueProc)(ASInt32 value, void* clientData);
typedef ASInt32 (*ASProgressMonitorGetDurationProc)(void* clientData);
typedef ASInt32 (*ASProgressMonitorGetCurrValueProc)(void* clientData);
typedef void (*ASProgressMonitorSetTextProc)(ASText text, void* clientData);
}

struct ASProgressMonitorRec {
    ASUns32 size;
    ASProgressMonitorBeginProc beginOperation;
    ASProgressMonitorEndProc endOperation;
    ASProgressMonitorSetDurationProc setDuration;
    ASProgressMonitorSetCurrValueProc setCurrValue;
    ASProgressMonitorGetDurationProc getDuration;
    ASProgressMonitorGetCurrValueProc getCurrValue;
    ASProgressMonitorSetTextProc setText;
};
typedef ASProgressMonitorRec* ASProgressMonitor;
static_assert(std::is_standard_layout_v<ASProgressMonitorRec>);
static_assert(sizeof(void*) != 8 || sizeof(ASProgressMonitorRec) == 64);
static_assert(sizeof(void*) != 4 || sizeof(ASProgressMonitorRec) == 32);
