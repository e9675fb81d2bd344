#pragma once
// The page side of a scan run: each page a source hands over is written to
// the run's temporary image files (a BMP copy, then a TIFF or JPEG file
// whose compression follows the options and the page's depth) and becomes a
// page of the run's front document, whose image fills it at the size the
// scan's resolution gives. Backs go into one small document each and are
// merged between the fronts at the end: the backs of a flipped stack come
// last sheet first, so the last back scanned follows the first front.

#include <memory>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "platform/scan/VqScanSource.h"
#include "plugins/V5Scan2PDF/ScanPageFiles.h"
#include "plugins/V5Scan2PDF/ScanSettings.h"

namespace v5scan2pdf {

class CScanPages {
public:
    explicit CScanPages(ScanOptions& options) : mOptions(options) {}
    ~CScanPages();
    CScanPages(const CScanPages&) = delete;
    CScanPages& operator=(const CScanPages&) = delete;

    // New temporary names for the run's files; false when there is no
    // private temporary folder. A folder of the caller's for tests.
    bool MakeTempNames();
    void SetFolder(const std::string& folder) { mFolder = folder; }

    // One transferred page: false when it could not be written to its
    // temporary files (the alert shown); a page whose file the document
    // cannot take shows the conversion message and is left out.
    bool AddPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info);
    // The backs between the fronts; the result saved under a new name.
    void MergeBackPages();
    // The run's end: counts, its temporary image file and its document
    // closed; with free also the document's wrapper and the backs.
    void EndScanRun(bool free);
    // The settings dialog's opening: the last run's document forgotten.
    void ForgetRun();
    // The source manager closed: the sheets counted afresh.
    void ResetCounts();

    int FrontCount() const { return mFrontCount; }
    int BackCount() const { return mBackCount; }
    bool BackMode() const { return mBackMode; }
    void SetBackMode(bool on) { mBackMode = on; }
    bool BacksComplete() const { return mBacksComplete; }
    const std::string& FrontPath() const { return mFrontPath; }
    const std::string& BackPath() const { return mBackPath; }
    // The run's pages; null before the first front.
    PDDoc FrontDocument() const { return mFront ? mFront->GetPDDoc() : nullptr; }
    // The result file with the path ".pdf" ending; used by the finish step.
    std::string PdfPath() const;

private:
    void ConvertImageToPage(const vq::scan::ImageInfo& info);
    void AddFrontPage(const vq::scan::ImageInfo& info);
    void AddBackPage(const vq::scan::ImageInfo& info);
    void NoteRunFile(const std::string& path);

    ScanOptions& mOptions;
    ScanTempNames mNames;
    std::string mFolder;
    std::string mFrontPath;
    std::string mBackPath;
    std::vector<std::string> mRunFiles;  // every file the run wrote, gone at its end
    int mFrontCount = 0;
    int mBackCount = 0;
    int mPagesReceived = 0;
    bool mBackMode = false;
    bool mBacksComplete = false;
    std::unique_ptr<CBPDoc> mFront;
    std::vector<std::unique_ptr<CBPDoc>> mBacks;
};

// Makes the page's contents a stream of one space whose Length entry is
// length; errors are swallowed.
void PageAddBlankContentStream(PDPage page, ASInt32 length);

// Replaces the first from in text by to; text unchanged without one.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to);

}  // namespace v5scan2pdf
