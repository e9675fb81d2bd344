/*
 * Turns each transferred bitmap into a PDF page and keeps the run's files in order. AddPage writes
 * the bitmap as a BMP, reads it back, encodes it again by depth and options, and passes the file
 * on to be placed in a document. Fronts gather in mFront, while each back waits in a document of
 * its own until MergeBackPages interleaves them. The two path members change their ending along
 * the way, and mRunFiles remembers the names used so that EndScanRun can delete them.
 */
#include "plugins/V5Scan2PDF/ScanPages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Scan2PDF/ScanCodecs.h"
#include "plugins/V5Scan2PDF/ScanMessages.h"

namespace v5scan2pdf {

namespace {

using namespace vq::hft;

// The first snprintf only measures. The extra byte takes the terminator and is dropped again; a
// format error leaves an empty text. The format must hold exactly one %s.
std::string FilledWith(const char* format, const std::string& value)
{
    const int size = std::snprintf(nullptr, 0, format, value.c_str());
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value.c_str());
    text.pop_back();
    return text;
}

// The error_code overload reports a missing or locked file without throwing, which matters because
// the destructor ends up here.
void RemoveQuietly(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The status bar's word on one page; nothing without a monitor.
void ShowPageProgress(int page, bool placed)
{
    plugshell::Quietly([&] {
        CBPProgress progress;
        progress.Begin(2);
        const std::string text = std::string(placed ? "Placed scanned page " : "Received scanned page ") +
                                 std::to_string(page);
        progress.SetText(text.c_str());
        progress.SetValue(placed ? 2 : 1);
        progress.End();
    });
}

// One page of the image file at path in doc, after page index after, the
// image drawn on page index draw; false (after the conversion message)
// when the file gives no image.
bool PlaceScannedImage(CBPDoc& doc, const std::string& path, ASInt32 after, ASInt32 draw,
                       const vq::scan::ImageInfo& info)
{
    CBPImage image(doc.GetPDDoc());
    CBPFileSpec spec(path.c_str());
    ASInt32 width = 0;
    ASInt32 height = 0;
    if (!image.LoadFromFile(spec, ZURID_NS::kBPCompressKeep) || !image.GetPixelSize(width, height) || width <= 0 ||
        height <= 0) {
        plugshell::AlertNote(kMsgConversionError);
        return false;
    }
    // The image's matrix and the page agree, so the image fills the page at
    // the size the scan's resolution gives.
    const double w = ScanPageExtent(width, info.xResolution);
    // 3300 pixels at 300 dpi give 792 points. The two axes are computed apart, since a source may
    // report different resolutions for them.
    const double h = ScanPageExtent(height, info.yResolution);
    const ASFixedMatrix m{VqFixedFromDouble(w), 0, 0, VqFixedFromDouble(h), 0, 0};
    image.SetMatrix(CBPMatrix(m));
    // The fields run left, top, right, bottom. PDF measures upwards from the lower edge, so the
    // top is h and the bottom 0.
    const ASFixedRect box{0, VqFixedFromDouble(h), VqFixedFromDouble(w), 0};
    try {
        const PDPage page = VqPDDocCreatePage(doc.GetPDDoc(), after, box);
        VqPDPageSetMediaBox(page, box);
        VqPDPageSetCropBox(page, box);
        PageAddBlankContentStream(page, 1);
        // The page can be released before drawing because AddToPage is given the index draw, not
        // this handle.
        VqPDPageRelease(page);
    } catch (const CVqException&) {
        plugshell::AlertNote(kMsgConversionError);
        return false;
    }
    bool drawn = false;
    try {
        drawn = image.AddToPage(doc.GetPDDoc(), draw, ZURID_NS::kBPContentAbove);
    } catch (const CVqException&) {
    }
    // The page stays, blank, and the run goes on.
    if (!drawn)
        plugshell::AlertNote(kMsgConversionError);
    // Callers count a blank page like any other, which keeps the page indexes and the pairing of
    // fronts and backs in step.
    return true;
}

}  // namespace

// Text without a match comes back unchanged, which lets PdfPath chain two replacements and lets
// AddPage restore endings without testing them first.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Gives a page a content stream holding a single space; length goes into its dictionary, and
// PlaceScannedImage passes 1 to match.
void PageAddBlankContentStream(PDPage page, ASInt32 length)
{
    plugshell::Quietly([&] {
        const CosObj pageObj = VqPDPageGetCosObj(page);
        const CosDoc cosDoc = VqCosObjGetDoc(pageObj);
        CBPCosDict attributes(cosDoc, false, 1);
        attributes.PutInteger(VqASAtomFromString("Length"), length, false);
        CBPASStream source(" ", 1);
        CBPCosStream stream;
        stream.SetDoc(cosDoc);
        if (stream.Create(source.GetStm(), 0, false, attributes.GetObj(), CosObj{}, 1))
            VqCosDictPut(pageObj, VqASAtomFromString("Contents"), stream.GetObj());
    });
}

CScanPages::~CScanPages() { EndScanRun(true); }

// Names recur, since each page of a run starts from the same path, so a path is listed once.
void CScanPages::NoteRunFile(const std::string& path)
{
    if (std::find(mRunFiles.begin(), mRunFiles.end(), path) == mRunFiles.end())
        mRunFiles.push_back(path);
}

// The test on the ending matters after MergeBackPages, which leaves mFrontPath on the finished
// PDF: a new naming must not delete that file.
bool CScanPages::MakeTempNames()
{
    // The image files of names given up are of no further use: their pages
    // are made.
    for (const std::string& old : {mFrontPath, mBackPath})
        if (old.size() > 5 && old.compare(old.size() - 5, 5, ".tiff") == 0)
            RemoveQuietly(old);
    const bool made = mFolder.empty() ? mNames.Make() : mNames.Make(mFolder);
    if (made) {
        mFrontPath = mNames.FrontPath();
        mBackPath = mNames.BackPath();
    }
    return made;
}

// Handles both endings because AddFrontPage calls it while a JPEG page still has mFrontPath on
// ".jpg": "/t/VPSCN3.jpg" gives "/t/VPSCN3.pdf".
std::string CScanPages::PdfPath() const
{
    return ReplaceFirst(ReplaceFirst(mFrontPath, ".tiff", ".pdf"), ".jpg", ".pdf");
}

void CScanPages::ResetCounts()
{
    mFrontCount = 0;
    mBackCount = 0;
    mBacksComplete = false;
}

bool CScanPages::AddPage(const vq::scan::Dib& dib, const vq::scan::ImageInfo& info)
{
    if (mFrontPath.empty() && !MakeTempNames()) {
        plugshell::AlertNote(kMsgNoTempFolder);
        return false;
    }
    ShowPageProgress(++mPagesReceived, false);
    // A reference, not a copy: when asJpeg changes the ending, the member changes too, and
    // ConvertImageToPage finds the file just written.
    std::string& path = mBackMode ? mBackPath : mFrontPath;
    CScanBitmap bitmap;
    NoteRunFile(path);
    // The BMP goes under the ".tiff" name at first. It must be read into buffer before a TIFF
    // writer below replaces it at the same path.
    if (!bitmap.LoadFromTransferHandle(dib) || !bitmap.WriteBmpFile(path)) {
        plugshell::AlertNote(FilledWith(kMsgCannotSaveOutput, mFrontPath));
        return false;
    }
    const int bits = info.bitsPerPixel;
    CScanImageBuffer buffer;
    if (!ReadBmpFile(path, buffer, bits)) {
        plugshell::AlertNote(FilledWith(kMsgCannotOpenTemp, mFrontPath));
        return false;
    }
    // Starts true because a depth other than 1, 8 or 24 is not encoded again; its BMP goes on to
    // ConvertImageToPage as it is.
    bool written = true;
    auto asJpeg = [&] {
        path = ReplaceFirst(path, "tiff", "jpg");
        NoteRunFile(path);
    };
    if (bits == 1) {
        // Any choice other than the two tested, kMonoJpeg included, gives Group 4.
        const int compression = mOptions.monochrome == kMonoNone    ? kBilevelNone
                                : mOptions.monochrome == kMonoJbig2 ? kBilevelPackBits
                                                                    : kBilevelGroup4;
        written = WriteTiffBilevel(dib, path, compression, info.xResolution);
    } else if (bits == 8) {
        // Grey pages are lossy only where JPEG was chosen: "None" (and the
        // methods of black-and-white pages, which grey cannot take) keep
        // every level, as Flate in the document.
        if (mOptions.monochrome == kMonoJpeg) {
            asJpeg();
            written = WriteJpegGray(path, buffer, mOptions.quality);
        } else {
            written = WriteTiffGray(path, buffer, info.xResolution) != 0;
        }
    } else if (bits == 24) {
        if (mOptions.color == 0) {
            written = WriteTiffRgb(path, buffer, info.xResolution) != 0;
        } else {
            asJpeg();
            written = WriteJpegRgb(path, buffer, mOptions.quality);
        }
    }
    if (!written) {
        plugshell::AlertNote(FilledWith(kMsgCannotSaveTemp, path));
        mFrontPath = ReplaceFirst(mFrontPath, "jpg", "tiff");
        mBackPath = ReplaceFirst(mBackPath, "jpg", "tiff");
        return false;
    }
    ConvertImageToPage(info);
    // The next page must start from ".tiff" again; otherwise a 1-bit page after a JPEG one would
    // be written as TIFF under a ".jpg" name.
    mFrontPath = ReplaceFirst(mFrontPath, "jpg", "tiff");
    mBackPath = ReplaceFirst(mBackPath, "jpg", "tiff");
    return true;
}

void CScanPages::ConvertImageToPage(const vq::scan::ImageInfo& info)
{
    if (mBackMode)
        AddBackPage(info);
    else
        AddFrontPage(info);
}

void CScanPages::AddFrontPage(const vq::scan::ImageInfo& info)
{
    if (!mFront) {
        auto doc = std::make_unique<CBPDoc>();
        // The new document is emptied so that page indexes start at 0 with the first scan. It
        // becomes mFront only when both steps worked, so a failure lets the next page try again.
        if (!doc->CreateNew() || !doc->DeleteAllPages()) {
            plugshell::AlertNote(kMsgConversionError);
            return;
        }
        mFront = std::move(doc);
    }
    // For the third front mFrontCount is 2: the page goes in after index 1 and the image is drawn
    // on index 2. For the first, -1 means before any page.
    if (!PlaceScannedImage(*mFront, mFrontPath, mFrontCount - 1, mFrontCount, info))
        return;
    mOptions.resultPath = PdfPath();
    NoteRunFile(mOptions.resultPath);
    // Saved after every page: what is scanned is on disk.
    mFront->Save(mOptions.resultPath.c_str());
    ++mFrontCount;
    ShowPageProgress(mPagesReceived, true);
}

void CScanPages::AddBackPage(const vq::scan::ImageInfo& info)
{
    auto doc = std::make_unique<CBPDoc>();
    if (!doc->CreateNew() || !doc->DeleteAllPages()) {
        plugshell::AlertNote(kMsgConversionError);
        return;
    }
    if (!PlaceScannedImage(*doc, mBackPath, -1, 0, info))
        return;
    mBacks.push_back(std::move(doc));
    // During the backs mFrontCount holds the fronts still without one. Three fronts are complete
    // after three backs; a fourth takes the count to -1 and leaves mBacksComplete set.
    --mFrontCount;
    ++mBackCount;
    if (mFrontCount == 0)
        mBacksComplete = true;
    ShowPageProgress(mPagesReceived, true);
}

// Backs are taken from the end of mBacks, because a stack turned over for its second side feeds
// the last sheet first.
void CScanPages::MergeBackPages()
{
    if (!mFront) {
        plugshell::AlertNote(FilledWith(kMsgCannotConvert, mFrontPath));
        return;
    }
    if (mBacks.empty())
        return;
    const PDDoc front = mFront->GetPDDoc();
    const int backs = static_cast<int>(mBacks.size());
    int fronts = 0;
    plugshell::Quietly([&] { fronts = VqPDDocGetNumPages(front); });
    // Each of the last backs scanned goes after its front; more backs than
    // fronts would start before the first page, so those scanned first (the
    // sheets past the fronts) go after the last page.
    const int pairs = std::min(backs, fronts);
    // With 5 fronts and 3 backs, pairs is 3 and position starts at 2. The last back scanned goes
    // after index 2, and the next two after 4 and 6, since each insertion moves the later fronts
    // down by one.
    int position = fronts - pairs;
    for (int i = 0; i < backs; ++i) {
        // Ownership leaves mBacks before the insertion, so each back is used once and a second
        // merge finds nothing to insert.
        std::unique_ptr<CBPDoc> back = std::move(mBacks.back());
        mBacks.pop_back();
        int after = position;
        if (i >= pairs)
            plugshell::Quietly([&] { after = VqPDDocGetNumPages(front) - 1; });
        try {
            VqPDDocInsertPages(front, after, back->GetPDDoc(), 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
        } catch (const CVqException&) {
            char text[1024] = {};
            plugshell::Quietly([&] { VqASGetErrorString(VqASGetLastErrorCode(), text, sizeof text); });
            plugshell::AlertNote(text);
        }
        position += 2;
    }
    // New names give the merged document its own file instead of the PDF that AddFrontPage kept
    // saving. If none can be made, the earlier name serves again.
    const std::string old = mFrontPath;
    if (!MakeTempNames())
        mFrontPath = old;
    mFrontPath = PdfPath();
    NoteRunFile(mFrontPath);
    try {
        const VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), mFrontPath.c_str(), nullptr);
        VqPDDocSaveWithFlags(front, 1, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
    } catch (const CVqException&) {
    }
    mOptions.resultPath = mFrontPath;
}

// The result PDF is among the files deleted, so its pages must have been taken before this call.
// Without free, the closed mFront and the waiting backs stay as objects.
void CScanPages::EndScanRun(bool free)
{
    mFrontCount = 0;
    mBackCount = 0;
    mBacksComplete = false;
    RemoveQuietly(mFrontPath);
    RemoveQuietly(mBackPath);
    // Closed before the loop below, because the document was saved to one of the files about to be
    // removed.
    if (mFront)
        mFront->Close();
    // Whatever else the run wrote (JPEG pages, the PDF saved after each
    // page) is of no use once its pages were taken or given up.
    for (const std::string& path : mRunFiles)
        RemoveQuietly(path);
    mRunFiles.clear();
    if (free) {
        mFront.reset();
        mBacks.clear();
    }
    mBackMode = false;
}

// Unlike EndScanRun, this deletes no file and leaves mRunFiles filled, so a later EndScanRun, at
// the latest from the destructor, still removes what the run wrote.
void CScanPages::ForgetRun()
{
    mFront.reset();
    mBacks.clear();
    ResetCounts();
    mBackMode = false;
}

}  // namespace v5scan2pdf
