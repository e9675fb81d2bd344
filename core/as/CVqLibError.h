#pragma once
// The core's error reports: every failure the core detects is recorded here
// (and logged, and sent to the error window) before it is raised or returned.
//
// Conventions every component of the core follows:
// - a table service checks its arguments and on bad input calls
//   VQ_BAD_PARAM("VqName"), which reports "Bad input param in function VqName."
//   with 0x40000003 and raises it;
// - an internal method reports with VQ_REPORT and returns false;
// - a method whose callee failed reports its own message ending
//   ", due the preview error." with VQ_REPORT_PREVIOUS, keeping the callee's code;
// - a table service whose internal call failed raises with CVqLibError::RaiseLast().

#include "core/hft/VqTypes.h"

class CVqLibErrorData;

class CVqLibError {
public:
    // Records one report: description, full 32-bit code, system error, source
    // file and line. Never fails visibly and never raises.
    static void Report(const char* description, ASErrorCode code, ASInt32 systemError,
                       const char* sourceFile, ASInt32 line, bool pluginFlag = false);

    // Report with the code and system error of the last recorded entry.
    static void ReportPrevious(const char* description, const char* sourceFile, ASInt32 line);

    // The record of the last report, or null.
    static CVqLibErrorData* GetLastErrorData();

    // Raises the code of the last report through VqASRaiseError.
    [[noreturn]] static void RaiseLast();
};

// Raises `code`: stores it as the last error and throws CVqException.
[[noreturn]] void VqRaise(ASErrorCode code);

#define VQ_REPORT(description, code, systemError) \
    CVqLibError::Report((description), (code), (systemError), __FILE__, __LINE__)
#define VQ_REPORT_PREVIOUS(description) CVqLibError::ReportPrevious((description), __FILE__, __LINE__)
#define VQ_BAD_PARAM(serviceName)                                                              \
    do {                                                                                         \
        CVqLibError::Report("Bad input param in function " serviceName ".", 0x40000003, 0, __FILE__, \
                            __LINE__);                                                           \
        CVqLibError::RaiseLast();                                                                \
    } while (0)
