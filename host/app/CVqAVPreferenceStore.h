#pragma once
// The program's preferences: one cab read from and written to
// "VeltoPDFApp.cnf" in the user's product folder; each section ("kPreferences"
// and the plug-ins' own) is a cab inside it. The store reports nothing: a
// missing or unreadable file leaves an empty cab, a failed write is dropped.

#include <string>

#include "core/hft/VqTypes.h"

inline constexpr const char* kVqPreferenceFileName = "VeltoPDFApp.cnf";

class PreferenceStore {
public:
    PreferenceStore() = default;
    ~PreferenceStore() { Release(); }
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // A new cab, then the file (the per-user folder is made when missing).
    void Open();
    // Opens on a given file instead (tests).
    void OpenFile(const std::string& path);
    ASBool Load();
    ASBool Save();
    void Release();
    // The section's cab, made and stored under name when it is new; null
    // when it could not be made.
    ASCab GetSection(const char* name);

    ASCab Cab() const { return mCab; }
    const std::string& Path() const { return mPath; }

private:
    ASCab mCab = nullptr;
    std::string mPath;
};

// The per-user preference file's path, making its folder when missing;
// empty when there is none.
std::string UserPreferenceFilePath();

// First run: when the user's folder has no preference file, the common
// product folder's contents are copied into it. True when the file was
// there or the copy went through.
bool EnsureUserConfigFolder();
