/*
 * Keeps settings in a core cab and moves whole PDF documents in and out of it. A document travels
 * through a temporary file both ways: PutFileEntry saves it there and reads the bytes back into a
 * binary entry, and ExtractFileEntry writes the bytes out and opens the result. The file
 * operations turn core exceptions into false or null, while GetString and PutString let them
 * through to the caller.
 */
#include "plugins/marks/CSettingsCab.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/MarkText.h"

namespace marks {

using namespace vq::hft;

namespace {

// Full save, objects no longer referenced removed: a file of its own.
constexpr ASUns16 kFileEntrySaveFlags = 1 | 32;

// A temporary file's path from the core, as text; empty when none.
std::string TempPath()
{
    // Declared outside the try so that the release below runs on every path, also when a core call
    // throws.
    VqASPathName path = nullptr;
    std::string text;
    try {
        path = VqASFileSysGetTempPathName(nullptr, nullptr);
        // The display string is a separate core allocation: it is copied into text first and then
        // given back with VqASMemFree.
        if (char* shown = path ? VqASFileSysDisplayStringFromPath(nullptr, path) : nullptr) {
            text = shown;
            VqASMemFree(shown);
        }
    } catch (const CVqException&) {
        text.clear();
    }
    if (path) {
        try {
            VqASFileSysReleasePath(nullptr, path);
        } catch (const CVqException&) {
        }
    }
    return text;
}

// The key "Logo" gives "LogoFileSize".
std::string SizeKey(const char* key) { return std::string(key) + "FileSize"; }

// Converts up to the terminating zero; a null pointer gives an empty string.
std::string Utf16ToUtf8(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s) {
        std::uint32_t cp = *s;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Looking at s[1] stays within the string because *s is not the
        // terminator. An unpaired surrogate goes on unchanged.
        if (cp >= 0xD800 && cp < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace

CSettingsCab::CSettingsCab() : mCab(VqASCabNew()), mOwned(true) {}

CSettingsCab::~CSettingsCab()
{
    if (mOwned && mCab) {
        // An exception leaving a destructor would end the program, so a failed destroy is
        // swallowed.
        try {
            VqASCabDestroy(mCab);
        } catch (const CVqException&) {
        }
    }
}

const char* CSettingsCab::GetString(const char* key) const { return VqASCabGetString(mCab, key); }

void CSettingsCab::PutString(const char* key, const std::string& text)
{
    if (VqASCabKnown(mCab, key))
        VqASCabRemove(mCab, key);
    // The copy comes from the core's allocator and is not freed here, since it is handed over to
    // the cab. The extra byte holds the terminating zero.
    auto* copy = static_cast<char*>(VqASMemAlloc(text.size() + 1));
    if (!copy)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    VqASCabPutString(mCab, key, copy);
}

std::string CSettingsCab::GetStringOrText(const char* key) const
{
    if (!VqASCabKnown(mCab, key))
        return {};
    if (const char* s = VqASCabGetString(mCab, key))
        return s;
    // Reached when the entry exists but gives no string. A core exception while reading it as a
    // text counts as another type and ends in the empty result.
    try {
        if (const ASText text = VqASCabGetText(mCab, key))
            return Utf16ToUtf8(VqASTextGetUnicode(text));
    } catch (const CVqException&) {
    }
    return {};
}

bool CSettingsCab::WriteToFile(const std::string& path) const
{
    try {
        VqASCabWriteToFile(mCab, path.c_str());
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CSettingsCab::ReadFromFile(const std::string& path)
{
    std::error_code ec;
    // Tested before the core is called, so a directory or a path whose status cannot be read also
    // returns false with the cab untouched.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    try {
        VqASCabReadFromFile(mCab, path.c_str());
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CSettingsCab::PutFileEntry(const char* key, PDDoc doc)
{
    if (!doc || !key)
        return false;
    const std::string path = TempPath();
    if (path.empty())
        return false;
    bool stored = false;
    try {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(),
                                                            nullptr);
        // The inner try exists only to release the path name: it rethrows, and the outer handler
        // turns the failure into false.
        try {
            VqPDDocSaveWithFlags(doc, kFileEntrySaveFlags, name, nullptr, nullptr, nullptr);
        } catch (const CVqException&) {
            VqASFileSysReleasePath(nullptr, name);
            throw;
        }
        VqASFileSysReleasePath(nullptr, name);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened shows up here as no bytes. The upper limit is the
        // largest count that fits the signed 32-bit size entry.
        if (in.bad() || bytes.empty() || bytes.size() > 0x7FFFFFFFu)
            throw CVqException::FromCode(kVqErrBadParameter);
        void* data = VqASMemAlloc(bytes.size());
        if (!data)
            throw CVqException::FromCode(kVqErrOutOfMemory);
        std::memcpy(data, bytes.data(), bytes.size());
        VqASCabPutInt(mCab, SizeKey(key).c_str(), static_cast<ASInt32>(bytes.size()));
        if (VqASCabKnown(mCab, key))
            VqASCabRemove(mCab, key);
        VqASCabPutBinary(mCab, key, data, static_cast<ASUns32>(bytes.size()));
        stored = true;
    } catch (const CVqException&) {
        stored = false;
    }
    // Runs after success and failure alike. The input stream has gone out of scope by now, which
    // matters on Windows, where an open file usually cannot be deleted. The error code form keeps
    // a failed delete from changing the result.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return stored;
}

PDDoc CSettingsCab::ExtractFileEntry(const char* key, std::string& tempPath) const
{
    // Set before any check, so the caller gets the path even when the result is null.
    tempPath = TempPath();
    if (tempPath.empty() || !key)
        return nullptr;
    try {
        ASUns32 size = 0;
        const void* data = VqASCabGetBinary(mCab, key, &size);
        if (!data || size == 0)
            return nullptr;
        // The inner scope closes the stream before the core opens the same file, and the explicit
        // flush makes a late write error, such as a full disk, show up in written.
        bool written = false;
        {
            std::ofstream out(tempPath, std::ios::binary | std::ios::trunc);
            out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
            written = static_cast<bool>(out.flush());
        }
        if (!written) {
            std::error_code ec;
            std::filesystem::remove(tempPath, ec);
            return nullptr;
        }
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"),
                                                            tempPath.c_str(), nullptr);
        PDDoc doc = nullptr;
        // Caught here rather than by the outer handler so that the path name is still released
        // when opening fails. The file stays on disk because the returned document was opened from
        // it.
        try {
            doc = VqPDDocOpen(name, nullptr, nullptr, 1);
        } catch (const CVqException&) {
            doc = nullptr;
        }
        VqASFileSysReleasePath(nullptr, name);
        return doc;
    } catch (const CVqException&) {
        return nullptr;
    }
}

}  // namespace marks
