/*
 * Turns a file manager's selection into the main program's argument list and finds that program.
 * RefusalReason is the one place where a file is judged: Accepts, ProgramArguments and
 * NotTakenMessage all go by it, so a file is either passed on or named in the message. The
 * functions keep no state between calls.
 */
#include "shellext/ShellLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/convert/VqConvert.h"
#include "platform/sys/VqSysSettings.h"

namespace shellext {
namespace {

constexpr const char* kExePathValue = "exepath";
constexpr const char* kMainProgramName = "VeltoPDF";

std::string LowerAscii(std::string text)
{
    // Only A to Z change, whatever the locale, so the bytes of UTF-8 letters beyond ASCII stay as
    // they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsExecutableFile(const std::string& path)
{
    // A directory can pass the X_OK test too, hence the check for a regular file. stat follows
    // links, so a link to a program counts.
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
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension, while "/a/.rc"
    // gives ".rc".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string RefusalReason(Action action, const std::string& path)
{
    const std::string ext = LowerAscii(FileExtension(path));
    // Decided before the converter is asked, since the answer for a PDF file depends on the
    // action.
    if (ext == ".pdf")
        return action == Action::Convert ? "it is a PDF file already" : std::string();
    if (ext.empty())
        return "its name has no extension that tells its type";
    // What the Create PDF dialog converts, by the converter's own list.
    if (vq::convert::IsConvertibleFile(path))
        return {};
    return "Velto PDF does not convert files of this type";
}

bool Accepts(Action action, const std::string& path) { return RefusalReason(action, path).empty(); }

std::string NotTakenMessage(Action action, const std::vector<std::string>& files)
{
    std::string list;
    for (const std::string& f : files) {
        // A path without a slash is named whole below: rfind gives npos, and npos + 1 wraps to 0.
        const std::string reason = RefusalReason(action, f);
        if (!reason.empty())
            list += "\n" + f.substr(f.rfind('/') + 1) + ": " + reason + ".";
    }
    if (list.empty())
        return {};
    return std::string(action == Action::Convert ? "These files were not converted:"
                                                 : "These files were not added to the files to combine:") +
           list;
}

std::string AbsolutePath(const std::string& path, const std::string& folder)
{
    if (!path.empty() && path.front() == '/')
        return path;
    // An empty folder gives path back still relative; a slash added there would move it to the
    // root.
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
    // The first usable value wins. The fallback below is returned without the test for an
    // executable file.
    for (vq::sys::Hive hive : {vq::sys::Hive::LocalMachine, vq::sys::Hive::CurrentUser}) {
        std::string path;
        if (vq::sys::ReadString(hive, CVqAVAppFrame::kInstallKey, kExePathValue, path) && IsExecutableFile(path))
            return path;
    }
    return launcherFolder + kMainProgramName;
}

}  // namespace shellext
