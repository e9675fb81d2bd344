#pragma once
// Runs a check as an unprivileged user, so that permission failures are real
// even when the tests run as root: as root the check runs in a forked child
// that drops to the user "nobody" (65534); otherwise it runs in place. The
// check returns 0 on success; the result is the check's value, or 100 and up
// when the child could not run it.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vqtest {

inline int RunWithoutPrivileges(const std::function<int()>& check)
{
    if (geteuid() != 0)
        return check();
    const pid_t pid = fork();
    if (pid < 0)
        return 100;
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(101);
        _exit(check());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 102;
    return WEXITSTATUS(status);
}

}  // namespace vqtest
