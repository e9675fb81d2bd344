#pragma once
// Shared by the host's command line and the create-PDF plug-in.

#include "core/hft/VqTypes.h"

// The create service table that the create-PDF plug-in publishes in base
// entry 13 during its first pass; slot 0 null. Callers test the entry and
// the slot for null before use: the entry is empty when the plug-in is not
// loaded.
inline constexpr int kCreateServicesEntry = 13;
enum CreateServiceSelector : int {
    kCreateConvertFileSel = 1,
    kCreateCombineFilesSel = 2,
};
inline constexpr int kCreateServicesSize = 3;

extern "C" {
// Converts the file (a UTF-8 path) into a new PDF in the user's private
// temporary folder and answers it opened; null when that failed (the user
// was told). The caller owns the document.
typedef PDDoc (*CreateConvertFileProc)(const char* path);
// Opens the Combine Files dialog with the files (UTF-8 paths) listed;
// nothing is converted unless the user presses Create.
typedef void (*CreateCombineFilesProc)(const char* const* paths, ASInt32 count);
}
