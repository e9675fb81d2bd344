#pragma once
// The desktop's folders (the XDG base directories) and running a helper
// program of the desktop to its end with its output, without a shell.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vq::sys {

// $HOME, or the user's home folder from the password database.
std::string HomeFolder();
// The name the user logged in with: the password database's entry of the
// process's user, else $LOGNAME or $USER; empty when none of them says.
std::string LoginName();
// The name to sign the user's work with: the full name of the password
// database's entry (its GECOS field up to the first comma, with "&" standing
// for the login name capitalised), else the login name, else "unknown".
std::string CurrentUserName();
// The folder an XDG variable names, ending with '/'; a value that is not an
// absolute path counts as unset, and then fallbackUnderHome under the home
// folder is used (".config/", ".local/share/").
std::string XdgFolder(const char* variable, const char* fallbackUnderHome);
std::string XdgConfigHome();  // $XDG_CONFIG_HOME, else ~/.config/
std::string XdgDataHome();    // $XDG_DATA_HOME, else ~/.local/share/
// The ':'-separated lists, each folder ending with '/', relative entries
// dropped: $XDG_CONFIG_DIRS (else /etc/xdg/) and $XDG_DATA_DIRS (else
// /usr/local/share/ and /usr/share/).
std::vector<std::string> XdgConfigDirs();
std::vector<std::string> XdgDataDirs();
// The desktops of $XDG_CURRENT_DESKTOP, lower case, in order.
std::vector<std::string> CurrentDesktops();

// The absolute path of an executable program found on $PATH; empty when
// there is none. A name holding '/' is taken as it is when executable.
std::string FindProgram(const std::string& name);

// Runs program (a path) with the arguments (argv[1]...), without a shell,
// with standard input empty, and waits at most timeoutMs for it to end; its
// standard output goes to output and its error output to errors (each when
// given, else dropped). The child leads a process group of its own, so a
// timeout kills whatever it started too (a script's helper that would
// outlive it). environment holds "NAME=value" entries the child gets in
// place of the process's own values of those names. keepGoing, when given,
// is asked at least every kRunPollMs while the program runs (a window's
// events run there); once it answers false the program and whatever it
// started are killed and the answer is kRunCancelled. The exit code; -1 when
// it could not be started, ended by a signal, or was still running after
// timeoutMs.
inline constexpr int kRunCancelled = -2;
inline constexpr int kRunPollMs = 50;
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* output,
               int timeoutMs, std::string* errors = nullptr, const std::vector<std::string>& environment = {},
               const std::function<bool()>& keepGoing = {});

// Starts program (a path) with the arguments, without a shell, and returns
// without waiting: for helpers that may run as long as the user works with
// what they opened (a mail client's compose window). The child leads a
// process group of its own, its standard streams are /dev/null, and it is
// the child of a short-lived intermediate process, so it is never left as
// this process's zombie. environment as for RunProgram. input, when given,
// is what the program reads on its standard input, through a pipe: a secret
// handed so stands in no argument list, environment or file that another
// user could read. False when it could not be started (the program missing
// or not executable, or an input longer than kMaxStartInput).
inline constexpr std::size_t kMaxStartInput = 4096;
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}, const std::string* input = nullptr);

// What a caller handed this process on its standard input (StartDetached's
// input): read to its end, at most maxBytes, waiting at most timeoutMs in
// all. Nothing is read from a terminal: a person types there, and nothing
// was handed. False when nothing could be read that way (a terminal, an
// input that did not end in time, or one longer than maxBytes).
bool ReadHandedInput(std::string& out, std::size_t maxBytes, int timeoutMs);

// The last line of a program's error output that holds more than blanks;
// empty when there is none.
std::string LastLine(const std::string& text);

}  // namespace vq::sys
