/*
 * Keeps the listing one entry ahead of the caller: Open fetches the first name, and each Next
 * hands out the held name and fetches the one after it. An empty mCurrent therefore marks the end
 * while the listing is still open.
 */
#include "Libraries/ZURid/Utilities/CBPFolderEnumerator.h"

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysText.h"

namespace ZURID_NS {

CBPFolderEnumerator::~CBPFolderEnumerator()
{
    Close();
}

bool CBPFolderEnumerator::Open(const CBPFileSpec& folder)
{
    if (IsOpen())
        return false;
    std::string path;
    if (!vq::sys::Utf16ToUtf8(folder.Path(), path) || path.empty())
        return false;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    std::string first;
    if (!mEnum.Open(path))
        return false;
    if (!mEnum.Next(first)) {
        mEnum.Close();
        return false;
    }
    mFolder = path;
    mCurrent = first;
    return true;
}

bool CBPFolderEnumerator::Next(CBPFileSpec& entry)
{
    if (!IsOpen() || mCurrent.empty())
        return false;
    entry.Set((mFolder + mCurrent).c_str());
    std::string following;
    if (mEnum.Next(following)) {
        mCurrent = following;
        return true;
    }
    mCurrent.clear();
    // Running out of names is the normal end, so the last entry still returns true; the call after
    // it stops at the empty mCurrent.
    return vq::sys::GetLastError() == vq::sys::kErrNoMoreFiles;
}

bool CBPFolderEnumerator::Close()
{
    if (!IsOpen() || !mEnum.Close())
        return false;
    mFolder.clear();
    mCurrent.clear();
    return true;
}

}  // namespace ZURID_NS
