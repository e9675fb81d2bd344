#pragma once
// A file name as the form filler reads it: split into folder, name and
// extension (no drive letters here, and no limit on a part's length), and
// the test that it names a form or form data file.

#include <string>

struct FormwiseSplitPath {
    std::string drive;  // always empty: paths have no drive letters here
    std::string folder;     // up to and including the last separator
    std::string name;       // the last part without its extension
    std::string extension;  // from the last '.' of the last part, the '.' included
};

// '/' and '\\' both separate folders.
FormwiseSplitPath SplitFormPath(const std::string& path);

// A name with a non-empty name part and the extension ".pdf" or ".fdf" in
// any case.
bool IsFormFileName(const std::string& path);
