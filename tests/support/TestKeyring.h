#pragma once
// A desktop keyring of the test's own: a private session bus (no service is
// started on demand on it) with gnome-keyring's secret service, its login
// keyring made and unlocked with a password given on its standard input,
// its files in a scratch folder. While it lives, DBUS_SESSION_BUS_ADDRESS
// names its bus and the keyring is turned on (TestMain turns it off for
// every other test) and both are put back at its end. The daemons are
// started once a process and stopped when it ends: GLib keeps its first
// connection to a session bus until the process ends, so every test of the
// process shares the one keyring.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/ProcessEnd.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace vqtest {

class KeyringDaemons {
public:
    KeyringDaemons()
    {
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"})
            if (!CommandSucceeds(std::string("command -v ") + tool)) {
                missing_ = std::string(tool) + " is not installed";
                return;
            }
        RemoveWhenProcessEnds({dir_.str()});
        const std::string home = dir_.str() + "/home";
        const std::string runtime = dir_.str() + "/run";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string config = dir_.str() + "/bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << dir_.str()
                              << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        address_ = StartBus(config);
        if (address_.empty()) {
            missing_ = "the private session bus did not start";
            WatchForTheEnd();
            return;
        }
        std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + runtime,
                                        "DBUS_SESSION_BUS_ADDRESS=" + address_};
        if (const char* path = std::getenv("PATH"))
            env.push_back(std::string("PATH=") + path);
        keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                         "keyring password");
        WatchForTheEnd();
        // Ready once its login keyring answers as the default collection.
        for (int tries = 0; tries < 400; ++tries) {
            if (Send("ReadAlias string:default").find("/collection/login") != std::string::npos) {
                ready_ = true;
                return;
            }
            ::usleep(25000);
        }
        missing_ = "gnome-keyring-daemon did not answer on the private bus";
    }
    ~KeyringDaemons()
    {
        if (watchEnd_ >= 0)
            ::close(watchEnd_);
        if (watcher_ > 0)
            ::waitpid(watcher_, nullptr, 0);
        for (pid_t pid : {keyring_, bus_})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
    KeyringDaemons(const KeyringDaemons&) = delete;
    KeyringDaemons& operator=(const KeyringDaemons&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Address() const { return address_; }
    // Why the keyring is not there, for a skipped test.
    const std::string& Missing() const { return missing_; }

    // Locks the login keyring, as a screen lock or the person does.
    bool Lock() const
    {
        return Send("Lock array:objpath:/org/freedesktop/secrets/collection/login").find("method return") !=
               std::string::npos;
    }

private:
    std::string Send(const std::string& call) const
    {
        return CommandOutput("DBUS_SESSION_BUS_ADDRESS='" + address_ +
                             "' dbus-send --session --print-reply --reply-timeout=2000 "
                             "--dest=org.freedesktop.secrets /org/freedesktop/secrets "
                             "org.freedesktop.Secret.Service." +
                             call + " 2>&1");
    }

    // The daemons are stopped when this process ends however it ends, by a
    // shell waiting for the end of a pipe only this process holds (they are
    // not reaped before it has done, so their numbers are still theirs).
    void WatchForTheEnd()
    {
        // Never "kill -1": only the daemons that started are named, so a bus
        // whose keyring did not start is stopped too.
        std::vector<std::string> pids;
        for (pid_t pid : {bus_, keyring_})
            if (pid > 0)
                pids.push_back(std::to_string(pid));
        int fds[2];
        if (pids.empty() || ::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                   const_cast<char*>("cat >/dev/null; kill \"$@\" 2>/dev/null"),
                                   const_cast<char*>("vqtest-keyring")};
        for (std::string& pid : pids)
            argv.push_back(pid.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&watcher_, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0)
            watcher_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        watchEnd_ = fds[1];
    }

    // Starts the bus and reads the address it prints; empty when it fails.
    std::string StartBus(const std::string& config)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string configArg = "--config-file=" + config;
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
        if (::posix_spawnp(&bus_, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
            bus_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string address;
        char c;
        while (bus_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            address.push_back(c);
        ::close(out[0]);
        return address;
    }

    // Starts a daemon with env alone as its environment and input on its
    // standard input.
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& input)
    {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        // A daemon that did not read its password makes no keyring: Ready()
        // says so.
        if (pid > 0) {
            [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
        }
        ::close(in[1]);
        return pid;
    }

    TempDir dir_{"vqtest-keyring"};
    std::string missing_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    pid_t watcher_ = -1;
    int watchEnd_ = -1;
    bool ready_ = false;
};

class TestKeyring {
public:
    TestKeyring()
    {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "VELTOPDF_NO_KEYRING"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        if (!Daemons().Ready())
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", Daemons().Address().c_str(), 1);
        unsetenv("VELTOPDF_NO_KEYRING");
    }
    ~TestKeyring()
    {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    bool Ready() const { return Daemons().Ready(); }
    // Why the keyring is not there, for a skipped test.
    const std::string& Missing() const { return Daemons().Missing(); }
    // Locks the login keyring, as a screen lock or the person does; it
    // stays locked for the rest of the process.
    bool Lock() const { return Daemons().Lock(); }

private:
    static KeyringDaemons& Daemons()
    {
        static KeyringDaemons daemons;
        return daemons;
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vqtest
