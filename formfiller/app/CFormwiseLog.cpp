/*
 * Keeps the log's settings and writes its entries. ReadSettings loads two switches and a path and
 * writes defaults back where a value is unusable. Write is the usual way in: it tests the switch,
 * formats the message, lets FormatEntry add time, source and line, and hands the result to
 * WriteLogLine. The file is opened and closed for each entry, so no handle is kept between calls.
 */
#include "formfiller/app/CFormwiseLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "formfiller/app/CFormwisePaths.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysSettings.h"

namespace {

using vq::sys::Hive;

// A 32-bit switch, or 0 written over a value that is missing or of another
// kind.
int ReadLogSwitch(const char* name)
{
    ASUns32 value = 0;
    if (vq::sys::ReadDword(Hive::CurrentUser, CFormwiseLog::kLoggingKey, name, value))
        return static_cast<int>(value);
    vq::sys::Value zero;
    zero.type = vq::sys::ValueType::Dword;
    zero.number = 0;
    vq::sys::WriteValue(Hive::CurrentUser, CFormwiseLog::kLoggingKey, name, zero);
    return 0;
}

void WriteLogPathValue(const std::string& path)
{
    vq::sys::Value text;
    text.type = vq::sys::ValueType::String;
    text.text = path;
    vq::sys::WriteValue(Hive::CurrentUser, CFormwiseLog::kLoggingKey, "LogPathname", text);
}

}  // namespace

std::string CFormwiseLog::DefaultLogPath()
{
    return vq::sys::XdgFolder("XDG_STATE_HOME", ".local/state/") + "VeltoPDF/V5FORMWISE.LOG";
}

void CFormwiseLog::ReadSettings()
{
    // Start from the defaults, so a second call cannot keep values from an earlier one and the
    // repair below has a path to write.
    mEnabled = mToolNameDump = 0;
    mPath = DefaultLogPath();
    if (!vq::sys::KeyExists(Hive::CurrentUser, kLoggingKey)) {
        vq::sys::Value zero;
        zero.type = vq::sys::ValueType::Dword;
        vq::sys::WriteValue(Hive::CurrentUser, kLoggingKey, "Enabled", zero);
        WriteLogPathValue(mPath);
        vq::sys::WriteValue(Hive::CurrentUser, kLoggingKey, "ToolNameDump", zero);
        return;
    }
    mEnabled = ReadLogSwitch("Enabled");
    mToolNameDump = ReadLogSwitch("ToolNameDump");
    std::string path;
    // A path of 4095 bytes is the longest accepted, leaving one for the terminator. An embedded
    // NUL is refused because fopen would stop reading the name there.
    if (vq::sys::ReadString(Hive::CurrentUser, kLoggingKey, "LogPathname", path) && path.size() < kPathBufferBytes &&
        path.find('\0') == std::string::npos)
        mPath = path;
    else
        WriteLogPathValue(mPath);
}

std::string CFormwiseLog::LogTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // If the conversion fails, local stays zeroed and the entry shows 00:00:00 with its
    // milliseconds.
    if (const std::tm* t = std::localtime(&seconds))
        local = *t;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return text;
}

std::string CFormwiseLog::LogSourcePrefix(const std::string& sourcePath)
{
    const FormwiseSplitPath parts = SplitFormPath(sourcePath);
    std::string prefix = parts.name + parts.extension + ":";
    // "MainFrm.cpp:" has 12 characters and gets 14 spaces; a prefix of 26 or more is left as it
    // is, so the line number follows directly.
    if (prefix.size() < 26)
        prefix.append(26 - prefix.size(), ' ');
    return prefix;
}

std::string CFormwiseLog::FormatLogTextV(const char* format, std::va_list args)
{
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real pass.
    std::va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both give an empty string.
    if (needed <= 0)
        return {};
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(needed), kMaxEntryBytes);
    // One byte more than the text, for the terminator vsnprintf writes; the resize below drops it
    // again.
    std::string text(size + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size);
    return text;
}

std::string CFormwiseLog::FormatLogText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = FormatLogTextV(format, args);
    va_end(args);
    return text;
}

std::string CFormwiseLog::FormatEntry(const std::string& sourcePath, int line, const std::string& message)
{
    std::string entry = LogTimestamp() + " - " + LogSourcePrefix(sourcePath) + std::to_string(line) + " - " + message;
    const std::string mark = kCutMark;
    // The LF counts towards the limit. With the 6-byte mark, 65529 bytes of the entry stay, and
    // 65529 + 6 + 1 gives exactly 65536.
    if (entry.size() + 1 > kMaxEntryBytes)
        entry.replace(kMaxEntryBytes - 1 - mark.size(), std::string::npos, mark);
    return entry + "\n";
}

void CFormwiseLog::WriteLogLine(const std::string& entry) const
{
    // Appending writes of one entry do not interleave with another process's.
    std::FILE* file = std::fopen(mPath.c_str(), "ab");
    // Folders are created only for the default path; a configured path must already have its
    // folder.
    if (!file && mPath == DefaultLogPath()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(mPath).parent_path(), ec);
        file = std::fopen(mPath.c_str(), "ab");
    }
    if (!file)
        return;
    // Unbuffered, so the entry is not held back until fclose.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fwrite(entry.data(), 1, entry.size(), file);
    std::fclose(file);
}

void CFormwiseLog::Write(const char* sourcePath, int line, const char* format, ...) const
{
    // Tested first, so a disabled log costs no formatting.
    if (!IsLogEnabled())
        return;
    std::va_list args;
    va_start(args, format);
    const std::string message = FormatLogTextV(format, args);
    va_end(args);
    WriteLogLine(FormatEntry(sourcePath, line, message));
}

std::string CFormwiseLog::MaskPassword(const std::string& password) { return password.empty() ? "" : kMask; }
