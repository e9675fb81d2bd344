#pragma once
// What a test leaves in the temporary folder goes however the test ends. A
// test killed at its time limit runs no destructor, and its whole process
// tree is killed with it; so the removal waits in a shell of a session of its
// own that is no child of the test, for the end of a pipe that only the test
// process (and what it forks) holds.
//
// LibreOffice in tests: soffice keeps its profile and its temporary files in
// the test's folder; the socket it makes to find its running instance stays
// in /tmp whatever TMPDIR says, named after the profile, and goes with the
// folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace vqtest {

// Removes the paths (folders with everything in them) when this process
// ends. officeProfiles are soffice profile addresses ("file:///...") whose
// sockets go too. False when the watcher cannot be started.
inline bool RemoveWhenProcessEnds(const std::vector<std::string>& paths,
                                  const std::vector<std::string>& officeProfiles = {})
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // soffice names its socket with the MD5 of the profile's address in
    // UTF-16LE, each byte in hex without a leading zero.
    static const char kScript[] =
        "{ cat >/dev/null\n"
        "  while [ $# -gt 0 ]; do\n"
        "    if [ \"$1\" = --office ]; then\n"
        "      h=$(printf %s \"$2\" | iconv -f UTF-8 -t UTF-16LE | md5sum); h=${h%% *}; n=\n"
        "      while [ -n \"$h\" ]; do n=$n$(printf %x 0x${h%\"${h#??}\"}); h=${h#??}; done\n"
        "      rm -f \"/tmp/OSL_PIPE_$(id -u)_SingleOfficeIPC_$n\"; shift 2\n"
        "    else rm -rf -- \"$1\"; shift; fi\n"
        "  done; } <&3 3<&- &\n";
    std::vector<std::string> args{"/bin/sh", "-c", kScript, "vqtest-cleanup"};
    args.insert(args.end(), paths.begin(), paths.end());
    for (const std::string& profile : officeProfiles) {
        args.emplace_back("--office");
        args.push_back(profile);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
    // Nothing else of ours: a pipe the test's runner reads would stay open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Out of the terminal's process group, so an interrupt does not stop it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        return false;
    }
    // The shell ends at once; its background part, left to the system,
    // waits. The write end stays open for the rest of the process.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// The start of a shell command that runs soffice headless, without restoring
// documents, with its profile and temporary files in folder; the folder and
// the socket go whatever ends this process.
inline std::string OfficeCommand(const std::string& folder)
{
    static std::set<std::string> watched;
    const std::string profile = "file://" + folder + "/profile";
    if (watched.insert(folder).second) {
        ::mkdir(folder.c_str(), 0700);
        ::mkdir((folder + "/tmp").c_str(), 0700);
        RemoveWhenProcessEnds({folder}, {profile});
    }
    return "TMPDIR='" + folder + "/tmp' soffice -env:UserInstallation=" + profile + " --headless --norestore";
}

}  // namespace vqtest
