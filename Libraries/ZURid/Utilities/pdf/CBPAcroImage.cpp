/*
 * Picks a reader for an image file by its type and gives the readers and writers their common
 * ground: Exif resolution, placement on a page, and writing through a temporary file. A writer
 * calls BeginWriting, sends its data through mFile, then ends with FinishWriting, or with
 * AbandonWriting after a failure. A non-empty mTempPath marks a temporary file that still has to
 * be moved into place or deleted, and the three methods and the destructor all go by it.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPAcroImage.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroJPEGImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroPNGImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroTIFFImage.h"
#include "Libraries/ZURid/Utilities/pdf/ExifReader.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"

namespace ZURID_NS {

namespace {

// Subtracts in 64 bits and clamps, since two far apart ASFixed values can differ by more than the
// type holds: the largest value minus -1 stays the largest value instead of turning negative.
ASFixed Difference(ASFixed a, ASFixed b)
{
    const std::int64_t d = static_cast<std::int64_t>(a) - b;
    return static_cast<ASFixed>(std::clamp<std::int64_t>(d, std::numeric_limits<ASFixed>::min(),
                                                          std::numeric_limits<ASFixed>::max()));
}

// Closes a stdio file on every way out.
struct StdioFile {
    std::FILE* f;
    ~StdioFile()
    {
        if (f)
            std::fclose(f);
    }
};

}  // namespace

std::unique_ptr<CBPAcroImage> BPImageFileReader(CBPFileSpec& spec)
{
    ASInt32 type = kBPFileTypeOther;
    // Null covers both a type that cannot be found and one without a reader, so callers must test
    // the result.
    if (!spec.GetFileType(type))
        return nullptr;
    switch (type) {
    case kBPFileTypeTIFF: return std::make_unique<CBPAcroTIFFImage>(&spec);
    case kBPFileTypeJPEG: return std::make_unique<CBPAcroJPEGImage>(&spec);
    case kBPFileTypePNG: return std::make_unique<CBPAcroPNGImage>(&spec);
    default: return nullptr;
    }
}

CBPAcroImage::CBPAcroImage(CBPFileSpec* spec) : mFile(std::make_unique<CBPFile>()), mSpec(spec) {}

CBPAcroImage::CBPAcroImage(CBPFile* file) : mFile(file) {}

CBPAcroImage::~CBPAcroImage()
{
    // A path still set here means a write was begun and neither finished nor abandoned.
    if (!mTempPath.empty())
        AbandonWriting();
}

ASFixedMatrix& CBPAcroImage::GetPlacementMatrix(const ASFixedRect& rect, ASFixedMatrix& m)
{
    // A rectangle with left 10, bottom 20, right 110 and top 70 gives {100, 0, 0, 50, 10, 20}:
    // scaled to 100 by 50, then moved to its lower left corner.
    m = ASFixedMatrix{Difference(rect.right, rect.left), 0, 0, Difference(rect.top, rect.bottom), rect.left,
                      rect.bottom};
    return m;
}

bool CBPAcroImage::ReadExifResolution()
{
    if (!mSpec)
        return false;
    try {
        StdioFile file{std::fopen(mSpec->GetNarrow(), "rb")};
        if (!file.f)
            return false;
        ExifReader reader(nullptr);
        reader.ScanSections(file.f);
        const ExifInfo& info = reader.Info();
        if (!info.exifPresent)
            return false;
        // Without a unit the values are dots per inch.
        const double factor = info.resolutionUnit != 0 ? info.resolutionUnit : 1.0;
        // Dividing brings the value to dots per inch: 150 with a unit of 0.5 gives 300.
        mXResolution = info.xResolution / factor;
        mYResolution = info.yResolution / factor;
        return true;
    } catch (...) {
        // A damaged Exif block counts as none, so it does not stop the picture itself from being
        // read.
        return false;
    }
}

bool CBPAcroImage::ReadExifResolutionFound()
{
    // ReadExifResolution also succeeds with values of 0 or less and has then overwritten the
    // fields, so the earlier values are kept here and put back.
    const double x = mXResolution;
    const double y = mYResolution;
    if (ReadExifResolution() && mXResolution > 0 && mYResolution > 0)
        return true;
    mXResolution = x;
    mYResolution = y;
    return false;
}

std::string CBPAcroImage::FileName()
{
    if (mSpec)
        return mSpec->GetNarrow();
    return mFile ? mFile->GetHandle().Path() : std::string();
}

bool CBPAcroImage::BeginWriting()
{
    if (!mSpec || !mFile) {
        gBPErrors.StoreError(kBPMsgCannotOpenFile, "");
        return false;
    }
    if (mFile->IsOpen())
        mFile->Close();
    const std::string target = vq::sys::NormalizeSeparators(mSpec->GetNarrow());
    vq::sys::ItemInfo info;
    if (vq::sys::GetItemInfo(target, info) && info.special) {
        // A device or a pipe is written in place: renaming over it, or
        // deleting it after a failure, would destroy it.
        return mFile->Open(*mSpec, kBPFileWrite | kBPFileCreateAlways);
    }
    // The temporary file goes in the target's own folder, so that replacing the target need not
    // cross file systems. "out/a.jpg" gives the folder "out/" and the prefix ".a.jpg.".
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp;
    if (!vq::sys::CreateUniqueTempFile(folder, "." + name + ".", temp)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotOpenFile, target.c_str());
        return false;
    }
    CBPFileSpec tempSpec(temp.c_str());
    if (!mFile->Open(tempSpec, kBPFileWrite | kBPFileCreateAlways)) {
        vq::sys::DeleteFile(temp);
        return false;
    }
    // Set only once the file is open; the failure just above has already deleted the temporary
    // file itself.
    mTempPath = temp;
    return true;
}

bool CBPAcroImage::FinishWriting()
{
    const bool closed = mFile->Close();
    if (mTempPath.empty())
        return closed;
    // The member is cleared first, so that no later AbandonWriting or destructor deletes a path
    // this method has dealt with.
    const std::string temp = mTempPath;
    mTempPath.clear();
    // A failed close can mean lost data, so the target is replaced only after a good one.
    if (!closed) {
        vq::sys::DeleteFile(temp);
        return false;
    }
    const std::string target = vq::sys::NormalizeSeparators(mSpec->GetNarrow());
    if (!vq::sys::ReplaceFile(temp, target)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotWriteFile);
        vq::sys::DeleteFile(temp);
        return false;
    }
    return true;
}

void CBPAcroImage::AbandonWriting()
{
    // Does nothing when no write is under way, so error paths may call it without knowing how far
    // they got. A device written in place is closed but not deleted, as mTempPath is empty for it.
    if (mFile && mFile->IsOpen())
        mFile->GetHandle().Close();
    if (!mTempPath.empty()) {
        vq::sys::DeleteFile(mTempPath);
        mTempPath.clear();
    }
}

}  // namespace ZURID_NS
