#pragma once
// Split by bookmarks: each part starts at the page of a bookmark of the
// chosen levels (top-level bookmarks are level 1) and runs to the page
// before the next; the bookmark's title names the part.

#include <set>
#include <string>
#include <vector>

#include "plugins/V5PageEdit/SplitEngine.h"

namespace pageedit {

class SplitEngineBookmarks : public SplitEngine {
public:
    struct Entry {
        ASInt32 page;      // zero-based source page the part starts at
        std::string name;  // file-name text from the title, ending ".PDF"
    };

    bool Run() override;
    const std::vector<Entry>& Entries() const { return mEntries; }

protected:
    bool ComputeParts() override;
    bool AssignPages() override;
    bool BuildPaths() override;
    bool WriteParts() override;

private:
    bool HasBookmarks();
    // walked holds every item met so far: an outline whose items share
    // children is walked as a tree, each item once.
    void Walk(CosObj item, int depth, std::set<ASUns32>& walked);
    void Process(CosObj bookmark);
    ASInt32 PartFirstPage(std::size_t i) const;
    ASInt32 PartLastPage(std::size_t i) const;

    std::vector<Entry> mEntries;
};

// The file-name text of a bookmark title (PDF text bytes): its first 50
// characters, cut between characters, with the characters a file name
// cannot hold (and '.', ':', '\\', '/') as '_', then ".PDF".
std::string BookmarkFileName(const std::string& titleBytes);
// Renames later entries whose name equals an earlier one's (ignoring case)
// by appending 2, 3, ... within limit characters; names stay unique.
void FixDuplicateNames(std::vector<SplitEngineBookmarks::Entry>& entries, std::size_t limit);

}  // namespace pageedit
