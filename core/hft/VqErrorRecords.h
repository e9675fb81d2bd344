#pragma once
// Records of the error services: the report handed to the error window, and
// the window itself, which the host registers with VqASSetErrorWindow.

#include "core/hft/VqBaseTypes.h"

extern "C" {

// One report as the error window receives it. Every pointer stays valid until
// the core empties its list of reports (TerminateApp); texts are UTF-8 and
// never null (empty when the report has none).
struct ASErrorReport {
    const char* message;      // the message of the code
    const char* description;  // the reporting code's own description
    ASErrorCode code;         // the full 32-bit code as reported
    ASInt32 systemError;      // the operating system's error number, 0 when none
    const char* sourceFile;   // file name of the reporting source
    ASInt32 line;
};

typedef void (*ASErrorWindowProc)(const ASErrorReport* report, void* clientData);

// The error window: proc is called with each new report, before the report
// enters the list. size is sizeof(ASErrorWindow); a record of another size,
// or with a null proc, is refused. The record must outlive its registration.
struct ASErrorWindow {
    ASUns32 size;
    ASErrorWindowProc proc;
    void* clientData;
};

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(ASErrorReport) == 40, "ASErrorReport is part of the table interface");
static_assert(sizeof(ASErrorWindow) == 24, "ASErrorWindow is part of the table interface");
#endif
