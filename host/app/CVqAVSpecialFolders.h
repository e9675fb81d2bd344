#pragma once
// The per-user and shared folders of the program: (category, folder) pairs
// turned into paths, and the registry values the program reads and writes.
//
// Where the folders lie here: the user's application data is
// $XDG_DATA_HOME (~/.local/share), or VELTOPDF_DATA_DIR when set; the
// common application data is the first folder of $XDG_DATA_DIRS
// (/usr/local/share); the documents folder is the desktop's XDG_DOCUMENTS_DIR
// (~/Documents when unset); the temporary folder is $TMPDIR or /tmp. The
// product folder below the application data folders is
// "Velto PDF/Professional/<major>.0/".

#include <string>

#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysSettings.h"

enum AVSpecialFolderResult : ASInt32 {
    kAVSEOkay = 0,
    kAVSEDoesntExist = 1,  // category or folder not offered
    kAVSENotFound = 2,     // missing and creation not asked for
    kAVSECouldntCreate = 3,
    kAVSEError = 4,
};

enum AVSpecialCategory : ASInt32 { kAVSCUser = 0, kAVSCApp = 1 };

// The folder's path text, ending with '/'; kAVSEOkay, kAVSEDoesntExist or
// kAVSEError (a path over the platform's limit).
ASInt32 SpecialFolderPath(ASInt32 category, ASInt32 folder, std::string& out);

// A registry key of the settings store.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // 1 when the key exists; 0 with the key closed.
    ASInt32 Open(vq::sys::Hive hive, const std::string& subkey);
    // Creates the key (and parents) when missing; 1 on success.
    ASInt32 Create(vq::sys::Hive hive, const std::string& subkey);
    ASInt32 SetString(const std::string& name, const std::string& text);
    // 1 with the text; 0 with the text emptied when the value is missing or
    // longer than 255 characters.
    ASInt32 GetString(const std::string& name, std::string& text);
    static ASInt32 DeleteKey(vq::sys::Hive hive, const std::string& subkey);
    ASInt32 DeleteValue(const std::string& name);
    ASInt32 Close();
    bool IsOpen() const { return mOpen; }

private:
    bool mOpen = false;
    vq::sys::Hive mHive = vq::sys::Hive::CurrentUser;
    std::string mKey;
};
