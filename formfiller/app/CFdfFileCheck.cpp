#include "formfiller/app/CFdfFileCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include "platform/sys/VqSysPath.h"

namespace {

constexpr const char* kFdfCheckHeader = "%FDF-1.2";
constexpr const char* kFdfCheckReference = "/F (";

bool FdfEndsWithExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // ".fdf" alone has no name before its extension.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".fdf") == 0;
}

// The text of the literal string that starts at line[start] (after its
// "("): balanced parentheses stand for themselves, and a backslash before a
// parenthesis or a backslash stands for that byte, as our writer escapes
// them. Any other backslash stays, a separator of paths written by hand
// (\Forms\a.pdf). Empty when the string does not end on the line.
std::string LiteralStringText(const std::string& line, std::size_t start)
{
    std::string text;
    int nesting = 0;
    for (std::size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ')' && nesting == 0)
            return text;
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            --nesting;
        } else if (c == '\\' && i + 1 < line.size() &&
                   (line[i + 1] == '(' || line[i + 1] == ')' || line[i + 1] == '\\')) {
            text += line[++i];
            continue;
        }
        text += c;
    }
    return {};
}

}  // namespace

CFdfFileCheck::~CFdfFileCheck()
{
    if (mFile)
        std::fclose(mFile);
}

bool CFdfFileCheck::Fill()
{
    if (!mFile)
        return false;
    mAvailable = std::fread(mBuffer, 1, sizeof mBuffer, mFile);
    mAt = 0;
    return mAvailable > 0;
}

bool CFdfFileCheck::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        if (mAt >= mAvailable && !Fill())
            break;
        const char c = mBuffer[mAt++];
        if (c == '\r' || c == '\n') {
            if (line.empty())
                continue;
            break;
        }
        if (c == '\0')
            break;
        line += c;
    }
    return !line.empty();
}

bool CFdfFileCheck::PdfExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool CFdfFileCheck::CheckFormDataFile(const std::string& fdfPath)
{
    mPdfPath.clear();
    mReference.clear();
    mState = kNoPath;
    if (fdfPath.empty())
        return false;
    const std::string path = vq::sys::NormalizeSeparators(fdfPath);
    mState = kBadName;
    if (!FdfEndsWithExtension(path))
        return false;
    mState = kNamed;
    mFile = std::fopen(path.c_str(), "rb");
    if (!mFile)
        return false;
    mState = kReading;
    bool found = false;
    std::string line;
    std::string second;
    std::string third;
    if (ReadLine(line) && strcasecmp(line.c_str(), kFdfCheckHeader) == 0 && ReadLine(second) && ReadLine(third)) {
        const std::size_t at = third.find(kFdfCheckReference);
        if (at != std::string::npos) {
            const std::size_t start = at + std::char_traits<char>::length(kFdfCheckReference);
            // Without its ")" the reference is empty, and names nothing.
            mReference = LiteralStringText(third, start);
            const std::optional<std::string> pdf = vq::sys::ResolveFileReference(path, mReference);
            mState = kNotFound;
            if (pdf) {
                mPdfPath = *pdf;
                if (PdfExists(mPdfPath)) {
                    mState = kFound;
                    found = true;
                }
            } else {
                mPdfPath = mReference.empty() ? path.substr(0, path.find_last_of('/') + 1) : mReference;
            }
        }
    }
    std::fclose(mFile);
    mFile = nullptr;
    return found;
}
