#pragma once
// Lists the entries of one folder, one at a time, each as the folder's path
// joined with the entry's name. Every entry the platform reports is handed
// out, "." and ".." and subfolders included; callers filter. Failures are
// false results only: nothing is stored in gBPErrors and nothing throws.

#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysPath.h"

namespace ZURID_NS {

class CBPFolderEnumerator {
public:
    CBPFolderEnumerator() = default;
    ~CBPFolderEnumerator();
    CBPFolderEnumerator(const CBPFolderEnumerator&) = delete;
    CBPFolderEnumerator& operator=(const CBPFolderEnumerator&) = delete;

    // Starts listing folder; true when its first entry was found. An
    // enumerator that is already open refuses, and its listing goes on.
    bool Open(const CBPFileSpec& folder);
    // Sets entry to the next entry's full path; false when there is none.
    // False with entry set when the platform fails while fetching the entry
    // after it.
    bool Next(CBPFileSpec& entry);
    // True when a listing was open and is now closed.
    bool Close();
    bool IsOpen() const { return mEnum.IsOpen(); }

private:
    vq::sys::FolderEnum mEnum;
    std::string mFolder;   // UTF-8, ending with '/' while open
    std::string mCurrent;  // the entry Next hands out; empty after the last
};

}  // namespace ZURID_NS

using ZURID_NS::CBPFolderEnumerator;
