#include "core/as/CVqLibError.h"

#include <mutex>
#include <string>
#include <utility>

#include "core/as/CVqErrorText.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysSettings.h"

namespace {

constexpr ASUns32 kLibRegisteredSystem = 12;
constexpr const char* kSettingsKey = "Software\\BOLM PDF\\Velto PDF Professional";

// The code of the last raise, as three 16-bit fields; empty when loaded.
CVqException gLastError;

// The error window, null until the host sets one.
const ASErrorWindow* gErrorWindow = nullptr;

ASUns32 SeverityOf(ASErrorCode code) { return (static_cast<ASUns32>(code) >> 28) & 0xF; }
ASUns32 SystemOf(ASErrorCode code) { return (static_cast<ASUns32>(code) >> 16) & 0xFF; }
ASUns32 CodeOf(ASErrorCode code) { return static_cast<ASUns32>(code) & 0xFFFF; }

// Opens the log for appending, creating it when missing.
bool OpenLog(const std::string& path, vq::sys::File& file)
{
    using vq::sys::File;
    if (file.Open(path, File::kWrite | File::kAppend))
        return true;
    if (vq::sys::GetLastError() != vq::sys::kErrFileNotFound)
        return false;
    if (file.Open(path, File::kWrite | File::kAppend | File::kCreateNew))
        return true;
    // Made by someone else in between.
    return vq::sys::GetLastError() == vq::sys::kErrFileExists && file.Open(path, File::kWrite | File::kAppend);
}

// The log files the settings name, read again only when the settings file
// changes: a damaged document can raise thousands of reports.
std::string LogPath(const char* valueName)
{
    static std::mutex guard;
    static std::string version;
    static bool known = false;
    static std::string velto, plugin;
    const std::lock_guard<std::mutex> hold(guard);
    const std::string now = vq::sys::HiveVersion(vq::sys::Hive::CurrentUser);
    if (!known || now != version) {
        velto.clear();
        plugin.clear();
        vq::sys::ReadString(vq::sys::Hive::CurrentUser, kSettingsKey, "VeltoLog", velto);
        vq::sys::ReadString(vq::sys::Hive::CurrentUser, kSettingsKey, "PluginLog", plugin);
        version = now;
        known = true;
    }
    return std::string(valueName) == "PluginLog" ? plugin : velto;
}

// Appends the record to the file that the settings value names, when it is
// set. The operating system's last error is kept: callers read it after
// reporting as well as before.
void WriteLog(const CVqLibErrorData& record, const char* valueName)
{
    const ASUns32 savedError = vq::sys::GetLastError();
    const std::string path = LogPath(valueName);
    vq::sys::File file;
    if (!path.empty() && OpenLog(path, file)) {
        std::string text(30, '=');
        text += "\nError: " + record.Message() + "\n";
        text += "Internal description: " + record.Description() + "\n";
        text += "File (cpp): " + record.SourceFile() + "\n";
        text += "File (line): " + std::to_string(record.Line()) + "\n";
        text += "System error: " + std::to_string(record.SystemError()) + "\n";
        std::size_t written = 0;
        file.Write(text.data(), text.size(), written);
        file.Close();
    }
    vq::sys::SetLastError(savedError);
}

}  // namespace

CVqLibErrorData::CVqLibErrorData(ASErrorCode code, ASInt32 systemError, const char* message,
                                 std::string description, std::string sourceFile, ASInt32 line)
    : mSourceFile(std::move(sourceFile)), mLine(line), mCode(code), mDescription(std::move(description))
{
    mSystemError = static_cast<ASUns32>(systemError);
    mMessageId = SystemOf(code) * 256 + CodeOf(code);
    mText = message ? message : "";
    mKind = SeverityOf(code) <= 1 ? ZURID_NS::kBPErrorKindWarning : ZURID_NS::kBPErrorKindError;
}

ASErrorReport CVqLibErrorData::AsReport() const
{
    ASErrorReport r{};
    r.message = mText.c_str();
    r.description = mDescription.c_str();
    r.code = mCode;
    r.systemError = SystemError();
    r.sourceFile = mSourceFile.c_str();
    r.line = mLine;
    return r;
}

bool CVqLibError::Append(std::unique_ptr<CVqLibErrorData> record)
{
    return gBPErrors.AdoptErrorData(std::move(record));
}

void CVqLibError::Report(const char* description, ASErrorCode code, ASInt32 systemError,
                         const char* sourceFile, ASInt32 line, bool pluginFlag)
{
    // A report must never fail visibly: it is made on failure paths, often
    // for the very lack of memory that could make it fail.
    try {
        // The text is used as it stands: a placeholder in it stays in place.
        std::string file = sourceFile ? (pluginFlag ? sourceFile : VqSourceFileName(sourceFile)) : "";
        auto record = std::make_unique<CVqLibErrorData>(code, systemError, VqErrorText(code),
                                                        description ? description : "", std::move(file), line);

        WriteLog(*record, SystemOf(code) == kLibRegisteredSystem || pluginFlag ? "PluginLog" : "VeltoLog");

        if (const ASErrorWindow* window = gErrorWindow) {
            const ASErrorReport view = record->AsReport();
            try {
                window->proc(&view, window->clientData);
            } catch (...) {
                // The window's own failure must not stop the report.
            }
        }
        Append(std::move(record));
    } catch (...) {
    }
}

void CVqLibError::ReportPrevious(const char* description, const char* sourceFile, ASInt32 line)
{
    ASErrorCode code = kVqErrInternalError;
    ASInt32 systemError = 0;
    if (const CVqLibErrorData* last = GetLastErrorData()) {
        code = last->Code();
        systemError = last->SystemError();
    } else if (const CBPErrorData* plain = gBPErrors.GetLast()) {
        systemError = static_cast<ASInt32>(plain->mSystemError);
    }
    Report(description, code, systemError, sourceFile, line);
}

CVqLibErrorData* CVqLibError::GetLastErrorData()
{
    return dynamic_cast<CVqLibErrorData*>(gBPErrors.GetLast());
}

void CVqLibError::RaiseLast()
{
    const CVqLibErrorData* last = GetLastErrorData();
    VqRaise(last ? last->Code() : kVqErrInternalError);
}

ASInt32 CVqLibError::EntryCount() { return gBPErrors.GetCount(); }

void CVqLibError::EmptyList() { gBPErrors.Clear(); }

void VqRaise(ASErrorCode code)
{
    gLastError = CVqException::FromCode(code);
    throw gLastError;
}

// Table services.

void VqASRaiseError(ASErrorCode code)
{
    VQ_SERVICE("VqASRaiseError", [&] { VqRaise(code); });
}

ASErrorCode VqASGetLastErrorCode()
{
    return VQ_SERVICE("VqASGetLastErrorCode", [] { return gLastError.Code(); });
}

void VqASSetErrorWindow(const ASErrorWindow* window)
{
    VQ_SERVICE("VqASSetErrorWindow", [&] {
        if (window && (window->size != sizeof(ASErrorWindow) || !window->proc))
            VQ_BAD_PARAM("VqASSetErrorWindow");
        gErrorWindow = window;
    });
}

void VqASReportError(const char* message, ASErrorCode code, ASInt32 systemError, const char* sourceFile,
                     ASInt32 line)
{
    VQ_SERVICE("VqASReportError",
               [&] { CVqLibError::Report(message, code, systemError, sourceFile, line, true); });
}
