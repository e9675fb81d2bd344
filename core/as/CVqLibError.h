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
// - a method that catches a CVqException reports with VqASGetLastErrorCode()
//   as its code (the code of the first failure);
// - a table service whose internal call failed raises with CVqLibError::RaiseLast().

#include <string>

#include "core/hft/VqTypes.h"

// One report: the code exactly as passed, its message, the programmer's
// description, the system error and where it was reported.
class CVqLibErrorData {
public:
    static constexpr ASInt32 kKindError = 1;
    static constexpr ASInt32 kKindWarning = 2;

    CVqLibErrorData(ASErrorCode code, ASInt32 systemError, std::string message, std::string description,
                    std::string sourceFile, ASInt32 line);

    ASErrorCode Code() const { return code_; }
    ASInt32 SystemError() const { return systemError_; }
    // system * 256 + code.
    ASUns32 MessageId() const { return messageId_; }
    // 1 error, 2 warning (severity 0 or 1).
    ASInt32 Kind() const { return kind_; }
    // The message of the code; empty when the code has none.
    const std::string& Message() const { return message_; }
    const std::string& Description() const { return description_; }
    const std::string& SourceFile() const { return sourceFile_; }
    ASInt32 Line() const { return line_; }

    // The plain C view handed to the error window; its pointers live as long
    // as this record.
    ASErrorReport AsReport() const;

private:
    ASErrorCode code_;
    ASInt32 systemError_;
    ASUns32 messageId_;
    ASInt32 kind_;
    std::string message_;
    std::string description_;
    std::string sourceFile_;
    ASInt32 line_;
};

class CVqLibError {
public:
    // Records one report: description, full 32-bit code, system error, source
    // file and line. Never fails visibly and never raises. Core reports keep
    // the file name of sourceFile without its folders; a plug-in's (pluginFlag)
    // is kept as given and logged to "PluginLog".
    static void Report(const char* description, ASErrorCode code, ASInt32 systemError,
                       const char* sourceFile, ASInt32 line, bool pluginFlag = false);

    // Report with the code and system error of the last recorded report
    // (0x40000001 and the last entry's system error when the list holds none).
    static void ReportPrevious(const char* description, const char* sourceFile, ASInt32 line);

    // The record of the last report, or null when the last entry of the list
    // is not a report (or there is none). Owned by the list; valid until the
    // list is emptied.
    static CVqLibErrorData* GetLastErrorData();

    // Raises the code of the last report through VqASRaiseError (0x40000001
    // when there is none). Never returns.
    [[noreturn]] static void RaiseLast();

    // Number of entries in the list.
    static ASInt32 Count();

    // Empties the list (shutdown). Records handed out before become invalid.
    static void Clear();
};

// Raises `code`: stores it as the last error and throws CVqException.
[[noreturn]] void VqRaise(ASErrorCode code);

// The file name of a path, for the source file of a report.
constexpr const char* VqSourceFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

#define VQ_REPORT(description, code, systemError) \
    CVqLibError::Report((description), (code), (systemError), __FILE__, __LINE__)
#define VQ_REPORT_PREVIOUS(description) CVqLibError::ReportPrevious((description), __FILE__, __LINE__)
#define VQ_BAD_PARAM(serviceName)                                                              \
    do {                                                                                         \
        CVqLibError::Report("Bad input param in function " serviceName ".", 0x40000003, 0, __FILE__, \
                            __LINE__);                                                           \
        CVqLibError::RaiseLast();                                                                \
    } while (0)
