#pragma once
// The core's error reports: every failure the core detects is recorded here
// (and logged, and sent to the error window) before it is raised or returned.
//
// Conventions every component of the core follows:
// - a table service checks its arguments and on bad input calls
//   VQ_BAD_PARAM("VqName"), which reports "Bad input param in function VqName."
//   with kVqErrBadParameter and raises it;
// - an internal method reports with VQ_REPORT and returns false;
// - a method whose callee failed reports its own message ending
//   ", due the preview error." with VQ_REPORT_PREVIOUS, keeping the callee's code;
// - a method that catches a CVqException reports with VqASGetLastErrorCode()
//   as its code (the code of the first failure);
// - a table service whose internal call failed raises with CVqLibError::RaiseLast().

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/CBPError.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqTypes.h"

// One report: an entry of the core's error list (gBPErrors) with the code
// exactly as passed, the programmer's description and where it was reported.
// The inherited fields hold the system error, the message id (system * 256 +
// code), the message text (empty when the code has none) and the kind (error,
// or warning for severity 0 and 1); a report has no nested list.
class CVqLibErrorData : public CBPErrorData {
public:
    CVqLibErrorData(ASErrorCode code, ASInt32 systemError, const char* message, std::string description,
                    std::string sourceFile, ASInt32 line);

    ASErrorCode Code() const { return mCode; }
    ASInt32 SystemError() const { return static_cast<ASInt32>(mSystemError); }
    ASUns32 MessageId() const { return mMessageId; }
    ASUns32 Kind() const { return mKind; }
    const std::string& Message() const { return mText; }
    const std::string& Description() const { return mDescription; }
    const std::string& SourceFile() const { return mSourceFile; }
    ASInt32 Line() const { return mLine; }

    // The plain C view handed to the error window; its pointers live as long
    // as this record.
    ASErrorReport AsReport() const;

private:
    std::string mSourceFile;
    ASInt32 mLine;
    ASErrorCode mCode;
    std::string mDescription;
};

// The operations on the core's error list. The list itself is gBPErrors,
// which also holds the plain entries that the core's utility functions store;
// this class adds no data.
class CVqLibError : public CBPError {
public:
    CVqLibError() = delete;

    // Records one report: description, full 32-bit code, system error, source
    // file and line. Never fails visibly and never raises. Core reports keep
    // the file name of sourceFile without its folders; a plug-in's (pluginFlag)
    // is kept as given and logged to "PluginLog".
    static void Report(const char* description, ASErrorCode code, ASInt32 systemError,
                       const char* sourceFile, ASInt32 line, bool pluginFlag = false);

    // Report with the code and system error of the last entry of the list.
    // When that entry is a plain one of the utility functions, which has no
    // code, the report gets kVqErrInternalError and the entry's system error; with an
    // empty list, kVqErrInternalError and 0.
    static void ReportPrevious(const char* description, const char* sourceFile, ASInt32 line);

    // The record of the last report, or null when the last entry of the list
    // is not a report (or there is none). Owned by the list; valid until the
    // list is emptied.
    static CVqLibErrorData* GetLastErrorData();

    // Raises the code of the last entry through VqASRaiseError; kVqErrInternalError
    // when the last entry is not a report or the list is empty. Never returns.
    [[noreturn]] static void RaiseLast();

    // Number of entries in the list, reports and plain entries alike.
    static ASInt32 EntryCount();

    // Empties the list (shutdown). Records handed out before become invalid.
    static void EmptyList();

private:
    // Appends a record to gBPErrors, which takes ownership; false when memory
    // runs out (the record is then deleted).
    static bool Append(std::unique_ptr<CVqLibErrorData> record);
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
// Raises kVqErrBadParameter itself rather than the last entry's code, which would be
// an older report's if this one could not be stored.
#define VQ_BAD_PARAM(serviceName)                                                              \
    do {                                                                                         \
        CVqLibError::Report("Bad input param in function " serviceName ".", kVqErrBadParameter, 0, \
                            __FILE__, __LINE__);                                                 \
        VqRaise(kVqErrBadParameter);                                                             \
    } while (0)
