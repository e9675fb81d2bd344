#include "core/as/CVqLibError.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/as/CVqErrorText.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASErrorCode kGeneralFailure = 0x40000001;

// The code of the last raise, as three 16-bit fields; empty when loaded.
CVqException gLastError;

// The error window, null until the host sets one.
const ASErrorWindow* gErrorWindow = nullptr;

std::vector<std::unique_ptr<CVqLibErrorData>>& Reports()
{
    static std::vector<std::unique_ptr<CVqLibErrorData>> list;
    return list;
}

ASUns32 SeverityOf(ASErrorCode code) { return (static_cast<ASUns32>(code) >> 28) & 0xF; }
ASUns32 SystemOf(ASErrorCode code) { return (static_cast<ASUns32>(code) >> 16) & 0xFF; }
ASUns32 CodeOf(ASErrorCode code) { return static_cast<ASUns32>(code) & 0xFFFF; }

}  // namespace

CVqLibErrorData::CVqLibErrorData(ASErrorCode code, ASInt32 systemError, std::string message,
                                 std::string description, std::string sourceFile, ASInt32 line)
    : code_(code),
      systemError_(systemError),
      messageId_(SystemOf(code) * 256 + CodeOf(code)),
      kind_(SeverityOf(code) <= 1 ? kKindWarning : kKindError),
      message_(std::move(message)),
      description_(std::move(description)),
      sourceFile_(std::move(sourceFile)),
      line_(line)
{
}

ASErrorReport CVqLibErrorData::AsReport() const
{
    ASErrorReport r{};
    r.message = message_.c_str();
    r.description = description_.c_str();
    r.code = code_;
    r.systemError = systemError_;
    r.sourceFile = sourceFile_.c_str();
    r.line = line_;
    return r;
}

void CVqLibError::Report(const char* description, ASErrorCode code, ASInt32 systemError,
                         const char* sourceFile, ASInt32 line, bool pluginFlag)
{
    // A report must never fail visibly: it is made on failure paths, often
    // for the very lack of memory that could make it fail.
    try {
        const char* message = VqErrorText(code);
        std::string file = sourceFile ? (pluginFlag ? sourceFile : VqSourceFileName(sourceFile)) : "";
        auto record = std::make_unique<CVqLibErrorData>(code, systemError, message ? message : "",
                                                        description ? description : "", std::move(file), line);
        auto& list = Reports();
        list.reserve(list.size() + 1);
        if (gErrorWindow) {
            const ASErrorReport view = record->AsReport();
            try {
                gErrorWindow->proc(&view, gErrorWindow->clientData);
            } catch (...) {
                // The window's own failure must not stop the report.
            }
        }
        list.push_back(std::move(record));
    } catch (...) {
    }
}

void CVqLibError::ReportPrevious(const char* description, const char* sourceFile, ASInt32 line)
{
    const CVqLibErrorData* last = GetLastErrorData();
    Report(description, last ? last->Code() : kGeneralFailure, last ? last->SystemError() : 0, sourceFile,
           line);
}

CVqLibErrorData* CVqLibError::GetLastErrorData()
{
    auto& list = Reports();
    return list.empty() ? nullptr : list.back().get();
}

void CVqLibError::RaiseLast()
{
    const CVqLibErrorData* last = GetLastErrorData();
    VqRaise(last ? last->Code() : kGeneralFailure);
}

ASInt32 CVqLibError::Count() { return static_cast<ASInt32>(Reports().size()); }

void CVqLibError::Clear() { Reports().clear(); }

void VqRaise(ASErrorCode code)
{
    gLastError = CVqException::FromCode(code);
    throw gLastError;
}

// Table services.

void VqASRaiseError(ASErrorCode code) { VqRaise(code); }

ASErrorCode VqASGetLastErrorCode() { return gLastError.Code(); }

void VqASSetErrorWindow(const ASErrorWindow* window)
{
    if (window && (window->size != sizeof(ASErrorWindow) || !window->proc))
        VQ_BAD_PARAM("VqASSetErrorWindow");
    gErrorWindow = window;
}

void VqASReportError(const char* message, ASErrorCode code, ASInt32 systemError, const char* sourceFile,
                     ASInt32 line)
{
    CVqLibError::Report(message, code, systemError, sourceFile, line, true);
}
