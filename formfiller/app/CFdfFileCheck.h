#pragma once
// What an FDF file says before its data is read: its header, and the PDF
// form its third line names ("/F (...)"), resolved from the FDF's folder by
// the suite's file-reference rule and looked for on disk. Nothing after the
// third line is read; the field data is the viewer's to import.

#include <cstdio>
#include <string>

class CFdfFileCheck {
public:
    // How far the check went.
    enum State : int {
        kFound = 0,        // the referenced PDF exists
        kBadName = 1,      // the path is no usable FDF file name
        kNotFound = 2,     // the referenced PDF was looked for and is not there
        kUnchecked = 3,    // nothing checked yet
        kNoPath = 4,       // no path was given
        kNamed = 5,        // an FDF name; the file did not open
        kReading = 6,      // the file opened; its header or reference is wrong or missing
    };

    CFdfFileCheck() = default;
    ~CFdfFileCheck();
    CFdfFileCheck(const CFdfFileCheck&) = delete;
    CFdfFileCheck& operator=(const CFdfFileCheck&) = delete;

    // True when fdfPath is an FDF file whose PDF exists (PdfPath()).
    bool CheckFormDataFile(const std::string& fdfPath);
    State GetState() const { return mState; }
    // The PDF the file names: the resolved path, or for a reference that
    // cannot be resolved, the reference as written (what the user is told
    // was looked for).
    const std::string& PdfPath() const { return mPdfPath; }
    const std::string& Reference() const { return mReference; }

    // True when path names a regular file this user can read.
    static bool PdfExists(const std::string& path);
    // The text lines of the file's start, as the check reads them: CR and LF
    // before a line's first byte are skipped, CR, LF or NUL after it end the
    // line; an empty line (end of file, or a NUL first) counts as missing.
    bool ReadLine(std::string& line);

private:
    bool Fill();

    State mState = kUnchecked;
    std::FILE* mFile = nullptr;
    std::string mPdfPath;
    std::string mReference;
    char mBuffer[4096];
    std::size_t mAt = 0;
    std::size_t mAvailable = 0;
};
