#pragma once
// Windows error numbers for the platform layer. Callers test and report the
// numbers the rest of the suite was written against; the layer maps errno to
// them once, by the kind of operation that failed.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::sys {

// The kind of call that failed: one errno means different Windows numbers in
// different calls (EEXIST is 80 when creating a file, 183 when creating a
// folder or renaming; ENOENT is 3 when a folder of the path is missing).
enum class SysOp { Open, Create, Read, Write, Seek, Flush, Close, Stat, Delete, CreateFolder, RemoveFolder, Rename, Copy, Enumerate, Lock, Other };

inline constexpr std::uint32_t kErrSuccess = 0;
inline constexpr std::uint32_t kErrInvalidFunction = 1;
inline constexpr std::uint32_t kErrFileNotFound = 2;
inline constexpr std::uint32_t kErrPathNotFound = 3;
inline constexpr std::uint32_t kErrTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrAccessDenied = 5;
inline constexpr std::uint32_t kErrInvalidHandle = 6;
inline constexpr std::uint32_t kErrNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrInvalidData = 13;
inline constexpr std::uint32_t kErrNotSameDevice = 17;
inline constexpr std::uint32_t kErrNoMoreFiles = 18;
inline constexpr std::uint32_t kErrWriteFault = 29;
inline constexpr std::uint32_t kErrReadFault = 30;
inline constexpr std::uint32_t kErrGenFailure = 31;
inline constexpr std::uint32_t kErrSharingViolation = 32;
inline constexpr std::uint32_t kErrLockViolation = 33;
inline constexpr std::uint32_t kErrHandleEof = 38;
inline constexpr std::uint32_t kErrNotSupported = 50;
inline constexpr std::uint32_t kErrFileExists = 80;
inline constexpr std::uint32_t kErrInvalidParameter = 87;
inline constexpr std::uint32_t kErrDiskFull = 112;
inline constexpr std::uint32_t kErrInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrInvalidName = 123;
inline constexpr std::uint32_t kErrModNotFound = 126;
inline constexpr std::uint32_t kErrProcNotFound = 127;
inline constexpr std::uint32_t kErrNegativeSeek = 131;
inline constexpr std::uint32_t kErrDirNotEmpty = 145;
inline constexpr std::uint32_t kErrAlreadyExists = 183;
inline constexpr std::uint32_t kErrFilenameTooLong = 206;
inline constexpr std::uint32_t kErrMoreData = 234;
inline constexpr std::uint32_t kErrDirectory = 267;
inline constexpr std::uint32_t kErrNoUnicodeTranslation = 1113;
inline constexpr std::uint32_t kErrBadPathname = 161;
inline constexpr std::uint32_t kErrFileTooLarge = 223;
inline constexpr std::uint32_t kErrFileCorrupt = 1392;
inline constexpr std::uint32_t kErrUnsupportedType = 1630;
inline constexpr std::uint32_t kErrKeyNotFound = kErrFileNotFound;  // the registry reports a missing key or value as 2
inline constexpr std::uint32_t kErrRegistryCorrupt = 1015;

// Longest path, in bytes of UTF-8, that the layer accepts; longer paths are
// refused with kErrFilenameTooLong, never cut.
inline constexpr std::size_t kMaxPathBytes = 4095;

// Maps an errno value to the Windows number reported for a failed call of
// the given kind.
std::uint32_t WinErrorFromErrno(int err, SysOp op);

// The process-wide last error (one thread, as the whole suite).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t err);

// Sets the last error from errno for a failed call and returns false, so a
// failure path reads `return FailErrno(SysOp::Open);`.
bool FailErrno(SysOp op);
bool FailErrno(int err, SysOp op);
// As FailErrno, for a call on path: a missing item whose folder is missing
// too is reported as kErrPathNotFound rather than kErrFileNotFound.
bool FailErrnoForPath(int err, SysOp op, const std::string& path);
// Sets the last error to a Windows number and returns false.
bool Fail(std::uint32_t winErr);

}  // namespace vq::sys
