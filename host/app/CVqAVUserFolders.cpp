/*
 * Works out where the program keeps its per-user and shared folders, turns those places into path
 * objects for callers, and keeps named values in a system store. SpecialFolderPath does the text
 * work from environment variables, the program's version and a folder number.
 * AVAcquireSpecialFolderPathName wraps that text in a path object and may create the folder, and
 * VqAVAcquireSpecialFilePathName builds on it to name a file inside. RegistryKey remembers a hive
 * and a subkey once Open or Create succeeds, and its value methods refuse to work without them.
 */
#include "host/app/CVqAVSpecialFolders.h"

#include <cstdlib>
#include <fstream>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "host/app/CVqAVVersion.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "platform/sys/VqSysPath.h"

namespace {

constexpr std::size_t kMaxPathBytes = 4095;

// An empty path becomes "/", so a caller for whom empty means "not set" must test before calling.
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// An unset variable and one set to nothing both come back empty, so one test covers both.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Home() { return Env("HOME").empty() ? std::string("/") : Env("HOME"); }

std::string UserAppData()
{
    // The program's own variable wins over XDG_DATA_HOME. With neither set and HOME=/home/u the
    // result is "/home/u/.local/share/".
    if (!Env("VELTOPDF_DATA_DIR").empty())
        return WithSlash(Env("VELTOPDF_DATA_DIR"));
    if (!Env("XDG_DATA_HOME").empty())
        return WithSlash(Env("XDG_DATA_HOME"));
    return WithSlash(Home()) + ".local/share/";
}

std::string CommonAppData()
{
    const std::string dirs = Env("XDG_DATA_DIRS");
    // Without a colon, find gives npos and substr takes the whole text. "/opt/share:/usr/share"
    // gives "/opt/share", and a list that starts with a colon gives an empty entry and so the
    // default.
    const std::string first = dirs.substr(0, dirs.find(':'));
    return first.empty() ? std::string("/usr/local/share/") : WithSlash(first);
}

// XDG_DOCUMENTS_DIR of the desktop's user-dirs file, as xdg-user-dir reads it.
std::string Documents()
{
    const std::string config = Env("XDG_CONFIG_HOME").empty() ? WithSlash(Home()) + ".config"
                                                               : Env("XDG_CONFIG_HOME");
    std::ifstream in(WithSlash(config) + "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // rfind with position 0 matches only at the start of the line, so commented or indented
        // lines are passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Skips the five characters of "$HOME": with HOME=/home/u, "$HOME/Docs" becomes
        // "/home/u/Docs". No other variable is expanded.
        if (value.rfind("$HOME", 0) == 0)
            value = Home() + value.substr(5);
        if (!value.empty())
            return WithSlash(value);
    }
    return WithSlash(Home()) + "Documents/";
}

// The ".0" is literal, so releases that differ only in the minor number share a folder: 5.0 and
// 5.1 both use "Velto PDF/Professional/5.0/".
std::string ProductFolder()
{
    ASUns16 major = 0, minor = 0;
    VqAVAppGetVersion(&major, &minor);
    return "Velto PDF/Professional/" + std::to_string(major) + ".0/";
}

// Null means the number has no folder, while "" means the product folder itself, so callers must
// test the pointer and not the text.
const char* Subfolder(ASInt32 folder)
{
    switch (folder) {
    case 0: return "";
    case 2: return "Preferences/";
    case 3: return "Sequences/";
    case 5: return "JavaScripts/";
    case 6: return "Stamps/";
    case 7: return "Dictionaries/";
    case 17: return "Security/";
    case 21: return "Headers and Footers/";
    case 22: return "Watermarks and Backgrounds/";
    default: return nullptr;
    }
}

}  // namespace

// Numbers 4 and 11 work only for the user category, 8 and 10 only for the application one. The
// path in out counts only when the result is kAVSEOkay.
ASInt32 SpecialFolderPath(ASInt32 category, ASInt32 folder, std::string& out)
{
    out.clear();
    if (category == kAVSCUser) {
        // When folder 11 succeeds, TempFolder has filled out already, and the last branch tests
        // for 11 again so as not to look it up as a subfolder.
        if (folder == 4)
            out = Documents();
        else if (folder == 11 && !vq::sys::TempFolder(out))
            return kAVSEError;
        else if (folder != 11) {
            const char* sub = Subfolder(folder);
            if (!sub)
                return kAVSEDoesntExist;
            out = UserAppData() + ProductFolder() + sub;
        }
    } else if (category == kAVSCApp) {
        if (folder == 8)
            out = vq::sys::ProgramFolder() + "plug_ins/";
        else if (folder == 10)
            out = vq::sys::ProgramFolder() + "Help/";
        else {
            const char* sub = Subfolder(folder);
            // Folder 17 has a subfolder name but exists for the user category alone.
            if (!sub || folder == 17)
                return kAVSEDoesntExist;
            out = CommonAppData() + ProductFolder() + sub;
        }
    } else {
        return kAVSEDoesntExist;
    }
    if (out.size() > kMaxPathBytes) {
        out.clear();
        return kAVSEError;
    }
    return kAVSEOkay;
}

// fileSys and pathName are filled not only on success but also with kAVSENotFound and
// kAVSECouldntCreate, so the caller then holds a path to release. With the other error codes they
// are left untouched.
ASInt32 AVAcquireSpecialFolderPathName(ASInt32 category, ASInt32 folder, ASBool create, VqASFileSys* fileSys,
                                       VqASPathName* pathName)
{
    return VqAVService([&]() -> ASInt32 {
        if (!pathName || !fileSys) {
            vq::hft::VqASReportError("pathName or fileSys parameter in AVAcquireSpecialFolderPathName is NULL",
                                     kVqErrBadParameter, 0, "CVqAVGeneral", 10);
            VqAVRaise(kVqErrBadParameter);
        }
        std::string text;
        const ASInt32 made = SpecialFolderPath(category, folder, text);
        if (made != kAVSEOkay)
            return made;
        const VqASFileSys fs = vq::hft::VqASFileSysGetDefault();
        VqASPathName path = nullptr;
        try {
            path = vq::hft::VqASFileSysCreatePathName(fs, vq::hft::VqASAtomFromString("Cstring"), text.c_str(),
                                                      nullptr);
            if (!path)
                VqAVRaise(kVqErrSeverity3InternalError);
        } catch (...) {
            if (path)
                vq::hft::VqASFileSysReleasePath(fs, path);
            return kAVSEError;
        }
        VqASFileSysItemPropsRec props{};
        props.size = sizeof props;
        // Preset to a failure, so a guarded call that ends before the assignment counts as an
        // error.
        ASErrorCode propsResult = 1;
        VqAVGuardedCall([&] { propsResult = vq::hft::VqASFileSysGetItemProps(fs, path, &props); });
        if (propsResult != 0) {
            // The path has not been handed out yet, so it must be released here.
            vq::hft::VqASFileSysReleasePath(fs, path);
            return kAVSEError;
        }
        *fileSys = fs;
        *pathName = path;
        if (props.isThere)
            return kAVSEOkay;
        // Only the exact value 1 asks for creation; other nonzero values count as no.
        if (create != 1)
            return kAVSENotFound;
        ASErrorCode created = 1;
        VqAVGuardedCall([&] { created = vq::hft::VqASFileSysCreateFolder(fs, path); });
        return created == 0 ? kAVSEOkay : kAVSECouldntCreate;
    });
}

ASInt32 VqAVAcquireSpecialFilePathName(ASInt32 category, ASInt32 folder, const char* fileName, VqASFileSys* fileSys,
                                       VqASPathName* pathName)
{
    const ASInt32 result = AVAcquireSpecialFolderPathName(category, folder, 1, fileSys, pathName);
    // These are the three results after which *pathName holds a path, so the file's path can be
    // built even when its folder could not be made.
    if (result != kAVSEOkay && result != kAVSENotFound && result != kAVSECouldntCreate)
        return result;
    return VqAVService([&]() -> ASInt32 {
        VqASPathName folderPath = *pathName;
        CBPFileSpec spec(folderPath);
        const std::u16string before = spec.Path();
        spec.Append(fileName ? fileName : "");
        // The path holder refuses a name it cannot convert or a path over the
        // platform's limit, and reports it; the folder's path must not then
        // pass for the file's.
        VqASPathName filePath = nullptr;
        // An unchanged path is accepted only when no name was given; the result is then built from
        // the folder's path alone.
        if (spec.Path() != before || !fileName || !*fileName) {
            try {
                filePath = vq::hft::VqASFileSysCreatePathName(*fileSys, vq::hft::VqASAtomFromString("Cstring"),
                                                              spec.GetNarrow(), nullptr);
            } catch (...) {
                filePath = nullptr;
            }
        }
        // The folder's path is released on success and failure alike, and *pathName is overwritten
        // next, with null on failure, so the caller is not left with a released path.
        VqAVGuardedCall([&] { vq::hft::VqASFileSysReleasePath(*fileSys, folderPath); });
        *pathName = filePath;
        return filePath ? result : kAVSEError;
    });
}

// The previous key is closed first, so a failed Open leaves the object closed and not on its old
// key.
ASInt32 RegistryKey::Open(vq::sys::Hive hive, const std::string& subkey)
{
    Close();
    if (!vq::sys::KeyExists(hive, subkey))
        return 0;
    mOpen = true;
    mHive = hive;
    mKey = subkey;
    return 1;
}

ASInt32 RegistryKey::Create(vq::sys::Hive hive, const std::string& subkey)
{
    Close();
    // The store makes a key when it first holds a value; a marker-free key is
    // made by writing and deleting a value.
    if (!vq::sys::KeyExists(hive, subkey)) {
        vq::sys::Value v;
        if (!vq::sys::WriteValue(hive, subkey, "", v) || !vq::sys::DeleteValue(hive, subkey, ""))
            return 0;
    }
    mOpen = true;
    mHive = hive;
    mKey = subkey;
    return 1;
}

ASInt32 RegistryKey::SetString(const std::string& name, const std::string& text)
{
    if (!mOpen)
        return 0;
    vq::sys::Value v;
    v.type = vq::sys::ValueType::String;
    v.text = text;
    return vq::sys::WriteValue(mHive, mKey, name, v) ? 1 : 0;
}

ASInt32 RegistryKey::GetString(const std::string& name, std::string& text)
{
    text.clear();
    std::string read;
    // Text over 255 bytes is refused whole, not cut, and leaves text empty.
    if (!mOpen || !vq::sys::ReadString(mHive, mKey, name, read) || read.size() > 255)
        return 0;
    text = read;
    return 1;
}

// Works from its arguments alone; the key this object has open plays no part.
ASInt32 RegistryKey::DeleteKey(vq::sys::Hive hive, const std::string& subkey)
{
    return vq::sys::DeleteKey(hive, subkey) ? 1 : 0;
}

ASInt32 RegistryKey::DeleteValue(const std::string& name)
{
    return mOpen && vq::sys::DeleteValue(mHive, mKey, name) ? 1 : 0;
}

// mHive keeps its old value, which does no harm because the value methods test mOpen first.
ASInt32 RegistryKey::Close()
{
    mOpen = false;
    mKey.clear();
    return 0;
}
