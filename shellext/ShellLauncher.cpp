#include "shellext/ShellLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "host/app/CVqAVAppFrame.h"
#include "platform/sys/VqSysSettings.h"

namespace shellext {
namespace {

// What the create-PDF plug-in converts, and PDF files, which Combine merges
// as they are.
constexpr std::array<const char*, 22> kCombineExtensions = {
    ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".vsd", ".wpd", ".htm", ".html",
    ".txt", ".bmp", ".gif", ".jpg", ".jpeg", ".jpe", ".png", ".tiff", ".tif", ".wmf", ".emf"};
constexpr const char* kExePathValue = "exepath";
constexpr const char* kMainProgramName = "VeltoPDF";

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool ParseAction(const std::string& letter, Action& action)
{
    if (letter == "c")
        action = Action::Convert;
    else if (letter == "m")
        action = Action::Combine;
    else
        return false;
    return true;
}

const char* ActionLetter(Action action) { return action == Action::Convert ? "c" : "m"; }

std::string FileExtension(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool Accepts(Action action, const std::string& path)
{
    const std::string ext = LowerAscii(FileExtension(path));
    if (ext.empty() || (action == Action::Convert && ext == ".pdf"))
        return false;
    return std::find(kCombineExtensions.begin(), kCombineExtensions.end(), ext) != kCombineExtensions.end();
}

std::string AbsolutePath(const std::string& path, const std::string& folder)
{
    if (!path.empty() && path.front() == '/')
        return path;
    if (folder.empty() || folder.back() == '/')
        return folder + path;
    return folder + "/" + path;
}

std::vector<std::string> ProgramArguments(Action action, const std::vector<std::string>& files,
                                          const std::string& folder)
{
    std::vector<std::string> args{ActionLetter(action)};
    for (const std::string& f : files)
        if (Accepts(action, f))
            args.push_back(AbsolutePath(f, folder));
    return args;
}

std::string MainProgramPath(const std::string& launcherFolder)
{
    for (vq::sys::Hive hive : {vq::sys::Hive::LocalMachine, vq::sys::Hive::CurrentUser}) {
        std::string path;
        if (vq::sys::ReadString(hive, CVqAVAppFrame::kInstallKey, kExePathValue, path) && IsExecutableFile(path))
            return path;
    }
    return launcherFolder + kMainProgramName;
}

}  // namespace shellext
