#pragma once
// The command line read into the pending-open list: every path of a form or
// form data file, each optionally followed by an argument "-password" for
// that file. Absolute paths begin with '/', so only '-' marks an option.
// The argument "-" alone takes the file's password from what the caller
// handed on standard input instead, where no other user can read it:
// passwords there follow one another, each ended by a NUL (the last also by
// the input's end), one for each "-" in order.

#include <string>
#include <utility>
#include <vector>

class CFormwiseLog;

// Where a request to open a form came from.
enum PendingOrigin : int {
    OriginCommandLine = 1,
    OriginDropped = 2,
    OriginOpenDialog = 3,
    OriginLaterInstance = 4,
    OriginHelpFile = 5,
    OriginRecentFile = 6,
};

struct PendingOpen {
    std::string path;
    std::string fileName;  // name and extension; the window's title
    std::string password;
    int origin = OriginCommandLine;

    bool operator==(const PendingOpen&) const = default;
};

class CMyCommandLineInfo {
public:
    // input: what standard input held, when the command line asked for it.
    CMyCommandLineInfo(std::vector<PendingOpen>& pending, const CFormwiseLog& log, std::string input = {})
        : mPending(pending), mLog(log), mInput(std::move(input))
    {
    }

    // Whether the arguments take a password from standard input.
    static bool WantsInput(const std::vector<std::string>& args);

    // One argument: for an option, flag is set and param lacks its '-'.
    void ParseParam(const std::string& param, bool flag, bool last);

    // Every argument after the program's name, in order.
    void ParseArguments(const std::vector<std::string>& args);

private:
    // The next password of the input; empty once it is used up.
    std::string NextInputPassword();

    std::vector<PendingOpen>& mPending;
    const CFormwiseLog& mLog;
    std::string mInput;
    std::size_t mInputAt = 0;
};
