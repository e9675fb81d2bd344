/*
 * Keeps a bounded list of distinct paths, newest first, and builds the menu line for an entry.
 */
#include "platform/ui/model/VqUiRecentFiles.h"

#include <algorithm>

namespace vq::ui {

void RecentFileList::Add(const std::string& path)
{
    if (path.empty() || mCapacity == 0)
        return;
    // Erasing first moves a known path to the front instead of duplicating it: a, b, c with c
    // added becomes c, a, b.
    std::erase(mPaths, path);
    mPaths.insert(mPaths.begin(), path);
    if (mPaths.size() > mCapacity)
        mPaths.resize(mCapacity);
}

bool RecentFileList::Remove(std::size_t index)
{
    if (index >= mPaths.size())
        return false;
    mPaths.erase(mPaths.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void RecentFileList::Assign(const std::vector<std::string>& paths)
{
    mPaths.clear();
    for (const std::string& path : paths) {
        if (mPaths.size() == mCapacity)
            break;
        if (!path.empty() && std::find(mPaths.begin(), mPaths.end(), path) == mPaths.end())
            mPaths.push_back(path);
    }
}

std::string RecentFileList::MenuText(std::size_t index, const std::string& path)
{
    // Either separator counts: index 0 with "docs\a.txt" gives "1 a.txt"; without one, the whole
    // path is shown.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return std::to_string(index + 1) + " " + name;
}

}  // namespace vq::ui
