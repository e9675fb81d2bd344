// veltopdf-shell c|m FILE...: the file managers' menu entries run it on the
// selected files; it becomes the main program (exec, no shell), which a
// running instance may take the files from.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/VqSysPath.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "shellext/ShellLauncher.h"

namespace {

// The files the action leaves out are named: on the standard error, and in
// a message box where there is a desktop to show it on (the file managers
// show nothing of the standard error).
void TellNotTaken(const std::string& message, const char* caption, char* program)
{
    std::fprintf(stderr, "veltopdf-shell: %s\n", message.c_str());
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return;
    int toolkitArgc = 1;
    char* toolkitArgv[] = {program, nullptr};
    if (!vq::ui::StartToolkit(toolkitArgc, toolkitArgv))
        return;
    vq::ui::MessageBox(nullptr, message, caption, vq::ui::kMbOk | vq::ui::kMbIconWarning);
    vq::ui::StopToolkit();
}

}  // namespace

int main(int argc, char** argv)
{
    shellext::Action action{};
    if (argc < 2 || !shellext::ParseAction(argv[1], action)) {
        std::fprintf(stderr, "usage: veltopdf-shell c|m FILE...\n"
                             "  c: convert each supported file to PDF\n"
                             "  m: combine the supported files into one PDF\n");
        return 2;
    }
    std::string folder;
    if (!vq::sys::CurrentFolder(folder)) {
        std::fprintf(stderr, "veltopdf-shell: the current folder cannot be read\n");
        return 1;
    }
    const std::vector<std::string> files(argv + 2, argv + argc);
    const std::string notTaken = shellext::NotTakenMessage(action, files);
    if (!notTaken.empty())
        TellNotTaken(notTaken,
                     action == shellext::Action::Convert ? "Convert to PDF" : "Combine supported files in Velto PDF",
                     argv[0]);
    std::vector<std::string> args = shellext::ProgramArguments(action, files, folder);
    const std::string program = shellext::MainProgramPath(vq::sys::ProgramFolder());
    args.insert(args.begin(), program);
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(program.c_str(), raw.data());
    std::fprintf(stderr, "veltopdf-shell: %s cannot be started: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
