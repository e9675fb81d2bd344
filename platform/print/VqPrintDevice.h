#pragma once
// The printer's side of a print job, step by step as a printer device takes
// it: start the document, then for each sheet start a page (a cairo context
// in points from the sheet's top-left corner), draw, end the page, and end
// the document, which hands the job over. Every step answers whether it
// worked, so a caller stops at the first failure and tells the user; Abort
// drops a job that was started and leaves nothing behind.

#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vq::print {

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    virtual bool StartDoc(const std::string& jobName) = 0;
    // The context of a new sheet widthPt by heightPt points; null when the
    // sheet cannot be started.
    virtual cairo_t* StartPage(double widthPt, double heightPt) = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual void Abort() = 0;
    // What the failing step reported, for the user.
    virtual std::string Error() const = 0;
};

// Writes the sheets to a file: PostScript when the path ends in ".ps", PDF
// otherwise. Vector output, one page per sheet at the sheet's own size. The
// file is written beside its final name and takes that name only when the
// document ends well, so a failed job leaves an older file as it was.
class FileDevice : public PrintDevice {
public:
    explicit FileDevice(std::string path);
    ~FileDevice() override;
    FileDevice(const FileDevice&) = delete;
    FileDevice& operator=(const FileDevice&) = delete;

    bool StartDoc(const std::string& jobName) override;
    cairo_t* StartPage(double widthPt, double heightPt) override;
    bool EndPage() override;
    bool EndDoc() override;
    void Abort() override;
    std::string Error() const override { return mError; }

    const std::string& Path() const { return mPath; }
    // The document's context from StartDoc to the end of the job; each
    // sheet's StartPage hands out the same one.
    cairo_t* Context() const { return mContext; }
    int PagesWritten() const { return mPages; }

protected:
    bool Fail(const std::string& error);

private:
    void Close();

    std::string mPath;
    std::string mTempPath;
    std::string mError;
    bool mPostScript = false;
    cairo_surface_t* mSurface = nullptr;
    cairo_t* mContext = nullptr;
    bool mInPage = false;
    int mPages = 0;
};

}  // namespace vq::print
