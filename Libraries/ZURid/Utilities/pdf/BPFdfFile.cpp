#include "Libraries/ZURid/Utilities/pdf/BPFdfFile.h"

#include <cerrno>
#include <cstring>

#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPath.h"

namespace ZURID_NS {

namespace {

namespace hft = vq::hft;

// The new file, removed unless it took the target's place.
class NewFileBeside {
public:
    NewFileBeside() = default;
    ~NewFileBeside()
    {
        if (!mPath.empty())
            vq::sys::DeleteFile(mPath);
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;

    // False, with errno telling why, when the target's folder refuses it.
    bool Create(const std::string& target)
    {
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        return vq::sys::CreateUniqueTempFile(folder, "." + name + ".", mPath);
    }
    const std::string& Path() const { return mPath; }
    void Release() { mPath.clear(); }

private:
    std::string mPath;
};

// Saves fdf into the existing file at path; raises the core's error.
void SaveInto(CosDoc fdf, const std::string& path, const char* header)
{
    const VqASPathName name =
        hft::VqASFileSysCreatePathName(nullptr, hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    VqASFile file = nullptr;
    ASErrorCode opened = 0;
    try {
        opened = hft::VqASFileSysOpenFile(nullptr, name, kVqASFileModeWrite | kVqASFileModeCreate, &file);
    } catch (...) {
        hft::VqASFileSysReleasePath(nullptr, name);
        throw;
    }
    hft::VqASFileSysReleasePath(nullptr, name);
    if (opened != 0 || !file)
        throw CVqException::FromCode(opened != 0 ? opened : kVqErrCosWriteError);
    CosDocSaveParamsRec params{};
    params.size = sizeof(params);
    params.header = header;
    try {
        hft::VqCosDocSaveWithParams(fdf, file, kCosSaveFullSave, &params);
    } catch (...) {
        hft::VqASFileClose(file);
        throw;
    }
    // Closing flushes what is still buffered: a full device shows here.
    const ASErrorCode closed = hft::VqASFileClose(file);
    if (closed != 0)
        throw CVqException::FromCode(closed);
}

// Why the last system call failed, as the system says it.
std::string Reason()
{
    return errno != 0 ? std::strerror(errno) : "the file system refused it";
}

}  // namespace

std::string SaveFdfReplacing(CosDoc fdf, const std::string& path, const char* header,
                             const std::function<void(const std::string&)>& finish)
{
    NewFileBeside written;
    errno = 0;
    if (!written.Create(path))
        return Reason();
    SaveInto(fdf, written.Path(), header);
    if (finish)
        finish(written.Path());
    errno = 0;
    if (!vq::sys::ReplaceFile(written.Path(), path))
        return Reason();
    written.Release();
    return {};
}

}  // namespace ZURID_NS
