/*
 * Gives the mark code its preferences, messages, stamp folders and stamp repository. Host calls
 * are wrapped so that a CVqException ends in a default, an empty text or a dropped write, and
 * callers test return values instead of catching. The stamp paths build on one another:
 * GetStampsFolder asks the host, the subfolders and the repository path append to its text, and
 * OpenStampRepository opens or makes the file there. The last-error text is one string shared by
 * all callers, and showing it does not clear it.
 */
#include "plugins/marks/MarkPreferences.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysRandom.h"
#include "plugins/marks/MarkNumbers.h"

namespace marks {

using namespace vq::hft;

namespace {

// Owned by the host. Section refreshes it before each use, and it is null when the lookup raised,
// so callers test it first.
ASCab gSection = nullptr;
std::string gLastError;

// The last-error text's buffer size, terminator included.
constexpr std::size_t kLastErrorSize = 1024;
// The host's special folder of stamps, in the user's category.
constexpr ASInt32 kUserCategory = 0;
constexpr ASInt32 kStampsFolder = 6;

struct MarkText {
    int id;
    const char* text;
};
// Sorted by id.
constexpr MarkText kMarkTexts[] = {
    {55, "Cannot set the selected action"},
    {61, "Error in creating the system font %s"},
    {1011, "Cannot stamp this document with the selected PDF"},
    {1013, "%s is referencing a page that has corrupted resources"},
    {1014, "Error in creating the standard font %s"},
    {1017, "Cannot set the selected page range: %s"},
    {1021, "Process was cancelled by the user."},
    {1032, "Adding Bates number..."},
};

// Looked up at each use: the host owns the section and may replace it.
ASCab Section()
{
    CStamperPreferences::Bind();
    return gSection;
}

// The folder's text ending in "/", created with its parents when missing.
std::string Folder(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    // The error code overload keeps a failure from throwing. The path is returned even then, so a
    // non-empty result does not prove that the folder exists.
    std::filesystem::create_directories(path, ec);
    return path;
}

}  // namespace

void CStamperPreferences::Bind()
{
    try {
        gSection = VqAVAppGetPreferenceSection("kStamperPreferences");
    } catch (const CVqException&) {
        gSection = nullptr;
    }
}

void CStamperPreferences::Unbind() { gSection = nullptr; }

bool CStamperPreferences::GetIgnorePageRotations()
{
    try {
        // Read from the host's general section, not the one Bind keeps. A missing section or a
        // raised service counts as off.
        const ASCab prefs = VqAVAppGetPreferenceSection("kPreferences");
        return prefs && VqASCabGetBool(prefs, "kPrefAppIgnorePageRotations", 0) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

bool CStamperPreferences::GetPreviewProfiles()
{
    try {
        const ASCab cab = Section();
        // On unless a stored 0 says otherwise: a missing section and a raised service both give
        // true.
        return !cab || VqASCabGetInt(cab, "kPreviewProfiles", 1) != 0;
    } catch (const CVqException&) {
        return true;
    }
}

void CStamperPreferences::SetPreviewProfiles(bool on)
{
    try {
        if (const ASCab cab = Section())
            VqASCabPutInt(cab, "kPreviewProfiles", on ? 1 : 0);
    } catch (const CVqException&) {
    }
}

ASInt32 CStamperPreferences::GetPreviewPageNumber()
{
    try {
        const ASCab cab = Section();
        // Falls back to page 1 when there is no section. The stored number is passed on without a
        // range check.
        return cab ? VqASCabGetInt(cab, "kPreviewPageNumber", 1) : 1;
    } catch (const CVqException&) {
        return 1;
    }
}

void CStamperPreferences::SetPreviewPageNumber(ASInt32 number)
{
    try {
        if (const ASCab cab = Section())
            VqASCabPutInt(cab, "kPreviewPageNumber", number);
    } catch (const CVqException&) {
    }
}

const char* MarkString(int id)
{
    // The binary search needs kMarkTexts sorted by id. It stops at the first id not below the one
    // asked for, so 1015 lands on 1017 and the equality test turns that into "".
    const auto it = std::lower_bound(std::begin(kMarkTexts), std::end(kMarkTexts), id,
                                     [](const MarkText& t, int key) { return t.id < key; });
    return it != std::end(kMarkTexts) && it->id == id ? it->text : "";
}

// Both placeholders take the next argument as ready text: id 1017 with "9-2" gives "Cannot set the
// selected page range: 9-2". A placeholder without an argument vanishes and spare arguments are
// ignored. Only the pattern is scanned, so a "%s" inside an argument stays as it is.
std::string FormatMarkString(int id, std::initializer_list<std::string> args)
{
    const std::string pattern = MarkString(id);
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Cut to 1023 bytes, which leaves room for a terminator in a buffer of kLastErrorSize.
void SetLastErrorText(const std::string& text) { gLastError = text.substr(0, kLastErrorSize - 1); }
const std::string& GetLastErrorText() { return gLastError; }
bool HasLastErrorText() { return !gLastError.empty(); }
void ClearLastErrorText() { gLastError.clear(); }

void ShowErrorMessage(const std::string& text)
{
    try {
        VqAVAlertNote(text.c_str());
    } catch (const CVqException&) {
    }
}

void ShowLastError() { ShowErrorMessage(gLastError); }

void ShowLastErrorOr(int id, std::initializer_list<std::string> args)
{
    ShowErrorMessage(HasLastErrorText() ? gLastError : FormatMarkString(id, args));
}

std::string GetStampsFolder()
{
    VqASFileSys fs = nullptr;
    VqASPathName path = nullptr;
    std::string text;
    try {
        if (AVAcquireSpecialFolderPathName(kUserCategory, kStampsFolder, 1, &fs, &path) == 0 && path) {
            if (char* shown = VqASFileSysDisplayStringFromPath(fs, path)) {
                // Copied before the host's string is freed.
                text = shown;
                VqASMemFree(shown);
            }
        }
    } catch (const CVqException&) {
        text.clear();
    }
    // Released outside the first try, so the path is given back even when reading its text raised.
    if (path) {
        try {
            VqASFileSysReleasePath(fs, path);
        } catch (const CVqException&) {
        }
    }
    // The subfolder and file names are appended directly, so the separator must be there.
    if (!text.empty() && text.back() != '/')
        text += '/';
    return Folder(text);
}

std::string GetStampPreviewFolder()
{
    const std::string stamps = GetStampsFolder();
    return stamps.empty() ? std::string() : Folder(stamps + "Preview/");
}

std::string GetStampRibbonFolder()
{
    const std::string stamps = GetStampsFolder();
    return stamps.empty() ? std::string() : Folder(stamps + "Ribbon/");
}

std::string GetStampRepositoryPath()
{
    const std::string stamps = GetStampsFolder();
    // Only the folder is created on the way; the file itself may not exist yet.
    return stamps.empty() ? std::string() : stamps + "Stamps.pdf";
}

PDDoc OpenStampRepository()
{
    PDDoc doc = nullptr;
    const std::string path = GetStampRepositoryPath();
    if (!path.empty()) {
        VqASPathName name = nullptr;
        try {
            // Made before the existence test because both opening and saving need it.
            name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
            std::error_code ec;
            if (std::filesystem::exists(path, ec)) {
                doc = VqPDDocOpen(name, nullptr, nullptr, 0);
            } else {
                doc = VqPDDocCreate();
                VqPDDocSaveWithFlags(doc, 1, name, nullptr, nullptr, nullptr);
            }
        } catch (const CVqException&) {
            // A repository that cannot be read or made gives an empty one.
            if (doc) {
                try {
                    VqPDDocClose(doc);
                } catch (const CVqException&) {
                }
                doc = nullptr;
            }
        }
        if (name) {
            try {
                VqASFileSysReleasePath(nullptr, name);
            } catch (const CVqException&) {
            }
        }
    }
    // Reached when there is no path or the file could not be used. This document has no file
    // behind it, and the result is null if even creating it raises.
    if (!doc) {
        try {
            doc = VqPDDocCreate();
        } catch (const CVqException&) {
            doc = nullptr;
        }
    }
    return doc;
}

// A null document is ignored. Saving and closing have separate try blocks, so the document is
// closed even when the save raised; the caller is not told of that failure.
void CloseStampRepository(PDDoc doc, bool save)
{
    if (!doc)
        return;
    if (save) {
        try {
            VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr);
        } catch (const CVqException&) {
        }
    }
    try {
        VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
}

// Returns "" when the random source fails or 1000 draws all hit names in use, so callers must
// check for it. The bound stops a callback that keeps answering true from looping forever. Without
// a callback the first draw is taken.
std::string MakeRandomStampName(const std::function<bool(const std::string&)>& inUse)
{
    // A billion names: a clash with one in use is drawn again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::uint32_t value = 0;
        if (!vq::sys::SecureRandomBytes(&value, sizeof value))
            break;
        // The remainder has at most nine digits, so the padding count cannot go below zero:
        // 4000000042 leaves 42 and gives "Vq000000042".
        std::string digits = Int(value % 1000000000u);
        digits.insert(0, 9 - digits.size(), '0');
        const std::string name = "Vq" + digits;
        if (!inUse || !inUse(name))
            return name;
    }
    return {};
}

}  // namespace marks
