#pragma once
// The form filler's diagnostic log: its switches and path in the settings
// store (repaired to the defaults when missing or of the wrong kind), and
// entries "time - source:line - message" appended to the log file, which the
// first and a later instance share. Passwords never reach the file.

#include <cstdarg>
#include <string>

#include "core/hft/VqBaseTypes.h"

class CFormwiseLog {
public:
    static constexpr const char* kLoggingKey = "Software\\BOLM PDF\\Formwise\\Logging";
    // The value that holds the path, with its terminator, must fit this many
    // bytes (the platform's longest path); a longer one is replaced by the
    // default.
    static constexpr std::size_t kPathBufferBytes = 4096;
    // An entry longer than this is cut, with kCutMark at its end.
    static constexpr std::size_t kMaxEntryBytes = 65536;
    static constexpr const char* kCutMark = " [...]";
    // What a password becomes in every entry, whatever its length.
    static constexpr const char* kMask = "********";

    // Sources named in entries.
    static constexpr const char* kAppSource = "TSFormFillerMDI.cpp";
    static constexpr const char* kFrameSource = "MainFrm.cpp";

    // Reads the switches and the path, creating or repairing the values.
    void ReadSettings();

    int IsLogEnabled() const { return mEnabled; }
    int IsToolNameDumpOn() const { return mToolNameDump; }
    const std::string& LogPath() const { return mPath; }

    // $XDG_STATE_HOME/VeltoPDF/V5FORMWISE.LOG (~/.local/state when unset).
    static std::string DefaultLogPath();

    // "hh:mm:ss.mmm", local time.
    static std::string LogTimestamp();
    // The source's name and extension and a colon, padded to 26 characters.
    static std::string LogSourcePrefix(const std::string& sourcePath);
    // printf-style, into a string of any length up to kMaxEntryBytes.
    static std::string FormatLogText(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string FormatLogTextV(const char* format, std::va_list args);
    // The whole entry, ending with one LF, cut to kMaxEntryBytes.
    static std::string FormatEntry(const std::string& sourcePath, int line, const std::string& message);
    // Appends one entry to the log file; a file that cannot be written loses
    // the entry and nothing else happens.
    void WriteLogLine(const std::string& entry) const;

    // Tests the switch, formats and writes: the one call at every logged
    // point.
    void Write(const char* sourcePath, int line, const char* format, ...) const __attribute__((format(printf, 4, 5)));

    // kMask for a password that was given, "" for none.
    static std::string MaskPassword(const std::string& password);

private:
    int mEnabled = 0;
    int mToolNameDump = 0;
    std::string mPath = DefaultLogPath();
};
