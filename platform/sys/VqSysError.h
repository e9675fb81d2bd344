#pragma once
// Windows error numbers for the platform layer. Callers test and report the
// numbers the rest of the suite was written against; the layer maps errno to
// them once, by the kind of operation that failed.

#include <cstddef>
#include <string>

#include "core/hft/VqBaseTypes.h"

namespace vq::sys {

// The kind of call that failed: one errno means different Windows numbers in
// different calls (EEXIST is 80 when creating a file, 183 when creating a
// folder or renaming; ENOENT is 3 when a folder of the path is missing).
enum class SysOp { Open, Create, Read, Write, Seek, Flush, Close, Stat, Delete, CreateFolder, RemoveFolder, Rename, Copy, Enumerate, Lock, Other };

inline constexpr ASUns32 kErrSuccess = 0;
inline constexpr ASUns32 kErrInvalidFunction = 1;
inline constexpr ASUns32 kErrFileNotFound = 2;
inline constexpr ASUns32 kErrPathNotFound = 3;
inline constexpr ASUns32 kErrTooManyOpenFiles = 4;
inline constexpr ASUns32 kErrAccessDenied = 5;
inline constexpr ASUns32 kErrInvalidHandle = 6;
inline constexpr ASUns32 kErrNotEnoughMemory = 8;
inline constexpr ASUns32 kErrInvalidData = 13;
inline constexpr ASUns32 kErrNotSameDevice = 17;
inline constexpr ASUns32 kErrNoMoreFiles = 18;
inline constexpr ASUns32 kErrWriteFault = 29;
inline constexpr ASUns32 kErrReadFault = 30;
inline constexpr ASUns32 kErrGenFailure = 31;
inline constexpr ASUns32 kErrSharingViolation = 32;
inline constexpr ASUns32 kErrLockViolation = 33;
inline constexpr ASUns32 kErrHandleEof = 38;
inline constexpr ASUns32 kErrNotSupported = 50;
inline constexpr ASUns32 kErrFileExists = 80;
inline constexpr ASUns32 kErrInvalidParameter = 87;
inline constexpr ASUns32 kErrDiskFull = 112;
inline constexpr ASUns32 kErrInsufficientBuffer = 122;
inline constexpr ASUns32 kErrInvalidName = 123;
inline constexpr ASUns32 kErrModNotFound = 126;
inline constexpr ASUns32 kErrProcNotFound = 127;
inline constexpr ASUns32 kErrNegativeSeek = 131;
inline constexpr ASUns32 kErrDirNotEmpty = 145;
inline constexpr ASUns32 kErrAlreadyExists = 183;
inline constexpr ASUns32 kErrFilenameTooLong = 206;
inline constexpr ASUns32 kErrMoreData = 234;
inline constexpr ASUns32 kErrDirectory = 267;
inline constexpr ASUns32 kErrNoUnicodeTranslation = 1113;
inline constexpr ASUns32 kErrBadPathname = 161;
inline constexpr ASUns32 kErrFileTooLarge = 223;
inline constexpr ASUns32 kErrFileCorrupt = 1392;
inline constexpr ASUns32 kErrUnsupportedType = 1630;
inline constexpr ASUns32 kErrKeyNotFound = kErrFileNotFound;  // the registry reports a missing key or value as 2
inline constexpr ASUns32 kErrRegistryCorrupt = 1015;

// Longest path, in bytes of UTF-8, that the layer accepts; longer paths are
// refused with kErrFilenameTooLong, never cut.
inline constexpr std::size_t kMaxPathBytes = 4095;

// Maps an errno value to the Windows number reported for a failed call of
// the given kind.
ASUns32 WinErrorFromErrno(int err, SysOp op);

// The process-wide last error (one thread, as the whole suite).
ASUns32 GetLastError();
void SetLastError(ASUns32 err);

// Sets the last error from errno for a failed call and returns false, so a
// failure path reads `return FailErrno(SysOp::Open);`.
bool FailErrno(SysOp op);
bool FailErrno(int err, SysOp op);
// As FailErrno, for a call on path: a missing item whose folder is missing
// too is reported as kErrPathNotFound rather than kErrFileNotFound.
bool FailErrnoForPath(int err, SysOp op, const std::string& path);
// Sets the last error to a Windows number and returns false.
bool Fail(ASUns32 winErr);

}  // namespace vq::sys
