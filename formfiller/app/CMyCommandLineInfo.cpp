/*
 * Turns the program's arguments into entries of the caller's pending list. ParseArguments strips
 * the '-' from an option and hands each argument to ParseParam, which appends an entry for a
 * form's path or gives a password to the entry added last. The order of arguments therefore
 * decides which file a password belongs to. Passwords from standard input are used up one by one
 * through mInputAt, which the calls share.
 */
#include "formfiller/app/CMyCommandLineInfo.h"

#include <algorithm>

#include "formfiller/app/CFormwiseLog.h"
#include "formfiller/app/CFormwisePaths.h"
#include "platform/sys/VqSysError.h"

void CMyCommandLineInfo::ParseParam(const std::string& param, bool flag, bool last)
{
    constexpr const char* src = CFormwiseLog::kAppSource;
    // An option's text is a password: it never reaches the log.
    const std::string shown = flag ? CFormwiseLog::MaskPassword(param) : param;
    mLog.Write(src, 188, "--->CMyCommandLineInfo::ParseParam( %s, %d, %d )", shown.c_str(), flag ? 1 : 0, last ? 1 : 0);
    if (flag) {
        mLog.Write(src, 238, "    bFlag = TRUE");
        // Taken in order whether or not a file stands before it.
        const std::string password = param.empty() ? NextInputPassword() : param;
        // The password goes to the newest entry, so a second one after the same file replaces the
        // first, and one that comes before any file is dropped.
        if (!mPending.empty()) {
            mPending.back().password = password;
            mLog.Write(src, 245, "       GotPassord: '%s'", CFormwiseLog::MaskPassword(password).c_str());
        }
    } else {
        mLog.Write(src, 202, "    bFlag = FALSE");
        const FormwiseSplitPath parts = SplitFormPath(param);
        // An argument with an empty name part still passes when "x" plus its extension would be a
        // form's file name. It is logged as split, but adds no entry below.
        if (!IsFormFileName(param) && !(parts.name.empty() && IsFormFileName("x" + parts.extension))) {
            mLog.Write(src, 229, "    ** splitPath FAILS Error:%u ***", static_cast<unsigned>(vq::sys::GetLastError()));
            mLog.Write(src, 230, "    ** drive: '%s'", parts.drive.c_str());
            mLog.Write(src, 231, "    ** dir  : '%s'", parts.folder.c_str());
            mLog.Write(src, 232, "    ** fname: '%s'", parts.name.c_str());
            mLog.Write(src, 233, "    ** ext  : '%s'", parts.extension.c_str());
        } else {
            mLog.Write(src, 207, "       splitPath OK");
            mLog.Write(src, 208, "       drive: '%s'", parts.drive.c_str());
            mLog.Write(src, 209, "       dir  : '%s'", parts.folder.c_str());
            mLog.Write(src, 210, "       fname: '%s'", parts.name.c_str());
            mLog.Write(src, 211, "       ext  : '%s'", parts.extension.c_str());
            // ".pdf" alone names no file.
            if (!parts.name.empty()) {
                PendingOpen entry;
                entry.path = parts.drive + parts.folder + parts.name + parts.extension;
                entry.fileName = parts.name + parts.extension;
                entry.origin = OriginCommandLine;
                mPending.push_back(entry);
                mLog.Write(src, 218, "       path : '%s'", entry.path.c_str());
                mLog.Write(src, 219, "       file : '%s'", entry.fileName.c_str());
            }
        }
    }
    mLog.Write(src, 249, "<---CMyCommandLineInfo::ParseParam( ... )");
}

bool CMyCommandLineInfo::WantsInput(const std::vector<std::string>& args)
{
    // Only a bare "-" counts; "-abc" carries its password itself.
    for (const std::string& arg : args)
        if (arg == "-")
            return true;
    return false;
}

std::string CMyCommandLineInfo::NextInputPassword()
{
    if (mInputAt >= mInput.size())
        return {};
    // Without a further NUL, find gives npos and min turns that into the input's size. For "ab",
    // NUL, "cd" (size 5) the first call ends at 2 and returns "ab"; the second starts at 3, ends
    // at 5 and returns "cd".
    const std::size_t end = std::min(mInput.find('\0', mInputAt), mInput.size());
    std::string password = mInput.substr(mInputAt, end - mInputAt);
    // Steps over the NUL. After an unended last password this is size + 1, which the test at the
    // top must catch, because substr throws for a start beyond the size.
    mInputAt = end + 1;
    return password;
}

void CMyCommandLineInfo::ParseArguments(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument is no option and goes on as an empty path. A lone "-" arrives in
        // ParseParam as an empty param with the flag set.
        const bool option = !arg.empty() && arg[0] == '-';
        ParseParam(option ? arg.substr(1) : arg, option, i + 1 == args.size());
    }
}
