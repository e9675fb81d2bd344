#pragma once
// The command line read into the pending-open list: every path of a form or
// form data file, each optionally followed by an argument "-password" for
// that file. Absolute paths begin with '/', so only '-' marks an option.

#include <string>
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
    CMyCommandLineInfo(std::vector<PendingOpen>& pending, const CFormwiseLog& log) : mPending(pending), mLog(log) {}

    // One argument: for an option, flag is set and param lacks its '-'.
    void ParseParam(const std::string& param, bool flag, bool last);

    // Every argument after the program's name, in order.
    void ParseArguments(const std::vector<std::string>& args);

private:
    std::vector<PendingOpen>& mPending;
    const CFormwiseLog& mLog;
};
