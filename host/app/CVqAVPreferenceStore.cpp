#include "host/app/CVqAVPreferenceStore.h"

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVSpecialFolders.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "platform/sys/VqSysPath.h"

namespace {

// The user's root product folder, made when missing; empty on failure.
std::string UserRootFolder()
{
    VqASFileSys fs = nullptr;
    VqASPathName path = nullptr;
    ASInt32 result = kAVSEError;
    VqAVGuardedCall([&] { result = AVAcquireSpecialFolderPathName(kAVSCUser, 0, 1, &fs, &path); });
    if (path)
        VqAVGuardedCall([&] { vq::hft::VqASFileSysReleasePath(fs, path); });
    std::string text;
    if (result != kAVSEOkay || SpecialFolderPath(kAVSCUser, 0, text) != kAVSEOkay)
        return {};
    return text;
}

bool CopyTree(const std::string& from, const std::string& to)
{
    if (!vq::sys::Exists(to) && !vq::sys::CreateFolder(to))
        return false;
    vq::sys::FolderEnum list;
    if (!list.Open(from))
        return false;
    bool ok = true;
    std::string name;
    while (list.Next(name)) {
        if (name == "." || name == "..")
            continue;
        vq::sys::ItemInfo info;
        if (!vq::sys::GetItemInfo(from + name, info)) {
            ok = false;
            continue;
        }
        if (info.isFolder)
            ok = CopyTree(from + name + "/", to + name + "/") && ok;
        else if (!vq::sys::Exists(to + name))
            ok = vq::sys::CopyFile(from + name, to + name, true) && ok;
    }
    return ok;
}

}  // namespace

std::string UserPreferenceFilePath()
{
    const std::string root = UserRootFolder();
    return root.empty() ? std::string() : root + kVqPreferenceFileName;
}

void PreferenceStore::Open() { OpenFile(UserPreferenceFilePath()); }

void PreferenceStore::OpenFile(const std::string& path)
{
    Release();
    mPath = path;
    VqAVGuardedCall([&] { mCab = vq::hft::VqASCabNew(); });
    if (mCab && !mPath.empty() && vq::sys::Exists(mPath))
        Load();
}

ASBool PreferenceStore::Load()
{
    if (!mCab || mPath.empty())
        return false;
    return VqAVGuardedCall([&] { vq::hft::VqASCabReadFromFile(mCab, mPath.c_str()); });
}

ASBool PreferenceStore::Save()
{
    if (mCab && !mPath.empty())
        VqAVGuardedCall([&] { vq::hft::VqASCabWriteToFile(mCab, mPath.c_str()); });
    return true;
}

void PreferenceStore::Release()
{
    if (!mCab)
        return;
    VqAVGuardedCall([&] { vq::hft::VqASCabDestroy(mCab); });
    mCab = nullptr;
}

ASCab PreferenceStore::GetSection(const char* name)
{
    if (!mCab || !name)
        return nullptr;
    ASCab section = nullptr;
    VqAVGuardedCall([&] {
        if (vq::hft::VqASCabKnown(mCab, name)) {
            section = vq::hft::VqASCabGetCab(mCab, name);
            return;
        }
        section = vq::hft::VqASCabNew();
        vq::hft::VqASCabPutCab(mCab, name, section);
    });
    return section;
}

bool EnsureUserConfigFolder()
{
    const std::string file = UserPreferenceFilePath();
    if (file.empty())
        return false;
    if (vq::sys::Exists(file))
        return true;
    std::string common, user;
    if (SpecialFolderPath(kAVSCApp, 0, common) != kAVSEOkay || !vq::sys::Exists(common))
        return false;
    if (SpecialFolderPath(kAVSCUser, 0, user) != kAVSEOkay)
        return false;
    return CopyTree(common, user);
}
