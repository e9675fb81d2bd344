// veltopdf-shell c|m FILE...: the file managers' menu entries run it on the
// selected files; it becomes the main program (exec, no shell), which a
// running instance may take the files from.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/VqSysPath.h"
#include "shellext/ShellLauncher.h"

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
