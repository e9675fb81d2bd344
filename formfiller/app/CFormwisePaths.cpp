/*
 * Splits a path at its last separator and last dot, and builds the form file test on that split.
 */
#include "formfiller/app/CFormwisePaths.h"

#include <cctype>

FormwiseSplitPath SplitFormPath(const std::string& path)
{
    FormwiseSplitPath parts;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    const std::string last = path.substr(nameStart);
    // Searched in the last part only, so a dot in a folder name is no extension; "a.b.pdf" gives
    // "a.b" and ".pdf".
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos) {
        parts.name = last;
    } else {
        parts.name = last.substr(0, dot);
        parts.extension = last.substr(dot);
    }
    return parts;
}

bool IsFormFileName(const std::string& path)
{
    const FormwiseSplitPath parts = SplitFormPath(path);
    // A file called just ".pdf" has an empty name and fails here.
    if (parts.name.empty() || parts.extension.size() != 4)
        return false;
    std::string lower;
    for (char c : parts.extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".pdf" || lower == ".fdf";
}
