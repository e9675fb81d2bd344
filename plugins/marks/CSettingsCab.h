#pragma once
// One mark's settings: a core cab, owned when the wrapper made it. Beside
// typed values a cab can carry a whole PDF file under a key: its bytes as a
// binary entry under the key and their count under the key followed by
// "FileSize".

#include <string>

#include "core/hft/VqTypes.h"

namespace marks {

class CSettingsCab {
public:
    // A new cab, owned.
    CSettingsCab();
    // An existing cab, borrowed.
    explicit CSettingsCab(ASCab cab) : mCab(cab) {}
    ~CSettingsCab();
    CSettingsCab(const CSettingsCab&) = delete;
    CSettingsCab& operator=(const CSettingsCab&) = delete;

    ASCab Get() const { return mCab; }
    // The string entry, owned by the cab; null when absent.
    const char* GetString(const char* key) const;
    // Replaces the entry of key whatever its type.
    void PutString(const char* key, const std::string& text);
    // The entry as UTF-8 whether stored as a string or a text; empty when
    // absent or of another type.
    std::string GetStringOrText(const char* key) const;
    bool WriteToFile(const std::string& path) const;
    // False when the file does not exist (the cab is left as it was).
    bool ReadFromFile(const std::string& path);
    // Embeds doc, saved in full, as a file entry; false for a null document.
    bool PutFileEntry(const char* key, PDDoc doc);
    // Writes the file entry to a temporary file (its path into tempPath, for
    // the caller to delete) and opens it; null without data or when it
    // cannot be opened.
    PDDoc ExtractFileEntry(const char* key, std::string& tempPath) const;

private:
    ASCab mCab = nullptr;
    bool mOwned = false;
};

}  // namespace marks
