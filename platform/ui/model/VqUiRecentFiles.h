#pragma once
// The class library's recent-file list: the paths of the last documents
// opened or saved, newest first, at most a fixed number; one path appears
// once (paths compare as the platform's file names do, with regard to case).

#include <cstddef>
#include <string>
#include <vector>

namespace vq::ui {

class RecentFileList {
public:
    explicit RecentFileList(std::size_t capacity) : mCapacity(capacity) {}

    std::size_t Capacity() const { return mCapacity; }
    const std::vector<std::string>& Paths() const { return mPaths; }
    // Puts path first, dropping an older entry of the same path and, when
    // the list is full, its last entry. An empty path changes nothing.
    void Add(const std::string& path);
    // Drops the entry at index; false when there is none.
    bool Remove(std::size_t index);
    // The list as stored, oldest entries cut off and empty ones skipped.
    void Assign(const std::vector<std::string>& paths);

    // What a menu shows of entry index: its number from 1, then the file's
    // name.
    static std::string MenuText(std::size_t index, const std::string& path);

private:
    std::size_t mCapacity;
    std::vector<std::string> mPaths;
};

}  // namespace vq::ui
